// The camera system's state, mode switching and frame dispatch; see the
// header.
#include "pc/source/present/camera.h"

#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "pc/source/present/replay.h"

#include <atomic>
#include <cstring>

namespace {

// Holds the one camera: its parsed data and the live state of the view. Camera_create parses the
// data and sets mode 0; from then on Camera_setMode runs a mode's set-up and one update with step
// 0, and Camera_update runs the mode's update with the frame's step. Modes 0 to 12 take their
// record from the data, while 13 to 18 have update functions of their own. Ball and possession
// come from the replay while a replay view runs, otherwise from the match.
struct CameraModule {
  bool exists;
  CameraData data;
  CamSystem sys;
};

CameraModule cm;
// Published for the pad readers on the timer thread.
std::atomic<int> publishedExists{0}, publishedQuadrant{0};

bool inReplayView() { return (cm.sys.flags & CAMSYS_REPLAY_VIEW) && Replay_isRunning(); }

} // namespace

CamSystem *Camera_state() { return &cm.sys; }
int Camera_exists() { return publishedExists.load(std::memory_order_acquire); }
const CameraData *Camera_getData() { return cm.exists ? &cm.data : nullptr; }

int Camera_parseData(const void *data, int32_t size)
{
  std::string why;
  // A negative size becomes 0, which the parser rejects as too short; cast directly it would turn
  // into a huge length. The reason text is dropped.
  return CamData_parse({static_cast<const uint8_t *>(data), size_t(size > 0 ? size : 0)}, &cm.data, &why) ? 1
                                                                                                          : 0;
}

int Camera_create(const void *data, int32_t size, int)
{
  // A second create is refused because parsing would overwrite the data in use. The views point
  // into the caller's buffer, so it must stay loaded until Camera_free, which does not release it.
  if (!data || cm.exists)
    return 0;
  if (!Camera_parseData(data, size))
    return 0;
  std::memset(&cm.sys, 0, sizeof cm.sys);
  // Has to come before Camera_setMode, which returns 0 while no camera exists.
  cm.exists = true;
  publishedExists.store(1, std::memory_order_release);
  return Camera_setMode(0, 1);
}

int Camera_free()
{
  std::memset(&cm.sys, 0, sizeof cm.sys);
  cm.data = CameraData{};
  cm.exists = false;
  publishedExists.store(0, std::memory_order_release);
  publishedQuadrant.store(0, std::memory_order_release);
  return 1;
}

int Camera_setMode(int mode, int force)
{
  if (mode < 0 || mode >= CAMERA_MODES || !cm.exists)
    return 0;
  CamSystem &s = cm.sys;
  if (!force) {
    const int phase = Match_playState()->phase;
    const bool special = (s.flags & CAMSYS_REPLAY_VIEW) || (phase != 0 && phase != 9);
    // A user's camera choice waits until the special view ends.
    if (special && s.mode >= 4 && s.mode <= 17 && mode < 4) {
      // In a replay view showing mode 15, an unforced call for mode 2 only stores userMode 2 and
      // returns 0; mode 15 stays.
      s.userMode = uint16_t(mode);
      return 0;
    }
  }
  s.mode = uint16_t(mode);
  if (mode < 4)
    s.userMode = uint16_t(mode);
  Camera_setupMode();
  Camera_update(-1);
  return 1;
}

int Camera_setupMode()
{
  CamSystem &s = cm.sys;
  switch (s.mode) {
  case 13: Camera_setupMode13(); break;
  case 14: Camera_setupMode14(); break;
  case 15: break;  // placed by Camera_placeFromReplay
  case 16: Camera_setupMode16(); break;
  case 17: Camera_mode17(); break;
  case 18: Camera_setupFixedView(); break;
  case 19: break;  // keeps the record last set up
  default:
    // The index must stay below CAMDATA_MODES, so a new mode from 13 up needs a case of its own
    // above.
    s.record = &cm.data.records[s.mode];
    Camera_setupDataMode();
    break;
  }
  return 1;
}

int32_t Camera_frameStep()
{
  if (cm.sys.flags & CAMSYS_REPLAY_VIEW)
    return Replay_getTimeStep();
  // A game tick is two time units of 1/60 s.
  return 2 << 16;
}

void Camera_update(int32_t step)
{
  CamSystem &s = cm.sys;
  if (!cm.exists || (s.flags & CAMSYS_SUSPENDED))
    return;
  if (step < 0)
    s.step = 0;
  else if (s.flags & CAMSYS_CALLER_STEP)
    s.step = step;
  else {
    s.step = Camera_frameStep();
    // A replay step of 0 is replaced by one game tick, 131072 in 16.16, so the camera's time runs
    // on while the replay's stands still.
    if ((s.flags & CAMSYS_REPLAY_VIEW) && s.step == 0)
      s.step = 2 << 16;
  }
  switch (s.mode) {
  case 13: Camera_updateScripted(); break;
  case 14: Camera_updateMode14(); break;
  case 15: Camera_updateMode15(); break;
  case 16: Camera_updateMode16(); break;
  case 17: Camera_mode17(); break;
  case 18: Camera_updateMode18(); break;
  default:
    if (s.record)
      Camera_updateDataMode();
    break;
  }
}

void Camera_suspend(int on)
{
  if (on)
    cm.sys.flags |= CAMSYS_SUSPENDED;
  else
    cm.sys.flags &= ~CAMSYS_SUSPENDED;
}

void Camera_forceUserCamera(int on, int keep)
{
  CamSystem &s = cm.sys;
  if (on) {
    s.flags |= CAMSYS_REPLAY_VIEW;
    // Mode 13 is not returned to: with mode 13 showing and userMode 2, savedMode becomes 2 and
    // switching off leads there.
    s.savedMode = s.mode == 13 ? s.userMode : s.mode;
    // Forced, because the flag set above would otherwise make Camera_setMode put the choice off
    // when a mode from 4 to 17 is showing.
    if (!keep)
      Camera_setMode(s.userMode, 1);
  } else {
    s.flags &= ~CAMSYS_REPLAY_VIEW;
    Camera_setMode(s.savedMode, 1);
  }
}

void Camera_setLookTargetOverride(int on)
{
  if (on)
    cm.sys.flags |= CAMSYS_LOOK_OVERRIDE;
  else
    cm.sys.flags &= ~CAMSYS_LOOK_OVERRIDE;
}

void Camera_getLookTarget(int32_t out[3])
{
  // Without the override out is left untouched, so the caller must fill it beforehand.
  if (cm.sys.flags & CAMSYS_LOOK_OVERRIDE) {
    out[0] = cm.sys.lookX;
    out[1] = cm.sys.lookY;
    out[2] = cm.sys.lookZ;
  }
}

void Camera_getView(int32_t pos[3], uint16_t *yaw, uint16_t *pitch, int32_t *fov)
{
  const CamSystem &s = cm.sys;
  if (pos) {
    pos[0] = s.posX;
    pos[1] = s.posY;
    pos[2] = s.posZ;
  }
  if (yaw)
    *yaw = s.yaw;
  if (pitch)
    *pitch = s.pitch;
  if (fov)
    *fov = s.fov;
}

int Camera_getMode() { return cm.sys.mode; }
int Camera_getUserMode() { return cm.sys.userMode; }
uint16_t Camera_getYaw() { return cm.sys.yaw; }

namespace {

int headingSector()
{
  const CamSystem &s = cm.sys;
  if (s.mode < 13 && cm.exists) {
    const CameraModeRecord &r = cm.data.records[s.mode];
    // Bit 0x10 fixes the sector whatever the yaw: an override of 0x12 gives sector 2.
    if (r.sectorOverride & 0x10)
      return r.sectorOverride & 0xF;
  }
  // A full turn is 65536, cut into quarters centred on 0, 16384, 32768 and 49152. Yaw 8192 is
  // still sector 0 and 8193 is sector 1; above 57344 the turn wraps back to 0.
  const uint32_t y = s.yaw;
  if (y <= 8192)
    return 0;
  if (y <= 24576)
    return 1;
  if (y <= 40960)
    return 2;
  if (y <= 57344)
    return 3;
  return 0;
}

} // namespace

void Camera_publishHeadingQuadrant() { publishedQuadrant.store(headingSector(), std::memory_order_release); }
int Camera_getHeadingQuadrant() { return publishedQuadrant.load(std::memory_order_acquire); }

void Camera_getUserSettings(int camera, CameraUserSettings *out)
{
  if (camera >= 0 && camera <= 3 && out)
    *out = cm.data.records[camera].userSettings;
}

void Camera_setUserSettings(int camera, const CameraUserSettings *in)
{
  if (camera < 0 || camera > 3 || !in)
    return;
  cm.data.records[camera].userSettings = *in;
  cm.data.records[camera].userSettings.set = 1;
}

int Camera_resetUserSettings(int camera, CameraUserSettings *out)
{
  if (camera < 0 || camera >= CAMDATA_MODES)
    return 0;
  CameraModeRecord &r = cm.data.records[camera];
  if (camera <= 3) {
    r.userSettings.fov = r.defaultFov;
    r.userSettings.heightOffset = 0;
    r.userSettings.set = 0;
    // The live view's field of view changes at once, whichever mode is showing. For cameras 4 to
    // 12 nothing is reset and the settings are only copied out.
    cm.sys.fov = r.defaultFov;
  }
  if (out)
    *out = r.userSettings;
  return 1;
}

void Camera_anglesTo(const int32_t from[3], const int32_t to[3], uint16_t *yaw, uint16_t *pitch, int32_t d[3])
{
  const int32_t dx = from[0] - to[0], dy = from[1] - to[1], dz = from[2] - to[2];
  const int32_t h = MATH_length(dx, dz);
  // The differences run from the target back to the viewer, hence the half turn of 0x8000; the
  // cast wraps negative results into one turn.
  if (yaw)
    *yaw = uint16_t(0x8000 - MATH_atan2fine(dx, dz));
  if (pitch)
    *pitch = uint16_t(-MATH_atan2fine(dy, h));
  if (d) {
    d[0] = dx;
    d[1] = dy;
    d[2] = dz;
  }
}

void Camera_getBallPosition(int32_t out[3])
{
  if (inReplayView()) {
    Replay_getShownBall(out);
    return;
  }
  const Point3 &b = Ball_record()->position;
  out[0] = b.x;
  out[1] = b.y;
  out[2] = b.z;
}

void Camera_readMatch(CameraMatchView *v)
{
  *v = CameraMatchView{};
  Camera_getBallPosition(v->ball);
  const MatchPlayState &ps = *Match_playState();
  v->phase = ps.phase;
  const TeamRecord *restart = ps.restartTeam == 0 || ps.restartTeam == 1 ? Team_get(ps.restartTeam) : nullptr;
  v->restartEnd = restart ? restart->end : 0;
  v->aim[0] = ps.aimPoint.x;
  v->aim[1] = ps.aimPoint.y;
  v->aim[2] = ps.aimPoint.z;
  v->aimState = ps.aimMode;
  const PitchGeometry &g = *Pitch_geometry();
  v->halfWidth = g.halfWidth;
  v->halfLength = g.halfLength;
  if (inReplayView()) {
    const int possession = Replay_getPossession();
    v->owned = (possession & 0x40) != 0;
    if (v->owned) {
      // In the possession word 0x40 means owned, low bits 0 the goalkeeper and 0x200 team 0: 0x240
      // is team 0's keeper, 0x43 an outfield player of team 1.
      v->keeperHolds = (possession & 0xF) == 0;
      Replay_getPossessorPosition(v->possessor);
      // The replay's facing is divided by 64, so 16384 becomes 256; the live branch below copies
      // its facing unscaled.
      v->possessorFacing = Replay_getPossessorFacing() >> 6;
      const TeamRecord *t = Team_get(possession & 0x200 ? 0 : 1);
      v->ownerEnd = t ? t->end : 0;
    }
    return;
  }
  const PlayerObject *o = Ball_record()->owner;
  if (!o)
    return;
  v->owned = true;
  v->keeperHolds = o->team && o->team->goalkeeper == o;
  v->possessor[0] = o->loco.posX;
  v->possessor[1] = o->loco.posY;
  v->possessor[2] = o->loco.posZ;
  v->possessorFacing = o->loco.facing;
  v->ownerEnd = o->team ? o->team->end : 0;
  v->ownerHuman = o->team && o->team->humanCount > 0;
}

void Camera_setHeadingQuadrant(int exists, int quadrant)
{
  // Sets only the published values: cm.exists is unchanged, so Camera_getData can still return
  // null while Camera_exists returns 1. The quadrant is masked to 0 to 3, so 5 becomes 1.
  publishedExists.store(exists, std::memory_order_release);
  publishedQuadrant.store(quadrant & 3, std::memory_order_release);
}
