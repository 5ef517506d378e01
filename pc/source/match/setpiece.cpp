// Set-piece takers and aiming; see the header.
#include "pc/source/match/setpiece.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/keeper.h"
#include "pc/source/players/player.h"

#include "mosk/cmn/math.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Aims dead-ball kicks, throws and the goalkeeper's release. SetPiece_setTaker begins an aim by
// choosing human or computer mode and resetting heading, elevation, spin and power;
// SetPiece_updateAim then changes them each step from the taker's control and the power gauge, and
// the launch functions turn the result into a speed and a predicted landing. The aim record here
// is shared by all of them, while the aim mode and aim point live in the match's play state.
// Angles count 1024 units to a full turn, and changes are scaled by the ticks in a step.
SetPieceAim aim;

// 1.0 in 16.16 fixed point, the form used for power and speeds.
constexpr int32_t ONE = 65536;

// A row's position must equal its id: SetPiece_getTakerTemplate picks rows by number, and
// SetPiece_aimFromTemplate tests ids 4 and 5.
const TakerTemplate kTemplates[SETPIECE_TEMPLATES] = {
    {0, 1, 1, -255, -511, 0, "TT_THROW_IN_POSX"},
    {1, -1, -1, 256, 0, 512, "TT_THROW_IN_NEGX"},
    {2, 1, 1, 0, -255, 256, "TT_GK_DROPKICK_NEAR"},
    {3, 1, 1, 512, 256, 768, "TT_GK_DROPKICK_FAR"},
    {4, 1, 1, 0, 0, 1024, "TT_FREE_KICK_NEAR"},
    {5, 1, 1, 512, 0, 1024, "TT_FREE_KICK_FAR"},
    {6, 1, 1, -298, -511, -255, "TT_CORNER_KICK_POSX_POSZ"},
    {7, -1, -1, 299, 256, 512, "TT_CORNER_KICK_NEGX_POSZ"},
    {8, -1, -1, 213, 0, 256, "TT_CORNER_KICK_POSX_NEGZ"},
    {9, 1, 1, -212, -255, 0, "TT_CORNER_KICK_NEGX_NEGZ"},
};

// By (x > 0, z > 0): (no, no), (no, yes), (yes, no), (yes, yes).
const int32_t kCornerLimits[4][2] = {{6, 250}, {262, 506}, {-249, -5}, {-505, -261}};

// The direction bits matter only for a control that is not analogue, whereas SetPiece_updateAim
// reads the curl bits for both sorts.
enum : uint32_t {
  PAD_RIGHT = 1u << 0,  // +x; lowers the elevation
  PAD_LEFT = 1u << 1,   // -x; raises it
  PAD_DOWN = 1u << 2,   // -z
  PAD_UP = 1u << 3,     // +z
  PAD_CURL_UP = 1u << 10,
  PAD_CURL_DOWN = 1u << 11,
};

// Wraps an angle into -512 to 511. For example, 600 becomes -424, the same direction one turn
// lower.
int32_t fold(int32_t h) { return ((h + 512) & 1023) - 512; }

MatchPlayState &play() { return *Match_playState(); }

int32_t stepTicks() { return Match_clock()->stepTicks; }

// The stick's reach in pitch units: the aim point moves an eighth of it a
// tick.
constexpr int32_t kStickReach = 80;

// The payload is the taker's pointer itself, so subscribers receive the player object and not a
// copy of it.
void announce(int code, PlayerObject *taker)
{
  PlayerObject *payload[1] = {taker};
  Event_broadcast(code, payload, sizeof payload);
}

// The computer-controlled outfield team mate nearest the aim point.
PlayerObject *nearestReceiver(const PlayerObject *taker)
{
  const TeamRecord &t = *taker->team;
  PlayerObject *best = nullptr;
  int64_t bestD = INT64_MAX;
  const Point3 &a = play().aimPoint;
  for (int i = 0; i < t.playerCount && i < 11; i++) {
    PlayerObject *p = t.players[i];
    // Slot 0 and players under human control are passed over; if nobody is left the result is
    // null.
    if (p == taker || p->formationSlot == 0 || p->control)
      continue;
    // Squared distances suffice for comparing and are held in 64 bits, as the square of a pitch
    // distance can outgrow 32. On a tie the earlier player stays.
    const int64_t dx = p->loco.posX - a.x, dz = p->loco.posZ - a.z, d = dx * dx + dz * dz;
    if (d < bestD) {
      bestD = d;
      best = p;
    }
  }
  return best;
}

bool goalKick() { return play().phase == PHASE_GOAL_KICK; }

} // namespace

SetPieceAim *SetPiece_aim() { return &aim; }
const TakerTemplate *SetPiece_templates() { return kTemplates; }
const int32_t *SetPiece_cornerLimits(bool positiveX, bool positiveZ)
{
  return kCornerLimits[(positiveX ? 2 : 0) + (positiveZ ? 1 : 0)];
}

// Does nothing while a phase change is pending, so a taker is set only once the phase has settled.
// Otherwise it gives him the ball, looks for a human control for him and starts a fresh aim.
void SetPiece_setTaker(PlayerObject *taker, int32_t heading, int doAnnounce)
{
  MatchPlayState &p = play();
  if (!taker || !taker->team || p.phase != p.pendingPhase)
    return;
  taker->actionTimer = 0;
  Ball_setOwner(taker, 0);
  p.setPieceTaker = taker;
  // A second attempt with the last argument 0 follows if the first finds no control; if both fail
  // the taker stays with the computer.
  if (!taker->control && !Team_grabHumanControl(taker, nullptr, 1))
    Team_grabHumanControl(taker, nullptr, 0);
  // Human aiming starts here only for a throw-in whose taker has a control. In every other case
  // the receiver is the suitable team mate nearest the current aim point, even if the taker is
  // human.
  if (!taker->control || p.phase != PHASE_THROW_IN) {
    p.aimMode = AIM_COMPUTER;
    aim.receiver = nearestReceiver(taker);
    SetPiece_clearHumanAim();
    if (doAnnounce)
      announce(EV_SETPIECE_AI_AIM, taker);
  } else {
    p.aimMode = AIM_HUMAN;
    const PitchGeometry &g = *Pitch_geometry();
    const Point3 &exit = Ball_record()->incidentPoint;
    const int32_t x = g.halfWidth - 240;
    // Starts the aim point level with where the ball went out and 240 units inside that touchline.
    // With a half width of 2000 and an exit at x -2010, it starts at x -1760.
    p.aimPoint = Point3{exit.x < 0 ? -x : x, 0, exit.z};
    aim.receiver = nullptr;
    SetPiece_setHumanAim(taker->control);
    if (doAnnounce)
      announce(EV_SETPIECE_HUMAN_AIM, taker);
  }
  // With no aim taker recorded, the next SetPiece_updateAim only records him and reads no aiming
  // input yet.
  aim.aimTaker = nullptr;
  aim.heading = heading;
  aim.spin = 0;
  aim.elevation = 28;
  aim.gaugePeriod = Attr_takerScore(taker);
  // Five gauge sweeps; holding the button this long fixes the power at full.
  aim.gaugeLimit = 5 * aim.gaugePeriod;
  Control_clearGaugeSource();
  aim.cornerLimits = SetPiece_cornerLimits(taker->loco.posX > 0, taker->loco.posZ > 0);
  if (p.phase == PHASE_GOAL_KICK) {
    aim.power = ONE / 2;
    aim.elevation = 43;
  } else {
    // About 0.2, the bottom of the power gauge outside goal kicks, which start at one half.
    aim.power = 0x3333;
  }
  // Comes last because the template replaces the heading assigned above.
  if (taker->control && taker->control->analogue)
    SetPiece_aimFromTemplate(taker);
}

// Moves a set piece already under way to human aiming. The aim point stays where it was, and a
// human control held by the receiver is passed to the taker before the receiver is forgotten.
void SetPiece_giveToHuman(PlayerObject *taker)
{
  if (!taker || !taker->control)
    return;
  play().aimMode = AIM_HUMAN;
  if (aim.receiver && aim.receiver != taker && aim.receiver->control)
    Team_switchControl(aim.receiver, taker);
  aim.receiver = nullptr;
  SetPiece_setHumanAim(taker->control);
  announce(EV_SETPIECE_HUMAN_AIM, taker);
}

// Ends the aiming but leaves the receiver in place; SetPiece_forgetReceiver drops that separately.
void SetPiece_clearTaker()
{
  play().aimMode = AIM_NONE;
  SetPiece_clearHumanAim();
  aim.aimTaker = nullptr;
}

// The flag and the control are set together, and SetPiece_stepAimPoint moves the point only when
// both are present.
void SetPiece_setHumanAim(HumanControl *control)
{
  play().aimWords[0] = 1;
  aim.aimControl = control;
}

void SetPiece_clearHumanAim()
{
  play().aimWords[0] = 0;
  aim.aimControl = nullptr;
}

void SetPiece_forgetReceiver() { aim.receiver = nullptr; }

void SetPiece_stepAimPoint()
{
  MatchPlayState &p = play();
  const HumanControl *c = aim.aimControl;
  if (p.aimWords[0] != 1 || !c)
    return;
  const int32_t t = stepTicks();
  const Point3 before = p.aimPoint;
  Point3 &a = p.aimPoint;
  if (c->analogue) {
    int32_t sx = 0, sz = 0;
    Control_stickVector(c, kStickReach, &sx, &sz);
    a.x += t * (sx >> 3);
    a.z += t * (sz >> 3);
  } else {
    // Held buttons move the point 16 units a tick. Right wins over left and up over down when both
    // are held.
    if (c->processed & PAD_RIGHT)
      a.x += 16 * t;
    else if (c->processed & PAD_LEFT)
      a.x -= 16 * t;
    if (c->processed & PAD_UP)
      a.z += 16 * t;
    else if (c->processed & PAD_DOWN)
      a.z -= 16 * t;
  }
  a.y = 0;
  const PitchGeometry &g = *Pitch_geometry();
  // Keeps the point at least 32 units inside the lines.
  a.x = std::clamp(a.x, -(g.halfWidth - 32), g.halfWidth - 32);
  a.z = std::clamp(a.z, -(g.halfLength - 32), g.halfLength - 32);
  if (p.phase == PHASE_GOAL_KICK) {
    const int32_t ballZ = Ball_record()->position.z;
    const bool ballHalf = (a.z < 0) == (ballZ < 0);
    if (ballHalf) {
      const int32_t line = g.penaltyAreaFrontZ, half = g.halfPenaltyAreaWidth;
      // At a goal kick the point may not enter the penalty area at the ball's end. A move in
      // through the front is undone in z, and x is kept.
      if (std::abs(a.x) < half && std::abs(a.z) > line)
        a.z = before.z;
      // Still inside after z went back means the point came in from the side, so x is undone
      // instead. With a half width of 800 and the front at 3000, a move from (900, 3100) to (790,
      // 3100) returns to x 900.
      if (std::abs(a.z) > line && std::abs(a.x) < half)
        a.x = before.x;
    }
  }
}

// The power gauge is read even for a taker without a control; heading, elevation and spin need
// one.
void SetPiece_updateAim(PlayerObject *taker)
{
  if (!taker)
    return;
  const int32_t t = stepTicks();
  const bool gk = goalKick();
  const ControlGaugeSource &gauge = *Control_gaugeSource();
  if (gauge.slot >= 0 && aim.gaugePeriod > 0) {
    const int32_t c = Control_buttonHoldTime(gauge.slot, gauge.button);
    if (c < aim.gaugeLimit) {
      int32_t f = int32_t((int64_t(c % aim.gaugePeriod) << 16) / aim.gaugePeriod);
      // Odd sweeps run backwards, so the power rises and falls. With a period of 20, a hold of 25
      // gives a fraction of 0.25, turned to 0.75: power 0.8, or 0.875 at a goal kick. The fifth
      // sweep rises, so it meets full power at the limit without a jump.
      if ((c / aim.gaugePeriod) & 1)
        f = ONE - f;
      aim.power = gk ? ONE / 2 + f / 2 : 0x3333 + Fix_mul(f, 0xCCCD);
      aim.power = std::min(aim.power, ONE);
    } else {
      aim.power = ONE;
    }
  }
  HumanControl *control = taker->control;
  if (!control)
    return;
  const bool throwIn = taker->action == ACTION_THROW_IN_TAKER, keeper = taker->action == ACTION_KEEPER_HOLD_BALL;
  // A goalkeeper made to hold the ball keeps his aim as it is.
  if (keeper && Keeper_getHoldState(taker)) {
    // Recorded even so, so that input counts at once when the hold ends.
    aim.aimTaker = taker;
    return;
  }
  if (aim.aimTaker) {
    const uint32_t held = control->processed;
    int32_t sx = 0, sz = 0;
    const bool stick = control->analogue != 0;
    Control_stickVector(control, 4, &sx, &sz);
    const int32_t minElevation = gk ? 26 : 9;
    if (stick) {
      aim.elevation += sx * t;
    } else if (!(held & (PAD_DOWN | PAD_UP))) {
      if (held & PAD_LEFT)
        aim.elevation = std::min(aim.elevation + t, 57);
      else if (held & PAD_RIGHT)
        aim.elevation -= t;
    }
    // Also catches the button branch, which lowers the elevation without a limit of its own. The
    // ceiling of 57 is about 20 degrees.
    aim.elevation = std::clamp(aim.elevation, minElevation, 57);
    const bool leftSide = taker->loco.posX <= 0;
    if (throwIn || keeper) {
      if (stick) {
        if (throwIn)
          aim.heading += (leftSide ? -sz : sz) * t;
      } else if (held & PAD_UP) {
        aim.heading += leftSide ? t : -t;
      } else if (held & PAD_DOWN) {
        aim.heading += leftSide ? -t : t;
      }
      // Keeps the throw pointing into the pitch: each end of the range stops 43 units, about 15
      // degrees, short of 0 and of 512 or -512.
      if (throwIn)
        aim.heading = leftSide ? std::clamp(aim.heading, 43, 469) : std::clamp(aim.heading, -469, -43);
      aim.heading = fold(aim.heading);
    } else if (taker->action == ACTION_CORNER_TAKER || taker->action == ACTION_FREE_KICK_TAKER ||
               taker->action == ACTION_GOAL_KICK_TAKER) {
      const bool corner = taker->action == ACTION_CORNER_TAKER;
      const int32_t before = aim.heading;
      if (stick) {
        aim.heading += (corner && leftSide ? -sz : sz) * t;
      } else if (held & (PAD_UP | PAD_DOWN)) {
        const bool up = held & PAD_UP;
        if (corner)
          aim.heading += (up == leftSide ? 2 : -2) * t;
        else
          aim.heading += (up ? -2 : 2) * t;
      }
      const int32_t *lim = aim.cornerLimits;
      // Limits are applied here only after a turn. If the curl alone pushes a corner out of range,
      // the later check moves the heading instead.
      if (aim.heading != before) {
        if (corner && lim) {
          aim.heading = std::clamp(aim.heading, lim[0], lim[1]);
          const int32_t d = aim.heading - aim.spin / 2;
          if (d < lim[0] || d > lim[1]) {
            const int32_t exceeded = d < lim[0] ? lim[0] : lim[1];
            // The ball leaves at the heading less half the spin, so the spin is trimmed until that
            // lands on the limit. With limits 6 to 250, heading 240 and spin -60 the ball would
            // leave at 270; the spin becomes -20 and it leaves at 250.
            aim.spin = fold(2 * (fold(aim.heading - exceeded) & 511));
          }
        } else if (taker->action == ACTION_GOAL_KICK_TAKER) {
          aim.heading = fold(aim.heading);
          // Keeps the kick pointing away from the near goal line. At positive z a heading of 100
          // is pushed to 256, and -100 to -256.
          if (taker->loco.posZ < 0)
            aim.heading = std::clamp(aim.heading, -256, 256);
          else if (aim.heading > -256 && aim.heading < 256)
            aim.heading = aim.heading >= 0 ? 256 : -256;
        }
      }
      if (held & PAD_CURL_DOWN)
        aim.spin = std::max(aim.spin - 2 * t, -171);
      else if (held & PAD_CURL_UP)
        aim.spin = std::min(aim.spin + 2 * t, 171);
      int32_t d = fold(aim.heading - aim.spin / 2);
      if (corner && lim && (d < lim[0] || d > lim[1])) {
        // Here the curl is kept and the heading gives way. With the same limits, heading 240 and
        // spin -30 would leave at 255, so the heading becomes 235 and the ball leaves at 250.
        aim.heading = fold((d < lim[0] ? lim[0] : lim[1]) + aim.spin / 2);
        d = fold(aim.heading - aim.spin / 2);
      }
      // The taker stands half a turn, 512, behind the launch direction. For a goal kick he stands
      // 114 units to one side of straight behind, and the sign of the spin picks the side.
      const int32_t angle =
          taker->action == ACTION_GOAL_KICK_TAKER ? aim.heading + (aim.spin <= 0 ? 626 : 398) : d + 512;
      Point3 runUp;
      Fix_pointAtAngle(Ball_record()->restartPoint, 160, fold(angle), &runUp);
      Player_runTo(taker, runUp);
    }
  }
  aim.aimTaker = taker;
  // Throwers and keepers turn on the spot with the aim; the kickers were sent to a run-up point
  // instead.
  if (throwIn || keeper)
    taker->loco.facing = aim.heading;
}

int32_t SetPiece_launchSpeed()
{
  const int phase = play().phase;
  // Higher aims start slightly slower, in whole steps: at elevation 28 the loss is 140 / 85 = 1,
  // so a throw has a base of 24.
  const int32_t base = (phase == PHASE_THROW_IN ? 25 : 37) - aim.elevation * 5 / 85;
  int32_t speed = Fix_mul(base << 16, aim.power);
  // A throw at the lowest power would reach only about 4.8 and is raised to 15. Free kicks have a
  // floor of 9; corners and goal kicks have none.
  if (phase == PHASE_THROW_IN)
    speed = std::max(speed, 15 * ONE);
  else if (phase == PHASE_FREE_KICK)
    speed = std::max(speed, 9 * ONE);
  return speed;
}

// Predicts from the aim as it stands and changes nothing in it. Spin is rescaled so that the limit
// of 171 becomes 8192.
void SetPiece_predictLanding(PlaneVector *landing, int32_t *apexHeight, int32_t *spin)
{
  *spin = (aim.spin << 13) / 171;
  const int32_t speed = SetPiece_launchSpeed();
  int32_t vertical = Fix_mul(speed, MATH_sin(aim.elevation));
  const int32_t horizontal = Fix_mul(speed, MATH_cos(aim.elevation));
  // Keeps a small upward speed, about 0.1, however flat or weak the kick.
  if (vertical < 6554)
    vertical = 6553;
  Ball_predictCarry(aim.heading, horizontal, vertical, *spin, landing, apexHeight);
}

const TakerTemplate *SetPiece_getTakerTemplate(const PlayerObject *taker)
{
  const bool left = taker->loco.posX <= 0, low = taker->loco.posZ <= 0;
  // A taker without a team is treated as playing from end 0.
  const bool endZero = !taker->team || taker->team->end == 0;
  int id;
  switch (taker->action) {
  case ACTION_THROW_IN_TAKER:
    id = left ? 1 : 0;
    break;
  case ACTION_CORNER_TAKER:
    // The corner is chosen by the signs of x and z, with 0 counted as negative. A taker at x
    // -2000, z 3000 gets row 7.
    id = left ? (low ? 8 : 7) : (low ? 9 : 6);
    break;
  case ACTION_GOAL_KICK_TAKER:
  case ACTION_KEEPER_HOLD_BALL:
    id = endZero ? 2 : 3;
    break;
  default:
    // Free kicks land here, as does any action not listed above.
    id = endZero ? 4 : 5;
    break;
  }
  return &kTemplates[id];
}

void SetPiece_aimFromTemplate(PlayerObject *taker)
{
  const TakerTemplate &tt = *SetPiece_getTakerTemplate(taker);
  int32_t heading = tt.heading;
  if (tt.id == 4 || tt.id == 5) {
    const int32_t goalZ = tt.id == 4 ? Pitch_geometry()->halfLength : -Pitch_geometry()->halfLength;
    // Free kicks ignore the template's heading and aim at the middle of the goal, at positive z
    // for row 4 and negative z for row 5. From x -500, z 1000 with a half length of 3000, the
    // offset to the goal is 500 across and 2000 along.
    heading = MATH_atan2(-taker->loco.posX, goalZ - taker->loco.posZ);
  }
  aim.heading = fold(heading);
  taker->loco.facing = aim.heading;
  if (taker->action == ACTION_KEEPER_HOLD_BALL)
    aim.power = 40 * ONE;
}
