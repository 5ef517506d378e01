// Set-play selection and launch on the real teams of the built database,
// stepped by the match itself: the button's variants and the launch moment,
// computer requests, long-throw routines, routine numbers outside the group,
// the cancel on a decision or a change of possession, the variant chosen by
// the restart's place, and the panel's view.
#include "tests/match/team_fixture.h"

#include "pc/source/match/calltrace.h"
#include "pc/source/match/setplay.h"

#include "tests/support/test_support.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

using teamtest::TeamTest;

constexpr int32_t ONE = 65536;

class SetPlaySelectTest : public TeamTest {
protected:
  void SetUp() override
  {
    TeamTest::SetUp();
    Match_step(2 * ONE, 2 * ONE);  // the stand-in referee's kick-off
    SetPlay_cancel(0);
    static const std::vector<uint8_t> archive = [] {
      std::ifstream f(tavotest::build_dir() + "/game/data/cmn/be/stplay.dti", std::ios::binary);
      return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }();
    SetPlay_loadScripts(archive.data(), archive.size());
    Match_clearTrace();
    Match_traceOn(true);
  }
  void TearDown() override
  {
    Match_traceOn(false);
    Match_clearTrace();
  }
  // A restart of the phase for team 0 with the ball at (x, z); the play
  // phase stays there while the match steps.
  static void restart(int phase, int32_t x, int32_t z)
  {
    Ball_record()->restartPoint = Point3{x, 0, z};
    MatchPlayState &p = *Match_playState();
    p.phase = p.pendingPhase = phase;
    p.previousPhase = phase;
  }
  // One match step (two ticks).
  static void step() { Match_step(2 * ONE, 2 * ONE); }
  static int launches() { return SetPlay_view().running ? 1 : 0; }
  // The group, routine and file variant of the running routine.
  static std::string lastEntry()
  {
    const SetPlaySelection &s = *SetPlay_selection();
    return std::to_string(s.group) + " " + std::to_string(s.scriptNumber) + " " + std::to_string(s.fileVariant);
  }
};

TEST_F(SetPlaySelectTest, ButtonPressesCycleAndLaunchAfterTheLastOrTheFirst)
{
  Match_settings()->teams[0].cornerRoutines[0] = 4;
  Match_settings()->teams[0].cornerRoutines[1] = 1;
  Match_settings()->teams[0].cornerRoutines[2] = 5;
  restart(PHASE_CORNER, 2000, 2800);
  const SetPlaySelection &s = *SetPlay_selection();
  const int expected[] = {0, 1, 2, 0};
  const int routines[] = {4, 1, 5, 4};
  for (int press = 0; press < 4; press++) {
    SetPlay_cycleVariant(0);
    EXPECT_EQ(s.variant, expected[press]);
    EXPECT_EQ(s.scriptNumber, routines[press]);
    for (int i = 0; i < 10; i++)
      step();  // 20 ticks between presses
  }
  EXPECT_EQ(s.state, SETPLAY_SELECTING);
  // The last press was at 60 ticks: the launch comes at 120.
  while (s.state == SETPLAY_SELECTING)
    step();
  EXPECT_EQ(s.timer, 120u);
  EXPECT_EQ(s.state, SETPLAY_RUNNING);
  EXPECT_EQ(launches(), 1);
  EXPECT_EQ(lastEntry(), "2 4 0");

  // Pressing on and on: three seconds after the first press at the latest.
  SetPlay_cancel(0);
  restart(PHASE_CORNER, 2000, 2800);
  SetPlay_cycleVariant(0);
  while (s.state == SETPLAY_SELECTING) {
    if (s.timer % 40 == 0)
      SetPlay_cycleVariant(0);
    step();
  }
  EXPECT_EQ(s.timer, 180u);
}

TEST_F(SetPlaySelectTest, RequestsRoutinesAndRefusals)
{
  const SetPlaySelection &s = *SetPlay_selection();
  struct Case {
    const char *name;
    int phase;
    int longThrow;
    int32_t freeKickRoutine;
    int variant, script;
  } cases[] = {
      {"a throw-in", PHASE_THROW_IN, 0, 0, 1, 1},
      {"a long throw", PHASE_THROW_IN, 1, 0, 2, 5},
      {"a free kick", PHASE_FREE_KICK, 0, 3, 1, 3},
      {"a routine number outside the group", PHASE_FREE_KICK, 0, 6, 1, -1},
      {"a negative routine number", PHASE_FREE_KICK, 0, -1, 1, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetPlay_cancel(0);
    Match_clearTrace();
    Match_settings()->teams[0].longThrow = c.longThrow;
    Match_settings()->teams[0].freeKickRoutines[1] = c.freeKickRoutine;
    restart(c.phase, -2000, 300);
    SetPlay_request(0, c.variant);
    EXPECT_EQ(s.scriptNumber, c.script);
    step();  // a computer request launches at the next step
    EXPECT_EQ(s.state, c.script >= 0 ? SETPLAY_RUNNING : SETPLAY_IDLE);
    EXPECT_EQ(launches(), c.script >= 0 ? 1 : 0);
  }
  // Refused while one runs, and in training without a match type.
  SetPlay_cancel(0);
  restart(PHASE_THROW_IN, -2000, 300);
  SetPlay_request(0, 0);
  step();
  ASSERT_TRUE(SetPlay_isRunning());
  SetPlay_request(1, 2);
  EXPECT_EQ(s.team, 0);
  SetPlay_cancel(0);
  Match_settings()->matchKind = 1;
  Match_clock()->typeWord = 0;
  SetPlay_request(0, 0);
  SetPlay_cycleVariant(0);
  EXPECT_EQ(s.state, SETPLAY_IDLE);
  Match_settings()->matchKind = 0;
  // A selection outside a restart ends.
  SetPlay_cycleVariant(0);
  Match_playState()->phase = PHASE_OPEN_PLAY;
  SetPlay_tick();
  EXPECT_EQ(s.state, SETPLAY_IDLE);
}

TEST_F(SetPlaySelectTest, FileVariantByThePlaceOfTheRestart)
{
  const PitchGeometry &g = *Pitch_geometry();
  Match_settings()->teams[0].freeKickRoutines[0] = 2;
  struct Case {
    const char *name;
    int phase;
    int32_t x, z;
    bool wall;
    int variant;
  } cases[] = {
      {"a throw-in deep in attack", PHASE_THROW_IN, -2000, g.length / 4 + 1, false, 0},
      {"a throw-in in midfield", PHASE_THROW_IN, -2000, g.length / 4, false, 1},
      {"a corner", PHASE_CORNER, 2000, 2800, false, 0},
      {"a free kick straight at goal", PHASE_FREE_KICK, 0, 0, false, 2},
      {"a free kick straight at goal with a wall", PHASE_FREE_KICK, 100, 1500, true, 3},
      {"a free kick from the side", PHASE_FREE_KICK, 1800, g.halfLength - 700, false, 0},
      {"a free kick from the side with a wall", PHASE_FREE_KICK, 1800, g.halfLength - 700, true, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetPlay_cancel(0);
    restart(c.phase, c.x, c.z);
    Match_playState()->matchFlags = c.wall ? Match_playState()->matchFlags | (1u << 21)
                                           : Match_playState()->matchFlags & ~(1u << 21);
    SetPlay_request(0, 0);
    step();
    ASSERT_TRUE(SetPlay_isRunning());
    EXPECT_EQ(SetPlay_selection()->fileVariant, c.variant);
  }
}

TEST_F(SetPlaySelectTest, CancelledByADecisionOrTheOtherTeamsBall)
{
  const SetPlaySelection &s = *SetPlay_selection();
  restart(PHASE_THROW_IN, -2000, 300);
  SetPlay_request(0, 1);
  step();
  ASSERT_TRUE(SetPlay_isRunning());
  EXPECT_NE(SetPlay_view().teamMask[0], 0u);
  SetPlay_onRefereeDecision();
  EXPECT_EQ(s.state, SETPLAY_IDLE);
  EXPECT_EQ(s.team, 2);
  EXPECT_FALSE(SetPlay_view().running);
  EXPECT_EQ(SetPlay_view().teamMask[0], 0u) << "its players are freed";
  EXPECT_FALSE(SetPlay_isReadyForKick());

  SetPlay_request(0, 1);
  step();
  ASSERT_TRUE(SetPlay_isRunning());
  Ball_record()->owner = player(0, 4);
  SetPlay_tick();
  EXPECT_TRUE(SetPlay_isRunning()) << "the own team's ball";
  Ball_record()->owner = player(1, 4);
  SetPlay_tick();
  EXPECT_FALSE(SetPlay_isRunning());
  Ball_record()->owner = nullptr;

  // Play stopping after it ran ends it too.
  SetPlay_request(0, 1);
  step();
  Match_playState()->previousPhase = PHASE_OPEN_PLAY;
  SetPlay_tick();
  EXPECT_FALSE(SetPlay_isRunning());
}

TEST_F(SetPlaySelectTest, ThePanelShowsTheVariant)
{
  restart(PHASE_CORNER, 2000, 2800);
  team(0).humanCount = 0;
  SetPlay_cycleVariant(0);
  EXPECT_EQ(SetPlay_getShownVariant(0), -1) << "a side without a human controller";
  team(0).humanCount = 1;
  SetPlay_cycleVariant(0);
  EXPECT_EQ(SetPlay_getShownVariant(0), 1);
  EXPECT_EQ(SetPlay_getShownVariant(1), -1);
  while (!SetPlay_isRunning())
    step();
  EXPECT_EQ(SetPlay_getShownVariant(0), 4);
  while (SetPlay_selection()->timer < 300)
    step();
  EXPECT_EQ(SetPlay_getShownVariant(0), 4) << "until 300 ticks after the selection began";
  step();
  EXPECT_EQ(SetPlay_getShownVariant(0), -1);
  team(0).humanCount = 0;
}

} // namespace
