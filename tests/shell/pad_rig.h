// A single machine with the keyboard, the mouse and one virtual pad
// registered with the game synchronisation layer, driven by injected events.
#pragma once
#include "host/host_input.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/input.h"
#include "mosk/pc/key.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/mply.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/fesys_standin.h"
#include "pc/source/shell/input.h"
#include "pc/source/shell/vcoord_standin.h"

#include <gtest/gtest.h>

#include <initializer_list>

class PadRig : public testing::Test {
protected:
  int joy = -1;

  void SetUp() override
  {
    GRAPH_setdisplaysize(640, 480);
    ASSERT_TRUE(HOST_inputinit());
    joy = HOST_joyattachvirtual("Test Pad", 2, 10, 0);
    ASSERT_GE(joy, 0);
    ASSERT_EQ(KEY_init(), 1);
    INPUTreset();
    MPLYreset();
    FEPADreset();
    INPUTregisterDevices();
    MPLYcommand(MPLY_OPEN, nullptr, 0);
  }

  void TearDown() override
  {
    HOST_keyclear();
    KEY_flush();
    MPLYreset();
    FEPADreset();
    INPUT_shutdown();
    HOST_inputshutdown();
  }

  static void keys(std::initializer_list<int> list, bool down)
  {
    for (int k : list)
      HOST_injectkey(k, down);
    HOST_inputpump();
  }

  // One input frame: the devices are read, sent and come back as the frame.
  static void frame()
  {
    HOST_inputpump();
    ASSERT_EQ(MPLYcommand(MPLY_SEND_INPUT, nullptr, 0), 1);
    ASSERT_EQ(MPLYcommand(MPLY_RECEIVE_FRAME, nullptr, 0), 1);
  }
};
