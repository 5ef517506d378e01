// The action-state machine through the real teams: the switch's edge cases,
// the side effects of leaving and entering, forced restarts, the random draw
// on leaving free play, hook take-over, bounded nesting and refused codes.
#include "tests/match/behaviour_fixture.h"

#include "pc/source/players/control.h"

#include <vector>

namespace {

using behaviourtest::BehaviourTest;

class Action : public BehaviourTest {};

// What a switch leaves behind.
struct After {
  int32_t action, previous, step, timer, arg1, arg2;
};

After state(const PlayerObject *p)
{
  return {p->action, p->previousAction, p->actionStep, p->actionTimer, p->actionArg1, p->actionArg2};
}

TEST_F(Action, SwitchEdgeCases)
{
  struct Case {
    const char *name;
    int keeper;       // 1: the goalkeeper switches
    int32_t from;     // his state before
    uint32_t flags;   // set on him before
    int32_t code;
    int force;
    After want;       // step 7 / timer 9 / args 1, 2 survive an ignored switch
    uint64_t draws;   // match random draws made by the switch
  };
  const Case cases[] = {
      {"keeper asked to play guards", 1, ACTION_KEEPER_HOLD_BALL, 0, ACTION_PLAY, 0, {512, 513, 0, 0, 5, 6}, 0},
      {"outfield asked to guard guards", 0, ACTION_IDLE, 0, ACTION_KEEPER_GUARD, 0, {512, 0, 0, 0, 5, 6}, 0},
      {"same state without force", 0, ACTION_PLAY, 0, ACTION_PLAY, 0, {4, 0, 7, 9, 1, 2}, 0},
      {"same state forced restarts", 0, ACTION_PLAY, 0, ACTION_PLAY, 1, {4, 4, 0, 0, 5, 6}, 0},
      {"free play forced draws once", 0, ACTION_FREE_PLAY, 0, ACTION_FREE_PLAY, 1, {774, 774, 0, 0, 5, 6}, 1},
      {"leaving free play draws once", 0, ACTION_FREE_PLAY, 0, ACTION_CHASE_BALL, 0, {775, 774, 0, 0, 5, 6}, 1},
      {"entering free play draws none", 0, ACTION_PLAY, 0, ACTION_FREE_PLAY, 0, {774, 4, 0, 0, 5, 6}, 0},
      {"frozen player keeps his state", 0, ACTION_PLAY, PF_ACTION_LOCKED, ACTION_CHASE_BALL, 1, {4, 0, 7, 9, 1, 2}, 0},
      {"frozen player in free play draws none", 0, ACTION_FREE_PLAY, PF_ACTION_LOCKED, ACTION_PLAY, 1,
       {774, 0, 7, 9, 1, 2}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PlayerObject *p = player(0, c.keeper ? 0 : 5);
    p->flags &= ~PF_ACTION_LOCKED;
    Player_setAction(p, c.from, 0, 1, 1, 2);
    p->previousAction = 0;
    p->actionStep = 7;
    p->actionTimer = 9;
    p->flags |= c.flags;
    Match_resetDrawCount();
    Player_setAction(p, c.code, 0, c.force, 5, 6);
    const After got = state(p);
    EXPECT_EQ(got.action, c.want.action);
    EXPECT_EQ(got.previous, c.want.previous);
    EXPECT_EQ(got.step, c.want.step);
    EXPECT_EQ(got.timer, c.want.timer);
    EXPECT_EQ(got.arg1, c.want.arg1);
    EXPECT_EQ(got.arg2, c.want.arg2);
    EXPECT_EQ(Match_drawCount(), c.draws);
    p->flags &= ~PF_ACTION_LOCKED;
  }
  EXPECT_EQ(reports.count(), 0u);
}

// Every switch copies the entry's flags, installs its handler, drops the
// pending request's priority and sets the automatic facing and speed.
TEST_F(Action, SwitchStoresTheEntry)
{
  PlayerObject *p = player(1, 4);
  p->flags |= PF_ACTION_MARK | PF_NO_BODY_CONTACT;
  p->flags &= ~(PF_AUTO_FACE | PF_AUTO_SPEED);
  p->intentRaised = 1;
  p->intentCode = 0xE0000005u;
  p->actionScratch = 3;
  p->loco.runSpeed = 0x60000;
  p->loco.speedCap = 0x20000;
  Player_setAction(p, ACTION_FIRST_TIME, 0, 0, 0, 0);
  EXPECT_EQ(p->actionHandler, Action_firstTime);
  EXPECT_EQ(p->flags & (PF_ACTION_INTERRUPTIBLE | PF_NO_BODY_CONTACT), PF_NO_BODY_CONTACT);
  EXPECT_EQ(p->flags & (PF_AUTO_FACE | PF_AUTO_SPEED | PF_ACTION_MARK), PF_AUTO_FACE | PF_AUTO_SPEED);
  EXPECT_EQ(p->intentRaised, 0);
  EXPECT_EQ(p->intentCode, 5u);
  EXPECT_EQ(p->actionScratch, 0);
  EXPECT_EQ(p->loco.speedCap, 0x60000);
  Player_setAction(p, ACTION_SUPPORT_RUN, 0, 0, 0, 0);
  EXPECT_EQ(p->flags & (PF_ACTION_INTERRUPTIBLE | PF_NO_BODY_CONTACT), PF_ACTION_INTERRUPTIBLE);
  // Every code of the table has an entry; the groups hold 57 states.
  int states = 0;
  for (int g = 0; g < ACTION_GROUPS; g++)
    for (int i = 0; i < ActionTable[g].count; i++, states++)
      EXPECT_NE(ActionTable[g].entries[i].handler, nullptr) << g * 128 + i;
  EXPECT_EQ(states, ACTION_STATES);
}

// Leaving and entering: a forced ChaseBall releases the ball again, leaving
// SpecialKick clears the requested kick even into itself, ControlBall hands
// a human team's controller to the player unless the team has a reserved
// player; a player down gets up at a switch outside open play and booking.
TEST_F(Action, LeavingEnteringAndGettingUp)
{
  PlayerObject *p = player(0, 6);
  setPhase(PHASE_OPEN_PLAY);
  Player_setAction(p, ACTION_CHASE_BALL, 0, 0, 0, 0);
  placeBall(p->loco.posX, 0, p->loco.posZ, p);
  ASSERT_EQ(Ball_record()->owner, p);
  Player_setAction(p, ACTION_CHASE_BALL, 0, 1, 0, 0);
  EXPECT_EQ(Ball_record()->owner, nullptr);

  Player_setAction(p, ACTION_SPECIAL_KICK, 0, 0, 0, 0);
  p->kickKind = 12;
  Player_setAction(p, ACTION_SPECIAL_KICK, 0, 1, 0, 0);
  EXPECT_EQ(p->kickKind, -1);

  ControlState pad{};
  PlayerObject *mate = player(0, 9);
  TeamRecord &t = *Team_get(0);
  for (int reserved = 0; reserved < 2; reserved++) {
    SCOPED_TRACE(reserved);
    Player_setAction(p, ACTION_PLAY, 0, 0, 0, 0);
    p->control = nullptr;
    mate->control = &pad;
    pad.player = mate;
    t.humanCount = 1;
    t.committedPlayer = reserved ? mate : nullptr;
    Player_setAction(p, ACTION_CONTROL_BALL, 0, 0, 0, 0);
    EXPECT_EQ(p->control, reserved ? nullptr : &pad);
    mate->control = p->control = nullptr;
  }
  t.humanCount = 0;
  t.committedPlayer = nullptr;

  const struct {
    int phase;
    bool staysDown;
  } phases[] = {{PHASE_OPEN_PLAY, true}, {10, true}, {PHASE_THROW_IN, false}, {PHASE_KICK_OFF, false}};
  for (const auto &c : phases) {
    SCOPED_TRACE(c.phase);
    setPhase(c.phase);
    p->flags |= PF_DOWN;
    Player_setAction(p, ACTION_WAIT, 0, 1, 0, 0);
    EXPECT_EQ((p->flags & PF_DOWN) != 0, c.staysDown);
  }
}

// The reset: step -1 and the marks cleared even for a frozen player, whose
// state stays; on a player already at rest the step stays -1.
TEST_F(Action, ResetToTheRestState)
{
  PlayerObject *keeper = player(1, 0), *p = player(1, 3);
  setPhase(PHASE_OPEN_PLAY);
  Player_setAction(keeper, ACTION_KEEPER_HOLD_BALL, 0, 0, 0, 0);
  Player_resetAction(keeper);
  EXPECT_EQ(keeper->action, ACTION_KEEPER_GUARD);
  EXPECT_EQ(keeper->actionStep, 0);

  Player_setAction(p, ACTION_IDLE, 0, 0, 0, 0);
  p->actionStep = 4;
  Player_resetAction(p);
  EXPECT_EQ(p->action, ACTION_IDLE);
  EXPECT_EQ(p->actionStep, -1);

  Player_setAction(p, ACTION_CHASE_BALL, 0, 0, 0, 0);
  placeBall(p->loco.posX, 0, p->loco.posZ, p);
  p->flags |= PF_ACTION_LOCKED | PF_REPOSITIONING | PF_ACTION_MARK | PF_RESET_MARK;
  Player_resetAction(p);
  EXPECT_EQ(p->action, ACTION_CHASE_BALL);
  EXPECT_EQ(p->actionStep, -1);
  EXPECT_EQ(p->flags & (PF_REPOSITIONING | PF_ACTION_MARK | PF_RESET_MARK), 0u);
  EXPECT_EQ(Ball_record()->owner, nullptr);
  p->flags &= ~PF_ACTION_LOCKED;
}

int g_runs;
int g_hookResult;
void countingHandler(PlayerObject *) { g_runs++; }
int takeOverHook(PlayerObject *p, void *, int32_t, void **next, void **context)
{
  p->actionHandler = countingHandler;
  *next = reinterpret_cast<void *>(&takeOverHook);
  *context = nullptr;
  return g_hookResult;
}

// runNow runs the new handler at once unless the behaviour hook takes the
// player over (result 3).
TEST_F(Action, HookTakeOverSuppressesTheImmediateRun)
{
  const struct {
    int hookResult, runNow, runs, hookState;
  } cases[] = {{0, 1, 1, 2}, {3, 1, 0, 2}, {0, 0, 0, 2}, {2, 1, 1, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.hookResult * 10 + c.runNow);
    PlayerObject *p = player(0, 7);
    Player_removeHook(p);
    Player_setAction(p, ACTION_PLAY, 0, 0, 0, 0);
    ASSERT_EQ(Player_installHook(p, takeOverHook, nullptr, nullptr, 0), 1);
    g_runs = 0;
    g_hookResult = c.hookResult;
    Player_setAction(p, ACTION_WAIT, c.runNow, 1, 0, 0);
    EXPECT_EQ(g_runs, c.runs);
    EXPECT_EQ((p->flags & PF_HOOK_STATE) >> 4, uint32_t(c.hookState));
    Player_removeHook(p);
  }
}

// A handler that switches again at once, without end: the nesting stops at
// its bound, the run is put off and counted, and the player keeps a handler
// for his next update.
void reswitchHandler(PlayerObject *p)
{
  g_runs++;
  Player_setAction(p, p->action == ACTION_WAIT ? ACTION_IDLE : ACTION_WAIT, 1, 0, 0, 0);
}
int reswitchHook(PlayerObject *p, void *, int32_t, void **, void **)
{
  p->actionHandler = reswitchHandler;
  return 0;
}

TEST_F(Action, NestedImmediateRunsAreBounded)
{
  PlayerObject *p = player(1, 8);
  Player_setAction(p, ACTION_PLAY, 0, 0, 0, 0);
  ASSERT_EQ(Player_installHook(p, reswitchHook, nullptr, nullptr, 0), 1);
  g_runs = 0;
  Player_setAction(p, ACTION_WAIT, 1, 0, 0, 0);
  EXPECT_EQ(g_runs, ACTION_MAX_NESTING);
  EXPECT_EQ(Action_stats().deepestNesting, ACTION_MAX_NESTING);
  EXPECT_EQ(Action_stats().deferredRuns, 1);
  EXPECT_EQ(p->actionHandler, reswitchHandler);
  Player_removeHook(p);
}

// A code outside the table is refused with a report and changes nothing.
TEST_F(Action, CodesOutsideTheTableAreRefused)
{
  PlayerObject *p = player(0, 4);
  Player_setAction(p, ACTION_PLAY, 0, 1, 3, 4);
  const int32_t bad[] = {5, 127, 131, 257, 399, 522, 643, 779, 900, 1026, 1155, 1280, -1, 0x7FFFFFFF};
  for (int32_t code : bad) {
    SCOPED_TRACE(code);
    reports.clear();
    Player_setAction(p, code, 1, 1, 8, 9);
    EXPECT_TRUE(reports.has("Player_setAction - BAD ACTION CODE"));
    EXPECT_EQ(p->action, ACTION_PLAY);
    EXPECT_EQ(p->actionArg1, 3);
    EXPECT_EQ(p->actionHandler, Action_play);
  }
  EXPECT_EQ(Action_stats().refusedCodes, int32_t(sizeof bad / sizeof *bad));
}

} // namespace
