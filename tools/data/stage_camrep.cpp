// The replay data (camrep.dat): the automatic replay's programs and camera
// scripts, assembled from content/present/camrep.txt, checked by the game's
// own parser and written with the CRC trailer the data-file loader checks.
//
// camrep.txt: "program shot|other|penalty" ... "done" blocks of byte-code
// instructions by name, and "script MODE" ... "done" blocks of camera
// command groups ("frame N" starts a group). '#' starts a comment.
//   camera MODE | orbit SPIN DIST HEIGHT HEIGHT2 YAW FOV | seek MARK [OFFSET]
//   | forward N | back N | speed HI LO | normal-speed | play-to MARK [OFFSET]
//   | play N | end; marks: possession, shot, goal.
//   move FRAMES X Y Z | place X Y Z | look-move FRAMES X Y Z | look X Y Z
//   | fov-move FRAMES DEG | fov DEG | stop | follow OBJ | follow-side OBJ SIDE
//   | unfollow | look-at OBJ | look-through X Y Z | look-offset DX DY DZ;
//   objects: referee, ball, scorer.
#include "tools/data/databuild.h"

#include "pc/source/present/camrep.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace {

struct Source {
  std::vector<std::vector<uint8_t>> shot, other;
  std::vector<uint8_t> penalty;
  bool havePenalty = false;
  std::vector<std::vector<uint8_t>> scripts[CAMREP_SCRIPT_MODES];
};

void put16(std::vector<uint8_t> &o, int64_t v)
{
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}

bool mark(std::istringstream &in, std::vector<uint8_t> &o)
{
  static const std::map<std::string, int> kMarks = {{"possession", 0}, {"shot", 1}, {"goal", 2}};
  std::string w;
  if (!(in >> w) || !kMarks.count(w))
    return false;
  o.push_back(uint8_t(kMarks.at(w)));
  return true;
}

bool program(const std::string &op, std::istringstream &in, std::vector<uint8_t> &o)
{
  int64_t a = 0, b = 0;
  if (op == "camera") {
    o.push_back(0);
    if (!db_number(in, 0, 3, &a))
      return false;
    o.push_back(uint8_t(a));
    return true;
  }
  if (op == "orbit") {
    // spin, distance, height, second height (x 16 each), yaw, fov.
    int64_t v[6];
    for (int i = 0; i < 6; i++)
      if (!db_number(in, i == 0 ? 0 : (i < 4 ? -2048 : -32768), i == 0 ? 255 : (i < 4 ? 2032 : 32767), &v[i]) ||
          (i > 0 && i < 4 && v[i] % 16))
        return false;
    o.insert(o.end(), {0, 4, uint8_t(v[0]), uint8_t(v[1] / 16), uint8_t(v[2] / 16), uint8_t(v[3] / 16)});
    // The game reads high x 256 + low with both bytes signed.
    for (int i = 4; i < 6; i++) {
      const int64_t lo = int8_t(uint8_t(v[i] & 0xFF)), hi = (v[i] - lo) / 256;
      if (hi < -128 || hi > 127)
        return false;
      o.push_back(uint8_t(hi));
      o.push_back(uint8_t(lo));
    }
    return true;
  }
  if (op == "seek" || op == "play-to") {
    const size_t at = o.size();
    o.push_back(op == "seek" ? 1 : 8);
    if (!mark(in, o))
      return false;
    if (db_number(in, -128, 127, &a)) {
      o[at] = uint8_t(o[at] + 1);
      o.push_back(uint8_t(a));
    }
    return true;
  }
  if (op == "forward" || op == "back" || op == "play") {
    o.push_back(op == "forward" ? 3 : op == "back" ? 6 : 10);
    if (!db_number(in, 0, 255, &a))
      return false;
    o.push_back(uint8_t(a));
    return true;
  }
  if (op == "speed") {
    if (!db_number(in, 0, 255, &a) || !db_number(in, -128, 127, &b))
      return false;
    o.insert(o.end(), {7, uint8_t(a), uint8_t(b)});
    return true;
  }
  if (op == "normal-speed") {
    o.insert(o.end(), {7, 15, 15});
    return true;
  }
  if (op == "end") {
    o.push_back(11);
    return true;
  }
  return false;
}

bool object(std::istringstream &in, std::vector<uint8_t> &o)
{
  static const std::map<std::string, int> kObjects = {{"referee", -1}, {"ball", -2}, {"scorer", 0}};
  std::string w;
  if (!(in >> w) || !kObjects.count(w))
    return false;
  o.push_back(uint8_t(kObjects.at(w)));
  o.push_back(0);
  return true;
}

bool camera(const std::string &op, std::istringstream &in, std::vector<uint8_t> &o)
{
  static const std::map<std::string, std::pair<int, const char *>> kOps = {
      {"move", {25, "fppp"}},     {"place", {26, "ppp"}},       {"look-move", {27, "fppp"}},
      {"look", {28, "ppp"}},      {"fov-move", {29, "fd"}},     {"fov", {30, "d"}},
      {"stop", {31, ""}},         {"follow", {32, "o"}},        {"follow-side", {36, "os"}},
      {"unfollow", {33, ""}},     {"look-at", {34, "o"}},       {"look-through", {35, "ppp"}},
      {"look-offset", {37, "ppp"}}};
  const auto it = kOps.find(op);
  if (it == kOps.end())
    return false;
  put16(o, it->second.first);
  for (const char *k = it->second.second; *k; k++) {
    int64_t v = 0;
    if (*k == 'o') {
      if (!object(in, o))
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

bool parse(const std::string &path, Source *src, std::string *why)
{
  std::ifstream f(path);
  if (!f) {
    *why = path + ": cannot be read";
    return false;
  }
  enum { NONE, PROGRAM, SCRIPT } in = NONE;
  std::vector<uint8_t> body;
  std::vector<std::vector<uint8_t>> *list = nullptr;
  bool penalty = false;
  int mode = 0;
  size_t groupAt = 0;
  int groupCount = 0;
  const auto closeGroup = [&] {
    if (groupCount) {
      body[groupAt + 2] = uint8_t(groupCount);
      body[groupAt + 3] = uint8_t(groupCount >> 8);
    }
    groupCount = 0;
  };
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
    if (in == NONE && w == "program") {
      std::string group;
      ok = bool(words >> group) && (group == "shot" || group == "other" || group == "penalty");
      penalty = group == "penalty";
      ok = ok && !(penalty && src->havePenalty);
      list = group == "shot" ? &src->shot : &src->other;
      body.clear();
      in = PROGRAM;
    } else if (in == NONE && w == "script") {
      int64_t m = 0;
      ok = db_number(words, 0, CAMREP_SCRIPT_MODES - 1, &m);
      mode = int(m);
      body.clear();
      groupCount = 0;
      in = SCRIPT;
    } else if (in == PROGRAM && w == "done") {
      if (penalty) {
        src->penalty = body;
        src->havePenalty = true;
      } else
        list->push_back(body);
      in = NONE;
    } else if (in == PROGRAM) {
      ok = program(w, words, body);
    } else if (in == SCRIPT && w == "done") {
      closeGroup();
      src->scripts[mode].push_back(body);
      in = NONE;
    } else if (in == SCRIPT && w == "frame") {
      closeGroup();
      int64_t n = 0;
      ok = db_number(words, 0, 32767, &n);
      groupAt = body.size();
      put16(body, n);
      put16(body, 0);
    } else if (in == SCRIPT) {
      ok = groupAt < body.size() && camera(w, words, body);
      groupCount++;
    } else
      ok = false;
    std::string rest;
    if (!ok || (words >> rest)) {
      *why = path + ":" + std::to_string(lineNo) + ": cannot read \"" + line + "\"";
      return false;
    }
  }
  if (in != NONE) {
    *why = path + ": the last block is not done";
    return false;
  }
  if (!src->havePenalty) {
    *why = path + ": no penalty program";
    return false;
  }
  return true;
}

} // namespace

int db_stage_camrep(const BuildContext &ctx)
{
  Source src;
  std::string why;
  const std::string source = ctx.content + "/present/camrep.txt";
  if (!parse(source, &src, &why)) {
    std::fprintf(stderr, "databuild: camrep: %s\n", why.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes;
  CamRep_write(src.shot, src.other, src.penalty, src.scripts, &bytes);
  CamRepData check;
  if (!CamRep_parse(bytes, &check, &why)) {
    std::fprintf(stderr, "databuild: camrep: %s: %s\n", source.c_str(), why.c_str());
    return 1;
  }
  db_addtrailer(bytes);
  std::printf("programs %d with the shot, %d without, 1 penalty; camera scripts %d %d %d %d\n", check.shotPrograms,
              check.otherPrograms - 1, check.scriptCounts[0], check.scriptCounts[1], check.scriptCounts[2],
              check.scriptCounts[3]);
  return db_writefile(ctx.out + "/data/cmn/be/camrep.dat", bytes) ? 0 : 1;
}
