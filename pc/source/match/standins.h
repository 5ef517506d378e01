// Stand-ins for the neighbouring services the pitch and goal modules call
// before the replay (subsystem 8), the renderer's net cloth (subsystem 7)
// and the session's mode queries exist. Each does the least its callers need; the real modules
// replace this file.
#pragma once
#include <cstdint>

// Replay: the function that fills the goal-frame block of each recorded
// frame (a null argument keeps the previous one); the goal-frame block of the
// replay frame being shown, or none.
using ReplayGoalFrameFn = void (*)(void *record);
void Replay_setGoalFrameCallback(ReplayGoalFrameFn callback);
void Replay_getGoalState(void **block);

// Renderer: copies the 567-byte net cloth state (stand-in: zeros).
enum { CLOTH_STATE_BYTES = 567 };
void Cloth_copyState(void *destination);

// What the stand-ins hold, for tests.
ReplayGoalFrameFn Standin_goalFrameCallback();
void Standin_setReplayGoalState(void *block);
