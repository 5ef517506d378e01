// The scene archive (aiscript.viv): the scene table "sctable.sti" and one
// "<name>.sci" script per scene, assembled from content/present/scenes/
// (one NAME.txt per scene). The game's own checks pass on every script and
// on the table before the archive is written.
//
// A scene source: header lines, then "actors" and one or more "camera"
// sections of frame groups ("frame N" starts a group). '#' starts a comment.
//   group NAME (table group, 8 characters) | kind K | sub-kind S
//   | modes BITS (match-mode bits, default 0xFF) | frames N | team CODE
//   | anim NAME CLIP [mirror] (a scene animation naming a clip of moai.viv)
// Actor commands (ACTOR is G:P, group 0 or 1 and position 0..10, or ref):
//   play ACTOR DEG ANIM [START [BLEND]] | turn-rate ACTOR DEG | speed ACTOR X
//   | walk ACTOR X Z | snap ACTOR X Z | root-height ACTOR V | give-ball ACTOR
//   HELD | drop-ball ACTOR | park ACTOR | turn-to ACTOR DEG | lean ACTOR DEG
//   | face ACTOR ON | scene-flag ACTOR V | cue N | signal | stop | crowd
//   | whistle | stage N | ball-place X Y Z | ball-kick X Y Z FRAMES
//   | ball-pass X Y Z FRAMES;
//   "all G CMD ..." gives a command to the 11 actors of group G;
//   "row G walk|snap X Z DX DZ" places the 11 in a line (i x DX, i x DZ).
// Camera commands as in camrep.txt; objects: ball, ref, G:P.
// Points are pitch units relative to the scene's origin, as the script plays
// them mirrored to the scene's end of the pitch; a frame is 1/15 s.
#include "tools/data/databuild.h"

#include "mosk/cmn/big.h"
#include "pc/source/present/cutscene.h"
#include "pc/source/present/scenetable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace {

struct Scene {
  std::string name, group = "SCENE";
  int kind = -1, subKind = -1, frames = 0, team = 0;
  uint32_t modes = 0xFF;
  std::vector<std::pair<std::string, uint32_t>> anims;  // clip, flags
  std::map<std::string, int> animIndex;
  std::vector<uint8_t> actors;
  std::vector<std::vector<uint8_t>> cameras;
};

void put16(std::vector<uint8_t> &o, int64_t v)
{
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t> &o, uint32_t v)
{
  for (int i = 0; i < 4; i++)
    o.push_back(uint8_t(v >> 8 * i));
}

// An actor reference from its word: G:P or ref; objects also take ball.
bool reference(const std::string &w, bool object, std::vector<uint8_t> &o)
{
  if (w == "ref") {
    o.push_back(uint8_t(-1));
    o.push_back(0);
    return true;
  }
  if (object && w == "ball") {
    o.push_back(uint8_t(-2));
    o.push_back(0);
    return true;
  }
  int g = -1, p = -1;
  char tail = 0;
  if (std::sscanf(w.c_str(), "%d:%d%c", &g, &p, &tail) != 2 || g < 0 || g > 1 || p < 0 || p > 10)
    return false;
  o.push_back(uint8_t(g));
  o.push_back(uint8_t(p));
  return true;
}

// Operand kinds: p a point coordinate, d degrees 0..360, s signed degrees,
// u an unsigned word, f frames, a an animation name, x a speed (16.16, two
// words high half first), b a byte.
struct Op {
  int code;
  bool actor;
  const char *operands;
};

const std::map<std::string, Op> &actorOps()
{
  static const std::map<std::string, Op> ops = {
      {"play", {1, true, "da"}},          {"turn-rate", {2, true, "s"}},  {"speed", {3, true, "x"}},
      {"walk", {4, true, "pp"}},          {"snap", {5, true, "pp"}},      {"root-height", {8, true, "s"}},
      {"give-ball", {9, true, "u"}},      {"drop-ball", {10, true, ""}},  {"park", {11, true, ""}},
      {"turn-to", {12, true, "s"}},       {"lean", {13, true, "s"}},      {"face", {14, true, "u"}},
      {"scene-flag", {15, true, "u"}},    {"cue", {16, false, "u"}},      {"signal", {17, false, ""}},
      {"stop", {18, false, ""}},          {"crowd", {19, false, ""}},     {"whistle", {20, false, ""}},
      {"stage", {21, false, "u"}},        {"ball-place", {22, false, "ppp"}},
      {"ball-kick", {23, false, "pppf"}}, {"ball-pass", {24, false, "pppf"}}};
  return ops;
}

bool operands(const char *kinds, std::istringstream &in, const Scene &sc, std::vector<uint8_t> &o)
{
  for (const char *k = kinds; *k; k++) {
    int64_t v = 0;
    switch (*k) {
    case 'a': {
      std::string n;
      if (!(in >> n) || !sc.animIndex.count(n))
        return false;
      put16(o, sc.animIndex.at(n));
      // Start frame (in two-frame steps) and blend frames, optional.
      int64_t start = 0, blend = 4;
      std::string w;
      if (in >> w) {
        char *end = nullptr;
        start = std::strtoll(w.c_str(), &end, 0);
        if (*end || start < 0 || start > 255)
          return false;
        if (!db_number(in, 0, 255, &blend))
          return false;
      }
      o.push_back(uint8_t(start));
      o.push_back(uint8_t(blend));
      break;
    }
    case 'x': {
      double x = 0;
      std::string w;
      if (!(in >> w))
        return false;
      char *end = nullptr;
      x = std::strtod(w.c_str(), &end);
      if (*end || x < 0 || x > 32767)
        return false;
      const uint32_t f = uint32_t(std::lround(x * 65536));
      put16(o, f >> 16);
      put16(o, f & 0xFFFF);
      break;
    }
    case 'p':
    case 's':
      if (!db_number(in, -32768, 32767, &v))
        return false;
      put16(o, v);
      break;
    case 'd':
      if (!db_number(in, 0, 360, &v))
        return false;
      put16(o, v);
      break;
    default:
      if (!db_number(in, 0, 65535, &v))
        return false;
      put16(o, v);
      break;
    }
  }
  return true;
}

bool actorCommand(const std::string &op, const std::string &who, std::istringstream &in, const Scene &sc,
                  std::vector<uint8_t> &o)
{
  const auto it = actorOps().find(op);
  if (it == actorOps().end())
    return false;
  put16(o, it->second.code);
  if (it->second.actor && !reference(who, false, o))
    return false;
  return operands(it->second.operands, in, sc, o);
}

bool cameraCommand(const std::string &op, std::istringstream &in, std::vector<uint8_t> &o)
{
  static const std::map<std::string, std::pair<int, const char *>> kOps = {
      {"move", {25, "fppp"}},  {"place", {26, "ppp"}},  {"look-move", {27, "fppp"}}, {"look", {28, "ppp"}},
      {"fov-move", {29, "fd"}}, {"fov", {30, "d"}},      {"stop", {31, ""}},           {"follow", {32, "o"}},
      {"follow-side", {36, "ou"}}, {"unfollow", {33, ""}}, {"look-at", {34, "o"}},     {"look-through", {35, "ppp"}},
      {"look-offset", {37, "ppp"}}};
  const auto it = kOps.find(op);
  if (it == kOps.end())
    return false;
  put16(o, it->second.first);
  for (const char *k = it->second.second; *k; k++) {
    int64_t v = 0;
    if (*k == 'o') {
      std::string w;
      if (!(in >> w) || !reference(w, true, o))
        return false;
      continue;
    }
    const bool ok = *k == 'p' ? db_number(in, -32768, 32767, &v) : *k == 'd' ? db_number(in, 0, 360, &v) : db_number(in, 0, 65535, &v);
    if (!ok)
      return false;
    put16(o, v);
  }
  return true;
}

// A stream being assembled: its bytes and the open group's header.
struct Stream {
  std::vector<uint8_t> *bytes = nullptr;
  size_t groupAt = 0;
  int count = 0;
  int lastFrame = -1;
  void close()
  {
    if (bytes && count) {
      (*bytes)[groupAt + 2] = uint8_t(count);
      (*bytes)[groupAt + 3] = uint8_t(count >> 8);
    }
    count = 0;
  }
};

bool parse(const std::string &path, Scene *sc, std::string *why)
{
  std::ifstream f(path);
  if (!f) {
    *why = path + ": cannot be read";
    return false;
  }
  enum { HEADER, ACTORS, CAMERA } in = HEADER;
  Stream st;
  std::string line;
  int lineNo = 0;
  while (std::getline(f, line)) {
    lineNo++;
    if (const size_t hash = line.find('#'); hash != std::string::npos)
      line.resize(hash);
    std::istringstream words(line);
    std::string w;
    if (!(words >> w))
      continue;
    bool ok = true;
    int64_t v = 0;
    if (w == "actors" && in == HEADER) {
      in = ACTORS;
      st = Stream{&sc->actors};
    } else if (w == "camera" && in != HEADER) {
      st.close();
      sc->cameras.emplace_back();
      in = CAMERA;
      st = Stream{&sc->cameras.back()};
    } else if (w == "frame" && in != HEADER) {
      st.close();
      // Groups stand in frame order: a later group of an earlier frame would
      // hold back the rest of the stream for ever.
      ok = db_number(words, 0, 32767, &v) && v > st.lastFrame;
      st.lastFrame = int(v);
      st.groupAt = st.bytes->size();
      put16(*st.bytes, v);
      put16(*st.bytes, 0);
    } else if (in == HEADER) {
      if (w == "group") {
        ok = bool(words >> sc->group) && sc->group.size() <= 8;
      } else if (w == "kind") {
        ok = db_number(words, 0, SCENE_KINDS - 1, &v);
        sc->kind = int(v);
      } else if (w == "sub-kind") {
        ok = db_number(words, 0, SCENE_SUBKINDS - 1, &v);
        sc->subKind = int(v);
      } else if (w == "modes") {
        ok = db_number(words, 1, 0xFFFFFF, &v);
        sc->modes = uint32_t(v);
      } else if (w == "frames") {
        ok = db_number(words, 1, 32767, &v);
        sc->frames = int(v);
      } else if (w == "team") {
        ok = db_number(words, 0, 11, &v);
        sc->team = int(v);
      } else if (w == "anim") {
        std::string n, clip, m;
        int id = -1;
        char tail = 0;
        ok = bool(words >> n >> clip) && !sc->animIndex.count(n) &&
             std::sscanf(clip.c_str(), "a%3d%c", &id, &tail) == 1 && clip.size() == 4 && id >= 0 && id < 437;
        const bool mirror = ok && bool(words >> m) && m == "mirror";
        ok = ok && (m.empty() || mirror);
        sc->animIndex[n] = int(sc->anims.size());
        sc->anims.push_back({clip, mirror ? 0x8000u : 0u});
      } else
        ok = false;
    } else if (st.groupAt >= st.bytes->size() && st.bytes->empty()) {
      ok = false;  // a command before the first frame
    } else if (in == CAMERA) {
      ok = cameraCommand(w, words, *st.bytes);
      st.count++;
    } else if (w == "all" || w == "row") {
      int64_t g = 0;
      std::string op;
      ok = db_number(words, 0, 1, &g) && bool(words >> op);
      std::string rest;
      std::getline(words, rest);
      int64_t x = 0, z = 0, dx = 0, dz = 0;
      if (ok && w == "row") {
        std::istringstream r(rest);
        ok = (op == "walk" || op == "snap") && db_number(r, -32768, 32767, &x) && db_number(r, -32768, 32767, &z) &&
             db_number(r, -32768, 32767, &dx) && db_number(r, -32768, 32767, &dz);
      }
      for (int i = 0; ok && i < 11; i++) {
        const std::string who = std::to_string(g) + ":" + std::to_string(i);
        std::istringstream args(w == "row" ? std::to_string(x + i * dx) + " " + std::to_string(z + i * dz) : rest);
        ok = actorCommand(op, who, args, *sc, *st.bytes);
        std::string extra;
        ok = ok && !(args >> extra);
        st.count++;
      }
    } else {
      const auto it = actorOps().find(w);
      std::string who;
      if (it != actorOps().end() && it->second.actor)
        ok = bool(words >> who);
      ok = ok && actorCommand(w, who, words, *sc, *st.bytes);
      st.count++;
    }
    std::string rest;
    if (!ok || (words >> rest)) {
      *why = path + ":" + std::to_string(lineNo) + ": cannot read \"" + line + "\"";
      return false;
    }
  }
  st.close();
  if (sc->kind < 0 || sc->subKind < 0 || sc->frames == 0) {
    *why = path + ": kind, sub-kind and frames are needed";
    return false;
  }
  if (sc->cameras.empty()) {
    *why = path + ": no camera";
    return false;
  }
  return true;
}

// The table's bits of a kind and sub-kind, as the scene choice asks for them.
uint32_t kindBits(int kind)
{
  if (kind < 16)
    return 1u << kind;
  return kind == 16 ? 0x10000000u : kind == 17 ? 0x20000000u : 0x40000000u;
}

uint32_t subKindBits(int kind, int sub)
{
  if (kind == 8) {
    static const uint32_t kGoal[11] = {0x4000000, 0x2000000, 0x1000000, 0x10000,  0x20000, 0x40000,
                                       0x80000,   0x100000,  0x200000,  0x400000, 0x800000};
    return kGoal[sub];
  }
  return 0x10000u << sub;
}

std::vector<uint8_t> script(const Scene &sc)
{
  std::vector<uint8_t> o;
  put16(o, sc.kind);
  put16(o, sc.subKind);
  o.resize(12, 0);
  put32(o, SCENE_VERSION);
  put16(o, sc.frames);
  put16(o, 0);
  put16(o, int64_t(sc.anims.size()));
  put16(o, int64_t(sc.cameras.size()));
  put16(o, int64_t(sc.actors.size()));
  o.push_back(uint8_t(sc.team));
  o.push_back(0);
  o.resize(SCENE_HEADER_BYTES, 0);  // the address words
  for (const auto &a : sc.anims) {
    put32(o, 0);
    put32(o, a.second);
    char name[12] = {};
    std::memcpy(name, a.first.data(), std::min<size_t>(a.first.size(), 11));
    o.insert(o.end(), name, name + 12);
  }
  o.resize(o.size() + 4 * sc.cameras.size(), 0);
  o.insert(o.end(), sc.actors.begin(), sc.actors.end());
  for (const auto &c : sc.cameras) {
    put16(o, int64_t(c.size() + 2));
    o.insert(o.end(), c.begin(), c.end());
  }
  return o;
}

void putName(std::vector<uint8_t> &o, const std::string &n)
{
  char b[16] = {};
  std::memcpy(b, n.data(), std::min<size_t>(n.size(), 15));
  o.insert(o.end(), b, b + 16);
}

} // namespace

int db_stage_scenes(const BuildContext &ctx)
{
  const std::string folder = ctx.content + "/present/scenes";
  std::vector<std::string> files = db_listfiles(folder);
  std::sort(files.begin(), files.end());
  std::vector<Scene> scenes;
  std::string why;
  for (const std::string &file : files) {
    if (file.size() < 5 || file.substr(file.size() - 4) != ".txt")
      continue;
    Scene sc;
    sc.name = file.substr(0, file.size() - 4);
    if (const size_t slash = sc.name.find_last_of('/'); slash != std::string::npos)
      sc.name = sc.name.substr(slash + 1);
    if (sc.name.empty() || sc.name.size() > 8) {
      std::fprintf(stderr, "databuild: scenes: %s: a scene's name has 1 to 8 characters\n", file.c_str());
      return 1;
    }
    const std::string path = folder + "/" + file;
    if (!parse(path, &sc, &why)) {
      std::fprintf(stderr, "databuild: scenes: %s\n", why.c_str());
      return 1;
    }
    scenes.push_back(std::move(sc));
  }
  if (scenes.empty() || scenes.size() > SCENE_TABLE_MAX) {
    std::fprintf(stderr, "databuild: scenes: %s: 1 to %d scenes are needed\n", folder.c_str(), SCENE_TABLE_MAX);
    return 1;
  }
  std::vector<uint8_t> table;
  put32(table, uint32_t(scenes.size()));
  std::vector<std::vector<uint8_t>> scripts;
  std::vector<std::string> names;
  for (const Scene &sc : scenes) {
    putName(table, sc.name);
    put32(table, kindBits(sc.kind));
    put32(table, subKindBits(sc.kind, sc.subKind));
    put32(table, sc.modes);
    putName(table, sc.group);
    scripts.push_back(script(sc));
    if (const int bad = CutScene_checkScript(scripts.back().data(), scripts.back().size())) {
      std::fprintf(stderr, "databuild: scenes: %s/%s.txt: the script is refused (%d)\n", folder.c_str(),
                   sc.name.c_str(), bad);
      return 1;
    }
    names.push_back(sc.name + ".sci");
  }
  if (!SceneTable_check(table, &why)) {
    std::fprintf(stderr, "databuild: scenes: sctable.sti: %s\n", why.c_str());
    return 1;
  }
  std::vector<BigMember> members;
  members.push_back({"sctable.sti", table.data(), uint32_t(table.size())});
  for (size_t i = 0; i < scripts.size(); i++)
    members.push_back({names[i].c_str(), scripts[i].data(), uint32_t(scripts[i].size())});
  std::vector<uint8_t> archive;
  if (!BIG_write(members.data(), int(members.size()), 0, archive)) {
    std::fprintf(stderr, "databuild: scenes: the archive cannot be written\n");
    return 1;
  }
  int perKind[SCENE_KINDS] = {};
  for (const Scene &sc : scenes)
    perKind[sc.kind]++;
  std::printf("scenes %zu:", scenes.size());
  for (int k = 0; k < SCENE_KINDS; k++)
    if (perKind[k])
      std::printf(" kind %d x%d", k, perKind[k]);
  std::printf("\n");
  return db_writefile(ctx.out + "/data/cmn/be/aiscript.viv", archive) ? 0 : 1;
}
