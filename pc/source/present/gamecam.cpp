// The data-driven camera modes 0-12: the camera follows the ball inside its
// record's box and along its height path, looks at a point chosen by the
// record's look kind, is limited by the grid's cells and turns toward the
// wanted angles at the record's rates.
#include "pc/source/present/camera.h"

#include "mosk/cmn/math.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The system's 16.16 multiply, rounded on bit 15.
int32_t mul16(int32_t a, int32_t b) { return int32_t((int64_t(a) * b + 0x8000) >> 16); }

CamSystem &S() { return *Camera_state(); }
// The views of the record in use (mode 19 keeps the record last set up).
const CameraModeView &view() { return Camera_getData()->views[S().record - Camera_getData()->records]; }

// The extent is the full width of the box, so half goes to each side: centre 100 and extent 50
// hold v to 75-125. An odd extent loses its last unit in the shift.
int32_t clampBox(int32_t v, int32_t centre, uint16_t extent)
{
  const int32_t half = int32_t(extent) >> 1;
  return std::clamp(v, centre - half, centre + half);
}

int32_t heightOffset(const CameraModeRecord &r) { return r.userSettings.set ? r.userSettings.heightOffset : 0; }

// Band 0-4 of v by the record's ascending bounds.
int bandOf(const CameraModeRecord &r, int32_t v)
{
  // Only bands[1] to bands[4] are compared here. A value below bands[1] is band 0, a value equal
  // to a bound belongs to the band above it, and anything from bands[4] up is band 4. Callers add
  // the result to 6 to find the band's adjustment.
  int i = 1;
  while (i < 5 && v >= r.bands[i])
    i++;
  return i - 1;
}

// Writes into the persistent lookTarget, so a look kind that sets nothing keeps the point of the
// previous call. It reads viewFlags, mode and side, which therefore have to be current before the
// call.
void lookPoint(const CameraMatchView &m)
{
  CamSystem &s = S();
  const CameraModeRecord &r = *s.record;
  int32_t *t = s.lookTarget;
  switch (s.viewFlags & CAMVIEW_LOOK_KIND) {
  case 1:
    std::copy(m.ball, m.ball + 3, t);
    break;
  case 2:
    std::copy(m.ball, m.ball + 3, t);
    if (m.owned && m.keeperHolds)
      std::copy(m.possessor, m.possessor + 3, t);
    if (m.owned && s.mode < 4 && (s.viewFlags & CAMVIEW_BANDS) && m.phase != 0) {
      int i = 1;
      while (i < 5 && r.bands[i] <= t[2])
        i++;
      i--;
      // The bands are laid out for side 0. For side 1 the index is mirrored, so band 1 reads the
      // adjustment of band 3 and the middle band 2 stays as it is.
      if (s.side == 1)
        i = 4 - i;
      // A positive adjustment draws the point toward z = 0 while the keeper holds the ball. For
      // other possessors it is a distance along the direction the player faces, with the sine and
      // cosine as 16.16 factors.
      const int32_t adj = r.bands[6 + i];
      if (m.keeperHolds)
        t[2] += t[2] > 0 ? -adj : adj;
      else {
        int32_t sn = 0, cs = 0;
        MATH_sincosfine(m.possessorFacing * 64, &sn, &cs);
        t[0] += mul16(adj, sn);
        t[2] += mul16(adj, cs);
      }
    }
    break;
  case 5:
    std::copy(m.ball, m.ball + 3, t);
    if (m.phase == 3 || m.phase == 5) {
      t[0] = 0;
      t[1] = 0;
      t[2] = m.restartEnd == 1 ? -m.halfLength : m.halfLength;
    } else if (m.phase == 1) {
      t[0] = s.mode == 4 ? 0 : -m.halfWidth;
      t[1] = 0;
    } else if (m.phase == 2) {
      // The point lies 864 short of the goal line, or 672 short in mode 9, at the end where the
      // ball is. A ball at exactly z = 0 counts as the positive end here, while kind 6 below gives
      // it the negative one.
      const int32_t line = m.halfLength - 864 + (s.mode == 9 ? 192 : 0);
      t[0] = s.mode == 8 ? -576 : 0;
      t[1] = 0;
      t[2] = m.ball[2] < 0 ? -line : line;
    }
    break;
  case 6:
    t[0] = 0;
    t[1] = 0;
    t[2] = m.ball[2] > 0 ? m.halfLength : -m.halfLength;
    break;
  default:
    break;  // kinds 3 and 4 keep the point
  }
  s.lookX = t[0];
  s.lookY = t[1];
  s.lookZ = t[2];
}

void updateSide(const CameraMatchView &m)
{
  // A loose ball leaves side alone, so the mirrored bands and path do not flip back between two
  // touches.
  if (m.owned)
    S().side = m.ownerEnd;
}

// 16.16 quotient, 0 for a zero span.
int32_t fraction(int32_t num, int32_t span)
{
  // The numerator is widened before the shift, and the clamp holds quotients that would not fit 32
  // bits. For example 300 of a span of 400 gives 49152, which is 0.75.
  return span == 0 ? 0 : int32_t(std::clamp<int64_t>((int64_t(num) << 16) / span, INT32_MIN, INT32_MAX));
}

// Builds a wanted X and Z from the ball, sets the height on the way, clamps X and Z to the box and
// then moves the camera only part of the way there. The height is changed directly and does not
// pass through catchUp. The record's damping must not be zero, nor its heightQuantum when a path
// is used.
void positionUpdate(const CameraMatchView &m)
{
  CamSystem &s = S();
  const CameraModeRecord &r = *s.record;
  int32_t target[3];
  if (r.recordFlags & CAMREC_SMOOTH_BALL) {
    // Each call halves the distance between the smoothed point and the ball, whatever the step is.
    for (int a = 0; a < 3; a++)
      s.smoothedBall[a] = (s.smoothedBall[a] + m.ball[a]) >> 1;
    std::copy(s.smoothedBall, s.smoothedBall + 3, target);
  } else
    std::copy(m.ball, m.ball + 3, target);
  int32_t X = target[0] + r.offsetX, Z = target[2] + r.offsetZ;
  const std::span<const CameraPoint> P = view().path;
  if ((r.recordFlags & CAMREC_PATH) && P.size() >= 2) {
    const int n = int(P.size());
    const bool byX = r.recordFlags & CAMREC_PATH_BY_X;
    int i = 1;
    // The segment is chosen by where the camera stands now, but the fraction below is measured
    // from the wanted position. The fraction can therefore lie outside 0-1, and the height is then
    // extrapolated. The index stops at the last segment.
    while (i < n - 1 && (byX ? s.posX >= P[size_t(i)].x : s.posZ >= P[size_t(i)].z))
      i++;
    const CameraPoint &p0 = P[size_t(i - 1)], &p1 = P[size_t(i)];
    const int32_t frac = byX ? fraction(X - p0.x, p1.x - p0.x) : fraction(Z - p0.z, p1.z - p0.z);
    int lo = i - 1, hi = i;
    // For side 1 the heights come from the segment counted from the other end of the path: with
    // five points, segment 0-1 becomes 3-4. The fraction is still taken from the unmirrored points
    // p0 and p1.
    if (s.side == 1) {
      lo = n - i - 1;
      hi = lo + 1;
    }
    const CameraPoint &pl = P[size_t(lo)], &ph = P[size_t(hi)];
    // Far outside the path's span the fraction grows large: the sums are
    // taken wide and held to the pitch's scale.
    const auto held = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -(1 << 24), 1 << 24)); };
    const int32_t goal = held(pl.y + ((int64_t(ph.y - pl.y) * frac + 0x8000) >> 16));
    const int32_t d = held(int64_t(goal) - s.posY + heightOffset(r));
    const int32_t quantum = r.heightQuantum;
    const int32_t q = d / quantum;
    // Far from the goal the height moves by the number of quanta left, scaled by the step. Within
    // one quantum that number is 0, so the remainder is closed in whole units, at most the step's
    // whole part a call. With a quantum of 8, a gap of 100 gives q = 12, and a gap of 5 goes to
    // the second branch.
    if (q != 0)
      s.posY += mul16(q, s.step);
    else {
      const int32_t rem = d % quantum, whole = s.step >> 16;
      if (rem > 0)
        s.posY += std::min(whole, rem);
      else if (rem < 0)
        s.posY -= std::min(whole, -rem);
    }
    // The path's other coordinate is an offset added to the wanted position, not a place on the
    // pitch.
    if (byX)
      Z = held(int64_t(Z) + pl.z + ((int64_t(p1.z - p0.z) * frac + 0x8000) >> 16));
    else
      X = held(int64_t(X) + pl.x + ((int64_t(p1.x - p0.x) * frac + 0x8000) >> 16));
  } else
    s.posY = r.height + heightOffset(r);
  X = clampBox(X, r.boxCentreX, r.boxWidth);
  Z = clampBox(Z, r.boxCentreZ, r.boxDepth);
  // Applied after the box clamp, so a human owner's aim can take the camera outside the box. In
  // mode 5 the camera stands 1200 beyond the aim in x, at most 850 past the touchline: an aim x of
  // 500 gives 1700 on a wide enough pitch.
  if ((s.mode == 4 || s.mode == 5) && !(s.flags & CAMSYS_REPLAY_VIEW) && m.ownerHuman && m.aimState == 2) {
    Z = m.aim[2];
    if (s.mode == 5 && m.aim[0] > -1200)
      X = std::min(m.aim[0] + 1200, m.halfWidth + 850);
  }
  // Averages each move with the previous one, so the camera gathers speed and slows down
  // gradually. With 800 to go, damping 8, a step of 1.0 and no earlier move, it goes 50, then 71
  // on the next call.
  const auto catchUp = [&](int32_t wanted, int32_t *pos, int32_t *memory) {
    int32_t v = (wanted - *pos) / r.damping;
    v = mul16(v, s.step);
    v = (v + *memory) / 2;
    *pos += v;
    *memory = v;
  };
  catchUp(X, &s.posX, &s.velX);
  catchUp(Z, &s.posZ, &s.velZ);
}

// Ty and Tp arrive as the angles to the look point and are replaced by angles to the ball when it
// has strayed too far from them. The catch-up flags persist between calls and also select the
// faster turning rates in Camera_updateDataMode. An owned ball ends both catch-ups at once.
void ballTracking(const CameraMatchView &m, uint16_t *Ty, uint16_t *Tp)
{
  CamSystem &s = S();
  const CameraModeRecord &r = *s.record;
  if (m.owned) {
    s.viewFlags &= ~(CAMVIEW_PITCH_CATCHUP | CAMVIEW_YAW_CATCHUP);
    return;
  }
  int32_t B[3] = {m.ball[0], m.ball[1], m.ball[2]};
  const int32_t cam[3] = {s.posX, s.posY, s.posZ};
  uint16_t by = 0, bp = 0;
  if (uint32_t(B[1]) > r.highBallHeight) {
    B[1] += r.highBallLift;
    Camera_anglesTo(cam, B, &by, &bp, nullptr);
    // Once triggered, the pitch follows the ball on each call until the ball is low again or
    // owned. The trigger is not tested again in between.
    if (s.viewFlags & CAMVIEW_PITCH_CATCHUP)
      *Tp = Camera_clampPitch(bp, r.pitchMin, r.pitchMax);
    else if (Camera_angleDifference(bp, *Tp) > r.pitchTrigger) {
      *Tp = Camera_clampPitch(bp, r.pitchMin, r.pitchMax);
      s.viewFlags |= CAMVIEW_PITCH_CATCHUP;
    }
  } else
    s.viewFlags &= ~CAMVIEW_PITCH_CATCHUP;
  Camera_anglesTo(cam, B, &by, &bp, nullptr);
  const uint32_t d = Camera_angleDifference(by, *Ty);
  // Two thresholds keep the flag from flickering: it goes on above yawTrigger and off below
  // yawRelease. The ball's yaw replaces Ty only on the call that sets the flag; after that Ty
  // stays with the look point and just the rate differs.
  if (s.viewFlags & CAMVIEW_YAW_CATCHUP) {
    if (d < r.yawRelease)
      s.viewFlags &= ~CAMVIEW_YAW_CATCHUP;
  } else if (d > r.yawTrigger) {
    *Ty = Camera_clampYaw(by, r.yawMin, r.yawMax);
    s.viewFlags |= CAMVIEW_YAW_CATCHUP;
  }
}

uint32_t folded(int32_t d)
{
  // Folds a difference of 16-bit angles to the shorter way round: 0xFFF0 against 0x0010 differs by
  // 0xFFE0, which becomes 0x20.
  uint32_t v = uint32_t(std::abs(d)) & 0xFFFF;
  return v > 0x7FFF ? 0x10000 - v : v;
}

// Takes the largest angle between the view axis and the restart team's set-piece members as the
// wanted field of view, up to the record's fovMax. The target is not allowed below the current
// fov, so the view only widens here, by 24 a call. Without a restart team the target is the
// current fov.
void widenFov()
{
  CamSystem &s = S();
  const MatchPlayState &ps = *Match_playState();
  const TeamRecord *t = ps.restartTeam == 0 || ps.restartTeam == 1 ? Team_get(ps.restartTeam) : nullptr;
  int32_t a = s.fov;
  const int32_t cam[3] = {s.posX, s.posY, s.posZ};
  for (int k = 0; t && k < 3; k++) {
    const PlayerObject *p = t->setPieceMembers[k];
    if (!p || p->setPieceSlot == -1)
      continue;
    const int32_t at[3] = {p->loco.posX, p->loco.posY, p->loco.posZ};
    uint16_t py = 0, pp = 0;
    Camera_anglesTo(cam, at, &py, &pp, nullptr);
    const int32_t dy = int32_t(folded(int32_t(py) - int32_t(s.yaw)));
    const int32_t dp = int32_t(folded(int32_t(pp) - int32_t(s.pitch)));
    if (a < dy)
      a = dy;
    else if (a < dp)
      a = dp;
  }
  a = std::min(a, s.record->userSettings.fovMax);
  s.fovTarget = uint32_t(std::max(s.fov, a));
  if (s.fov < int32_t(s.fovTarget))
    s.fov += 24;
}

} // namespace

uint16_t Camera_clampYaw(uint16_t v, uint16_t lo, uint16_t hi)
{
  // A range with hi below lo runs through 0, so angles in the upper half are held to lo and the
  // others to hi. With lo 0xF000 and hi 0x1000, 0xE000 becomes 0xF000 and 0x2000 becomes 0x1000.
  if (hi < lo)
    return v >= 0x8000 ? std::max(v, lo) : std::min(v, hi);
  if (v > hi)
    return hi;
  return std::max(v, lo);
}

uint16_t Camera_clampPitch(uint16_t v, uint16_t lo, uint16_t hi)
{
  if (hi < lo)
    return v >= 0x8000 ? std::max(v, lo) : std::min(v, hi);
  // Unlike the yaw clamp, a range that does not wrap sends every angle of the lower half to hi.
  // With 0xE000-0xF800, a pitch of 0x0100 has just passed 0 and belongs at the near end 0xF800,
  // not at lo.
  if (v > hi || v < 0x8000)
    return hi;
  return std::max(v, lo);
}

uint32_t Camera_angleDifference(uint16_t a, uint16_t b)
{
  // The wrap is handled only when one angle is in the top quarter and the other in the bottom one:
  // 0xFF00 and 0x0100 differ by 0x200. Other pairs give the plain difference, so 0xB000 and 0x1000
  // give 0xA000.
  if (a > 0xC000 && b < 0x4000)
    return uint32_t(b) + 0x10000 - a;
  if (a < 0x4000 && b > 0xC000)
    return uint32_t(a) + 0x10000 - b;
  return uint32_t(std::abs(int32_t(a) - int32_t(b)));
}

uint16_t Camera_approach(uint16_t a, uint16_t b, int32_t divisor, int32_t step)
{
  if (a == b)
    return b;
  // Brings the difference to the shorter direction: from 0xFF00 to 0x0100 it is +0x200, not
  // -0xFE00. The final cast to 16 bits wraps the sum back.
  int32_t d = int32_t(b) - int32_t(a);
  if (d >= 0x8000)
    d -= 0x10000;
  else if (d <= -0x8000)
    d += 0x10000;
  // A divisor of 0 asks for the whole difference at once. Otherwise a difference of 100 with
  // divisor 5 gives a rate of 10, or 20 for a step of 2.0. Both divisions truncate, so a
  // difference smaller than twice the divisor gives no move, and the step's fraction is ignored.
  const int32_t rate = divisor ? (d / divisor) / 2 : d;
  const int32_t move = (step >> 16) * rate;
  // Never past the wanted angle.
  if ((d > 0 && move >= d) || (d < 0 && move <= d))
    return b;
  return uint16_t(int32_t(a) + move);
}

// Expects record and mode to be set already. It clears what the previous mode left behind, then
// places and aims the camera directly, so a new mode starts with a cut and not a glide.
void Camera_setupDataMode()
{
  CamSystem &s = S();
  const CameraModeRecord &r = *s.record;
  s.velX = s.velZ = s.side = 0;
  s.flags &= ~CAMSYS_CALLER_STEP;
  s.viewFlags = 0;
  std::fill(s.lookTarget, s.lookTarget + 3, 0);
  std::fill(s.smoothedBall, s.smoothedBall + 3, 0);
  s.viewFlags = r.viewFlags;
  s.fov = r.defaultFov;
  CameraMatchView m;
  Camera_readMatch(&m);
  updateSide(m);
  // Seeds the average with the ball's position; from the zeroed point the camera would first drift
  // in from the centre of the pitch.
  if (r.recordFlags & CAMREC_SMOOTH_BALL)
    std::copy(m.ball, m.ball + 3, s.smoothedBall);
  s.posX = m.ball[0] + r.offsetX;
  s.posY = r.height + heightOffset(r);
  s.posZ = m.ball[2] + r.offsetZ;
  // From mode 4 up the band adjustment shifts the camera itself, while lookPoint uses it in modes
  // 0-3 to shift the point looked at.
  if (s.mode >= 4 && (s.viewFlags & CAMVIEW_BANDS)) {
    const bool byX = s.viewFlags & CAMVIEW_X_FIRST;
    const int i = bandOf(r, byX ? m.ball[0] : m.ball[2]);
    (byX ? s.posX : s.posZ) += r.bands[6 + i];
  }
  s.posX = clampBox(s.posX, r.boxCentreX, r.boxWidth);
  s.posZ = clampBox(s.posZ, r.boxCentreZ, r.boxDepth);
  lookPoint(m);
  // Here yawTrigger serves as a distance, not an angle: the camera is shifted by it in a direction
  // taken from the line between look point and ball. The shift comes after the box clamp and may
  // leave the box.
  if (m.phase == 5) {
    const int32_t a = MATH_atan2fine(m.ball[2] - s.lookZ, m.ball[0] - s.lookX) + 0x4000;
    s.posX += mul16(r.yawTrigger, MATH_sinfine(a));
    s.posZ -= mul16(r.yawTrigger, MATH_cosfine(a));
  }
  const int32_t cam[3] = {s.posX, s.posY, s.posZ}, look[3] = {s.lookX, s.lookY, s.lookZ};
  Camera_anglesTo(cam, look, &s.yaw, &s.pitch, nullptr);
}

// The order matters: the look point needs the current side, the angles need the new position, and
// the ball tracking must see angles already limited by the grid. Mode 12 refreshes only the look
// point and keeps its angles and position.
void Camera_updateDataMode()
{
  CamSystem &s = S();
  const CameraModeRecord &r = *s.record;
  const int mode = s.mode;
  CameraMatchView m;
  Camera_readMatch(&m);
  updateSide(m);
  lookPoint(m);
  if (mode < 4 && r.userSettings.set)
    s.fov = r.userSettings.fov;
  // Modes above 5 stay where Camera_setupDataMode put them.
  if (mode <= 5)
    positionUpdate(m);
  const int32_t cam[3] = {s.posX, s.posY, s.posZ}, look[3] = {s.lookX, s.lookY, s.lookZ};
  uint16_t Ty = 0, Tp = 0;
  Camera_anglesTo(cam, look, &Ty, &Tp, nullptr);
  uint16_t Cy = s.yaw, Cp = s.pitch;
  if (mode != 12 && (s.viewFlags & CAMVIEW_GRID)) {
    const CameraModeView &v = view();
    const bool xFirst = s.viewFlags & CAMVIEW_X_FIRST;
    const int32_t first = xFirst ? s.lookX : s.lookZ, second = xFirst ? s.lookZ : s.lookX;
    const int na = int(v.axisA.size()), nb = int(v.axisB.size());
    int i = 1, j = 1;
    // The axes hold the cell borders, so na borders make na - 1 cells. Points outside the borders
    // fall into the outermost cell.
    while (i < na - 1 && first >= v.axisA[size_t(i)])
      i++;
    while (j < nb - 1 && second >= v.axisB[size_t(j)])
      j++;
    // Both indices start at 1 and the first axis runs fastest: with na = 4, i = 2 and j = 3 the
    // cell is 2 + 2 * 3 - 1 = 7.
    const CameraGridCell &c = v.grid[size_t(i + (j - 1) * (na - 1) - 1)];
    if (mode < 4 || mode == 10 || mode == 11) {
      Ty = Camera_clampYaw(Ty, c.yawMin, c.yawMax);
      Tp = Camera_clampPitch(Tp, c.pitchMin, c.pitchMax);
    } else if (mode <= 9) {
      // In modes 4-9 the cell's maximum is the angle itself, taken at once with no turning. Modes
      // 4 and 5 take only the pitch and leave the yaw unchanged.
      Tp = Cp = c.pitchMax;
      if (mode >= 6)
        Ty = Cy = c.yawMax;
    }
  }
  // Runs after the grid, so angles taken from the ball are held to the record's limits and not to
  // the cell's.
  if (mode < 4)
    ballTracking(m, &Ty, &Tp);
  if (mode < 4 || mode == 10 || mode == 11) {
    Cp = Camera_approach(Cp, Tp, (s.viewFlags & CAMVIEW_PITCH_CATCHUP) ? r.pitchRateCatchUp : r.pitchRate, s.step);
    Cy = Camera_approach(Cy, Ty, (s.viewFlags & CAMVIEW_YAW_CATCHUP) ? r.yawRateCatchUp : r.yawRate, s.step);
  }
  s.pitch = Cp;
  s.yaw = Cy;
  if (mode >= 4 && mode <= 11)
    widenFov();
}
