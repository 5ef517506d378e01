// The script-driven states (group 9): training drills and restart scripts
// set a player's locomotion target and the drill's shared values, and these
// handlers carry the orders out. None has steps; each lasts until the script
// or the handler itself switches the player.
#include "pc/source/match/ball.h"
#include "pc/source/match/training.h"
#include "pc/source/players/action.h"
#include "pc/source/players/player.h"

namespace {

// Bit 0 of the drill flags: a script player has dropped the ball.
constexpr uint8_t DRILL_BALL_DROPPED = 0x1;

} // namespace

void Action_scriptMove(PlayerObject *player)
{
  const Point3 target = Player_runTarget(player);
  Player_runTo(player, target);
}

void Action_scriptHold(PlayerObject *player)
{
  // A drill event (the kind of the last kick, ...) releases the holders.
  if (Training_state()->eventCode != 0)
    Player_setAction(player, ACTION_WAIT, 0, 0, 0, 0);
}

void Action_scriptDropBall(PlayerObject *player)
{
  TrainingState &t = *Training_state();
  t.drillFlags |= DRILL_BALL_DROPPED;
  t.eventCode = 0;
  Ball_placeAt(Player_runTarget(player), 0, 0);
  Player_setAction(player, ACTION_CHASE_BALL, 0, 0, 0, 0);
}
