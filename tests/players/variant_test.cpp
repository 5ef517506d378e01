// Animation variants: the choosers narrow by their flags in order and draw
// from the match random generator only among two or more candidates; the
// number of draws is asserted, since linked machines must draw alike.
#include <gtest/gtest.h>

#include "pc/source/match/mrandom.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/contact.h"
#include "pc/source/players/variant.h"

#include <functional>
#include <set>
#include <vector>

namespace {

constexpr uint32_t bit(int n) { return 1u << n; }

// Runs the chooser on the sequence of a seed; the values it drew.
int drawsOf(uint32_t seed, const std::function<int32_t()> &chooser, int32_t *result)
{
  Match_seedRandom(seed);
  // The counter is cleared after seeding, so it holds the chooser's draws only.
  Match_resetDrawCount();
  *result = chooser();
  return int(Match_drawCount());
}

// The same with scripted values.
int drawsOf(std::vector<uint32_t> values, const std::function<int32_t()> &chooser, int32_t *result)
{
  Match_scriptRandom(values);
  Match_resetDrawCount();
  *result = chooser();
  // Empties the script before returning, so that leftover values cannot reach a later draw.
  Match_scriptRandom({});
  return int(Match_drawCount());
}

TEST(Variant, ChoosersNarrowByTheirFlagsInOrder)
{
  // Each case ends with one candidate or none and so must cost no draw; a draw here would shift
  // the shared random sequence for what follows.
  struct Case {
    const char *what;
    std::function<int32_t()> chooser;
    int32_t id;  // 0: no family
    int draws;
  } cases[] = {
      // Start set narrowed to 403, 406, 407, 408, then to 403; the side
      // stage would leave nothing and is skipped.
      {"stage 1 hard from behind", [] { return Variant_fromFlags(1 | bit(4) | bit(8) | bit(20)); }, 403, 0},
      {"stage 2 soft", [] { return Variant_fromFlags(2 | bit(5) | bit(9) | bit(21)); }, 426, 0},
      {"stage 2 hard at the side", [] { return Variant_fromFlags(2 | bit(6) | bit(8) | bit(20)); }, 423, 0},
      {"timing and side bit 10 keep all", [] {
         return Variant_fromFlags(1 | bit(4) | bit(20) | bit(12) | bit(16) | bit(10));
       }, 403, 0},
      {"no stage bit", [] { return Variant_fromFlags(bit(4) | bit(8) | bit(20) | bit(21)); }, 0, 0},
      {"restart reaction, side only", [] { return Variant_reaction(4 | bit(6) | bit(8)); }, 315, 0},
      {"open play to the side", [] { return Variant_reaction(bit(3) | bit(6) | bit(20) | bit(9)); }, 19, 0},
      {"side without a start flag", [] { return Variant_reaction(bit(8)); }, 0, 0},
      {"kick style bit 0", [] { return Variant_kickStyle(1); }, 137, 0},
      {"kick style bit 1", [] { return Variant_kickStyle(2); }, 139, 0},
      {"kick style neither", [] { return Variant_kickStyle(4); }, 402, 0},
      {"kick style both", [] { return Variant_kickStyle(3); }, 137, 0},
      {"no celebration kind 2", [] { return Variant_celebration(2); }, 0, 0},
  };
  // Style 3 sets both bits and gives 137 like style 1, so bit 0 goes first; style 4 sets neither
  // and falls to 402.
  for (const Case &c : cases) {
    int32_t id = -1;
    EXPECT_EQ(drawsOf(5, c.chooser, &id), c.draws) << c.what;
    EXPECT_EQ(id, c.id) << c.what;
  }
}

TEST(Variant, TwoOrMoreCandidatesDrawOnceForEachAfterTheFirst)
{
  // The first candidate is taken without a draw and each further one costs one, so four ids need
  // three draws whatever values come up.
  struct Case {
    std::function<int32_t()> chooser;
    std::set<int32_t> ids;
    int draws;
  } cases[] = {
      {[] { return Variant_reaction(4); }, {315, 316}, 1},
      {[] { return Variant_celebration(0); }, {432, 433}, 1},
      {[] { return Variant_celebration(1); }, {36, 37}, 1},
      // Soft push from behind: 404, 405, 409, 401.
      {[] { return Variant_fromFlags(1 | bit(4) | bit(21)); }, {404, 405, 409, 401}, 3},
  };
  for (const Case &c : cases) {
    // The seeds are there to reach every candidate: a missing id fails the set comparison just as
    // an unexpected one does.
    std::set<int32_t> seen;
    for (uint32_t seed = 0; seed < 64; seed++) {
      int32_t id;
      ASSERT_EQ(drawsOf(seed, c.chooser, &id), c.draws) << seed << " " << id;
      seen.insert(id);
    }
    EXPECT_EQ(seen, c.ids);
  }
}

TEST(Variant, RandomReplacesTheChoiceOnOddValues)
{
  const int32_t table[3] = {10, 11, 12};
  int32_t id;
  // Entry 0 is the starting choice. Draw 1 is odd and puts 11 in its place, draw 0 is even and
  // keeps 11. In the next call 2 keeps 10 and 3 replaces it with 12.
  EXPECT_EQ(drawsOf({1, 0}, [&] { return Variant_random(0x7, table, 3); }, &id), 2);
  EXPECT_EQ(id, 11);
  EXPECT_EQ(drawsOf({2, 3}, [&] { return Variant_random(0x7, table, 3); }, &id), 2);
  EXPECT_EQ(id, 12);
  // Bits at or above the count are not candidates.
  EXPECT_EQ(drawsOf({1, 1}, [&] { return Variant_random(0x9, table, 3); }, &id), 0);
  EXPECT_EQ(id, 10);
  // An empty mask gives id 0, the same answer as for no family, and draws nothing.
  EXPECT_EQ(drawsOf(5, [&] { return Variant_random(0, table, 3); }, &id), 0);
  EXPECT_EQ(id, 0);
}

TEST(Variant, MaskUtilities)
{
  const int32_t table[3] = {7, 8, 7};
  // Bit 3 lies past a table of three and is ignored, so nothing is found. Of 0x6 the lowest bit,
  // entry 1, decides.
  EXPECT_EQ(Variant_first(0x8, table, 3), 0);
  EXPECT_EQ(Variant_first(0x6, table, 3), 8);
  EXPECT_EQ(Variant_first(0x6, nullptr, 3), 0);
  EXPECT_EQ(Variant_maskOf(7, table, 3), 0x1u);  // the first equal entry only
  EXPECT_EQ(Variant_maskOf(0, FallGuardTable, VARIANT_FALL_GUARDS), 0u);
  EXPECT_EQ(Variant_maskOf(413, FallGuardTable, VARIANT_FALL_GUARDS), bit(23));
  // Zero passes as well, so the test means at most one candidate and not exactly one.
  EXPECT_EQ(Variant_isSingle(0), 1);
  EXPECT_EQ(Variant_isSingle(0x80000000u), 1);
  EXPECT_EQ(Variant_isSingle(0x6), 0);
  EXPECT_EQ(Variant_mask(0x6, 0x3), 0x2u);
}

TEST(Variant, AFallOrAGuardedAnimationIsNotBrokenOff)
{
  AnimRecord records[4] = {};
  const int32_t ids[4] = {403, 144, 17, 413};
  for (int i = 0; i < 4; i++)
    records[i].id = uint16_t(ids[i]);
  // The ids 403, 144 and 413 hold while the controller is busy, and 17 does not. Without AC_BUSY
  // even 403 gives way, and a busy controller with no record may be interrupted too.
  struct Case {
    int record;
    uint16_t flags;
    int may;
  } cases[] = {{0, AC_BUSY, 0}, {1, AC_BUSY, 0}, {3, AC_BUSY, 0}, {2, AC_BUSY, 1}, {0, 0, 1}, {-1, AC_BUSY, 1}};
  for (const Case &c : cases) {
    AnimController a{};
    a.record = c.record < 0 ? nullptr : &records[c.record];
    a.ctrlFlags = c.flags;
    EXPECT_EQ(Contact_canInterrupt(&a, 404), c.may) << c.record << " " << c.flags;
  }
}

} // namespace
