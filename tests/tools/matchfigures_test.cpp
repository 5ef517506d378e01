// The batch report's shot counters, fed through the match event bus as a
// match sends them.
#include "tools/matchsim/football.h"

#include "pc/source/match/event.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

enum Step { SHOT, CROSS, KEEPER_GAINS, DEFENDER_GAINS, MATE_GAINS, KEEPER_TAKES, DEFLECTED, NET };

struct Case {
  const char *name;
  std::vector<Step> steps;
  int onTarget;
};

class MatchFigures : public testing::Test {
protected:
  void SetUp() override
  {
    Event_reset();
    PlayerObject *all = Team_allPlayers();
    for (int i = 0; i < 22; i++) {
      all[i].team = Team_get(i / 11);
      all[i].formationSlot = i % 11;
    }
    Team_get(0)->index = 0;
    Team_get(1)->index = 1;
    Football_listen();
  }
  void TearDown() override { Event_reset(); }

  // Team 0's striker, his team mate, team 1's goalkeeper and a defender.
  PlayerObject *striker() { return &Team_allPlayers()[9]; }
  PlayerObject *mate() { return &Team_allPlayers()[10]; }
  PlayerObject *keeper() { return &Team_allPlayers()[11]; }
  PlayerObject *defender() { return &Team_allPlayers()[13]; }

  void run(Step s)
  {
    struct {
      PlayerObject *kicker;
      int32_t type;
    } kick{striker(), s == SHOT ? 3 : 1};
    auto gains = [](PlayerObject *who) { Event_broadcast(EV_BALL_GAINED, &who, sizeof who); };
    PlayerObject *who = nullptr;
    switch (s) {
    case SHOT:
    case CROSS:
      Event_broadcast(EV_BALL_KICKED, &kick, sizeof kick);
      return;
    case KEEPER_GAINS:
      return gains(keeper());
    case DEFENDER_GAINS:
      return gains(defender());
    case MATE_GAINS:
      return gains(mate());
    case KEEPER_TAKES: {
      struct {
        PlayerObject *keeper;
        int32_t kind, strength;
      } take{keeper(), 1, 0};
      Event_broadcast(EV_KEEPER_TAKES_BALL, &take, sizeof take);
      return;
    }
    case DEFLECTED:
      who = keeper();
      Event_broadcast(EV_BALL_DEFLECTED, &who, sizeof who);
      return;
    case NET: {
      const int32_t zone[7] = {0, 0, 0, 0, 0, 0, 1};
      Event_broadcast(EV_BALL_GOAL_ZONE, zone, sizeof zone);
      return;
    }
    }
  }

  std::string reportLine(const char *prefix)
  {
    std::vector<std::string> lines;
    Football_report(&lines);
    for (const std::string &l : lines)
      if (l.rfind(prefix, 0) == 0)
        return l;
    return "";
  }
};

// A shot is on target when its next contact is the goalkeeper or the net;
// a claimed cross is no shot, a blocked shot is off target, and one shot
// counts once however often the keeper touches it.
TEST_F(MatchFigures, AShotIsOnTargetWhenItsNextContactIsTheGoalkeeperOrTheNet)
{
  const Case cases[] = {
      {"caught", {SHOT, KEEPER_GAINS, KEEPER_TAKES}, 1},
      {"parried", {SHOT, DEFLECTED}, 1},
      {"parried then held", {SHOT, DEFLECTED, KEEPER_GAINS, KEEPER_TAKES}, 1},
      {"in the net", {SHOT, NET}, 1},
      {"blocked by a defender", {SHOT, DEFENDER_GAINS, KEEPER_TAKES}, 0},
      {"to a team mate", {SHOT, MATE_GAINS, NET}, 0},
      {"claimed cross", {CROSS, KEEPER_GAINS, KEEPER_TAKES}, 0},
      {"two shots saved", {SHOT, DEFLECTED, SHOT, KEEPER_GAINS, KEEPER_TAKES}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (Step s : c.steps)
      run(s);
    char want[64];
    std::snprintf(want, sizeof want, "football on_target %d 0", c.onTarget);
    EXPECT_EQ(reportLine("football on_target "), want);
  }
}

} // namespace
