// The sound library's interface: its sub-allocator, start-up and shut-down,
// bank slots and volume fades.
#include "tests/sound/snd_fixture.h"

#include "mosk/sound/snd_mem.h"
#include "mosk/sound/snd_voice.h"

using namespace sndtest;

// The allocator is tried alone on a local block, where each SND_meminit empties the block for the
// next step. The remaining tests go through the library's public calls. One starts and stops the
// library by hand, because it checks the answers before, during and after a run; the other three
// hold a Library object, whose destructor shuts it down.
TEST(SndMem, FirstFitExactFitForeignFreeAndUsage)
{
  alignas(16) static uint8_t block[4096];
  SND_meminit(block, sizeof block);
  // The room of a fresh block: the area below the first table entry.
  void *probe = nullptr;
  size_t room = 0;
  // Tries sizes downwards in steps of 8, so the first success is the largest multiple of 8 that
  // fits. That allocation uses up the room, hence the new SND_meminit before the size is tested.
  for (size_t n = 4096; n > 0; n -= 8)
    if ((probe = SND_memalloc(n))) {
      room = n;
      break;
    }
  ASSERT_NE(probe, nullptr);
  SND_meminit(block, sizeof block);
  EXPECT_EQ(SND_memalloc(room + 1), nullptr);
  EXPECT_NE(SND_memalloc(room), nullptr) << "an exact fit succeeds";
  EXPECT_EQ(SND_memusage(), 100);

  SND_meminit(block, sizeof block);
  // The middle one is freed so that the hole has a live block on either side and only an equal or
  // smaller request can fill it.
  void *a = SND_memalloc(100), *b = SND_memalloc(100), *c = SND_memalloc(100);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(SND_memfree(b), 0);
  EXPECT_EQ(SND_memalloc(100), b) << "the freed middle block is the next first fit";
  EXPECT_EQ(SND_memfree(static_cast<uint8_t *>(a) + 4), -8) << "an address never given out";
  uint8_t foreign;
  EXPECT_EQ(SND_memfree(&foreign), -8);
  // a, c and the block given out again at b; the two refused frees changed nothing.
  EXPECT_EQ(SND_memcount(), 3);
  int use = SND_memusage();
  EXPECT_GT(use, 0);
  // 300 bytes of 4096 are about 7 percent, which leaves slack for rounding and the table.
  EXPECT_LT(use, 20);
}

TEST(SndLib, InitTwiceShutdownStoppedAndUsage)
{
  EXPECT_EQ(SND_shutdown(), SND_ERR_NOTSTARTED);
  ASSERT_EQ(start(), 0);
  EXPECT_EQ(SND_init(g_block, sizeof g_block), 0) << "init twice changes nothing";
  EXPECT_TRUE(SND_started());
  SndVoiceParams p;
  EXPECT_EQ(SND_initvoiceparams(&p), 0);
  EXPECT_EQ(p.sample, -1);
  EXPECT_EQ(p.bank, 255);
  EXPECT_EQ(p.lowpass, 65535);
  EXPECT_EQ(SND_playvoice(&p), SND_ERR_BADHANDLE);
  int use = SND_shutdown();
  EXPECT_GT(use, 0);
  EXPECT_LE(use, 100);
  EXPECT_EQ(SND_shutdown(), SND_ERR_NOTSTARTED);
  // The same parameters gave SND_ERR_BADHANDLE while the library ran, so the started check comes
  // before the look at the parameters.
  EXPECT_EQ(SND_playvoice(&p), SND_ERR_NOTSTARTED);
  int slot;
  EXPECT_EQ(SND_bankattach(&slot, g_block, 100), SND_ERR_NOTSTARTED);
}

TEST(SndLib, SettingsWhileRunningAreIgnored)
{
  Library lib;
  ASSERT_EQ(lib.r, 0);
  SndSettings s;
  SND_getsettings(&s);
  // Both values differ from the 22050 and 24 the library was started with, so a change that got
  // through would show.
  s.set.rate = 11025;
  s.set.voices = 5;
  SND_setsettings(&s);
  SND_getsettings(&s);
  EXPECT_EQ(s.set.rate, 22050);
  EXPECT_EQ(s.set.voices, 24);
}

TEST(SndLib, AllBankSlotsInUseGiveNoSlot)
{
  Library lib;
  std::vector<uint8_t> b = bank({pcm16(sine(1000, 441, 22050, 8000))});
  int slot = -1;
  for (int i = 0; i < 16; i++) ASSERT_EQ(lib.attach(&slot, b), 8);
  EXPECT_EQ(slot, 15);
  // A value no attach hands out, so that any write to slot on failure is seen.
  slot = -5;
  EXPECT_EQ(lib.attach(&slot, b), SND_ERR_NOSLOT);
  EXPECT_EQ(slot, -5) << "nothing written";
  EXPECT_EQ(SND_bankdetach(3), 0);
  EXPECT_EQ(SND_bankdetach(3), SND_ERR_BADHANDLE);
}

TEST(SndLib, FadeBelowZeroStopsTheVoiceOnItsTick)
{
  Library lib;
  // The sample loops over its whole length, so the note cannot run out by itself and only the fade
  // can end it.
  std::vector<uint8_t> b = bank({pcm16(sine(2000, 441, 22050, 8000), 1, 0, 1999)});
  int slot;
  ASSERT_EQ(lib.attach(&slot, b), 8);
  SndVoiceParams p;
  SND_initvoiceparams(&p);
  int h = SND_playsample(slot, 0, &p);
  ASSERT_GE(h, 0);
  EXPECT_EQ(SND_voicesetvolume(h, 127), 0) << "already at that volume";
  ASSERT_GE(SND_voicefadevolume(h, 4, -1), 0);
  // 127 -> -1 in 4 ticks of -32 each: the volume goes below 0 on the 4th.
  for (int t = 0; t < 3; t++) SND_tick();
  // The volume has gone 127, 95, 63, 31 and is still above 0, so the handle must still resolve.
  EXPECT_GE(SND_voiceindex(h), 0);
  SND_tick();
  EXPECT_EQ(SND_voiceindex(h), SND_ERR_BADHANDLE);
}
