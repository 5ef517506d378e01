// Shared set-up of the team tests: teams 1318 and 1335 of the built
// database in a match set up by the match core itself (restart reset and the
// first period), the ball at the centre spot.
#pragma once
#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/match/formation.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "tests/support/db_teams.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace teamtest {

// Squad indexes of team 0's line-up in preset 0, by pitch index: the
// match-day set-up hands the line-up first, in slot order.
constexpr uint8_t kLineup[11] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

class TeamTest : public ::testing::Test {
protected:
  // The match starts without animation data: its report is kept.
  tavotest::ErrorRecorder reports;
  void SetUp() override { startMatch(); }
  void startMatch(void (*adjust)() = nullptr)
  {
    Event_reset();
    Match_resetStandinState();
    ASSERT_TRUE(tavotest::use_database_teams(tavotest::build_dir() + "/game/data/cmn/fe"));
    if (adjust)
      adjust();
    Match_init({}, nullptr, 0, {}, nullptr, nullptr, 0);
    Match_resetForRestart(5);
    Match_setPeriodPlan(0, 0);
    Match_startPeriod(0);
  }
  static TeamRecord &team(int t) { return *Team_get(t); }
  static PlayerObject *player(int t, int i) { return Team_get(t)->players[i]; }
  static void placePlayer(PlayerObject *p, int32_t x, int32_t z)
  {
    Loco_init(&p->loco, &p->anim, Point3{x, 0, z});
    Fix_vectorApproxAngle(Point3{x, 0, z}, Ball_record()->position, &p->loco.toBall);
  }
};

} // namespace teamtest
