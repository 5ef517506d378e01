// The whole match step with 22 players of the built football database, in
// game ticks per second (a step runs two ticks; two 5-minute halves are
// 18,000 ticks), and the rating of every receiver of a pass, which the
// computer's ball decisions run most.
#include "mosk/pc/sys.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchstate_standin.h"
#include "pc/source/match/team.h"
#include "pc/source/players/passeval.h"
#include "pc/source/players/player.h"
#include "pc/source/players/playerpair.h"

#include "tests/support/db_teams.h"

#include <benchmark/benchmark.h>

namespace {

int quiet(const char *, ...) { return 0; }

void startMatch()
{
  SYS_errorhook = quiet;
  Match_resetStandinState();
  tavotest::use_database_teams(TAVO_BUILD_DIR "/game/data/cmn/fe");
  Match_init({}, nullptr, 0, {}, nullptr, nullptr, 0);
  Match_resetForRestart(5);
  Match_setPeriodPlan(0, 0);
  Match_startPeriod(0);
}

void BM_MatchStep(benchmark::State &state)
{
  startMatch();
  int steps = 0;
  for (auto _ : state) {
    Match_step(2 << 16, 2 << 16);
    if (++steps == 9000) {  // a half: start again
      state.PauseTiming();
      startMatch();
      steps = 0;
      state.ResumeTiming();
    }
  }
  state.counters["ticks/s"] = benchmark::Counter(double(state.iterations()) * 2, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MatchStep);

void BM_RateReceivers(benchmark::State &state)
{
  startMatch();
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
