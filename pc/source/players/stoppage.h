// Players out of play: walking off when play is over, standing in a wall,
// celebrating a goal, confronting an opponent, and the reaction poses of
// players near an opponent.
#pragma once
#include <cstdint>

struct PlayerObject;

// 1 when the reactor started a reaction pose towards the opponent.
int Action_reactToOpponent(PlayerObject *opponent, PlayerObject *reactor);
// Ends finished reactions around the player and lets one opponent react.
void Action_findReactionTarget(PlayerObject *player);
// Ends a running reaction; a player who stands (or confronts) takes the
// default pose.
void Action_backToStand(PlayerObject *player);
// 1 while the player's reaction pose runs.
int Action_reactionRunning(const PlayerObject *player);

// Animation scripts: a list of animations a player plays one after the
// other. Entry: bits 0-10 the animation, bit 12 an end entry, bit 16 the
// counting mode (set: the waited time counts, clear: the plays of the
// entry), bits 17-31 the limit. The player's script word (scriptFlags) holds
// the index (bits 0-15), the entry count (16-29), running (30) and finished
// (31); his counter word (scriptPos) the waited time in its low half (the
// team update adds each step's time units) and the plays in its high half.
enum : uint32_t {
  SCRIPT_END_ENTRY = 1u << 12,
  SCRIPT_COUNT_TIME = 1u << 16,
  SCRIPT_RUNNING = 1u << 30,
  SCRIPT_FINISHED = 1u << 31,
};
// A script entry: the animation played until limit plays have ended.
constexpr uint32_t Action_scriptEntry(int32_t id, uint32_t limit) { return uint32_t(id & 0x7FF) | (limit << 17); }
void Action_startScript(PlayerObject *player, int32_t angle, const uint32_t *script, int32_t count);
// The frame callbacks (animation choosers) of a script and of the wall's
// fidget, for the updating player.
int32_t Action_scriptStep(int32_t id, int32_t nextId, void **nextChooser);
int32_t Action_wallScriptStep(int32_t id, int32_t nextId, void **nextChooser);
