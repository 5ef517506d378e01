// The match session's camera and replay glue: the session opens, updates
// and closes the camera system and the replay recorder through these, and
// the replay screens drive playback through the replay control.
#pragma once
#include <cstddef>
#include <cstdint>

void Match_openCameras();
void Match_closeCameras();
int Match_cameraModeFromOption(int option);
void Match_initCameraModes();
void Match_setCameraMode(int mode);
void Match_rememberCameraMode();
void Match_restoreCameraMode();
void Match_updateCameras(int time);
void Match_pickRandomCameraMode(int exclude);
// Tools: the user camera a match opens with instead of the option's.
void Match_setCameraModeOverride(int mode);

int Match_openReplay();
void Match_closeReplay();
// The clip to play (null: the live ring); the session owns it from now on.
void Match_setReplaySource(void *clip, size_t size);
void Match_startReplayPlayback();
void Match_stopReplayPlayback();
void Match_seekReplay(int32_t delta);
void Match_stepReplay(int ticks);
void Match_setReplaySpeed(int32_t speed);
int32_t Match_getReplaySpeed();
int Match_isReplayRunning();
int32_t Match_getReplayPosition();
float Match_getReplayPercent();
void Match_onReplayEvent(int code, const void *payload);

// Stand-in until the presentation choreographer exists: it loads nothing
// and plays replays at normal speed (1.0 in 16.16).
