// The camera system: where the match is seen from, in which direction and
// with which field of view. One state block built from the camera data runs
// one of twenty modes: 0-3 the user's cameras and 4-12 the presentation's,
// driven by the data's mode records (gamecam.cpp), and 13-18 the special
// cameras with their own code (specialcam.cpp). Positions are pitch units,
// angles 65536 units a turn, time steps 16.16.
#pragma once
#include "pc/source/present/camdata.h"

#include <cstdint>

enum : uint32_t {
  CAMSYS_CALLER_STEP = 0x1,
  CAMSYS_SUSPENDED = 0x2,
  CAMSYS_REPLAY_VIEW = 0x8,
  CAMSYS_LOOK_OVERRIDE = 0x10,
};

enum { CAMERA_MODES = 20 };

struct CamSystem {
  uint32_t flags;
  int32_t step;
  uint32_t fovTarget;
  uint16_t savedMode;
  uint16_t userMode;
  uint16_t mode;
  uint16_t elevation;
  int32_t distance;
  uint16_t pitch, yaw;
  int32_t fov;
  int32_t posX, posY, posZ;
  int32_t lookX, lookY, lookZ;
  // Mode 16's shake (z, x, y); mode 15 keeps distance, spin, height and
  // second height in the four words.
  int16_t shakeZ, shakeX, shakeY, shakeW;
  int32_t shakeToggle;
  uint32_t viewFlags;
  int32_t lookTarget[3];
  int32_t smoothedBall[3];
  int32_t velX, velZ;
  int32_t side;
  CameraModeRecord *record;
};

// Creation and modes.
int Camera_create(const void *data, int32_t size, int heap);
int Camera_free();
int Camera_exists();
const CameraData *Camera_getData();
int Camera_parseData(const void *data, int32_t size);
int Camera_setMode(int mode, int force);
int Camera_setupMode();
void Camera_update(int32_t step);
int32_t Camera_frameStep();
void Camera_suspend(int on);
void Camera_forceUserCamera(int on, int keep);
void Camera_setLookTargetOverride(int on);
void Camera_getLookTarget(int32_t out[3]);
void Camera_getView(int32_t pos[3], uint16_t *yaw, uint16_t *pitch, int32_t *fov);
int Camera_getMode();
int Camera_getUserMode();
uint16_t Camera_getYaw();
// The heading sector 0-3 the pads turn by; it is read on the timer thread, so
// the match session publishes it after every camera update.
int Camera_getHeadingQuadrant();
void Camera_publishHeadingQuadrant();
void Camera_getUserSettings(int camera, CameraUserSettings *out);
void Camera_setUserSettings(int camera, const CameraUserSettings *in);
// Cameras 0-3 reset to their defaults; then the record's settings are copied
// out for any camera of the data (0-12). Above 12 nothing is copied and 0 is
// returned.
int Camera_resetUserSettings(int camera, CameraUserSettings *out);
// Yaw and pitch of a camera at from looking at to; the differences out.
void Camera_anglesTo(const int32_t from[3], const int32_t to[3], uint16_t *yaw, uint16_t *pitch, int32_t d[3]);
void Camera_getBallPosition(int32_t out[3]);
CamSystem *Camera_state();

// Data-driven modes (gamecam.cpp).
void Camera_setupDataMode();
void Camera_updateDataMode();
uint16_t Camera_clampYaw(uint16_t v, uint16_t lo, uint16_t hi);
uint16_t Camera_clampPitch(uint16_t v, uint16_t lo, uint16_t hi);
uint32_t Camera_angleDifference(uint16_t a, uint16_t b);
uint16_t Camera_approach(uint16_t a, uint16_t b, int32_t divisor, int32_t step);

// Special modes (specialcam.cpp).
enum : uint32_t {
  SCAM_ACTIVE = 0x1,
  SCAM_LOOK_FIXED = 0x4,
  SCAM_MOVE = 0x8,
  SCAM_LOOK_MOVE = 0x10,
  SCAM_RESTORE_FOV = 0x20,
  SCAM_TAKE_OFFSET = 0x40,
  SCAM_START_MOVE = 0x80,
  SCAM_LOOK_STEP = 0x100,
  SCAM_PENDING = 0x200,
  SCAM_AIM_FIXED = 0x400,
  SCAM_FOLLOW = 0x800,
  SCAM_START_FOV = 0x1000,
  SCAM_FOV_MOVE = 0x2000,
  SCAM_SNAP_LOOK = 0x4000,
  SCAM_DIRECT_ANGLES = 0x8000,
  SCAM_DIRECT_POSITION = 0x10000,
  SCAM_DIRECT_FOV = 0x20000,
  SCAM_Z_HALF_WIDTH = 0x40000,
  SCAM_X_HALF_LENGTH = 0x80000,
};

struct ScriptedCameraState {
  int32_t lookBase[3];
  int32_t lookOffset[3];
  uint32_t flags;
  int32_t clock;
  int32_t position[3];
  const int32_t *positionObject;
  int32_t positionOffset[3];
  const int32_t *lookObject;
  int32_t moveStart;
  int32_t moveFrom[3];
  int32_t moveDelta[3];
  int32_t lookStart;
  int32_t moveFromRequest[3], moveToRequest[3];
  int32_t lookFrom[3], lookTo[3];
  int32_t lookDuration, moveDuration, fovDuration;
  int32_t fovStart, fovDelta, fovFrom, fovTo;
  int32_t savedFov;
  uint16_t targetYaw, targetPitch;
};

ScriptedCameraState *Camera_scripted();
uint16_t Camera_angleMean(uint16_t a, uint16_t b);
void Camera_setupMode13();
void Camera_updateScripted();
void Camera_runScriptStep();
void Camera_setupMode14();
void Camera_updateMode14();
void Camera_placeFromReplay(int32_t spin, int32_t distance, int32_t height, int32_t secondHeight, int32_t yaw,
                            int32_t fov);
void Camera_updateMode15();
void Camera_setupMode16();
void Camera_updateMode16();
void Camera_mode17();
void Camera_setupFixedView();
void Camera_updateMode18();
void Camera_adjustView(int32_t yawDelta, int32_t distanceDelta, int32_t elevationDelta, int32_t fovDelta);

// What the cameras read of the match: live, or the replay frame shown while
// the replay view is on.
struct CameraMatchView {
  int32_t ball[3];
  bool owned;           // a player has the ball
  bool keeperHolds;     // and he is his team's goalkeeper
  int32_t possessor[3];
  int32_t possessorFacing;  // 1024 units a turn
  int32_t ownerEnd;     // the own-goal end of the possessor's team
  bool ownerHuman;      // the possessor's team has a human controller
  int32_t phase, restartEnd;
  int32_t aim[3];
  int32_t aimState;
  int32_t halfWidth, halfLength;
};
void Camera_readMatch(CameraMatchView *out);

// Tests: publish a heading sector without a camera system.
void Camera_setHeadingQuadrant(int exists, int quadrant);
