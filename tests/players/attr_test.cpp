// Attribute levels: loading from the database skills (order, clamp, squad
// count), the level getters at levels 0..6, the injured and AI-level cases,
// the keeper reach by ball distance and the fatigue penalty.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/player.h"

namespace {

// 1.0 in 16.16 fixed point. Speeds and turn rates in these tests use it, while distances, ticks
// and chances are plain integers.
constexpr int32_t ONE = 0x10000;

// A player wired by pointers to the fixture's own levels, team and data, so a test changes what a
// getter sees by writing those members, with no match running. A copy of p still points at the
// same three.
struct Attr : ::testing::Test {
  uint8_t levels[12]{};
  TeamRecord team{};
  PlayerData data{};
  PlayerObject p{};
  void SetUp() override
  {
    p.attributes = levels;
    p.team = &team;
    p.playerData = &data;
    // An outfield slot: slot 0 is exempt from the fatigue penalty.
    p.formationSlot = 5;
    // With a human on the team the sprint speed leaves out its AI-level bonus, so the table rows
    // see the levels alone.
    team.humanCount = 1;
    data.stamina = 100;
  }
  void setAll(int lv)
  {
    for (uint8_t &l : levels)
      l = uint8_t(lv);
  }
};

TEST_F(Attr, LevelGettersFollowTheirTables)
{
  struct Row {
    const char *name;
    std::function<int32_t(const PlayerObject *)> get;
    std::vector<int32_t> values;
  };
  // Adapts a getter with two outputs to the one-value form of Row; first picks which output is
  // compared.
  auto a = [](void (*f)(const PlayerObject *, int32_t *, int32_t *), bool first) {
    return [f, first](const PlayerObject *q) {
      int32_t x = 0, y = 0;
      f(q, &x, &y);
      return first ? x : y;
    };
  };
  const int32_t s = 7 * ONE + ONE / 2;
  // Fractions are cut off: tackleReach falls by 20 over six levels, so level 1 would be 76.67 and
  // reads 76. Sprint adds 0x5555, a third of 1.0 cut off, per level, so level 6 is 0x97FFE and not
  // 9.5 exactly (0x98000).
  const Row rows[] = {
      {"kickValue", Attr_kickValue, {90, 90, 90, 90, 90, 90, 90}},
      {"turnRate", Attr_turnRate, {20 * ONE, 35 * ONE / 2, 15 * ONE, 25 * ONE / 2, 10 * ONE, 15 * ONE / 2, 5 * ONE}},
      {"acceleration", Attr_acceleration, {4 * ONE, 4 * ONE, 4 * ONE, 4 * ONE, 4 * ONE, 4 * ONE, 4 * ONE}},
      {"lockout", Attr_lockoutTicks, {5, 6, 8, 9, 11, 13, 14}},
      {"contact", Attr_contactStrength, {70, -1, -1, -1, -1, -1, 109}},
      {"spreadA", a(Attr_passSpread, true), {0, 0, 0, 0, 0, 0, 0}},
      {"spreadB", a(Attr_passSpread, false), {36, 32, 29, 26, 22, 19, 16}},
      {"passRange", Attr_passRange, {1440, 1840, 2240, 2640, 3040, 3440, 3840}},
      {"freeKickB", a(Attr_freeKickPower, false), {3000, -1, -1, -1, -1, -1, -1}},
      {"tackleA", a(Attr_tacklePair, true), {320, -1, -1, -1, -1, -1, 240}},
      {"tackleChance", Attr_tackleChance, {0, 0, 0, 0, 0, 0, 0}},
      {"tackleReach", Attr_tackleReach, {80, 76, 73, 70, 66, 63, 60}},
      {"tackleTime", Attr_tackleTime, {40, 38, 36, 35, 33, 31, 30}},
      {"rushRange", Attr_keeperRushRange, {480, -1, -1, -1, -1, -1, 799}},
      {"reaction", Attr_keeperReaction, {80, -1, -1, -1, -1, -1, 239}},
      {"takerScore", Attr_takerScore, {20, 26, 32, 38, 44, 50, 56}},
      {"sprint", Attr_sprintSpeed, {s, 0x7D555, 0x82AAA, 0x87FFF, 0x8D554, 0x92AA9, 0x97FFE}},
  };
  for (const Row &r : rows)
    for (int lv = 0; lv <= 6; lv++) {
      // All twelve levels get the same value, so a row need not say which one its getter reads.
      setAll(lv);
      if (r.values[size_t(lv)] >= 0) {  // -1: only the ends are given
        EXPECT_EQ(r.get(&p), r.values[size_t(lv)]) << r.name << " at level " << lv;
      }
    }
}

TEST_F(Attr, InjuryAndAiLevelChangeTheSpeeds)
{
  setAll(6);
  // Injury overrides even top levels: running and sprinting both drop to 4.0.
  data.entryFlags = PD_INJURED;
  EXPECT_EQ(Attr_runSpeed(&p), 4 * ONE);
  EXPECT_EQ(Attr_sprintSpeed(&p), 4 * ONE);
  data.entryFlags = 0;
  EXPECT_EQ(Attr_runSpeed(&p), 6 * ONE);
  setAll(0);
  EXPECT_EQ(Attr_runSpeed(&p), 6 * ONE);
  const int32_t base = 7 * ONE + ONE / 2;
  // The bonus counts only when the team has no human: 7.5 stays 7.5 at AI level 0, becomes 7.75 at
  // level 1 and 8.5 at level 2.
  for (int ai = 0; ai <= 2; ai++) {
    team.skillLevel = ai;
    team.humanCount = 1;
    EXPECT_EQ(Attr_sprintSpeed(&p), base) << ai;
    team.humanCount = 0;
    EXPECT_EQ(Attr_sprintSpeed(&p), base + (ai == 0 ? 0 : ai == 1 ? ONE / 4 : ONE)) << ai;
  }
}

TEST_F(Attr, PairGettersAndChance)
{
  PlayerObject other = p;
  uint8_t otherLevels[12]{};
  // The copy shares p's levels, so without its own array both players would always be equal.
  other.attributes = otherLevels;
  // Indexed by level difference plus 6: 50 when equal, 7.5 per level, rounded down. With d = -4
  // the levels are 0 and 4, and edge[2] is 20.
  const int32_t edge[13] = {5, 12, 20, 27, 35, 42, 50, 57, 65, 72, 80, 87, 95};
  for (int d = -6; d <= 6; d++) {
    levels[3] = uint8_t(d > 0 ? d : 0);
    otherLevels[3] = uint8_t(d < 0 ? -d : 0);
    EXPECT_EQ(Attr_strengthEdge(&p, &other), edge[d + 6]) << d;
  }
  levels[1] = 0;
  EXPECT_EQ(Attr_kickChance(&p, 0), 60);
  EXPECT_EQ(Attr_kickChance(&p, 3), 0);
  levels[1] = 6;
  EXPECT_EQ(Attr_kickChance(&p, 0), 99);
}

TEST_F(Attr, KeeperReachShrinksNearHisGoal)
{
  const int32_t half = Pitch_geometry()->halfLength;
  team.end = 0;
  levels[11] = 0;
  // The reach is 0 with the ball on the goal line and grows to 11 and 17. At AI level 2 the full
  // reach comes at 1440, so 720 gives half, 5.5 and 8.5, cut to 5 and 8; at level 0, 720 is
  // already enough. Unlike the sprint bonus, the AI level counts here with a human on the team.
  struct Case {
    int ai;
    int32_t distance, a, b;
  } cases[] = {{0, 0, 0, 0}, {0, 720, 11, 17}, {0, 2000, 11, 17}, {1, 600, 5, 8}, {2, 720, 5, 8}, {2, 1440, 11, 17}};
  for (const Case &c : cases) {
    team.skillLevel = c.ai;
    // With end 0 his goal line is at z = -halfLength, so the distance is measured from there into
    // the pitch.
    Ball_record()->position = Point3{0, 0, -half + c.distance};
    int32_t a = -1, b = -1;
    Attr_keeperReachPair(&p, &a, &b);
    EXPECT_EQ(a, c.a) << c.ai << " " << c.distance;
    EXPECT_EQ(b, c.b) << c.ai << " " << c.distance;
  }
}

TEST_F(Attr, FatiguePenaltyOfTiredOutfieldPlayers)
{
  data.stamina = 30;  // 70 x 100 / 3500 = 2
  EXPECT_EQ(Attr_fatiguePenalty(1, &p), 2);
  // The first argument selects what is penalised: 1, 5 and 6 suffer from tiredness, 2 does not.
  EXPECT_EQ(Attr_fatiguePenalty(5, &p), 2);
  EXPECT_EQ(Attr_fatiguePenalty(6, &p), 2);
  EXPECT_EQ(Attr_fatiguePenalty(2, &p), 0);
  data.stamina = 0;
  EXPECT_EQ(Attr_fatiguePenalty(1, &p), 2);  // 10000 / 3500
  p.formationSlot = 0;
  EXPECT_EQ(Attr_fatiguePenalty(1, &p), 0);
}

TEST(AttrLoad, SkillsGoToTheirLevelsClampedAndCounted)
{
  static PlayerInfo infos[23]{};
  MatchSettingsTeam &part = Match_settings()->teams[1];
  // The settings are shared by the whole program, so the team's part is saved here and put back at
  // the end.
  const MatchSettingsTeam saved = part;
  for (int i = 0; i < SQUAD_MAX; i++)
    part.players[i] = &infos[i];
  // Skills 0 to 6 hold their own number, so a loaded value below 6 names the skill it came from:
  // the 1 at level 6 means that level is read from skill 1.
  for (int s = 0; s < 12; s++)
    infos[0].skill[s] = uint8_t(s < 7 ? s : 200);  // 7..11 load as 6
  infos[21].skill[1] = 4;
  part.squadSize = 400;  // more than 22: the first 22
  Attr_loadTeam(1);
  const uint8_t *t = Attr_teamTable(1);
  const uint8_t expect[12] = {6, 6, 5, 3, 2, 0, 1, 6, 4, 6, 6, 6};
  for (int l = 0; l < 12; l++)
    EXPECT_EQ(t[l], expect[l]) << l;
  // The table holds twelve levels per player in squad order, so this is level 6 of the 22nd
  // player, again from skill 1.
  EXPECT_EQ(t[21 * 12 + 6], 4);

  part.squadSize = 1;
  Attr_loadTeam(1);
  EXPECT_EQ(t[21 * 12 + 6], 0);  // past the squad count: cleared
  EXPECT_EQ(t[5], 0);
  part = saved;
}

// The squad's size classes always, its injury and ban bits only with the
// status; the entry's other bits stay; members past the squad count and
// empty places are left alone.
TEST(AttrLoad, FlagsAndSizeClassesCopyToTheSquadEntries)
{
  static PlayerInfo infos[3]{};
  static PlayerStatus status[3]{};
  MatchSettingsTeam &part = Match_settings()->teams[0];
  const MatchSettingsTeam saved = part;
  MatchTeamRecord &record = *MatchRecord_team(0);
  for (int i = 0; i < SQUAD_MAX; i++) {
    part.players[i] = nullptr;
    part.status[i] = nullptr;
    // 9 is a value no player here has, so an entry that was not written shows. The booked bit
    // stands for the bits that must survive.
    record.squad[i].sizeClass = 9;
    record.squad[i].entryFlags = PD_BOOKED;
    record.squad[i].stamina = 80;
  }
  for (int i = 0; i < 3; i++) {
    part.players[i] = &infos[i];
    part.status[i] = &status[i];
    infos[i].p11 = uint8_t(i + 1);
  }
  status[0].injury = 1;
  status[1].banned = 3;
  status[2].injury = 2;  // bit 0 clear
  part.players[1] = &infos[1];
  part.status[2] = nullptr;
  part.squadSize = 2;
  // Without the status argument the first player's injury must not reach his flags, though his
  // size class is copied.
  Attr_copyFlags(0, 0);
  EXPECT_EQ(record.squad[0].sizeClass, 1);
  EXPECT_EQ(record.squad[1].sizeClass, 2);
  EXPECT_EQ(record.squad[2].sizeClass, 9);  // past the squad count
  EXPECT_EQ(record.squad[0].entryFlags, PD_BOOKED);
  part.squadSize = 3;
  // Set beforehand to show that a missing status record leaves the injury bit alone rather than
  // clearing it.
  record.squad[2].entryFlags = PD_INJURED | PD_BOOKED;
  Attr_copyFlags(0, 1);
  EXPECT_EQ(record.squad[0].entryFlags, PD_BOOKED | PD_INJURED);
  EXPECT_EQ(record.squad[1].entryFlags, PD_BOOKED | PD_UNAVAILABLE);
  EXPECT_EQ(record.squad[2].entryFlags, PD_BOOKED | PD_INJURED);  // no status record: kept
  EXPECT_EQ(record.squad[2].sizeClass, 3);
  // Clears the stamina of the whole squad, also past the squad size of 3.
  Attr_clearSquadWords(0);
  for (const PlayerData &d : record.squad)
    EXPECT_EQ(d.stamina, 0);
  EXPECT_EQ(PlayerData_getStamina(&record.squad[0]), 0);
  part = saved;
  MatchRecord_reset();
}

}  // namespace
