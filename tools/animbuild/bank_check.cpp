// The animation bank checker: see bank_check.h.
#include "tools/animbuild/bank_check.h"

#include "mosk/cmn/mem.h"
#include "pc/source/players/animate.h"
#include "tools/animbuild/clip_encode.h"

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
constexpr double kFootContactHeight = 30;
constexpr double kAnkleGround = 3;  // ankle height of a flat foot
constexpr double kFootSlack = 2.5;
constexpr double kMirrorSlack = 2.0;
constexpr double kLoopSlack = 2;    // channel units (1/16 or 1/256)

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

} // namespace

bool readFile(const std::string &path, std::vector<uint8_t> &out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

CheckReport checkBank(const std::vector<uint8_t> &moaiFile, const std::vector<uint8_t> &aiseqsFile) {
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
      // Contacts near the ground are the feet's: a kick connects only within
      // kReachPlan; higher contacts (hands, head) reach as far as a dive.
      double reach = h < kFootContactHeight ? kReachPlan : kReachDive;
      if (plan > reach) rep.problems.push_back(fmt("id %d: strike contact %.1f from the root in plan", id, plan));
      if (h < 0 || h > kReachHeight) rep.problems.push_back(fmt("id %d: strike contact height %.1f", id, h));
      if (we >= 0 && we < ws) rep.problems.push_back(fmt("id %d: release before the window opens", id));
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
      b = Motion_fetchFrame(&ring, keys - 1);
      for (int c = 9; c < Clip_u16(h, 16); ++c)
        if (std::abs(rd16(b + 20 + 2 * (c - 9)) - first[(size_t)(c - 9)]) > kLoopSlack) {
          rep.problems.push_back(fmt("id %d: cycle jumps at the loop (channel %d)", id, c));
          break;
        }
    }
  }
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
  Animate_shutdown();
  return rep;
}

} // namespace animbuild
