// The referee's look, the kit banks' names and the people's levels of detail.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "mosk/cmn/random.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/matchday.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/rm/rmlook.h"
#include "pc/source/rm/rmmodules.h"

namespace {

TEST(RenderLook, StrictnessPicksAFittingRow)
{
  std::set<int> rows20;
  for (uint32_t seed = 1; seed <= 200; seed++) {
    RANDOM_seed(seed);
    RenderLook_chooseRefereeFor(20);
    rows20.insert(RenderLook_chosenRow());
    RANDOM_seed(seed);
    RenderLook_chooseRefereeFor(95);
    ASSERT_EQ(RenderLook_chosenRow(), 9);
  }
  EXPECT_EQ(rows20, (std::set<int>{0, 1, 2}));

  // The row's values land in the look fields; the rest of the record is clear.
  RANDOM_seed(3);
  RenderLook_chooseRefereeFor(5); // row 0 only
  ASSERT_EQ(RenderLook_chosenRow(), 0);
  const PlayerInfo &r = *RenderLook_getReferee();
  EXPECT_EQ(r.p10, 0);
  EXPECT_EQ(r.p14, 1);
  EXPECT_EQ(r.p13, 7);
  EXPECT_EQ(r.p18, 2);
  EXPECT_EQ(r.p15, 96);
  EXPECT_EQ(r.p16, 68);
  EXPECT_EQ(r.p17, 83);
  EXPECT_EQ(r.id, 0);
  EXPECT_EQ(r.name[0], 0);

  // No row covers a strictness past 100: the record stays clear.
  RenderLook_chooseRefereeFor(101);
  EXPECT_EQ(RenderLook_chosenRow(), -1);
  PlayerInfo clear{};
  EXPECT_EQ(std::memcmp(RenderLook_getReferee(), &clear, sizeof clear), 0);
}

TEST(RenderLook, ColourCodesClash)
{
  struct Case {
    int a, b;
    bool clash;
  } cases[] = {{6, 2, true}, {7, 2, false}, {2, 6, true}, {2, 7, false}, {7, 3, true},
               {3, 7, true}, {6, 7, true},  {1, 1, true},  {1, 4, false}, {6, 5, false}};
  for (const Case &c : cases)
    EXPECT_EQ(Kit_coloursClash(c.a, c.b), c.clash) << c.a << " v " << c.b;
}

TeamInfo team(uint16_t id, uint8_t home1, uint8_t away1)
{
  TeamInfo t{};
  t.teamId = id;
  t.home.colour1 = home1;
  t.away.colour1 = away1;
  return t;
}

TEST(RenderLook, KitBanksFollowTheMatchDay)
{
  Match_resetStandinState();
  FETMglobals()->gameMode = 0;
  // Two teams of the table (indexes 13 and 17) whose home shirts clash.
  TeamInfo home = team(1318, 3, 9), away = team(1335, 3, 12);
  Match_settings()->teams[0].teamInfo = &home;
  Match_settings()->teams[1].teamInfo = &away;
  TOURNchooseMatchKits();
  KitChoice k;
  RenderPlayers_nameKits(&k);
  EXPECT_EQ(k.homeKit, 13);
  EXPECT_EQ(k.awayKit, 17);
  EXPECT_STREQ(k.home, "kh13.fsh");
  EXPECT_STREQ(k.away, "ka17.fsh");
  const MatchKits &mk = TOURNmatchKits();
  EXPECT_EQ(std::string(k.homeKeeper), "kg0" + std::to_string(mk.firstKeeper.word[KIT_DESIGN]) + ".fsh");
  EXPECT_EQ(std::string(k.awayKeeper), "kg0" + std::to_string(mk.secondKeeper.word[KIT_DESIGN]) + ".fsh");
  EXPECT_EQ(std::string(k.referee), "kr0" + std::to_string(mk.referee.word[KIT_DESIGN]) + ".fsh");
  EXPECT_EQ(RenderLook_getRefereeKit(), mk.referee.word[KIT_DESIGN]);

  // Training draws everyone in the training kits.
  FETMglobals()->gameMode = 25;
  RenderPlayers_nameKits(&k);
  EXPECT_STREQ(k.home, "kh99.fsh");
  EXPECT_STREQ(k.away, "ka99.fsh");
  EXPECT_STREQ(k.homeKeeper, "kg00.fsh");
  EXPECT_STREQ(k.awayKeeper, "kg00.fsh");
  FETMglobals()->gameMode = 0;
  // A team outside the table takes index 0.
  EXPECT_EQ(FESCGLOB_get_team_index(1153), 90);
  EXPECT_EQ(FESCGLOB_get_team_index(4242), 0);
  Match_resetStandinState();
}

void assign(int detail, std::initializer_list<float> sizes)
{
  Lod_initFor(detail);
  int i = 0;
  for (float s : sizes)
    Lod_setValue(i++, s, 0);
}

TEST(RenderLook, LevelsHoldInsideOverlappingBands)
{
  // A value of 45 keeps level 1 and stays at level 0 from level 0.
  assign(4, {45.0f});
  Lod_assignLevels(1, false);
  EXPECT_EQ(Lod_state().level[0], 0);
  Lod_setValue(0, 75.0f, 0);
  Lod_assignLevels(1, false);
  EXPECT_EQ(Lod_state().level[0], 1);
  Lod_setValue(0, 45.0f, 0);
  Lod_assignLevels(1, false);
  EXPECT_EQ(Lod_state().level[0], 1);
  Lod_setValue(0, 39.6f, 0); // rounds to 40: still inside level 1
  Lod_assignLevels(1, false);
  EXPECT_EQ(Lod_state().level[0], 1);
  Lod_setValue(0, 39.4f, 0);
  Lod_assignLevels(1, false);
  EXPECT_EQ(Lod_state().level[0], 0);
  // Off the screen: no level, and the person is not counted.
  Lod_setValue(0, -3.0f, 0);
  Lod_assignLevels(1, false);
  EXPECT_EQ(Lod_state().level[0], -1);
  EXPECT_EQ(Lod_state().count[0], 0);
  // A factor mask enlarges by a tenth per set factor 2 or 3.
  Lod_setValue(0, 100.0f, 4 | 8);
  EXPECT_EQ(Lod_state().value[0], 121);
}

TEST(RenderLook, QuotasPushTheSmallestDown)
{
  // Detail level 0: five people at level 1, a sixth of level-1 size moves to 0.
  assign(0, {60, 61, 62, 63, 64, 59});
  for (int i = 0; i < 6; i++)
    Lod_setValue(i, 60.0f + float(i), 0);
  for (int round = 0; round < 2; round++) // climb to level 1 first
    Lod_assignLevels(6, true);
  int at1 = 0;
  for (int i = 0; i < 6; i++)
    at1 += Lod_state().level[i] == 1;
  EXPECT_EQ(at1, 5);
  EXPECT_EQ(Lod_state().level[0], 0); // the smallest
  EXPECT_EQ(Lod_state().count[0], 1);

  // Three people of level-4 size: the two largest keep level 4.
  assign(0, {300, 500, 400});
  Lod_assignLevels(3, true);
  EXPECT_EQ(Lod_state().level[1], 4);
  EXPECT_EQ(Lod_state().level[2], 4);
  EXPECT_EQ(Lod_state().level[0], 3);
  // Without quotas all three are at level 4.
  assign(0, {300, 500, 400});
  Lod_assignLevels(3, false);
  EXPECT_EQ(Lod_state().count[4], 3);
}

} // namespace
