// The animation bank checker: see bank_check.h.
#include "host/host_file.h"
#include "tools/animbuild/bank_check.h"

#include "mosk/cmn/mem.h"
#include "pc/source/players/animate.h"
#include "tools/animbuild/clip_encode.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace animbuild {
namespace {

constexpr double kReachPlan = 38;   // a kick connects within 38 of the ball
constexpr double kReachHeight = 200;
constexpr double kReachDive = 90;
constexpr double kReachTackle = 64;
constexpr double kFootContactHeight = 30;
constexpr double kAnkleGround = 3;  // ankle height of a flat foot
constexpr double kFootSlack = 2.5;
constexpr double kMirrorSlack = 2.0;
constexpr double kLoopSlack = 2;    // channel units (1/16 or 1/256)
constexpr double kBallRadius = 8;
constexpr double kGroundSlack = 2;  // no joint lower than this below the ground
constexpr double kSlidePerFrame = 1;  // planted foot's drift per frame
constexpr double kTargetSlack = 6;  // asked contact height and reach
constexpr int kMinDistinctClips = 150;
constexpr int kMinCycleTurn = 8;
constexpr int kPhasePeak = 14000;   // of 16384: the phase's sine near its peaks    // root turn of a turning cycle (1024 a turn)

// The ball's body segments (joint pairs and radii) and the part each is.
struct Segment {
  int a, b;
  double radius;
  const char *part;
};
const Segment kSegments[13] = {
    {3, 2, 6.90, "head"},  {2, 1, 11.29, "chest"}, {1, 0, 11.29, "chest"}, {4, 5, 4.39, "hands"},
    {5, 6, 3.76, "hands"}, {7, 8, 4.39, "hands"},  {8, 9, 3.76, "hands"},  {0, 10, 6.90, "thigh"},
    {10, 11, 5.64, "thigh"}, {11, 12, 5.64, "foot"}, {0, 13, 6.90, "thigh"}, {13, 14, 5.64, "thigh"},
    {14, 15, 5.64, "foot"},
};

// The goalkeeper's save entries whose two sides are separate records: the
// second side is the first one's mirror.
const int kSavePairs[][2] = {{133, 134}, {163, 164}, {158, 159}, {160, 161}, {151, 152}, {149, 150},
                             {173, 174}, {144, 145}, {142, 143}, {99, 100},  {117, 118}, {127, 128},
                             {109, 110}, {113, 114}, {107, 108}, {119, 120}, {175, 176}, {125, 126},
                             {101, 102}, {115, 116}, {121, 122}, {123, 124}, {111, 112}, {103, 104},
                             {105, 106}, {391, 392}, {386, 387}};

std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *f, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, f);
  std::vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return buf;
}

int16_t rd16(const uint8_t *p) { return (int16_t)(uint16_t)(p[0] | (p[1] << 8)); }

double whole(int32_t v) { return v / 65536.0; }

struct P3 {
  double x, y, z;
};
P3 bonePos(const BoneMatrix &m) { return {whole(m.t[0]), whole(m.t[1]), whole(m.t[2])}; }

double segmentDistance(P3 p, P3 a, P3 b) {
  double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  double l2 = ux * ux + uy * uy + uz * uz;
  double t = l2 > 0 ? ((p.x - a.x) * ux + (p.y - a.y) * uy + (p.z - a.z) * uz) / l2 : 0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  double dx = p.x - (a.x + t * ux), dy = p.y - (a.y + t * uy), dz = p.z - (a.z + t * uz);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void bonesAt(ClipRecord *c, int32_t time, int mirror, BoneMatrix out[SKELETON_BONES]) {
  Pose pose;
  Point3 origin{0, 0, 0};
  Motion_bonesAtTime(c, &origin, time, mirror, 0, out, &pose);
}

// The same with the root's travel eased between its keys, as a playing
// layer moves it (the probe above takes each key's root as it stands).
void bonesAtEased(ClipRecord *c, int32_t time, BoneMatrix out[SKELETON_BONES]) {
  bonesAt(c, time, 0, out);
  int half = Clip_u16(c->header, 14) & 1;
  int32_t step = 512 << half;
  int32_t t0 = time / step * step;
  if (t0 == time || t0 + step > Motion_clipLength(c)) return;
  Point3 a, b;
  Motion_keyRootPoint(c, t0, 0, &a);
  Motion_keyRootPoint(c, t0 + step, 0, &b);
  double f = (double)(time - t0) / step;
  int32_t dx = (int32_t)std::lround((b.x - a.x) * f), dz = (int32_t)std::lround((b.z - a.z) * f);
  for (int k = 0; k < SKELETON_BONES; ++k) {
    out[k].t[0] += dx;
    out[k].t[2] += dz;
  }
}

uint64_t clipHash(const ClipRecord *c) {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t i = 0; i < c->dataSize; ++i) h = (h ^ c->header[i]) * 1099511628211ull;
  return h ^ c->dataSize;
}

} // namespace

namespace {

// The motion measures of the bank: lowest joints, planted feet, turning
// cycles, save mirrors and how many distinct clips the records play.
void measureMotion(CheckReport &rep, const std::map<ClipRecord *, std::vector<int>> &users,
                   const std::vector<RecordRole> *roles) {
  double lowest = 1e9, worstSlide = 0;
  int lowestId = -1, slideId = -1;
  for (auto &u : users) {
    ClipRecord *c = u.first;
    if (!c->header) continue;
    int id = u.second.front();
    int len = Motion_clipLength(c);
    // Lowest joint over every frame.
    double low = 1e9;
    for (int t = 0; t <= len; t += 256) {
      BoneMatrix m[SKELETON_BONES];
      bonesAt(c, t, 0, m);
      for (int b = 0; b < SKELETON_BONES; ++b) low = std::min(low, whole(m[b].t[1]));
    }
    if (low < lowest) lowest = low, lowestId = id;
    if (low < -kGroundSlack) rep.problems.push_back(fmt("clip %.9s: a joint %.1f below the ground", c->name, -low));
    // Planted feet of cycles: a foot tagged on the ground at both keys of
    // a frame stays where it is.
    AnimRecord *r = Animate_record(id);
    if (!(r->flags & AR_CYCLE) || len == 0) {
      rep.lines.push_back(fmt("clip %.9s: lowest joint %.1f", c->name, low));
      continue;
    }
    int half = Clip_u16(c->header, 14) & 1;
    double slide = 0;
    for (int f = 0; f + 1 <= len / 256; ++f) {
      int k = (f * 256) >> (9 + half);
      uint32_t t0 = (uint16_t)rd16(Motion_keyFrameRecord(c, k) + 2), t1 = (uint16_t)rd16(Motion_keyFrameRecord(c, k + 1) + 2);
      uint32_t planted = t0 & t1 & 6;
      if (!planted) continue;
      BoneMatrix a[SKELETON_BONES], b[SKELETON_BONES];
      bonesAtEased(c, f * 256, a);
      bonesAtEased(c, (f + 1) * 256, b);
      for (int s = 0; s < 2; ++s) {
        if (!(planted & (2u << s))) continue;
        int j = s == 0 ? 12 : 15;
        slide = std::max(slide, std::hypot(whole(b[j].t[0] - a[j].t[0]), whole(b[j].t[2] - a[j].t[2])));
      }
    }
    rep.lines.push_back(fmt("clip %.9s: lowest joint %.1f, planted-foot slide %.2f a frame", c->name, low, slide));
    if (slide > worstSlide) worstSlide = slide, slideId = id;
    if (slide > kSlidePerFrame)
      rep.problems.push_back(fmt("id %d: planted foot slides %.2f in a frame", id, slide));
  }
  rep.lines.push_back(fmt("lowest joint %.1f (id %d); worst planted-foot slide %.2f a frame (id %d)", lowest, lowestId,
                          worstSlide, slideId));

  // Turning cycles turn the root towards their side; straight ones do not.
  std::set<int> seen, straight;
  for (int s = 0; s < 8; ++s)
    for (int band = 0; band < 11; ++band) straight.insert(Animate_cycleIds[0][s][band]);
  for (int t = 0; t < 3; ++t)
    for (int s = 0; s < 8; ++s)
      for (int band = 1; band < 11; ++band) {
        int id = Animate_cycleIds[t][s][band];
        if (t > 0 && straight.count(id)) continue;  // a straight cycle serving a turn
        if (!seen.insert(id).second) continue;  // first table that has it
        AnimRecord *r = Animate_record(id);
        if (!r || !r->clip || !r->clip->header) continue;
        int m = (r->flags & AR_MIRROR) ? 1 : 0;
        int turn = Motion_keyAngle(r->clip, Motion_clipLength(r->clip) / 2, m);
        bool ok = t == 0 ? turn == 0 : t == 1 ? turn <= -kMinCycleTurn : turn >= kMinCycleTurn;
        if (t > 0) rep.lines.push_back(fmt("turning cycle %3d (%s) root turn %d", id, t == 1 ? "left" : "right", turn));
        if (!ok)
          rep.problems.push_back(fmt("id %d: %s cycle with a root turn of %d", id,
                                     t == 0 ? "straight" : t == 1 ? "left-turning" : "right-turning", turn));
      }

  // Save entries with two records: the second plays the first's clip mirrored.
  for (auto &pr : kSavePairs) {
    AnimRecord *a = Animate_record(pr[0]), *b = Animate_record(pr[1]);
    if (!a || !b) continue;
    if (a->clip != b->clip || ((a->flags ^ b->flags) & AR_MIRROR) == 0)
      rep.problems.push_back(fmt("save pair %d/%d: not one clip played plain and mirrored", pr[0], pr[1]));
  }

  // Distinct clips and the roles each one serves.
  std::map<uint64_t, std::vector<int>> byContent;
  for (auto &u : users)
    if (u.first->header)
      for (int id : u.second) byContent[clipHash(u.first)].push_back(id);
  size_t most = 0;
  int mostId = -1;
  for (auto &bc : byContent) {
    if (bc.second.size() > most) most = bc.second.size(), mostId = bc.second.front();
    if (!roles) continue;
    std::set<std::string> rs;
    for (int id : bc.second) rs.insert((*roles)[(size_t)id].role);
    if (rs.size() > 1) {
      std::string list;
      for (auto &x : rs) list += " " + x;
      rep.problems.push_back(fmt("id %d: its clip serves records of the roles%s", bc.second.front(), list.c_str()));
    }
  }
  rep.lines.push_back(fmt("%zu distinct clips; at most %zu records share one (id %d's)", byContent.size(), most, mostId));
  if ((int)byContent.size() < kMinDistinctClips)
    rep.problems.push_back(fmt("only %zu distinct clips (at least %d)", byContent.size(), kMinDistinctClips));
}

} // namespace

bool readFile(const std::string &path, std::vector<uint8_t> &out) {
  std::string why;
  if (HOST_readwhole(path.c_str(), size_t(1) << 26, &out, &why)) return true;
  std::fprintf(stderr, "%s\n", why.c_str());
  return false;
}

CheckReport checkBank(const std::vector<uint8_t> &moaiFile, const std::vector<uint8_t> &aiseqsFile,
                      const std::vector<RecordRole> *roles) {
  if (roles && roles->size() != (size_t)ANIM_RECORDS) roles = nullptr;
  CheckReport rep;
  if (!MEM_heaps[0]) MEM_initdefault();  // the game's loaders take their blocks from the library heap
  std::vector<uint8_t> moai(moaiFile.begin(), moaiFile.begin() + (long)sizeWithoutTrailer(moaiFile));
  std::vector<uint8_t> aiseqs(aiseqsFile.begin(), aiseqsFile.begin() + (long)sizeWithoutTrailer(aiseqsFile));
  if (moai.size() == moaiFile.size()) rep.problems.push_back("moai.viv: no valid integrity trailer");
  if (aiseqs.size() == aiseqsFile.size()) rep.problems.push_back("aiseqs.tbi: no valid integrity trailer");
  Animate_initMatch(moai.data(), (uint32_t)moai.size(), nullptr, 0, aiseqs.data(), (uint32_t)aiseqs.size(), 0,
                    nullptr);
  rep.total = ANIM_RECORDS;
  if (!Animate_record(0)) {
    rep.problems.push_back("records block refused");
    return rep;
  }
  // Every clip of the bank attached (none refused by the loader's checks,
  // so packed clips fit the decode buffer).
  ClipRecord *table = Animate_clipTable();
  for (int i = 0; table && table[i].name[0]; ++i)
    if (!table[i].header) rep.problems.push_back(fmt("clip %.9s: not in the bank or refused at load", table[i].name));
  ClipRecord *ref = Motion_findClip("AAAAAA");
  if (!ref || !ref->header) rep.problems.push_back("reference clip AAAAAA missing");

  std::map<ClipRecord *, std::vector<int>> users;
  for (int id = 0; id < ANIM_RECORDS; ++id) {
    AnimRecord *r = Animate_record(id);
    int res = Animate_resolveId(id);
    bool own = res == id && r->clip && r->clip->header;
    if (own) ++rep.resolved;
    else rep.problems.push_back(fmt("id %d: resolves to %d, not a clip of its own", id, res));
    if (r->clip) users[r->clip].push_back(id);
    if (!own) {
      rep.lines.push_back(fmt("%3d unresolved", id));
      continue;
    }
    int len = Animate_lengthOf(id), ws = Animate_windowStart(id), we = Animate_windowEnd(id),
        st = Animate_strikeFrame(id);
    std::string line = fmt("%3d %-9.9s len %3d ws %3d rel %3d strike %3d", id, r->clip->name, len, ws, we, st);
    if (st >= 0) {
      int32_t dRoot = 0, dir = 0;
      Animate_measureSpan(id, 0, AF_STRIKE, 0, 1, &dRoot, &dir);
      Point3 root, ball;
      int m = (r->flags & AR_MIRROR) ? 1 : 0;
      Motion_keyRootPoint(r->clip, st * 256, m, &root);
      Motion_keyBallPoint(r->clip, st * 256, m, &ball);
      double plan = std::hypot(whole(ball.x - root.x), whole(ball.z - root.z));
      double h = whole(ball.y);
      line += fmt(" contact (%.1f %.1f %.1f) plan %.1f", whole(ball.x - root.x), h, whole(ball.z - root.z), plan);
      // The body part nearest the ball's centre at the strike.
      BoneMatrix mats[SKELETON_BONES];
      bonesAt(r->clip, st * 256, m, mats);
      P3 centre{whole(ball.x), whole(ball.y) + kBallRadius, whole(ball.z)};
      int best = 0;
      double bestGap = 1e9, bestDist = 0;
      for (int i = 0; i < 13; ++i) {
        double d = segmentDistance(centre, bonePos(mats[kSegments[i].a]), bonePos(mats[kSegments[i].b]));
        if (d - kSegments[i].radius < bestGap) {
          bestGap = d - kSegments[i].radius;
          best = i;
          bestDist = d;
        }
      }
      const Segment &sg = kSegments[best];
      // A kick's foot connects only within kReachPlan of the root; hands and
      // head reach as far as a dive. Without roles the nearest body part
      // tells, and a foot may be a tackle's, which reaches further.
      const RecordRole *role = roles ? &(*roles)[(size_t)id] : nullptr;
      std::string part = role && !role->part.empty() ? role->part : sg.part;
      bool feet = part == "foot" || (part == "thigh" && h < kFootContactHeight);
      double reach = role && !std::isnan(role->reach) ? role->reach
                     : feet                           ? (role ? kReachPlan : kReachTackle)
                                                      : kReachDive;
      if (plan > reach) rep.problems.push_back(fmt("id %d: strike contact %.1f from the root in plan", id, plan));
      if (h < 0 || h > kReachHeight) rep.problems.push_back(fmt("id %d: strike contact height %.1f", id, h));
      if (we >= 0 && we < ws) rep.problems.push_back(fmt("id %d: release before the window opens", id));
      // A one-shot chains into its follow-up on the first frame event that
      // finds fewer frames left than its chain fade: when that is the window's
      // opening, the follow-up replaces the clip before its release and the
      // kick it carries never meets the ball.
      if (ws >= 0 && we >= 0 && !(r->flags & AR_CYCLE) && len - ws < r->chainFadeFrames)
        rep.problems.push_back(fmt("id %d: the follow-up starts before the release (%d frames left at the window, "
                                   "chain fade %d)", id, len - ws, r->chainFadeFrames));
      line += fmt(" nearest %d-%d (%s) at %.1f", sg.a, sg.b, sg.part, bestDist);
      if (role && !role->part.empty()) {
        if (role->part != sg.part)
          rep.problems.push_back(fmt("id %d (%s): the ball meets the %s at the strike, not the %s", id, role->role.c_str(),
                                     sg.part, role->part.c_str()));
        else if (bestDist > kBallRadius + sg.radius)
          rep.problems.push_back(fmt("id %d (%s): the ball is %.1f from the %s at the strike", id, role->role.c_str(),
                                     bestDist, sg.part));
        if (!std::isnan(role->height) && std::fabs(centre.y - role->height) > kTargetSlack)
          rep.problems.push_back(fmt("id %d (%s): contact at height %.1f, asked %.0f", id, role->role.c_str(), centre.y,
                                     role->height));
        if (!std::isnan(role->across) && std::fabs(centre.x - role->across) > kTargetSlack)
          rep.problems.push_back(fmt("id %d (%s): contact %.1f across, asked %.0f", id, role->role.c_str(), centre.x,
                                     role->across));
      }
    }
    rep.lines.push_back(line);

    // Foot-contact tags: the tagged foot's ankle is at ground height.
    const uint8_t *h = r->clip->header;
    int keys = Clip_u16(h, 6);
    int half = Clip_u16(h, 14) & 1;
    int m = (r->flags & AR_MIRROR) ? 1 : 0;
    for (int k = 0; k < keys; ++k) {
      const uint8_t *rec = Motion_keyFrameRecord(r->clip, k);
      uint32_t tag = (uint16_t)rd16(rec + 2);
      if (m) tag = Skeleton_mirrorTag(tag);
      if (!(tag & 6)) continue;
      BoneMatrix mats[SKELETON_BONES];
      Pose pose;
      Point3 origin{0, 0, 0};
      Motion_bonesAtTime(r->clip, &origin, (k * 512) << half, m, 0, mats, &pose);
      for (int s = 0; s < 2; ++s) {
        if (!(tag & (2u << s))) continue;
        double y = whole(mats[s == 0 ? 12 : 15].t[1]);
        if (std::fabs(y - kAnkleGround) > kFootSlack) {
          rep.problems.push_back(fmt("id %d key %d: foot %d tagged on the ground at height %.1f", id, k, s, y));
          break;
        }
      }
    }
    // Cycles loop without a jump: the last key's pose is the first's.
    if ((r->flags & AR_CYCLE) && keys > 1) {
      const uint8_t *a = Motion_keyFrameRecord(r->clip, 0), *b = Motion_keyFrameRecord(r->clip, keys - 1);
      FrameRing ring{};
      ring.clipId = -1;
      Motion_bindFrameRing(&ring, r->clip);
      a = Motion_fetchFrame(&ring, 0);
      std::vector<int16_t> first;
      for (int c = 9; c < Clip_u16(h, 16); ++c) first.push_back(rd16(a + 20 + 2 * (c - 9)));
      if (rd16(a + 2) != rd16(b + 2) || rd16(a + 6) != rd16(b + 6))
        rep.problems.push_back(fmt("id %d: cycle's last key differs from its first in tag or phase", id));
      // The phase goes once round the cycle: its sine reaches both peaks.
      int hi = -32768, lo = 32767;
      for (int k = 0; k < keys; ++k) {
        int ph = rd16(Motion_keyFrameRecord(r->clip, k) + 6);
        hi = std::max(hi, ph);
        lo = std::min(lo, ph);
      }
      if (hi < kPhasePeak || lo > -kPhasePeak) rep.problems.push_back(fmt("id %d: cycle phase spans only %d..%d", id, lo, hi));
      b = Motion_fetchFrame(&ring, keys - 1);
      for (int c = 9; c < Clip_u16(h, 16); ++c)
        if (std::abs(rd16(b + 20 + 2 * (c - 9)) - first[(size_t)(c - 9)]) > kLoopSlack) {
          rep.problems.push_back(fmt("id %d: cycle jumps at the loop (channel %d)", id, c));
          break;
        }
    }
  }
  measureMotion(rep, users, roles);
  // Mirror pairs: the mirrored record's bones are the reflection of its
  // partner's, bone for mirror bone.
  for (auto &u : users) {
    if (u.second.size() < 2 || !u.first->header) continue;
    int plain = -1, mirrored = -1;
    for (int id : u.second) (Animate_record(id)->flags & AR_MIRROR ? mirrored : plain) = id;
    if (plain < 0 || mirrored < 0) {
      rep.problems.push_back(fmt("clip %.9s: shared by records that are not a mirror pair", u.first->name));
      continue;
    }
    ClipRecord *c = u.first;
    int len = Motion_clipLength(c);
    for (int t = 0; t <= len; t += 512) {
      BoneMatrix a[SKELETON_BONES], b[SKELETON_BONES];
      Pose pa, pb;
      Point3 o{0, 0, 0};
      Motion_bonesAtTime(c, &o, t, 0, 0, a, &pa);
      Motion_bonesAtTime(c, &o, t, 1, 0, b, &pb);
      for (int k = 0; k < SKELETON_BONES; ++k) {
        const BoneMatrix &x = a[k], &y = b[Skeleton_mirror[k]];
        double e = std::fabs(whole(x.t[0]) + whole(y.t[0])) + std::fabs(whole(x.t[1]) - whole(y.t[1])) +
                   std::fabs(whole(x.t[2]) - whole(y.t[2]));
        if (e > kMirrorSlack) {
          rep.problems.push_back(fmt("ids %d/%d: mirror not symmetric at time %d bone %d (%.1f)", plain, mirrored, t, k, e));
          t = len + 1;
          break;
        }
      }
    }
  }
  // Every id the cycle choice can play is a locomotion cycle: while it plays
  // the locomotion moves and turns the body. A clip driven by its own root
  // would hold a still root in place while the runner still has ground to
  // cover.
  std::set<int> chosen{Animate_resolveId(ANIM_STAND_NEAR)};
  for (int t = 0; t < 3; ++t)
    for (int s = 0; s < 8; ++s)
      for (int band = 0; band < 11; ++band) chosen.insert(Animate_cycleIds[t][s][band]);
  const uint32_t locomotion = AR_CYCLE | AR_TURNING | AR_LOCO_POSITION;
  for (int id : chosen) {
    const AnimRecord *r = Animate_record(id);
    if (r && (r->flags & locomotion) != locomotion)
      rep.problems.push_back(fmt("id %d: chosen as a locomotion cycle but has flags 0x%x", id, (unsigned)r->flags));
  }
  // Gait speeds (units per frame) rise from walk to sprint, each inside the
  // speed columns that choose its band, and stay inside the locomotion caps
  // of their gait: 12 forwards, 5 sideways and backwards.
  static const int kBandOfSpeed[18] = {0, 1, 1, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
  const char *names[11] = {"stand", "walk", "jog", "run", "sprint", "back", "back+", "right", "right+", "left", "left+"};
  double prev = 0;
  for (int band = 1; band <= 10; ++band) {
    double v = Animate_naturalSpeed[0][band] / 2048.0;
    rep.lines.push_back(fmt("gait %-6s id %3d natural speed %.3f", names[band], Animate_cycleIds[0][0][band], v));
    double cap = band <= 4 ? 12.0 : 5.0;
    if (v <= 0 || v > cap) rep.problems.push_back(fmt("gait %s: speed %.3f outside (0, %.0f]", names[band], v, cap));
    if (band <= 4) {
      if (v <= prev) rep.problems.push_back(fmt("gait %s: speed %.3f does not rise above %.3f", names[band], v, prev));
      int col = (int)std::lround(v);
      if (col > 17) col = 17;
      if (kBandOfSpeed[col] != band)
        rep.problems.push_back(fmt("gait %s: speed %.3f chooses band %d", names[band], v, kBandOfSpeed[col]));
      prev = v;
    }
  }
  // The dribbling variants (rows 0-4) carry the ball with them: the touch
  // rolls it to where the foot is when the action window opens, so a clip
  // without a window could not take the ball along.
  for (int row = 0; row <= 4; ++row)
    for (int col = 0; col < 11; ++col) {
      const int id = Animate_variantIds[row][col];
      if (id != ANIM_NONE && Animate_windowStart(id) < 0)
        rep.problems.push_back(fmt("id %d: a dribbling variant (row %d) without an action window", id, row));
    }
  Animate_shutdown();
  return rep;
}

} // namespace animbuild
