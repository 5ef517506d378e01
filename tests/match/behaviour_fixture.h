// Shared set-up of the behaviour tests: teams 1318 and 1335 of the built
// database in a match set up by the match core (restart reset, the first
// period and its first step, which opens play), with helpers that place players, the ball and the play phase on
// the real records, and a recorder of the reports.
#pragma once
#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/player.h"
#include "tests/support/db_teams.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace behaviourtest {

class BehaviourTest : public ::testing::Test {
protected:
  tavotest::ErrorRecorder reports;
  void SetUp() override
  {
    Event_reset();
    Match_resetStandinState();
    ASSERT_TRUE(tavotest::use_database_teams(tavotest::build_dir() + "/game/data/cmn/fe"));
    Match_init({}, nullptr, 0, {}, nullptr, nullptr, 0);
    Match_resetForRestart(5);
    Match_setPeriodPlan(0, 0);
    Match_startPeriod(0);
    // The first step takes the kick-off decision: open play.
    Match_step(2 << 16, 2 << 16);
    Match_scriptRandom({});
    Action_resetStats();
    reports.clear();
  }
  void TearDown() override
  {
    Match_scriptRandom({});
    Ball_record()->owner = nullptr;
    Event_reset();
  }
  // Player i (0..10) of team t; player(t, 0) is the goalkeeper.
  static PlayerObject *player(int t, int i) { return Team_get(t)->players[i]; }
  // Puts the player standing at (x, z), facing the ball.
  static void place(PlayerObject *p, int32_t x, int32_t z)
  {
    const Point3 at{x, 0, z};
    Player_resetAt(p, &at, 0);
  }
  // The ball at rest at (x, y, z), owned by the player or loose.
  static void placeBall(int32_t x, int32_t y, int32_t z, PlayerObject *owner = nullptr)
  {
    Ball_placeAt(Point3{x, y, z}, 0, 0);
    if (owner)
      Ball_setOwner(owner, 0);
    else if (Ball_record()->owner)
      Ball_releaseOwner(Ball_record()->owner);
  }
  static void setPhase(int phase) { Match_playState()->phase = phase; }
};

} // namespace behaviourtest
