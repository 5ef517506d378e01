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

bool readLines(const std::string &path, Lines &out, std::string &err) {
  std::ifstream f(path);
  if (!f) {
    err = "cannot read " + path;
    return false;
  }
  std::string line;
  while (std::getline(f, line)) {
    size_t h = line.find('#');
    if (h != std::string::npos) line.resize(h);
    std::istringstream is(line);
    std::vector<std::string> w;
    for (std::string t; is >> t;) w.push_back(t);
    if (!w.empty()) out.push_back(w);
  }
  return true;
}

double num(const std::string &s) { return std::strtod(s.c_str(), nullptr); }

struct Gait {
  double speed = 0, period = 0, hip = 0, knee = 0, arm = 0, bob = 0, lean = 0, side = 0;
  std::string dir = "fwd";
};

struct Family {
  int frames = 24, ws = -1, we = -1, strike = -1;
  std::string contact = "ground";
  double tx = 0, ty = 0, tz = 0;
  bool busy = false;
  std::vector<std::pair<int, PoseParams>> keys;
};

struct IdPlan {
  std::string family;
  std::map<std::string, double> opts;
};

double smooth(double t) { return t * t * (3 - 2 * t); }

PoseParams poseAt(const Family &f, double frame) {
  const auto &k = f.keys;
  if (k.empty()) return {};
  if (frame <= k.front().first) return k.front().second;
  for (size_t i = 1; i < k.size(); ++i) {
    if (frame <= k[i].first) {
      double t = smooth((frame - k[i - 1].first) / (double)(k[i].first - k[i - 1].first));
      PoseParams p;
      for (auto &kv : k[i - 1].second) p[kv.first] += kv.second * (1 - t);
      for (auto &kv : k[i].second) p[kv.first] += kv.second * t;
      return p;
    }
  }
  return k.back().second;
}

int16_t s16(double v) { return (int16_t)std::lround(v); }

Vec3 contactPoint(const RigConfig &rig, const RigPose &p, const std::string &kind, int foot, Vec3 root) {
  if (kind == "toe0" || kind == "toe1") {
    int s = kind == "toe1" ? 1 - foot : foot;
    return {p.toe[s].x + rig.toeBall.x, p.toe[s].y + rig.toeBall.y, p.toe[s].z + rig.toeBall.z};
  }
  if (kind == "hands") return {(p.hand[0].x + p.hand[1].x) / 2, (p.hand[0].y + p.hand[1].y) / 2,
                               (p.hand[0].z + p.hand[1].z) / 2};
  if (kind == "brow") return p.brow;
  return {root.x, 8, root.z + 14};  // the ball lies just ahead of the feet
}

// Foot-contact tag bits and the pelvis height that plants the lower foot.
struct Plant {
  double pelvisY;
  int tag;
};
Plant plantFeet(const RigConfig &rig, const PoseParams &p, double baseY) {
  RigPose probe = rigSolve(rig, p, {0, baseY, 0});
  double a0 = probe.pos[12].y, a1 = probe.pos[15].y;
  double low = a0 < a1 ? a0 : a1;
  double y = baseY + (rig.ankleHeight - low);
  int tag = 0;
  if (a0 - low < 0.75) tag |= 2;
  if (a1 - low < 0.75) tag |= 4;
  return {y, tag};
}

KeyFrame makeKey(const RigConfig &rig, const RigPose &pose, Vec3 root, double pelvisY, Vec3 ball, int16_t tag,
                 double turnDeg, double phase, const std::vector<int16_t> *prev) {
  KeyFrame k;
  k.tag = tag;
  k.turn = s16(turnDeg * 1024.0 / 360.0);
  k.phase = s16(phase);
  k.root[0] = s16(root.x * 16);
  k.root[1] = s16((rig.rootBase + pelvisY - rigPelvisHeight(rig)) * 16);
  k.root[2] = s16(root.z * 16);
  k.ball[0] = s16(ball.x * 16);
  k.ball[1] = s16(ball.y * 16);
  k.ball[2] = s16(ball.z * 16);
  Vec3 off{pose.pos[0].x - root.x, pelvisY, pose.pos[0].z - root.z};
  k.channels = rigChannels(pose, off, prev);
  return k;
}

ClipSpec gaitClip(const RigConfig &rig, const Gait &g, const std::map<std::string, double> &style, double roll) {
  ClipSpec c;
  double base = rigPelvisHeight(rig);
  auto sv = [&](const char *k) {
    auto it = style.find(k);
    return it == style.end() ? 0.0 : it->second;
  };
  double crouch = sv("crouch"), limp = sv("limp"), carry = sv("carry");
  if (g.period <= 0) {
    PoseParams p{{"knee0", g.knee + crouch}, {"knee1", g.knee + crouch}, {"hip0", crouch * 0.5}, {"hip1", crouch * 0.5}};
    if (carry) p["arm0"] = p["arm1"] = 50, p["elbow0"] = p["elbow1"] = 70;
    Plant pl = plantFeet(rig, p, base);
    RigPose pose = rigSolve(rig, p, {0, pl.pelvisY, 0});
    c.keys.push_back(makeKey(rig, pose, {0, 0, 0}, pl.pelvisY, {0, 8, 14}, (int16_t)pl.tag, 0, 0, nullptr));
    return c;
  }
  int frames = (int)g.period;
  int keys = frames / 2 + 1;
  double dx = 0, dz = 0;
  if (g.dir == "fwd") dz = 1;
  else if (g.dir == "back") dz = -1;
  else if (g.dir == "right") dx = -1;
  else dx = 1;
  // Foot plants: a swing amplitude of 0 is worked out so that the stance
  // foot's travel under the hip matches the root's travel in half a cycle
  // (2 L sin A = speed x period / 2), so planted feet do not slide.
  double legLength = -(rig.offset[11].y + rig.offset[12].y);
  double halfStride = g.speed * g.period / 4.0 / legLength;
  double autoAmp = std::asin(halfStride > 0.9 ? 0.9 : halfStride) * 180.0 / M_PI;
  double hipAmp = g.hip, sideAmp = g.side;
  if (hipAmp == 0 && (g.dir == "fwd" || g.dir == "back")) hipAmp = autoAmp;
  if (sideAmp == 0 && (g.dir == "left" || g.dir == "right")) sideAmp = autoAmp;
  for (int k = 0; k < keys; ++k) {
    double frame = 2.0 * k, phi = 2 * M_PI * frame / frames;
    double s = std::sin(phi);
    double amp0 = hipAmp, amp1 = hipAmp * (1 - limp);
    PoseParams p;
    double sideSwing = sideAmp * s;
    p["hip0"] = amp0 * s * (g.dir == "back" ? -1 : 1) + crouch * 0.5;
    p["hip1"] = -amp1 * s * (g.dir == "back" ? -1 : 1) + crouch * 0.5;
    // A leg bends its knee while it swings forward (its hip angle rising
    // for side 0 when cos phi > 0) and is straight in its stance.
    p["knee0"] = 6 + crouch + g.knee * std::max(0.0, std::cos(phi));
    p["knee1"] = 6 + crouch + g.knee * (1 - limp) * std::max(0.0, -std::cos(phi));
    p["leg0"] = std::max(0.0, sideSwing);
    p["leg1"] = std::max(0.0, -sideSwing);
    if (carry) {
      p["arm0"] = p["arm1"] = 50;
      p["elbow0"] = p["elbow1"] = 70;
    } else {
      p["arm0"] = -g.arm * s;
      p["arm1"] = g.arm * s;
      p["elbow0"] = p["elbow1"] = 20 + g.arm * 0.5;
    }
    p["pitch"] = g.lean + crouch * 0.5;
    p["roll"] = roll;
    p["twist"] = -0.3 * g.arm * s;
    // The stance leg (side 0 while cos phi <= 0, its hip angle falling) is
    // planted on the ground; the swing foot never goes below it. Running
    // gaits add a flight bob above the plant.
    int stance = std::cos(phi) <= 0 ? 0 : 1;
    RigPose probe = rigSolve(rig, p, {0, rigPelvisHeight(rig), 0});
    double ankle[2] = {probe.pos[12].y, probe.pos[15].y};
    double plantY = rigPelvisHeight(rig) + (rig.ankleHeight - ankle[stance]);
    double other = ankle[1 - stance] + (plantY - rigPelvisHeight(rig));
    if (other < rig.ankleHeight) plantY += rig.ankleHeight - other;
    double flight = g.speed > 4 ? g.bob * std::max(0.0, std::cos(2 * phi)) : 0.0;
    double pelvisY = plantY + flight;
    int tag = 0;
    for (int sd = 0; sd < 2; ++sd)
      if (ankle[sd] + (pelvisY - rigPelvisHeight(rig)) - rig.ankleHeight < 0.75) tag |= 2 << sd;
    double dist = g.speed * frame;
    Vec3 root{dx * dist, 0, dz * dist};
    RigPose pose = rigSolve(rig, p, {root.x, pelvisY, root.z});
    const std::vector<int16_t> *prev = c.keys.empty() ? nullptr : &c.keys.back().channels;
    Vec3 ball{root.x, 8, root.z + 16};
    c.keys.push_back(makeKey(rig, pose, root, pelvisY, ball, (int16_t)tag, 0, 16384 * s, prev));
  }
  // The loop closes exactly: the last key repeats the first pose.
  KeyFrame &last = c.keys.back();
  last.channels = c.keys.front().channels;
  last.tag = c.keys.front().tag;
  last.phase = c.keys.front().phase;
  return c;
}

ClipSpec familyClip(const RigConfig &rig, const Family &f, const std::map<std::string, double> &opt) {
  ClipSpec c;
  auto ov = [&](const char *k, double d) {
    auto it = opt.find(k);
    return it == opt.end() ? d : it->second;
  };
  int foot = (int)ov("foot", 0);
  double lift = ov("lift", 0), side = ov("side", f.tx), reach = ov("reach", f.tz), jump = f.ty;
  c.windowStart = (int16_t)f.ws;
  c.windowEnd = (int16_t)f.we;
  c.strike = (int16_t)f.strike;
  int keys = f.frames / 2 + 1;
  for (int k = 0; k < keys; ++k) {
    double frame = 2.0 * k, t = frame / f.frames;
    PoseParams p = poseAt(f, frame);
    if (foot == 1) {
      // The other side plays the same motion.
      PoseParams q;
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
    double extra = p.count("lift") ? p["lift"] : 0;
    double ts = smooth(t);
    Vec3 root{side * ts * (foot == 1 ? -1 : 1), 0, reach * ts};
    double arc = jump * std::sin(M_PI * t) + lift * std::sin(M_PI * t);
    Plant pl = plantFeet(rig, p, rigPelvisHeight(rig));
    double pelvisY = pl.pelvisY + extra + arc;
    if (pelvisY < 6) pelvisY = 6;
    RigPose pose = rigSolve(rig, p, {root.x, pelvisY, root.z});
    int tag = 0;
    if (std::fabs(pose.pos[12].y - rig.ankleHeight) < 0.75) tag |= 2;
    if (std::fabs(pose.pos[15].y - rig.ankleHeight) < 0.75) tag |= 4;
    Vec3 ball = contactPoint(rig, pose, f.contact, foot, root);
    if (ball.y < 0) ball.y = 0;
    double turn = p.count("yaw") ? p["yaw"] : 0;
    const std::vector<int16_t> *prev = c.keys.empty() ? nullptr : &c.keys.back().channels;
    c.keys.push_back(makeKey(rig, pose, root, pelvisY, ball, (int16_t)tag, turn, 0, prev));
  }
  return c;
}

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

bool isIdWord(const std::string &w) { return !w.empty() && (std::isdigit((unsigned char)w[0]) != 0); }

} // namespace

BuiltBank buildBank(const std::string &dir) {
  BuiltBank out;
  Lines gl, fl, rl, facel;
  if (!readLines(dir + "/gaits.txt", gl, out.error) || !readLines(dir + "/families.txt", fl, out.error) ||
      !readLines(dir + "/records.txt", rl, out.error) || !readLines(dir + "/faces.txt", facel, out.error))
    return out;
  RigConfig rig;
  if (!loadRig(dir + "/skeleton.txt", rig, out.error)) return out;

  std::map<std::string, Gait> gaits;
  std::map<int, std::string> bands;
  std::map<int, std::map<std::string, double>> styles;
  std::map<int, int> mirrorOf;  // right id -> left id
  double turnLean = 0;
  for (auto &w : gl) {
    if (w[0] == "gait" && w.size() >= 2) {
      Gait g;
      for (size_t i = 2; i + 1 < w.size(); i += 2) {
        const std::string &k = w[i];
        if (k == "dir") g.dir = w[i + 1];
        else if (k == "speed") g.speed = num(w[i + 1]);
        else if (k == "period") g.period = num(w[i + 1]);
        else if (k == "hip") g.hip = num(w[i + 1]);
        else if (k == "knee") g.knee = num(w[i + 1]);
        else if (k == "arm") g.arm = num(w[i + 1]);
        else if (k == "bob") g.bob = num(w[i + 1]);
        else if (k == "lean") g.lean = num(w[i + 1]);
        else if (k == "side") g.side = num(w[i + 1]);
      }
      gaits[w[1]] = g;
    } else if (w[0] == "band" && w.size() == 3) {
      bands[std::atoi(w[1].c_str())] = w[2];
    } else if (w[0] == "style" && w.size() == 4) {
      styles[std::atoi(w[1].c_str())][w[2]] = num(w[3]);
    } else if (w[0] == "turnlean" && w.size() == 2) {
      turnLean = num(w[1]);
    } else if (w[0] == "mirror" && w.size() == 3) {
      mirrorOf[std::atoi(w[2].c_str())] = std::atoi(w[1].c_str());
    }
  }

  std::map<std::string, Family> families;
  Family *cur = nullptr;
  for (auto &w : fl) {
    if (w[0] == "family" && w.size() == 2) {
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

  std::map<int, IdPlan> plans;
  for (auto &w : rl) {
    size_t i = 0;
    std::vector<int> ids;
    while (i < w.size() && isIdWord(w[i])) {
      for (int id : parseIds(w[i])) ids.push_back(id);
      ++i;
    }
    if (i >= w.size()) continue;
    std::string fam = w[i++];
    std::map<std::string, double> opts;
    for (; i < w.size(); ++i) {
      size_t eq = w[i].find('=');
      if (eq != std::string::npos) opts[w[i].substr(0, eq)] = num(w[i].substr(eq + 1));
    }
    for (int id : ids) {
      if (id < 0 || id >= ANIM_RECORDS) continue;
      if (!families.count(fam)) {
        out.error = "records.txt: unknown family " + fam;
        return out;
      }
      IdPlan &pl = plans[id];
      pl.family = fam;
      for (auto &kv : opts) pl.opts[kv.first] = kv.second;
    }
  }

  // Cycle ids: the straight and turning tables, and record 184.
  Animate_resetIdTables();
  struct CyclePlan {
    std::string gait;
    int style = 0;
    double roll = 0;
  };
  std::map<int, CyclePlan> cycles;
  for (int t = 0; t < 3; ++t)
    for (int s = 0; s < 8; ++s)
      for (int b = 0; b < 11; ++b) {
        int id = Animate_cycleIds[t][s][b];
        if (cycles.count(id) || !bands.count(b)) continue;
        if (t > 0 && Animate_cycleIds[0][s][b] == id) continue;  // same as straight: taken there
        cycles[id] = {bands[b], s, t == 1 ? -turnLean : t == 2 ? turnLean : 0.0};
      }
  for (int t = 1; t < 3; ++t)  // ids only in the turning tables
    for (int s = 0; s < 8; ++s)
      for (int b = 0; b < 11; ++b) {
        int id = Animate_cycleIds[t][s][b];
        if (!cycles.count(id)) cycles[id] = {bands[b], s, t == 1 ? -turnLean : turnLean};
      }
  if (!cycles.count(184)) cycles[184] = {"jog", 0, 0};

  std::vector<std::pair<std::string, std::vector<uint8_t>>> members;
  std::vector<ClipName> names;
  std::vector<RecordSpec> records(ANIM_RECORDS);
  ClipSpec ref;
  ref.whole = true;
  ref.positionMask = 0xFFFF;
  ref.rotationMask = 0xFFFF;
  KeyFrame rk;
  rk.root[1] = (int16_t)(rig.rootBase * 16);
  rk.channels = rigReferenceChannels(rig);
  ref.keys.push_back(rk);
  members.push_back({"AAAAAA", encodeClip(ref)});
  names.push_back({"AAAAAA", 0});

  for (int id = 0; id < ANIM_RECORDS; ++id) {
    RecordSpec &r = records[(size_t)id];
    r.id = (uint16_t)id;
    r.substituteId = ANIM_STAND;
    r.nextId = ANIM_STAND;
    char name[16];
    std::snprintf(name, sizeof name, "a%03d", id & 1023);
    r.clip = name;
    if (mirrorOf.count(id)) {
      char n2[16];
      std::snprintf(n2, sizeof n2, "a%03d", mirrorOf[id] & 1023);
      r.clip = n2;
      r.flags |= AR_MIRROR;
      out.mirrorPairs.push_back({id, mirrorOf[id]});
    }
    ClipSpec c;
    bool cycle = cycles.count(id) != 0;
    if (cycle) {
      const CyclePlan &cp = cycles[id];
      if (!gaits.count(cp.gait)) {
        out.error = "gaits.txt: unknown gait " + cp.gait;
        return out;
      }
      std::map<std::string, double> st = styles.count(cp.style) ? styles[cp.style] : std::map<std::string, double>{};
      c = gaitClip(rig, gaits[cp.gait], st, cp.roll);
      r.flags |= AR_CYCLE | AR_TURNING | AR_LOCO_POSITION;
      if (c.keys.size() > 1) r.flags |= AR_CHAINED_LOOP;
      r.nextId = (uint16_t)id;
    } else {
      IdPlan plan = plans.count(id) ? plans[id] : IdPlan{"idle", {}};
      const Family &f = families[plan.family];
      c = familyClip(rig, f, plan.opts);
      if (f.busy) r.flags |= AR_BUSY;
      if (plan.opts.count("next")) r.nextId = (uint16_t)plan.opts["next"];
      if (plan.opts.count("flags")) r.flags |= (uint32_t)plan.opts["flags"];
      if (plan.opts.count("fade")) r.fadeFrames = (uint16_t)plan.opts["fade"];
      if (plan.opts.count("chain")) r.chainFadeFrames = (uint16_t)plan.opts["chain"];
    }
    if (id == ANIM_NEUTRAL || id == ANIM_STAND) r.flags |= AR_ALWAYS;
    if (!mirrorOf.count(id)) {
      members.push_back({name, encodeClip(c)});
      names.push_back({name, (uint8_t)(id % 3)});
    }
  }

  // Face tracks.
  std::vector<FaceTrack> tracks;
  for (auto &w : facel) {
    if (w[0] == "track" && w.size() == 3) {
      FaceTrack t;
      t.id = (uint16_t)std::atoi(w[1].c_str());
      t.duration = (uint16_t)std::atoi(w[2].c_str());
      tracks.push_back(t);
    } else if (w[0] == "frame" && !tracks.empty()) {
      std::vector<int16_t> v(30, 0);
      if (w.size() == 3 && w[1] == "fill") {
        v.assign(30, (int16_t)std::atoi(w[2].c_str()));
      } else {
        for (size_t i = 1; i < w.size() && i <= 30; ++i) v[i - 1] = (int16_t)std::atoi(w[i].c_str());
      }
      tracks.back().frames.push_back(v);
    }
  }
  if (!tracks.empty()) members.push_back({"!faces", encodeFaceBlock(tracks, 30)});

  out.moai = writeBig(members);
  appendCrcTrailer(out.moai);
  out.aiseqs = encodeRecords(records, names);
  appendCrcTrailer(out.aiseqs);
  return out;
}

bool writeBank(const BuiltBank &bank, const std::string &outDir, std::string *error) {
  for (auto &f : {std::make_pair(std::string("moai.viv"), &bank.moai), std::make_pair(std::string("aiseqs.tbi"), &bank.aiseqs)}) {
    std::string path = outDir + "/" + f.first, tmp = path + ".tmp";
    std::ofstream o(tmp, std::ios::binary);
    o.write((const char *)f.second->data(), (std::streamsize)f.second->size());
    o.close();
    if (!o || std::rename(tmp.c_str(), path.c_str()) != 0) {
      if (error) *error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

} // namespace animbuild
