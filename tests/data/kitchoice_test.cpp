// Kit choice: the colour clash table, the team kit rule, the goalkeeper
// cycle and the referee kit from a seeded generator.
#include "mosk/cmn/random.h"
#include "pc/source/data/kitchoice.h"
#include "pc/source/data/kqdbrec.h"

#include <gtest/gtest.h>

namespace {

TeamInfo team(uint16_t id, TeamKit home, TeamKit away)
{
  TeamInfo t{};
  t.teamId = id;
  t.home = home;
  t.away = away;
  return t;
}

TeamKit kit(int design, int c1, int c2) { return TeamKit{uint8_t(design), uint8_t(c1), uint8_t(c2), 0, 3, 0, 0, 0, 2, 0, 0}; }

TEST(KitChoice, ColoursClashByTheTableEitherWay)
{
  struct Case {
    int a, b;
    bool clash;
  } cases[] = {{17, 17, true}, {17, 16, true}, {16, 17, true}, {17, 18, true}, {18, 17, true}, {1, 22, true},
               {22, 1, true},  {0, 5, true},   {0, 2, false},  {9, 11, false}, {6, 8, false},  {3, 3, true}};
  for (const Case &c : cases)
    EXPECT_EQ(KITcoloursClash(c.a, c.b), c.clash) << c.a << " v " << c.b;
  // The referee's colour-1 shirt (kit 2) against team colours.
  for (int c = 0; c < KIT_COLOURS; c++)
    EXPECT_EQ(KITcoloursClash(1, c), c == 0 || c == 1 || c == 2 || c == 4 || c == 5 || c == 22) << c;
}

TEST(KitChoice, TheSecondTeamChangesOnlyWhenItsHomeKitClashes)
{
  struct Case {
    TeamKit firstHome, secondHome, secondAway;
    int wears;  // 0 home, 1 away
  } cases[] = {
      {kit(0, 1, 9), kit(0, 22, 9), kit(0, 12, 9), 1},   // 22 lists 1
      {kit(0, 1, 9), kit(0, 12, 9), kit(0, 14, 9), 0},   // no clash
      {kit(0, 1, 9), kit(0, 2, 9), kit(0, 0, 9), 1},     // both clash: still the away kit
      {kit(13, 4, 9), kit(0, 10, 1), kit(0, 12, 9), 1},  // colour 2 of a two-colour design
      {kit(12, 4, 9), kit(0, 10, 1), kit(0, 12, 9), 0},  // one-colour design: colour 2 unseen
      {kit(0, 6, 9), kit(24, 12, 7), kit(0, 12, 9), 1},  // the second's colour 2 shows
  };
  for (const Case &c : cases) {
    const TeamInfo a = team(1, c.firstHome, kit(0, 0, 0)), b = team(2, c.secondHome, c.secondAway);
    MatchKit ka{}, kb{};
    KITchooseTeamKits(&a, &b, &ka, &kb);
    EXPECT_EQ(ka.word[KIT_WHICH], 0);
    EXPECT_EQ(kb.word[KIT_WHICH], c.wears) << int(c.secondHome.colour1);
    const TeamKit &worn = c.wears ? c.secondAway : c.secondHome;
    EXPECT_EQ(kb.word[KIT_COLOUR1], worn.colour1);
    EXPECT_EQ(kb.word[KIT_DESIGN], worn.design);
    EXPECT_EQ(kb.word[KIT_OPTION_A], worn.optionA);
    EXPECT_EQ(kb.word[KIT_OPTION_B], worn.optionB);
  }
}

TEST(KitChoice, KeeperPairsMoveOnWithEachNewPairingAndWrap)
{
  KITresetKeeperCycle();
  const TeamInfo a = team(1, kit(0, 1, 1), kit(0, 1, 1)), b = team(2, kit(0, 9, 9), kit(0, 9, 9)),
                 c = team(3, kit(0, 12, 12), kit(0, 12, 12));
  MatchKit k1{}, k2{};
  const TeamInfo *pairings[][2] = {{&a, &b}, {&a, &b}, {&a, &c}, {&c, &a}, {&a, &b}, {&b, &c}, {&a, &b}};
  const int expected[] = {0, 0, 1, 2, 3, 4, 0};
  for (size_t i = 0; i < std::size(expected); i++) {
    KITchooseKeeperKits(pairings[i][0], pairings[i][1], &k1, &k2);
    EXPECT_EQ(k1.word[KIT_DESIGN], 2 * expected[i]) << "match " << i;
    EXPECT_EQ(k2.word[KIT_DESIGN], 2 * expected[i] + 1) << "match " << i;
    EXPECT_EQ(k1.word[KIT_WHICH], 0);
    EXPECT_EQ(k2.word[KIT_WHICH], 1);
    EXPECT_EQ(k1.word[KIT_OPTION_A] | k1.word[KIT_OPTION_B], 0);
  }
  KITresetKeeperCycle();
  KITchooseKeeperKits(&b, &c, &k1, &k2);
  EXPECT_EQ(k1.word[KIT_DESIGN], 0);
}

TEST(KitChoice, TheRefereeTakesTheFirstFreeKitFromASeededStart)
{
  // Team colours against referee shirts 6, 22, 1, 15.
  struct Case {
    TeamKit a, b;
    int allowed[4];  // 1 where that referee kit is free
  } cases[] = {
      {kit(0, 9, 9), kit(0, 12, 12), {1, 1, 1, 1}},
      {kit(0, 7, 9), kit(0, 2, 12), {0, 0, 0, 1}},     // 7 clashes 6; 2 clashes 22 and 1
      {kit(13, 9, 6), kit(0, 21, 0), {0, 0, 1, 1}},    // colour 2 counts for the two-colour design only
      {kit(0, 6, 9), kit(0, 21, 0), {0, 0, 1, 1}},
      {kit(0, 6, 1), kit(0, 12, 15), {0, 1, 1, 1}},    // one-colour designs: colour 2 unseen
      {kit(13, 6, 1), kit(0, 12, 15), {0, 0, 0, 1}},   // now colour 2 (1) shows: 22 and 1 clash
  };
  for (const Case &c : cases) {
    const TeamInfo ta = team(1, c.a, c.a), tb = team(2, c.b, c.b);
    MatchKit ka{}, kb{}, ref{};
    KITchooseTeamKits(&ta, &tb, &ka, &kb);
    for (uint32_t seed = 1; seed < 9; seed++) {
      RANDOM_seed(seed);
      const int start = int(RANDOM_get() % 4);
      RANDOM_seed(seed);
      KITchooseRefereeKit(&ref, &ka, &kb);
      int want = start;
      while (!c.allowed[want])
        want = (want + 1) % 4;
      EXPECT_EQ(ref.word[KIT_DESIGN], want) << "seed " << seed;
      EXPECT_EQ(ref.word[KIT_OPTION_A] | ref.word[KIT_OPTION_B], 0);
    }
  }
  // Every referee kit clashes: the seeded start is kept.
  const TeamInfo ta = team(1, kit(13, 7, 21), kit(0, 0, 0)), tb = team(2, kit(13, 2, 14), kit(0, 0, 0));
  MatchKit ka{}, kb{}, ref{};
  KITchooseTeamKits(&ta, &tb, &ka, &kb);
  RANDOM_seed(5);
  const int start = int(RANDOM_get() % 4);
  RANDOM_seed(5);
  KITchooseRefereeKit(&ref, &ka, &kb);
  EXPECT_EQ(ref.word[KIT_DESIGN], start);
}

} // namespace
