// Creation and scripts: the Cup generator, one set of parameters giving one
// draw, every built-in script reaching its settings, and the interpreter on
// streams that break the rules.
#include "pc/source/data/tmsl.h"
#include "pc/source/data/tourncreate.h"
#include "pc/source/data/tournimage.h"
#include "pc/source/data/tournplay.h"
#include "tests/data/tourn_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

// Follows a competition from its parameters to its stage settings: TOURNcreate takes a
// TournamentParams, and the tests then read the stage, its groups or the raw image of the same
// Cup. These tests share the database fixture, while the generator and token-stream tests use a
// Cup they fill by hand. The final-round list is not among the parameters, so it goes onto the Cup
// before creation. TMSLrunFresh and TMSLrunTokens drive the interpreter directly: they return a
// result code and leave their settings in stage0.
class TournCreate : public tourntest::BuiltDatabase {};

// A step adds the counter to s4, then each sum to the next word down to s0, the result. A word
// keeps the low 16 bits and passes its whole upper half on as carry. In the last case 0x9abcdef0 +
// 7 stores 0xdef7 and carries 0x9abc; 0x12345678 + 0xdef7 + 0x9abc = 0x1235d02b stores 0xd02b and
// carries 0x1235; 3 + 0xd02b + 0x1235 gives 0xe263, then come 0xe265 and 0xe266.
TEST(TournRandom, StepsAndTheCounterWrap)
{
  // The counter goes up after the sums, and its wrap to 0 adds one to s4, then to the next word as
  // long as each wraps too. With 5 and 0xffff, s4 first becomes 4 with carry 1, s3 to s0 become 5,
  // and only then is s4 bumped to 5.
  struct Case {
    const char *name;
    std::array<uint32_t, 6> before;
    uint16_t result;
    std::array<uint32_t, 6> after;
  } cases[] = {
      {"zero seeds give 0", {0, 0, 0, 0, 0, 0}, 0, {0, 0, 0, 0, 0, 1}},
      {"carries run up the words", {0, 0, 0, 0, 5, 0xfffe}, 4, {4, 4, 4, 4, 3, 0xffff}},
      {"the wrapping counter bumps s4", {0, 0, 0, 0, 5, 0xffff}, 5, {5, 5, 5, 5, 5, 0}},
      {"s4 not wrapping stops the bump", {0, 0, 0, 0xfffe, 0xfffe, 0xffff}, 0xfffd,
       {0xfffd, 0xfffd, 0xfffd, 0xfffc, 0xfffe, 0}},
      {"a wrap through every word bumps the result", {0, 0, 0, 0, 0, 0xffff}, 0, {0, 0, 0, 0, 0, 0}},
      {"full 32-bit seeds on the first step", {1, 2, 3, 0x12345678, 0x9abcdef0, 7}, 0xe266,
       {0xe266, 0xe265, 0xe263, 0xd02b, 0xdef7, 8}},
  };
  for (const Case &c : cases) {
    Cup cup{};
    std::memcpy(cup.generator, c.before.data(), sizeof cup.generator);
    EXPECT_EQ(TOURNrandom(&cup), c.result) << c.name;
    EXPECT_EQ(std::vector<uint32_t>(cup.generator, cup.generator + 6), std::vector<uint32_t>(c.after.begin(), c.after.end()))
        << c.name;
  }
}

TEST_F(TournCreate, OneSetOfParametersGivesOneCompetition)
{
  TournamentParams p{};
  p.kind = CUP_QUALIFYING;
  p.userCount = 3;
  p.userTeams[0] = 1318, p.userTeams[1] = 1330, p.userTeams[2] = 1358;
  for (int i = 0; i < 6; ++i)
    p.seeds[i] = uint32_t(11 * i + 1);
  auto a = tourntest::newCup(), b = tourntest::newCup();
  TOURNcreate(a.get(), &p);
  TOURNcreate(b.get(), &p);
  TOURNredrawGroups(a.get());
  TOURNredrawGroups(b.get());
  EXPECT_EQ(KQTOURNcompare(a.get(), b.get()), "");
  EXPECT_EQ(std::memcmp(a->stage0.userTeams, b->stage0.userTeams, sizeof a->stage0.userTeams), 0);
  // Equal draws after creation show that both generators took the same steps and ended in the same
  // state, which equal groups alone would not prove.
  for (int k = 0; k < 100; ++k)
    ASSERT_EQ(TOURNrandom(a.get()), TOURNrandom(b.get()));
  // Other seeds, another draw.
  p.seeds[0] = 2;
  // Only seed 0 differs, 2 instead of 1. The second Cup is created over again, while the first
  // stays as the reference.
  TOURNcreate(b.get(), &p);
  TOURNredrawGroups(b.get());
  EXPECT_NE(std::memcmp(a->stage0.groups, b->stage0.groups, sizeof a->stage0.groups), 0);
}

// The settings each kind's script leaves in the stage and its groups.
TEST_F(TournCreate, CreationModesKeepWhatTheySay)
{
  auto cup = tourntest::newCup();
  TournamentParams p{};
  p.kind = CUP_FINAL_ROUND;
  uint8_t *img = TOURNimage(cup.get());
  // The pattern makes untouched bytes recognisable. The count is written after the memset, which
  // would otherwise overwrite it, and the block is refilled before each mode because the previous
  // creation changed it.
  auto fill = [&] {
    std::memset(img, 0x5a, IMG_SIZE);
    TOURNimageSet16(img, IMG_SAVED_COUNT, 3);
    TOURNsetFinalRoundTeams(cup.get(), TOURN_FINAL_ROUND_TEAMS);
  };
  // Mode 2: exactly the saved fixtures and their count survive, and the final-round list.
  fill();
  p.mode = 2;
  TOURNcreate(cup.get(), &p);
  for (uint32_t i = 0; i < 24; ++i)
    EXPECT_EQ(img[IMG_SAVED_FIXTURES + i], 0x5a) << i;
  // The first byte past the 24 kept ones, so the clearing starts right behind them.
  EXPECT_EQ(img[IMG_SAVED_FIXTURES + 24], 0);
  EXPECT_EQ(TOURNimage16(img, IMG_SAVED_COUNT), 3);
  EXPECT_EQ(TOURNimage16(img, IMG_SCORE_COUNT), 0);
  EXPECT_EQ(img[IMG_OPTIONS], 0);
  EXPECT_TRUE(TOURNisFinalRoundListed(cup.get(), 1368));
  // Mode 0 clears the saved fixtures too; mode 1 leaves the block alone.
  fill();
  p.mode = 0;
  TOURNcreate(cup.get(), &p);
  EXPECT_EQ(TOURNimage16(img, IMG_SAVED_COUNT), 0);
  EXPECT_TRUE(TOURNisFinalRoundListed(cup.get(), 1368));
  fill();
  p.mode = 1;
  TOURNcreate(cup.get(), &p);
  EXPECT_EQ(img[IMG_OPTIONS], 0x5a);
  EXPECT_EQ(TOURNimage16(img, IMG_SAVED_COUNT), 3);
}

TEST_F(TournCreate, EveryScriptReachesItsSettings)
{
  // The fixture totals follow from group sizes and meetings: four groups of four meeting once give
  // 4 * 6 = 24; five groups of five and four of six meeting twice give 5 * 20 + 4 * 30 = 220.
  struct Case {
    int kind;
    int stageType, parts, groups, tieTotal;
    std::vector<int> teamCounts;
    std::vector<int> tieBreaks;  // of group 0
    int inGame, meetings, win, draw, code;
    int fixtures;                // of the first part
  } cases[] = {
      {0, 5, 1, 1, 0, {2}, {}, 36, 0, 3, 1, 0, 0},
      {3, 5, 1, 1, 0, {2}, {}, 36, 0, 3, 1, 0, 0},
      {2, 8, 1, 1, 0, {2}, {}, 33, 0, 3, 1, 0, 0},
      {18, 6, 1, 1, 0, {2}, {}, 36, 0, 3, 1, 0, 0},
      {4, 1, 2, 4, 0, {4, 4, 4, 4}, {30, 27, 22, 24, 29, 31}, 0, 1, 3, 1, 0, 24},
      {5, 1, 2, 9, 0, {5, 6, 5, 6, 5, 5, 6, 5, 6}, {30, 27, 22, 24, 29, 31}, 0, 2, 3, 1, 0, 220},
      {6, 2, 1, 2, 3, {2, 2, 2}, {22, 25, 31}, 33, 1, 3, 1, '7', 2},
      {15, 2, 1, 2, 3, {2, 2, 2}, {22, 25, 31}, 33, 1, 3, 1, '7', 2},
  };
  for (const Case &c : cases) {
    TournamentParams p{};
    p.kind = uint8_t(c.kind);
    p.userCount = 1;
    p.userTeams[0] = uint16_t(c.kind >= 6 ? TOURNgetClassicTeamId(c.kind, 0) : 1318);
    auto cup = tourntest::newCup();
    if (c.kind == CUP_FINAL_ROUND)
      TOURNsetFinalRoundTeams(cup.get(), TOURN_FINAL_ROUND_TEAMS);
    TOURNcreate(cup.get(), &p);
    const CupStage &s = cup->stage0;
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(s.stageType, c.stageType);
    EXPECT_EQ(s.partCount, c.parts);
    EXPECT_EQ(s.groupCount, c.groups);
    EXPECT_EQ(s.tieTotal, c.tieTotal);
    // Runs over the listed counts, not groupCount: the trees have two groups in play but three
    // ties in all, and the third must have its two teams as well.
    for (size_t g = 0; g < c.teamCounts.size(); ++g)
      EXPECT_EQ(s.groups[g].teamCount, c.teamCounts[g]) << g;
    const CupGroup &g0 = s.groups[0];
    // Building the vector from tieBreakCount checks number and order together; the single-match
    // kinds must have none.
    EXPECT_EQ(std::vector<int>(g0.tieBreaks, g0.tieBreaks + g0.tieBreakCount), c.tieBreaks);
    EXPECT_EQ(g0.inGame[0], c.inGame);
    EXPECT_EQ(g0.meetings, c.meetings);
    EXPECT_EQ(g0.pointsWin, c.win);
    EXPECT_EQ(g0.pointsDraw, c.draw);
    EXPECT_EQ(g0.pointsLoss, 0);
    EXPECT_EQ(g0.code, c.code);
    EXPECT_EQ(s.orderedCount, c.fixtures);
  }
}

TEST_F(TournCreate, FinalRoundAdvanceWiringAndTheSecondPart)
{
  auto cup = tourntest::newCup();
  TOURNsetFinalRoundTeams(cup.get(), TOURN_FINAL_ROUND_TEAMS);
  TournamentParams p{};
  p.kind = CUP_FINAL_ROUND;
  p.userCount = 1;
  p.userTeams[0] = 1318;
  TOURNcreate(cup.get(), &p);
  const CupStage &s = cup->stage0;
  // Winner and runner-up targets per group: ties 0/2, 2/0, 1/3, 3/1.
  const int targets[4][2] = {{0, 2}, {2, 0}, {1, 3}, {3, 1}};
  // The crossed targets keep two teams of one group apart in the first ties: tie 0 gets the winner
  // of group 0 and the runner-up of group 1, tie 2 the winner of group 1 and the runner-up of
  // group 0.
  for (int g = 0; g < 4; ++g) {
    ASSERT_EQ(s.groups[g].advanceCount, 2);
    EXPECT_EQ(s.groups[g].advanceRules[0], 14);
    EXPECT_EQ(s.groups[g].advanceRules[1], 15);
    EXPECT_EQ(s.groups[g].advanceTargets[0], targets[g][0]);
    EXPECT_EQ(s.groups[g].advanceTargets[1], targets[g][1]);
  }
  // The second section, run afresh: an eight-team tree of single-fixture ties.
  Cup copy = *cup;
  copy.stage0.partsDone = 1;
  ASSERT_EQ(TMSLrunFresh(&copy, 0), TMSL_OK);
  EXPECT_EQ(copy.stage0.stageType, 2);
  EXPECT_EQ(copy.stage0.treeCode, '<');
  // Eight teams need 4 + 2 + 1 ties, so groups 3, 5 and 6 are the last of each round, and each
  // round has its own code.
  EXPECT_EQ(copy.stage0.groups[3].code, '6');
  EXPECT_EQ(copy.stage0.groups[5].code, '7');
  EXPECT_EQ(copy.stage0.groups[6].code, '9');
  EXPECT_EQ(copy.stage0.groups[6].advanceTargets[0], TOURN_ANY_GROUP);
  EXPECT_EQ(copy.stage0.groups[0].teamsPlaced, 0) << "a fresh section clears the groups";
  // After the last section the script goes on behind its end.
  EXPECT_EQ(TMSLrunFresh(&copy, 0), TMSL_NO_END);
}

TEST(TournScript, StreamsThatBreakTheRulesStopInsideThem)
{
  // The group count shows how far a stream ran: a setting made before the stop stays, and one
  // behind it must not take effect, as with 2 rather than 7 after the unknown keyword.
  struct Case {
    const char *name;
    std::vector<uint32_t> tokens;
    TmslResult result;
    int groupCount;
  } cases[] = {
      {"a section", {TMSL_GROUP_AMNT, 3, TMSL_STAGE_END, TMSL_GROUP_AMNT, 5}, TMSL_OK, 3},
      {"no end token", {TMSL_GROUP_AMNT, 3}, TMSL_NO_END, 3},
      {"an unknown keyword", {TMSL_GROUP_AMNT, 2, 56, TMSL_GROUP_AMNT, 7, TMSL_END}, TMSL_BAD_KEYWORD, 2},
      {"a huge keyword", {0xffffffffu, TMSL_END}, TMSL_BAD_KEYWORD, 0},
      {"operands cut off", {TMSL_GROUP_AMNT, 4, TMSL_ADVANCE_RULE1, 14}, TMSL_NO_OPERANDS, 4},
      {"a template that does not exist", {TMSL_SCHEDULE, 100000, TMSL_GROUP_AMNT, 9, TMSL_END}, TMSL_BAD_TEMPLATE, 0},
      {"an empty stream", {}, TMSL_NO_END, 0},
  };
  for (const Case &c : cases) {
    auto cup = tourntest::newCup();
    cup->stageCount = 1;
    EXPECT_EQ(TMSLrunTokens(cup.get(), 0, c.tokens, 0), c.result) << c.name;
    // The cursor may equal the size, when the stream is used up, but must not pass it.
    EXPECT_LE(cup->stage0.interp.cursor, c.tokens.size()) << c.name;
    EXPECT_EQ(cup->stage0.groupCount, c.groupCount) << c.name;
  }
}

TEST(TournScript, GroupKeywordsAndTheReturnFlag)
{
  auto cup = tourntest::newCup();
  cup->stageCount = 1;
  // Group operands are offset by 87: 89 selects group 2, and the target 88 is stored as 1.
  const std::vector<uint32_t> tokens = {
      TMSL_CREATE, 89, TMSL_ADVANCE_RULE2, 14, '/', TMSL_ADVANCE_RULE2, 15, 88, // two rules in slot 1
      TMSL_CREATE, 200, TMSL_GROUP_TEAM_AMNT, 4,  // CREATE out of range keeps group 2
      TMSL_RETURN_FRONTEND, TMSL_END};
  ASSERT_EQ(TMSLrunTokens(cup.get(), 0, tokens, 0), TMSL_OK);
  const CupGroup &g = cup->stage0.groups[2];
  EXPECT_EQ(g.advanceCount, 2);
  EXPECT_EQ(g.advanceRules[1], 15);
  EXPECT_EQ(g.advanceTargets[1], 1);
  EXPECT_EQ(g.teamCount, 4);
  EXPECT_EQ(cup->stage0.stopAfterFixture, 1);
  // While a stored competition is rebuilt the return flag stays clear.
  cup->stage0.stopAfterFixture = 0;
  // The flag is cleared first, since the 1 from the first run would otherwise hide what the replay
  // does.
  cup->replaying = 1;
  ASSERT_EQ(TMSLrunTokens(cup.get(), 0, tokens, 0), TMSL_OK);
  EXPECT_EQ(cup->stage0.stopAfterFixture, 0);
}

} // namespace
