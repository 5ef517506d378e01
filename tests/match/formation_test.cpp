// Formations: the fixed tables, the expansion of formation codes into slots
// and roles, the reduction after a sending-off, seating by role and by
// database position, and the partner links.
#include "tests/match/team_fixture.h"
#include "pc/source/players/zone.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {

class Seating : public teamtest::TeamTest {};

const FormationShape &shape(int line, int i)
{
  return line == 0 ? FORMATION_DEFENCE_SHAPES[i] : line == 1 ? FORMATION_MIDFIELD_SHAPES[i] : FORMATION_ATTACK_SHAPES[i];
}
const int kShapeCounts[3] = {FORMATION_DEFENCE_SHAPE_COUNT, FORMATION_MIDFIELD_SHAPE_COUNT,
                             FORMATION_ATTACK_SHAPE_COUNT};

TEST(Formation, TablesHoldTheirInvariants)
{
  for (int r = 0; r < FORMATION_ROLES; r++)
    EXPECT_EQ(FORMATION_ROLE_TABLE[r][0], uint32_t(r));
  int sum = 0;
  for (const LinePattern &p : FORMATION_LINE_PATTERNS)
    sum += p.count;
  EXPECT_EQ(sum, 131);
  for (int line = 0; line < 3; line++)
    for (int i = 0; i < kShapeCounts[line]; i++) {
      const FormationShape &s = shape(line, i);
      ASSERT_LT(s.patternA, FORMATION_PATTERNS);
      EXPECT_EQ(FORMATION_LINE_PATTERNS[s.patternA].count + (s.linkFlag ? 2 : 0), s.count) << line << " " << i;
      if (s.successor != PATTERN_NONE) {
        EXPECT_EQ(shape(line, s.successor).count, s.count - 1) << line << " " << i;
      }
    }
  // Every code expands to exactly its players, with and without goalkeeper.
  for (int gk = 0; gk < 2; gk++)
    for (int d = 0; d < kShapeCounts[0]; d++)
      for (int m = 0; m < kShapeCounts[1]; m++)
        for (int a = 0; a < kShapeCounts[2]; a++) {
          const uint8_t shapes[4] = {uint8_t(gk), uint8_t(d), uint8_t(m), uint8_t(a)};
          uint8_t counts[4], roles[16];
          Formation_decodeCode(shapes, counts);
          const int n = Formation_expandCode(shapes, roles, nullptr);
          ASSERT_EQ(n, counts[0] + counts[1] + counts[2] + counts[3]) << gk << d << m << a;
          EXPECT_EQ(std::count(roles, roles + n, 0), gk);
        }
  // Zone templates are numbered by the players of the earlier rows.
  Formation_numberLineSlots();
  EXPECT_EQ(FORMATION_LINE_PATTERNS[0].zoneStart, 0);
  EXPECT_EQ(FORMATION_LINE_PATTERNS[2].zoneStart, 3);
  EXPECT_EQ(FORMATION_LINE_PATTERNS[47].zoneStart, 130);
  uint8_t shapesBad[4] = {1, 11, 0, 0};
  EXPECT_EQ(Formation_expandCode(shapesBad, nullptr, nullptr), 0);
}

TEST_F(Seating, ExpansionOfTheFourFourTwoAndThePresetRolesOfATeam)
{
  const uint8_t shapes[4] = {1, 2, 4, 1};
  uint8_t roles[16], positions[16];
  ASSERT_EQ(Formation_expandCode(shapes, roles, positions), 11);
  EXPECT_EQ(std::vector<int>(roles, roles + 11), (std::vector<int>{0, 6, 4, 3, 5, 19, 17, 16, 18, 33, 32}));
  // The team's first preset is seated with the roles its own code expands to
  // (the expansion lists link pieces after their lines, so compared as sets).
  const TacticPreset &p = team(0).teamData.presets[0];
  uint8_t presetRoles[16];
  const int n = Formation_expandCode(p.lineShapes, presetRoles, nullptr);
  ASSERT_EQ(n, 11);
  std::vector<int> seated;
  for (int s = 0; s < 16; s++)
    if (p.slots[s].used)
      seated.push_back(p.slots[s].role);
  std::vector<int> expanded(presetRoles, presetRoles + n);
  std::sort(seated.begin(), seated.end());
  std::sort(expanded.begin(), expanded.end());
  EXPECT_EQ(seated, expanded);
  EXPECT_EQ(team(0).teamData.playerTotal, 11);
  EXPECT_EQ(team(0).goalkeeper, player(0, 0));
  EXPECT_EQ(player(0, 0)->formationSlot, 0);
}

TEST(Formation, LinesUseTheirSlotsAndLinksFollowTheShapes)
{
  // Counts 1..5 in each line: slots by line count, goalkeeper by flag.
  const std::vector<std::vector<int>> byCount = {{}, {3}, {2, 4}, {2, 3, 4}, {1, 2, 4, 5}, {1, 2, 3, 4, 5}};
  for (int n = 0; n <= 5; n++) {
    TacticPreset p{};
    p.lineCounts[0] = 0;
    p.lineCounts[1] = p.lineCounts[2] = p.lineCounts[3] = uint8_t(n);
    Formation_markUsedSlots(&p);
    EXPECT_FALSE(p.slots[0].used);
    for (int line = 0; line < 3; line++) {
      std::vector<int> got;
      for (int i = 1; i <= 5; i++)
        if (p.slots[5 * line + i].used)
          got.push_back(i);
      EXPECT_EQ(got, byCount[n]) << n;
    }
  }
  // A linking defence next to a midfield without a second pattern makes no
  // link and keeps its own second pattern.
  uint8_t shapes[4] = {1, 4, 4, 1}, patterns[6];
  Formation_expandLines(shapes, patterns);
  EXPECT_EQ(patterns[3], PATTERN_NONE);
  EXPECT_EQ(patterns[0], FORMATION_DEFENCE_SHAPES[4].patternB);
  // Linking defence and midfield: link 11 and the defence's short pattern.
  shapes[2] = 7;
  Formation_expandLines(shapes, patterns);
  EXPECT_EQ(patterns[3], 11);
  EXPECT_EQ(patterns[0], FORMATION_DEFENCE_SHAPES[4].patternA);
  EXPECT_EQ(patterns[5], PATTERN_NONE);
}

TEST(Formation, SendingOffDropsTheLineTheOrderAllows)
{
  struct Case {
    uint8_t shapes[4];
    int line;
    int answer;
    uint8_t after[4];
  };
  const Case cases[] = {
      {{1, 2, 4, 1}, 6, 2, {1, 2, 1, 1}},     // two attackers stay, midfield four to three
      {{1, 2, 1, 3}, 6, 3, {1, 2, 1, 2}},     // three attackers go to two first
      {{1, 10, 13, 0}, 6, -1, {1, 10, 13, 0}}, // one in every line: nothing to drop
      {{1, 2, 4, 1}, 0, 1, {1, 0, 4, 1}},     // a named line
      {{1, 10, 4, 1}, 0, -1, {1, 10, 4, 1}},  // a line without a successor
  };
  for (const Case &c : cases) {
    uint8_t shapes[4], patterns[6];
    std::copy(c.shapes, c.shapes + 4, shapes);
    EXPECT_EQ(Formation_dropPlayer(c.line, shapes, patterns), c.answer);
    EXPECT_EQ(std::vector<int>(shapes, shapes + 4), std::vector<int>(c.after, c.after + 4));
    uint8_t expect[6];
    Formation_expandLines(shapes, expect);
    EXPECT_EQ(std::vector<int>(patterns, patterns + 6), std::vector<int>(expect, expect + 6));
  }
}

TEST_F(Seating, ZonesMirrorOnceForEachChangeOfEnds)
{
  auto bytes = [](int t) {
    const ZoneRecord *r = Zone_record(t, 0);
    return std::vector<int8_t>(&r->kickOff[0], &r->kickOff[0] + ZONE_RECORDS * sizeof(ZoneRecord));
  };
  const std::vector<int8_t> before = bytes(1);
  Formation_mirrorZones();  // team 1 defends end 1 and is turned already
  EXPECT_EQ(bytes(1), before);
  EXPECT_NE(Zone_teamWord(1), 0);
  team(1).end = 0;
  Formation_mirrorZones();
  Formation_mirrorZones();
  EXPECT_EQ(Zone_teamWord(1), 0);
  EXPECT_NE(bytes(1), before);
  for (int r = 0; r < ZONE_RECORDS; r++) {
    Zone_mirror(1, r, 0);
    Zone_mirror(1, r, 1);
  }
  EXPECT_EQ(bytes(1), before);  // turned back once, not twice
}

TEST_F(Seating, SeatingWidensUntilEverySlotIsFilled)
{
  // Candidates by rating, ties to the lower squad index.
  MatchSettingsTeam &part = Match_settings()->teams[0];
  uint8_t taken[SQUAD_MAX] = {}, roles[SQUAD_MAX] = {};
  for (int s = 0; s < part.squadSize; s++)
    part.players[s]->rating = 50;
  part.players[7]->rating = 60;
  part.players[9]->rating = 60;
  const uint32_t all[2] = {0xFFFFFFFFu, 0xFFFFFFFFu}, none[2] = {0, 0};
  EXPECT_EQ(Team_pickByRoleMask(0, 0, all, taken, roles), 7);
  taken[7] = 1;
  EXPECT_EQ(Team_pickByRoleMask(0, 0, all, taken, roles), 9);
  EXPECT_EQ(Team_pickByRoleMask(0, 0, none, taken, roles), SQUAD_NONE);

  // Home roles that fit no slot: the last level still seats all eleven.
  for (int i = 0; i < 11; i++)
    player(0, i)->tacticByte = 35;
  Team_buildRoleOrder(0, 0);
  std::set<int> slots, used;
  for (int i = 0; i < 11; i++)
    slots.insert(player(0, i)->formationSlot);
  for (int s = 0; s < 16; s++)
    if (team(0).teamData.presets[team(0).teamData.currentPreset].slots[s].used)
      used.insert(s);
  EXPECT_EQ(used.size(), 11u);
  EXPECT_EQ(slots, used);
}

TEST_F(Seating, SeatingByDatabasePositionPutsTheKeeperInGoal)
{
  // Shuffle the goalkeeper to the middle of the line-up: mode 1 seats by
  // position code, so he is in goal again and the team's goalkeeper.
  LineupMap &m = *Team_lineupMap(0);
  std::swap(m.current[0], m.current[5]);
  team(0).goalkeeper = nullptr;
  Team_buildRoleOrder(0, 1);
  PlayerObject *keeper = Team_getGoalkeeper(0);
  ASSERT_NE(keeper, nullptr);
  EXPECT_EQ(keeper->squadMember->position, 0);
  EXPECT_EQ(team(0).goalkeeper, keeper);
  for (int i = 0; i < 11; i++) {
    const PlayerObject *p = player(0, i);
    if (p->formationSlot == 0)
      continue;
    // Every outfield player fits his slot's role by one of its masks.
    bool fits = false;
    for (int a = 0; a < 5; a++)
      fits |= (FORMATION_ROLE_TABLE[p->slotRole][1 + a] >> p->squadMember->position) & 1u;
    EXPECT_TRUE(fits) << p->formationSlot;
  }
}

TEST_F(Seating, PartnersFallBackAndNeverNameThemselves)
{
  TeamRecord &t = team(0);
  // The 4-4-2 at level 2: slot 6's partners are slots 12, 7, 11 and 2.
  // Slot 11 is empty; its replacements 12 and 7 are partners already and 6
  // is the player's own slot, so that link has no partner.
  t.tacticalLevel = 2;
  Team_assignMarkingRoles(0);
  auto pitchOf = [&](int slot) {
    for (int i = 0; i < t.playerCount; i++)
      if (t.players[i]->formationSlot == slot)
        return i;
    return 255;
  };
  EXPECT_EQ(t.slotPartners[6][0], pitchOf(12));
  EXPECT_EQ(t.slotPartners[6][1], pitchOf(7));
  EXPECT_EQ(t.slotPartners[6][2], 255);
  // Slot 12's first link, slot 13, is empty: its replacement 14 stands in.
  EXPECT_EQ(t.slotPartners[12][0], pitchOf(14));
  EXPECT_EQ(t.slotPartners[6][3], pitchOf(2));
  EXPECT_EQ(t.slotOrderPlayers[0], t.players[pitchOf(12)]);
  EXPECT_EQ(t.slotOrderPlayers[10], t.players[pitchOf(0)]);
  // A team of two: every fallback of the keeper's partner is empty or the
  // keeper himself, so he has none rather than himself.
  t.playerCount = 2;
  t.players[1]->formationSlot = 7;
  Team_assignMarkingRoles(0);
  for (int k = 0; k < 4; k++) {
    EXPECT_NE(t.slotPartners[0][k], 0) << k;
    EXPECT_NE(t.slotPartners[7][k], 1) << k;
  }
}

} // namespace
