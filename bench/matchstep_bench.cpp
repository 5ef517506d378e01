// The whole match step with 22 players of the built football database on
// the built data tree (the animation bank, the records and the formation
// zones loaded through the match's resource list, as a session loads them),
// in game ticks per second (a step is one game tick of two time units; two
// 5-minute halves are 18,000 ticks), and the rating of every receiver of a
// pass, which the computer's ball decisions run most.
#include "host/host_file.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/thread.h"
#include "pc/source/data/fetm.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/session.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/kick.h"
#include "pc/source/shell/reslist.h"
#include "pc/source/shell/system.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/team.h"
#include "pc/source/players/passeval.h"
#include "pc/source/players/player.h"
#include "pc/source/players/playerpair.h"

#include "tests/support/db_teams.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

int quiet(const char *, ...) { return 0; }

// The session's set-up, once, as the match simulator opens it: the match
// resources of the built data tree and two 5-minute halves.
bool openSession()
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
  Match_resetStandinState();
  if (!tavotest::use_database_teams(TAVO_BUILD_DIR "/game/data/cmn/fe"))
    return false;
  MatchSettings &s = *Match_settings();
  s.matchKind = 0;
  s.halfLength = 5;
  s.gameSpeed = 1;
  s.staminaOn = 1;
  s.refereeStrictness = 50;
  s.optionBits |= 7u;
  FETMglobals()->gameMode = 0;
  Match_setResourceLoading(true);
  Match_openSession();
  opened = Animate_bankLoaded() ? 1 : 0;
  return opened == 1;
}

// The next period of the match, or the first of a new match after the
// second.
void nextPeriod(int *round)
{
  if (*round > 1) {
    Match_resetForKickOff(1);
    *round = 0;
  }
  Match_setupPeriod((*round)++);
}

void BM_MatchStep(benchmark::State &state)
{
  if (!openSession()) {
    state.SkipWithError("no built data tree with its animation bank (build the data)");
    return;
  }
  int round = 2;
  nextPeriod(&round);
  const int kicks = Kick_stats().fired;
  int64_t openPlay = 0;
  for (auto _ : state) {
    Match_runTicks(2);
    openPlay += Match_playState()->phase == PHASE_OPEN_PLAY;
    if (Match_clock()->clockFlags & CLOCK_PERIOD_OVER) {
      state.PauseTiming();
      nextPeriod(&round);
      state.ResumeTiming();
    }
  }
  // The figure asked for is at least 20,000 game ticks a second on one core.
  state.counters["ticks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  // That the match is played: kicks, and open play most of the time.
  state.counters["kicks"] = Kick_stats().fired - kicks;
  state.counters["open_play"] = double(openPlay) / double(std::max<int64_t>(1, int64_t(state.iterations())));
}
BENCHMARK(BM_MatchStep);

void BM_RateReceivers(benchmark::State &state)
{
  if (!openSession()) {
    state.SkipWithError("no built data tree with its animation bank (build the data)");
    return;
  }
  int round = 2;
  nextPeriod(&round);
  Match_setPlayPhase(PHASE_OPEN_PLAY, 0);
  for (int t = 0; t < 2; t++)
    for (int i = 0; i < 11; i++) {
      PlayerObject *p = Team_get(t)->players[i];
      Loco_init(&p->loco, &p->anim, Point3{(i % 5 - 2) * 700 + 90 * t, 0, (i / 5 - 1) * 900 - 200 * t});
    }
  PlayerPair_reset();
  PlayerObject *passer = Team_get(0)->players[6];
  ReceiverRating ratings[11];
  ReceiverBest best[3];
  int32_t indexes[2];
  for (auto _ : state) {
    Ai_rateReceivers(passer, ratings, best, indexes, -1, 0);
    benchmark::DoNotOptimize(indexes[0]);
  }
  state.counters["ratings/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RateReceivers);

} // namespace
