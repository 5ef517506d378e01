// Shared set-up of the ball tests: a type-0 pitch, the stand-in match state
// and teams, a fresh ball of type 0 and a recorder of the ball's events.
#pragma once
#include "pc/source/match/ball.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/players/player.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace balltest {

struct Heard {
  int code;
  const void *player;  // first payload word as a pointer
};

inline std::vector<Heard> &heard()
{
  static std::vector<Heard> h;
  return h;
}

inline void record(int code, const void *payload)
{
  const void *p = nullptr;
  std::memcpy(&p, payload, sizeof p);
  heard().push_back({code, p});
}

inline int count(int code)
{
  int n = 0;
  for (const Heard &h : heard())
    n += h.code == code;
  return n;
}

constexpr int32_t ONE = 0x10000;

// The target of the body-contact tests: an outfield player of team 0, the
// team's only player, standing at z 100 and facing -z (towards a ball that
// comes from z 0), 50 from the ball; and a kicker of team 1 far from it.
inline void setUpTargetPlayer(PlayerObject &player, PlayerObject &kicker)
{
  player = PlayerObject{};
  kicker = PlayerObject{};
  player.team = Team_get(0);
  player.formationSlot = 5;
  player.keeperFlightSerial = -1;
  player.loco.fixZ = 100 * ONE;
  player.loco.posZ = 100;
  player.loco.heading = 512;
  player.loco.toBall.length = 50;
  kicker.team = Team_get(1);
  kicker.formationSlot = 7;
  kicker.loco.toBall.length = 1000;
  Team_get(0)->players[0] = &player;
  Team_get(0)->playerCount = 1;
}

class BallTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Event_reset();
    Pitch_clear();
    Pitch_init(0);
    Match_resetStandinState();
    Team_clearRecords();
    MatchRecord_reset();
    Standin_resetPlayers();
    Player_setBonesSource(nullptr);
    Ball_clear();
    Ball_reset();
    heard().clear();
    const int codes[] = {EV_FRAME_HIT_KEEPER, EV_BALL_DEFLECTED, EV_BALL_GAINED,       EV_BALL_LOST,
                         EV_BALL_FRAME_HIT_A, EV_BALL_FRAME_HIT_B, EV_BALL_BOUNCE,     EV_BALL_GOAL_ZONE,
                         EV_ATTEMPT_ON_GOAL,  EV_BALL_HITS_PLAYER, EV_BALL_HITS_PLAYER_B, EV_BALL_HITS_PLAYER_C};
    for (int c : codes)
      Event_subscribe(c, 28, record);
  }
  void TearDown() override { Event_reset(); }

  BallRecord &ball() { return *Ball_record(); }

  // Places the ball (16.16) and starts a flight predicting n ticks.
  void launch16(Point3 at, Point3 v, int32_t spin = 0, int32_t n = BALL_PATH_SLOTS)
  {
    Ball_placeAt(at, 0, 1);
    Ball_startFlight(&ball().path, v.x, v.y, v.z, spin, n);
  }

  // One simulation step of the match clock and the ball.
  void step()
  {
    Ball_step();
    Match_clock()->matchTicks += uint32_t(Match_clock()->stepTicks);
  }

  // The first predicted tick at or after `from` whose slot has any of the flags.
  int32_t firstTickWith(uint32_t flags, int32_t from = 0)
  {
    const BallPath &p = ball().path;
    for (int32_t t = from; t < p.count; t++)
      if (p.slots[(p.start + t) % BALL_PATH_SLOTS].flags & flags)
        return t;
    return -1;
  }
  const BallSlot &slotAt(int32_t t)
  {
    const BallPath &p = ball().path;
    return p.slots[(p.start + t) % BALL_PATH_SLOTS];
  }
};

} // namespace balltest
