// The match audio engine's hook tables, core and commentary cue path on the
// team tests' match: which slots each game mode lets the game replace, the
// blocks and the timers, the tuning file's bounds, and the cue rules
// (repeat classes, priorities, the fewest-played candidate, the shared
// variant order, the training restriction and the hold during cut-scenes).
#include "tests/audio/audio_fixture.h"

#include "pc/source/data/fetm.h"
#include "pc/source/match/matchtype.h"

#include <algorithm>
#include <cstring>

namespace {

using audiotest::AudioTest;

int fakeName(uint32_t, uint32_t) { return 1; }
int fakeSpare() { return 1; }
int fakeCount(uint32_t) { return 1; }
int fakeSpeech(int32_t, int32_t, uint32_t, uint32_t, uint32_t) { return 1; }
int fakeLinked(uint32_t, uint32_t, uint32_t) { return 1; }
void fakeStep() {}
int fakeHas(int32_t) { return 1; }
void fakeClip(int32_t) {}
void fakeSfx(uint32_t, uint32_t) {}
void fakeSfxEx(uint32_t, uint32_t, int32_t, uint32_t) {}
void fakeLevel(uint32_t) {}
void fakeEvent(uint32_t, uint32_t) {}
void fakeChant(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void fakeTiming(uint32_t, uint32_t, uint32_t, uint32_t) {}
void fakeFade(uint32_t) {}

TEST(AudioHooks, EachGameModeReplacesOnlyItsSlots)
{
  struct Case {
    int mode, trainingSpeech;
    bool name, speech, count;
    bool crowdLevel, chants;
  };
  const Case cases[] = {
      {0, 0, true, true, true, true, true},     // a match: everything
      {3, 0, false, false, true, true, false},  // a shoot-out match: tables sized, nothing spoken, no chants
      {1, 0, false, false, true, false, false}, // training: silent, the crowd at its start level
      {1, 1, false, true, true, false, false},  // training with speech: lines but no names
  };
  MatchSettings &s = *Match_settings();
  const int saved = s.matchKind;
  for (const Case &c : cases) {
    s.matchKind = c.mode;
    Audio_setTrainingSpeech(c.trainingSpeech);
    Audio_installHooks(fakeName, fakeSpare, fakeCount, fakeSpeech, fakeLinked, fakeStep, fakeHas, fakeClip);
    Audio_installFxHooks(fakeSfx, fakeSfxEx, fakeEvent, fakeLevel, fakeLevel, fakeChant, fakeFade, fakeTiming);
    const AudioHookTable &h = Audio_hooks();
    const AudioFxHookTable &f = Audio_fxHooks();
    SCOPED_TRACE(c.mode * 10 + c.trainingSpeech);
    EXPECT_EQ(h.playName == fakeName, c.name);
    EXPECT_EQ(h.hasNameClip == fakeHas, c.name);
    EXPECT_EQ(h.playSpeech == fakeSpeech, c.speech);
    EXPECT_EQ(h.playSpeechLinked == fakeLinked, c.speech);
    EXPECT_EQ(h.getVariantCount == fakeCount, c.count);
    EXPECT_TRUE(f.playSfx == fakeSfx && f.playSfxEx == fakeSfxEx && f.crowdStart == fakeLevel);
    EXPECT_EQ(f.crowdSetLevel == fakeLevel, c.crowdLevel);
    EXPECT_EQ(f.crowdEvent == fakeEvent, c.crowdLevel);
    EXPECT_EQ(f.chantQueue == fakeChant, c.chants);
    EXPECT_EQ(f.speechTiming == fakeTiming, c.chants);
  }
  // All null: the defaults in every mode; the defaults say nothing.
  for (int mode : {0, 1, 3}) {
    s.matchKind = mode;
    Audio_installHooks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Audio_hooks().getVariantCount(5), 0);
    EXPECT_EQ(Audio_hooks().playSpeech(1, 0, 5, 0, 1), 0);
    EXPECT_EQ(Audio_hooks().playName(1, 0), 0);
  }
  s.matchKind = saved;
  Audio_setTrainingSpeech(0);
  Audio_installDefaultHooks();
}

// The host hooks see every block by its tag and size, and get them all back
// in the engine's order.
std::vector<std::string> hostLog;
std::vector<void *> hostBlocks;
int logAlloc(const char *tag, void **block, uint32_t size)
{
  hostLog.push_back(std::string("alloc ") + tag + " " + std::to_string(size));
  *block = std::calloc(1, size);
  hostBlocks.push_back(*block);
  return 1;
}
void *logFree(void *block)
{
  const auto it = std::find(hostBlocks.begin(), hostBlocks.end(), block);
  hostLog.push_back("free " + std::to_string(it - hostBlocks.begin()));
  std::free(block);
  return nullptr;
}
std::string loaded;
int loadNothing(const char *name, void *)
{
  loaded = name;
  return 0;
}

TEST_F(AudioTest, BlocksComeFromTheHostAndGoBackInOrder)
{
  AudioMatch_close();
  hostLog.clear();
  hostBlocks.clear();
  Audio_installHostHooks(logFree, logAlloc, loadNothing, nullptr);
  setVariants(400, 3);
  AudioRecord_beginLines(&lines, words);
  AudioRecord_installHooks();
  AUDIOCMN_init();
  EXPECT_EQ(loaded, "audsfx.w");
  EXPECT_EQ(std::string(AUDIOCMN_version()).size(), 30u);
  EXPECT_EQ(hostLog, (std::vector<std::string>{"alloc sfx tbl 212", "alloc crowd tbl 64",
                                               "alloc timer list " + std::to_string(10 * sizeof(AudioTimer)),
                                               "alloc free list " + std::to_string(11 * sizeof(void *)),
                                               "alloc event tbl 15324", "alloc event list " +
                                                   std::to_string(20 * sizeof(AudioCueCandidate)),
                                               "alloc event ndx 20", "alloc sample tbl 3"}));
  hostLog.clear();
  AUDIOCMN_free();
  // free list, timer list, crowd tbl, sfx tbl, sample tbl, event ndx, event list, event tbl
  EXPECT_EQ(hostLog, (std::vector<std::string>{"free 3", "free 2", "free 1", "free 0", "free 7", "free 6", "free 5",
                                               "free 4"}));
  // No cue has a recording: the cue blocks are never asked for.
  hostLog.clear();
  Audio_installHooks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  AUDIOCMN_init();
  EXPECT_EQ(hostLog.size(), 4u);
  AUDIOCMN_free();
  AudioMatch_open();
}

TEST_F(AudioTest, WithTheDefaultHooksNothingReachesASound)
{
  AudioMatch_close();
  AudioRecord_end();
  lines.clear();
  AudioMatch_open();  // no recorder: the silent defaults
  EXPECT_EQ(AUDIOCMN_state()->maxVariants, 0);
  EXPECT_EQ(AUDIOCMN_state()->cueTable, nullptr);
  Match_playState()->phase = PHASE_OPEN_PLAY;
  for (uint32_t t = 2; t < 4000; t += 2) {
    at(t);
    if (t % 200 == 0) {
      AudioEvent_raise(int(t / 200 % 1277), nullptr);
      Audio_playEffect(34);
      Audio_playPositionalEvent(Ball_record()->position, 26);
      Crowd_playEvent(0);
      AUDIOCMN_onEvent(EV_BALL_BOUNCE, nullptr);
    }
    AUDIOCMN_tick();
  }
  EXPECT_TRUE(lines.empty());
  AudioRecord_beginLines(&lines, words);
}

int fired = 0;
int countFire(AudioTimer *)
{
  fired++;
  return 1;
}

TEST_F(AudioTest, TenTimersAtOnceAndTheEleventhIsRefused)
{
  AudioTimer_reset();
  fired = 0;
  at(1000);
  for (int i = 0; i < 10; i++)
    ASSERT_NE(AudioTimer_add(countFire, uint32_t(10 + i)), nullptr);
  const int32_t refused = AudioTimer_refused();
  EXPECT_EQ(AudioTimer_add(countFire, 5), nullptr);
  EXPECT_EQ(AudioTimer_refused(), refused + 1);
  EXPECT_EQ(AudioTimer_add(nullptr, 5), nullptr);
  at(1015);
  AudioTimer_run();
  EXPECT_EQ(fired, 6);
  at(1019);
  AudioTimer_run();
  EXPECT_EQ(fired, 10);
  EXPECT_EQ(AudioTimer_activeCount(), 0);
  // A timer with delay 0 armed earlier in the tick fires in that tick's run.
  fired = 0;
  AudioTimer_add(countFire, 0);
  AudioTimer_run();
  EXPECT_EQ(fired, 1);
  // Differences are unsigned: a timer armed just before the wrap fires after it.
  at(0xFFFFFFF0u);
  AudioTimer_add(countFire, 0x20);
  at(0x8);
  AudioTimer_run();
  EXPECT_EQ(fired, 1);
  at(0x10);
  AudioTimer_run();
  EXPECT_EQ(fired, 2);
}

TEST(AudioParams, TheTuningFileLoadsOverTheBlockAndNeverBeyond)
{
  AudioParams_reset();
  EXPECT_EQ(AudioParams_u16(436), 98);
  EXPECT_EQ(AudioParams_u8(159), 100);
  EXPECT_EQ(AudioParams_i32(272 + 4 * 3), 1680);
  EXPECT_EQ(AudioParams_u16(326 + 2 * 19), 78);
  // A longer file fills the block exactly: the guard bytes after it stay.
  std::vector<uint8_t> file(500, 0x11);
  std::vector<uint8_t> block(AUDIO_PARAMS_SIZE + 16, 0xEE);
  EXPECT_EQ(AudioMatch_copyParams(file, block.data(), AUDIO_PARAMS_SIZE), AUDIO_PARAMS_SIZE);
  EXPECT_EQ(block[AUDIO_PARAMS_SIZE - 1], 0x11);
  for (int i = 0; i < 16; i++)
    EXPECT_EQ(block[size_t(AUDIO_PARAMS_SIZE + i)], 0xEE);
  // A shorter file keeps the defaults after it.
  std::vector<uint8_t> shortFile(100, 0);
  EXPECT_EQ(AudioMatch_copyParams(shortFile, AudioParams_block(), AUDIO_PARAMS_SIZE), 100);
  EXPECT_EQ(AudioParams_i32(0), 0);
  EXPECT_EQ(AudioParams_u16(436), 98);
  EXPECT_EQ(AudioParams_u8(158), 25);
  AudioParams_reset();
}

TEST_F(AudioTest, RepeatClassesAndPriorities)
{
  // Class 14: once a match however often raised.
  for (uint32_t t = 0; t < 5; t++) {
    at(1000 + t * 100000);
    AudioEvent_raise(103, nullptr);
  }
  EXPECT_EQ(spoken(103), 1);
  // Priority 0 (57) half a second after another line is dropped; two
  // seconds after it, it plays.
  at(200000);
  AudioEvent_raise(0, nullptr);
  at(200030);
  EXPECT_EQ(AudioEvent_play(57, nullptr), CUE_SUPPRESSED);
  at(200120);
  EXPECT_EQ(AudioEvent_play(57, nullptr), CUE_ALLOWED);
  EXPECT_EQ(spoken(57), 1);
  // Class 3 (398, every 900): refused at 899 since, allowed at 900.
  at(300000);
  EXPECT_EQ(AudioEvent_play(398, nullptr), CUE_ALLOWED);
  at(300899);
  EXPECT_EQ(AudioEvent_play(398, nullptr), CUE_SUPPRESSED);
  at(300900);
  EXPECT_EQ(AudioEvent_play(398, nullptr), CUE_ALLOWED);
  // A cue without a recording is never spoken.
  setVariants(5, 0);
  start();
  EXPECT_EQ(AudioEvent_play(5, nullptr), CUE_UNRECORDED);
  // Chance 50 (832): about half pass.
  int passed = 0;
  for (int i = 0; i < 1000; i++) {
    AudioEvent_clearTable();
    at(uint32_t(400000 + i * 1000));
    passed += AudioEvent_isAllowed(832) == CUE_ALLOWED;
  }
  EXPECT_GT(passed, 430);
  EXPECT_LT(passed, 570);
}

TEST_F(AudioTest, TheFewestPlayedCandidateIsChosenAtEvenOdds)
{
  AudioEngineState &e = *AUDIOCMN_state();
  int chosen[3] = {0, 0, 0};
  for (int i = 0; i < 1000; i++) {
    at(uint32_t(10000 + i * 200));
    e.cueTable[10].playCount = e.cueTable[11].playCount = 0;
    e.cueTable[12].playCount = 2;
    AudioEvent_clearQueue();
    AudioEvent_enqueue(10, CUE_NONE, nullptr);
    AudioEvent_enqueue(11, CUE_NONE, nullptr);
    AudioEvent_enqueue(12, CUE_NONE, nullptr);
    const size_t before = AudioRecord_spokenCues().size();
    AudioEvent_playQueued();
    ASSERT_EQ(AudioRecord_spokenCues().size(), before + 1);
    chosen[AudioRecord_spokenCues().back() - 10]++;
  }
  EXPECT_EQ(chosen[2], 0);
  EXPECT_GT(chosen[0], 440);
  EXPECT_GT(chosen[1], 440);
  // Equal counts keep the order offered; a lower count goes before them.
  AudioEvent_clearTable();
  e.cueTable[20].playCount = 1;
  e.cueTable[22].playCount = 1;
  at(900000);
  AudioEvent_clearQueue();
  AudioEvent_enqueue(20, CUE_NONE, nullptr);
  AudioEvent_enqueue(21, CUE_NONE, nullptr);
  AudioEvent_enqueue(22, CUE_NONE, nullptr);
  ASSERT_EQ(AudioEvent_candidateCount(), 3);
  EXPECT_EQ(e.candidates[e.candidateOrder[0]].cue, 21);
  EXPECT_EQ(e.candidates[e.candidateOrder[1]].cue, 20);
  EXPECT_EQ(e.candidates[e.candidateOrder[2]].cue, 22);
  // The chosen candidate's follow-up is raised after it.
  AudioEvent_clearQueue();
  AudioEvent_enqueue(30, 31, nullptr);
  AudioEvent_playQueued();
  EXPECT_EQ(spoken(30), 1);
  EXPECT_EQ(spoken(31), 1);
  // The list holds twenty.
  AudioEvent_clearQueue();
  for (int c = 100; c < 125; c++)
    AudioEvent_enqueue(c, CUE_NONE, nullptr);
  EXPECT_EQ(AudioEvent_candidateCount(), 20);
}

TEST_F(AudioTest, VariantsFollowTheSharedPermutationFromTheCuesOwnStart)
{
  AudioMatch_close();
  setVariants(200, 8);
  setVariants(201, 3);
  start();
  const AudioEngineState &e = *AUDIOCMN_state();
  ASSERT_EQ(e.maxVariants, 8);
  std::vector<int> order(e.variantOrder, e.variantOrder + 8);
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  // The expected walk: from the cue's position, the entries below 3, wrapping.
  std::vector<int> expected;
  for (int p = e.cueTable[201].variantPosition; expected.size() < 6; p = (p + 1) % 8)
    if (order[size_t(p)] < 3)
      expected.push_back(order[size_t(p)]);
  std::vector<int> got;
  for (int i = 0; i < 6; i++)
    got.push_back(AUDIOCMN_nextVariant(201));
  EXPECT_EQ(got, expected);
  // A full cycle plays each of the three once.
  std::vector<int> cycle(got.begin(), got.begin() + 3);
  std::sort(cycle.begin(), cycle.end());
  EXPECT_EQ(cycle, (std::vector<int>{0, 1, 2}));
}

TEST_F(AudioTest, ATrainingDrillHearsOnlyItsOwnLines)
{
  MatchSettings &s = *Match_settings();
  const int saved = s.matchKind, savedMode = FETMglobals()->gameMode, savedType = Match_typeState()->type;
  s.matchKind = 1;
  FETMglobals()->gameMode = 25;
  Match_typeState()->type = 5;
  start();
  for (int cue : {100, 1136, 1137, 1140, 1142, 1143}) {
    at(uint32_t(5000 + cue * 1000));
    AudioEvent_raise(cue, nullptr);
  }
  EXPECT_EQ(AudioRecord_spokenCues(), (std::vector<int>{1137, 1140, 1142}));
  EXPECT_TRUE(hooked("name").empty());
  s.matchKind = saved;
  FETMglobals()->gameMode = savedMode;
  Match_typeState()->type = savedType;
  start();
}

TEST_F(AudioTest, HeldCuesAreSpokenInOrderWhenTheCutSceneEnds)
{
  at(50000);
  AudioEvent_setHold(1);
  AudioEvent_raise(300, nullptr);
  AudioEvent_raise(301, nullptr);
  AudioEvent_raise(302, nullptr);  // both slots taken: lost
  EXPECT_TRUE(AudioRecord_spokenCues().empty());
  AudioEvent_flushHeld();
  EXPECT_EQ(AudioRecord_spokenCues(), (std::vector<int>{300, 301}));
  // Released: later lines are spoken at once until the next period start.
  at(60000);
  AudioEvent_raise(303, nullptr);
  EXPECT_EQ(spoken(303), 1);
  AudioEvent_periodStart();
  AudioEvent_setHold(1);
  at(70000);
  AudioEvent_raise(304, nullptr);
  EXPECT_EQ(spoken(304), 0);
}

TEST_F(AudioTest, SpeechTimingDucksTheCrowdByItsLevel)
{
  // Level 50 at the centre: 30 + 25 x (2500 / 75) / 100 = 38.
  Match_playState()->phase = PHASE_OPEN_PLAY;
  Ball_record()->position = Point3{0, 0, 0};
  AUDIOCMN_state()->goalPendingSide = 2;
  Commentary_setCrowdTiming();
  AUDIOCMN_state()->goalPendingSide = 1;
  Commentary_setCrowdTiming();
  AUDIOCMN_state()->goalPendingSide = 2;
  const auto t = hooked("speech-timing");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0], "speech-timing 90 38 0 90");
  EXPECT_EQ(t[1], "speech-timing 15 55 30 90");
}

} // namespace
