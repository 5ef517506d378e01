// The presentation choreographer: the fade's timing and its resume at black,
// the restart cameras, skips, signals to slots that remove themselves, and a
// frozen choreographer.
#include "pc/source/match/ball.h"
#include "pc/source/match/event.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/present/choreo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Seen {
  int code;
  int32_t value;
};
std::vector<Seen> seen;
void note(int code, const void *payload)
{
  int32_t v = -1;
  if (payload)
    std::memcpy(&v, payload, 4);
  seen.push_back({code, v});
}

class Choreo : public testing::Test {
protected:
  void SetUp() override
  {
    Event_clearAll();
    for (int code : {EV_SCREEN_FADE_OUT, EV_SCREEN_FADE_IN, EV_MENU_REQUEST_PAUSE, EV_CHOREO_129})
      Event_subscribe(code, 4, note);
    seen.clear();
    Ball_clear();
    *Match_settings() = MatchSettings{};
    Match_clock()->periodIndex = 1;
    Match_clock()->periodKind = 1;
    Match_clock()->clockFlags = 0;
    Match_playState()->phase = 9;
    Referee_state()->resumeCount = 0;
    Choreo_free();
    Choreo_init(nullptr, 1);
    Choreo_periodStart();
    // The period start's own fade: run it out.
    state().flags &= ~(CHF_HOLD_DARK | CHF_SCENE_PENDING);
    ticks(40);
    seen.clear();
    Referee_state()->resumeCount = 0;
  }
  void TearDown() override
  {
    Choreo_free();
    Event_clearAll();
  }
  static ChoreoState &state() { return *Choreo_state(); }
  static void ticks(int n)
  {
    for (int i = 0; i < n; i++)
      Choreo_tick();
  }
  // Ticks until the flag clears; -1 when it stays set for 100 ticks.
  static int ticksUntilClear(uint32_t flag)
  {
    for (int i = 1; i <= 100; i++) {
      Choreo_tick();
      if (!(state().flags & flag))
        return i;
    }
    return -1;
  }
};

TEST_F(Choreo, AFadeGoesOutInFifteenIsBlackForEightAndResumesAtBlack)
{
  struct Case {
    const char *name;
    int matchKind;
    bool instant;
    int32_t limit;
    int outTicks;  // ticks until black
  } cases[] = {
      {"a plain fade", 0, false, 15, 13},
      {"the first fade of a match", 0, true, 0, 5},
      {"training", 1, false, 0, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Match_settings()->matchKind = c.matchKind;
    if (c.instant)
      state().flags |= CHF_INSTANT_FADE;
    state().flags |= CHF_RESUME_AFTER_FADE;
    state().resumeTicks = 7;
    seen.clear();
    Referee_state()->resumeCount = 0;
    EXPECT_EQ(Choreo_queueSequence(SEQ_FADE), 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, EV_SCREEN_FADE_OUT);
    EXPECT_EQ(seen[0].value, c.limit);
    EXPECT_FALSE(state().flags & CHF_INSTANT_FADE);
    // A new slot's first tick does not count; then the limit at 2 a tick,
    // then 8 time units of black.
    EXPECT_EQ(ticksUntilClear(CHF_FADING_OUT), c.outTicks);
    EXPECT_EQ(Referee_state()->resumeCount, 0);
    Choreo_tick();
    EXPECT_EQ(Referee_state()->resumeCount, 1);
    EXPECT_EQ(Referee_state()->resumeTicks[0], 7);
    const int in = ticksUntilClear(CHF_FADE);
    EXPECT_GT(in, 8);
    EXPECT_EQ(seen.back().code, EV_SCREEN_FADE_IN);
    EXPECT_EQ(seen.back().value, 15);
    EXPECT_EQ(state().flags & (CHF_FADE | CHF_FADE_ACTIVE | CHF_FADING_IN), 0u);
    EXPECT_EQ(state().sequenceCount, 1);  // the caption timeline
  }
}

TEST_F(Choreo, ASecondFadeWhileOneRunsIsIgnored)
{
  Choreo_queueSequence(SEQ_FADE);
  state().flags |= CHF_FINISH_AFTER_FADE | CHF_RESUME_AFTER_FADE;
  EXPECT_EQ(Choreo_queueSequence(SEQ_FADE), 1);
  EXPECT_EQ(state().sequenceCount, 2);
  ticksUntilClear(CHF_FADE);
  EXPECT_EQ(Referee_state()->resumeCount, 1);
  EXPECT_EQ(state().flags & (CHF_FINISH_AFTER_FADE | CHF_RESUME_AFTER_FADE), 0u);
}

TEST_F(Choreo, TheRestartCameraGoesByPhaseAndSide)
{
  struct Case {
    int phase;
    int32_t x, z;
    int end;
    int mode;
  } cases[] = {
      {1, 100, 0, 0, 4},  {1, -100, 0, 0, 5}, {2, 50, 0, 0, 8},  {2, -50, 0, 0, 9},  {3, 0, 900, 0, 6},
      {3, 0, -900, 0, 7}, {5, 0, 0, 1, 10},   {5, 0, 0, 0, 11},  {6, 0, 0, 0, 12},
  };
  for (const Case &c : cases) {
    Ball_record()->restartPoint = {c.x, 0, c.z};
    Match_playState()->restartTeamEnd = c.end;
    EXPECT_EQ(Choreo_restartCamera(c.phase), c.mode) << "phase " << c.phase << " x " << c.x << " z " << c.z;
  }
  state().flags &= ~CHF_PENALTY;
  EXPECT_EQ(Choreo_restartCamera(4), 12);
  EXPECT_TRUE(state().flags & CHF_PENALTY);
}

TEST_F(Choreo, ASkipDuringTheFadeOutOfASceneEndsItAtBlack)
{
  state().flags |= CHF_SCENE | CHF_SCENE_PENDING;
  Choreo_queueSequence(SEQ_SCENE);
  Choreo_queueSequence(SEQ_FADE);
  ASSERT_TRUE(state().flags & CHF_FADING_OUT);
  Choreo_onEvent(EV_CONTINUE_REQUESTED, nullptr);
  EXPECT_TRUE(state().flags & CHF_SKIP_AT_BLACK);
  ticksUntilClear(CHF_FADING_OUT);
  // The scene never became live: it was ended at black.
  EXPECT_FALSE(state().flags & CHF_SCENE);
  EXPECT_FALSE(state().flags & CHF_SKIP_AT_BLACK);
  for (int i = 0; i < state().sequenceCount; i++)
    EXPECT_NE(state().slots[i].type, SEQ_SCENE);
}

TEST_F(Choreo, ASkipOutsideAnyPresentationFreezesAndAsksForTheMenu)
{
  Choreo_onEvent(EV_CONTINUE_REQUESTED, nullptr);
  EXPECT_TRUE(state().flags & CHF_FROZEN);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().code, EV_MENU_REQUEST_PAUSE);
  // Frozen: a fade queued now does not advance until the menu closes.
  Choreo_queueSequence(SEQ_FADE);
  const uint32_t timer = state().slots[1].timer;
  ticks(10);
  EXPECT_EQ(state().slots[1].timer, timer);
  Choreo_onEvent(EV_MENU_CLOSED, nullptr);
  ticks(2);  // a new slot's first tick does not count
  EXPECT_GT(state().slots[1].timer, timer);
}

TEST_F(Choreo, EachWaitingSlotRunsOnceWhenOneRemovesItself)
{
  // A scene that is not prepared ends and removes itself at black; the
  // camera return waiting behind it must still run exactly once.
  state().flags |= CHF_SCENE;
  Choreo_queueSequence(SEQ_SCENE);
  Choreo_queueSequence(SEQ_CAMERA_RETURN);
  ChoreoState &c = state();
  ASSERT_EQ(c.sequenceCount, 3);
  c.slots[2].state = 40;  // a state that does nothing when run
  c.slots[2].awaited = SIG_BLACK;
  Choreo_signal(SIG_BLACK);
  ASSERT_EQ(c.sequenceCount, 2);
  EXPECT_EQ(c.slots[1].type, SEQ_CAMERA_RETURN);
  EXPECT_EQ(c.slots[1].state, SIG_BLACK);
  EXPECT_EQ(c.slots[1].awaited, 0);
}

TEST_F(Choreo, APeriodStartClearsTheStateAndFadesInstantlyOnlyAtTheMatchStart)
{
  struct Case {
    int periodIndex, periodKind;
    uint32_t flags, captions;
  } cases[] = {
      {0, 0, 0x22C00u | CHF_INSTANT_FADE, 0x180},
      {1, 1, 0x22C00u, 0x180},
      {0, 3, 0x22C00u, 0},
  };
  for (const Case &k : cases) {
    Match_clock()->periodIndex = k.periodIndex;
    Match_clock()->periodKind = k.periodKind;
    state().flags |= CHF_FROZEN | CHF_DOUBLES;
    Choreo_periodStart();
    // The fade has been queued and started: its own bits are on top.
    EXPECT_EQ(state().flags & ~(CHF_FADING_OUT | CHF_FADE | CHF_INSTANT_FADE), k.flags & ~CHF_INSTANT_FADE);
    EXPECT_EQ(state().captionFlags, k.captions);
    EXPECT_EQ(state().featuredTeam, 2);
    EXPECT_EQ(state().slots[0].type, SEQ_CAPTIONS);
    EXPECT_EQ(state().slots[1].type, SEQ_FADE);
    EXPECT_EQ(seen.back().value, k.flags & CHF_INSTANT_FADE ? 0 : 15);
  }
}

} // namespace
