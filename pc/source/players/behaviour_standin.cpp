// Stand-ins for player behaviour services whose modules are still to come;
// each names the tracker issue that replaces it. They read and write the
// real player, team and ball records, and note their calls in the match
// stand-ins' trace where tests read the order.
#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/ai.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/control.h"
#include "pc/source/players/keeper.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/player.h"
#include "pc/source/players/playerpair.h"
#include "pc/source/players/setplay.h"
#include "pc/source/players/tackle.h"
#include "pc/source/players/teamai.h"
#include "pc/source/players/zone.h"

#include <cstdlib>

namespace {

struct BehaviourStandin {
  ControlReadButtonsFn readButtons;
  ControlReadStickFn readStick;
};
BehaviourStandin bs;

} // namespace


// Tracker issue 28: human control, with no slot attached.

void Control_initSlots() { CoreStandin_note("Control_initSlots"); }
void Control_initButtons(ControlState *control, int)
{
  control->buttons = 0;
}
void Control_updateAll() { CoreStandin_note("Control_updateAll"); }
void Control_resetInput(ControlState *control)
{
  control->stickX = control->stickZ = 0;
  control->buttons = 0;
}
void Control_setReadButtonsCallback(ControlReadButtonsFn fn)
{
  if (fn)
    bs.readButtons = fn;
}
void Control_setReadStickCallback(ControlReadStickFn fn)
{
  if (fn)
    bs.readStick = fn;
}
ControlReadButtonsFn ControlStandin_readButtons() { return bs.readButtons; }
void Control_assignAllNearestToBall() {}
void Control_giveNearestToBall(PlayerObject *) {}
void Control_nextTactic(PlayerObject *, const int32_t *) {}
int Control_sendFeedback(ControlState *, int, int32_t, int32_t) { return 0; }

void Control_stickVector(const ControlState *control, int32_t length, int32_t *x, int32_t *z)
{
  *x = *z = 0;
  if (!control || control->magnitude == 0)
    return;
  const int32_t m = Fix_mul(control->magnitude, length);
  *x = Fix_mul(MATH_sin(control->angle), m);
  *z = Fix_mul(MATH_cos(control->angle), m);
}

int Control_stickPolar(const ControlState *control, int32_t *magnitude, int32_t *angle)
{
  *magnitude = control ? control->magnitude : 0;
  *angle = control ? control->angle : 0;
  return control && control->analogue;
}

// Tracker issue 22: the set-play table's animations are not remapped.
void SetPlay_remapAnimations() { CoreStandin_note("SetPlay_remapAnimations"); }

// Action state handlers with the least behaviour a match needs. Players on
// the ball play it on with a ground pass to a drawn point ahead; restart
// takers kick after a short wait and report the restart taken; states that
// nothing enters yet go back to rest.
namespace {

constexpr int32_t kReach = 40;            // a loose ball this close can be played
constexpr int32_t kTakerReach = 48;       // a restart taker kicks from this close
constexpr int32_t kTakerWait = 30;        // time units before a restart is taken
constexpr int32_t kTakerDeadline = 600;   // a taker who cannot reach the ball gives up
constexpr int32_t kMaxPlayHeight = 60;
constexpr int32_t kOne = 0x10000;
constexpr int kRestartTaken = 11;
constexpr int kPassKind = 1;

const BallRecord &ball() { return *Ball_record(); }
Point3 ballPoint() { return Point3{ball().position.x, 0, ball().position.z}; }
int32_t ballDistance(const PlayerObject *p)
{
  return Fix_approxLength(ball().position.x - p->loco.posX, ball().position.z - p->loco.posZ);
}

void runTo(PlayerObject *p, const Point3 &point)
{
  Player_runTo(p, point);
  Player_chooseRunSpeed(p);
}

// A loose ball low and close enough to play, not the one he has just kicked.
bool canPlay(const PlayerObject *p)
{
  const BallRecord &b = ball();
  return (!b.owner || b.owner == p) && b.position.y < kMaxPlayHeight && ballDistance(p) <= kReach &&
         (b.lastKicker != p || b.speed < kOne);
}




void backToRest(PlayerObject *p) { Player_resetAction(p); }

} // namespace

// Tracker issue 23: the open-play states.
void Action_aerialBall(PlayerObject *player) { backToRest(player); }
void Action_runForPass(PlayerObject *player) { backToRest(player); }
void Action_firstTime(PlayerObject *player) { backToRest(player); }
void Action_meetBall(PlayerObject *player) { backToRest(player); }
// The chaser takes his first touch when the ball reaches him.
void Action_chaseBall(PlayerObject *player)
{
  if (canPlay(player))
    Player_setAction(player, ACTION_CONTROL_BALL, 1, 0, 0, 0);
  else
    runTo(player, ballPoint());
}
void Action_approachKick(PlayerObject *player) { backToRest(player); }




