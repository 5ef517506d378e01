// The ball's simulation step (advance two ticks, top the prediction ring up
// by sixteen) in ticks per second, for a ball in flight and one in the net,
// and a full 180-tick prediction of a fresh flight.
#include "pc/source/match/ball.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int32_t ONE = 0x10000;

void setUp()
{
  Pitch_clear();
  Pitch_init(0);
  Match_resetStandinState();
  Team_clearRecords();
  Ball_clear();
  Ball_reset();
}

void launch(const Point3 &at, const Point3 &v)
{
  Ball_placeAt(at, 0, 1);
  Ball_startFlight(&Ball_record()->path, v.x, v.y, v.z, 700, 60);
}

void stepLoop(benchmark::State &state, Point3 at, Point3 v)
{
  setUp();
  MatchClock &clock = *Match_clock();
  int steps = 0;
  launch(at, v);
  for (auto _ : state) {
    Ball_step();
    clock.matchTicks += 2;
    // A fresh flight every 3 seconds keeps the ball moving.
    if (++steps == 90) {
      steps = 0;
      launch(at, v);
    }
  }
  state.counters["ticks/s"] = benchmark::Counter(double(state.iterations()) * 2, benchmark::Counter::kIsRate);
}

void BM_BallStepInFlight(benchmark::State &state)
{
  stepLoop(state, Point3{0, 0, 0}, Point3{3 * ONE, 8 * ONE, 14 * ONE});
}
BENCHMARK(BM_BallStepInFlight);

void BM_BallStepIntoTheNet(benchmark::State &state)
{
  stepLoop(state, Point3{0, 0, 2500 * ONE}, Point3{ONE, 2 * ONE, 16 * ONE});
}
BENCHMARK(BM_BallStepIntoTheNet);

void BM_BallFullPrediction(benchmark::State &state)
{
  setUp();
  for (auto _ : state) {
    Ball_placeAt(Point3{0, 0, 0}, 0, 1);
    Ball_startFlight(&Ball_record()->path, 3 * ONE, 8 * ONE, 14 * ONE, 700, BALL_PATH_SLOTS);
    benchmark::DoNotOptimize(Ball_record()->path.count);
  }
  state.counters["ticks/s"] =
      benchmark::Counter(double(state.iterations()) * double(int(BALL_PATH_SLOTS)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BallFullPrediction);

} // namespace
