// The replay recorder, playback and highlight store on a ball that moves one
// unit a tick: the difference records, the ring's wrap, stepping both ways
// with the sub-frame fraction, cuts, clips and the store's priorities.
#include "pc/source/match/ball.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/team.h"
#include "pc/source/present/matchpresent.h"
#include "pc/source/present/replay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

int cuts = 0;
void onCut(int, const void *) { cuts++; }

int16_t ballX(const ReplayFrame &f)
{
  int16_t x = 0;
  std::memcpy(&x, f.bytes + RF_BALL, 2);
  return x;
}

class Replay : public testing::Test {
protected:
  void SetUp() override
  {
    Event_clearAll();
    Event_subscribe(EV_REPLAY_STEPPED, 0, onCut);
    cuts = 0;
    Ball_clear();
    Team_clearRecords();
    Replay_free();
    Replay_init(REPLAY_RING_BYTES, 2, REPLAY_CLIP_BYTES, 0);
  }
  void TearDown() override
  {
    Replay_free();
    Event_clearAll();
  }
  // Records ticks with the ball at x = first, first + 1, ...
  void record(int ticks, int first = 0)
  {
    for (int i = 0; i < ticks; i++) {
      Ball_record()->position.x = first + i;
      Replay_recordTick();
    }
  }
};

TEST(ReplayEncoder, RecordSizes)
{
  ReplayFrame a{}, b{};
  std::vector<uint8_t> rec(REPLAY_RECORD_MAX);
  EXPECT_EQ(Replay_encodeFrame(&a, &b, rec.data()), 180);
  EXPECT_EQ(rec[0] << 8 | rec[1], 180);
  for (int i = 2; i < 180; i++)
    ASSERT_EQ(rec[size_t(i)], 0);
  struct Case {
    int16_t delta;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {{-128, {0x80}}, {127, {0x7F}}, {128, {0x00, 0x80}}, {-129, {0xFF, 0x7F}}, {1, {0x01}}};
  for (const Case &c : cases) {
    b = a;
    std::memcpy(b.bytes + 6, &c.delta, 2);  // word 3
    const int32_t n = Replay_encodeFrame(&a, &b, rec.data());
    ASSERT_EQ(n, int32_t(180 + c.bytes.size())) << c.delta;
    EXPECT_EQ(rec[2], c.bytes.size() == 1 ? 0x01 : 0x02) << c.delta;
    EXPECT_EQ(std::vector<uint8_t>(rec.begin() + 180, rec.begin() + n), c.bytes) << c.delta;
    ReplayFrame back = b;
    Replay_decodeFrame(&back, rec.data(), 0);
    EXPECT_EQ(std::memcmp(back.bytes, a.bytes, sizeof a.bytes), 0);
    Replay_decodeFrame(&back, rec.data(), 1);
    EXPECT_EQ(std::memcmp(back.bytes, b.bytes, sizeof b.bytes), 0);
  }
  for (int w = 0; w < REPLAY_FRAME_WORDS; w++) {
    const uint16_t v = uint16_t(0x1234 + w);
    std::memcpy(b.bytes + 2 * w, &v, 2);
  }
  EXPECT_EQ(Replay_encodeFrame(&a, &b, rec.data()), 1604);
}

// The record as its format reads, word by word.
std::vector<uint8_t> plainRecord(const ReplayFrame &a, const ReplayFrame &b)
{
  std::vector<uint8_t> r(180, 0), data;
  for (int w = 0; w < REPLAY_FRAME_WORDS; w++) {
    uint16_t x = 0, y = 0;
    std::memcpy(&x, a.bytes + 2 * w, 2);
    std::memcpy(&y, b.bytes + 2 * w, 2);
    const int16_t d = int16_t(uint16_t(y - x));
    int code = 0;
    if (d != 0 && d >= -128 && d < 128) {
      code = 1;
      data.push_back(uint8_t(d));
    } else if (d != 0) {
      code = 2;
      data.push_back(uint8_t(uint16_t(d) >> 8));
      data.push_back(uint8_t(d));
    }
    r[size_t(2 + w / 4)] = uint8_t(r[size_t(2 + w / 4)] | code << (6 - 2 * (w % 4)));
  }
  r.insert(r.end(), data.begin(), data.end());
  r[0] = uint8_t(r.size() >> 8);
  r[1] = uint8_t(r.size());
  return r;
}

TEST(ReplayEncoder, MatchesTheFormatOnRandomFrames)
{
  uint32_t seed = 5;
  const auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  ReplayFrame a{}, b{};
  std::vector<uint8_t> rec(REPLAY_RECORD_MAX);
  // Each coder the processor has, every round with a still goal block or not.
  for (int coder : {REPLAY_CODER_SSE2, REPLAY_CODER_SSSE3}) {
    for (int round = 0; round < 200; round++) {
      if (!Replay_selectCoder(coder))
        break;
      // Some words unchanged, some by a little, some by a lot.
      for (int w = 0; w < REPLAY_FRAME_WORDS; w++) {
        uint16_t x = uint16_t(next()), y = x;
        const uint32_t kind = next() % 4;
        if (kind == 1)
          y = uint16_t(x + int16_t(next() % 256) - 128);
        else if (kind >= 2)
          y = uint16_t(next());
        std::memcpy(a.bytes + 2 * w, &x, 2);
        std::memcpy(b.bytes + 2 * w, &y, 2);
      }
      if (round % 2)
        std::memcpy(b.bytes + 768, a.bytes + 768, REPLAY_FRAME_BYTES - 768);
      const std::vector<uint8_t> want = plainRecord(a, b);
      ASSERT_EQ(Replay_encodeFrame(&a, &b, rec.data()), int32_t(want.size())) << coder;
      ASSERT_EQ(std::vector<uint8_t>(rec.begin(), rec.begin() + long(want.size())), want) << coder << " " << round;
    }
  }
  Replay_selectCoder(REPLAY_CODER_BEST);
}

TEST_F(Replay, FirstTickRecordsNoDifferenceAndTheRingWrapsMovingTheMarks)
{
  record(1);
  EXPECT_EQ(Replay_getFrameCount(), 1);
  // Frames that do not change take 180 bytes: this ring wraps after the
  // record that takes the newest index to 500.
  Replay_free();
  Replay_init(180 * 499 + 1604 + 100, 1, REPLAY_CLIP_BYTES, 0);
  Ball_record()->position.x = 7;
  for (int i = 0; i < 500; i++)
    Replay_recordTick();
  EXPECT_EQ(Replay_newestIndex(), 499);
  Replay_marks()[0] = 620;
  Replay_marks()[2] = -100;
  Replay_marks()[3] = 400;
  Replay_recordTick();
  EXPECT_EQ(*Replay_tickCounter(), 0);
  EXPECT_EQ(Replay_marks()[0], 120);
  EXPECT_EQ(Replay_marks()[2], -500);
  EXPECT_EQ(Replay_marks()[3], -100);
  // The records the next ones overwrite were dropped: 1,604 bytes free.
  EXPECT_LT(Replay_newestIndex(), 500);
  for (int i = 0; i < 300; i++)
    Replay_recordTick();
  EXPECT_GT(Replay_getFrameCount(), 400);
}

TEST_F(Replay, StepsBothWaysWithTheFraction)
{
  record(10);  // frames 0..9, ball x = frame
  ASSERT_EQ(Replay_start(nullptr, -1), 10);
  EXPECT_EQ(Replay_getPosition(), 9);
  EXPECT_EQ(Replay_stepBack(5 << 16 | 0x4000), 0);
  EXPECT_EQ(Replay_getPosition(), 3);
  EXPECT_EQ(Replay_getFraction(), 0xC000);
  EXPECT_EQ(ballX(*Replay_shownFrame()), 3);
  EXPECT_EQ(Replay_stepForward(1 << 16 | 0x8000), 0);
  EXPECT_EQ(Replay_getPosition(), 5);
  EXPECT_EQ(Replay_getFraction(), 0x4000);
  EXPECT_EQ(ballX(*Replay_shownFrame()), 5);
  int32_t ball[3];
  Replay_getShownBall(ball);
  EXPECT_EQ(ball[0], 5);  // 5.25 in whole units
  // Past the start stops at frame 1, fraction 0; frame 0 is never shown.
  EXPECT_EQ(Replay_stepBack(100 << 16), 1);
  EXPECT_EQ(Replay_getPosition(), 1);
  EXPECT_EQ(Replay_getFraction(), 0);
  EXPECT_EQ(ballX(*Replay_shownFrame()), 1);
  EXPECT_EQ(Replay_stepBack(1 << 16), 1);
  EXPECT_EQ(Replay_stepForward(100 << 16), 1);
  EXPECT_EQ(ballX(*Replay_shownFrame()), 9);
  EXPECT_EQ(std::memcmp(Replay_shownFrame()->bytes, Replay_newestFrame()->bytes, REPLAY_FRAME_BYTES), 0);
  EXPECT_EQ(Replay_stepBack(0), -1);
  EXPECT_EQ(Replay_start(nullptr, -1), 0);  // already running
  EXPECT_EQ(Replay_stop(5), 1);             // started for anyone
  EXPECT_EQ(Replay_stepBack(1 << 16), -1);
}

TEST_F(Replay, ACutIsOneEventAndIsNotInterpolated)
{
  record(5);
  Replay_pauseRecording(1);
  record(3, 100);  // captured for the picture, not recorded
  EXPECT_EQ(Replay_getFrameCount(), 5);
  EXPECT_EQ(ballX(*Replay_shownFrame()), 102);
  Replay_pauseRecording(0);
  record(5, 200);  // frames 5..9; frame 5 is the cut
  ASSERT_EQ(Replay_start(nullptr, -1), 10);
  cuts = 0;
  Replay_stepBack(2 << 16);  // to frame 7
  EXPECT_EQ(cuts, 0);
  cuts = 0;
  Replay_stepBack(2 << 16 | 0x8000);  // to 4.5: passes the cut at 5
  EXPECT_EQ(Replay_getPosition(), 4);
  EXPECT_EQ(cuts, 1);
  EXPECT_EQ(Replay_getTimeStep(), 2 << 16);
  int32_t ball[3];
  Replay_getShownBall(ball);
  EXPECT_EQ(ball[0], 4);  // not half-way to 200
  cuts = 0;
  Replay_stepBack(1 << 16);
  EXPECT_EQ(cuts, 0);
}

TEST_F(Replay, ClipsAreCopiedWithinTheirBufferAndCheckedWhenPlayed)
{
  EXPECT_EQ(Replay_copyClip(10, nullptr, 0), nullptr);  // nothing recorded
  record(20);
  std::vector<uint8_t> small(REPLAY_CLIP_HEAD - 1);
  EXPECT_EQ(Replay_copyClip(20, small.data(), int32_t(small.size())), nullptr);
  std::vector<uint8_t> one(REPLAY_CLIP_HEAD);
  ASSERT_EQ(Replay_copyClip(20, one.data(), int32_t(one.size())), one.data());
  int32_t n = -1;
  std::memcpy(&n, one.data(), 4);
  EXPECT_EQ(n, 0);
  // A clip of no records plays a single frame.
  ASSERT_EQ(Replay_start(one.data(), -1, one.size()), 1);
  EXPECT_EQ(Replay_stepBack(1 << 16), 1);
  EXPECT_EQ(Replay_stepForward(1 << 16), 1);
  EXPECT_EQ(ballX(*Replay_shownFrame()), 19);
  Replay_stop(-1);
  // A buffer for five records keeps the five newest.
  std::vector<uint8_t> five(REPLAY_CLIP_HEAD + 5 * 181 + 10);
  ASSERT_NE(Replay_copyClip(20, five.data(), int32_t(five.size())), nullptr);
  std::memcpy(&n, five.data(), 4);
  EXPECT_EQ(n, 5);
  ASSERT_EQ(Replay_start(five.data(), -1, five.size()), 6);
  EXPECT_EQ(Replay_stepBack(10 << 16), 1);
  EXPECT_EQ(ballX(*Replay_shownFrame()), 15);
  Replay_stop(-1);
  // Damaged clips are refused: a count past the records, a record length
  // out of range or past the clip.
  std::vector<uint8_t> bad = five;
  n = 6;
  std::memcpy(bad.data(), &n, 4);
  EXPECT_EQ(Replay_start(bad.data(), -1, REPLAY_CLIP_HEAD + 5 * 181), 0);
  bad = five;
  bad[REPLAY_CLIP_HEAD] = 0;
  bad[REPLAY_CLIP_HEAD + 1] = 10;
  EXPECT_EQ(Replay_start(bad.data(), -1, bad.size()), 0);
  bad = five;
  bad[REPLAY_CLIP_HEAD + 2] = 0x80;  // a word's two bytes the record does not hold
  EXPECT_EQ(Replay_start(bad.data(), -1, bad.size()), 0);
  EXPECT_EQ(Replay_start(five.data(), -1, REPLAY_CLIP_HEAD + 100), 0);
  EXPECT_EQ(Replay_start(five.data(), -1, 8), 0);
  EXPECT_FALSE(Replay_isRunning());
}

TEST_F(Replay, TheStoreReplacesTheFirstOfTheLowestPriorities)
{
  record(3);
  struct Step {
    int32_t priority;
    int slot;  // -1 refused
  };
  // Two slots.
  const Step steps[] = {{2, 0}, {2, 1}, {1, -1}, {3, 0}, {3, 1}, {9, 0}, {9, 1}, {9, -1}};
  for (const Step &s : steps) {
    HighlightSlot *got = Highlight_store(s.priority, 3, 7);
    EXPECT_EQ(got, s.slot < 0 ? nullptr : Highlight_slot(s.slot)) << s.priority;
  }
  EXPECT_EQ(Highlight_slot(0)->priority, 9);
  EXPECT_GT(Highlight_slot(1)->sequence, Highlight_slot(0)->sequence);
  // One slot: an equal priority replaces it.
  Replay_free();
  Replay_init(REPLAY_RING_BYTES, 1, REPLAY_CLIP_BYTES, 0);
  record(3);
  EXPECT_NE(Highlight_store(1, 3, 0), nullptr);
  EXPECT_NE(Highlight_store(1, 3, 0), nullptr);
  EXPECT_EQ(Highlight_store(0, 3, 0), nullptr);
}

TEST(ReplayHeadings, ShortestArcAndParkedFigures)
{
  const ReplayPosition a{0, 0, 0, int16_t(0xFF00)}, b{10, 0, 20, 0x0100};
  const ReplayPosition m = Replay_interpolatePosition(a, b, 0x8000);
  EXPECT_EQ(m.heading, 0);
  EXPECT_EQ(m.x, 5);
  EXPECT_EQ(m.z, 10);
  const ReplayPosition parked{REPLAY_PARKED, 0, REPLAY_PARKED, 0};
  EXPECT_EQ(Replay_interpolatePosition(parked, b, 0x8000).x, REPLAY_PARKED);
  EXPECT_EQ(Replay_interpolatePosition(b, parked, 0x8000).x, 10);
}

TEST_F(Replay, TheSessionControlStaysStoppedWithNothingToPlay)
{
  Replay_free();
  Match_openReplay();
  Match_startReplayPlayback();
  EXPECT_FALSE(Match_isReplayRunning());
  EXPECT_EQ(Match_getReplayPercent(), 0.0f);
  record(30);
  Match_startReplayPlayback();
  ASSERT_TRUE(Match_isReplayRunning());
  EXPECT_EQ(Replay_getPosition(), 1);
  Match_setReplaySpeed(1 << 16);
  for (int i = 0; i < 10; i++)
    Match_stepReplay(2);
  EXPECT_EQ(Replay_getPosition(), 21);
  EXPECT_NEAR(Match_getReplayPercent(), 20.0f * 100.0f / 30.0f, 0.01f);
  Match_stopReplayPlayback();
  EXPECT_FALSE(Replay_isRunning());
  Match_closeReplay();
}

} // namespace
