// ctest-labels: threads
// Sound request manager: the packet limit, the waiting order, reads one at
// a time into the caller's buffer, stream requests held back by a full
// player and dropped at their deadline, replace, and cancels.
#include <gtest/gtest.h>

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
#include "pc/source/audio/srm.h"
#include "tests/support/test_support.h"
#include "tools/sndbuild/stream_write.h"

namespace {

uint8_t g_block[204800];

class Srm : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_GT(MEM_init(8 << 20), 0);
    FILESYS_init(0, 0, 0);
    ASYNCFILE_init(16, 0);
    TIMER_init(100);
    SND_setoutputdevice(HOST_AUDIO_VIRTUAL, nullptr);
    SndSettings s;
    SND_getsettings(&s);
    s.set.rate = 22050;
    s.set.voices = 24;
    SND_setsettings(&s);
    ASSERT_EQ(SND_init(g_block, sizeof g_block), 0);
    ASSERT_EQ(SRM_init(), 1);
    EXPECT_EQ(SRM_init(), 0) << "once";
    dir = tavotest::temp_root();
  }
  void TearDown() override
  {
    SRM_shutdown();
    SND_shutdown();
    TIMER_shutdown();
    ASYNCFILE_shutdown();
    FILESYS_shutdown();
  }
  std::string file(const std::string &name, const std::vector<uint8_t> &bytes)
  {
    std::string p = dir + "/" + name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return p;
  }
  // A short mono stream (0.1 s).
  std::string stream(const std::string &name)
  {
    std::vector<int16_t> pcm(2205);
    for (size_t i = 0; i < pcm.size(); i++) pcm[i] = int16_t((i % 50) * 300 - 7500);
    std::string err;
    return file(name, STREAMW_write(StreamSpec{}, pcm, &err));
  }
  // Updates (pumping and mixing the players when asked) until cond holds.
  template <typename F> bool run(F cond, bool mixing, int ms = 5000)
  {
    for (int i = 0; i < ms; i++) {
      SRM_update();
      if (cond()) return true;
      if (mixing) {
        SND_streampump();
        std::vector<int16_t> out(512);
        int16_t *d[1] = {out.data()};
        SND_enter();
        SND_mixframes(d, 256);
        SND_leave();
      }
      HOST_sleepms(1);
    }
    return false;
  }
  std::string dir;
};

TEST_F(Srm, PacketsOrderAndReads)
{
  std::vector<uint8_t> data(5000);
  for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 7);
  std::string path = file("data.bin", data);
  std::vector<uint8_t> a(100), b(100), c(100);
  SRMreqpkt *pa = SRM_readFile(path.c_str(), 10, a.data(), 100, 500, 5);
  SRMreqpkt *pb = SRM_readFile(path.c_str(), 20, b.data(), 100, 500, 5);
  SRMreqpkt *pc = SRM_readFile(path.c_str(), 30, c.data(), 100, 500, 4);
  ASSERT_TRUE(pa && pb && pc);
  EXPECT_EQ(SRM_result(pa), SRM_WAITING);
  SRM_update();
  EXPECT_EQ(SRM_result(pc), SRM_STARTED) << "the lower key first";
  EXPECT_EQ(SRM_result(pa), SRM_WAITING) << "one read at a time";
  ASSERT_TRUE(run([&] { return SRM_result(pc) == SRM_FINISHED; }, false));
  SRM_update();
  EXPECT_EQ(SRM_result(pa), SRM_STARTED) << "equal keys in the order they came";
  EXPECT_EQ(SRM_result(pb), SRM_WAITING);
  ASSERT_TRUE(run([&] { return SRM_result(pb) == SRM_FINISHED; }, false));
  EXPECT_EQ(SRM_result(pa), SRM_FINISHED);
  for (int i = 0; i < 100; i++) {
    EXPECT_EQ(a[size_t(i)], data[size_t(10 + i)]);
    EXPECT_EQ(b[size_t(i)], data[size_t(20 + i)]);
    EXPECT_EQ(c[size_t(i)], data[size_t(30 + i)]);
  }
  // A finished packet cannot be cancelled and keeps its result.
  EXPECT_EQ(SRM_cancel(pa), 0);
  EXPECT_EQ(SRM_result(pa), SRM_FINISHED);
  // A file that is not there fails.
  SRMreqpkt *missing = SRM_readFile((dir + "/none.bin").c_str(), 0, a.data(), 10, 500, 0);
  ASSERT_TRUE(run([&] { return SRM_result(missing) > SRM_STARTED || SRM_result(missing) == SRM_FINISHED; }, false));
  EXPECT_EQ(SRM_result(missing), SRM_FAILED);
  // 32 outstanding, the 33rd refused; a waiting one cancelled.
  std::vector<SRMreqpkt *> all;
  for (int i = 0; i < 32; i++) all.push_back(SRM_readFile(path.c_str(), 0, a.data(), 10, 500, 0));
  for (auto *p : all) EXPECT_NE(p, nullptr);
  EXPECT_EQ(SRM_readFile(path.c_str(), 0, a.data(), 10, 500, 0), nullptr);
  EXPECT_EQ(SRM_cancel(all[31]), 1);
  EXPECT_EQ(SRM_result(all[31]), SRM_CANCELLED);
  EXPECT_NE(SRM_readFile(path.c_str(), 0, a.data(), 10, 500, 0), nullptr) << "a packet came free";
  SRM_cancelAll();
  for (auto *p : all) EXPECT_NE(SRM_result(p), SRM_WAITING);
}

TEST_F(Srm, AFullPlayerHoldsTheSixthStreamTillItsDeadline)
{
  SndVoiceParams vp;
  SND_initvoiceparams(&vp);
  SrmPlayer *pl = SRM_openPlayer(&vp, 5, 40000, 0);
  ASSERT_NE(pl, nullptr);
  std::string s = stream("a.str");
  std::vector<SRMreqpkt *> p;
  for (int i = 0; i < 5; i++) p.push_back(SRM_queueFile(pl, s.c_str(), 0, 0, 1000, 0));
  p.push_back(SRM_queueFile(pl, s.c_str(), 0, 0, 30, 0));
  EXPECT_EQ(SRM_isBusy(pl), 6);
  SRM_update();
  for (int i = 0; i < 5; i++) EXPECT_EQ(SRM_result(p[size_t(i)]), SRM_STARTED) << i;
  EXPECT_EQ(SRM_result(p[5]), SRM_WAITING);
  EXPECT_EQ(SND_streamitems(pl->player), 5);
  // Nothing plays: the sixth is dropped at its deadline (0.3 s).
  ASSERT_TRUE(run([&] { return SRM_result(p[5]) != SRM_WAITING; }, false));
  EXPECT_EQ(SRM_result(p[5]), SRM_TIMEDOUT);
  // With the player running, the five finish and a new one gets its turn.
  SRMreqpkt *late = SRM_queueFile(pl, s.c_str(), 0, 0, 1000, 0);
  ASSERT_TRUE(run([&] { return SRM_result(late) == SRM_FINISHED; }, true, 20000));
  for (int i = 0; i < 5; i++) EXPECT_EQ(SRM_result(p[size_t(i)]), SRM_FINISHED) << i;
  EXPECT_EQ(SRM_isBusy(pl), 0);
  // Replace: the queue is emptied and the new item starts it.
  for (int i = 0; i < 3; i++) SRM_queueFile(pl, s.c_str(), 0, 0, 1000, 0);
  SRM_update();
  EXPECT_EQ(SND_streamitems(pl->player), 3);
  SRMreqpkt *r = SRM_queueFile(pl, s.c_str(), 0, 0, 1000, 1);
  SRM_update();
  EXPECT_EQ(SRM_result(r), SRM_STARTED);
  EXPECT_EQ(SND_streamitems(pl->player), 1);
  // A player's requests cancelled together.
  SRMreqpkt *w = SRM_queueFile(pl, s.c_str(), 0, 0, 1000, 0);
  SRM_cancelPlayer(pl->player);
  EXPECT_EQ(SRM_result(w), SRM_CANCELLED);
  EXPECT_EQ(SRM_isBusy(pl), 0);
  SRM_closePlayer(pl);
  EXPECT_EQ(SRM_openPlayer(&vp, 2, 1000, 0), nullptr) << "a ring below the stream's minimum";
  // Three player records.
  SrmPlayer *q[3];
  for (auto &x : q) ASSERT_NE(x = SRM_openPlayer(&vp, 2, 30000, 0), nullptr);
  EXPECT_EQ(SRM_openPlayer(&vp, 2, 30000, 0), nullptr);
  for (auto *x : q) SRM_closePlayer(x);
}

} // namespace
