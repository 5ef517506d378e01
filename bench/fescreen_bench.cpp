// The main menu's change to the one-off match's team choice (SC00 -> SC10),
// to the team information (SC00 -> SC90) and, in a qualifying campaign, to
// the championship hub (SC00 -> SC24) over the built data tree: the purge
// of the menu, the layout read, the objects, the teams' definitions and
// texts, the lists, the table, results and squad news, and the first frame
// drawn, on the screen system without a window.
#include "host/host_file.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/thread.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/fe/fescreens.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/system.h"
#include "pc/source/shell/text.h"
#include "tests/support/db_teams.h"

#include "pc/source/data/fetm.h"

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
  opened = FESYSgotoScreen("SC00") == 1 ? 1 : 0;
  return opened == 1;
}

void BM_MainMenuToTeamChoice(benchmark::State &state)
{
  if (!openFrontEnd()) {
    state.SkipWithError("no built data tree (build the data)");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    FESYSgotoScreen("SC00");
    state.ResumeTiming();
    FESYSgotoScreen("SC10");
    benchmark::DoNotOptimize(FESYSgetScreen()->objectCount);
  }
  if (std::strcmp(FESYSgetScreen()->id, "SC10") != 0)
    state.SkipWithError("the change did not reach SC10");
}
BENCHMARK(BM_MainMenuToTeamChoice)->Unit(benchmark::kMillisecond);

// The team information (SC00 -> SC90): the 51 teams' rows with their squads'
// cards, the nationality map, the map's tiles and 55 country boxes; it is
// to open in under 100 ms.
void BM_MainMenuToTeamInformation(benchmark::State &state)
{
  if (!openFrontEnd()) {
    state.SkipWithError("no built data tree (build the data)");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    FESYSgotoScreen("SC00");
    state.ResumeTiming();
    FESYSgotoScreen("SC90");
    benchmark::DoNotOptimize(FESYSgetScreen()->objectCount);
  }
  if (std::strcmp(FESYSgetScreen()->id, "SC90") != 0)
    state.SkipWithError("the change did not reach SC90");
}
BENCHMARK(BM_MainMenuToTeamInformation)->Unit(benchmark::kMillisecond);

// The championship hub of a qualifying campaign with team 1318 (SC00 ->
// SC24); it is to open in under 100 ms.
void BM_MainMenuToHub(benchmark::State &state)
{
  static const bool campaign = openFrontEnd() && (FETMopen(5), FETMsetUserTeams(1318, 0xFFFF), FETMcup());
  if (!campaign) {
    state.SkipWithError("no built data tree (build the data), or no campaign");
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
