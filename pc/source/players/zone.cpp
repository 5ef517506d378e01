// Formation zones; see the header.
#include "pc/source/players/zone.h"

#include "mosk/cmn/sort.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/formation.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "pc/source/players/player_rules.h"
#include "pc/source/players/teamai.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// 1.0 in 16.16 fixed point.
constexpr int32_t kOne = 0x10000;

struct ZoneState {
  ZoneRecord records[2][ZONE_RECORDS];
  // Set through Zone_setTeamWord and cleared by Zone_buildTeam; the lookups here don't read it.
  int32_t turned[2];
  Point3 targets[2][ZONE_RECORDS];
  int32_t cellWidth, cellLength;  // 16.16, kept for the record; the lookups recompute them
  ZoneLoaderFn loader;
  std::vector<ZoneRecord> file;  // the loaded template file, empty for the built-in set
  int reports;
};

ZoneState zs;

// The first template and count of each line pattern, in table order.
struct PatternSpan {
  int first[FORMATION_PATTERNS];
  int count[FORMATION_PATTERNS];
  int total;
};

// Running sums over the pattern counts: counts of 1, 3 and 4 would start at 0, 1 and 4, with a
// total of 8. Template sets, built-in or loaded, have to store their records in this same order.
PatternSpan patternSpans()
{
  PatternSpan s{};
  for (int p = 0; p < FORMATION_PATTERNS; p++) {
    s.first[p] = s.total;
    s.count[p] = FORMATION_LINE_PATTERNS[p].count;
    s.total += s.count[p];
  }
  return s;
}

// Every call is counted, but only the first is printed.
void report(const char *what)
{
  if (zs.reports++ == 0)
    std::fprintf(stderr, "Zone - %s; the built-in formation zones are used\n", what);
}

// ---- The built-in templates ------------------------------------------------
//
// Authored for the own goal at -z on the smallest pitch (3600 x 4800): a
// base point per slot by its position code, followed towards the focus by
// per-line factors, pushed upfield and wider in possession, and clamped to
// the line's band. Stored left-right mirrored, as the build mirrors them back.

constexpr int32_t kHalfWidth = 1800, kHalfLength = 2400;

// Base depth by position code 0..18 (goalkeeper, sweeper, defence,
// midfield, attack).
constexpr int16_t kBaseZ[19] = {-2250, -1750, -1300, -1450, -1500, -1450, -1300, -1000, -950, -650,
                                -700,  -750,  -700,  -650,  -350,  -150,  -50,   -150,  -50};

struct LineStyle {
  ZoneLineStyle zone;
  int32_t spacing;  // across between neighbours
};

// Indexed by the result of Zone_lineOfPosition.
constexpr LineStyle kLines[4] = {
    {{0x1800, 0x1000, 60, kOne, -2340, -1700, 300}, 0},           // goalkeeper
    {{0x5800, 0x9800, 320, 0x11000, -2150, 850, 1650}, 640},      // defence
    {{0x6800, 0x9800, 420, 0x11800, -1650, 1750, 1700}, 700},     // midfield
    {{0x7000, 0x9800, 460, 0x12000, -1000, 2250, 1650}, 620},     // attack
};

// Grid cells are signed bytes in steps of ZONE_UNIT. Stopping at -127 rather than -128 lets
// Zone_mirrorRecord negate any stored value without overflow.
int8_t unit(int32_t v) { return int8_t(std::clamp<int32_t>(v / ZONE_UNIT, -127, 127)); }

void makeTemplate(const LinePattern &pattern, int i, ZoneRecord *out)
{
  const int position = pattern.positions[i];
  const LineStyle &ls = kLines[Zone_lineOfPosition(position)];
  // Spreads the line evenly about x = 0: four players 640 apart stand at -960, -320, 320 and 960.
  const int32_t baseX = (2 * i - (pattern.count - 1)) * ls.spacing / 2;
  const int32_t baseZ = kBaseZ[position < 19 ? position : 18];
  Zone_makeTemplate(baseX, baseZ, ls.zone, out);
}

} // namespace

// Codes 1 to 6 are defence, 7 to 14 midfield and 15 upwards attack.
int Zone_lineOfPosition(int position)
{
  if (position == 0)
    return 0;
  return position <= 6 ? 1 : position <= 14 ? 2 : 3;
}

// Fills both 5 by 5 grids with the target for each sampled focus, then the two kick-off spots.
// Grid 0 is the shape in possession, grid 1 the one without the ball.
void Zone_makeTemplate(int32_t baseX, int32_t baseZ, const ZoneLineStyle &ls, ZoneRecord *out)
{
  *out = ZoneRecord{};
  for (int g = 0; g < 2; g++) {
    for (int r = 0; r < 5; r++) {
      for (int c = 0; c < 5; c++) {
        // Sample focuses lie 900 apart across and 1200 apart along the pitch, from edge to edge,
        // so row 2, column 2 is the centre.
        const int32_t fx = -kHalfWidth + c * 2 * kHalfWidth / 4, fz = -kHalfLength + r * 2 * kHalfLength / 4;
        int32_t x = baseX + Fix_mul(ls.followX, fx);
        int32_t z = baseZ + Fix_mul(ls.followZ, fz);
        // In possession the line is spread and moved upfield: an x of 960 with widen 0x11000
        // becomes 1020. This comes before the clamps, so the line's limits hold for both grids.
        if (g == 0) {
          x = Fix_mul(x, ls.widen);
          z += ls.pushZ;
        }
        x = std::clamp(x, -ls.maxX, ls.maxX);
        z = std::clamp(z, ls.minZ, ls.maxZ);
        // Each row takes 10 bytes, an x and z pair for each of its five columns; lookup reads the
        // same layout.
        out->grid[g][10 * r + 2 * c] = unit(x);
        out->grid[g][10 * r + 2 * c + 1] = unit(z);
      }
    }
  }
  // Own kick-off: in the own half, the front line close behind the ball.
  const int32_t koZ = std::min<int32_t>(baseZ / 2, -40);
  // A base depth of -1300 gives -650 here, while -50 gives -25 and is held at -40, just inside the
  // own half.
  out->kickOff[0] = unit(baseX);
  out->kickOff[1] = unit(koZ);
  // The opponents' kick-off: outside the centre circle (480 and a margin).
  int32_t ox = baseX, oz = std::min<int32_t>(baseZ / 2 - 150, -100);
  // A forward at x 310 and base depth -50 gets depth -175, which is inside 600 of the centre spot,
  // so he drops back to -600.
  if (Fix_approxLength(ox, oz) < 600)
    oz = -600;
  out->kickOff[2] = unit(ox);
  out->kickOff[3] = unit(oz);
  // Stored mirrored because Zone_buildTeam mirrors every record once more, which restores the
  // intended side.
  Zone_mirrorRecord(out, 1);
}

namespace {

// Pattern by pattern, then slot by slot, the order patternSpans counts in.
std::vector<ZoneRecord> buildDefaults()
{
  std::vector<ZoneRecord> t;
  for (const LinePattern &p : FORMATION_LINE_PATTERNS)
    for (int i = 0; i < p.count && i < 5; i++) {
      ZoneRecord r{};
      makeTemplate(p, i, &r);
      t.push_back(r);
    }
  return t;
}

const std::vector<ZoneRecord> &defaults()
{
  // Built on first use and then unchanged, so spans over it stay valid.
  static const std::vector<ZoneRecord> d = buildDefaults();
  return d;
}

// ---- Lookups ---------------------------------------------------------------

// The row (or column) and its 16.16 fraction for a coordinate.
void cellOf(int32_t at, int32_t half, int32_t size, int *index, int32_t *fraction)
{
  // Distance from the low edge of the pitch in 16.16. With half 2400 and size 4800, a coordinate
  // of 600 gives 3000; cells are 1200 long, so the index is 2 and the fraction one half.
  const int64_t v = int64_t(half + at) << 16;
  const int64_t cell = int64_t(size) << 14;  // size / 4 in 16.16
  // A pitch without size would otherwise divide by zero.
  if (cell <= 0) {
    *index = 0;
    *fraction = 0;
    return;
  }
  int64_t i = v / cell;  // truncates towards zero like the integer divide
  // On or past the far edge the last cell is used with a full fraction, so index + 1 never exceeds
  // 4, the last grid line. Coordinates before the near edge hold at the start of cell 0 in the
  // same way.
  if (i >= 4) {
    *index = 3;
    *fraction = kOne;
  } else if (i < 0 || v < 0) {
    *index = 0;
    *fraction = 0;
  } else {
    *index = int(i);
    const int64_t f = ((v - i * cell) << 16) / cell;
    *fraction = f < 0 ? 0 : int32_t(f);
  }
}

Point3 lookup(const ZoneRecord &record, int grid, const Point3 &focus)
{
  const PitchGeometry &g = *Pitch_geometry();
  int row, col;
  int32_t a, b;
  cellOf(focus.z, g.halfLength, g.length, &row, &a);
  cellOf(focus.x, g.halfWidth, g.width, &col, &b);
  const int8_t *cells = record.grid[grid & 1];
  auto corner = [&](int r, int c) {
    return Point3{cells[10 * r + 2 * c] * ZONE_UNIT, 0, cells[10 * r + 2 * c + 1] * ZONE_UNIT};
  };
  // Zone_interpolate depends on this order: the row fraction runs from corner 0 to 1 and from 3 to
  // 2, the column fraction from 0 to 3 and from 1 to 2.
  const Point3 corners[4] = {corner(row, col), corner(row + 1, col), corner(row + 1, col + 1), corner(row, col + 1)};
  return Zone_interpolate(corners, a, b);
}

// A player without a team is treated as one of team 0.
int teamOfPlayer(const PlayerObject *p) { return p->team ? p->team->index & 1 : 0; }

int slotOf(const PlayerObject *p) { return std::clamp(p->zoneIndex, 0, ZONE_RECORDS - 1); }

} // namespace

int32_t Zone_fixMul(int32_t a, int32_t b) { return Fix_mul(a, b); }

// The edge points are kept with 8 fraction bits so that the intersection
// stays within a unit of the bilinear point; the determinants are 64-bit.
Point3 Zone_interpolate(const Point3 c[4], int32_t fa, int32_t fb)
{
  const int32_t ia = kOne - fa, ib = kOne - fb;
  struct P8 {
    int64_t x, z;
  };
  auto mix = [](const Point3 &p, const Point3 &q, int32_t wp, int32_t wq) {
    return P8{(int64_t(wp) * p.x + int64_t(wq) * q.x + 0x80) >> 8, (int64_t(wp) * p.z + int64_t(wq) * q.z + 0x80) >> 8};
  };
  // A0 and A1 lie at the row fraction on two opposite edges, B0 and B1 at the column fraction on
  // the other two. The target is where the line from A0 to A1 crosses the line from B0 to B1.
  const P8 A0 = mix(c[0], c[1], ia, fa), A1 = mix(c[3], c[2], ia, fa);
  const P8 B0 = mix(c[0], c[3], ib, fb), B1 = mix(c[1], c[2], ib, fb);
  auto cross = [](int64_t ux, int64_t uz, int64_t wx, int64_t wz) { return ux * wz - uz * wx; };
  // F, dividend over divisor, is how far along A0 to A1 the crossing lies. In a cell 900 by 1200
  // with both fractions one half, A runs from (0, 600) to (900, 600) and B from (450, 0) to (450,
  // 1200); F is 540000 / 1080000, one half, giving (450, 600).
  const int64_t dividend = cross(A0.x - B0.x, A0.z - B0.z, B0.x - B1.x, B0.z - B1.z);
  const int64_t divisor = cross(B0.x - B1.x, B0.z - B1.z, A1.x - A0.x, A1.z - A0.z);
  const int64_t mDivisor = divisor < 0 ? -divisor : divisor, mDividend = dividend < 0 ? -dividend : dividend;
  int64_t F;
  // A zero divisor always meets this test, so the division below never sees one. It occurs when
  // all four corners coincide, for example where clamping has flattened a cell; A1 is then that
  // same point.
  if (mDivisor <= (int64_t(65535) << 16) && mDividend >= (mDivisor << 15))
    F = kOne;  // the lines are parallel or nearly so
  else
    F = (dividend << 16) / divisor;
  // A twisted cell in the data could put the crossing anywhere: the
  // target stays between the cell's edges.
  F = std::clamp<int64_t>(F, 0, kOne);
  auto along = [F](int64_t from, int64_t to) { return int32_t((from + (((to - from) * F + 0x8000) >> 16) + 0x80) >> 8); };
  return Point3{along(A0.x, A1.x), 0, along(A0.z, A1.z)};
}

std::span<const ZoneRecord> Zone_defaultTemplates() { return defaults(); }

// A loaded file takes precedence over the built-in set. Spans into it become invalid when
// Zone_loadTemplates runs again.
std::span<const ZoneRecord> Zone_templates()
{
  if (!zs.file.empty())
    return zs.file;
  return defaults();
}

int Zone_reportCount() { return zs.reports; }

// Replaces the template set and returns 1, or returns 0 and falls back to the built-in one. Teams
// already built keep their records until Zone_buildTeam runs again.
int Zone_loadTemplates(std::span<const uint8_t> file)
{
  // Cleared first, so a rejected file leaves the built-in set in use and not the previous file.
  zs.file.clear();
  const PatternSpan s = patternSpans();
  const size_t need = size_t(s.total) * sizeof(ZoneRecord);
  if (file.empty()) {
    report("no formation data");
    return 0;
  }
  if (file.size() < need) {
    report("the formation data is shorter than its templates");
    return 0;
  }
  // Whole records beyond the required ones are kept; a partial record at the end is dropped by the
  // division.
  zs.file.resize(file.size() / sizeof(ZoneRecord));
  std::memcpy(zs.file.data(), file.data(), zs.file.size() * sizeof(ZoneRecord));
  return 1;
}

// Copies one line pattern's templates and returns how many. The caller provides room for them; a
// pattern outside the table or beyond the set copies nothing and returns 0.
int Zone_copyTemplates(int lineRecord, ZoneRecord *dest)
{
  if (lineRecord < 0 || lineRecord >= FORMATION_PATTERNS)
    return 0;
  const PatternSpan s = patternSpans();
  const std::span<const ZoneRecord> t = Zone_templates();
  const int n = s.count[lineRecord];
  if (size_t(s.first[lineRecord] + n) > t.size())
    return 0;
  std::copy_n(t.begin() + s.first[lineRecord], n, dest);
  return n;
}

// Fills the team's eleven records from a preset: record 0 from pattern 0, then the preset's lines
// one after another. A preset outside 0 to 2 counts as 0.
void Zone_buildTeam(int team, int preset)
{
  team &= 1;
  ZoneRecord *rec = zs.records[team];
  zs.turned[team] = 0;
  *rec = ZoneRecord{};
  Zone_copyTemplates(0, &rec[0]);
  const TacticPreset &p = Team_get(team)->teamData.presets[preset >= 0 && preset <= 2 ? preset : 0];
  // Line codes are data: a code outside the table or more than ten
  // templates gives the default shape, four defenders, four midfielders
  // and two forwards.
  int total = 0;
  bool bad = false;
  for (uint8_t code : p.linePatterns) {
    // The codes are read as signed bytes, so 255 becomes -1, an unused line.
    const int c = int8_t(code);
    if (c == -1)
      continue;
    if (c < 0 || c >= FORMATION_PATTERNS) {
      bad = true;
      break;
    }
    total += FORMATION_LINE_PATTERNS[c].count;
  }
  // Record 0 is already taken, which leaves ten for the lines.
  if (total > ZONE_RECORDS - 1)
    bad = true;
  static const uint8_t kDefault[6] = {6, 23, 33, 255, 255, 255};
  if (bad)
    report("a tactics preset names line patterns outside the table or more than ten");
  int next = 1;
  for (uint8_t code : bad ? kDefault : p.linePatterns) {
    const int c = int8_t(code);
    // Skips the unused entries and keeps the copy below within the eleven records.
    if (c < 0 || c >= FORMATION_PATTERNS || next + FORMATION_LINE_PATTERNS[c].count > ZONE_RECORDS)
      continue;
    next += Zone_copyTemplates(c, &rec[next]);
  }
  // Records no line has filled repeat record 0. They are copied before the mirroring below, so
  // each record is mirrored exactly once.
  for (int r = next; r < ZONE_RECORDS; r++)
    rec[r] = rec[0];
  for (int r = 0; r < ZONE_RECORDS; r++)
    Zone_mirrorRecord(&rec[r], 1);
}

// Links each player to a zone record by finding his slotRole in the expanded formation. A player
// whose role isn't found keeps his index, brought into range.
void Zone_assignSlots(int team, int preset)
{
  TeamRecord &t = *Team_get(team);
  const TacticPreset &p = t.teamData.presets[preset >= 0 && preset <= 2 ? preset : 0];
  uint8_t roles[16];
  const int n = Formation_expandCode(p.lineShapes, roles, nullptr);
  // If the first line shape is 1, role k uses record k. Otherwise the roles start at record 1 and
  // record 0 is left out.
  const int offset = p.lineShapes[0] == 1 ? 0 : 1;
  for (int i = 0; i < t.playerCount && i < 11; i++) {
    PlayerObject *pl = t.players[i];
    if (!pl)
      continue;
    for (int k = 0; k < n; k++)
      if (roles[k] == pl->slotRole) {
        pl->zoneIndex = k + offset;
        break;
      }
    // A formation of eleven outfield roles would put the last at 11.
    pl->zoneIndex = std::clamp(pl->zoneIndex, 0, ZONE_RECORDS - 1);
  }
}

// Mode 1 mirrors left to right, mode 0 end to end; other modes do nothing. Applying the same mode
// twice restores the record.
void Zone_mirrorRecord(ZoneRecord *record, int mode)
{
  if (mode != 0 && mode != 1)
    return;
  // Cells are read from the untouched record and written to a copy, since in place the second half
  // would read values already overwritten.
  ZoneRecord m = *record;
  for (int g = 0; g < 2; g++)
    for (int r = 0; r < 5; r++)
      for (int c = 0; c < 5; c++) {
        // The focus is mirrored along with the target: in mode 1, column 0 takes column 4's target
        // with x negated, so 30 becomes -30.
        const int8_t *from = mode == 1 ? &record->grid[g][10 * r + 2 * (4 - c)] : &record->grid[g][10 * (4 - r) + 2 * c];
        int8_t *to = &m.grid[g][10 * r + 2 * c];
        to[0] = mode == 1 ? int8_t(-from[0]) : from[0];
        to[1] = mode == 0 ? int8_t(-from[1]) : from[1];
      }
  if (mode == 1) {
    m.kickOff[0] = int8_t(-record->kickOff[0]);
    m.kickOff[2] = int8_t(-record->kickOff[2]);
  } else {
    m.kickOff[1] = int8_t(-record->kickOff[1]);
    m.kickOff[3] = int8_t(-record->kickOff[3]);
  }
  *record = m;
}

void Zone_mirror(int team, int record, int mode)
{
  if (record >= 0 && record < ZONE_RECORDS)
    Zone_mirrorRecord(&zs.records[team & 1][record], mode);
}

void Zone_setTeamWord(int team, int value) { zs.turned[team & 1] = value; }
int Zone_teamWord(int team) { return zs.turned[team & 1]; }
// Out-of-range indices are clamped here and in Zone_target, so the returned pointer always lies
// inside the arrays.
ZoneRecord *Zone_record(int team, int record) { return &zs.records[team & 1][std::clamp(record, 0, 10)]; }
Point3 *Zone_target(int team, int slot) { return &zs.targets[team & 1][std::clamp(slot, 0, 10)]; }

void Zone_reset()
{
  const PitchGeometry &g = *Pitch_geometry();
  zs.cellWidth = int32_t((int64_t(g.width) << 16) / 4);
  zs.cellLength = int32_t((int64_t(g.length) << 16) / 4);
}

void Zone_setCallback(ZoneLoaderFn fn) { zs.loader = fn; }
ZoneLoaderFn Zone_callback() { return zs.loader; }

// Looks up one player's target without storing it. Only x and z are written, so the caller's y
// stays.
void Zone_playerTarget(const PlayerObject *player, int grid, const Point3 &focus, Point3 *out)
{
  const Point3 at = lookup(zs.records[teamOfPlayer(player)][slotOf(player)], grid, focus);
  out->x = at.x;
  out->z = at.z;
}

// Recomputes the stored targets, each team with its own grid and focus. Only slots below the
// team's player count change; the rest keep their old targets.
void Zone_teamTargets(int gridTeam0, int gridTeam1, const Point3 focusPair[2])
{
  for (int t = 0; t < 2; t++) {
    const int n = std::min(Team_get(t)->playerCount, int32_t(ZONE_RECORDS));
    for (int k = 0; k < n; k++) {
      const Point3 at = lookup(zs.records[t][k], t == 0 ? gridTeam0 : gridTeam1, focusPair[t]);
      zs.targets[t][k].x = at.x;
      zs.targets[t][k].z = at.z;
    }
  }
}

void Zone_kickOffTargets()
{
  const int kicking = Match_playState()->restartTeam & 1;
  for (int t = 0; t < 2; t++)
    for (int k = 0; k < ZONE_RECORDS; k++) {
      const ZoneRecord &r = zs.records[t][k];
      // The first pair of kickOff is for the side taking the kick-off, the second for its
      // opponents.
      const int o = t == kicking ? 0 : 2;
      zs.targets[t][k].x = r.kickOff[o] * ZONE_UNIT;
      zs.targets[t][k].z = r.kickOff[o + 1] * ZONE_UNIT;
    }
}

// The centre stays fixed and a factor below one pulls the target in: with centre 1000, target 1400
// and factor 0xC000, the result is 1300.
void Zone_scaleAround(const Point3 &centre, Point3 *target, int32_t fx, int32_t fz)
{
  target->x = centre.x + Fix_mul(target->x - centre.x, fx);
  target->z = centre.z + Fix_mul(target->z - centre.z, fz);
}

void Zone_fixedLayout()
{
  const BallRecord &ball = *Ball_record();
  // Team 0 is placed for the ball's position, team 1 for the restart point, both with the grid for
  // play without the ball.
  const Point3 focus[2] = {ball.position, ball.restartPoint};
  Zone_teamTargets(1, 1, focus);
  static const int32_t kSets[2][6][2] = {
      {{1107, 2425}, {952, 1904}, {430, 1894}, {-155, 1849}, {-750, 1904}, {-1107, 2480}},
      {{1107, 2325}, {1107, 2050}, {530, 1904}, {-256, 1867}, {-677, 1904}, {-1089, 2389}}};
  // kSets is written for the +z end; at the other end sign turns its depths over.
  const int32_t sign = ball.position.z < 0 ? -1 : 1;
  const int ballEnd = ball.position.z >= 0 ? 1 : 0;
  int count = 6;
  for (int t = 0; t < 2; t++) {
    const TeamRecord &team = *Team_get(t);
    // Record 0 is left out here, so n is at most 10, which is what keys and items hold.
    const int n = std::min(team.playerCount, int32_t(ZONE_RECORDS)) - 1;
    // At least three of the n targets stay where the lookup put them; ten leave seven, so the full
    // six are placed. A reduction for team 0 carries over to team 1.
    if (n - 3 < count)
      count = n - 3;
    if (count < 0)
      return;
    const int set = team.end == ballEnd ? 0 : 1;
    int32_t keys[10];
    void *items[10];
    for (int i = 0; i < n; i++) {
      keys[i] = zs.targets[t][i + 1].z * sign;
      items[i] = &zs.targets[t][i + 1];
    }
    // The first sort orders the targets by depth relative to the ball's end, and the first count
    // of them are the ones moved.
    SORT_shell(n, keys, items);
    for (int i = 0; i < count; i++)
      keys[i] = static_cast<Point3 *>(items[i])->x;
    // Sorting those again by x hands out the kSets positions in the players' order across the
    // pitch. The pointers have to move with their keys, as they lead back to the stored targets.
    SORT_shell(count, keys, items);
    for (int i = 0; i < count; i++) {
      Point3 *p = static_cast<Point3 *>(items[i]);
      p->x = kSets[set][i][0];
      p->y = 0;
      p->z = kSets[set][i][1] * sign;
    }
  }
}

void Zone_positionFor(int phase, PlayerObject *player, Point3 *out)
{
  // This also replaces the shared focus points and focus player that the team shape uses, not just
  // values for this player.
  TeamAi_focusPoint(phase);
  const int team = teamOfPlayer(player);
  const ZoneRecord &r = zs.records[team][slotOf(player)];
  // Starts from the caller's point because Zone_playerTarget leaves y alone, so out has to be set
  // before the call.
  Point3 at = *out;
  if (phase == PHASE_KICK_OFF) {
    const int o = (Match_playState()->restartTeam & 1) == team ? 0 : 2;
    at = Point3{r.kickOff[o] * ZONE_UNIT, 0, r.kickOff[o + 1] * ZONE_UNIT};
  } else if (phase == PHASE_SHOOTOUT_KICK) {
    at = Point3{0, 0, 0};
  } else if (phase == PHASE_PENALTY) {
    // Reads the stored targets, so the penalty layout from Zone_fixedLayout has to be in place
    // already.
    at = zs.targets[team][slotOf(player)];
  } else {
    const ShapeState &s = *TeamAi_shape();
    Zone_playerTarget(player, s.possessionTeam == team ? 0 : 1, s.focus[team], &at);
  }
  // Every phase's result passes through here, and this call is what fills out.
  Player_onsideTarget(player, at, out);
}
