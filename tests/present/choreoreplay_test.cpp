// The automatic replay's byte code and program choice on a recorded ring of
// 400 frames, and the replay data parser's refusals.
#include "pc/source/match/ball.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/team.h"
#include "pc/source/present/camrep.h"
#include "pc/source/present/choreo.h"
#include "pc/source/present/replay.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One camera group: frame 0, one "stop" command.
Bytes cameraScript() { return {0, 0, 1, 0, 31, 0}; }

Bytes build(const std::vector<Bytes> &shot, const std::vector<Bytes> &other, const Bytes &penalty, int mode2 = 3)
{
  std::vector<Bytes> scripts[CAMREP_SCRIPT_MODES];
  for (int m = 0; m < CAMREP_SCRIPT_MODES; m++)
    scripts[m].assign(m == 2 ? size_t(mode2) : 1, cameraScript());
  Bytes out;
  CamRep_write(shot, other, penalty, scripts, &out);
  return out;
}

class ReplayCode : public testing::Test {
protected:
  void SetUp() override
  {
    Event_clearAll();
    Ball_clear();
    Team_clearRecords();
    Replay_free();
    Replay_init(REPLAY_RING_BYTES, 1, REPLAY_CLIP_BYTES, 0);
    for (int i = 0; i < 400; i++) {
      Ball_record()->position.x = int16_t(i);
      Replay_recordTick();
    }
    Choreo_free();
  }
  void TearDown() override
  {
    Replay_free();
    Choreo_free();
    Event_clearAll();
  }
  // Starts playback and the one shot program, the marks set so that the
  // shot lies inside the rewound stretch.
  void start(const Bytes &program)
  {
    data = build({program}, {{11}}, {11});
    ASSERT_TRUE(Choreo_init(data.data(), 1, data.size()));
    ChoreoState &c = *Choreo_state();
    c.sequenceCount = 1;
    c.slots[0] = SequenceSlot{0, 0, 0x3, 0, SEQ_REPLAY, 12};
    int32_t *m = Replay_marks();
    const int32_t C = *Replay_tickCounter();
    m[3] = C - 150;  // restart
    m[0] = C - 40;   // shot
    m[1] = C - 30;   // possession
    m[2] = C - 10;   // goal
    ASSERT_EQ(Replay_start(nullptr, -1), 400);
    Choreo_startReplayProgram();
  }
  // Runs instructions until one stops the tick.
  static void run()
  {
    while (Choreo_runScript(0) == 0) {
    }
  }
  Bytes data;
};

TEST_F(ReplayCode, SeeksFindTheMarksWithinTheRecording)
{
  // The rewind goes back to the restart: 150 frames from the newest (399).
  struct Case {
    Bytes code;
    int32_t position;
  } cases[] = {
      {{1, 2, 11}, 390},             // the goal mark: N - (C - M2)
      {{2, 1, 5, 11}, 365},          // the shot + 5
      {{1, 0, 11}, 370},             // the possession
      {{2, 2, 100, 11}, 399},        // past the newest: the newest
      {{2, 1, 0x80, 11}, 232},       // the shot - 128
      {{1, 9, 11}, 1},               // no mark: frame 0, shown as frame 1
      {{6, 20, 11}, 229},            // back 20
      {{6, 250, 11}, 1},             // back 250 (unsigned): to the oldest
  };
  for (const Case &k : cases) {
    start(k.code);
    EXPECT_EQ(Replay_getPosition(), 249);
    run();
    EXPECT_EQ(Replay_getPosition(), k.position) << int(k.code[0]) << " " << int(k.code[1]);
    Replay_stop(-1);
    Choreo_free();
  }
}

TEST_F(ReplayCode, PlayCountsAndSpeeds)
{
  start({3, 200, 11});  // forward 200 (unsigned): to the newest
  run();
  EXPECT_EQ(Replay_getPosition(), 399);
  EXPECT_EQ(Choreo_state()->replayFrames, 400 - 249);
  Replay_stop(-1);
  Choreo_free();

  // Play to a mark at or before the position: still one frame.
  start({1, 2, 8, 1, 11});
  run();
  EXPECT_EQ(Replay_getPosition(), 390);
  EXPECT_EQ(Choreo_state()->replayFrames, 1 << 16);
  EXPECT_TRUE(Choreo_state()->slots[0].slotFlags & 0x20);
  Replay_stop(-1);
  Choreo_free();

  // Play ten frames; at the newest a play of five is cut to one.
  start({10, 10, 3, 200, 10, 5, 11});
  run();
  EXPECT_EQ(Choreo_state()->replayFrames, 10 << 16);
  Choreo_state()->slots[0].slotFlags = 0;
  run();
  EXPECT_EQ(Choreo_state()->replayFrames, 1 << 16);
  Replay_stop(-1);
  Choreo_free();

  struct Speed {
    uint8_t hi, lo;
    uint32_t speed;
  } speeds[] = {{15, 15, 0x10000}, {64, 0, 0x4000}, {128, 0, 0x8000}, {1, 0, 0x100}};
  for (const Speed &s : speeds) {
    start({7, s.hi, s.lo, 11});
    run();
    EXPECT_EQ(Choreo_state()->replaySpeed, s.speed) << int(s.hi) << " " << int(s.lo);
    Choreo_state()->flags |= CHF_REPLAY;
    EXPECT_EQ(Choreo_getReplaySpeed(), s.speed);
    Choreo_state()->flags &= ~CHF_REPLAY;
    EXPECT_EQ(Choreo_getReplaySpeed(), 0x10000u);
    Replay_stop(-1);
    Choreo_free();
  }
}

TEST_F(ReplayCode, TheProgramsEndActsAsItsEndInstruction)
{
  start({7, 15, 15});  // no end instruction
  run();
  EXPECT_TRUE(Choreo_state()->slots[0].slotFlags & 0x40);
  // An operand cut off by the program's end is not read past it.
  Replay_stop(-1);
  Choreo_free();
  start({2, 1});
  run();
  EXPECT_TRUE(Choreo_state()->slots[0].slotFlags & 0x40);
  EXPECT_EQ(Replay_getPosition(), 249);
}

TEST_F(ReplayCode, ProgramChoice)
{
  data = build({{11}, {11}}, {{11}, {11}, {11}}, {11});
  ASSERT_TRUE(Choreo_init(data.data(), 1, data.size()));
  ChoreoState &c = *Choreo_state();
  int32_t *m = Replay_marks();
  const int32_t C = *Replay_tickCounter();
  struct Case {
    const char *name;
    bool penalty;
    int32_t shotAgo, restartAgo;
    int lo, hi;  // the programs it may choose
  } cases[] = {
      {"penalty: the last program", true, 40, 150, 5, 5},
      {"the shot inside the stretch: group A", false, 40, 150, 0, 1},
      {"the shot before the stretch: group B", false, 180, 150, 2, 4},
      {"rewound ten seconds at most: group B", false, 320, 1000, 2, 4},
  };
  for (const Case &k : cases) {
    std::set<int> chosen;
    for (int i = 0; i < 40; i++) {
      c.flags = k.penalty ? uint32_t(CHF_PENALTY) : 0u;
      m[0] = C - k.shotAgo;
      m[3] = C - k.restartAgo;
      ASSERT_GT(Replay_start(nullptr, -1), 0);
      Choreo_startReplayProgram();
      chosen.insert(Choreo_lastProgram());
      EXPECT_EQ(Replay_getPosition(), 399 - std::min(k.restartAgo, 300)) << k.name;
      Replay_stop(-1);
    }
    EXPECT_EQ(*chosen.begin(), k.lo) << k.name;
    EXPECT_EQ(*chosen.rbegin(), k.hi) << k.name;
  }
}

TEST_F(ReplayCode, ThreeBehindTheGoalScriptsGoByTheShotsSide)
{
  for (bool left : {false, true}) {
    std::set<int> chosen;
    for (int i = 0; i < 40; i++) {
      start({0, 2, 11});
      if (left)
        Choreo_state()->flags |= CHF_SHOT_LEFT;
      run();
      EXPECT_EQ(Choreo_state()->replayMode, 2);
      chosen.insert(Choreo_lastScript() - 2);  // modes 0 and 1 hold one script each
      Replay_stop(-1);
      Choreo_free();
    }
    EXPECT_EQ(chosen, (left ? std::set<int>{0, 2} : std::set<int>{0, 1})) << "left " << left;
  }
}

TEST(ReplayData, BadFilesAreRefused)
{
  const Bytes good = build({{11}}, {{11}}, {11});
  CamRepData d;
  std::string why;
  ASSERT_TRUE(CamRep_parse(good, &d, &why)) << why;
  EXPECT_EQ(d.shotPrograms, 1);
  EXPECT_EQ(d.otherPrograms, 2);
  // Every cut of the file is refused, none read past it.
  for (size_t n = 0; n < good.size(); n++) {
    const Bytes cut(good.begin(), good.begin() + long(n));
    EXPECT_FALSE(CamRep_parse(cut, &d, &why)) << n;
  }
  const auto patched = [&](size_t at, uint32_t v) {
    Bytes b = good;
    for (int i = 0; i < 4; i++)
      b[at + size_t(i)] = uint8_t(v >> (8 * i));
    return b;
  };
  // Programs at 12 + 8 x 3 = 36, three one-byte programs: part two at 39.
  struct Case {
    const char *name;
    Bytes bytes;
  } cases[] = {
      {"no shot program", build({}, {{11}}, {11})},
      {"no group B", build({{11}}, {}, {11})},
      {"a mode without scripts", build({{11}}, {{11}}, {11}, 0)},
      {"a program count past the file", patched(0, 0x7FFFFFFF)},
      {"a program size past the file", patched(12, 5000)},
      {"an empty program", patched(12, 0)},
      {"a script count past the file", patched(39, 900)},
      {"bytes after the last script", [&] {
         Bytes b = good;
         b.push_back(0);
         return b;
       }()},
      {"a frame group without commands", [&] {
         Bytes b = good;
         b[b.size() - 4] = 0;  // the last script's count
         return b;
       }()},
  };
  for (const Case &k : cases) {
    EXPECT_FALSE(CamRep_parse(k.bytes, &d, &why)) << k.name;
    EXPECT_FALSE(why.empty()) << k.name;
  }
}

} // namespace

namespace {

std::vector<int> heard;
void hear(int code, const void *) { heard.push_back(code); }

TEST_F(ReplayCode, TheSequencePlaysItsStretchAndEndsWithAFade)
{
  for (int code : {EV_REPLAY_REQUEST, EV_REPLAY_STARTED, EV_REPLAY_STOPPED, EV_SCREEN_FADE_OUT, EV_SCREEN_FADE_IN,
                   EV_SCENE_SEQUENCE_STEP})
    Event_subscribe(code, 4, hear);
  heard.clear();
  data = build({{10, 30, 11}}, {{11}}, {11});
  ASSERT_TRUE(Choreo_init(data.data(), 1, data.size()));
  ChoreoState &c = *Choreo_state();
  c.sequenceCount = 1;  // the caption timeline
  c.slots[0] = SequenceSlot{0, 0, 0x3, 0, SEQ_CAPTIONS, 1};
  Replay_marks()[3] = *Replay_tickCounter() - 100;
  Replay_marks()[0] = *Replay_tickCounter() - 50;
  Choreo_queueSequence(SEQ_REPLAY);
  EXPECT_TRUE(c.flags & CHF_REPLAY);
  EXPECT_EQ(Replay_getPosition(), 299);
  const auto replaying = [&] {
    for (int i = 0; i < c.sequenceCount; i++)
      if (c.slots[i].type == SEQ_REPLAY)
        return true;
    return false;
  };
  int ticks = 0;
  for (; ticks < 400 && replaying(); ticks++)
    Choreo_tick();
  // Thirty frames at one a tick, then the fade to black.
  EXPECT_GT(ticks, 30);
  EXPECT_LT(ticks, 60);
  EXPECT_FALSE(Replay_isRunning());
  EXPECT_FALSE(c.flags & CHF_REPLAY);
  EXPECT_EQ(heard, (std::vector<int>{EV_REPLAY_STARTED, EV_REPLAY_REQUEST, EV_SCREEN_FADE_OUT, EV_REPLAY_STOPPED,
                                     EV_SCENE_SEQUENCE_STEP}));
  // Black until the restart is set up; then the picture comes back.
  ticks = 0;
  for (; ticks < 100; ticks++)
    Choreo_tick();
  EXPECT_TRUE(c.flags & CHF_FADE);
  c.flags &= ~CHF_HOLD_DARK;
  for (; ticks < 200 && (c.flags & CHF_FADE); ticks++)
    Choreo_tick();
  EXPECT_EQ(heard.back(), EV_SCREEN_FADE_IN);
  EXPECT_EQ(c.sequenceCount, 1);
  Event_clearAll();
}

} // namespace
