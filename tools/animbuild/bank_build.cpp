// The animation bank builder: see bank_build.h.
//
// Cycles come from a phase-based gait generator (legs swing in opposite
// phase, the stance foot is planted by lowering the pelvis until the lower
// foot touches the ground, arms counter-swing, the pelvis bobs twice per
// cycle). One-shots are eased key poses with a root path. Ball-contact
// points, foot-contact tags and phases are computed from the rig's forward
// kinematics of each key.
#include "tools/animbuild/bank_build.h"

#include "pc/source/players/animate.h"
#include "tools/animbuild/clip_encode.h"
#include "tools/animbuild/rig.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace animbuild {
namespace {

using Lines = std::vector<std::vector<std::string>>;

// Turns the text sources of a folder into the clip archive and the record table. buildBank reads
// the files into lists of words, fills maps of gaits, families and plans, then walks the record
// ids: gaitClip makes the cycles and familyClip the rest, both solving rig poses that makeKey
// turns into stored keys. Clips are encoded as they come, and records refer to them by name. The
// first error ends the build with its text in error and both outputs still empty, so error must be
// checked before writeBank is called.
bool readLines(const std::string &path, Lines &out, std::string &err) {
  std::ifstream f(path);
  if (!f) {
    err = "cannot read " + path;
    return false;
  }
  std::string line;
  while (std::getline(f, line)) {
    // A # starts a comment anywhere in a line. Lines left without words are dropped, so the
    // parsers can read w[0] without a check.
    size_t h = line.find('#');
    if (h != std::string::npos) line.resize(h);
    std::istringstream is(line);
    std::vector<std::string> w;
    for (std::string t; is >> t;) w.push_back(t);
    if (!w.empty()) out.push_back(w);
  }
  return true;
}

// Text that is no number gives 0 and anything after the number is ignored: "12x" reads as 12.
double num(const std::string &s) { return std::strtod(s.c_str(), nullptr); }

// Speed is distance per frame, period the frames of one full cycle, stance the share of it that a
// foot stays planted; lean and knee are angles in degrees. A period of 0 means standing still. Any
// dir other than fwd, back and right counts as left.
struct Gait {
  double speed = 0, period = 0, lift = 0, arm = 0, bob = 0, lean = 0, stance = 0.5, knee = 4;
  std::string dir = "fwd";
};

// Frame numbers here are those of the source, before the time option stretches them; -1 means
// there is no window or strike. tx, ty and tz are the sideways travel, the height of the jump and
// the forward travel. The keys must be listed in rising frame order, since poseAt takes the first
// one at or after the wanted frame.
struct Family {
  int frames = 24, ws = -1, we = -1, strike = -1, face = 0;
  double reach = std::nan("");  // plan reach of the contact at the strike
  std::string contact = "ground";
  double tx = 0, ty = 0, tz = 0;
  bool busy = false;
  std::vector<std::pair<int, PoseParams>> keys;
};

// What a line of records.txt asks for one id. An option that is absent from opts gets its default
// where it is used; line serves the warning about an id given twice.
struct IdPlan {
  std::string family;
  std::map<std::string, double> opts;
  int line = 0;
};

double smooth(double t) {
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return t * t * (3 - 2 * t);
}

// Blends the two keys around a frame and holds the first and last pose outside them. A parameter
// named in only one of the two counts as 0 in the other: knee0=40 at frame 0 and no knee0 at frame
// 10 give 20 at frame 5.
PoseParams poseAt(const std::vector<std::pair<int, PoseParams>> &k, double frame) {
  if (k.empty()) return {};
  if (frame <= k.front().first) return k.front().second;
  for (size_t i = 1; i < k.size(); ++i) {
    if (frame <= k[i].first) {
      // The frame lies past key i - 1 and not past key i here, so the divisor is at least 1 even
      // when two keys share a frame.
      double t = smooth((frame - k[i - 1].first) / (double)(k[i].first - k[i - 1].first));
      PoseParams p;
      for (auto &kv : k[i - 1].second) p[kv.first] += kv.second * (1 - t);
      for (auto &kv : k[i].second) p[kv.first] += kv.second * t;
      return p;
    }
  }
  return k.back().second;
}

// Rounds to the nearest whole number and does not clamp. Positions are stored times 16, so they
// must stay within about 2047 units of the origin to fit.
int16_t s16(double v) { return (int16_t)std::lround(v); }

Vec3 add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 mid(Vec3 a, Vec3 b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}; }

constexpr double kBallRadius = 8;

// The struck ball's centre for a contact kind ("toe0" is the kicking foot,
// "toe1" the other one; "hand0" one hand).
Vec3 contactCentre(const RigConfig &rig, const RigPose &p, const std::string &kind, int foot) {
  if (kind == "toe0" || kind == "toe1") {
    int s = kind == "toe1" ? 1 - foot : foot;
    // Bones 12 and 15 are the ankles of side 0 and side 1. With foot 1, "toe1" gives side 0, so
    // the kind keeps its meaning when the motion is played on the other side.
    int a = s == 0 ? 12 : 15;
    return add(p.pos[a], quatRotate(p.rot[a], add(rig.toe, rig.toeBall)));
  }
  if (kind == "hands") return mid(p.hand[0], p.hand[1]);  // between the palms
  // The side is 1 when exactly one of "hand1" and foot 1 holds: "hand0" with foot 1 gives side 1,
  // and "hand1" with foot 1 gives side 0. The thigh kinds below choose their side by the same
  // test.
  if (kind == "hand0" || kind == "hand1") {
    // Against the palm of the leading hand.
    int s = (kind == "hand1") != (foot == 1) ? 1 : 0;
    return add(p.hand[s], quatRotate(p.rot[s == 0 ? 6 : 9], {0, 0, 6}));
  }
  if (kind == "brow") return add(p.pos[3], quatRotate(p.rot[3], add(rig.brow, {0, 3, 5})));
  if (kind == "chest") return add(mid(p.pos[1], p.pos[2]), quatRotate(p.rot[1], {0, 0, 17}));
  if (kind == "thigh0" || kind == "thigh1") {
    int s = (kind == "thigh1") != (foot == 1) ? 1 : 0;
    int h = s == 0 ? 10 : 13;
    Vec3 a = p.pos[h], b = p.pos[h + 1];  // on the thigh, towards the knee
    // Three quarters of the way from hip to knee, then 13 units out along the thigh's own z axis,
    // so the point turns with the leg.
    return add({a.x + (b.x - a.x) * 0.75, a.y + (b.y - a.y) * 0.75, a.z + (b.z - a.z) * 0.75},
               quatRotate(p.rot[h], {0, 0, 13}));
  }
  // Any kind not handled above ends here, a misspelt one too, and partOf gives it an empty part.
  return {p.pos[0].x, kBallRadius, p.pos[0].z + 16};  // the ball lies just ahead of the feet
}

// Names the body part for the check against a record's role. It knows the same kinds as
// contactCentre, so a new kind has to be added to both.
std::string partOf(const std::string &kind) {
  if (kind == "toe0" || kind == "toe1") return "foot";
  if (kind == "hands" || kind == "hand0" || kind == "hand1") return "hands";
  if (kind == "brow") return "head";
  if (kind == "chest") return "chest";
  if (kind == "thigh0" || kind == "thigh1") return "thigh";
  return "";
}

// Turns a solved pose into stored units: positions times 16, and 1024 steps to a full turn, so 90
// degrees become 256. The caller passes the pelvis height by itself because root lies on the
// ground and has a y of 0. prev is null for the first key of a clip and otherwise the channels of
// the key before.
KeyFrame makeKey(const RigConfig &rig, const RigPose &pose, Vec3 root, double pelvisY, Vec3 ballCentre, int16_t tag,
                 double turnDeg, double phase, const std::vector<int16_t> *prev) {
  KeyFrame k;
  k.tag = tag;
  k.turn = s16(turnDeg * 1024.0 / 360.0);
  k.phase = s16(phase);
  k.root[0] = s16(root.x * 16);
  // Only the difference from the standing pelvis height is added to rootBase. A pose at standing
  // height therefore stores rootBase * 16, the same value the reference clip uses.
  k.root[1] = s16((rig.rootBase + pelvisY - rigPelvisHeight(rig)) * 16);
  k.root[2] = s16(root.z * 16);
  // The ball's position is its lowest point, as the ball module keeps it.
  double by = ballCentre.y - kBallRadius;
  k.ball[0] = s16(ballCentre.x * 16);
  // A ball centre at 108 is stored as a lowest point of 100, that is 1600. A centre less than one
  // radius above the ground is held at 0, so the ball is not stored below it.
  k.ball[1] = s16((by < 0 ? 0 : by) * 16);
  k.ball[2] = s16(ballCentre.z * 16);
  // The pelvis relative to the root point on the ground: sideways and forward as differences, the
  // height as it is.
  Vec3 off{pose.pos[0].x - root.x, pelvisY, pose.pos[0].z - root.z};
  k.channels = rigChannels(pose, off, prev);
  return k;
}

// Sets bit 2 for the foot of side 0 and bit 4 for side 1 when the ankle is within 0.75 of its
// height in a flat stand, so 6 means both feet. gaitClip sets the same bits from the phase of each
// leg instead.
int footTags(const RigConfig &rig, const RigPose &pose) {
  int tag = 0;
  if (std::fabs(pose.pos[12].y - rig.ankleHeight) < 0.75) tag |= 2;
  if (std::fabs(pose.pos[15].y - rig.ankleHeight) < 0.75) tag |= 4;
  return tag;
}

// A locomotion cycle. Each leg is planted for the stance part of its half of
// the cycle: its ankle stays on one spot of the ground while the root moves
// on, and a two-bone solve bends hip and knee to reach it; in the swing the
// foot travels to the next plant on a raised arc. The pelvis bobs twice a
// cycle and is lowered where the stance leg could not otherwise reach.
ClipSpec gaitClip(const RigConfig &rig, const Gait &g, const std::map<std::string, double> &style, double roll,
                  double turnDeg) {
  ClipSpec c;
  double base = rigPelvisHeight(rig);
  // A style lists only what it changes; whatever it leaves out counts as 0.
  auto sv = [&](const char *k) {
    auto it = style.find(k);
    return it == style.end() ? 0.0 : it->second;
  };
  double crouch = sv("crouch"), limp = sv("limp"), carry = sv("carry");
  // Standing needs one key and no phase, and this early return also keeps the division by frames
  // below from meeting a zero period.
  if (g.period <= 0) {
    // A foot is flat when its ankle angle is the knee less the hip. With knee 4 and crouch 20 the
    // knee is 24, the hip 10 and the ankle 14.
    PoseParams p{{"knee0", g.knee + crouch}, {"knee1", g.knee + crouch}, {"hip0", crouch * 0.5}, {"hip1", crouch * 0.5},
                 {"ankle0", g.knee + crouch * 0.5}, {"ankle1", g.knee + crouch * 0.5}};  // feet flat
    if (carry) p["arm0"] = p["arm1"] = 50, p["elbow0"] = p["elbow1"] = 70;
    // A first solve at standing height shows how far the lower ankle is from where it belongs; the
    // pelvis is moved by that gap and the pose solved again.
    RigPose probe = rigSolve(rig, p, {0, base, 0});
    double y = base - (std::min(probe.pos[12].y, probe.pos[15].y) - rig.ankleHeight);
    RigPose pose = rigSolve(rig, p, {0, y, 0});
    c.keys.push_back(makeKey(rig, pose, {0, 0, 0}, y, {0, kBallRadius, 14}, (int16_t)footTags(rig, pose), turnDeg, 0,
                             nullptr));
    return c;
  }
  int frames = (int)g.period;
  // There is a key on every second frame, both ends included: a period of 24 gives 13 keys, at
  // frames 0 to 24. The period should be even, so that the last key falls exactly on the end of
  // the cycle.
  int keys = frames / 2 + 1;
  double dx = 0, dz = 0;
  if (g.dir == "fwd") dz = 1;
  else if (g.dir == "back") dz = -1;
  else if (g.dir == "right") dx = -1;
  else dx = 1;
  bool sideways = dx != 0;
  double legLen = std::fabs(rig.offset[11].y) + std::fabs(rig.offset[12].y);
  double stance = g.stance;
  double standKnee = (12 + crouch) * M_PI / 180;
  double l1 = std::fabs(rig.offset[11].y), l2 = std::fabs(rig.offset[12].y);
  // The law of cosines for a leg bent by standKnee: with two bones of 40 and 12 degrees the hip to
  // ankle distance is 79.6 instead of 80. The pelvis starts lower by that difference, so the legs
  // are not locked straight.
  double standReach = std::sqrt(l1 * l1 + l2 * l2 + 2 * l1 * l2 * std::cos(standKnee));
  for (int k = 0; k < keys; ++k) {
    double frame = 2.0 * k, u = frame / frames;
    double dist = g.speed * frame;
    Vec3 root{dx * dist, 0, dz * dist};
    PoseParams p;
    double cs = std::cos(2 * M_PI * u);
    if (carry) {
      p["arm0"] = p["arm1"] = 50;
      p["elbow0"] = p["elbow1"] = 70;
    } else if (sideways) {
      p["abd0"] = p["abd1"] = 12 + g.arm * 0.3 * (1 + cs);
      p["elbow0"] = p["elbow1"] = 35;
    } else {
      // At u = 0 leg 0 is planted at its farthest point ahead while arm0 is at its lowest value
      // and arm1 at its highest, so each arm swings against the leg of its side. Walking backwards
      // plants that foot behind, hence the change of sign.
      p["arm0"] = -g.arm * cs * (dz < 0 ? -1 : 1);
      p["arm1"] = g.arm * cs * (dz < 0 ? -1 : 1);
      p["elbow0"] = p["elbow1"] = 20 + g.arm * 0.6;
    }
    p["pitch"] = g.lean + crouch * 0.5;
    p["spine"] = crouch * 0.3;
    p["roll"] = roll;
    p["yaw"] = turnDeg * 0.5;
    p["twist"] = sideways ? 0 : -0.3 * g.arm * cs;
    p["head"] = -g.lean * 0.6;
    // Pelvis: highest in mid-stance for walks, lowest there when running.
    double bobPhase = std::cos(4 * M_PI * (u - stance / 2));
    double pelvisY = base - (legLen - standReach) + (stance >= 0.5 ? 1 : -1) * g.bob * 0.5 * (1 + bobPhase);
    Vec3 feet[2];
    int tag = 0;
    for (int s = 0; s < 2; ++s) {
      double amp = s == 1 ? 1 - limp : 1;
      // Leg 1 runs half a cycle behind leg 0, and floor brings the result back into 0 to 1: u =
      // 0.2 gives -0.3 and then 0.7.
      double us = u - 0.5 * s;
      us -= std::floor(us);
      double st = stance * (s == 1 ? 1 - limp * 0.4 : 1);
      // Half the distance the root covers while the foot is down. Speed 3, stance 0.5 and 24
      // frames give 18, so the foot lands 18 ahead of the root and leaves the ground 18 behind it.
      double half = g.speed * st * frames / 2;
      double rel, lift = 0;
      if (us < st) {
        // rel falls exactly as fast as the root advances, so their sum, the foot's place on the
        // ground, stays constant. The swing starts from the same -half where the stance ends,
        // which avoids a jump between the two.
        rel = half - g.speed * us * frames;  // the planted foot, seen from the root
        tag |= 2 << s;
      } else {
        double w = (us - st) / (1 - st);
        rel = -half + 2 * half * smooth(w);
        lift = g.lift * amp * std::sin(M_PI * w);
      }
      double sideX = (s == 0 ? 1 : -1) * (rig.offset[10].x + (sideways ? 5 : 0.5));
      feet[s] = {root.x + sideX + dx * rel, rig.ankleHeight + lift, root.z + dz * rel};
      // A stance leg that cannot reach lowers the pelvis.
      if (us < st) {
        // Keeps the leg at no more than 98.5 percent of its length, so the knee stays a little
        // bent. The max guards the square root when the foot is farther away than the leg is long;
        // the pelvis then drops to where the hip is level with the ankle.
        double reachY = std::sqrt(std::max(0.0, std::pow(legLen * 0.985, 2) - rel * rel));
        pelvisY = std::min(pelvisY, rig.ankleHeight + reachY - rig.offset[10].y);
      }
    }
    Vec3 pelvis{root.x, pelvisY, root.z};
    // A second loop, because either foot may have lowered the pelvis above and both legs must be
    // solved from its final height. The solve puts its angles into p, so the whole pose is worked
    // out only afterwards.
    for (int s = 0; s < 2; ++s) {
      double us = u - 0.5 * s;
      us -= std::floor(us);
      double toe = us < stance ? 0 : 25 * std::sin(M_PI * (us - stance) / (1 - stance));
      rigLegSolve(rig, p, s, feet[s], pelvis, toe);
    }
    RigPose pose = rigSolve(rig, p, pelvis);
    const std::vector<int16_t> *prev = c.keys.empty() ? nullptr : &c.keys.back().channels;
    Vec3 ball{root.x, kBallRadius, root.z + 16};
    // The phase follows a sine over the cycle: 0 at the start, 16384 after a quarter and -16384
    // after three quarters.
    c.keys.push_back(makeKey(rig, pose, root, pelvisY, ball, (int16_t)tag, turnDeg, 16384 * std::sin(2 * M_PI * u), prev));
  }
  // The loop closes exactly: the last key repeats the first pose.
  KeyFrame &last = c.keys.back();
  // Only pose, tag and phase are copied. The root and the ball keep their end positions, since
  // they hold the distance travelled in one cycle.
  last.channels = c.keys.front().channels;
  last.tag = c.keys.front().tag;
  last.phase = c.keys.front().phase;
  return c;
}

// A one-shot: eased key poses on a root path. Every key stands on the ground
// (its lowest part touching it) unless the path lifts it into the air; a
// contact height or sideways reach asked for at the strike frame is met by
// lifting and sliding the root there.
ClipSpec familyClip(const RigConfig &rig, const Family &f, const std::map<std::string, double> &opt) {
  ClipSpec c;
  auto ov = [&](const char *k, double d) {
    auto it = opt.find(k);
    return it == opt.end() ? d : it->second;
  };
  int foot = (int)ov("foot", 0);
  double time = ov("time", 1.0), amp = ov("amp", 1.0), arms = ov("arms", 1.0);
  // Stretches a frame number and rounds it to an even one, because keys exist only on even frames:
  // 15 at time 1.1 is 16.5 and becomes 16. Negative numbers stay -1, meaning none.
  auto scaleFrame = [&](int fr) { return fr < 0 ? -1 : (int)std::lround(fr * time / 2.0) * 2; };
  // At least 2 frames, so the divisions by frames below are valid and the clip has a first and a
  // last key.
  int frames = std::max(2, scaleFrame(f.frames));
  std::vector<std::pair<int, PoseParams>> keysIn;
  for (auto &k : f.keys) {
    PoseParams p;
    for (auto &kv : k.second) {
      const std::string &n = kv.first;
      double v = kv.second;
      // The arm parameters have a scale of their own, so amp can enlarge a motion without flinging
      // the arms about.
      if (n.rfind("arm", 0) == 0 || n.rfind("abd", 0) == 0 || n.rfind("elbow", 0) == 0) v *= arms;
      else v *= amp;
      p[n] = v;
    }
    keysIn.push_back({std::min(frames, scaleFrame(k.first)), p});
  }
  // The window and the strike keep their spacing from the window's start
  // (a one-touch kick releases at its contact), on even frames.
  c.windowStart = (int16_t)scaleFrame(f.ws);
  // Stretches the distance from the window's start rather than the frame itself. With a window
  // from 10, a strike at 14 and time 1.5 the start becomes 16 and the strike 16 + 6 = 22.
  auto after = [&](int fr) { return fr < 0 || f.ws < 0 ? scaleFrame(fr) : c.windowStart + scaleFrame(std::max(0, fr - f.ws)); };
  c.windowEnd = (int16_t)after(f.we);
  c.strike = (int16_t)after(f.strike);
  // Without a strike the start of the window stands in for it. The value is -1 if there is
  // neither, and the code below treats anything up to 0 as no strike.
  int strike = c.strike >= 0 ? c.strike : c.windowStart;
  double reach = ov("reach", f.tz), jump = f.ty + ov("lift", 0), turnEnd = ov("turn", 0);
  double across = f.tx;
  // NaN marks a wish that was not given, since 0 is a valid height or sideways distance.
  double wantH = ov("height", std::nan("")), wantX = ov("across", std::nan(""));
  auto pose0 = [&](double frame) {
    PoseParams p = poseAt(keysIn, frame);
    if (foot == 1) {
      // The other side plays the same motion.
      PoseParams q;
      // Swaps the digits at the end of the names and turns the sign of the sideways angles:
      // knee0=30 roll=-20 becomes knee1=30 roll=20. Parameters such as pitch pass unchanged.
      for (auto &kv : p) {
        std::string n = kv.first;
        char &last = n.back();
        if (last == '0') last = '1';
        else if (last == '1') last = '0';
        else if (n == "roll" || n == "yaw" || n == "twist" || n == "bend") {
          q[n] = -kv.second;
          continue;
        }
        q[n] = kv.second;
      }
      p = q;
    }
    // The body turns ahead of the root by about a third of the whole turn. This is added after the
    // sides are swapped, so it needs its own sign: a turn of 90 ends at 31.5 for foot 0 and at
    // -31.5 for foot 1.
    if (turnEnd != 0) p["yaw"] += turnEnd * 0.35 * smooth(frame / frames) * (foot == 1 ? -1 : 1);
    return p;
  };
  // Solves the pose at standing height and takes off the clearance of its lowest part, which gives
  // the pelvis height at which that part just touches the ground.
  auto grounded = [&](const PoseParams &p, double x, double z) {
    double y0 = rigPelvisHeight(rig);
    RigPose probe = rigSolve(rig, p, {x, y0, z});
    return y0 - rigLowestClearance(rig, probe);
  };
  // The air arc peaks at the strike (or mid-clip) and lands before the end.
  double peak = strike > 0 ? strike : frames / 2.0;
  // A strike at 10 of 40 frames gives an arc of 20 frames that peaks at the strike. For a strike
  // at 30 the whole 40 frames are used and the arc is down to 0.71 there; the jump worked out
  // below divides by that value.
  double airLen = std::min((double)frames, 2 * peak);
  auto arc = [&](double frame) { return frame >= airLen ? 0.0 : std::sin(M_PI * frame / airLen); };
  double sideAt = foot == 1 ? -1 : 1;
  double xStrike = across * sideAt;
  // The height of the contact before any jump. It reads keysIn afresh on each call, so the
  // searches below see the key they have just changed.
  auto strikeHeight = [&](double frame) {
    PoseParams p = pose0(frame);
    double zs = reach * smooth(frame / frames);
    RigPose pose = rigSolve(rig, p, {0, grounded(p, 0, zs), zs});
    return contactCentre(rig, pose, f.contact, foot).y;
  };
  if (strike > 0 && !std::isnan(wantH)) {
    // A contact lower than the pose meets on the ground: a dive rolls
    // further over, any other pose bends deeper at the strike.
    for (auto &k : keysIn) {
      // Only a key exactly on the strike frame is adjusted. A family without one keeps its pose,
      // and just the jump and the slide are left to meet the wish.
      if (k.first != strike) continue;
      PoseParams orig = k.second;
      bool rolls = std::fabs(orig["roll"]) > 10;
      if (rolls && strikeHeight(strike) < wantH - 30) {
        // A high dive: less roll, the jump does the rest.
        double r = orig["roll"], sgn = r < 0 ? -1 : 1, lo = 0, hi = 1;
        // Halves the range 24 times to find how far the roll must go towards 25 degrees before the
        // contact comes within 30 units of the wanted height. hi is kept as the side that reaches
        // it, or stays 1 if none does.
        for (int i = 0; i < 24; ++i) {
          double m = (lo + hi) / 2;
          k.second["roll"] = r + (25 * sgn - r) * m;
          (strikeHeight(strike) < wantH - 30 ? lo : hi) = m;
        }
        k.second["roll"] = r + (25 * sgn - r) * hi;
        continue;
      }
      // A contact that is already low enough needs no deeper pose; the jump makes up the rest.
      if (strikeHeight(strike) <= wantH) continue;
      // Sets the strike key for a depth u from 0 to 1, starting from the original each time so
      // that trials do not add up. At 1 a roll reaches 88 degrees, and in the other case a knee of
      // 50 becomes 90.
      auto lower = [&](double u) {
        k.second = orig;
        if (rolls) {
          double r = orig["roll"], sgn = r < 0 ? -1 : 1;
          k.second["roll"] = r + (88 * sgn - r) * u;
        } else {
          for (const char *n : {"knee0", "knee1", "hip0", "hip1", "spine", "pitch"}) k.second[n] = orig[n] * (1 + 0.8 * u);
        }
      };
      double lo = 0, hi = 1;
      // The deepest pose is tried first. If even that stays too high, the key is left in it and
      // the search is skipped.
      lower(1);
      if (strikeHeight(strike) > wantH) break;  // as low as it goes
      for (int i = 0; i < 24; ++i) {
        double m = (lo + hi) / 2;
        lower(m);
        (strikeHeight(strike) > wantH ? lo : hi) = m;
      }
      // The last trial may have been one that was still too high, so the depth known to be low
      // enough is set again.
      lower(hi);
    }
  }
  if (strike > 0 && (!std::isnan(wantH) || !std::isnan(wantX))) {
    PoseParams p = pose0(strike);
    double zs = reach * smooth((double)strike / frames);
    double y = grounded(p, 0, zs);
    RigPose pose = rigSolve(rig, p, {0, y, zs});
    Vec3 cc = contactCentre(rig, pose, f.contact, foot);
    // cc was measured with the root at x = 0, so the root slides only what the pose does not
    // reach: 60 wanted with the contact at 12 gives 48. For foot 1 both signs turn and the result
    // is -48.
    if (!std::isnan(wantX)) xStrike = wantX * sideAt - cc.x;
    if (!std::isnan(wantH)) {
      double a = arc(strike);
      // The jump is the missing height divided by the arc at the strike: 60 missing at an arc of
      // 0.71 needs a jump of about 85. It replaces the family's own jump and is not negative, so
      // it cannot press the pose into the ground. An arc of 0, for a strike on the last frame,
      // gives no jump.
      jump = a > 0 ? std::max(0.0, wantH - cc.y) / a : 0;
    }
  }
  // The root has covered the full sideways distance at the strike and then drifts on by another 15
  // percent: 48 at the strike ends at 55.2. Without a strike the travel is spread over the whole
  // clip.
  auto rootX = [&](double frame) {
    if (strike <= 0) return xStrike * smooth(frame / frames);
    if (frame <= strike) return xStrike * smooth(frame / strike);
    return xStrike * (1 + 0.15 * smooth((frame - strike) / std::max(1.0, (double)(frames - strike))));
  };
  int keys = frames / 2 + 1;
  for (int k = 0; k < keys; ++k) {
    double frame = 2.0 * k;
    PoseParams p = pose0(frame);
    Vec3 root{rootX(frame), 0, reach * smooth(frame / frames)};
    double pelvisY = grounded(p, root.x, root.z) + jump * arc(frame);
    RigPose pose = rigSolve(rig, p, {root.x, pelvisY, root.z});
    // A foot on the ground stands flat unless the key turns it.
    for (int s = 0; s < 2; ++s) {
      const char *ank = s == 0 ? "ankle0" : "ankle1";
      // Leaves a foot alone if the key gives its ankle, or if it is more than 1.5 above its flat
      // height and so in the air.
      if (p.count(ank) || pose.pos[s == 0 ? 12 : 15].y > rig.ankleHeight + 1.5) continue;
      // The foot is level when the angles above it cancel out: pitch 10, hip 30 and knee 40 ask
      // for an ankle of 20. The pose is solved again so that the next foot, the ball and the tags
      // see it.
      p[ank] = p["pitch"] - p[s == 0 ? "hip0" : "hip1"] + p[s == 0 ? "knee0" : "knee1"];
      pose = rigSolve(rig, p, {root.x, pelvisY, root.z});
    }
    Vec3 ball = contactCentre(rig, pose, f.contact, foot);
    double turn = turnEnd * smooth(frame / frames) * sideAt;
    const std::vector<int16_t> *prev = c.keys.empty() ? nullptr : &c.keys.back().channels;
    c.keys.push_back(makeKey(rig, pose, root, pelvisY, ball, (int16_t)footTags(rig, pose), turn, 0, prev));
  }
  return c;
}

// "12" gives one id and "40-43" gives four. A range whose end is below its start gives none.
std::vector<int> parseIds(const std::string &w) {
  std::vector<int> ids;
  size_t dash = w.find('-');
  if (dash == std::string::npos) {
    ids.push_back(std::atoi(w.c_str()));
  } else {
    int a = std::atoi(w.substr(0, dash).c_str()), b = std::atoi(w.substr(dash + 1).c_str());
    for (int i = a; i <= b; ++i) ids.push_back(i);
  }
  return ids;
}

// A leading digit is what separates ids from the family name after them, so a family name must not
// begin with a digit.
bool isIdWord(const std::string &w) { return !w.empty() && (std::isdigit((unsigned char)w[0]) != 0); }

// Face tracks from faces.txt: "track <id> <duration>", then one line per
// frame: "frame v1 .. v30", "frame fill v", or named values of the face
// bones ("frame browL=40 jaw=-60 ..."; a name sets its bone's raise value).
bool readFaces(const Lines &facel, std::vector<FaceTrack> &tracks, std::string &err) {
  // The order is the layout of a frame: each bone owns three of the 30 values, and a named value
  // goes to the middle one, so jaw, at position 6, sets value 19.
  static const char *bones[10] = {"browL", "browR", "lidL", "lidR", "eyeL", "eyeR", "jaw", "lip", "cornerL", "cornerR"};
  for (auto &w : facel) {
    if (w[0] == "track" && w.size() == 3) {
      FaceTrack t;
      t.id = (uint16_t)std::atoi(w[1].c_str());
      t.duration = (uint16_t)std::max(1, std::atoi(w[2].c_str()));
      tracks.push_back(t);
    } else if (w[0] == "frame" && !tracks.empty()) {
      // Values a line does not give stay 0, and numbers beyond the thirtieth are ignored.
      std::vector<int16_t> v(30, 0);
      if (w.size() == 3 && w[1] == "fill") {
        v.assign(30, (int16_t)std::atoi(w[2].c_str()));
      } else if (w.size() > 1 && w[1].find('=') != std::string::npos) {
        for (size_t i = 1; i < w.size(); ++i) {
          size_t eq = w[i].find('=');
          std::string n = eq == std::string::npos ? w[i] : w[i].substr(0, eq);
          int b = -1;
          for (int k = 0; k < 10; ++k)
            if (n == bones[k]) b = k;
          if (b < 0 || eq == std::string::npos) {
            err = "faces.txt: unknown face value " + w[i];
            return false;
          }
          v[(size_t)(3 * b + 1)] = (int16_t)std::atoi(w[i].c_str() + eq + 1);
        }
      } else {
        for (size_t i = 1; i < w.size() && i <= 30; ++i) v[i - 1] = (int16_t)std::atoi(w[i].c_str());
      }
      tracks.back().frames.push_back(v);
    }
  }
  return true;
}

// Record plans from records.txt: "default <family> ..." gives every id not
// listed; a later line for an id replaces the earlier one whole (family and
// options), and ids given again with a different family are reported.
bool readPlans(const Lines &rl, const std::map<std::string, Family> &families, IdPlan &fallback,
               std::map<int, IdPlan> &plans, std::map<int, int> &mirrorOf, BuiltBank &out) {
  int lineNo = 0;
  for (auto &w : rl) {
    ++lineNo;
    if (w[0] == "mirror") {
      if (w.size() != 3 || !isIdWord(w[1]) || !isIdWord(w[2])) {
        out.error = "records.txt: bad mirror line";
        return false;
      }
      // Stored from the second id to the first, so the second plays the clip of the first
      // mirrored. The map already holds the pairs of gaits.txt, and a pair given here replaces one
      // for the same second id.
      mirrorOf[std::atoi(w[2].c_str())] = std::atoi(w[1].c_str());
      continue;
    }
    size_t i = 0;
    std::vector<int> ids;
    bool isDefault = w[0] == "default";
    if (isDefault) ++i;
    while (i < w.size() && isIdWord(w[i])) {
      for (int id : parseIds(w[i])) ids.push_back(id);
      ++i;
    }
    // A line that has no family after its ids, or that starts with neither an id nor "default", is
    // passed over without an error.
    if (i >= w.size() || (!isDefault && ids.empty())) continue;
    IdPlan plan;
    plan.family = w[i++];
    plan.line = lineNo;
    // Checking here lets buildBank index the family map freely later on, without creating an empty
    // family by accident.
    if (!families.count(plan.family)) {
      out.error = "records.txt: unknown family " + plan.family;
      return false;
    }
    for (; i < w.size(); ++i) {
      size_t eq = w[i].find('=');
      if (eq != std::string::npos) plan.opts[w[i].substr(0, eq)] = num(w[i].substr(eq + 1));
    }
    if (isDefault) {
      fallback = plan;
      continue;
    }
    for (int id : ids) {
      // Ids outside the table are dropped, so the main loop finds plans only for records that
      // exist.
      if (id < 0 || id >= ANIM_RECORDS) continue;
      auto it = plans.find(id);
      if (it != plans.end() && it->second.family != plan.family) {
        char msg[160];
        std::snprintf(msg, sizeof msg, "records.txt: id %d given as %s (line %d) and as %s (line %d); the later line holds",
                      id, it->second.family.c_str(), it->second.line, plan.family.c_str(), plan.line);
        out.warnings.push_back(msg);
      }
      plans[id] = plan;
    }
  }
  return true;
}

} // namespace

BuiltBank buildBank(const std::string &dir) {
  BuiltBank out;
  Lines gl, fl, rl, facel;
  // The chain stops at the first file that cannot be read, so the error names that one.
  if (!readLines(dir + "/gaits.txt", gl, out.error) || !readLines(dir + "/families.txt", fl, out.error) ||
      !readLines(dir + "/records.txt", rl, out.error) || !readLines(dir + "/faces.txt", facel, out.error))
    return out;
  RigConfig rig;
  if (!loadRig(dir + "/skeleton.txt", rig, out.error)) return out;

  std::map<std::string, Gait> gaits;
  std::map<int, std::string> bands;
  std::map<int, std::map<std::string, double>> styles;
  std::map<int, int> mirrorOf;  // right id -> left id
  std::map<int, std::string> extraCycles;  // cycles outside the tables: id -> gait
  double turnLean = 0, turnAngle = 0;
  for (auto &w : gl) {
    if (w[0] == "gait" && w.size() >= 2) {
      Gait g;
      // Parameters come as pairs of name and value; a name at the end of the line without a value
      // is left out.
      for (size_t i = 2; i + 1 < w.size(); i += 2) {
        const std::string &k = w[i];
        double v = num(w[i + 1]);
        if (k == "dir") g.dir = w[i + 1];
        else if (k == "speed") g.speed = v;
        else if (k == "period") g.period = v;
        else if (k == "lift") g.lift = v;
        else if (k == "knee") g.knee = v;
        else if (k == "arm") g.arm = v;
        else if (k == "bob") g.bob = v;
        else if (k == "lean") g.lean = v;
        else if (k == "stance") g.stance = v;
        else {
          out.error = "gaits.txt: unknown gait parameter " + k;
          return out;
        }
      }
      gaits[w[1]] = g;
    } else if (w[0] == "band" && w.size() == 3) {
      bands[std::atoi(w[1].c_str())] = w[2];
    } else if (w[0] == "style" && w.size() == 4) {
      styles[std::atoi(w[1].c_str())][w[2]] = num(w[3]);
    } else if (w[0] == "turnlean" && w.size() == 2) {
      turnLean = num(w[1]);
    } else if (w[0] == "turnangle" && w.size() == 2) {
      turnAngle = num(w[1]);
    } else if (w[0] == "mirror" && w.size() == 3) {
      mirrorOf[std::atoi(w[2].c_str())] = std::atoi(w[1].c_str());
    } else if (w[0] == "cycle" && w.size() == 3) {
      extraCycles[std::atoi(w[1].c_str())] = w[2];
    }
  }

  std::map<std::string, Family> families;
  Family *cur = nullptr;
  for (auto &w : fl) {
    if (w[0] == "family" && w.size() == 2) {
      // Elements of a map keep their address when others are added, so cur stays valid. A family
      // named a second time goes on with the same entry and its keys are appended.
      cur = &families[w[1]];
    } else if (w[0] == "end") {
      cur = nullptr;
    } else if (cur) {
      if (w[0] == "frames" && w.size() == 2) cur->frames = std::atoi(w[1].c_str());
      else if (w[0] == "window" && w.size() == 4) {
        cur->ws = std::atoi(w[1].c_str());
        cur->we = std::atoi(w[2].c_str());
        cur->strike = std::atoi(w[3].c_str());
      } else if (w[0] == "contact" && w.size() == 2) cur->contact = w[1];
      else if (w[0] == "face" && w.size() == 2) cur->face = std::atoi(w[1].c_str());
      else if (w[0] == "reach" && w.size() == 2) cur->reach = num(w[1]);
      else if (w[0] == "travel" && w.size() == 4) {
        cur->tx = num(w[1]);
        cur->ty = num(w[2]);
        cur->tz = num(w[3]);
      } else if (w[0] == "busy" && w.size() == 2) cur->busy = w[1] == "1";
      else if (w[0] == "key" && w.size() >= 2) {
        PoseParams p;
        for (size_t i = 2; i < w.size(); ++i) {
          size_t eq = w[i].find('=');
          if (eq != std::string::npos) p[w[i].substr(0, eq)] = num(w[i].substr(eq + 1));
        }
        cur->keys.push_back({std::atoi(w[1].c_str()), p});
      }
    }
  }

  IdPlan fallback;
  std::map<int, IdPlan> plans;
  if (!readPlans(rl, families, fallback, plans, mirrorOf, out)) return out;
  // The default is required because an id without a line of its own falls back on it.
  if (fallback.family.empty()) {
    out.error = "records.txt: no default line";
    return out;
  }

  // Cycle ids: the straight and turning tables, record 184 and the cycle
  // lines of gaits.txt.
  Animate_resetIdTables();
  struct CyclePlan {
    std::string gait;
    int style = 0;
    int turn = 0;  // -1 left, 1 right
  };
  std::map<int, CyclePlan> cycles;
  // t is 0 for straight, 1 for left and 2 for right, s the style and b the speed band. The first
  // use of an id holds and straight comes first, so an id shared by several places gets the
  // earliest gait and style.
  for (int t = 0; t < 3; ++t)
    for (int s = 0; s < 8; ++s)
      for (int b = 0; b < 11; ++b) {
        int id = Animate_cycleIds[t][s][b];
        if (cycles.count(id) || !bands.count(b)) continue;
        if (t > 0 && Animate_cycleIds[0][s][b] == id) continue;  // same as straight: taken there
        cycles[id] = {bands[b], s, t == 1 ? -1 : t == 2 ? 1 : 0};
      }
  for (int t = 1; t < 3; ++t)  // ids only in the turning tables
    for (int s = 0; s < 8; ++s)
      for (int b = 0; b < 11; ++b) {
        int id = Animate_cycleIds[t][s][b];
        if (!cycles.count(id)) cycles[id] = {bands[b], s, t == 1 ? -1 : 1};
      }
  if (!cycles.count(184)) cycles[184] = {"jog", 0, 0};
  // The extra cycles come last and fill only ids that the tables have not taken.
  for (auto &ec : extraCycles)
    if (ec.first >= 0 && ec.first < ANIM_RECORDS && !cycles.count(ec.first)) cycles[ec.first] = {ec.second, 0, 0};

  // members holds the encoded clips and names their names with a face number. Both are extended
  // together for each clip, starting with the reference pose; only the face block is a member
  // without a name.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> members;
  std::vector<ClipName> names;
  std::vector<RecordSpec> records(ANIM_RECORDS);
  out.roles.assign(ANIM_RECORDS, RecordRole{});
  ClipSpec ref;
  ref.whole = true;
  ref.positionMask = 0xFFFF;
  ref.rotationMask = 0xFFFF;
  KeyFrame rk;
  // The same height makeKey stores for a pelvis at standing height, so the reference pose and the
  // clips share one base.
  rk.root[1] = (int16_t)(rig.rootBase * 16);
  rk.channels = rigReferenceChannels(rig);
  ref.keys.push_back(rk);
  members.push_back({"AAAAAA", encodeClip(ref)});
  names.push_back({"AAAAAA", 0});

  for (int id = 0; id < ANIM_RECORDS; ++id) {
    RecordSpec &r = records[(size_t)id];
    RecordRole &role = out.roles[(size_t)id];
    r.id = (uint16_t)id;
    r.substituteId = ANIM_STAND;
    r.nextId = ANIM_STAND;
    char name[16];
    std::snprintf(name, sizeof name, "a%03d", id & 1023);
    r.clip = name;
    int source = id;
    // A mirrored record points at its partner's clip and stores none of its own. The partner must
    // therefore not be mirrored itself, or the clip it names would be absent from the archive.
    if (mirrorOf.count(id)) {
      source = mirrorOf[id];
      char n2[16];
      std::snprintf(n2, sizeof n2, "a%03d", source & 1023);
      r.clip = n2;
      r.flags |= AR_MIRROR;
      out.mirrorPairs.push_back({id, source});
    }
    ClipSpec c;
    int face = 0;
    bool cycle = cycles.count(id) != 0;
    if (cycle) {
      const CyclePlan &cp = cycles[id];
      if (!gaits.count(cp.gait)) {
        out.error = "gaits.txt: unknown gait " + cp.gait;
        return out;
      }
      std::map<std::string, double> st = styles.count(cp.style) ? styles[cp.style] : std::map<std::string, double>{};
      // Lean and turn take their sign from the side, -1 for left and 1 for right. A standing gait
      // is given no turn angle.
      c = gaitClip(rig, gaits[cp.gait], st, cp.turn * turnLean, gaits[cp.gait].period > 0 ? cp.turn * turnAngle : 0);
      r.flags |= AR_CYCLE | AR_TURNING | AR_LOCO_POSITION;
      // A standing cycle has a single key and nothing to chain.
      if (c.keys.size() > 1) r.flags |= AR_CHAINED_LOOP;
      r.nextId = (uint16_t)id;
      role.role = cp.turn != 0 ? "turning cycle" : "cycle";
      face = cp.style == 1 ? 3 : 0;
    } else {
      // A mirrored record plays its partner's plan; its own line, if any,
      // gives only its follow-up and fades.
      IdPlan plan = plans.count(source) ? plans[source] : fallback;
      if (plan.opts.count("vary")) {
        // Records of one family told apart by their id: pace, size and side.
        unsigned v = (unsigned)source * 2654435761u >> 16;
        // The number is made from source, so a mirrored record varies exactly as its partner does,
        // and options written in the file win. For source 1 it is 40503, which gives time 1.1, amp
        // 0.7 and foot 1.
        if (!plan.opts.count("time")) plan.opts["time"] = 0.8 + 0.1 * (v % 5);
        if (!plan.opts.count("amp")) plan.opts["amp"] = 0.7 + 0.15 * ((v / 5) % 4);
        if (!plan.opts.count("foot")) plan.opts["foot"] = (v / 20) % 2;
      }
      IdPlan own = plans.count(id) ? plans[id] : plan;
      const Family &f = families[plan.family];
      c = familyClip(rig, f, plan.opts);
      if (f.busy) r.flags |= AR_BUSY;
      if (own.opts.count("next")) r.nextId = (uint16_t)own.opts["next"];
      if (own.opts.count("flags")) r.flags |= (uint32_t)own.opts["flags"];
      if (own.opts.count("fade")) r.fadeFrames = (uint16_t)own.opts["fade"];
      if (own.opts.count("chain")) r.chainFadeFrames = (uint16_t)own.opts["chain"];
      role.role = plan.family;
      // Only a clip with a window or a strike touches the ball, so the others keep an empty part.
      if (c.strike >= 0 || c.windowStart >= 0) role.part = partOf(f.contact);
      auto o = plan.opts.find("height");
      if (o != plan.opts.end()) role.height = o->second;
      o = plan.opts.find("across");
      // The sign turns once for a mirrored record and once for foot 1. With both, 60 stays 60.
      if (o != plan.opts.end()) role.across = o->second * (r.flags & AR_MIRROR ? -1 : 1) * (plan.opts.count("foot") && plan.opts["foot"] == 1 ? -1 : 1);
      role.reach = f.reach;
      face = f.face;
    }
    if (id == ANIM_NEUTRAL || id == ANIM_STAND) r.flags |= AR_ALWAYS;
    // A mirrored record's clip was built above only to fill in its role; it is not stored.
    if (!mirrorOf.count(id)) {
      members.push_back({name, encodeClip(c)});
      names.push_back({name, (uint8_t)face});
    }
  }

  // Face tracks.
  std::vector<FaceTrack> tracks;
  if (!readFaces(facel, tracks, out.error)) return out;
  if (!tracks.empty()) members.push_back({"!faces", encodeFaceBlock(tracks, 30)});

  out.moai = writeBig(members);
  // Each trailer covers what stands before it, so it is added when the contents are complete, and
  // nothing may be appended afterwards.
  appendCrcTrailer(out.moai);
  out.aiseqs = encodeRecords(records, names);
  appendCrcTrailer(out.aiseqs);
  return out;
}

bool writeBank(const BuiltBank &bank, const std::string &outDir, std::string *error) {
  for (auto &f : {std::make_pair(std::string("moai.viv"), &bank.moai), std::make_pair(std::string("aiseqs.tbi"), &bank.aiseqs)}) {
    // Each file is written under a temporary name and then renamed, so a failed write leaves the
    // old file in place. The two are replaced one after the other, so a failure at aiseqs.tbi
    // leaves the new moai.viv behind. The folder must exist already.
    std::string path = outDir + "/" + f.first, tmp = path + ".tmp";
    std::ofstream o(tmp, std::ios::binary);
    o.write((const char *)f.second->data(), (std::streamsize)f.second->size());
    // Closing before the check writes out what is still buffered, so a full disk shows up in the
    // state of the stream.
    o.close();
    if (!o || std::rename(tmp.c_str(), path.c_str()) != 0) {
      if (error) *error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

} // namespace animbuild
