// The referee figure and the match clock; see the header.
#include "pc/source/match/clock.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/referee.h"
#include "pc/source/match/team.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/control.h"
#include "pc/source/players/keeper.h"
#include "pc/source/players/player.h"
#include "pc/source/players/teamai.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Moves the referee figure and counts match time, both on the shared match state. For each phase
// Referee_placeFigure sets a speed and a target, and Referee_stepFigure then walks the figure
// there by the clock's step ticks. Clock_advance turns ticks into seconds, builds added time from
// stoppages, sends the timed events and at last asks the referee for the period's end. Its order
// matters: added time is worked out before the announcement and the end test read it.
constexpr int32_t ONE = 65536;

RefereeState &rs() { return *Referee_state(); }
MatchClock &clock() { return *Match_clock(); }
MatchSettings &settings() { return *Match_settings(); }

void setSpeed(int32_t speed)
{
  LocoRecord &l = rs().figureLoco;
  l.runSpeed = l.speedCap = l.sprintSpeed = speed;
}

// Points back towards the centre, the reverse of a usual sign: 500 gives -1, -500 gives 1, and 0
// gives -1.
int32_t sign(int32_t v) { return v >= 0 ? -1 : 1; }

} // namespace

Point3 Referee_touchLinePoint() { return Point3{Pitch_geometry()->halfWidth + 160, 0, 0}; }
Point3 Referee_startPoint() { return Point3{Pitch_geometry()->halfWidth + 720, 0, 0}; }

void Referee_restartSpot(const Point3 &from, Point3 *out)
{
  Point3 o;
  // The spot lies a quarter nearer the halfway line and across to one side: z 2000 gives z 1500
  // and x -750. If that is under 288 from the ball, both axes are pushed a further 288 away from
  // it, so the figure does not stand in the way.
  o.z = from.z - (from.z >> 2);
  o.x = -o.z >> 1;
  if (Fix_approxLength(o.x - from.x, o.z - from.z) < 288) {
    o.x += o.x - from.x < 0 ? -288 : 288;
    o.z += o.z - from.z < 0 ? -288 : 288;
  }
  o.y = 0;
  *out = o;
}

void Referee_placeFigure(int phase)
{
  if (settings().matchKind == 1)
    return;
  RefereeState &r = rs();
  LocoRecord &l = r.figureLoco;
  const PitchGeometry &g = *Pitch_geometry();
  const BallRecord &b = *Ball_record();
  const Point3 &rp = b.restartPoint;
  setSpeed(r.figureSpeed);
  Point3 t;
  switch (phase) {
  case PHASE_THROW_IN:
  case PHASE_CORNER:
  case 7:
    setSpeed(10 * ONE);
    Referee_restartSpot(rp, &t);
    break;
  case PHASE_GOAL_KICK:
  case PHASE_GOAL_KICK_WAIT:
    setSpeed(10 * ONE);
    t = Point3{g.centreSpot.x + 160, 0, g.centreSpot.z};
    break;
  case PHASE_PENALTY:
  case PHASE_SHOOTOUT_KICK:
    t = rp.z >= 0 ? Point3{rp.x - 384, 0, rp.z - 480} : Point3{rp.x + 384, 0, rp.z + 480};
    break;
  case PHASE_FREE_KICK:
    setSpeed(10 * ONE);
    // When |x| and |z| together exceed halfLength the spot is towards a corner, so the figure
    // steps in mainly along the pitch, 576 in z and 288 in x. Elsewhere the larger step is across
    // it.
    if (std::abs(rp.x) > g.halfLength - std::abs(rp.z))
      t = Point3{rp.x + sign(rp.x) * 288, 0, rp.z + sign(rp.z) * 576};
    else
      t = Point3{rp.x + sign(rp.x) * 576, 0, rp.z + sign(rp.z) * 288};
    break;
  case PHASE_PLACED:
    t = Point3{l.posX, 0, l.posZ};
    break;
  case PHASE_OPEN_PLAY:
    Referee_restartSpot(b.position, &t);
    break;
  case PHASE_WALK_OUT:
  case 14:
  case PHASE_MATCH_DRAWN:
  case PHASE_MATCH_WON:
  case PHASE_WON_BY_LIMITS:
    setSpeed(3 * ONE);
    t = Referee_touchLinePoint();
    break;
  case PHASE_CELEBRATION:
  case PHASE_SHOOTOUT_MISSED:
    setSpeed(6 * ONE);
    t = Point3{g.centreCircleRadius, 0, 0};
    break;
  case PHASE_KICK_OFF:
    t = Point3{g.centreCircleRadius, 0, 0};
    break;
  default:
    // Other phases keep the old target, though the figure's normal speed has already been set
    // above.
    return;
  }
  Loco_setTarget(&l, t);
}

void Referee_placeFigureStanding()
{
  LocoRecord &l = rs().figureLoco;
  const Point3 at = l.target;
  const Point3 ball = Ball_record()->position;
  Loco_placeStanding(&l, &at, &ball);
}

void Referee_figurePosition(Point3 *out)
{
  const LocoRecord &l = rs().figureLoco;
  *out = Point3{l.posX, 0, l.posZ};
}

void Referee_stepFigure()
{
  LocoRecord &l = rs().figureLoco;
  const int32_t ticks = clock().stepTicks;
  if (ticks > 0)
    Loco_update(&l, ticks);
}

void Referee_releaseKeeperBall(PlayerObject *keeper)
{
  BallRecord &b = *Ball_record();
  if (!keeper || b.owner != keeper || !(b.flags & BF_HELD))
    return;
  Ball_releaseOwner(keeper);
  Animate_play(&keeper->anim, 321, nullptr, rs().figureLoco.heading);
  if (keeper->formationSlot == 0)
    Control_giveNearestToBall(keeper);
}

void Referee_releaseKeeperBalls()
{
  Referee_releaseKeeperBall(Team_getGoalkeeper(0));
  Referee_releaseKeeperBall(Team_getGoalkeeper(1));
}

void Clock_advance(int32_t ticks)
{
  MatchClock &c = clock();
  const MatchSettings &s = settings();
  if (c.clockFlags & (CLOCK_PERIOD_ENDED | CLOCK_AWAITING_KICK_OFF))
    return;
  const bool dead = (c.clockFlags & CLOCK_STOPPAGE) != 0;
  if (dead && s.stopClock)
    return;
  c.tickInSecond += ticks;
  // Leftover ticks carry over: 50 in hand plus 15 new ones count one second and leave 5.
  while (c.tickInSecond >= 60) {
    c.tickInSecond -= 60;
    c.matchSeconds++;
    c.periodSeconds++;
    if ((s.optionBits & (1u << 11)) && Match_playState()->phase == PHASE_OPEN_PLAY && c.eventCountdown > 0)
      c.eventCountdown--;
  }
  if (dead) {
    // Only ticks beyond the 600 free ones count as stoppage. With 590 used and 15 arriving, 10
    // fill the allowance and 5 are added to stoppageTicks.
    const int32_t room = 600 - c.graceTicks;
    if (ticks <= room) {
      c.graceTicks += ticks;
    } else {
      c.graceTicks = 600;
      c.stoppageTicks += ticks - (room > 0 ? room : 0);
    }
    int32_t added = s.matchKind == 6 ? 0 : c.stoppageTicks / 60;
    // Added time is capped at a quarter of the period, so a period of 120 seconds gets at most 30.
    if (added > c.periodLength / 4)
      added = c.periodLength / 4;
    c.addedSeconds = added;
  } else {
    // Each new stoppage gets its own free allowance, while stoppageTicks keeps adding up.
    c.graceTicks = 0;
  }
  // The second lasts many ticks, so the flag keeps the announcement from repeating within it.
  if (c.periodSeconds == c.periodLength && c.addedSeconds != 0 && !(c.clockFlags & CLOCK_ADDED_TIME_SHOWN)) {
    c.clockFlags |= CLOCK_ADDED_TIME_SHOWN;
    Event_broadcast(EV_ADDED_TIME_ANNOUNCED);
    Event_broadcast(EV_ADDED_TIME_STARTED);
  }
  RefereeState &r = rs();
  if (c.periodSeconds == 4 && r.earlySecondSent != 4) {
    Event_broadcast(EV_PERIOD_FOUR_SECONDS);
    r.earlySecondSent = 4;
  }
  uint32_t shown = 0;
  Clock_getDisplayTime(&shown, nullptr);
  // Remembering the checked minute sends each mark once. An entry of 12 matches when the display
  // reaches 720 seconds; 0 is skipped.
  if (shown % 60 == 0 && int32_t(shown) != r.lastMinuteChecked) {
    // The list holds at most its own size, whatever the count says.
    const int n = std::min(int(s.otherGoals.count), int(OTHER_GOALS_MAX));
    for (int i = 0; i < n; i++) {
      const uint32_t minute = s.otherGoals.minutes[i];
      if (minute != 0 && shown == minute * 60) {
        int32_t payload = i;
        Event_broadcast(EV_MINUTE_MARK, &payload, sizeof payload);
      }
    }
    r.lastMinuteChecked = int32_t(shown);
  }
  // The normal decision handler answers by setting CLOCK_PERIOD_ENDED, which makes the guard at
  // the top return from then on.
  if (c.periodSeconds >= c.periodLength + c.addedSeconds)
    Referee_makeDecision(DEC_PERIOD_END, 0);
}

bool Clock_isLateSecondHalf()
{
  const MatchClock &c = clock();
  // Doubling avoids rounding the half: for a length of 45, 22 seconds is too early and 23 is late.
  return settings().matchKind != 6 && c.periodIndex == 1 && 2 * c.periodSeconds >= c.periodLength;
}

bool Clock_isExtraTime()
{
  const MatchClock &c = clock();
  return settings().matchKind != 6 && (c.periodIndex == 2 || c.periodIndex == 3);
}
