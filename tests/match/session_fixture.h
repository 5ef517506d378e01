// The library services and link stand-in a match session needs, started once
// per test program, with the timer on manual ticks.
#pragma once
#include "host/host_pacer.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/thread.h"
#include "mosk/pc/timer.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/mply.h"
#include "pc/source/shell/inputq.h"

inline void matchtest_startServices()
{
  MEM_initdefault();
  THREAD_init(0);
  FILESYS_init(0, 0, 0);
  HOST_pacersetmanual(true);
  TIMER_init(0);
  MPLYinit();
  MPLYcommand(MPLY_OPEN, nullptr, 0);
  COMMcommand(COMM_OPEN, nullptr, 0);
  INPUTQinit();
}
