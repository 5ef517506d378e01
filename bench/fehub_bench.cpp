// The change from the main menu to the championship hub (SC00 -> SC24) in a
// qualifying campaign over the built data tree: the purge of the menu, the
// layout read, the objects, the teams' definitions and names, the table,
// the results and the squad's news, on the screen system without a window.
#include "host/host_file.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/thread.h"
#include "pc/source/data/fetm.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/fe/fescreens.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/system.h"
#include "pc/source/shell/text.h"
#include "tests/support/db_teams.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

int quiet(const char *, ...) { return 0; }

bool openFrontEnd()
{
  static int opened = -1;
  if (opened >= 0)
    return opened == 1;
  SYS_errorhook = quiet;
  PRINT_init();
  THREAD_init(0);
  MEM_initdefault();
  FILESYS_init(0, 0, 0);
  opened = 0;
  if (!HOST_setcurrentdir(TAVO_BUILD_DIR "/game"))
    return false;
  SYSinitPaths();
  if (!tavotest::use_database_teams(TAVO_BUILD_DIR "/game/data/cmn/fe"))
    return false;
  HIFILEinit();
  HIFILEaddSearchPath("data\\cmn\\fe\\bly\\");
  HIFILEaddSearchPath("data\\cmn\\fe\\fsh\\");
  HIFILEaddSearchPath("data\\cmn\\fe");
  FESCGLOB_init();
  FEOPTinit();
  FEOPTsetDefaults();
  TEXTopen(FEOPTgetLanguage(), 0);
  FESCREENSinstall();
  FESYSopen(0);
  DISPOBJshowPointer(0);
  FETMopen(5);
  FETMsetUserTeams(1318, 0xFFFF);
  opened = FETMcup() && FESYSgotoScreen("SC00") == 1 ? 1 : 0;
  return opened == 1;
}

void BM_MainMenuToHub(benchmark::State &state)
{
  if (!openFrontEnd()) {
    state.SkipWithError("no built data tree (build the data)");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    // Back to the menu without the question the hub's competition asks.
    FESYSsetAskBeforeMainMenu(0);
    FESYSgotoScreen("SC00");
    state.ResumeTiming();
    FESYSgotoScreen("SC24");
    benchmark::DoNotOptimize(FESYSgetScreen()->objectCount);
  }
  if (std::strcmp(FESYSgetScreen()->id, "SC24") != 0)
    state.SkipWithError("the change did not reach SC24");
}
BENCHMARK(BM_MainMenuToHub)->Unit(benchmark::kMillisecond);

} // namespace
