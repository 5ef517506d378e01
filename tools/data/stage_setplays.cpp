// The set-play stage: "stplay.dti", the archive of the match's rehearsed
// routines, compiled from content/setplays. routines.txt describes each
// routine readably (paths, the master track and the player tracks);
// entries.txt names the routine of every variant of the 18 entries. Each
// entry is written in the game's little-endian script layout, packed, and
// the archive carries the CRC trailer the data-file loader checks. The same
// routines, projected onto the set-pieces screens' pitch diagram, become
// their preview files (setplay_preview.cpp, from previews.txt).
//
// routines.txt, one statement a line ('#' starts a comment):
//   routine NAME
//   sides FLAGS reference CODE        side flags and the deciding point
//   path NAME                         absolute waypoints follow:
//     at ORIGIN DX DZ                 the origin's point plus (dx, dz)
//     polar ORIGIN TOWARD DIST ANGLE  dist from the origin, angle off TOWARD
//   master                            the master track's steps follow
//   track position PATH [other] [busy] [hold]   a role by start position
//   track player CODE [other] [busy] [hold]     a role by player code
//   steps: walk PATH [curve A] [keep] | raise MASK | waitsig MASK |
//     flags F SET | end | release | done | waittracks T... |
//     callback SLOT SET | wait TICKS | motion SET CLEAR SPEED
#include "tools/data/databuild.h"
#include "tools/data/setplay_preview.h"

#include "mosk/cmn/big.h"
#include "mosk/cmn/crc.h"
#include "tools/packers/packers.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace {

struct SrcWaypoint {
  int16_t kind, origin, toward;
  int32_t a, b;
};

struct SrcStep {
  uint32_t type;
  uint32_t w[3];
  std::string path;
  int16_t curve;
  uint16_t pathFlags;
};

struct SrcTrack {
  uint16_t roleKind = 0, flags = 0;
  uint32_t blockFlags = 1;  // absolute waypoints
  std::string startPath;
  uint32_t playerCode = 0;
  std::vector<SrcStep> steps;
};

struct SrcRoutine {
  uint16_t sides = 0, reference = 0;
  std::map<std::string, std::vector<SrcWaypoint>> paths;
  std::vector<std::string> pathOrder;
  SrcTrack master;
  std::vector<SrcTrack> tracks;
};

constexpr uint32_t kStepData[11] = {12, 4, 4, 4, 0, 0, 0, 4, 8, 4, 12};

void put32(std::vector<uint8_t> &o, size_t at, uint32_t v)
{
  for (int i = 0; i < 4; i++) o[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void put16(std::vector<uint8_t> &o, size_t at, uint32_t v)
{
  o[at] = uint8_t(v);
  o[at + 1] = uint8_t(v >> 8);
}

bool parseStep(std::istringstream &in, const std::string &word, SrcStep *s, std::string *why)
{
  *s = SrcStep{};
  static const std::map<std::string, uint32_t> kinds = {
      {"walk", 0},  {"raise", 1},      {"waitsig", 2},  {"flags", 3}, {"end", 4},     {"release", 5},
      {"done", 6},  {"waittracks", 7}, {"callback", 8}, {"wait", 9},  {"motion", 10},
  };
  auto k = kinds.find(word);
  if (k == kinds.end()) {
    *why = "unknown step " + word;
    return false;
  }
  s->type = k->second;
  std::string t;
  switch (s->type) {
  case 0:
    s->pathFlags = 1;
    in >> s->path;
    while (in >> t) {
      if (t == "keep")
        s->pathFlags |= 2;
      else if (t == "curve")
        in >> s->curve;
      else {
        *why = "unknown walk word " + t;
        return false;
      }
    }
    return !s->path.empty();
  case 7:
    while (in >> t) s->w[0] |= 1u << std::stoul(t);
    return true;
  case 10: {
    int32_t speed = -1;
    in >> s->w[0] >> s->w[1] >> speed;
    s->w[2] = uint32_t(speed);
    return bool(in) || in.eof();
  }
  default:
    for (uint32_t i = 0; i < kStepData[s->type] / 4 + (s->type == 3 ? 1 : 0); i++) in >> s->w[i];
    return !in.fail();
  }
}

bool readRoutines(const std::string &file, std::map<std::string, SrcRoutine> &out, std::string *why)
{
  std::ifstream f(file);
  if (!f) {
    *why = "cannot read " + file;
    return false;
  }
  std::string line, name, pathName;
  SrcTrack *track = nullptr;
  int number = 0;
  while (std::getline(f, line)) {
    number++;
    line = line.substr(0, line.find('#'));
    std::istringstream in(line);
    std::string word;
    if (!(in >> word))
      continue;
    auto bad = [&](const std::string &what) {
      *why = file + ":" + std::to_string(number) + ": " + what;
      return false;
    };
    if (word == "routine") {
      in >> name;
      if (out.count(name))
        return bad("routine twice");
      out[name] = SrcRoutine{};
      track = nullptr;
      pathName.clear();
      continue;
    }
    if (name.empty())
      return bad("statement before a routine");
    SrcRoutine &r = out[name];
    if (word == "sides") {
      std::string ref;
      in >> r.sides >> ref >> r.reference;
      if (in.fail() || ref != "reference")
        return bad("sides FLAGS reference CODE");
    } else if (word == "path") {
      in >> pathName;
      if (r.paths.count(pathName))
        return bad("path twice");
      r.paths[pathName];
      r.pathOrder.push_back(pathName);
      track = nullptr;
    } else if (word == "at" || word == "polar") {
      if (pathName.empty() || track)
        return bad("waypoint outside a path");
      SrcWaypoint w{};
      w.kind = word == "polar";
      in >> w.origin;
      if (w.kind)
        in >> w.toward;
      in >> w.a >> w.b;
      if (in.fail())
        return bad("bad waypoint");
      r.paths[pathName].push_back(w);
    } else if (word == "master") {
      track = &r.master;
    } else if (word == "track") {
      if (r.tracks.size() >= 7)
        return bad("more than 7 tracks");
      r.tracks.emplace_back();
      track = &r.tracks.back();
      std::string kind, t;
      in >> kind;
      if (kind == "position") {
        in >> track->startPath;
        if (!r.paths.count(track->startPath))
          return bad("unknown path " + track->startPath);
      } else if (kind == "player") {
        track->roleKind = 1;
        in >> track->playerCode;
      } else {
        return bad("track position PATH or track player CODE");
      }
      while (in >> t) {
        if (t == "other")
          track->blockFlags |= 2;
        else if (t == "busy")
          track->flags |= 1;
        else if (t == "hold")
          track->flags |= 2;
        else
          return bad("unknown track word " + t);
      }
    } else {
      if (!track)
        return bad("step outside a track");
      SrcStep s;
      std::string e;
      if (!parseStep(in, word, &s, &e))
        return bad(e.empty() ? "bad step " + word : e);
      if (s.type == 0 && !r.paths.count(s.path))
        return bad("unknown path " + s.path);
      track->steps.push_back(s);
    }
  }
  return true;
}

void writeSteps(std::vector<uint8_t> &o, const SrcTrack &t, const std::map<std::string, uint32_t> &pathOff)
{
  for (const SrcStep &s : t.steps) {
    const size_t at = o.size();
    const uint32_t len = 8 + kStepData[s.type];
    o.resize(at + len);
    put32(o, at, s.type);
    put32(o, at + 4, len);
    if (s.type == 0) {
      put16(o, at + 8, s.pathFlags);
      put16(o, at + 10, uint16_t(s.curve));
      put16(o, at + 12, 1);
      put32(o, at + 16, pathOff.at(s.path));
    } else if (s.type == 3) {
      put16(o, at + 8, s.w[0]);
      put16(o, at + 10, s.w[1]);
    } else {
      for (uint32_t i = 0; i < kStepData[s.type] / 4; i++) put32(o, at + 8 + 4 * i, s.w[i]);
    }
  }
}

// One routine at the end of o, in the script layout.
void writeRoutine(std::vector<uint8_t> &o, const SrcRoutine &r)
{
  const size_t d = o.size();
  o.resize(d + 16);
  // The path area: an unused waypoint at offset 0 (an offset of 0 ends a
  // chain), then each path's waypoints chained in order.
  std::vector<uint8_t> paths(24, 0);
  std::map<std::string, uint32_t> pathOff;
  for (const std::string &name : r.pathOrder) {
    const auto &list = r.paths.at(name);
    pathOff[name] = uint32_t(paths.size());
    for (size_t i = 0; i < list.size(); i++) {
      const size_t at = paths.size();
      paths.resize(at + 24);
      const SrcWaypoint &w = list[i];
      put16(paths, at, uint16_t(w.kind));
      put16(paths, at + 2, uint16_t(w.origin));
      put16(paths, at + 4, uint16_t(w.toward));
      put16(paths, at + 6, 0);
      const bool last = i + 1 == list.size();
      put32(paths, at + 8, last ? 0 : 1);
      put32(paths, at + 12, uint32_t(w.a));
      put32(paths, at + 16, uint32_t(w.b));
      put32(paths, at + 20, last ? 0 : uint32_t(at + 24));
    }
  }
  const size_t m = o.size();
  o.resize(m + 12);
  put32(o, m, 12);
  put32(o, m + 4, 0);
  writeSteps(o, r.master, pathOff);
  put32(o, m + 8, uint32_t(o.size() - m));
  for (const SrcTrack &t : r.tracks) {
    const size_t b = o.size();
    o.resize(b + 28);
    put32(o, b, 28);
    put32(o, b + 4, 0);
    put16(o, b + 12, t.roleKind);
    put16(o, b + 14, t.flags);
    put32(o, b + 16, t.roleKind == 0 ? pathOff.at(t.startPath) : t.playerCode);
    put32(o, b + 20, t.blockFlags);
    writeSteps(o, t, pathOff);
    put32(o, b + 8, uint32_t(o.size() - b));
  }
  const size_t area = o.size();
  o.insert(o.end(), paths.begin(), paths.end());
  put32(o, d, uint32_t(m - d));
  put32(o, d + 4, uint32_t(area - d));
  put32(o, d + 8, uint32_t(r.tracks.size()));
  put16(o, d + 12, r.sides);
  put16(o, d + 14, r.reference);
}

} // namespace

int db_stage_setplays(const BuildContext &ctx)
{
  const std::string dir = ctx.content + "/setplays";
  std::map<std::string, SrcRoutine> routines;
  std::string why;
  if (!readRoutines(dir + "/routines.txt", routines, &why)) {
    std::fprintf(stderr, "databuild: setplays: %s\n", why.c_str());
    return 1;
  }
  // entries.txt: "ENTRY ROUTINE..." with one routine per variant.
  static const int kVariants[18] = {4, 4, 4, 4, 4, 4, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1};
  std::vector<std::vector<uint8_t>> packed(18), unpacked(18);
  std::vector<bool> seen(18, false);
  std::ifstream f(dir + "/entries.txt");
  std::string line;
  while (std::getline(f, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream in(line);
    int e = -1;
    if (!(in >> e))
      continue;
    std::vector<std::string> names;
    for (std::string n; in >> n;) names.push_back(n);
    if (e < 0 || e >= 18 || seen[size_t(e)] || int(names.size()) != kVariants[e]) {
      std::fprintf(stderr, "databuild: setplays: entry %d needs %d variants, once\n", e, e >= 0 && e < 18 ? kVariants[e] : 0);
      return 1;
    }
    seen[size_t(e)] = true;
    std::vector<uint8_t> bytes(4 + 4 * names.size());
    put32(bytes, 0, 4);
    for (size_t v = 0; v < names.size(); v++) {
      auto r = routines.find(names[v]);
      if (r == routines.end()) {
        std::fprintf(stderr, "databuild: setplays: entry %d: unknown routine %s\n", e, names[v].c_str());
        return 1;
      }
      put32(bytes, 4 + 4 * v, uint32_t(bytes.size()));
      writeRoutine(bytes, r->second);
    }
    unpacked[size_t(e)] = bytes;
    if (!PACKER_encode(PACKER_QUORDEL, bytes, packed[size_t(e)])) {
      std::fprintf(stderr, "databuild: setplays: cannot pack entry %d\n", e);
      return 1;
    }
  }
  for (int e = 0; e < 18; e++)
    if (!seen[size_t(e)]) {
      std::fprintf(stderr, "databuild: setplays: entry %d missing\n", e);
      return 1;
    }
  std::vector<std::string> names(18);
  std::vector<BigMember> members;
  for (int e = 0; e < 18; e++) {
    char n[16];
    std::snprintf(n, sizeof n, "stp%02d", e);
    names[size_t(e)] = n;
    members.push_back({names[size_t(e)].c_str(), packed[size_t(e)].data(), uint32_t(packed[size_t(e)].size())});
  }
  std::vector<uint8_t> archive;
  if (!BIG_write(members.data(), int(members.size()), 0, archive)) {
    std::fprintf(stderr, "databuild: setplays: cannot write the archive\n");
    return 1;
  }
  const uint32_t crc = CRC_calc16(archive.data(), int32_t(archive.size()));
  archive.insert(archive.end(), {0, 'c', 'R', 'C', uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24)});
  if (!db_writefile(ctx.out + "/data/cmn/be/stplay.dti", archive))
    return 1;
  std::vector<std::vector<uint8_t>> previews;
  if (!SetPlayPreview_build(dir + "/previews.txt", unpacked, &previews, &why)) {
    std::fprintf(stderr, "databuild: setplays: %s\n", why.c_str());
    return 1;
  }
  for (size_t n = 0; n < previews.size(); n++)
    if (!db_writefile(ctx.out + "/data/cmn/fe/stp/play" + std::to_string(n) + ".stp", previews[n]))
      return 1;
  return 0;
}
