// The formation templates: the match's zone records, one per slot of the
// 48 line patterns in table order, written as a plain array with no
// header, compiled from content/formations/templates.txt (the lines'
// follow factors, pushes and bands, and each slot's base point). Each
// template is printed as a picture of where its player stands while the
// team is out of possession, for the focus of play at each of the 5 x 5
// grid corners (rows from the own goal line up).
//
// templates.txt, one statement a line ('#' starts a comment):
//   line NAME follow FX FZ push DZ widen W band ZMIN ZMAX width XMAX
//     four lines: goalkeeper, defence, midfield, attack
//   pattern N positions P... base X Z ...
//     the 48 patterns in order; the position codes must be the table's
#include "tools/data/databuild.h"

#include "pc/source/match/formation.h"
#include "pc/source/players/zone.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The smallest pitch the templates must fit, and the centre circle.
constexpr int32_t kHalfWidth = 1800, kHalfLength = 2400, kCircle = 480;
constexpr const char *kLineNames[4] = {"goalkeeper", "defence", "midfield", "attack"};

struct Source {
  ZoneLineStyle lines[4];
  bool lineSeen[4];
  // Per pattern, its slots' base points.
  std::vector<std::pair<int32_t, int32_t>> bases[FORMATION_PATTERNS];
  bool patternSeen[FORMATION_PATTERNS];
};

// A decimal factor in 16.16; false outside lo..hi.
bool factor(std::istringstream &in, double lo, double hi, int32_t *out)
{
  double v = 0;
  if (!(in >> v) || !std::isfinite(v) || v < lo || v > hi)
    return false;
  *out = int32_t(std::lround(v * 65536.0));
  return true;
}

bool whole(std::istringstream &in, int32_t lo, int32_t hi, int32_t *out)
{
  long v = 0;
  if (!(in >> v) || v < lo || v > hi)
    return false;
  *out = int32_t(v);
  return true;
}

bool keyword(std::istringstream &in, const char *word)
{
  std::string w;
  return (in >> w) && w == word;
}

bool parseLine(std::istringstream &in, Source *s, std::string *why)
{
  std::string name;
  in >> name;
  int line = -1;
  for (int i = 0; i < 4; i++)
    if (name == kLineNames[i])
      line = i;
  if (line < 0) {
    *why = "unknown line \"" + name + "\"";
    return false;
  }
  if (s->lineSeen[line]) {
    *why = "line " + name + " given twice";
    return false;
  }
  ZoneLineStyle &l = s->lines[line];
  if (!(keyword(in, "follow") && factor(in, 0, 1, &l.followX) && factor(in, 0, 1, &l.followZ) &&
        keyword(in, "push") && whole(in, 0, 1200, &l.pushZ) && keyword(in, "widen") &&
        factor(in, 0.5, 2, &l.widen) && keyword(in, "band") && whole(in, -kHalfLength, kHalfLength, &l.minZ) &&
        whole(in, -kHalfLength, kHalfLength, &l.maxZ) && keyword(in, "width") &&
        whole(in, 0, kHalfWidth, &l.maxX)) ||
      l.minZ > l.maxZ) {
    *why = "line " + name + ": follow FX FZ (0..1) push DZ (0..1200) widen W (0.5..2) band ZMIN ZMAX width XMAX "
                            "inside the pitch";
    return false;
  }
  s->lineSeen[line] = true;
  return true;
}

bool parsePattern(std::istringstream &in, Source *s, std::string *why)
{
  int32_t n = 0;
  if (!whole(in, 0, FORMATION_PATTERNS - 1, &n)) {
    *why = "a pattern number 0..47";
    return false;
  }
  const std::string name = "pattern " + std::to_string(n);
  if (s->patternSeen[n]) {
    *why = name + " given twice";
    return false;
  }
  const LinePattern &table = FORMATION_LINE_PATTERNS[n];
  if (!keyword(in, "positions")) {
    *why = name + ": positions P... base X Z ...";
    return false;
  }
  std::string word;
  int count = 0;
  while (in >> word && word != "base") {
    char *end = nullptr;
    const long p = std::strtol(word.c_str(), &end, 10);
    if (*end || count >= table.count || count >= 5 || p != table.positions[count]) {
      *why = name + ": the positions must be the pattern table's";
      return false;
    }
    count++;
  }
  if (word != "base" || count != table.count) {
    *why = name + ": the positions must be the pattern table's, then base";
    return false;
  }
  for (int i = 0; i < count; i++) {
    int32_t x = 0, z = 0;
    if (!whole(in, -kHalfWidth, kHalfWidth, &x) || !whole(in, -kHalfLength, kHalfLength, &z)) {
      *why = name + ": a base point (x z) inside the pitch for each slot";
      return false;
    }
    s->bases[n].emplace_back(x, z);
  }
  if (in >> word) {
    *why = name + ": more base points than slots";
    return false;
  }
  s->patternSeen[n] = true;
  return true;
}

bool parse(const std::string &path, Source *s, std::string *why)
{
  std::ifstream f(path);
  if (!f) {
    *why = "cannot read " + path;
    return false;
  }
  std::string text;
  int number = 0;
  while (std::getline(f, text)) {
    number++;
    if (const size_t hash = text.find('#'); hash != std::string::npos)
      text.resize(hash);
    std::istringstream in(text);
    std::string word;
    if (!(in >> word))
      continue;
    bool ok;
    if (word == "line") {
      ok = parseLine(in, s, why);
    } else if (word == "pattern") {
      ok = parsePattern(in, s, why);
    } else {
      *why = "unknown statement \"" + word + "\"";
      ok = false;
    }
    if (!ok) {
      *why = path + ":" + std::to_string(number) + ": " + *why;
      return false;
    }
  }
  for (int i = 0; i < 4; i++)
    if (!s->lineSeen[i]) {
      *why = path + ": no line " + kLineNames[i];
      return false;
    }
  for (int n = 0; n < FORMATION_PATTERNS; n++)
    if (!s->patternSeen[n]) {
      *why = path + ": no pattern " + std::to_string(n);
      return false;
    }
  return true;
}

// Every grid target inside the smallest pitch; the own kick-off spot in the
// own half, the other's also outside the centre circle.
bool legal(const ZoneRecord &r)
{
  for (int g = 0; g < 2; g++)
    for (int i = 0; i < 25; i++)
      if (std::abs(r.grid[g][2 * i] * ZONE_UNIT) > kHalfWidth || std::abs(r.grid[g][2 * i + 1] * ZONE_UNIT) > kHalfLength)
        return false;
  const int32_t ox = r.kickOff[2] * ZONE_UNIT, oz = r.kickOff[3] * ZONE_UNIT;
  return r.kickOff[1] < 0 && r.kickOff[3] < 0 && ox * ox + oz * oz > kCircle * kCircle;
}

// One line per grid row: the target (x, z) of each corner in pitch units.
void printTemplate(int index, const ZoneRecord &r)
{
  std::printf("template %3d  kick-off own (%5d %5d) other (%5d %5d)\n", index, -r.kickOff[0] * ZONE_UNIT,
              r.kickOff[1] * ZONE_UNIT, -r.kickOff[2] * ZONE_UNIT, r.kickOff[3] * ZONE_UNIT);
  for (int row = 4; row >= 0; row--) {
    std::printf("  ");
    for (int c = 0; c < 5; c++) {
      // Stored left-right mirrored: the picture shows the shape as played.
      const int8_t *p = &r.grid[1][10 * row + 2 * (4 - c)];
      std::printf(" (%5d %5d)", -p[0] * ZONE_UNIT, p[1] * ZONE_UNIT);
    }
    std::printf("\n");
  }
}

} // namespace

int db_stage_formations(const BuildContext &ctx)
{
  Source src{};
  std::string why;
  if (!parse(ctx.content + "/formations/templates.txt", &src, &why)) {
    std::fprintf(stderr, "databuild: formations: %s\n", why.c_str());
    return 1;
  }
  std::vector<ZoneRecord> t;
  for (int n = 0; n < FORMATION_PATTERNS; n++) {
    const LinePattern &p = FORMATION_LINE_PATTERNS[n];
    for (int i = 0; i < p.count && i < 5; i++) {
      ZoneRecord r{};
      const auto [x, z] = src.bases[n][size_t(i)];
      Zone_makeTemplate(x, z, src.lines[Zone_lineOfPosition(p.positions[i])], &r);
      if (!legal(r)) {
        std::fprintf(stderr, "databuild: formations: pattern %d slot %d leaves the pitch or has an illegal kick-off spot\n",
                     n, i);
        return 1;
      }
      t.push_back(r);
    }
  }
  if (t.size() != size_t(ZONE_TEMPLATES)) {
    std::fprintf(stderr, "databuild: formations: %zu templates, %d wanted\n", t.size(), int(ZONE_TEMPLATES));
    return 1;
  }
  std::vector<uint8_t> bytes(t.size() * sizeof(ZoneRecord));
  std::memcpy(bytes.data(), t.data(), bytes.size());
  if (ctx.verbose)
    for (size_t i = 0; i < t.size(); i++)
      printTemplate(int(i), t[i]);
  return db_writefile(ctx.out + "/data/cmn/be/formdata.kpr", bytes) ? 0 : 1;
}
