// Stage set-up: the final round's group stage built from its script and
// templates (date order, alphabetical standings, the user's fixture last on
// a shared date), the date order itself, and the placing of qualifiers.
#include "pc/source/data/kqdblist.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/tourncreate.h"
#include "pc/source/data/tournstage.h"
#include "pc/source/data/weather.h"
#include "tests/data/tourn_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class TournStage : public tourntest::BuiltDatabase {};

CupFixture at(int year, int month, int day, int hour, int minute, int group, int number)
{
  CupFixture f{};
  f.year = uint8_t(year), f.month = uint8_t(month), f.day = uint8_t(day);
  f.hour = uint8_t(hour), f.minute = uint8_t(minute), f.group = uint8_t(group), f.number = uint16_t(number);
  return f;
}

TEST(TournDateOrder, FieldsCompareInTurnWithoutCarrying)
{
  struct Case {
    const char *name;
    CupFixture earlier, later;
  } cases[] = {
      {"20:45 before 21:00", at(2, 5, 12, 20, 45, 0, 0), at(2, 5, 12, 21, 0, 0, 0)},
      {"17:45 before 18:00", at(2, 5, 12, 17, 45, 3, 0), at(2, 5, 12, 18, 0, 3, 0)},
      {"the higher group first at one time", at(2, 5, 12, 18, 0, 3, 0), at(2, 5, 12, 18, 0, 1, 0)},
      {"group 48 still sorts first", at(1, 9, 13, 14, 0, 48, 0), at(1, 9, 13, 14, 0, 47, 0)},
      {"the smaller match number at equal keys", at(0, 8, 5, 19, 45, 0, 1), at(0, 8, 5, 19, 45, 0, 2)},
      {"a day before its next", at(0, 9, 31, 23, 59, 0, 0), at(0, 10, 1, 0, 0, 0, 0)},
      {"December 1998 before January 1999", at(0, 11, 31, 20, 0, 0, 0), at(1, 0, 1, 14, 0, 0, 0)},
  };
  for (const Case &c : cases) {
    EXPECT_TRUE(TOURNfixtureEarlier(c.earlier, c.later)) << c.name;
    EXPECT_FALSE(TOURNfixtureEarlier(c.later, c.earlier)) << c.name;
  }
}

TEST_F(TournStage, FinalRoundGroupsFromTheirTemplates)
{
  auto cup = tourntest::newCup();
  Cup *t = cup.get();
  TOURNsetFinalRoundTeams(t, TOURN_FINAL_ROUND_TEAMS);
  TournamentParams p{};
  p.kind = CUP_FINAL_ROUND;
  p.userCount = 1;
  p.userTeams[0] = 1318;  // England: place 0 of group 1
  TOURNcreate(t, &p);
  CupStage &s = t->stage0;
  ASSERT_EQ(s.groupCount, 4);
  ASSERT_EQ(s.orderedCount, 24);
  // The part's fixtures in date order, and every group's own fixtures too.
  for (int i = 1; i < s.orderedCount; ++i)
    EXPECT_FALSE(TOURNfixtureEarlier(s.fixtures[s.ordered[i]], s.fixtures[s.ordered[i - 1]])) << i;
  const CupFixture &first = *TOURNgetOrderedFixture(t, 0, 0);
  EXPECT_EQ(first.day, 10);
  EXPECT_EQ(first.month, 5);
  EXPECT_EQ(first.year, 2);
  EXPECT_EQ(first.weekday, 6);  // Saturday 10 June 2000
  EXPECT_EQ(first.hour, 20);
  EXPECT_EQ(first.minute, 45);
  EXPECT_EQ(first.light, 2);
  EXPECT_EQ(first.venue, 15);
  EXPECT_EQ(first.home, 1318);
  EXPECT_EQ(first.away, 1335);
  EXPECT_TRUE(first.user);
  // Group 1 on Monday 19 June: 2 v 0 involves the user and moves behind 3 v 1.
  CupGroup &g1 = s.groups[1];
  const CupFixture &f4 = *TOURNgroupFixture(&s, &g1, 4), &f5 = *TOURNgroupFixture(&s, &g1, 5);
  EXPECT_EQ(f4.day, 19);
  EXPECT_EQ(f5.day, 19);
  EXPECT_EQ(f4.home, 1343);  // 3 v 1
  EXPECT_EQ(f5.home, 1337);  // 2 v 0
  EXPECT_EQ(f5.away, 1318);
  // Standings start in name order, the group's team list in placing order.
  char a[32], b[32];
  for (int g = 0; g < 4; ++g)
    for (int i = 1; i < 4; ++i)
      EXPECT_LE(KQDBcompareNames(KQDBteamName(s.groups[g].rows[i - 1].teamId, a),
                                 KQDBteamName(s.groups[g].rows[i].teamId, b)),
                0);
  EXPECT_EQ(s.groups[0].teamIds[0], 1339);
  EXPECT_EQ(s.groups[0].rows[0].teamId, 1325);  // Belgium before the Netherlands
  EXPECT_EQ(t->entrantCount, 16);
}

// A fixture at the home team's own city is played at the city the
// city-team column gives it: Belgium owns city 14, not its capital's row of
// the climate table; a team without a city plays at city 0.
TEST_F(TournStage, HomeCityVenuesFollowTheCityTeamColumn)
{
  const struct {
    int team, city;
  } owners[] = {{1325, 14}, {1359, 0}, {1339, 2}, {1318, 47}, {1071, 0}};
  for (auto &o : owners)
    EXPECT_EQ(TOURNhomeCityOf(o.team), o.city) << o.team;
  EXPECT_EQ(WEATHERcityTeam(15), -1);
}

TEST_F(TournStage, QualifiersFillOnlyTheRoomTheirGroupHas)
{
  auto cup = tourntest::newCup();
  Cup *t = cup.get();
  t->stageCount = 1;
  CupStage &s = t->stage0;
  s.partsDone = 1;
  s.groupCount = 2;
  s.groups[0].teamCount = 2;
  s.groups[1].teamCount = 2;
  // Three qualifiers aimed at group 0, two for any group.
  s.qualifiedCount = 5;
  s.qualified[0] = {0, 1318, 0, 0};
  s.qualified[1] = {0, 1319, 0, 0};
  s.qualified[2] = {0, 1320, 0, 0};
  s.qualified[3] = {uint8_t(TOURN_ANY_GROUP), 1321, 0, 0};
  s.qualified[4] = {uint8_t(TOURN_ANY_GROUP), 1322, 0, 0};
  EXPECT_EQ(TOURNplaceQualifiersByGroup(t, 0, 0), 1);
  EXPECT_EQ(s.groups[0].teamsPlaced, 2);
  EXPECT_FALSE(s.qualified[2].placed);
  EXPECT_NE(std::string(KQDBlastError()).find("no room"), std::string::npos);
  TOURNfillGroupWithQualifiers(t, 0, 1);
  EXPECT_EQ(s.groups[1].teamsPlaced, 2);
  EXPECT_EQ(s.groups[1].teamIds[0], 1321);
  EXPECT_EQ(s.groups[1].teamIds[1], 1322);
  EXPECT_EQ(TOURNfindFreeQualifier(t, 0), nullptr);
  // In the first part nothing is placed, whatever the list holds.
  s.partsDone = 0;
  s.groups[0].teamsPlaced = 0;
  s.qualified[0].placed = 0;
  EXPECT_EQ(TOURNplaceQualifiersByGroup(t, 0, 0), 0);
  EXPECT_EQ(s.groups[0].teamsPlaced, 0);
  // A group without a template builds no fixtures.
  s.groups[0].schedule = uint16_t(TOURN_NO_TEMPLATE);
  TOURNbuildFixturesFromTemplate(t, 0, 0);
  EXPECT_EQ(s.groups[0].fixtureCount, 0);
}

} // namespace
