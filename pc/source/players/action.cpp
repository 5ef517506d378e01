// The action-state machine; see the header.
#include "pc/source/players/action.h"

#include "mosk/pc/sys.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/team.h"
#include "pc/source/players/ai.h"
#include "pc/source/players/keeper.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/player.h"
#include "pc/source/players/teamai.h"

namespace {

// Looks up numeric action codes in a table of handlers and switches players between the states
// they name. The upper bits of a code pick a group, the low seven a row in it. Player_setAction
// first refuses what cannot run, then does the leaving and entering work while the old code still
// stands, then installs flags and handler, and last may run the handler inside the call. Such a
// handler can switch again, so one depth counter shared by all players bounds the recursion.
// Player_resetAction goes through the same switch.
constexpr uint32_t I = ACTION_INTERRUPTIBLE;
constexpr uint32_t N = ACTION_NO_BODY_CONTACT;

// The place of a row is its code: row 3 here is code 3, row 3 of the restarts is 384 + 3 = 387. A
// row inserted in the middle shifts every code after it in that group, so the enum in the header
// must move with it.
const ActionEntry kBasic[] = {
    {Action_idle, I},      // 0
    {Action_wait, I},      // 1
    {Action_none, I},      // 2
    {Action_position, I},  // 3
    {Action_play, I},      // 4
};

const ActionEntry kFalls[] = {
    {ActionStandin_fall, 0},     // 128
    {ActionStandin_dive, 0},     // 129
    {ActionStandin_injured, 0},  // 130
};

const ActionEntry kTackle[] = {
    {Action_tackle, 0},  // 256
};

// Codes that share a handler stay distinct in player->action, which is where such a handler can
// tell a corner (387) from a free kick (388).
const ActionEntry kRestarts[] = {
    {Action_kickOffTaker, 0},    // 384
    {Action_kickOffPartner, 0},  // 385
    {Action_throwInTaker, 0},    // 386
    {Action_setPieceTaker, 0},   // 387 corner
    {Action_setPieceTaker, 0},   // 388 free kick
    {Action_penaltyTaker, 0},    // 389
    {Action_goalKickTaker, 0},   // 390
    {Action_penaltyTaker, 0},    // 391 shoot-out
    {Action_stoppageWalk, 0},    // 392
    {Action_setPieceTaker, 0},   // 393
    {Action_wallPlayer, 0},      // 394
    {Action_celebrate, 0},       // 395
    {Action_stoppageWalk, 0},    // 396
    {Action_stoppageWalk, 0},    // 397
    {Action_confront, I},        // 398
};

const ActionEntry kKeeper[] = {
    {Keeper_guard, I},          // 512
    {Keeper_holdBall, 0},       // 513
    {Keeper_freeKickGuard, 0},  // 514
    {Keeper_penaltyGuard, 0},   // 515
    {Keeper_intercept, 0},      // 516
    {Keeper_closeDown, 0},      // 517
    {Keeper_dive, N},           // 518
    {Keeper_pickUp, 0},         // 519
    {Keeper_claim, 0},          // 520
    {Keeper_shotSave, 0},       // 521
};

const ActionEntry kMarking[] = {
    {Action_jockey, I},        // 640
    {Action_markOpponent, I},  // 641
    {Action_press, I},         // 642
};

const ActionEntry kOpenPlay[] = {
    {Action_kickBall, 0},      // 768
    {Action_aerialBall, 0},    // 769
    {Action_runForPass, 0},    // 770
    {Action_firstTime, N},     // 771
    {Action_meetBall, 0},      // 772
    {Action_controlBall, N},   // 773
    {Action_freePlay, I},      // 774
    {Action_chaseBall, I},     // 775
    {Action_approachKick, 0},  // 776
    {Action_supportRun, I},    // 777
    {Action_sidestep, I},      // 778
};

const ActionEntry kManoeuvres[] = {
    {TeamAi_stepUp, 0},        // 896
    {TeamAi_coverCornerA, 0},  // 897
    {TeamAi_coverCornerB, 0},  // 898
    {TeamAi_doubleTeam, 0},    // 899
};

const ActionEntry kSpecialKicks[] = {
    {Kick_special, 0},  // 1024
    {Kick_toChase, 0},  // 1025
};

const ActionEntry kScripts[] = {
    {ActionStandin_scriptMove, 0},      // 1152
    {ActionStandin_scriptHold, 0},      // 1153
    {ActionStandin_scriptDropBall, 0},  // 1154
};

// The count comes from the array itself, so the bound that Action_entry tests follows when a row
// is added.
template <size_t n> constexpr ActionGroup group(const ActionEntry (&entries)[n]) { return {entries, int32_t(n)}; }

struct ActionModule {
  int32_t depth;  // handler runs under way inside switches
  ActionStats stats;
};
ActionModule am;

constexpr int kPhaseOpenPlay = 9;
constexpr int kPhaseBooking = 10;
constexpr int32_t kAnimInjuredOnGround = 27;
constexpr int32_t kAnimGetUp = 28;
constexpr uint32_t kRequestPriority = 0xE0000000u;

} // namespace

// The order must follow code >> 7: kTackle stands third because 256 >> 7 is 2.
const ActionGroup ActionTable[ACTION_GROUPS] = {
    group(kBasic),   group(kFalls),    group(kTackle),      group(kRestarts),      group(kKeeper),
    group(kMarking), group(kOpenPlay), group(kManoeuvres), group(kSpecialKicks), group(kScripts),
};

// The sum counts rows: 5 + 3 + 1 + 15 + 10 + 3 + 11 + 4 + 2 + 3 = 57. The order of groups and rows
// is not part of the test and has to be kept by hand.
static_assert(sizeof kBasic / sizeof *kBasic + sizeof kFalls / sizeof *kFalls + sizeof kTackle / sizeof *kTackle +
                      sizeof kRestarts / sizeof *kRestarts + sizeof kKeeper / sizeof *kKeeper +
                      sizeof kMarking / sizeof *kMarking + sizeof kOpenPlay / sizeof *kOpenPlay +
                      sizeof kManoeuvres / sizeof *kManoeuvres + sizeof kSpecialKicks / sizeof *kSpecialKicks +
                      sizeof kScripts / sizeof *kScripts ==
                  ACTION_STATES,
              "the table holds every state once");

// Code 775 gives group 6 and index 7, the chase row; code 131 gives group 1 and index 3, which is
// past its three falls and yields null.
const ActionEntry *Action_entry(int32_t code)
{
  // A negative code must go first: -1 >> 7 is -1, which would pass the upper bound and index in
  // front of the table.
  if (code < 0)
    return nullptr;
  const int32_t g = code >> 7, i = code & 127;
  if (g >= ACTION_GROUPS || i >= ActionTable[g].count)
    return nullptr;
  return &ActionTable[g].entries[i];
}

void Player_setAction(PlayerObject *player, int32_t code, int runNow, int force, int32_t arg1, int32_t arg2)
{
  // Tested before everything else, so not even force moves a locked player.
  if (player->flags & PF_ACTION_LOCKED)
    return;
  // Done before the comparison with the old code, so asking a keeper already on guard for Play
  // counts as no change.
  if (player->indexInTeam == 0 && code == ACTION_PLAY)
    code = ACTION_KEEPER_GUARD;
  const int32_t old = player->action;
  // An unforced request for the current state leaves its step words and timer alone, so repeating
  // it does not restart the state.
  if (code == old && !force)
    return;
  // A code outside the table would index past its group: refuse it before
  // anything changes.
  const ActionEntry *entry = Action_entry(code);
  if (!entry) {
    am.stats.refusedCodes++;
    SYS_errorhook("Player_setAction - BAD ACTION CODE %d\n", code);
    return;
  }
  // Leaving.
  if (old == ACTION_FREE_PLAY)
    Ai_resetOnBallPlan();
  else if (old == ACTION_SPECIAL_KICK)
    player->kickKind = -1;
  // Entering, while he still carries the old code.
  if (code == ACTION_CHASE_BALL) {
    Ball_releaseOwner(player);
  } else if (code == ACTION_CONTROL_BALL && player->team && player->team->humanCount > 0 &&
             !player->team->committedPlayer) {
    Team_grabHumanControl(player, nullptr, 0);
  }
  // Getting up, outside open play and booking.
  const int32_t phase = Match_playState()->phase;
  if ((player->flags & PF_DOWN) && phase != kPhaseOpenPlay && phase != kPhaseBooking) {
    // Just the injured pose needs the get-up animation, but the down flag is dropped with or
    // without it. In the two excepted phases the flag survives the switch.
    if (Player_currentAnimId(player) == kAnimInjuredOnGround)
      Animate_play(&player->anim, kAnimGetUp, nullptr, player->loco.heading);
    player->flags &= ~PF_DOWN;
  }
  // All state words are reset before the hook and the handler run, so a new handler starts at step
  // 0 with its own arguments and a timer of 0.
  player->action = code;
  player->previousAction = old;
  player->actionScratch = 0;
  player->actionStep = 0;
  player->flags &= ~PF_ACTION_MARK;
  player->actionArg1 = arg1;
  player->actionArg2 = arg2;
  player->actionTimer = 0;
  // Both bits are cleared first, so nothing carries over from the former state; code 518, for
  // example, ends up with the contact bit alone.
  player->flags &= ~(PF_ACTION_INTERRUPTIBLE | PF_NO_BODY_CONTACT);
  if (entry->flags & ACTION_INTERRUPTIBLE)
    player->flags |= PF_ACTION_INTERRUPTIBLE;
  if (entry->flags & ACTION_NO_BODY_CONTACT)
    player->flags |= PF_NO_BODY_CONTACT;
  player->actionHandler = entry->handler;
  // Ends a speed cap left by the former state. It comes before the handler runs, so a cap set
  // there lasts.
  player->loco.speedCap = player->loco.runSpeed;
  player->intentRaised = 0;
  player->intentCode &= ~kRequestPriority;
  player->flags |= PF_AUTO_FACE | PF_AUTO_SPEED;
  // A hook that returns 0 suppresses the immediate run, but the switch itself stands.
  if (!Player_runHook(player))
    return;
  // The handler is read from the player, not from the table entry, so a change made to it during
  // the hook counts.
  if (!runNow || !player->actionHandler)
    return;
  // Handlers run at once may switch again; past the bound the handler waits
  // for the player's next update, which runs it anyway.
  if (am.depth >= ACTION_MAX_NESTING) {
    am.stats.deferredRuns++;
    return;
  }
  am.depth++;
  if (am.depth > am.stats.deepestNesting)
    am.stats.deepestNesting = am.depth;
  // The handler may have switched him on by the time it returns, so a caller that passes runNow
  // cannot assume he is still in the state it asked for.
  player->actionHandler(player);
  am.depth--;
}

void Player_resetAction(PlayerObject *player)
{
  // The switch below sets the step to 0, but it returns early for a player already at rest or
  // locked. He then keeps -1, and the cleared marks, the speed cap and the ball release still
  // apply to him.
  player->actionStep = -1;
  player->flags &= ~(PF_REPOSITIONING | PF_ACTION_MARK | PF_RESET_MARK);
  player->loco.speedCap = player->loco.runSpeed;
  Ball_releaseOwner(player);
  Player_setAction(player, player->indexInTeam == 0 ? ACTION_PLAY : ACTION_IDLE, 0, 0, 0, 0);
}

const ActionStats &Action_stats() { return am.stats; }
// Leaves am.depth alone, so a reset from inside a running handler does not upset the nesting
// count.
void Action_resetStats() { am.stats = ActionStats{}; }
