// Formation zones through the real teams: grid lookups against bilinear
// interpolation, the borders of the grid, mirroring, slot assignment, the
// penalty layout, the built-in templates and bad zone data.
#include "pc/source/players/zone.h"
#include "tests/match/team_fixture.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using teamtest::TeamTest;

class Zones : public TeamTest {
protected:
  // A regular grid over the pitch with the corner offsets given in units.
  static void fillGrid(ZoneRecord *r, int grid, std::mt19937 &rng, int jitter)
  {
    std::uniform_int_distribution<int> d(-jitter, jitter);
    for (int row = 0; row < 5; row++)
      for (int c = 0; c < 5; c++) {
        // A row takes 10 bytes, five pairs of x and z. Steps of 24 and 30 put the corners at up to
        // 48 and 60, and even a jitter of 20 leaves at most 80, within int8.
        r->grid[grid][10 * row + 2 * c] = int8_t((c - 2) * 24 + d(rng));
        r->grid[grid][10 * row + 2 * c + 1] = int8_t((row - 2) * 30 + d(rng));
      }
  }
  static Point3 corner(const ZoneRecord &r, int grid, int row, int c)
  {
    return Point3{r.grid[grid][10 * row + 2 * c] * 32, 0, r.grid[grid][10 * row + 2 * c + 1] * 32};
  }
  static std::vector<int8_t> bytes(const ZoneRecord &r)
  {
    // Reads the whole record from kickOff on, which requires kickOff to be its first member.
    return std::vector<int8_t>(r.kickOff, r.kickOff + sizeof r);
  }
};

TEST_F(Zones, LookupsFollowBilinearInterpolationOverTheCell)
{
  std::mt19937 rng(11);
  const PitchGeometry &g = *Pitch_geometry();
  PlayerObject *p = player(0, 4);
  for (int trial = 0; trial < 400; trial++) {
    ZoneRecord *r = Zone_record(0, p->zoneIndex);
    fillGrid(r, trial & 1, rng, 8);
    // The ranges stop one unit inside the lines, so u and v stay above 0 and below 4, and the
    // truncation below picks an existing cell.
    std::uniform_int_distribution<int> fx(-g.halfWidth + 1, g.halfWidth - 1), fz(-g.halfLength + 1, g.halfLength - 1);
    const Point3 focus{fx(rng), 0, fz(rng)};
    const double cw = g.width / 4.0, cl = g.length / 4.0;
    const double u = (focus.x + g.halfWidth) / cw, v = (focus.z + g.halfLength) / cl;
    // Five corners make four cells an axis. A focus at x = 0 gives u = 2, so column 2 with
    // fraction b = 0; a is the fraction along z.
    const int c = int(u), row = int(v);
    const double b = u - c, a = v - row;
    auto at = [&](int rr, int cc) { return corner(*r, trial & 1, rr, cc); };
    const double ex = (1 - a) * (1 - b) * at(row, c).x + a * (1 - b) * at(row + 1, c).x + a * b * at(row + 1, c + 1).x +
                      (1 - a) * b * at(row, c + 1).x;
    const double ez = (1 - a) * (1 - b) * at(row, c).z + a * (1 - b) * at(row + 1, c).z + a * b * at(row + 1, c + 1).z +
                      (1 - a) * b * at(row, c + 1).z;
    Point3 out{0, 77, 0};
    Zone_playerTarget(p, trial & 1, focus, &out);
    // The lookup gives whole units, so one unit of rounding is allowed against the exact value.
    EXPECT_NEAR(out.x, ex, 1.0) << trial;
    EXPECT_NEAR(out.z, ez, 1.0) << trial;
    EXPECT_EQ(out.y, 77);  // height is left as it was
  }
}

TEST_F(Zones, FocusOutsideOrOnABorderUsesTheCellAboveOrTheEdgeRow)
{
  std::mt19937 rng(3);
  const PitchGeometry &g = *Pitch_geometry();
  PlayerObject *p = player(0, 2);
  ZoneRecord *r = Zone_record(0, p->zoneIndex);
  fillGrid(r, 1, rng, 10);
  const int32_t cellZ = g.length / 4, cellX = g.width / 4;
  // row and col name a single corner, because each focus falls on one once it is held to the grid.
  // There is no row 5 or column 5 to blend with, so at the far edges index 4 alone must answer.
  struct Case {
    Point3 focus;
    int row, col;
  } cases[] = {
      {{-g.halfWidth, 0, g.halfLength + 500}, 4, 0},    // beyond the +z end: the top row
      {{0, 0, -g.halfLength - 500}, 0, 2},              // beyond the -z end: row 0
      {{-g.halfWidth + cellX, 0, -g.halfLength + cellZ}, 1, 1},  // on a border: the cell above, fraction 0
      {{g.halfWidth + 900, 0, 0}, 2, 4},
  };
  for (const Case &c : cases) {
    Point3 out{};
    Zone_playerTarget(p, 1, c.focus, &out);
    const Point3 want = corner(*r, 1, c.row, c.col);
    EXPECT_NEAR(out.x, want.x, 1) << c.row << " " << c.col;
    EXPECT_NEAR(out.z, want.z, 1) << c.row << " " << c.col;
  }
  // A cell with four equal corners gives that point anywhere inside it.
  for (int at : {0, 2, 10, 12})
    r->grid[1][at] = 5, r->grid[1][at + 1] = -7;
  // The offsets above are rows 0 and 1 of columns 0 and 1, the cell at the -x, -z corner. The
  // focus crosses it diagonally; 5 x 32 = 160 and -7 x 32 = -224 must come out exact, so the
  // weights may lose nothing in rounding.
  for (int k = 0; k < 20; k++) {
    const Point3 focus{-g.halfWidth + 1 + k * (cellX - 2) / 19, 0, -g.halfLength + 1 + (19 - k) * (cellZ - 2) / 19};
    Point3 out{};
    Zone_playerTarget(p, 1, focus, &out);
    EXPECT_EQ(out.x, 160);
    EXPECT_EQ(out.z, -224);
  }
}

TEST_F(Zones, MirroringTwiceRestoresAndBothModesTurnTheRecord)
{
  std::mt19937 rng(5);
  ZoneRecord r{};
  fillGrid(&r, 0, rng, 20);
  fillGrid(&r, 1, rng, 20);
  // The values are -11, -4, 3 and 10: none is 0, so a sign that was not turned shows.
  for (int i = 0; i < 4; i++)
    r.kickOff[i] = int8_t(i * 7 - 11);
  // Modes 0 and 1 each undo themselves when repeated; 7 is neither and must leave the record
  // alone.
  for (int mode : {0, 1, 7}) {
    ZoneRecord m = r;
    Zone_mirrorRecord(&m, mode);
    if (mode == 7)
      EXPECT_EQ(bytes(m), bytes(r));
    else
      EXPECT_NE(bytes(m), bytes(r));
    Zone_mirrorRecord(&m, mode);
    EXPECT_EQ(bytes(m), bytes(r)) << mode;
  }
  ZoneRecord t = r;
  Zone_mirrorRecord(&t, 0);
  Zone_mirrorRecord(&t, 1);
  for (int g = 0; g < 2; g++)
    for (int row = 0; row < 5; row++)
      for (int c = 0; c < 5; c++) {
        // Both mirrorings together are a half turn: the corner for row 0, column 1 comes from row
        // 4, column 3 with both signs changed. Position and sign must move together, or a mirrored
        // focus would look up the wrong target.
        const Point3 a = corner(t, g, row, c), b = corner(r, g, 4 - row, 4 - c);
        EXPECT_EQ(a.x, -b.x);
        EXPECT_EQ(a.z, -b.z);
      }
  for (int i = 0; i < 4; i++)
    EXPECT_EQ(t.kickOff[i], -r.kickOff[i]);
}

TEST_F(Zones, SlotsFollowTheFormationWithAndWithoutTheGoalkeeperFlag)
{
  TacticPreset &p = team(0).teamData.presets[0];
  uint8_t roles[16];
  const int n = Formation_expandCode(p.lineShapes, roles, nullptr);
  ASSERT_GT(n, 2);
  // The flag sits in the first shape byte. At 0 the expanded roles begin at zone 1, so index 3 of
  // the list goes to zone 4; the limit of 10 keeps the last one in range.
  for (int flag : {1, 0}) {
    p.lineShapes[0] = uint8_t(flag);
    const int count = Formation_expandCode(p.lineShapes, roles, nullptr);
    Zone_assignSlots(0, 0);
    for (int i = 0; i < team(0).playerCount; i++) {
      const PlayerObject *pl = player(0, i);
      int first = -1;
      for (int k = 0; k < count && first < 0; k++)
        if (roles[k] == pl->slotRole)
          first = k;
      // A role missing from the formation has no exact expectation; the range checks below still
      // cover it.
      if (first >= 0) {
        EXPECT_EQ(pl->zoneIndex, std::min(first + (flag ? 0 : 1), 10)) << flag << " " << i;
      }
      EXPECT_GE(pl->zoneIndex, 0);
      EXPECT_LE(pl->zoneIndex, 10);
    }
  }
}

TEST_F(Zones, PenaltyLayoutPlacesThreeWithSevenPlayersAndStopsWithFour)
{
  const PitchGeometry &g = *Pitch_geometry();
  for (int players : {11, 7, 4}) {
    team(0).playerCount = team(1).playerCount = players;
    Ball_record()->position = Point3{0, 0, g.halfLength - g.penaltySpotDistance};
    // No penalty point equals (11, 13), so a place left over from a larger team size cannot be
    // counted.
    for (int t = 0; t < 2; t++)
      for (int k = 0; k < 11; k++)
        *Zone_target(t, k) = Point3{11, 0, 13};
    Zone_fixedLayout();
    const int placed = players == 11 ? 6 : players == 7 ? 3 : 0;
    static const int32_t kPoints[12][2] = {{1107, 2425}, {952, 1904}, {430, 1894}, {-155, 1849},
                                           {-750, 1904}, {-1107, 2480}, {1107, 2325}, {1107, 2050},
                                           {530, 1904},  {-256, 1867},  {-677, 1904}, {-1089, 2389}};
    // Slot 0 is left out, and only slots below the player count are looked at. A target scores if
    // it hits any point of the list, whichever team it belongs to.
    for (int t = 0; t < 2; t++) {
      int onPoints = 0;
      for (int k = 1; k < players; k++)
        for (const auto &pt : kPoints)
          onPoints += Zone_target(t, k)->x == pt[0] && Zone_target(t, k)->z == pt[1];
      EXPECT_EQ(onPoints, placed) << players << " team " << t;
    }
  }
}

TEST_F(Zones, BuiltInTemplatesKeepEveryTargetOnThePitchAndKickOffsLegal)
{
  const std::span<const ZoneRecord> t = Zone_defaultTemplates();
  ASSERT_EQ(t.size(), size_t(ZONE_TEMPLATES));
  for (const ZoneRecord &r : t) {
    for (int g = 0; g < 2; g++)
      for (int i = 0; i < 25; i++) {
        EXPECT_LE(std::abs(r.grid[g][2 * i] * 32), 1800);
        EXPECT_LE(std::abs(r.grid[g][2 * i + 1] * 32), 2400);
      }
    EXPECT_LT(r.kickOff[1], 0);  // own half, own goal at -z
    EXPECT_LT(r.kickOff[3], 0);
    const int32_t ox = r.kickOff[2] * 32, oz = r.kickOff[3] * 32;
    // The second spot must lie more than 480 from the centre. Squares are compared to avoid a
    // root; each is at most about 17 million, so the sum fits.
    EXPECT_GT(ox * ox + oz * oz, 480 * 480);
  }
  // Built, mirrored and turned: each team's kick-off spots lie in the half it defends.
  Match_playState()->restartTeam = 0;
  Zone_kickOffTargets();
  // A team with end 0 attacks +z, so its spots need a negative z, and the other team's must not be
  // negative.
  for (int tm = 0; tm < 2; tm++)
    for (int k = 0; k < team(tm).playerCount; k++)
      EXPECT_EQ(Zone_target(tm, k)->z < 0, team(tm).end == 0) << tm << " " << k;
}

TEST_F(Zones, BadZoneDataReportsOnceAndFallsBackToTheBuiltInShape)
{
  const int before = Zone_reportCount();
  std::vector<uint8_t> file(ZONE_TEMPLATES * sizeof(ZoneRecord) - 1, 0);
  EXPECT_EQ(Zone_loadTemplates(file), 0);
  EXPECT_EQ(Zone_templates().data(), Zone_defaultTemplates().data());
  EXPECT_GT(Zone_reportCount(), before);
  // One more byte makes the size right, and the zeros are then accepted: between these two loads
  // only the size differs.
  file.push_back(0);
  EXPECT_EQ(Zone_loadTemplates(file), 1);
  EXPECT_NE(Zone_templates().data(), Zone_defaultTemplates().data());
  EXPECT_EQ(Zone_loadTemplates({}), 0);

  // Line codes outside the table, or more than ten templates, give the
  // default preset's records.
  TacticPreset &p = team(0).teamData.presets[0];
  const uint8_t kDefault[6] = {6, 23, 33, 255, 255, 255};
  std::copy_n(kDefault, 6, p.linePatterns);
  Zone_buildTeam(0, 0);
  // A copy is kept because the next build writes the same record.
  const std::vector<int8_t> good = bytes(*Zone_record(0, 5));
  const uint8_t bad[][6] = {{6, 23, 60, 255, 255, 255}, {9, 10, 33, 255, 255, 255}, {6, 23, 200, 33, 255, 255}};
  for (const auto &codes : bad) {
    std::copy_n(codes, 6, p.linePatterns);
    Zone_buildTeam(0, 0);
    EXPECT_EQ(bytes(*Zone_record(0, 5)), good);
    EXPECT_EQ(Zone_teamWord(0), 0);
  }
}

// The data builder writes the built-in templates as the match's template
// file, and the match takes it.
TEST_F(Zones, TheBuiltTemplateFileIsTheBuiltInSetAndLoads)
{
  const std::vector<uint8_t> file = tavotest::read_file(tavotest::build_dir() + "/game/data/cmn/be/formdata.kpr");
  ASSERT_EQ(file.size(), size_t(ZONE_TEMPLATES) * sizeof(ZoneRecord));
  const std::span<const ZoneRecord> d = Zone_defaultTemplates();
  EXPECT_EQ(std::memcmp(file.data(), d.data(), file.size()), 0);
  // A good file must add no report; the count is compared with its earlier value, as other tests
  // may have raised it.
  const int reports = Zone_reportCount();
  EXPECT_EQ(Zone_loadTemplates(file), 1);
  EXPECT_EQ(Zone_reportCount(), reports);
  Zone_loadTemplates({});
}

} // namespace
