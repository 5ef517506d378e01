// Sequencer: the clock and its tempo, loops, the end of track waiting for
// ringing notes, fades, pause and resume, controllers on sounding notes,
// the note and sequence limits, and sequence data cut short.
#include <set>

#include "mosk/sound/snd_bankfmt.h"
#include "mosk/sound/snd_seq.h"
#include "mosk/sound/snd_voice.h"
#include "tests/sound/snd_fixture.h"

using namespace sndtest;

namespace {

// Event list builder: note on/off, controllers, program, bend, end.
struct Seq {
  std::vector<uint8_t> d;
  Seq &on(int delay, int key, int vel = 100, int ch = 0) { return put({delay, 0x90 | ch, key, vel}); }
  Seq &off(int delay, int key, int ch = 0) { return put({delay, 0x80 | ch, key, 0}); }
  Seq &ctl(int delay, int c, int v, int ch = 0) { return put({delay, 0xB0 | ch, c, v}); }
  Seq &prog(int delay, int p, int ch = 0) { return put({delay, 0xC0 | ch, p}); }
  Seq &bend(int delay, int lo, int hi, int ch = 0) { return put({delay, 0xE0 | ch, lo, hi}); }
  Seq &end() { return put({0, 0xFF, 0x2F}); }
  Seq &put(std::initializer_list<int> b)
  {
    for (int x : b) d.push_back(uint8_t(x));
    return *this;
  }
};

class Sequencer : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_EQ(lib.r, 0);
    // Program 0: a held tone stopped at release; program 1: a tone whose
    // release rings 30 ticks; program 2: another tone (drums and programs).
    BankZone held;
    BankZone ringing;
    ringing.tags[SND_ZONE_RELEASE] = 2;
    ringing.tags[SND_ZONE_BENDRANGE] = 2;
    ringing.envelope = {{1, 127}, {-1, 127}, {30, 0}};
    ringing.sample = 0;
    BankZone other;
    other.sample = 1;
    std::vector<uint8_t> b = BANK_write({{{held}}, {{ringing}}, {{other}}},
                                        {pcm16(sine(4000, 441, 22050, 8000), 1, 0, 3999),
                                         pcm16(sine(4000, 882, 22050, 8000), 1, 0, 3999)});
    ASSERT_EQ(lib.attach(&slot, b), 8);
    ASSERT_EQ(SND_seqinit(), 0);
    SND_initvoiceparams(&vp);
  }
  int play(const Seq &s, int drum = -1) { return SND_seqplay(&vp, s.d.data(), s.d.size(), slot, drum); }
  // A sequence that starts on program 0 (channels start on program 127).
  static Seq seq() { return std::move(Seq().prog(0, 0)); }
  // Ticks until the sequence has stopped; the ticks it took, or -1.
  int runout(int h, int limit = 2000)
  {
    for (int t = 1; t <= limit; t++) {
      SND_tick();
      if (SND_seqstate(h) < 0) return t;
    }
    return -1;
  }
  std::set<int> voices() const
  {
    std::set<int> v;
    for (int i = 0; i < 24; i++)
      if (SND_seqnote(i)->channel != 255 && SND_voiceindex(SND_seqnote(i)->voice) >= 0) v.insert(SND_seqnote(i)->voice);
    return v;
  }
  Library lib;
  int slot = -1;
  SndVoiceParams vp{};
};

TEST_F(Sequencer, TempoScalesTheClock)
{
  struct Case {
    int tempo, clock100; // clock steps after 100 ticks
    int starts[3];       // ticks at which the three notes start
  } cases[] = {{4096, 100, {1, 5, 9}}, {2048, 50, {1, 9, 17}}, {8192, 199, {1, 3, 5}}};
  for (auto &c : cases) {
    vp.tempo = uint16_t(c.tempo);
    Seq s = seq();
    s.on(4, 60).on(4, 62).on(200, 64).end();
    int h = play(s);
    ASSERT_GE(h, 0);
    std::vector<int> starts;
    size_t seen = 0;
    for (int t = 1; t <= 100; t++) {
      SND_tick();
      std::set<int> v = voices();
      if (v.size() > seen) {
        starts.push_back(t);
        seen = v.size();
      }
    }
    EXPECT_EQ(SND_seqslot(h & 31)->clock, c.clock100) << c.tempo;
    ASSERT_EQ(starts.size(), 3u) << c.tempo;
    for (int i = 0; i < 3; i++) EXPECT_EQ(starts[size_t(i)], c.starts[i]) << c.tempo << " note " << i;
    EXPECT_EQ(SND_seqstop(h), 0);
    EXPECT_TRUE(voices().empty()) << "stop halts the notes";
  }
}

TEST_F(Sequencer, LoopsRepeatAndPassOnceSpent)
{
  struct Case {
    int count, notes;
  } cases[] = {{2, 3}, {0, 1}, {1, 2}};
  for (auto &c : cases) {
    Seq s = seq();
    s.ctl(0, 20, 0).on(2, 60).off(0, 60).ctl(1, 30, c.count).end();
    int h = play(s);
    std::set<int> all;
    for (int t = 0; t < 100 && SND_seqstate(h) >= 0; t++) {
      SND_tick();
      for (int v : voices()) all.insert(v);
    }
    EXPECT_EQ(int(all.size()), c.notes) << "count " << c.count;
    EXPECT_LT(SND_seqstate(h), 0) << "ended";
  }
  // A second loop end after a spent loop passes without repeating; a loop
  // end without a loop start plays on.
  Seq s = seq();
  s.ctl(0, 20, 0).on(1, 60).off(0, 60).ctl(0, 30, 1).on(1, 62).off(0, 62).ctl(0, 30, 5).end();
  int h = play(s);
  std::set<int> all;
  for (int t = 0; t < 100 && SND_seqstate(h) >= 0; t++) {
    SND_tick();
    for (int v : voices()) all.insert(v);
  }
  EXPECT_EQ(all.size(), 3u) << "60 twice, 62 once";
  Seq n = seq();
  n.on(1, 60).off(0, 60).ctl(0, 30, 3).end();
  h = play(n);
  EXPECT_GT(runout(h), 0);
}

TEST_F(Sequencer, EndOfTrackWaitsForRingingNotes)
{
  // Program 1 rings for 30 ticks after its release.
  Seq s;
  s.prog(0, 1).on(1, 60).off(0, 60).end();
  int h = play(s);
  int t = runout(h);
  EXPECT_GE(t, 30) << "the released note rang on";
  EXPECT_LE(t, 36);
  EXPECT_EQ(SND_seqslot(h & 31)->handle, -1) << "the slot is free";
  EXPECT_EQ(SND_seqslot(h & 31)->state, SND_SEQ_STOPPED);
  // Program 0 stops at release: the sequence ends at once.
  Seq q = seq();
  q.on(1, 60).off(0, 60).end();
  h = play(q);
  EXPECT_LE(runout(h), 3);
}

TEST_F(Sequencer, FadeToMinusOneStopsAndFreesTheSlot)
{
  Seq s = seq();
  s.ctl(0, 20, 0).on(10, 60).off(0, 60).ctl(0, 30, 127).end();
  int h = play(s);
  SND_tick();
  EXPECT_EQ(SND_seqstate(h), SND_SEQ_RUNNING);
  EXPECT_EQ(SND_seqfade(h, 100, -1), 0);
  EXPECT_EQ(SND_seqstate(h), SND_SEQ_FADING);
  SND_tick();
  int v = *voices().begin();
  EXPECT_LT(SND_voice(SND_voiceindex(v))->volume >> 16, 127) << "the note follows the fade";
  for (int t = 0; t < 40; t++) SND_tick();
  EXPECT_NEAR(SND_seqlevel(h), 127 - 128 * 42 / 100, 2);
  int left = runout(h);
  EXPECT_NEAR(left + 42, 100, 2) << "stopped after about 100 ticks";
  EXPECT_TRUE(voices().empty());
  EXPECT_EQ(SND_seqslot(h & 31)->handle, -1);
  // A fade up holds at its target.
  vp.volume = 20;
  h = play(s);
  EXPECT_EQ(SND_seqfade(h, 10, 100), 0);
  for (int t = 0; t < 20; t++) SND_tick();
  EXPECT_EQ(SND_seqlevel(h), 100);
  EXPECT_EQ(SND_seqstate(h), SND_SEQ_RUNNING);
}

TEST_F(Sequencer, PauseKeepsThePositionAndDropsTheNotes)
{
  Seq s = seq();
  s.on(5, 60).on(5, 62).on(5, 64).end();
  int h = play(s);
  SND_tick();
  ASSERT_EQ(voices().size(), 1u);
  EXPECT_EQ(SND_seqpause(h), SND_SEQ_PAUSED);
  EXPECT_TRUE(voices().empty()) << "notes stopped at once";
  const uint8_t *at = SND_seqslot(h & 31)->position;
  for (int t = 0; t < 50; t++) SND_tick();
  EXPECT_EQ(SND_seqslot(h & 31)->position, at);
  EXPECT_EQ(SND_seqfade(h, 10, 0), SND_ERR_STATE) << "fades only while running";
  EXPECT_EQ(SND_seqresume(h), SND_SEQ_RUNNING);
  int t = 0;
  while (voices().empty() && t < 20) {
    SND_tick();
    t++;
  }
  EXPECT_EQ(t, 5) << "the next event after the rest of its delay";
  ASSERT_EQ(voices().size(), 1u) << "the cut note does not come back";
  EXPECT_EQ(SND_voice(SND_voiceindex(*voices().begin()))->handle, *voices().begin());
}

TEST_F(Sequencer, ControllersReachSoundingNotes)
{
  Seq s;
  s.prog(0, 1).on(2, 60).ctl(2, 7, 64).ctl(2, 10, 127).bend(2, 0, 127).prog(0, 2).on(2, 61).on(40, 2, 100, 9).end();
  int h = play(s, slot);
  SND_tick();
  int first = *voices().begin();
  int i = SND_voiceindex(first);
  EXPECT_EQ(SND_voice(i)->volume >> 16, 127);
  SND_tick();
  SND_tick();
  EXPECT_EQ(SND_voice(i)->volume >> 16, 127 * 64 / 127) << "channel volume";
  SND_tick();
  SND_tick();
  EXPECT_EQ(SND_link(i)->angle, 0x3F00) << "channel pan, as a pan of 127";
  SND_tick();
  SND_tick();
  EXPECT_EQ(SND_voice(i)->bend, 127) << "bend high byte";
  for (int t = 0; t < 4; t++) SND_tick();
  std::set<int> v = voices();
  ASSERT_EQ(v.size(), 3u);
  std::multiset<int> samples;
  for (int x : v) samples.insert(SND_voice(SND_voiceindex(x))->sample);
  // Programs 1 and 2 play their entries; the drum note on channel 9 plays
  // the drum bank's entry of its key, at the root pitch.
  EXPECT_EQ(samples.count(1), 1u);
  EXPECT_EQ(samples.count(2), 2u);
  SND_seqstop(h);
}

TEST_F(Sequencer, LimitsAndHandles)
{
  // 24 notes at most among all sequences: the 25th is dropped.
  Seq many = seq();
  for (int k = 0; k < 25; k++) many.on(0, 40 + k);
  many.on(100, 90).end();
  int h = play(many);
  SND_tick();
  EXPECT_EQ(voices().size(), 24u);
  SND_seqstop(h);
  // 16 sequences, the 17th refused; a stopped handle is stale.
  Seq s = seq();
  s.on(100, 60).end();
  int hs[16];
  for (int &x : hs) ASSERT_GE(x = play(s), 0);
  EXPECT_EQ(play(s), SND_ERR_NOSLOT);
  EXPECT_EQ(SND_seqstop(hs[3]), 0);
  EXPECT_EQ(SND_seqstop(hs[3]), SND_ERR_BADHANDLE);
  EXPECT_EQ(SND_seqstate(hs[3]), SND_ERR_BADHANDLE);
  int again = play(s);
  EXPECT_EQ(again & 31, hs[3] & 31) << "the freed slot";
  EXPECT_NE(again, hs[3]) << "with a new generation";
  EXPECT_EQ(SND_seqstopall(), 0);
  for (int x : hs) EXPECT_LT(SND_seqstate(x), 0);
  // Shutdown of the library runs the sequencer's close hook.
}

TEST_F(Sequencer, DataCutShortEndsTheTrack)
{
  struct Case {
    std::vector<uint8_t> d;
    bool good;
  } cases[] = {
      {Seq().on(1, 60).end().d, true},
      {{'M', 'D', 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x2F}, true},
      {{'M', 'I', 'D', 'x', 0, 0xFF, 0x2F}, true},
      {Seq().on(1, 60).d, false},                  // no end of track
      {{0, 0x90, 60}, false},                      // a note on cut after its key
      {{'M', 'D', 0, 0, 0, 0, 0, 0, 0, 0xB0}, false},
      {{0, 0xA0, 1, 0, 0xFF, 0x2F}, true},         // ignored kinds are three bytes
  };
  for (auto &c : cases) {
    const char *why = nullptr;
    EXPECT_EQ(SND_seqcheck(c.d.data(), c.d.size(), &why) == 0, c.good) << (why ? why : "-");
    if (!c.good) {
      EXPECT_NE(why, nullptr);
    }
    // Played anyway, it never reads past its bytes (the sanitizer build
    // watches) and stops once its notes have ended.
    std::vector<uint8_t> exact = c.d;
    int h = SND_seqplay(&vp, exact.data(), exact.size(), slot, -1);
    if (h >= 0) {
      for (int t = 0; t < 5; t++) SND_tick();
      SND_seqstop(h);
    }
  }
}

} // namespace
