// The flag.txb texture timeline: a key's loops, ping-pong and hold, one
// frame per large step, the sixteen-key limit, and damaged files refused
// naming the file.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/source/rm/rmtimeline.h"
#include "tests/support/test_support.h"

namespace {

// A timeline image: channels (material names), frames (name index, value),
// keys (channel, first frame, count, start, loops, speed, flags), one
// animation "wave" over all keys, names.
struct Txb {
  std::vector<std::string> channels, names;
  std::vector<std::pair<int, float>> frames;
  struct Key {
    int channel, first, count, start, loops, speed, flags;
  };
  std::vector<Key> keys;
  std::vector<uint8_t> bytes() const
  {
    std::vector<uint8_t> b(TXB_HEADER, 0);
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; i++)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    auto push16 = [&](int v) {
      b.push_back(uint8_t(v));
      b.push_back(uint8_t(v >> 8));
    };
    auto push32 = [&](uint32_t v) {
      for (int i = 0; i < 4; i++)
        b.push_back(uint8_t(v >> (8 * i)));
    };
    auto pushName = [&](const std::string &s) {
      for (size_t i = 0; i < 16; i++)
        b.push_back(i < s.size() ? uint8_t(s[i]) : 0);
    };
    const uint32_t oCh = uint32_t(b.size());
    for (const std::string &c : channels) {
      pushName(c);
      push32(0);
      push16(-1);
      push16(0);
      push16(0);
      push16(0);
    }
    const uint32_t oFr = uint32_t(b.size());
    for (const auto &f : frames) {
      push16(f.first);
      push16(0);
      uint32_t v;
      std::memcpy(&v, &f.second, 4);
      push32(v);
    }
    const uint32_t oKey = uint32_t(b.size());
    for (const Key &k : keys) {
      push32(oCh + uint32_t(k.channel) * TXB_CHANNEL_BYTES);
      push32(oFr + uint32_t(k.first) * TXB_FRAME_BYTES);
      push16(k.count);
      push16(k.start);
      push16(k.loops);
      push16(k.speed);
      push16(k.flags);
      push16(0);
      push32(0);
    }
    const uint32_t oAn = uint32_t(b.size());
    pushName("wave");
    push32(uint32_t(keys.size()));
    push32(oKey);
    for (int i = 0; i < 19; i++)
      push32(0);
    const uint32_t oNm = uint32_t(b.size());
    for (const std::string &n : names)
      pushName(n);
    const uint32_t counts[5] = {uint32_t(channels.size()), uint32_t(frames.size()), uint32_t(keys.size()), 1,
                                uint32_t(names.size())};
    const uint32_t offsets[5] = {oCh, oFr, oKey, oAn, oNm};
    for (int i = 0; i < 5; i++) {
      put32(12 + size_t(8 * i), counts[i]);
      put32(16 + size_t(8 * i), offsets[i]);
    }
    return b;
  }
};

// Four frames with values 0..3 on channel "flag".
Txb fourFrames(int loops, int speed, int flags)
{
  Txb t;
  t.channels = {"flag"};
  t.names = {"fl00", "fl01", "fl02", "fl03"};
  for (int i = 0; i < 4; i++)
    t.frames.push_back({i, float(i)});
  t.keys.push_back({0, 0, 4, 0, loops, speed, flags});
  return t;
}

struct Player {
  Timeline tl;
  TxbAnimation *a = nullptr;
  explicit Player(const Txb &t)
  {
    const std::vector<uint8_t> b = t.bytes();
    EXPECT_TRUE(Timeline_relocate(b.data(), b.size(), "flag.txb", &tl));
    a = Timeline_find(&tl, "wave");
    EXPECT_NE(a, nullptr);
  }
  // The channel's frame value after each advance.
  std::vector<int> values(int steps, int ticks, bool *finished = nullptr)
  {
    std::vector<int> v;
    int done = 0;
    for (int i = 0; i < steps; i++) {
      done = Timeline_advance(&tl, a, ticks);
      v.push_back(int(tl.channels[0].value));
    }
    if (finished)
      *finished = done;
    return v;
  }
};

TEST(Timeline, LoopsPingPongAndHolds)
{
  struct Case {
    const char *what;
    int loops, flags;
    std::vector<int> want;
    bool finished;
  } cases[] = {
      {"once holds the last frame", 1, 0, {1, 2, 3, 3, 3, 3}, true},
      {"once with ping-pong holds the last frame too", 1, TXB_PINGPONG, {1, 2, 3, 3, 3, 3}, true},
      {"twice with ping-pong goes back and holds the first", 2, TXB_PINGPONG, {1, 2, 3, 3, 2, 1, 0, 0, 0}, true},
      {"twice plain wraps to the start", 2, 0, {1, 2, 3, 0, 1, 2, 3, 3}, true},
      {"backwards from the last frame", 1, TXB_BACKWARDS, {2, 1, 0, 0}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Player r(fourFrames(c.loops, 256, c.flags));
    bool finished = false;
    EXPECT_EQ(r.values(int(c.want.size()), 1, &finished), c.want);
    EXPECT_EQ(finished, c.finished);
  }
  // A loop count of 0 runs on and on.
  Player r(fourFrames(0, 256, 0));
  bool finished = true;
  r.values(400, 1, &finished);
  EXPECT_FALSE(finished);
}

TEST(Timeline, ALargeStepMovesOneFrame)
{
  Player r(fourFrames(0, 256, 0));
  EXPECT_EQ(r.values(3, 100), (std::vector<int>{1, 2, 3}));
  // Half a frame a tick at 2 ticks is one frame.
  Player h(fourFrames(0, 128, 0));
  EXPECT_EQ(h.values(3, 2), (std::vector<int>{1, 2, 3}));
}

TEST(Timeline, ASeventeenthKeyOnANewChannelIsIgnored)
{
  Txb t;
  t.names = {"fl00", "fl01"};
  t.frames = {{0, 0.0f}, {1, 1.0f}};
  for (int c = 0; c < 17; c++) {
    t.channels.push_back("ch" + std::to_string(c));
    t.keys.push_back({c, 0, 2, 0, 0, 256, 0});
  }
  // And a key on a channel already playing replaces that channel's key.
  t.keys.push_back({3, 0, 2, 0, 0, 256, 0});
  Player r(t);
  Timeline_advance(&r.tl, r.a, 1);
  EXPECT_EQ(r.a->activeCount, TXB_ACTIVE_KEYS);
  for (int i = 0; i < r.a->activeCount; i++)
    EXPECT_NE(r.tl.keys[size_t(r.a->active[i])].channel, 16);
  EXPECT_EQ(r.a->active[3], 17);
}

TEST(Timeline, DamagedFilesAreRefusedNamingTheFile)
{
  const std::vector<uint8_t> good = fourFrames(1, 256, 0).bytes();
  struct Case {
    const char *what;
    size_t at;   // a header or record word to change
    uint32_t value;
    size_t cut;  // or the size to cut the file to
  } cases[] = {
      {"cut short of its header", 0, 0, 40},
      {"channel count past the end", 12, 1000, 0},
      {"frame offset past the end", 24, 100000, 0},
      {"key count past the end", 28, 0x10000000, 0},
      {"names cut off", 0, 0, good.size() - 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = good;
    if (c.cut)
      b.resize(c.cut);
    else
      for (int i = 0; i < 4; i++)
        b[c.at + size_t(i)] = uint8_t(c.value >> (8 * i));
    tavotest::ErrorRecorder errors;
    Timeline tl;
    EXPECT_FALSE(Timeline_relocate(b.data(), b.size(), "flag.txb", &tl));
    EXPECT_TRUE(errors.has("TIMELINE - flag.txb: "));
    EXPECT_TRUE(tl.keys.empty() && tl.frames.empty());
  }
  // A frame entry's name index out of range, a key's channel off a record.
  Txb badName = fourFrames(1, 256, 0);
  badName.frames[2].first = 9;
  Txb badKey = fourFrames(1, 256, 0);
  badKey.keys[0].count = 7; // past the four frame entries
  for (const Txb *t : {&badName, &badKey}) {
    const std::vector<uint8_t> b = t->bytes();
    tavotest::ErrorRecorder errors;
    Timeline tl;
    EXPECT_FALSE(Timeline_relocate(b.data(), b.size(), "flag.txb", &tl));
    EXPECT_TRUE(errors.has("TIMELINE - flag.txb: "));
  }
}

} // namespace
