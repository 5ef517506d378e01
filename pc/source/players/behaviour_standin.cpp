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
#include "pc/source/players/decide.h"
#include "pc/source/players/keeper.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/player.h"
#include "pc/source/players/playerpair.h"
#include "pc/source/players/setplay.h"
#include "pc/source/players/tackle.h"
#include "pc/source/players/teamai.h"
#include "pc/source/players/zone.h"

#include <cstdlib>


// Tracker issue 22: the set-play table's animations are not remapped.
void SetPlay_remapAnimations() { CoreStandin_note("SetPlay_remapAnimations"); }

// Action state handlers with the least behaviour a match needs. Players on
// the ball play it on with a ground pass to a drawn point ahead; restart
// takers kick after a short wait and report the restart taken; states that
// nothing enters yet go back to rest.
namespace {

constexpr int32_t kTakerReach = 48;       // a restart taker kicks from this close
constexpr int32_t kTakerWait = 30;        // time units before a restart is taken
constexpr int32_t kTakerDeadline = 600;   // a taker who cannot reach the ball gives up
constexpr int32_t kMaxPlayHeight = 60;
constexpr int32_t kOne = 0x10000;
constexpr int kRestartTaken = 11;
constexpr int kPassKind = 1;

const BallRecord &ball() { return *Ball_record(); }
Point3 ballPoint() { return Point3{ball().position.x, 0, ball().position.z}; }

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




