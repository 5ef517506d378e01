// Stand-ins for neighbouring services; see the header.
#include "pc/source/match/standins.h"

#include "pc/source/match/matchloop.h"

#include <cstring>

namespace {

struct StandinState {
  ReplayGoalFrameFn goalFrame;
  void *shownGoalState;
};

StandinState standin;

} // namespace

void Replay_setGoalFrameCallback(ReplayGoalFrameFn callback)
{
  if (callback)
    standin.goalFrame = callback;
}

void Replay_getGoalState(void **block) { *block = standin.shownGoalState; }

void Cloth_copyState(void *destination) { std::memset(destination, 0, CLOTH_STATE_BYTES); }

ReplayGoalFrameFn Standin_goalFrameCallback() { return standin.goalFrame; }

void Standin_setReplayGoalState(void *block)
{
  standin.shownGoalState = block;
  // A shown goal state stands for the replay menu's playback.
  Match_setSessionMode(block ? MODE_REPLAY_MENU : MODE_LIVE);
}
