// The replay recorder: one tick of recording (capture of the 22 players, the
// referee and the ball, and the difference record) while the players run
// about on the built bank, timed alone; and a whole match of the simulator
// with the recorder on and stubbed, whose ticks per second must stay within
// 3 % of each other.
#include "tests/support/db_teams.h"

#include <benchmark/benchmark.h>

#include "mosk/cmn/mem.h"
#include "mosk/pc/sys.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/team.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/player.h"
#include "pc/source/present/replay.h"
#include "tools/animbuild/bank_build.h"
#include "tools/animbuild/clip_encode.h"

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

int quiet(const char *, ...) { return 0; }

void BM_RecordTick(benchmark::State &state)
{
  SYS_errorhook = quiet;
  if (!MEM_heaps[0])
    MEM_initdefault();
  animbuild::BuiltBank bank = animbuild::buildBank(std::string(TAVO_SOURCE_DIR) + "/content/anim");
  std::vector<uint8_t> moai(bank.moai.begin(), bank.moai.begin() + (long)animbuild::sizeWithoutTrailer(bank.moai));
  std::vector<uint8_t> aiseqs(bank.aiseqs.begin(),
                              bank.aiseqs.begin() + (long)animbuild::sizeWithoutTrailer(bank.aiseqs));
  Match_resetStandinState();
  tavotest::use_database_teams(TAVO_BUILD_DIR "/game/data/cmn/fe");
  Match_init(moai, nullptr, 0, aiseqs, nullptr, nullptr, 0);
  Match_resetForRestart(3);
  Match_setPeriodPlan(0, 0);
  Match_startPeriod(0);
  Match_setPlayPhase(PHASE_OPEN_PLAY, 0);
  Replay_init(REPLAY_RING_BYTES, 1, REPLAY_CLIP_BYTES, 0);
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
    const auto start = std::chrono::steady_clock::now();
    Replay_recordTick();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["frames"] = double(Replay_getFrameCount());
  Replay_free();
  Match_shutdown();
}
BENCHMARK(BM_RecordTick)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A 5-minute-half match as the program runs it, with the recorder on and
// stubbed in turn (so that the machine's load falls on both alike): the
// ticks per second of each and their ratio.
void BM_MatchsimRecorder(benchmark::State &state)
{
  const std::string base = TAVO_BUILD_DIR "/tools/matchsim --seed 3 --half 5 --recorder ";
  double seconds[2] = {0, 0};
  for (auto _ : state)
    for (int stubbed = 0; stubbed < 2; stubbed++) {
      const std::string cmd = base + (stubbed ? "off" : "on") + " > /dev/null 2>&1";
      const auto start = std::chrono::steady_clock::now();
      if (std::system(cmd.c_str()) != 0) {
        state.SkipWithError("matchsim failed (is the data built?)");
        return;
      }
      seconds[stubbed] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  // Ticks of the match: two halves of 9,000 and the stoppages' few more
  // alike in both runs, so the ratio is that of the times.
  const double n = double(state.iterations());
  state.counters["recording_ticks_per_s"] = 18000.0 * n / seconds[0];
  state.counters["stubbed_ticks_per_s"] = 18000.0 * n / seconds[1];
  state.counters["ratio"] = seconds[1] / seconds[0];
}
BENCHMARK(BM_MatchsimRecorder)->Iterations(6)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
