// The builder's player rig: see rig.h.
#include "tools/animbuild/rig.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace animbuild {
namespace {

// A parameter the pose doesn't name counts as 0, so an empty map is the rest pose;
// rigReferenceChannels relies on this.
double get(const PoseParams &p, const char *k) {
  auto it = p.find(k);
  return it == p.end() ? 0.0 : it->second;
}

Vec3 add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// This is the inverse only for unit quaternions, which is what quatRotate and localStored use it
// as.
Quat conj(const Quat &q) { return {-q.x, -q.y, -q.z, q.w}; }

// Rest frame of every bone: local x forward (+z), y up, z towards -x.
Quat restFrame() { return quatAxis(0, 1, 0, -90); }

// Rounds to the nearest step, then clamps, so a large value sticks at the limit instead of
// wrapping to the other sign.
int16_t q16(double v) {
  long r = std::lround(v);
  return (int16_t)(r < -32768 ? -32768 : r > 32767 ? 32767 : r);
}

} // namespace

// In a product the right-hand turn acts first, so a child's rotation is its parent's times its
// own.
Quat quatMul(const Quat &a, const Quat &b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Vec3 quatRotate(const Quat &q, const Vec3 &v) {
  Quat p{v.x, v.y, v.z, 0};
  Quat r = quatMul(quatMul(q, p), conj(q));
  return {r.x, r.y, r.z};
}

// The axis must have unit length, or the result is no longer a pure rotation. Dividing by 360
// rather than 180 gives the half angle a quaternion needs.
Quat quatAxis(double ax, double ay, double az, double deg) {
  double h = deg * M_PI / 360.0, s = std::sin(h);
  return {ax * s, ay * s, az * s, std::cos(h)};
}

RigConfig defaultRig() {
  RigConfig r;
  r.offset[1] = {0, 14, 0};
  r.offset[2] = {0, 26, 0};
  r.offset[3] = {0, 8, 0};
  r.offset[4] = {11, 22, 0};
  r.offset[5] = {0, -18, 0};
  r.offset[6] = {0, -16, 0};
  r.offset[7] = {-11, 22, 0};
  r.offset[8] = {0, -18, 0};
  r.offset[9] = {0, -16, 0};
  r.offset[10] = {6, -3, 0};
  r.offset[11] = {0, -27, 0};
  r.offset[12] = {0, -26, 0};
  r.offset[13] = {-6, -3, 0};
  r.offset[14] = {0, -27, 0};
  r.offset[15] = {0, -26, 0};
  return r;
}

// An unreadable file leaves r untouched, but a bad line returns with the defaults and the earlier
// lines already in it.
bool loadRig(const std::string &path, RigConfig &r, std::string &error) {
  std::ifstream f(path);
  if (!f) {
    error = "cannot read " + path;
    return false;
  }
  // Starting from the defaults lets a file list only the values it changes.
  r = defaultRig();
  std::string line;
  while (std::getline(f, line)) {
    size_t h = line.find('#');
    if (h != std::string::npos) line.resize(h);
    std::istringstream is(line);
    std::string k;
    if (!(is >> k)) continue;
    Vec3 v;
    if (k == "bone") {
      int b = -1;
      // Bone 0 is refused because it is the root and has no parent to be offset from.
      if (!(is >> b >> v.x >> v.y >> v.z) || b < 1 || b > 15) {
        error = path + ": bad bone line";
        return false;
      }
      r.offset[b] = v;
    } else if (k == "ankle_height") {
      is >> r.ankleHeight;
    } else if (k == "root_base") {
      is >> r.rootBase;
    } else if (k == "toe" || k == "hand" || k == "brow" || k == "toe_ball") {
      if (!(is >> v.x >> v.y >> v.z)) {
        error = path + ": bad " + k + " line";
        return false;
      }
      (k == "toe" ? r.toe : k == "hand" ? r.hand : k == "brow" ? r.brow : r.toeBall) = v;
    } else {
      error = path + ": unknown keyword " + k;
      return false;
    }
  }
  return true;
}

// Sums side 0's straight leg: with the default rig 3 + 27 + 26, plus 3 for the ankle, gives 59.
double rigPelvisHeight(const RigConfig &r) { return -(r.offset[10].y + r.offset[11].y + r.offset[12].y) + r.ankleHeight; }

Quat rigBodyRotation(const PoseParams &p) {
  return quatMul(quatMul(quatAxis(0, 1, 0, get(p, "yaw")), quatAxis(1, 0, 0, get(p, "pitch"))),
                 quatAxis(0, 0, 1, get(p, "roll")));
}

// Pitch, yaw and roll must already be in p, since the hip's place and the body frame come from
// them. Old leg angles do no harm: the hip joint's position doesn't depend on them.
void rigLegSolve(const RigConfig &rig, PoseParams &p, int s, Vec3 target, Vec3 pelvis, double toe) {
  RigPose probe = rigSolve(rig, p, pelvis);
  Vec3 hip = probe.pos[s == 0 ? 10 : 13];
  Vec3 d{target.x - hip.x, target.y - hip.y, target.z - hip.z};
  // rigSolve hangs the hip from the body rotation, so the angles have to be found in the body's
  // frame, not in clip space.
  Vec3 l = quatRotate(conj(rigBodyRotation(p)), d);  // x out to side 0, y up, z forward
  double side = s == 0 ? 1 : -1;
  double abd = std::atan2(l.x, -l.y);
  double down = std::hypot(l.x, l.y), fwd = l.z;
  double l1 = std::fabs(rig.offset[11].y), l2 = std::fabs(rig.offset[12].y);
  double dist = std::hypot(down, fwd);
  // Keeps the distance within what two bones can span, just short of fully straight. With bones of
  // 27 and 26 that is 2 to 52.97.
  dist = std::min(std::max(dist, std::fabs(l1 - l2) + 1), (l1 + l2) * 0.9995);
  // Law of cosines for the bend away from a straight leg: 1 means straight. With 27 and 26 and a
  // distance of 37.48, ck is about 0 and the knee bends 90 degrees.
  double ck = (dist * dist - l1 * l1 - l2 * l2) / (2 * l1 * l2);
  double knee = std::acos(std::max(-1.0, std::min(1.0, ck)));
  // The knee folds the shin backwards, so the thigh must swing ahead of the line to the target.
  // For the 90 degree knee with the target straight below, the hip gets about 43.9 degrees.
  double hipA = std::atan2(fwd, down) + std::atan2(l2 * std::sin(knee), l1 + l2 * std::cos(knee));
  const double deg = 180.0 / M_PI;
  const char *legN[2] = {"leg0", "leg1"}, *hipN[2] = {"hip0", "hip1"}, *kneeN[2] = {"knee0", "knee1"},
             *ankN[2] = {"ankle0", "ankle1"};
  // rigSolve multiplies by side again, so storing side times the angle gives back the same turn on
  // either leg.
  p[legN[s]] = side * abd * deg;
  p[hipN[s]] = hipA * deg;
  p[kneeN[s]] = knee * deg;
  // Cancels the turns that pitch, hip and knee add about the sideways axis. With toe 0, pitch 0,
  // hip 43.9 and knee 90, the ankle is 46.1 and the foot is level.
  p[ankN[s]] = get(p, "pitch") - hipA * deg + knee * deg + toe;
}

// Takes the ground as y = 0. The result is negative when a joint is lower than its margin, and 0
// for the default rig standing at its pelvis height.
double rigLowestClearance(const RigConfig &rig, const RigPose &pose) {
  double low = 1e9;
  for (int b = 0; b < 16; ++b) {
    double keep = (b == 12 || b == 15) ? rig.ankleHeight : (b == 6 || b == 9) ? 2.0 : 5.0;
    low = std::min(low, pose.pos[b].y - keep);
  }
  return low;
}

RigPose rigSolve(const RigConfig &rig, const PoseParams &p, Vec3 pelvis) {
  RigPose o;
  // The root bone itself only rolls about the forward axis: that is the one
  // turn the game's mirroring of the root reflects exactly. The body's
  // pitch and yaw go to the root's children (spine and hips) instead.
  Quat root = quatAxis(0, 0, 1, get(p, "roll"));
  Quat body = rigBodyRotation(p);
  Quat spine = quatMul(body, quatMul(quatMul(quatAxis(1, 0, 0, get(p, "spine")), quatAxis(0, 1, 0, get(p, "twist"))),
                                     quatAxis(0, 0, 1, get(p, "bend"))));
  // The head angle is shared between two joints: 30 degrees turns the neck by 15 and the head by
  // 15 more.
  Quat neck = quatMul(spine, quatAxis(1, 0, 0, get(p, "head") * 0.5));
  Quat head = quatMul(neck, quatAxis(1, 0, 0, get(p, "head") * 0.5));
  o.rot[0] = root;
  o.rot[1] = spine;
  o.rot[2] = neck;
  o.rot[3] = head;
  const char *arm[2] = {"arm0", "arm1"}, *abd[2] = {"abd0", "abd1"}, *elb[2] = {"elbow0", "elbow1"};
  const char *hip[2] = {"hip0", "hip1"}, *leg[2] = {"leg0", "leg1"}, *knee[2] = {"knee0", "knee1"},
             *ank[2] = {"ankle0", "ankle1"};
  for (int s = 0; s < 2; ++s) {
    // The sign mirrors sideways turns, so a positive raise moves the limb outwards on both sides.
    double side = s == 0 ? 1 : -1;
    int a = s == 0 ? 4 : 7, l = s == 0 ? 10 : 13;
    // A positive turn about x swings a hanging limb backwards, hence the minus for forward swing.
    // The knee below has no minus because it folds back.
    Quat sh = quatMul(spine, quatMul(quatAxis(0, 0, 1, side * get(p, abd[s])), quatAxis(1, 0, 0, -get(p, arm[s]))));
    Quat el = quatMul(sh, quatAxis(1, 0, 0, -get(p, elb[s])));
    o.rot[a] = sh;
    o.rot[a + 1] = el;
    o.rot[a + 2] = el;
    Quat hp = quatMul(body, quatMul(quatAxis(0, 0, 1, side * get(p, leg[s])), quatAxis(1, 0, 0, -get(p, hip[s]))));
    Quat kn = quatMul(hp, quatAxis(1, 0, 0, get(p, knee[s])));
    Quat an = quatMul(kn, quatAxis(1, 0, 0, -get(p, ank[s])));
    o.rot[l] = hp;
    o.rot[l + 1] = kn;
    o.rot[l + 2] = an;
  }
  o.pos[0] = pelvis;
  // Each parent has a lower number than its child, so its position is ready when the child needs
  // it.
  for (int b = 1; b < 16; ++b) {
    static const int parent[16] = {-1, 0, 1, 2, 1, 4, 5, 1, 7, 8, 0, 10, 11, 0, 13, 14};
    int pa = parent[b];
    // The offset turns with the parent, not with the bone itself. The hips and the spine's base
    // therefore follow the root's roll but not the body's pitch or yaw.
    o.pos[b] = add(o.pos[pa], quatRotate(o.rot[pa], rig.offset[b]));
  }
  o.toe[0] = add(o.pos[12], quatRotate(o.rot[12], rig.toe));
  o.toe[1] = add(o.pos[15], quatRotate(o.rot[15], rig.toe));
  o.hand[0] = add(o.pos[6], quatRotate(o.rot[6], rig.hand));
  o.hand[1] = add(o.pos[9], quatRotate(o.rot[9], rig.hand));
  o.brow = add(o.pos[3], quatRotate(o.rot[3], rig.brow));
  return o;
}

namespace {
// Game-side local rotation of a bone: the stored quaternion is the conjugate
// of the effective rotation (the game's matrices take row vectors).
Quat localStored(const RigPose &pose, int b) {
  // Must stay the same tree as the table in rigSolve, or the stored local turns would not rebuild
  // the solved pose.
  static const int parent[16] = {-1, 0, 1, 2, 1, 4, 5, 1, 7, 8, 0, 10, 11, 0, 13, 14};
  Quat rest = restFrame();
  Quat world = quatMul(pose.rot[b], rest);
  // In the rest pose this is the identity for every bone but the root, which keeps the rest
  // frame's quarter turn.
  Quat local = parent[b] < 0 ? world : quatMul(conj(quatMul(pose.rot[parent[b]], rest)), world);
  return conj(local);
}
} // namespace

// Gives 67 values: 3 for the position in sixteenths of a unit, then 4 for each bone in steps of
// 1/256. A given prev must have the same layout.
std::vector<int16_t> rigChannels(const RigPose &pose, const Vec3 &rootOffset, const std::vector<int16_t> *prev) {
  std::vector<int16_t> c;
  c.push_back(q16(rootOffset.x * 16));
  c.push_back(q16(rootOffset.y * 16));
  c.push_back(q16(rootOffset.z * 16));
  for (int b = 0; b < 16; ++b) {
    Quat q = localStored(pose, b);
    if (prev) {
      const int16_t *pq = prev->data() + 3 + 4 * b;
      double dot = q.x * pq[0] + q.y * pq[1] + q.z * pq[2] + q.w * pq[3];
      // q and -q are the same rotation, but blending between keys of opposite sign would go the
      // long way round. Only the dot product's sign matters, so prev's scale can stay.
      if (dot < 0) q = {-q.x, -q.y, -q.z, -q.w};
    } else if (q.w < 0) {
      q = {-q.x, -q.y, -q.z, -q.w};
    }
    c.push_back(q16(q.x * 256));
    c.push_back(q16(q.y * 256));
    c.push_back(q16(q.z * 256));
    c.push_back(q16(q.w * 256));
  }
  return c;
}

std::vector<int16_t> rigReferenceChannels(const RigConfig &rig) {
  RigPose rest = rigSolve(rig, {}, {0, rigPelvisHeight(rig), 0});
  std::vector<int16_t> c;
  // Positions of all 16 bones: the root's pelvis offset, then each bone's
  // offset in its parent's rest frame.
  Quat restInv = conj(restFrame());
  for (int b = 0; b < 16; ++b) {
    // Turns the clip-space offset into the parent's rest axes: {11, 22, 0} becomes {0, 22, -11},
    // stored as 0, 352, -176. The root's height stays in clip space.
    Vec3 v = b == 0 ? Vec3{0, rigPelvisHeight(rig), 0} : quatRotate(restInv, rig.offset[b]);
    c.push_back(q16(v.x * 16));
    c.push_back(q16(v.y * 16));
    c.push_back(q16(v.z * 16));
  }
  for (int b = 0; b < 16; ++b) {
    Quat q = localStored(rest, b);
    // Same sign choice as rigChannels makes for a key without a previous one.
    if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
    c.push_back(q16(q.x * 256));
    c.push_back(q16(q.y * 256));
    c.push_back(q16(q.z * 256));
    c.push_back(q16(q.w * 256));
  }
  return c;
}

} // namespace animbuild
