// ctest-labels: threads
// Music: the shuffle's orders (one, two, three and many tracks), index
// files refused, and a list of one track and the credits file repeating
// through the request manager's player.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_audio.h"
#include "host/host_time.h"
#include "mosk/cmn/asyncfile.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/timer.h"
#include "mosk/sound/snd_mix.h"
#include "mosk/sound/snd_stream.h"
#include "pc/source/audio/audio.h"
#include "pc/source/audio/music.h"
#include "pc/source/audio/srm.h"
#include "pc/source/shell/system.h"
#include "tests/support/test_support.h"
#include "tools/sndbuild/stream_write.h"

namespace {

// Two bytes of track count, low byte first, then eight bytes for each name. Shorter names are
// filled with zeros and longer ones cut, so "only" gives a file of 10 bytes.
std::vector<uint8_t> index(std::vector<std::string> names)
{
  std::vector<uint8_t> d = {uint8_t(names.size()), uint8_t(names.size() >> 8)};
  for (auto &n : names)
    for (size_t i = 0; i < 8; i++) d.push_back(i < n.size() ? uint8_t(n[i]) : 0);
  return d;
}

// Up to three tracks the order must be the same for all 50 draws; only the long list may depend on
// the draw. Two and three tracks are listed twice over, a single one once.
TEST(MusicOrder, ShuffleByCount)
{
  for (uint32_t draw = 0; draw < 50; draw++) {
    Music_shuffle(3, draw);
    ASSERT_EQ(Music_orderCount(), 6);
    for (int i = 0; i < 6; i++) EXPECT_EQ(Music_orderAt(i), i % 3) << "three tracks start at the first";
    Music_shuffle(1, draw);
    EXPECT_EQ(Music_orderCount(), 1);
    EXPECT_EQ(Music_orderAt(0), 0);
    Music_shuffle(2, draw);
    ASSERT_EQ(Music_orderCount(), 4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(Music_orderAt(i), i % 2) << "two tracks in index order";
    // Twenty tracks: from a drawn track to the end, then all of them again.
    Music_shuffle(20, draw);
    int a = Music_orderAt(0);
    EXPECT_NE(a, 2);
    // A start at track 5 gives 5 to 19, 15 entries, and then all 20 again: 35, which is 40 - 5.
    // The draw never yields track 2 as the start.
    EXPECT_EQ(Music_orderCount(), 40 - a);
    for (int i = 0; i < Music_orderCount(); i++) EXPECT_EQ(Music_orderAt(i), (a + i) % 20);
  }
}

TEST(MusicOrder, BadIndexesAreRefused)
{
  struct Case {
    const char *what;
    std::vector<uint8_t> d;
    int count;
  } cases[] = {
      {"good", index({"track_1", "TRACK2", "t3"}), 3},
      {"cut", [] { auto d = index({"track1", "track2"}); d.pop_back(); return d; }(), 0},
      {"no tracks", index({}), 0},
      {"one byte", {1}, 0},
      {"a path in a name", index({"../x"}), 0},
      {"a name with a dot", index({"a.b"}), 0},
      {"an empty name", index({""}), 0},
  };
  for (auto &c : cases) {
    const char *why = nullptr;
    EXPECT_EQ(Music_checkIndex(c.d.data(), int32_t(c.d.size()), &why), c.count) << c.what;
    // A reason has to be given exactly when the index is refused, so why is set back to null for
    // each case.
    EXPECT_EQ(why != nullptr, c.count == 0) << c.what;
  }
}

class MusicPlay : public testing::Test {
protected:
  void SetUp() override
  {
    root = tavotest::temp_root();
    setenv("TAVO2000_DATA", root.c_str(), 1);
    std::filesystem::create_directories(root + "/data/audio/music");
    std::vector<int16_t> pcm(4410);
    // The sum is unsigned and wraps below zero; the cast to 16 bits brings back the negative
    // value. The wave runs from -8000 to 7600.
    for (size_t i = 0; i < pcm.size(); i++) pcm[i] = int16_t((i % 40) * 400 - 8000);
    std::string err;
    auto s = STREAMW_write(StreamSpec{}, pcm, &err);
    write("data/audio/music/only.str", s);
    write("data/audio/music/credits0.str", s);
    // The index names the track without its extension. The credits file is not listed in it, so it
    // can be heard only through Music_playCredits.
    write("data/audio/music/music.inf", index({"only"}));
    ASSERT_GT(MEM_init(16 << 20), 0);
    FILESYS_init(0, 0, 0);
    SYSinitPaths();
    ASYNCFILE_init(16, 0);
    TIMER_init(100);
    ASSERT_EQ(SRM_init(), 1);
    SND_setoutputdevice(HOST_AUDIO_VIRTUAL, nullptr);
    Audio_init();
    ASSERT_EQ(Audio_isOn(), 1);
  }
  void TearDown() override
  {
    Audio_shutdown();
    SRM_shutdown();
    TIMER_shutdown();
    ASYNCFILE_shutdown();
    FILESYS_shutdown();
  }
  void write(const std::string &name, const std::vector<uint8_t> &b)
  {
    std::ofstream(root + "/" + name, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
  }
  // Frames of the pump with the mixer running.
  void run(int frames)
  {
    // Adds to heard instead of returning a count, so a test sets the field to 0 before it measures
    // again.
    for (int i = 0; i < frames; i++) {
      Audio_update();
      SND_streampump();
      std::vector<int16_t> out(1024);
      int16_t *d[1] = {out.data()};
      SND_enter();
      SND_mixframes(d, 512);
      SND_leave();
      for (int16_t v : out) heard += v != 0;
      HOST_sleepms(1);
    }
  }
  std::string root;
  long heard = 0;
};

TEST_F(MusicPlay, OneTrackRepeatsAndCreditsRepeatTillTheList)
{
  EXPECT_EQ(Music_isActive(), 0);
  Music_fadeOut(100);
  EXPECT_EQ(Music_state(), 0) << "fading out while stopped does nothing";
  Music_play(100);
  EXPECT_EQ(Music_isActive(), 1);
  EXPECT_EQ(Music_orderCount(), 1);
  // 0.2 s tracks, mixed 512 frames a pump: several plays in 200 frames,
  // and the list is running all the while.
  run(200);
  EXPECT_EQ(Music_state(), 1) << "queued again each time it ran dry";
  // One play of 4410 frames fills at most 8820 samples at its own rate, two for each frame, and
  // 17640 at double that rate. More than 20000 therefore shows that the track was repeated.
  EXPECT_GT(heard, 20000);
  // Called with the list still playing: the credits take over without a stop in between.
  Music_playCredits();
  EXPECT_EQ(Music_state(), 1);
  heard = 0;
  run(200);
  EXPECT_EQ(Music_state(), 1) << "the credits repeat";
  EXPECT_GT(heard, 20000);
  Music_fadeOut(100);
  EXPECT_EQ(Music_state(), 2);
  // A second request must not start the fade afresh or stop the music at once.
  Music_fadeOut(100);
  EXPECT_EQ(Music_state(), 2) << "already fading";
  uint32_t t0 = TIMER_gettick();
  while (Music_state() == 2 && TIMER_gettick() - t0 < 300) run(1);
  EXPECT_EQ(Music_state(), 0) << "stopped once the fade has ended";
  // At 100 ticks a second 100 ms are 10 ticks and half a second is 50. Two ticks are allowed for
  // t0 being read a little after the fade began.
  EXPECT_GE(TIMER_gettick() - t0, 10u + 50u - 2u) << "100 ms + half a second of ticks";
}

} // namespace
