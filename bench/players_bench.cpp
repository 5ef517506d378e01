// The 22 players' update per simulation step on the built bank: locomotion,
// the animation controller's cycle choice and the layer advance, through the
// team pass. Players keep being sent to new targets so that they accelerate,
// turn, change cycle and stop. Reports players per second.
#include "tests/support/db_teams.h"

#include <benchmark/benchmark.h>

#include "mosk/cmn/mem.h"
#include "mosk/pc/sys.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "tools/animbuild/bank_build.h"
#include "tools/animbuild/clip_encode.h"

namespace {

int quiet(const char *, ...) { return 0; }

struct PlayersMatch {
  animbuild::BuiltBank bank;
  std::vector<uint8_t> moai, aiseqs;
  PlayersMatch()
  {
    SYS_errorhook = quiet;
    if (!MEM_heaps[0])
      MEM_initdefault();
    bank = animbuild::buildBank(std::string(TAVO_SOURCE_DIR) + "/content/anim");
    moai.assign(bank.moai.begin(), bank.moai.begin() + (long)animbuild::sizeWithoutTrailer(bank.moai));
    aiseqs.assign(bank.aiseqs.begin(), bank.aiseqs.begin() + (long)animbuild::sizeWithoutTrailer(bank.aiseqs));
    Match_resetStandinState();
    tavotest::use_database_teams(TAVO_BUILD_DIR "/game/data/cmn/fe");
    Match_init(moai, nullptr, 0, aiseqs, nullptr, nullptr, 0);
    Match_resetForRestart(3);
    Match_setPeriodPlan(0, 0);
    Match_startPeriod(0);
    Match_setPlayPhase(PHASE_OPEN_PLAY, 0);
  }
  ~PlayersMatch() { Match_shutdown(); }
};

void BM_PlayersUpdatePerStep(benchmark::State &state)
{
  PlayersMatch m;
  PlayerObject *all = Team_allPlayers();
  uint32_t seed = 11;
  int step = 0;
  MatchClock &c = *Match_clock();
  for (auto _ : state) {
    if (step % 60 == 0)
      for (int i = 0; i < 22; i++) {
        seed = seed * 1103515245u + 12345u;
        const int32_t x = int32_t((seed >> 8) % 3000) - 1500;
        seed = seed * 1103515245u + 12345u;
        const int32_t z = int32_t((seed >> 8) % 5000) - 2500;
        Player_runTo(&all[i], Point3{x, 0, z});
      }
    step++;
    c.stepTicks = 2;
    c.matchTicks += 2;
    Animate_tick(2 << 16);
    Team_stepPlayers(0);
    Team_stepPlayers(1);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 22);
}
BENCHMARK(BM_PlayersUpdatePerStep);

} // namespace
