// The special cameras 13-18: the scripted camera of the cut-scenes, the
// panorama, the orbit round a replayed ball, the shake, the set-piece view
// and the free view the camera settings screen turns.
#include "pc/source/present/camera.h"

#include "mosk/cmn/math.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/pitch.h"
#include "pc/source/present/replay.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Computes position, angles and field of view in the shared camera state. The scripted camera does
// most of the work: its requests are flags in sc, which Camera_runScriptStep turns into start
// times, deltas and direct flags. Camera_updateScripted then sets the field of view, the position
// and the look in that order, since the angles are taken from the position just set. Without a
// direct flag most values are averaged with the last frame's, which smooths the motion. The other
// modes keep what they need between frames in the camera state itself.
ScriptedCameraState sc;

// A 16.16 product rounded to nearest, formed in 64 bits so that large operands do not overflow
// before the shift.
int32_t mul16(int32_t a, int32_t b) { return int32_t((int64_t(a) * b + 0x8000) >> 16); }
CamSystem &S() { return *Camera_state(); }

void zeroView()
{
  CamSystem &s = S();
  s.pitch = s.yaw = 0;
  s.fov = 0;
  s.posX = s.posY = s.posZ = 0;
  s.lookX = s.lookY = s.lookZ = 0;
}

// The fraction of a move, 16.16, at most 1.0.
int32_t moveFraction(int32_t start, int32_t duration)
{
  // A zero duration means the move is already complete, and returning here also avoids dividing by
  // zero. Otherwise 15 clock units into a duration of 60 give 0x4000.
  if (duration == 0)
    return 0x10000;
  const int64_t t = (int64_t(sc.clock - start) << 16) / duration;
  return int32_t(std::min<int64_t>(t, 0x10000));
}

// One flag of the three is enough, so starting a field of view move also makes the position skip
// its averaging in that frame.
bool direct() { return sc.flags & (SCAM_DIRECT_ANGLES | SCAM_DIRECT_POSITION | SCAM_DIRECT_FOV); }

void aimAt(const int32_t look[3])
{
  CamSystem &s = S();
  s.lookX = look[0];
  s.lookY = look[1];
  s.lookZ = look[2];
  const int32_t cam[3] = {s.posX, s.posY, s.posZ};
  uint16_t y = 0, p = 0;
  Camera_anglesTo(cam, look, &y, &p, nullptr);
  if (sc.flags & SCAM_DIRECT_ANGLES) {
    s.yaw = y;
    s.pitch = p;
  } else {
    s.yaw = Camera_angleMean(s.yaw, y);
    s.pitch = Camera_angleMean(s.pitch, p);
  }
}

// The look point following the look object, averaged.
void followLook()
{
  CamSystem &s = S();
  if (!sc.lookObject)
    return;
  // Half of the way to the target is covered each frame: from 100 towards 300 the look point goes
  // to 200, then 250. The height comes from the offset alone, so the object's own height has no
  // effect.
  const int32_t look[3] = {(s.lookX + sc.lookObject[0] + sc.lookOffset[0]) / 2, (s.lookY + sc.lookOffset[1]) / 2,
                           (s.lookZ + sc.lookObject[2] + sc.lookOffset[2]) / 2};
  aimAt(look);
}

} // namespace

ScriptedCameraState *Camera_scripted() { return &sc; }

uint16_t Camera_angleMean(uint16_t a, uint16_t b)
{
  // Angles wrap at 0x10000, so two angles on either side of zero need an extra turn in the sum.
  // For 0xF000 and 0x1000 the mean becomes 0 instead of 0x8000, which would face the opposite way.
  uint32_t sum = uint32_t(a) + b;
  if ((a > 0xC000 && b < 0x4000) || (b > 0xC000 && a < 0x4000))
    sum += 0x10000;
  return uint16_t(sum / 2);
}

void Camera_setupMode13()
{
  S().flags &= ~CAMSYS_CALLER_STEP;
  zeroView();
}

void Camera_runScriptStep()
{
  CamSystem &s = S();
  if (!(sc.flags & SCAM_PENDING))
    return;
  // A restore takes precedence; a start requested along with it stays flagged and waits for
  // another pending step.
  if (sc.flags & SCAM_RESTORE_FOV) {
    s.fov = sc.savedFov;
    sc.flags &= ~SCAM_RESTORE_FOV;
  } else if (sc.flags & SCAM_START_FOV) {
    sc.fovStart = sc.clock;
    // The delta is 16.16, and shifting it as unsigned avoids a left shift of a negative value when
    // the view narrows.
    sc.fovDelta = int32_t(uint32_t(sc.fovTo - sc.fovFrom) << 16);
    sc.flags = (sc.flags & ~SCAM_START_FOV) | SCAM_DIRECT_FOV;
  }
  if (sc.flags & SCAM_START_MOVE) {
    for (int a = 0; a < 3; a++) {
      sc.moveFrom[a] = sc.moveFromRequest[a];
      sc.moveDelta[a] = int32_t(uint32_t(sc.moveToRequest[a] - sc.moveFromRequest[a]) << 16);
    }
    sc.moveStart = sc.clock;
    // The direct flags put the first frame exactly on the new path, where averaging would blend in
    // the camera's old place.
    sc.flags = (sc.flags & ~SCAM_START_MOVE) | SCAM_DIRECT_ANGLES | SCAM_DIRECT_POSITION;
  } else if ((sc.flags & SCAM_TAKE_OFFSET) && sc.positionObject) {
    for (int a = 0; a < 3; a++)
      sc.positionOffset[a] = sc.position[a] - sc.positionObject[a];
    sc.flags = (sc.flags & ~SCAM_TAKE_OFFSET) | SCAM_DIRECT_ANGLES | SCAM_DIRECT_POSITION;
  }
  if (sc.flags & SCAM_LOOK_STEP) {
    int32_t A[3], B[3];
    // The target angles are worked out from where the camera will stand, which is not yet in the
    // camera state: the followed object plus its offset, else the start of the move, else the
    // current position.
    if ((sc.flags & SCAM_FOLLOW) && sc.positionObject && sc.lookObject) {
      A[0] = sc.positionObject[0] + sc.positionOffset[0];
      A[1] = sc.positionOffset[1];
      A[2] = sc.positionObject[2] + sc.positionOffset[2];
      B[0] = sc.lookObject[0] + sc.lookOffset[0];
      B[1] = sc.lookOffset[1];
      B[2] = sc.lookObject[2] + sc.lookOffset[2];
    } else {
      std::copy_n((sc.flags & SCAM_MOVE) ? sc.moveFromRequest : sc.position, 3, A);
      std::copy_n(sc.lookFrom, 3, B);
    }
    Camera_anglesTo(A, B, &sc.targetYaw, &sc.targetPitch, nullptr);
    sc.lookStart = sc.clock;
    sc.flags = (sc.flags & ~SCAM_LOOK_STEP) | SCAM_DIRECT_ANGLES;
  } else if (sc.flags & SCAM_AIM_FIXED) {
    const int32_t look[3] = {sc.lookBase[0] + sc.lookOffset[0], sc.lookBase[1] + sc.lookOffset[1],
                             sc.lookBase[2] + sc.lookOffset[2]};
    Camera_anglesTo(sc.position, look, &sc.targetYaw, &sc.targetPitch, nullptr);
    sc.flags = (sc.flags & ~SCAM_AIM_FIXED) | SCAM_DIRECT_ANGLES;
  } else {
    if (sc.flags & SCAM_SNAP_LOOK)
      sc.flags = (sc.flags & ~SCAM_SNAP_LOOK) | SCAM_DIRECT_ANGLES;
    if (sc.lookObject) {
      s.lookX = sc.lookObject[0] + sc.lookOffset[0];
      s.lookY = sc.lookOffset[1];
      s.lookZ = sc.lookObject[2] + sc.lookOffset[2];
      const int32_t cam[3] = {s.posX, s.posY, s.posZ}, look[3] = {s.lookX, s.lookY, s.lookZ};
      Camera_anglesTo(cam, look, &s.yaw, &s.pitch, nullptr);
    }
  }
  // Cleared last so that each request is carried out once, although later frames call this again.
  sc.flags &= ~SCAM_PENDING;
}

void Camera_updateScripted()
{
  CamSystem &s = S();
  if (sc.flags & SCAM_PENDING)
    Camera_runScriptStep();
  // A pending step has already run by now even for an inactive camera, and its direct flags then
  // survive until the first active frame.
  if (!(sc.flags & SCAM_ACTIVE))
    return;
  if (sc.flags & SCAM_FOV_MOVE) {
    // From 4000 to 3000 at half time, the product is -500 in 16.16 and the division brings it back
    // to whole units, giving 3500.
    const int32_t v = sc.fovFrom + mul16(sc.fovDelta, moveFraction(sc.fovStart, sc.fovDuration)) / 65536;
    s.fov = (sc.flags & SCAM_DIRECT_FOV) ? v : (s.fov + v) / 2;
    sc.savedFov = s.fov;
  }
  int32_t *pos[3] = {&s.posX, &s.posY, &s.posZ};
  if (sc.flags & SCAM_MOVE) {
    const int32_t t = moveFraction(sc.moveStart, sc.moveDuration);
    for (int a = 0; a < 3; a++) {
      // The shift by 32 removes the fraction bits of both the delta and t: from 100 to 300 at t =
      // 0x8000 adds 100.
      const int32_t v = sc.moveFrom[a] + int32_t((int64_t(sc.moveDelta[a]) * t) >> 32);
      *pos[a] = direct() ? v : (*pos[a] + v) / 2;
    }
  } else if ((sc.flags & SCAM_FOLLOW) && sc.positionObject) {
    const int32_t *o = sc.positionObject;
    if (direct()) {
      s.posX = (sc.flags & SCAM_X_HALF_LENGTH) ? (o[2] > 0 ? Pitch_geometry()->halfLength
                                                           : -Pitch_geometry()->halfLength)
                                               : o[0] + sc.positionOffset[0];
      s.posY = sc.positionOffset[1];
      s.posZ = (sc.flags & SCAM_Z_HALF_WIDTH) ? Pitch_geometry()->halfWidth : o[2] + sc.positionOffset[2];
    } else {
      s.posX = (s.posX + o[0] + sc.positionOffset[0]) / 2;
      s.posY = (s.posY + sc.positionOffset[1]) / 2;
      s.posZ = (s.posZ + o[2] + sc.positionOffset[2]) / 2;
    }
  } else {
    s.posX = sc.position[0];
    s.posY = sc.position[1];
    s.posZ = sc.position[2];
  }
  // Written back so that the next script step measures offsets and angles from where the camera
  // now stands, and so that it rests there once no move or follow is set.
  sc.position[0] = s.posX;
  sc.position[1] = s.posY;
  sc.position[2] = s.posZ;
  if (sc.flags & SCAM_LOOK_FIXED) {
    // A camera that travels must aim again each frame to keep a fixed point in view; one that
    // stands still can use the angles found by the script step.
    if (sc.flags & (SCAM_FOLLOW | SCAM_MOVE)) {
      const int32_t look[3] = {sc.lookBase[0] + sc.lookOffset[0], sc.lookBase[1] + sc.lookOffset[1],
                               sc.lookBase[2] + sc.lookOffset[2]};
      aimAt(look);
    } else if (sc.flags & SCAM_DIRECT_ANGLES) {
      s.yaw = sc.targetYaw;
      s.pitch = sc.targetPitch;
    } else {
      s.yaw = Camera_angleMean(s.yaw, sc.targetYaw);
      s.pitch = Camera_angleMean(s.pitch, sc.targetPitch);
    }
  } else if (sc.flags & SCAM_LOOK_MOVE) {
    if (sc.flags & SCAM_FOLLOW)
      followLook();
    else {
      const int32_t t = moveFraction(sc.lookStart, sc.lookDuration);
      int32_t look[3];
      for (int a = 0; a < 3; a++)
        look[a] = sc.lookFrom[a] + mul16(sc.lookTo[a] - sc.lookFrom[a], t);
      aimAt(look);
    }
  } else
    followLook();
  // Direct flags last for one active frame; left set, they would switch the averaging off for
  // good.
  sc.flags &= ~(SCAM_DIRECT_ANGLES | SCAM_DIRECT_POSITION | SCAM_DIRECT_FOV);
}

void Camera_setupMode14()
{
  CamSystem &s = S();
  zeroView();
  s.fov = 4620;
  s.posY = 160;
  s.pitch = 1194;
  s.flags |= CAMSYS_CALLER_STEP;
}

void Camera_updateMode14()
{
  CamSystem &s = S();
  // The step is 16.16, so a step of 0x10000 turns the view by 300 and a full turn takes about 219
  // of them.
  s.yaw = uint16_t(s.yaw + ((int64_t(300) * s.step) >> 16));
}

void Camera_placeFromReplay(int32_t spin, int32_t distance, int32_t height, int32_t secondHeight, int32_t yaw,
                            int32_t fov)
{
  CamSystem &s = S();
  s.fov = fov;
  // The yaw is stored half a turn off, because Camera_updateMode15 adds the half turn back before
  // placing the camera and takes it off again at the end.
  s.yaw = uint16_t(yaw - 0x8000);
  // The orbit borrows the shake fields for its distance, spin and heights, so Camera_setupMode16
  // overwrites it. They are 16 bits wide, which limits the distance to 32767.
  s.shakeZ = int16_t(distance);
  s.shakeX = int16_t(spin * 4);
  s.shakeY = int16_t(height);
  s.shakeW = int16_t(secondHeight);
  s.posY = height;
  int32_t ball[3];
  Replay_followBall(ball);
  s.lookX = ball[0];
  s.lookY = ball[1];
  s.lookZ = ball[2];
  Camera_updateMode15();
}

void Camera_updateMode15()
{
  CamSystem &s = S();
  const int32_t distance = s.shakeZ;
  int32_t ball[3];
  // When no follow point is returned, the orbit goes on round the last look point.
  if (Replay_getFollowPoint(ball)) {
    s.lookX = ball[0];
    s.lookY = ball[1];
    s.lookZ = ball[2];
  }
  s.yaw = uint16_t(s.yaw + 0x8000);
  s.pitch = uint16_t(-MATH_atan2fine(s.posY, distance));
  int32_t sn = 0, cs = 0;
  MATH_sincosfine(s.yaw, &sn, &cs);
  s.posX = s.lookX - mul16(distance, sn);
  s.posZ = s.lookZ + mul16(distance, cs);
  // The spin is added after the position is computed, so it moves the camera from the next frame
  // on.
  s.yaw = uint16_t(s.yaw + s.shakeX);
  s.yaw = uint16_t(s.yaw - 0x8000);
}

void Camera_setupMode16()
{
  CamSystem &s = S();
  s.shakeX = 4;
  s.shakeZ = 6;
  s.shakeY = 4;
  s.shakeToggle = 1;
}

namespace {
int16_t towardZero(int16_t v) { return int16_t(v > 0 ? v - 1 : v < 0 ? v + 1 : 0); }
} // namespace

void Camera_updateMode16()
{
  CamSystem &s = S();
  // The toggle lets every second call shake. Each offset changes sign and shrinks until it reaches
  // 0: x runs 4, -3, 2, -1 and z runs 6, -4, 4, -2, 2. Position and look point shift together, so
  // the view moves without turning.
  if (s.shakeToggle) {
    if (s.shakeX != 0) {
      s.posX += s.shakeX;
      s.lookX += s.shakeX;
      s.shakeX = towardZero(int16_t(-s.shakeX));
    }
    if (s.shakeZ != 0) {
      s.posZ += s.shakeZ;
      s.lookZ += s.shakeZ;
      s.shakeZ = towardZero(int16_t(-(s.shakeZ - 1)));
    }
    if (s.shakeY != 0) {
      s.posY += s.shakeY;
      s.lookY += s.shakeY;
      s.shakeY = towardZero(int16_t(-(s.shakeY - 1)));
    }
  }
  s.shakeToggle = !s.shakeToggle;
}

void Camera_mode17()
{
  CamSystem &s = S();
  const MatchPlayState &ps = *Match_playState();
  const Point3 &a = ps.aimPoint;
  if (a.x < 0 && ps.phase != 5) {
    s.posX = a.x + 1200;
    s.pitch = 0xE028;
  } else {
    s.posX = a.x + 880;
    s.pitch = 0xE7F8;
  }
  s.posY = 800;
  // Sharing the aim point's z makes the camera look straight along the x axis.
  s.posZ = a.z;
  s.lookX = a.x;
  s.lookY = a.y;
  s.lookZ = a.z;
  s.yaw = 0x4000;
  s.fov = 4000;
}

void Camera_setupFixedView()
{
  CamSystem &s = S();
  s.distance = 1120;
  s.flags &= ~CAMSYS_CALLER_STEP;
  // Must come before the values below, since it clears the pitch and the field of view.
  zeroView();
  s.yaw = 0;
  s.pitch = 1600;
  s.fov = 3624;
}

void Camera_updateMode18()
{
  CamSystem &s = S();
  const PitchGeometry &g = *Pitch_geometry();
  int32_t B[3];
  Camera_getBallPosition(B);
  // Keeping the ball's point inside the pitch edges guarantees that it also lies inside the camera
  // bounds below, which the limiting relies on.
  B[0] = std::clamp(B[0], -(g.halfWidth - 128), g.halfWidth - 128);
  B[2] = std::clamp(B[2], -(g.halfLength - 128), g.halfLength - 128);
  const int32_t Lx = g.halfWidth + 320, Lz = g.halfLength + 320;
  // The distance is a divisor further down, so 0 is replaced by 1.
  const int32_t distance = s.distance ? s.distance : 1;
  int32_t h = mul16(distance, MATH_sinfine(s.elevation)) + B[1];
  int32_t sn = 0, cs = 0;
  MATH_sincosfine(s.yaw, &sn, &cs);
  int64_t dx = mul16(distance, sn), dz = -mul16(distance, cs);
  // Cuts one axis at its bound and scales the other by the same ratio, so the direction from the
  // ball is kept. With start 1000, along 500, other 250 and bound 1200, along becomes 200 and
  // other 100. The other axis must be scaled first, while the old length is still there.
  const auto limit = [](int64_t &along, int64_t &other, int64_t start, int64_t bound) {
    if (start + along > bound && along != 0) {
      other = other * (bound - start) / along;
      along = bound - start;
    } else if (start + along < -bound && along != 0) {
      other = other * (-bound - start) / along;
      along = -bound - start;
    }
  };
  limit(dx, dz, B[0], Lx);
  limit(dz, dx, B[2], Lz);
  const int32_t r = MATH_length(int32_t(dx), int32_t(dz));
  // The height shrinks in the same ratio as the ground distance: 600 becomes 300 when 800 is cut
  // to 400. The floor of 160 is applied afterwards, so the pitch below is taken from the final
  // height.
  h = std::max<int32_t>(int32_t(int64_t(h) * r / distance), 160);
  s.posX = B[0] + int32_t(dx);
  s.posY = h;
  s.posZ = B[2] + int32_t(dz);
  s.pitch = uint16_t(MATH_atan2fine(B[1] - h, r));
  s.lookX = B[0];
  s.lookY = B[1];
  s.lookZ = B[2];
}

void Camera_adjustView(int32_t yawDelta, int32_t distanceDelta, int32_t elevationDelta, int32_t fovDelta)
{
  CamSystem &s = S();
  s.yaw = uint16_t(s.yaw + yawDelta);
  // The sum is made in 32 bits before clamping, so a large negative delta stops at 1600 and does
  // not wrap round in the 16-bit field. The yaw, in contrast, is meant to wrap.
  const int32_t elevation = std::clamp(int32_t(s.elevation) + elevationDelta, 1600, 9600);
  s.elevation = uint16_t(elevation);
  s.fov = std::clamp(s.fov + fovDelta, 2200, 6400);
  s.distance = std::clamp(s.distance + distanceDelta, 400, 880);
}
