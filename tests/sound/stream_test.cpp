// ctest-labels: threads
// Stream players: streams written by the builder's stream writer play
// through the chunk stream, the ring and the streamed sources; formats
// change only once the ring has drained; bad chunks silence their item and
// the player plays on.
#include <cstring>
#include <fstream>
#include <atomic>
#include <functional>
#include <thread>
#include <string>

#include "host/host_time.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/filesys.h"
#include "mosk/sound/snd.h"
#include "mosk/sound/snd_stream.h"
#include "mosk/sound/snd_voice.h"
#include "tests/sound/snd_fixture.h"
#include "tools/chunkw/chunkw.h"
#include "tools/sndbuild/stream_write.h"

namespace {

using namespace sndtest;

// Gives each test a fresh sound library and file system, and gathers what the players put out. As
// a member, lib is built before SetUp and destroyed after TearDown, so the players are closed
// while it still exists.
class StreamPlayer : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_GT(MEM_init(8 << 20), 0);
    FILESYS_init(0, 0, 0);
    ASSERT_EQ(lib.r, 0);
    SND_initvoiceparams(&vp);
  }
  void TearDown() override
  {
    // Closes all 16 slots whether or not a test opened them, ignoring the results, and does so
    // before the file system goes, since a player may still have a file queued.
    for (int i = 0; i < 16; i++) SND_streamclose(i);
    FILESYS_shutdown();
  }
  int open(int items = 4, int blocks = 16)
  {
    // The player works in this memory, so bufs keeps it until the fixture is destroyed, after
    // TearDown has closed the players. A slot that is closed and opened again gets a new buffer,
    // and the old one just stays in the list.
    bufs.emplace_back(size_t(SND_streambuffersize(items, blocks, 0x10000)));
    return SND_streamopen(&vp, items, blocks, bufs.back().data(), int32_t(bufs.back().size()));
  }
  // Pumps (and mixes, collecting the output) until cond holds.
  bool run(const std::function<bool()> &cond, bool mixing = true, int limit = 4000)
  {
    for (int i = 0; i < limit; i++) {
      SND_streampump();
      // Tested after the pump but before the mix, so out holds nothing mixed after the condition
      // came true. At the default limit the loop gives up after 4,000 mixes of 256 frames, about
      // 46 seconds of sound at 22,050 Hz.
      if (cond()) return true;
      if (mixing) {
        auto m = mix(256);
        out.insert(out.end(), m.begin(), m.end());
      } else {
        HOST_sleepms(1);
      }
      // Mixing runs faster than real time, so one turn in eight sleeps to leave time for work done
      // outside this loop.
      if (i % 8 == 0) HOST_sleepms(1);
    }
    return false;
  }
  Library lib;
  SndVoiceParams vp{};
  std::list<std::vector<uint8_t>> bufs;
  std::vector<int16_t> out;
};

// Samples of several channels are interleaved in pcm. A writer error is reported as a failure but
// does not stop the test, so the caller then gets an empty vector.
std::vector<uint8_t> stream(const std::vector<int16_t> &pcm, int channels = 1, int rate = 22050,
                            StreamCodec codec = STREAMW_PCM16)
{
  StreamSpec s;
  s.codec = codec;
  s.channels = channels;
  s.rate = rate;
  std::string err;
  auto b = STREAMW_write(s, pcm, &err);
  EXPECT_FALSE(b.empty()) << err;
  return b;
}

TEST_F(StreamPlayer, SixteenOpenTheSeventeenthIsRefused)
{
  for (int i = 0; i < 16; i++) ASSERT_EQ(open(), i);
  EXPECT_EQ(open(), SND_ERR_NOSLOT);
  EXPECT_EQ(SND_streamclose(16), SND_ERR_BADHANDLE);
  // With the other 15 players still open, slot 3 is the only free one, so the next open must
  // return 3.
  EXPECT_EQ(SND_streamclose(3), 0);
  EXPECT_EQ(open(), 3);
}

TEST_F(StreamPlayer, TwoFilesOfOneFormatPlayOnAnotherRateWaitsForTheDrain)
{
  int p = open(4, 8);
  ASSERT_GE(p, 0);
  auto a = stream(sine(8000, 441, 22050, 8000)), b = stream(sine(8000, 882, 22050, 8000));
  auto c = stream(sine(8000, 441, 11025, 8000), 1, 11025);
  int32_t ia = SND_streamqueueaddr(p, 0, a.data(), 0), ib = SND_streamqueueaddr(p, 0, b.data(), 0);
  int32_t ic = SND_streamqueueaddr(p, 0, c.data(), 0);
  ASSERT_GT(ia, 0);
  ASSERT_GT(ib, 0);
  ASSERT_GT(ic, 0);
  SndStreamStatus st;
  // State 2 is the wait for the drain: the 11,025 Hz item is next, but the voice still plays
  // blocks of the old rate.
  ASSERT_TRUE(run([&] { return SND_streamstate(p) == 2; }));
  EXPECT_EQ(SND_streamstarts(p), 1) << "the same format must not restart the voice";
  // Waiting: the 22,050 Hz blocks are still in the ring.
  EXPECT_GT(SND_ringbuffered(0), 0);
  EXPECT_EQ(SND_streamstatus(ib, &st), 0);
  EXPECT_TRUE(st.state == 1 || st.state == 2) << st.state;
  EXPECT_EQ(SND_streamstatus(ic, &st), 0);
  EXPECT_EQ(st.state, 0) << "no block of it yet";
  // Output is stereo, two values a frame, so 2 * 256 is one mix call. The restart needs at least
  // that much, because only mixing empties the ring.
  size_t before = out.size();
  ASSERT_TRUE(run([&] { return SND_streamstarts(p) == 2; }));
  EXPECT_GE(out.size() - before, size_t(2 * 256));
  ASSERT_TRUE(run([&] { return SND_streamitems(p) == 0; }));
  EXPECT_EQ(SND_streamstatus(ia, &st), 0);
  EXPECT_EQ(st.state, 3);
  // 24,000 samples were queued: about 8,000 + 8,000 at 22,050 and 16,000
  // frames of the 11,025 Hz item made at the output's rate.
  double e = energy(out);
  EXPECT_GT(e, 0.0);
  // Halved to count frames. The three items come to 8,000 + 8,000 + 16,000 = 32,000, and the bound
  // leaves some slack below that.
  EXPECT_GT(out.size() / 2, size_t(30000));
}

TEST_F(StreamPlayer, StereoAdpcmKeepsItsChannelsApartAndInTune)
{
  int p = open(2, 16);
  ASSERT_GE(p, 0);
  std::vector<int16_t> pcm;
  // The right tone is four times as high as the left, so swapped or blended channels would show in
  // the crossing counts.
  auto l = sine(22050, 441, 22050, 9000), r = sine(22050, 1764, 22050, 9000);
  for (size_t i = 0; i < l.size(); i++) {
    pcm.push_back(l[i]);
    pcm.push_back(r[i]);
  }
  auto s = stream(pcm, 2, 22050, STREAMW_ADPCM);
  ASSERT_GT(SND_streamqueueaddr(p, 0, s.data(), 0), 0);
  ASSERT_TRUE(run([&] { return SND_streamitems(p) == 0; }));
  auto left = channel(out, 0), right = channel(out, 1);
  // Channel 0 plays left, channel 1 right; each keeps its pitch (zero
  // crossings of 441 and 1,764 Hz at 22,050 Hz: 0.04 and 0.16 a sample).
  std::vector<int16_t> lmid(left.begin() + 2000, left.begin() + 20000), rmid(right.begin() + 2000, right.begin() + 20000);
  // A sine crosses zero twice a cycle, so 2 * 441 / 22050 = 0.04. Leaving out the first 2,000
  // frames and those from 20,000 on keeps the silence around the tone from lowering the count.
  EXPECT_NEAR(crossings(lmid), 0.04, 0.002);
  EXPECT_NEAR(crossings(rmid), 0.16, 0.004);
}

// A three-channel stream (layout 1, 16-bit): each channel voice sits at its
// layout angle plus the header's pan offset of that channel, the layout
// angle added once (not twice for streams that are not stereo); a mono
// stream sits at the voice's pan.
TEST_F(StreamPlayer, AChannelsPanOffsetIsAddedToItsLayoutAngleOnce)
{
  const int frames = 4000;
  const int16_t offsets[3] = {0x0100, 0x0200, 0x0300};
  // The length is little-endian and counts the tag and itself, so an empty chunk has length 8.
  auto chunk = [](const char *tag, const std::vector<uint8_t> &payload) {
    std::vector<uint8_t> c(tag, tag + 4);
    const uint32_t len = uint32_t(8 + payload.size());
    for (int i = 0; i < 4; i++) c.push_back(uint8_t(len >> (8 * i)));
    c.insert(c.end(), payload.begin(), payload.end());
    return c;
  };
  // After a four-byte word come tags, each with a size byte and a big-endian value: 0x56, 0x22 is
  // 22,050. Tags 0x9C to 0x9E carry the pan offsets and 0xFF ends the list.
  std::vector<uint8_t> h = {0, 0, 0, 0, 0x80, 1, 1, 0x82, 1, 3, 0xA0, 1, 8, 0x84, 2, 0x56, 0x22,
                            0x85, 2, uint8_t(frames >> 8), uint8_t(frames)};
  for (int c = 0; c < 3; c++) h.insert(h.end(), {uint8_t(0x9C + c), 2, uint8_t(offsets[c] >> 8), uint8_t(offsets[c])});
  h.push_back(0xFF);
  std::vector<uint8_t> d;
  for (int i = 0; i < 4; i++) d.push_back(uint8_t(uint32_t(frames) >> (8 * i)));
  // The offset table, little-endian unlike the header and counted from the table's own end: 0,
  // 8000 and 16000 bytes, one run of 4,000 16-bit samples for each channel.
  for (int c = 0; c < 3; c++)
    for (int i = 0; i < 4; i++) d.push_back(uint8_t(uint32_t(c * frames * 2) >> (8 * i)));
  auto tone = sine(frames, 441, 22050, 6000);
  for (int c = 0; c < 3; c++)
    for (int16_t v : tone) d.insert(d.end(), {uint8_t(v), uint8_t(uint16_t(v) >> 8)});
  std::vector<uint8_t> s = chunk("SCHl", h), dc = chunk("SCDl", d), e = chunk("SCEl", {});
  s.insert(s.end(), dc.begin(), dc.end());
  s.insert(s.end(), e.begin(), e.end());
  int p = open(2, 8);
  ASSERT_GE(p, 0);
  ASSERT_GT(SND_streamqueueaddr(p, 0, s.data(), 0), 0);
  // Pumped without mixing, so nothing is consumed and the voices stay in place while their angles
  // are read.
  ASSERT_TRUE(run([&] { return SND_voiceindex(SND_streamvoicehandle(p)) >= 0; }, false));
  const int first = SND_voiceindex(SND_streamvoicehandle(p));
  for (int c = 0; c < 3; c++) {
    // Channel 0 is the voice itself and the others hang off its link, where 255 means no voice.
    const int v = c == 0 ? first : SND_link(first)->linked[c];
    ASSERT_LT(v, 255) << "channel " << c << " has its voice";
    // The cast wraps the sum at 65,536 as a 16-bit angle does. Each channel has its own offset, so
    // a mix-up between channels would show.
    EXPECT_EQ(SND_link(v)->angle, uint16_t(SND_layoutangle(3, c) + offsets[c])) << "channel " << c;
  }
  ASSERT_TRUE(run([&] { return SND_streamitems(p) == 0; }));
}

TEST_F(StreamPlayer, StatusBeforeBlocksAndHeldItems)
{
  int p = open(4, 8);
  auto a = stream(sine(4000, 441, 22050, 8000));
  int32_t held = SND_streamqueueaddr(p, -1, a.data(), 0);
  SndStreamStatus st;
  ASSERT_EQ(SND_streamstatus(held, &st), 0);
  EXPECT_EQ(st.state, 0);
  // A negative start delay holds the item once its header is known.
  run([] { return false; }, true, 200);
  // Those 200 turns mixed 51,200 frames, over ten times the item's 4,000, so an item that was not
  // held would have finished by now.
  ASSERT_EQ(SND_streamstatus(held, &st), 0);
  EXPECT_EQ(st.state, 0);
  EXPECT_EQ(SND_streamitems(p), 1);
  // This handle did not come from a queue call here, yet it reads as 3, the same as a finished
  // item. State 3 alone does not prove that anything played.
  EXPECT_EQ(SND_streamstatus(0x7F00 | p, &st), 0);
  EXPECT_EQ(st.state, 3);
  // A full queue answers -13.
  for (int i = 1; i < 4; i++) EXPECT_GT(SND_streamqueueaddr(p, 0, a.data(), 0), 0);
  EXPECT_EQ(SND_streamqueueaddr(p, 0, a.data(), 0), SND_ERR_FULL);
  // Stopping empties the whole queue, the held item included.
  EXPECT_EQ(SND_streamstop(p), 0);
  EXPECT_EQ(SND_streamitems(p), 0);
}

TEST(StreamFormat, MonoAdpcmChannelsShareTheirStartAfterTheWord)
{
  // Count 56: two blocks; words 1,2 / 3,4, then 30 code bytes.
  std::vector<uint8_t> d(4 + 8 + 30);
  uint32_t n = 56;
  std::memcpy(d.data(), &n, 4);
  // The word bytes run from 1 to 8 and the codes from 0x40, so each byte found after the parse
  // shows where it came from.
  for (int i = 0; i < 8; i++) d[size_t(4 + i)] = uint8_t(i + 1);
  for (int i = 0; i < 30; i++) d[size_t(12 + i)] = uint8_t(0x40 + i);
  SndStreamFormat f{22050, 1, 3};
  int32_t count;
  uint8_t *ch[4];
  // The parser edits the chunk in place: d[8] is 5 before the call and 0x40 after it. The four
  // channel pointers are all set, even though the format has one channel.
  ASSERT_TRUE(SND_parsestreamdata(d.data(), uint32_t(d.size()), f, 0, &count, ch));
  EXPECT_EQ(count, 56);
  for (int c = 0; c < 4; c++) EXPECT_EQ(ch[c], d.data() + 4);
  EXPECT_EQ(ch[0][3], 4);      // the first word stays
  EXPECT_EQ(ch[0][4], 0x40);   // the codes moved up over the second word
  // Bytes a second, rounded down: 23,428 here. The factor 136 / 256 is 0.531 bytes a sample, just
  // under the 15 / 28 = 0.536 of whole blocks. An unknown codec gives 0.
  EXPECT_EQ(SND_formatbytes(SndStreamFormat{22050, 2, 3}), 22050 * 2 * 136 / 256);
  EXPECT_EQ(SND_formatbytes(SndStreamFormat{22050, 1, 0}), 44100);
  EXPECT_EQ(SND_formatbytes(SndStreamFormat{22050, 1, 7}), 0);
}

std::vector<uint8_t> header(std::vector<uint8_t> tags)
{
  std::vector<uint8_t> h(4 + tags.size(), 0);
  for (size_t i = 0; i < tags.size(); i++) h[4 + i] = tags[i];
  return h;
}

TEST(StreamFormat, BadHeadersAndBlocksAreRefused)
{
  struct HeaderCase {
    const char *what;
    std::vector<uint8_t> bytes;
    bool ok;
  };
  // The lone 0xFF passes, so each tag has a default. In the cut list the size byte promises four
  // bytes where two remain, and {0, 0, 0, 2} stops before the second word that its first one calls
  // for.
  const HeaderCase hc[] = {
      {"defaults", header({0xFF}), true},
      {"stereo 16-bit", header({0x82, 1, 2, 0x84, 2, 0x56, 0x22, 0x85, 2, 1, 0, 0xFF}), true},
      {"tag list cut", header({0x82, 4, 0, 0}), false},
      {"no end", header({0x82, 1, 2}), false},
      {"five channels", header({0x82, 1, 5, 0xFF}), false},
      {"rate 0", header({0x84, 1, 0, 0xFF}), false},
      {"word only, cut", {0, 0}, false},
      {"second word missing", {0, 0, 0, 2}, false},
  };
  for (const auto &c : hc) {
    SndStreamFormat f;
    SndStreamPlay p;
    int32_t count;
    EXPECT_EQ(SND_parsestreamheader(c.bytes.data(), uint32_t(c.bytes.size()), &f, &p, &count), c.ok) << c.what;
  }
  struct DataCase {
    const char *what;
    SndStreamFormat f;
    int layout;
    uint32_t count;
    size_t bytes;
    bool ok;
  };
  // The byte counts leave out the sample count word. ADPCM needs 15 bytes for each started block
  // of 28 samples and channel, after two 4-byte words: 56 stereo samples take 8 + 60, while a 57th
  // would start a third block. Four channels need a 16-byte offset table, more than the 12 given.
  const DataCase dc[] = {
      {"16-bit mono fits", {22050, 1, 0}, 0, 100, 200, true},
      {"16-bit mono count past its chunk", {22050, 1, 0}, 0, 101, 200, false},
      {"16-bit stereo count past its chunk", {22050, 2, 0}, 0, 100, 399, false},
      {"ADPCM stereo fits", {22050, 2, 3}, 0, 56, 8 + 60, true},
      {"ADPCM stereo count past its chunk", {22050, 2, 3}, 0, 57, 8 + 60, false},
      {"ADPCM mono fits", {22050, 1, 3}, 0, 28, 8 + 15, true},
      {"count 0", {22050, 1, 0}, 0, 0, 200, false},
      {"offset table past its chunk", {22050, 4, 0}, 1, 10, 12, false},
  };
  for (const auto &c : dc) {
    std::vector<uint8_t> d(4 + c.bytes);
    std::memcpy(d.data(), &c.count, 4);
    int32_t n;
    uint8_t *ch[4];
    EXPECT_EQ(SND_parsestreamdata(d.data(), uint32_t(d.size()), c.f, c.layout, &n, ch), c.ok) << c.what;
  }
  // Layout 1: offsets counted from the table's end, each checked.
  std::vector<uint8_t> d(4 + 8 + 400);
  uint32_t n = 100, o0 = 0, o1 = 200;
  std::memcpy(d.data(), &n, 4);
  std::memcpy(d.data() + 4, &o0, 4);
  std::memcpy(d.data() + 8, &o1, 4);
  int32_t cnt;
  uint8_t *ch[4];
  ASSERT_TRUE(SND_parsestreamdata(d.data(), uint32_t(d.size()), {22050, 2, 0}, 1, &cnt, ch));
  EXPECT_EQ(ch[1], d.data() + 12 + 200);
  // Channel 1 needs 200 bytes, so offset 200 ends exactly at the 400 available and 201 runs one
  // byte over.
  o1 = 201;
  std::memcpy(d.data() + 8, &o1, 4);
  EXPECT_FALSE(SND_parsestreamdata(d.data(), uint32_t(d.size()), {22050, 2, 0}, 1, &cnt, ch));
}

TEST_F(StreamPlayer, ADamagedFileIsSilentAndTheNextPlays)
{
  int p = open(4, 8);
  // A block claiming more samples than its chunk holds, in a file.
  auto bad = stream(sine(4000, 441, 22050, 8000));
  std::vector<size_t> at;
  ASSERT_TRUE(CHUNKW_split(bad, at));
  uint32_t big = 100000;
  // The third chunk starts at at[2], and 8 more bytes skip its tag and length to reach the sample
  // count.
  std::memcpy(bad.data() + at[2] + 8, &big, 4);
  std::string path = tavotest::temp_root() + "/damaged.str";
  // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
  // closed before the player opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bad.data()), std::streamsize(bad.size()));
  auto good = stream(sine(4000, 441, 22050, 8000));
  testing::internal::CaptureStderr();
  ASSERT_GT(SND_streamqueuefile(p, 0, path.c_str(), 0), 0);
  ASSERT_GT(SND_streamqueueaddr(p, 0, good.data(), 0), 0);
  // Returns only once the damaged item has left the queue by itself and the good one has played
  // out. The error text is complete by then.
  ASSERT_TRUE(run([&] { return SND_streamitems(p) == 0; }));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(path + ": bad sound stream: sample count past its chunk"), std::string::npos) << err;
  EXPECT_GT(energy(out), 0.0);
}

// Another thread counts the players' reads while the game closes and opens
// players on its own: the count never meets a player half closed.
TEST_F(StreamPlayer, ReadsAreCountedSafelyWhilePlayersCloseOnAnotherThread)
{
  std::atomic<bool> stop{false}, started{false};
  std::thread counter([&] {
    started = true;
    while (!stop.load()) SND_streamsreading();
  });
  std::vector<uint8_t> buffer(size_t(SND_streambuffersize(4, 16, 0x10000)));
  // Both threads run before the players come and go.
  while (!started.load()) std::this_thread::yield();
  // One buffer serves all the rounds, which relies on close being finished with it before the next
  // open. A failure breaks out instead of returning, because leaving the test with the counter
  // thread unjoined would end the program.
  for (int i = 0; i < 20000; i++) {
    const int n = SND_streamopen(&vp, 4, 16, buffer.data(), int32_t(buffer.size()));
    if (n < 0 || SND_streamclose(n) != 0) {
      ADD_FAILURE() << "open or close " << i << " refused";
      break;
    }
  }
  // Must come before the join, since the counter loops until it sees this flag.
  stop = true;
  counter.join();
}

} // namespace
