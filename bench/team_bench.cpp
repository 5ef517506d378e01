// The teams' per-step work: both teams' tactical pass (role searches,
// chaser, support, offside line, player timers) with the ball moving, and
// the player searches the team AI asks for most, in passes per second.
#include "mosk/pc/sys.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include "tests/support/db_teams.h"

#include <benchmark/benchmark.h>

#include <cstdarg>

namespace {

int quiet(const char *, ...) { return 0; }

void setUpMatch()
{
  SYS_errorhook = quiet;
  Match_resetStandinState();
  tavotest::use_database_teams(TAVO_BUILD_DIR "/game/data/cmn/fe");
  Match_init({}, nullptr, 0, {}, nullptr, nullptr, 0);
  Match_resetForRestart(3);
  Match_setPeriodPlan(0, 0);
  Match_startPeriod(0);
  Match_setPlayPhase(PHASE_OPEN_PLAY, 0);
  Match_settings()->optionBits |= 1u << 1;  // offside judged
  // Players spread over the pitch as in open play.
  for (int t = 0; t < 2; t++)
    for (int i = 0; i < 11; i++) {
      PlayerObject *p = Team_get(t)->players[i];
      Loco_init(&p->loco, &p->anim, Point3{(i % 5 - 2) * 700 + 90 * t, 0, (i / 5 - 1) * 900 - 200 * t});
    }
}

// The ball walks round the pitch so that the searches' answers change.
void moveBall(int step)
{
  const int32_t x = (step * 37) % 3000 - 1500, z = (step * 53) % 4000 - 2000;
  BallRecord &b = *Ball_record();
  b.position = b.targetPoint = Point3{x, 0, z};
  for (int t = 0; t < 2; t++)
    for (int i = 0; i < 11; i++) {
      PlayerObject *p = Team_get(t)->players[i];
      Fix_vectorApproxAngle(Player_position(p), b.position, &p->loco.toBall);
    }
}

void BM_TacticalPassBothTeams(benchmark::State &state)
{
  setUpMatch();
  int step = 0;
  for (auto _ : state) {
    moveBall(step++);
    Match_playState()->teamOrder = step & 1;
    Team_stepTactics(0);
    Team_stepTactics(1);
  }
  state.counters["passes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TacticalPassBothTeams);

void BM_SearchesBothTeams(benchmark::State &state)
{
  setUpMatch();
  int step = 0;
  for (auto _ : state) {
    moveBall(step++);
    const Point3 &ball = Ball_record()->position;
    for (int t = 0; t < 2; t++) {
      TeamRecord *team = Team_get(t);
      benchmark::DoNotOptimize(Team_nearestPlayer(ball, team, 0, nullptr));
      benchmark::DoNotOptimize(Team_nearestFreePlayer(ball, team, SLOT_NONE));
      benchmark::DoNotOptimize(Team_pickBallChaser(ball, team, SLOT_NONE));
      benchmark::DoNotOptimize(Team_nearestFacingBall(team, SLOT_NONE));
      benchmark::DoNotOptimize(Team_nearestGoalSide(ball, team, SLOT_NONE));
      benchmark::DoNotOptimize(Team_nearestByTarget(ball, team, 0, nullptr));
    }
  }
  state.counters["searches/s"] = benchmark::Counter(double(state.iterations()) * 12, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SearchesBothTeams);

} // namespace
