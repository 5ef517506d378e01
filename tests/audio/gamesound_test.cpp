// ctest-labels: threads
// The game's match sound over small data of the test's own: the commentary
// (queue modes, lines with both team names, names, bounded variants, bad
// indexes), the match load with its hook slots by game mode, chants loaded
// on demand and dropped while one is busy, the crowd's events, the front
// end's repeat guard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_audio.h"
#include "host/host_time.h"
#include "mosk/cmn/asyncfile.h"
#include "mosk/cmn/big.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/timer.h"
#include "mosk/sound/snd_mix.h"
#include "mosk/sound/snd_seq.h"
#include "mosk/sound/snd_stream.h"
#include "pc/source/audio/audhook.h"
#include "pc/source/audio/audio.h"
#include "pc/source/audio/audload.h"
#include "pc/source/audio/crowdsnd.h"
#include "pc/source/audio/speech.h"
#include "pc/source/audio/srm.h"
#include "pc/source/data/fetm.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/shell/system.h"
#include "tests/support/test_support.h"
#include "tools/sndbuild/bank_write.h"
#include "tools/sndbuild/stream_write.h"

namespace {

// Appends the low 16 bits of v, low byte first; higher bits are dropped. The word 0xA002 goes in
// as 02 and then A0.
void put16(std::vector<uint8_t> &b, int v)
{
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// The cast to unsigned keeps the shifts well defined for negative values: -1, which marks a
// missing clip in the offset tables, becomes four bytes of FF.
void put32(std::vector<uint8_t> &b, int32_t v)
{
  for (int i = 0; i < 4; i++) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

// A sawtooth that climbs from -4000 and starts again after period samples. With a period of 50,
// sample 0 is -4000, sample 25 is 0 and sample 49 is 3840. For the periods used here just one
// sample in each period is 0, so run() can count nonzero samples as sound.
std::vector<int16_t> tone(int n, int period)
{
  std::vector<int16_t> pcm(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) pcm[size_t(i)] = int16_t((i % period) * 8000 / period - 4000);
  return pcm;
}

std::vector<uint8_t> stream(int frames)
{
  std::string err;
  return STREAMW_write(StreamSpec{}, tone(frames, 50), &err);
}

// An index: cue 10 two plain variants, cue 20 one line with team names,
// cue 1136 the link, every other cue none.
std::vector<uint8_t> speechindex(std::vector<int32_t> offsets32)
{
  // The word count lands at byte 20 and the cue words start at byte 24. The test of damaged
  // indexes patches bytes at these positions, so a change of the header must be carried over
  // there.
  std::vector<uint8_t> b(16, 0);
  put32(b, 7);
  put16(b, SPEECH_CUES + 1);
  put16(b, 0);
  int v = 0;
  // One word more than there are cues is written, because a cue's variant count is the next word's
  // start less its own. The last cue needs that closing word too.
  for (int c = 0; c <= SPEECH_CUES; c++) {
    int kind = c == 20 ? 5 : 0;
    // The low 13 bits hold the number of the cue's first variant, the top 3 its kind. Cue 10
    // starts at 0 and cue 11 at 2, so cue 10 has two variants; cue 20 starts at 2 with kind 5,
    // which gives 0xA002.
    put16(b, v | kind << 13);
    if (c == 10) v += 2;
    if (c == 20 || c == 1136) v += 1;
  }
  // A variant's place takes three bytes, high byte first, unlike the little-endian words before
  // it. It counts units of 32 bytes, so the caller must pass positions already divided by 32.
  for (int32_t o : offsets32) {
    b.push_back(uint8_t(o >> 16));
    b.push_back(uint8_t(o >> 8));
    b.push_back(uint8_t(o));
  }
  return b;
}

std::vector<uint8_t> big(std::vector<std::pair<std::string, std::vector<uint8_t>>> m)
{
  std::vector<BigMember> members;
  // x must be a reference: the data pointer handed on then belongs to m, which lives until
  // BIG_write has run. A copy made by the loop would be gone by then.
  for (auto &x : m) members.push_back({x.first.c_str(), x.second.data(), uint32_t(x.second.size())});
  std::vector<uint8_t> out;
  BIG_write(members.data(), int(members.size()), 0, out);
  return out;
}

// Lays out the row count, the stride, the keys of all rows and then their values, row after row.
// Two rows of stride 3 have keys at bytes 8 and 12 and values from 16, so the second row's first
// value is at 28. Each row must hold at least stride values; -1 stands for no clip.
std::vector<uint8_t> offsets(std::vector<std::pair<int32_t, std::vector<int32_t>>> rows, int stride)
{
  std::vector<uint8_t> b;
  put32(b, int32_t(rows.size()));
  put32(b, stride);
  for (auto &r : rows) put32(b, r.first);
  for (auto &r : rows)
    for (int k = 0; k < stride; k++) put32(b, r.second[size_t(k)]);
  return b;
}

// Builds a bank of one entry with one zone over one sample. The loop end is the last frame itself,
// 1999 for 2000 frames, so a looped note goes on until something ends it, while an unlooped one
// runs out.
std::vector<uint8_t> onebank(int frames, bool loop)
{
  BankSample s;
  s.codec = BANK_PCM16;
  s.pcm = tone(frames, 40);
  if (loop) {
    s.loopstart = 0;
    s.loopend = frames - 1;
  }
  BankZone z;
  return BANK_write({BankEntry{{z}}}, {s});
}

class GameSound : public testing::Test {
protected:
  // The files and the data path have to be there before the library starts, and the modules start
  // from the bottom up: memory, files, paths, asynchronous reads, timer, request manager, audio.
  // The virtual device is chosen ahead of Audio_init, as the tests do the mixing themselves in
  // run().
  void SetUp() override
  {
    root = tavotest::temp_root();
    setenv("TAVO2000_DATA", root.c_str(), 1);
    std::filesystem::create_directories(root + "/data/audio/spceng");
    std::filesystem::create_directories(root + "/data/audio/sndmisc");
    // speech.str: four lines, 32-byte aligned; teams.str: team 5's three
    // clips and team 6's first only.
    std::vector<uint8_t> lines;
    // Positions in units of 32 bytes, as the index wants them; that is why each line is padded to
    // a multiple of 32 before its position is taken. The clips in teams.str are found by plain
    // byte offsets and need no padding.
    std::vector<int32_t> at;
    for (int i = 0; i < 4; i++) {
      while (lines.size() % 32) lines.push_back(0);
      at.push_back(int32_t(lines.size() / 32));
      auto s = stream(2205 * (i + 1));
      lines.insert(lines.end(), s.begin(), s.end());
    }
    write("data/audio/spceng/speech.str", lines);
    write("data/audio/spceng/speech.inf", speechindex(at));
    std::vector<uint8_t> teams;
    std::vector<int32_t> t;
    for (int i = 0; i < 4; i++) {
      t.push_back(int32_t(teams.size()));
      auto s = stream(4410);
      teams.insert(teams.end(), s.begin(), s.end());
    }
    write("data/audio/spceng/teams.str", teams);
    write("data/audio/spceng/players.str", teams);
    write("data/audio/spceng/audspc.big",
          big({{"teams.off", offsets({{5, {t[0], t[1], t[2]}}, {6, {t[3], -1, -1}}}, 3)},
               {"players.off", offsets({{301, {t[0], t[1]}}}, 2)}}));
    ASSERT_GT(MEM_init(32 << 20), 0);
    FILESYS_init(0, 0, 0);
    SYSinitPaths();
    ASYNCFILE_init(16, 0);
    // At 100 ticks a second a tick is 10 ms; the tick counts expected in the tests rest on this
    // rate.
    TIMER_init(100);
    ASSERT_EQ(SRM_init(), 1);
    SND_setoutputdevice(HOST_AUDIO_VIRTUAL, nullptr);
    Audio_init();
    ASSERT_EQ(Audio_isOn(), 1);
    // The settings are global to the process, so they are cleared before this test's teams and
    // player go in.
    MatchSettings &s = *Match_settings();
    s = MatchSettings{};
    home.speechId = 5;
    away.speechId = 6;
    s.teams[0].teamInfo = &home;
    s.teams[1].teamInfo = &away;
    player.speechId = 301;
    s.teams[0].players[3] = &player;
  }
  // Stops the modules in the reverse of their start. Audio_unloadMatch also runs after tests that
  // loaded no match or have unloaded it already. The settings are cleared because they point at
  // this fixture's members, which are about to go.
  void TearDown() override
  {
    Audio_unloadMatch();
    Speech_unload();
    Audio_shutdown();
    SRM_shutdown();
    TIMER_shutdown();
    ASYNCFILE_shutdown();
    FILESYS_shutdown();
    *Match_settings() = MatchSettings{};
  }
  // The name is relative to root and its directory must exist. The temporary stream closes at the
  // end of the statement, so the game can read the file straight afterwards.
  void write(const std::string &name, const std::vector<uint8_t> &b)
  {
    std::ofstream(root + "/" + name, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
  }
  // Frames of the pump with the mixer running; the samples heard.
  long run(int frames)
  {
    // Each pass mixes 512 frames, however much time has gone by. The buffer is new and zeroed
    // every pass, so what the mixer leaves alone counts as silence, and a pass adds at most 1024
    // to the result.
    long heard = 0;
    for (int i = 0; i < frames; i++) {
      Audio_update();
      SND_streampump();
      std::vector<int16_t> out(1024);
      int16_t *d[1] = {out.data()};
      // The mix is bracketed by the library's enter and leave, which keeps its other threads out
      // of the mixer's state meanwhile.
      SND_enter();
      SND_mixframes(d, 512);
      SND_leave();
      for (int16_t v : out) heard += v != 0;
      HOST_sleepms(1);
    }
    return heard;
  }
  // The chant and crowd data of the audio archives and the catalogue.
  void writeCrowdAndChants(int chants)
  {
    std::vector<uint8_t> seq = {'M', 'D', 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0x90, 60, 100, 50, 0x80, 60, 0, 0, 0xFF, 0x2F};
    std::vector<uint8_t> inf;
    // The index opens with the bytes one chant takes in the catalogue, then the number of chants,
    // then a word for each.
    put32(inf, 4096);
    put16(inf, chants);
    for (int i = 0; i < chants; i++) put16(inf, 0x4000);
    std::vector<uint8_t> cat;
    for (int i = 0; i < chants; i++) {
      auto b = onebank(2000, true);
      // Padding to 4096 puts chant k at k * 4096 in the catalogue. The 2000 samples of 16 bits
      // already take 4000 bytes, so a slightly longer tone would be cut here.
      b.resize(4096, 0);
      cat.insert(cat.end(), b.begin(), b.end());
    }
    // Crowd events: event 0 two variants, event 1 none.
    std::vector<uint8_t> cinf;
    put16(cinf, 2);
    put16(cinf, 0);
    put16(cinf, 0);
    put16(cinf, 0);
    put16(cinf, 2);
    put16(cinf, 2);
    put32(cinf, 0);
    put32(cinf, 0);
    write("data/audio/sndmisc/audres.big", big({{"chant.zkm", seq}}));
    write("data/audio/sndmisc/audtmp.big",
          big({{"chant.inf", inf}, {"crowd.inf", cinf}, {"crowd.cat", seq}, {"cmidi.bnk", onebank(2000, false)}}));
    write("data/audio/sndmisc/chant.cat", cat);
  }
  std::string root;
  // Match_settings() holds pointers to these, so a test can change a speechId in place, but the
  // match sees other clips only after the names are reloaded.
  TeamInfo home{}, away{};
  PlayerInfo player{};
};

TEST_F(GameSound, LinesWithTeamNamesQueueAllThreeOrNothing)
{
  Speech_load();
  ASSERT_EQ(Speech_isLoaded(), 1);
  Speech_loadNameOffsets();
  EXPECT_GE(Speech_teamClip(0, 0), 0);
  EXPECT_EQ(Speech_teamClip(1, 1), -1) << "the away team has no second clip";
  // The only player sits in slot 3 of the first team, yet his clip is asked for as 0: the argument
  // is not his place in the team.
  EXPECT_EQ(Speech_hasNameClip(0), 1);
  EXPECT_EQ(Speech_hasNameClip(1), 0);
  EXPECT_EQ(Speech_nameCount(), 1);
  EXPECT_EQ(Speech_getVariantCount(10), 2);
  EXPECT_EQ(Speech_getVariantCount(20), 1);
  EXPECT_EQ(Speech_getVariantCount(11), 0);
  // The away team's second clip is missing: the line and the home clip are
  // cancelled again.
  EXPECT_EQ(Speech_play(-1, -1, 20, 0, 1), 0);
  EXPECT_EQ(Speech_isBusy(), 0);
  // With both clips the line and two names are queued.
  away.speechId = 5;
  Speech_reloadNames();
  EXPECT_EQ(Speech_play(-1, -1, 20, 0, 1), 1);
  EXPECT_EQ(Speech_isBusy(), 3) << "the line and both team names";
  // Cue 20 starts at variant 2, the third line, 6615 frames long. With two names of 4410 that
  // makes 15435 frames, while 150 passes mix 76800, which leaves time for the reads.
  EXPECT_GT(run(150), 10000) << "the line and the names are heard";
  EXPECT_EQ(Speech_isBusy(), 0);
}

TEST_F(GameSound, QueueModesVariantsVolumeAndLinks)
{
  Speech_load();
  ASSERT_EQ(Speech_isLoaded(), 1);
  Speech_loadNameOffsets();
  // Variants count from 0, so the numbers 0 and 1 are good and 2 is the first one refused.
  EXPECT_EQ(Speech_play(-1, -1, 10, 2, 1), 0) << "cue 10 has two variants: number 2 is none of them";
  // 0x101 has the low byte 1, which is a variant of cue 10. The line stays queued, and the refusal
  // in mode 0 that follows depends on it.
  EXPECT_EQ(Speech_play(-1, -1, 10, 0x101, 1), 1) << "a match takes the variant's low byte";
  EXPECT_EQ(Speech_play(-1, -1, 10, 1, 0), 0) << "mode 0 waits for an idle player";
  EXPECT_EQ(Speech_play(-1, -1, 10, 1, 3), 0) << "no mode 3";
  EXPECT_EQ(Speech_play(-1, -1, 10, 0, 1), 1) << "mode 1 queues behind";
  EXPECT_EQ(Speech_play(-1, -1, 10, 1, 2), 1) << "mode 2 interrupts";
  EXPECT_EQ(Speech_play(-1, -1, SPEECH_CUES, 0, 1), 0);
  EXPECT_EQ(Speech_playLinked(11, 0, 1), 0) << "a cue without variants queues nothing, not even the link";
  // The front end passes 16 bits: 0x101 is then none of cue 10's variants.
  Speech_setFrontEndVariants(1);
  EXPECT_EQ(Speech_play(-1, -1, 10, 0x101, 1), 0) << "the front end's variant is bounded by the cue's count";
  // As a signed 16-bit number 0xFFFF would be -1, so this also shows that a variant cannot slip in
  // below the bound.
  EXPECT_EQ(Speech_play(-1, -1, 10, 0xFFFF, 1), 0);
  EXPECT_EQ(Speech_play(-1, -1, 10, 1, 1), 1);
  Speech_setFrontEndVariants(0);
  Speech_stop();
  EXPECT_EQ(Speech_isBusy(), 0);
  EXPECT_EQ(Speech_playName(301, 0), 1);
  EXPECT_EQ(Speech_playName(302, 2), 0) << "no such name";
  Speech_stop();
  Speech_setIdle();
  // A commentary volume of 0 silences lines and names at the source.
  Audio_setCategoryVolume(4, 0);
  EXPECT_EQ(Speech_volume(), 0);
  EXPECT_EQ(Speech_play(-1, -1, 10, 0, 1), 0);
  EXPECT_EQ(Speech_playName(301, 1), 0);
  EXPECT_EQ(Speech_isBusy(), 0);
}

TEST_F(GameSound, TheCrowdIsDuckedWhileALineIsSpoken)
{
  // Half volume leaves room for the boost that is checked below.
  Audio_setCategoryVolume(4, 50);
  Speech_load();
  Speech_setMatchMode(1);
  // 18 and 30 are sixtieths of a second: 18 / 60 * 100 ticks gives 30 for the attack, 30 / 60 *
  // 100 gives 50 for the release.
  Speech_setTiming(18, 60, 20, 30); // 0.3 s attack, 0.5 s release
  EXPECT_EQ(Speech_attackTicks(), 30u);
  EXPECT_EQ(Speech_releaseTicks(), 50u);
  ASSERT_EQ(Speech_play(-1, -1, 10, 0, 1), 1);
  run(1);
  EXPECT_EQ(Speech_state(), 2);
  EXPECT_EQ(Audio_duckTarget(), 40);
  EXPECT_GT(Speech_volume(), Audio_getCategoryVolume(4)) << "the boost while speaking";
  // State 2 lasts while the line is spoken. The limit of 300 passes turns a line that never ends
  // into a failed check instead of a hang.
  for (int i = 0; i < 300 && Speech_state() == 2; i++) run(1);
  EXPECT_EQ(Speech_state(), 1);
  EXPECT_EQ(Audio_duckTarget(), 100);
  Speech_setMatchMode(0);
}

TEST_F(GameSound, BadSpeechIndexesAndOffsetTablesAreRefused)
{
  const std::vector<uint8_t> good = speechindex({0, 1, 2, 3});
  // Each bad case breaks one rule of the good index. One byte less leaves 11 of the 12 bytes its
  // four variants need; 1000 bytes hold 488 cue words, too few; 20 bytes end before the word
  // count. In the last case cue 5 starts at 0x1FFF and cue 6 at 0, so the starts fall.
  struct Case {
    const char *what;
    std::vector<uint8_t> d;
    bool ok;
  } cases[] = {
      {"good", good, true},
      {"cut in the variants", std::vector<uint8_t>(good.begin(), good.end() - 1), false},
      {"cut in the cues", std::vector<uint8_t>(good.begin(), good.begin() + 1000), false},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 20), false},
      {"too few cues", [&] { auto d = good; d[20] = 10; d[21] = 0; return d; }(), false},
      {"variants running backwards", [&] { auto d = good; d[24 + 2 * 5] = 0xFF; d[25 + 2 * 5] = 0x1F; return d; }(), false},
  };
  for (auto &c : cases) {
    const char *why = nullptr;
    EXPECT_EQ(Speech_checkIndex(c.d.data(), int32_t(c.d.size()), &why) != 0, c.ok) << c.what;
  }
  // One row of stride 3 takes 8 + 4 + 12 = 24 bytes, so a length of 23 must be refused.
  auto t = offsets({{5, {0, 1, 2}}}, 3);
  const char *why = nullptr;
  EXPECT_TRUE(Speech_checkOffsets(t.data(), int32_t(t.size()), 3, &why));
  EXPECT_FALSE(Speech_checkOffsets(t.data(), int32_t(t.size()) - 1, 3, &why)) << "cut";
  EXPECT_FALSE(Speech_checkOffsets(t.data(), int32_t(t.size()), 4, &why)) << "stride too small";
  // A damaged index on disk: speech stays unloaded, every hook answers 0.
  write("data/audio/spceng/speech.inf", cases[1].d);
  Speech_load();
  EXPECT_EQ(Speech_isLoaded(), 0);
  EXPECT_EQ(Speech_play(-1, -1, 10, 0, 1), 0);
}

TEST_F(GameSound, ChantsLoadOnDemandAndOneAtATime)
{
  writeCrowdAndChants(3);
  Match_settings()->matchKind = 0;
  ASSERT_EQ(Audio_loadMatch(0), 1);
  ASSERT_EQ(Chant_isLoaded(), 1);
  EXPECT_EQ(Chant_genericCount(), 3);
  EXPECT_EQ(Crowd_isLoaded(), 1);
  // The hooks are set after the load, as they depend on what was loaded: here both chants and
  // commentary are in.
  Audio_installGameHooks();
  EXPECT_EQ(Audio_fxHooks().chantQueue, Chant_queue);
  EXPECT_EQ(Audio_hooks().playSpeech, Speech_play);
  // A chant queued while one loads is dropped.
  Chant_queue(0, 6, 6, 30, 80);
  EXPECT_EQ(Chant_state(), 1);
  const int first = Chant_current();
  Chant_queue(0, 6, 6, 30, 80);
  EXPECT_EQ(Chant_current(), first);
  // State 1 is loading, 2 sounding and 0 none. The file is read in the background, so the state is
  // polled for up to 100 passes.
  for (int i = 0; i < 100 && Chant_state() == 1; i++) run(1);
  EXPECT_EQ(Chant_state(), 2) << "loaded and sounding";
  Chant_queue(0, 6, 6, 30, 80);
  EXPECT_EQ(Chant_current(), first) << "a chant queued while one sounds is dropped";
  uint32_t t0 = TIMER_gettick();
  while (Chant_state() != 0 && TIMER_gettick() - t0 < 500) run(1);
  EXPECT_EQ(Chant_state(), 0) << "faded out and freed";
  // Faded out while loading: once loaded it fades in and out within 30
  // ticks at volume 0.
  Chant_queue(0, 60, 60, 300, 80);
  // Called while the chant is still in state 1, so the request has to be kept until the load is
  // done.
  Chant_fadeOut(30);
  t0 = TIMER_gettick();
  while (Chant_state() != 0 && TIMER_gettick() - t0 < 400) run(1);
  EXPECT_EQ(Chant_state(), 0);
  // 260 lies below the 300 given to Chant_queue, so the chant passes only if the fade cut it
  // short.
  EXPECT_LT(TIMER_gettick() - t0, 260u);
  // The in-match menu: a chant loading then is discarded; after it chants
  // load again.
  Chant_queue(0, 6, 6, 30, 80);
  Chant_stopAll(1);
  for (int i = 0; i < 40 && Chant_state() != 0; i++) run(1);
  EXPECT_EQ(Chant_state(), 0);
  Chant_release();
  Chant_queue(0, 6, 6, 30, 80);
  for (int i = 0; i < 100 && Chant_state() == 1; i++) run(1);
  EXPECT_EQ(Chant_state(), 2);
  // Crowd events: a sounding one frees its record when its sequence ends;
  // an event without variants is ignored.
  Crowd_playSequence(0, 80);
  EXPECT_EQ(Crowd_activeEvents(), 1);
  Crowd_playSequence(1, 80);
  EXPECT_EQ(Crowd_activeEvents(), 1);
  // The sample of cmidi.bnk has no loop, so the event can come to its end by itself.
  for (int i = 0; i < 200 && Crowd_activeEvents(); i++) run(1);
  EXPECT_EQ(Crowd_activeEvents(), 0);
}

TEST_F(GameSound, TrainingLoadsNoChantsAndNoCommentary)
{
  writeCrowdAndChants(2);
  Match_settings()->matchKind = 1;
  FETMglobals()->gameMode = 0;
  ASSERT_EQ(Audio_loadMatch(0), 1);
  EXPECT_EQ(Chant_isLoaded(), 0);
  EXPECT_EQ(Speech_isLoaded(), 0);
  EXPECT_EQ(Crowd_isLoaded(), 0);
  Audio_installGameHooks();
  EXPECT_NE(Audio_fxHooks().chantQueue, Chant_queue);
  EXPECT_NE(Audio_hooks().playSpeech, Speech_play);
  Audio_unloadMatch();
  // A missing effects archive leaves the effect slots at the defaults.
  EXPECT_EQ(Audio_effectsLoaded(), 0);
}

TEST_F(GameSound, FrontEndEffectsAndTheirRepeatGuard)
{
  std::vector<int> asked;
  // The observer captures nothing, so it reaches the test's vector through a static pointer. That
  // vector dies with the test, which is why the observer is taken out again at the end.
  static std::vector<int> *seen;
  seen = &asked;
  Audio_setFrontEndSfxObserver([](int s) { seen->push_back(s); });
  BankSample s;
  s.codec = BANK_PCM16;
  s.pcm = tone(4000, 40);
  BankZone z;
  // Ten entries share the one sample, so the effect numbers 0 to 9 all exist.
  std::vector<BankEntry> e(10, BankEntry{{z}});
  write("data/audio/sndmisc/fesfx.bnk", BANK_write(e, {s}));
  Audio_loadFrontEndSfx();
  ASSERT_GE(Audio_frontEndBank(), 0);
  Audio_playFrontEndSfx(3);
  EXPECT_GT(run(2), 500) << "effect 3 sounds";
  run(10);
  // The same effect again within 20 ticks is refused; another lets it
  // sound again.
  Audio_playFrontEndSfx(4);
  // No pass runs between these calls, so they fall within a few ticks. The guard looks at the last
  // effect only: 5 in between clears the way for 4. The observer hears every request, even the
  // refused one.
  Audio_playFrontEndSfx(4);
  Audio_playFrontEndSfx(5);
  Audio_playFrontEndSfx(4);
  EXPECT_EQ(asked, (std::vector<int>{3, 4, 4, 5, 4}));
  EXPECT_EQ(Audio_frontEndStarts(), 4) << "3, 4, 5, 4: the second 4 came within 20 ticks";
  Audio_freeFrontEndSfx();
  EXPECT_EQ(Audio_frontEndBank(), -1);
  Audio_setFrontEndSfxObserver(nullptr);
}

} // namespace
