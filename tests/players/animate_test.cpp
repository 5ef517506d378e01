// Animation records and banks: relocation, resolution, fade lengths, bank
// detach with layers still playing, scene groups and clip queries.
#include <gtest/gtest.h>

#include <cstring>

#include "pc/source/players/animate.h"
#include "tests/players/anim_fixture.h"
#include "tests/support/test_support.h"

namespace {

using animbuild::RecordSpec;

struct World {
  std::vector<uint8_t> bank, records;
};

// Clips: "AAAAAA" reference, "walk" a 16-key cycle, "kick" with a window,
// "w4" (window start 4), "w8" (window start 8), "c30" a 30-frame clip.
World makeWorld() {
  World w;
  animbuild::ClipSpec ref = animtest::simpleClip(1, 0, 0xFFFF, 0xFFFF);
  ref.whole = true;
  animbuild::ClipSpec kick = animtest::simpleClip(11);
  kick.windowStart = 6;
  kick.windowEnd = 12;
  kick.strike = 7;
  animbuild::ClipSpec w4 = animtest::simpleClip(21), w8 = animtest::simpleClip(21);
  w4.windowStart = 4;
  w8.windowStart = 8;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> m = {
      {"AAAAAA", animbuild::encodeClip(ref)},        {"walk", animbuild::encodeClip(animtest::simpleClip(17, 32))},
      {"kick", animbuild::encodeClip(kick)},         {"w4", animbuild::encodeClip(w4)},
      {"w8", animbuild::encodeClip(w8)},             {"c30", animbuild::encodeClip(animtest::simpleClip(16))},
      {"pose", animbuild::encodeClip(animtest::simpleClip(1))}};
  w.bank = animbuild::writeBig(m);
  std::vector<RecordSpec> recs(ANIM_RECORDS);
  for (int i = 0; i < ANIM_RECORDS; ++i) {
    recs[i].id = (uint16_t)i;
    recs[i].clip = "missing";
    recs[i].substituteId = ANIM_STAND;
  }
  recs[ANIM_STAND].clip = "walk";
  recs[ANIM_NEUTRAL].clip = "walk";
  recs[10].clip = "kick";
  recs[11] = recs[10];
  recs[11].id = 11;
  recs[11].flags = AR_MIRROR;
  recs[12].clip = "w4";
  recs[12].fadeFrames = 10;
  recs[13].clip = "w8";
  recs[13].fadeFrames = 10;
  recs[14].clip = "c30";
  recs[14].fadeFrames = 20;
  recs[14].chainFadeFrames = 20;
  recs[15].substituteId = 999;  // out of range: ends at the neutral animation
  recs[16].clip = "KICK";       // names ignore case
  recs[172].clip = "pose";      // a cycle of the straight table with a single key
  recs[172].flags = AR_CYCLE;
  std::vector<animbuild::ClipName> names = {{"AAAAAA"}, {"walk"}, {"kick"}, {"w4"}, {"w8"}, {"c30"}, {"pose"}};
  w.records = animbuild::encodeRecords(recs, names);
  return w;
}

class Records : public ::testing::Test {
protected:
  void SetUp() override {
    w = makeWorld();
    Animate_initMatch(w.bank.data(), (uint32_t)w.bank.size(), nullptr, 0, w.records.data(),
                      (uint32_t)w.records.size(), 0, nullptr);
  }
  void TearDown() override { Animate_shutdown(); }
  World w;
};

TEST_F(Records, ResolutionAndSubstitutes) {
  EXPECT_EQ(Animate_resolveId(10), 10);
  EXPECT_EQ(Animate_resolveId(20), ANIM_STAND);  // clip in no bank: its substitute
  EXPECT_EQ(Animate_resolveId(15), ANIM_NEUTRAL);
  EXPECT_EQ(Animate_resolveId(16), 16);
  EXPECT_TRUE(Animate_record(184)->flags & AR_CYCLE);
  EXPECT_TRUE(Animate_record(10)->flags & AR_WINDOW);
  EXPECT_EQ(w.records[0], 0);  // taken: the block is marked
  testing::internal::CaptureStdout();
  Animate_initTables(w.records.data(), (uint32_t)w.records.size());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Animate_initTables called twice\n");
}

TEST_F(Records, FadeLengthsFromWindows) {
  EXPECT_EQ(Animate_record(12)->fadeFrames, 6);
  EXPECT_EQ(Animate_record(13)->fadeFrames, 8);
  EXPECT_EQ(Animate_record(14)->fadeFrames, 14);
  EXPECT_EQ(Animate_record(14)->chainFadeFrames, 14);
  EXPECT_EQ(Animate_windowEnd(10), 10);
  EXPECT_EQ(Animate_strikeFrame(10), 7);
  EXPECT_EQ(Animate_strikeFrame(12), 4);
  EXPECT_EQ(Animate_windowStart(14), -1);
  EXPECT_EQ(Animate_lengthOf(10), 20);
}

TEST_F(Records, SpansAndQueries) {
  int32_t d, dir;
  EXPECT_EQ(Animate_measureSpan(ANIM_STAND, 0, AF_END, 0, 0, &d, &dir), 32);
  EXPECT_EQ(d, 32);  // 16 key steps of 2 units
  EXPECT_EQ(dir, 0);
  EXPECT_EQ(Animate_measureSpan(10, AF_WINDOW, AF_RELEASE, 0, 0, &d, &dir), 4);
  EXPECT_EQ(Animate_measureSpan(10, AF_RELEASE, AF_WINDOW, 0, 0, &d, &dir), -1);
  EXPECT_EQ(Animate_measureSpan(10, 0, 0, 0, 1, &d, &dir), 0);
  EXPECT_EQ(d, 10);  // ball point 10 units ahead of the root
  EXPECT_EQ(Animate_ballHeightAt(10, AF_STRIKE), 4 - 8 < 0 ? 0 : 4 - 8);
  EXPECT_EQ(Animate_rootAngleAt(10, -5), 1024);
}

TEST_F(Records, NaturalSpeedOfCycles) {
  // Style 0 band 0 is 321, which plays "walk": one unit per frame, in
  // 1/2048 units.
  EXPECT_EQ(Animate_cycleIds[0][0][0], ANIM_STAND);
  EXPECT_EQ(Animate_naturalSpeed[0][0], 2048);
  // Style 4 band 0 is 172, a single-key pose: no span, no speed.
  EXPECT_EQ(Animate_cycleIds[0][4][0], 172);
  EXPECT_EQ(Animate_lengthOf(172), 0);
  EXPECT_EQ(Animate_naturalSpeed[4][0], 0);
}

TEST_F(Records, BankDetachWaitsForLayers) {
  World other = makeWorld();
  MotionState *chain = nullptr;
  ASSERT_EQ(Animate_loadExtraBank(other.bank.data(), (uint32_t)other.bank.size()), 1);
  EXPECT_EQ(Animate_canLoadExtraBank(), 0);
  MotionStartRequest r{};
  r.clip = Animate_record(10)->clip;
  Motion_start(&chain, &r);
  // The base archive supplied the clip first; detaching the extra bank is free.
  EXPECT_EQ(Animate_unloadExtraBank(), 1);
  // Play a clip from a bank that goes away: detaching reports 0 until the
  // layer is freed.
  Animate_shutdown();
  Animate_initMatch(nullptr, 0, w.bank.data(), (uint32_t)w.bank.size(), w.records.data(),
                    (uint32_t)w.records.size(), 0, nullptr);
  chain = nullptr;
  r.clip = Animate_record(10)->clip;
  ASSERT_NE(Motion_start(&chain, &r), nullptr);
  EXPECT_EQ(Animate_unloadBank(), 0);
  EXPECT_EQ(Motion_countBankUsers(), 1);
  EXPECT_EQ(Animate_resolveId(10), ANIM_NEUTRAL);
  Motion_free(chain);
  EXPECT_EQ(Motion_countStaleStates(), 0);
  EXPECT_EQ(Animate_unloadBank(), 1);
}

TEST_F(Records, SceneGroups) {
  std::vector<SceneAnimEntry> e(2);
  std::strcpy(e[0].name, "kick");
  std::vector<int32_t> ids;
  for (int i = 0; i < ANIM_SCENE_SLOTS; ++i) ids.push_back(Animate_registerSceneAnims(e.data(), 2));
  EXPECT_EQ(ids[0], ANIM_RECORDS);
  EXPECT_EQ(ids[5], ANIM_RECORDS + 5 * ANIM_SCENE_GROUP);
  EXPECT_EQ(Animate_registerSceneAnims(e.data(), 2), -1);
  EXPECT_EQ(e[0].clip, Animate_record(10)->clip);
  EXPECT_EQ(Animate_unregisterSceneAnims(ids[3] + 1), 0);
  EXPECT_EQ(Animate_unregisterSceneAnims(ids[3]), 1);
  EXPECT_EQ(Animate_registerSceneAnims(e.data(), 2), ids[3]);
  EXPECT_EQ(Animate_registerSceneAnims(nullptr, 2), -1);
  EXPECT_EQ(Animate_registerSceneAnims(e.data(), 129), -1);
}

TEST(TickStamps, ComparedModuloTheirWidth) {
  const struct {
    uint32_t now;
    uint16_t stamp;
    int reached;
  } cases[] = {{100, 100, 1}, {99, 100, 0}, {130, 100, 1},
               // after the 16-bit wrap (about 18 minutes of play)
               {65538, (uint16_t)(65530 + 10), 0}, {65541, (uint16_t)(65530 + 10), 1},
               {200000, (uint16_t)(200000 + 30), 0}, {200030, (uint16_t)(200000 + 30), 1}};
  for (auto &c : cases) EXPECT_EQ(Animate_tickReached(c.now, c.stamp), c.reached) << c.now << " " << c.stamp;
}

TEST(RecordsNoBank, EverythingIsNeutral) {
  World w = makeWorld();
  Animate_initMatch(nullptr, 0, nullptr, 0, w.records.data(), (uint32_t)w.records.size(), 0, nullptr);
  Animate_unloadBank();
  EXPECT_EQ(Animate_resolveId(10), ANIM_NEUTRAL);
  Animate_shutdown();
  // A block too short for its records is an error, reported with its size.
  std::vector<uint8_t> shortBlock(100, 1);
  tavotest::ErrorRecorder rec;
  EXPECT_EQ(Animate_initTables(shortBlock.data(), 100), 0);
  EXPECT_TRUE(rec.has("Animate_initTables - the records block holds 100 bytes, fewer than the 8748 of its 437 records"));
  EXPECT_EQ(Animate_record(0), nullptr);
}

} // namespace
