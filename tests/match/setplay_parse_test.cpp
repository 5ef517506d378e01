// The set-play entry parser: a whole routine comes through into native
// records with its waypoint chains linked; the variant count comes from the
// offsets; damaged entries are refused with a report; no prefix of a good
// entry is read past its end.
#include "pc/source/match/setplay.h"
#include "tests/match/setplay_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace setplaytest;

// Follows offsets rather than positions: the writer stores links as byte offsets (waypoint 1 is
// 24), and the parser must turn them into indices into the routine's waypoints, so each link is
// checked for -1 before it is used as an index.
TEST(SetPlayParse, ARoutineComesThroughWhole)
{
  Routine a = sampleRoutine(), b = sampleRoutine();
  // With one role left, the sample master's wait on mask 0x3 would name a track this routine lacks
  // and be refused, so the new master waits on track 0 alone.
  b.roles.pop_back();
  b.master = {{1, {1}}, {7, {0x1}}, {4, {}}};
  const std::vector<uint8_t> bytes = writeEntry({a, b});
  SetPlayEntry e;
  std::string why;
  ASSERT_TRUE(SetPlay_parseEntry(bytes, &e, &why)) << why;
  // No count is stored. The table starts at 4 and the first routine at 12, so (12 - 4) / 4 gives
  // two variants.
  ASSERT_EQ(e.variants.size(), 2u) << "the variant count from the offsets";
  const SetPlayRoutine &r = e.variants[0];
  ASSERT_EQ(r.master.steps.size(), 5u);
  EXPECT_EQ(r.master.steps[2].type, SPS_WAIT_TRACKS);
  EXPECT_EQ(r.master.steps[2].word[0], 3u);
  EXPECT_EQ(r.master.steps[3].word[1], 1u);
  ASSERT_EQ(r.tracks.size(), 2u);
  const SetPlayBlock &runner = r.tracks[0];
  EXPECT_EQ(runner.roleKind, 0);
  ASSERT_GE(runner.startWaypoint, 0);
  EXPECT_EQ(r.waypoints[size_t(runner.startWaypoint)].origin, 16);
  ASSERT_EQ(runner.steps.size(), 6u);
  const SetPlayStep &walk = runner.steps[0];
  ASSERT_GE(walk.firstWaypoint, 0);
  // The walk names waypoint 1, which links to waypoint 2, where the chain ends.
  const SetPlayWaypoint &w1 = r.waypoints[size_t(walk.firstWaypoint)];
  EXPECT_EQ(w1.dx, -200);
  ASSERT_GE(w1.next, 0);
  const SetPlayWaypoint &w2 = r.waypoints[size_t(w1.next)];
  EXPECT_EQ(w2.kind, 1);
  EXPECT_EQ(w2.directionRef, 20);
  EXPECT_EQ(w2.next, -1);
  EXPECT_EQ(r.tracks[1].roleKind, 1);
  EXPECT_EQ(r.tracks[1].playerCode, 10u);
  EXPECT_EQ(r.tracks[1].steps[2].word[2], 0xFFFFFFFFu);
  EXPECT_EQ(e.variants[1].tracks.size(), 1u);
  // The loaded bytes are never patched.
  EXPECT_EQ(bytes, writeEntry({a, b}));
}

TEST(SetPlayParse, DamagedEntriesAreRefusedWithAReport)
{
  using Damage = std::function<void(std::vector<uint8_t> &, const Layout &)>;
  // Overwrites four bytes in place, little-endian. The entry keeps its size, so the other offsets
  // in the layout stay valid.
  auto put = [](std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
      b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  // Step lengths are noted in writing order: 0 to 4 are the master's, 5 to 10 track 0's, 11 to 15
  // track 1's. A step's type lies 4 bytes before its length and its first data word 4 after. Track
  // 1's player code lies 16 before the length of its first step. Changing the sample's steps
  // shifts these indices.
  struct Case {
    const char *name;
    Damage damage;
    const char *report;
  } cases[] = {
      {"a zero step length", [&](auto &b, const Layout &l) { put(b, l.stepLengthAt[7], 0); }, "track 0 zero step length"},
      {"a step running past its block", [&](auto &b, const Layout &l) { put(b, l.stepLengthAt[0], 4000); },
       "master step length outside"},
      {"an unknown step", [&](auto &b, const Layout &l) { put(b, l.stepLengthAt[1] - 4, 11); }, "unknown step"},
      {"cyclic waypoints", [&](auto &b, const Layout &l) { put(b, l.waypointNextAt[2], 24); },
       "cyclic waypoint chain"},
      {"a waypoint outside", [&](auto &b, const Layout &l) { put(b, l.waypointNextAt[1], 100000); },
       "waypoint outside the entry"},
      {"eight tracks", [&](auto &b, const Layout &l) { put(b, l.trackCountAt[0], 8); }, "more than 7 tracks"},
      {"a routine outside", [&](auto &b, const Layout &l) { put(b, l.variantAt[0], 1u << 20); },
       "routine offset outside"},
      {"a variant table outside", [&](auto &b, const Layout &) { put(b, 0, 1u << 20); }, "variant table outside"},
      {"a role block outside", [&](auto &b, const Layout &l) { put(b, l.routineAt[0] + 16 + 8, 1u << 20); },
       "first role block outside"},
      {"waiting for a missing track", [&](auto &b, const Layout &l) { put(b, l.stepLengthAt[2] + 4, 0x4); },
       "wait for a track the routine lacks"},
      {"a bad player code", [&](auto &b, const Layout &l) { put(b, l.stepLengthAt[11] - 16, 14); },
       "bad player code"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Layout l;
    // Built afresh for each case, so the one damaged word is the only cause of a refusal.
    std::vector<uint8_t> bytes = writeEntry({sampleRoutine()}, &l);
    c.damage(bytes, l);
    SetPlayEntry e;
    std::string why;
    EXPECT_FALSE(SetPlay_parseEntry(bytes, &e, &why));
    // Matches part of the report, so a refusal for some other reason fails the case.
    EXPECT_NE(why.find(c.report), std::string::npos) << why;
    EXPECT_TRUE(e.variants.empty());
  }
}

// Every prefix of a good entry is refused or parsed, never read past.
TEST(SetPlayParse, EveryPrefixIsBounded)
{
  const std::vector<uint8_t> bytes = writeEntry({sampleRoutine(), sampleRoutine()});
  int parsed = 0;
  for (size_t n = 0; n < bytes.size(); n++) {
    // A copy whose size is n, so the parser's bounds end at the cut.
    const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
    SetPlayEntry e;
    std::string why;
    if (SetPlay_parseEntry(prefix, &e, &why))
      parsed++;
    else
      EXPECT_FALSE(why.empty()) << n;
  }
  EXPECT_EQ(parsed, 0) << "the path area comes last, so a cut entry loses a waypoint";
}

} // namespace
