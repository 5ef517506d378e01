// The presentation choreographer; see the header.
#include "pc/source/present/choreo.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/outcome.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/training.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/team.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/player.h"
#include "pc/source/present/camera.h"
#include "pc/source/present/replay.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Exists from Choreo_init to Choreo_free. Whether it is null also decides how Choreo_onEvent
// behaves: without a block, events go to withoutPresentation and no sequence runs.
std::unique_ptr<ChoreoState> s_state;
const void *s_byteCode = nullptr;
// 1 between EV_REPLAY_STARTED and EV_REPLAY_STOPPED. It lives outside ChoreoState, so the reset in
// Choreo_periodStart does not clear it.
int s_nameHold = 0;
ChoreoState s_spare{};  // answers the queries while no block exists

// Do not keep this reference across Choreo_init or Choreo_free: the block it names may be replaced
// or destroyed. Anything written while no block exists lands in the spare and is not carried into
// a later block.
ChoreoState &cs() { return s_state ? *s_state : s_spare; }

int gameMode() { return Match_settings()->matchKind; }
bool training() { return gameMode() == 1; }
bool shootout() { return Match_clock()->periodKind == 3; }
bool periodEnded() { return (Match_clock()->clockFlags & CLOCK_PERIOD_ENDED) != 0; }
int phase() { return Match_playState()->phase; }
// The settings' switches (the option bits): bit 0 card highlights, bit 4
// goal replays, bit 5 all scenes.
bool goalReplays() { return (Match_settings()->optionBits & 0x10) != 0; }

// Bit 0x800 of the match flags. runScene sets it when a scene begins to close and clears it at the
// next black; Choreo_periodStart also clears it, so a new period starts without it.
void setPresentation(bool on)
{
  uint32_t &f = Match_playState()->matchFlags;
  f = on ? f | 0x800u : f & ~0x800u;
}

// Every figure: the referee and the players of both teams.
template <typename F> void eachFigure(F f)
{
  // A null team, a null player or an index from 11 up is skipped, so f gets valid references only.
  // The referee comes last and is visited even when both teams are absent.
  for (int t = 0; t < 2; t++) {
    TeamRecord *team = Team_get(t);
    for (int i = 0; team && i < team->playerCount && i < 11; i++)
      if (PlayerObject *p = team->players[i])
        f(p->anim, p->loco);
  }
  RefereeState &r = *Referee_state();
  f(r.figureAnim, r.figureLoco);
}

// These return 1 when the slot is finished for this tick and 0 when it removed itself. The caller
// must then look at the same index again, because the next slot has moved down into it.
int32_t runFade(int slot);
int32_t runScene(int slot);
int32_t runCameraReturn(int slot);
int32_t runPeriodEnd(int slot);
int32_t runBankUnload(int slot);

} // namespace

// Returns 1 when a new block was opened and 0 when one already exists. Data that is null or fails
// the fixup is forgotten, but the block is still created, so a result of 1 does not mean that the
// data was accepted.
int Choreo_init(const void *data, int, size_t size)
{
  s_byteCode = data;
  if (s_state)
    return 0;
  std::string why;
  if (!data || !Choreo_fixupData({static_cast<const uint8_t *>(data), size}, &why))
    Choreo_forgetData();
  s_state = std::make_unique<ChoreoState>();
  return 1;
}

void Choreo_forgetSceneTable();
void Choreo_free()
{
  s_state.reset();
  s_byteCode = nullptr;
  Choreo_forgetData();
  Choreo_forgetSceneTable();
}

int Choreo_activeFlags() { return int(cs().flags); }

ChoreoState *Choreo_state() { return &cs(); }
int Choreo_nameHold() { return s_nameHold; }

void Choreo_tick()
{
  Match_traceCall("Choreo_tick");
  ChoreoState &c = cs();
  if (c.flags & CHF_FROZEN)
    return;
  // The index only advances on a result of 1. When a slot removes itself, the following one takes
  // its index and would miss this tick if i moved on.
  for (int i = 0; i < c.sequenceCount;) {
    c.currentSequence = uint16_t(i);
    SequenceSlot &s = c.slots[i];
    // Bit 0x2 marks a slot that was just queued. Its first tick only clears the bit, so time
    // starts counting one tick later: a timer of 0 stays 0, then goes 2, 4, 6.
    if (s.slotFlags & 0x2)
      s.slotFlags &= ~0x2;
    else
      s.timer += 2;  // the tick's match time step
    if (Choreo_runSequence(i, s.type))
      i++;
  }
}

// Keeps at most one slot of each type, which Choreo_signal and onSkip rely on when they find a
// slot again by its type. Returns 0 when the sequence was taken in, and 1 when the type is already
// queued or no slot is free.
int Choreo_queueSequence(int type)
{
  ChoreoState &c = cs();
  for (int i = 0; i < c.sequenceCount; i++)
    if (c.slots[i].type == type)
      return 1;
  if (c.sequenceCount >= CHOREO_SLOTS)
    return 1;
  const int i = c.sequenceCount++;
  c.slots[i] = SequenceSlot{0, 0, 0x3, 0, uint16_t(type), 1};
  c.currentSequence = uint16_t(i);
  // The first state runs at once; a slot removed by it is not run again.
  while (i < c.sequenceCount && c.slots[i].type == type && !Choreo_runSequence(i, type)) {
  }
  return 0;
}

// The signal number becomes the slot's new state, so the SIG_ values double as case labels in
// functions such as runScene. Signal 0 wakes nobody, because an awaited value of 0 means that the
// slot waits for nothing.
void Choreo_signal(int signal)
{
  ChoreoState &c = cs();
  // Each waiting slot runs once, even when an earlier one removes itself and
  // moves the later slots down: the waiting slots are taken first.
  uint16_t waiting[CHOREO_SLOTS];
  int n = 0;
  for (int i = 0; i < c.sequenceCount; i++)
    if (c.slots[i].awaited == signal && signal != 0)
      waiting[n++] = c.slots[i].type;
  // Slots are looked up by type again because a removal shifts the indices. The awaited test is
  // repeated because an earlier sequence may have changed what this one waits for; a slot that is
  // gone is simply not found.
  for (int k = 0; k < n; k++)
    for (int i = 0; i < c.sequenceCount; i++)
      if (c.slots[i].type == waiting[k] && c.slots[i].awaited == signal) {
        c.slots[i].state = uint16_t(signal);
        // Cleared before the run, so that the sequence can ask for its next signal inside it
        // without losing that request.
        c.slots[i].awaited = 0;
        c.currentSequence = uint16_t(i);
        Choreo_runSequence(i, waiting[k]);
        break;
      }
}

int Choreo_runSequence(int slot, int type)
{
  switch (type) {
  case SEQ_SCENE:
    return runScene(slot);
  case SEQ_FADE:
    return runFade(slot);
  case SEQ_CAMERA_RETURN:
    return runCameraReturn(slot);
  case SEQ_REPLAY:
    return Choreo_runReplaySequence(slot);
  case SEQ_PERIOD_END:
    return runPeriodEnd(slot);
  case SEQ_BANK_UNLOAD:
    return runBankUnload(slot);
  case SEQ_CAPTIONS:
    return Caption_runTimeline(slot);
  // An unknown type must give 1: with 0, Choreo_tick would run the same slot for ever.
  default:
    return 1;
  }
}

// Closes the gap by moving the later slots down. A reference to c.slots[slot] held by the caller
// names the next sequence afterwards, so a run function must not touch its own slot after this
// call.
void Choreo_removeSequence(int slot)
{
  ChoreoState &c = cs();
  if (slot < 0 || slot >= c.sequenceCount)
    return;
  c.sequenceCount--;
  for (int i = slot; i < CHOREO_SLOTS - 1; i++)
    c.slots[i] = c.slots[i + 1];
  c.slots[CHOREO_SLOTS - 1] = SequenceSlot{};
}

void Choreo_startScene(int situation, int how)
{
  // A refused request (-1) leaves the flags alone, and Choreo_afterStoppage reads CHF_SCENE right
  // afterwards to learn the outcome. CHF_SCENE_PENDING keeps runFade in state 14 until runScene
  // has started and clears it.
  if (CutScene_request(situation, 1, how) != -1)
    cs().flags |= CHF_SCENE | CHF_SCENE_PENDING;
}

void Choreo_announceStage(int stage)
{
  const int32_t s = stage;
  Event_broadcast(EV_SCENE_AUDIO_CUE, &s, 4);
}

int Choreo_getFeaturedTeam() { return cs().featuredTeam; }
void Choreo_getSubstitutionScene(SubstitutionScene *out) { *out = cs().subScene; }

namespace {
// The three identity fields of a player: his database record, his squad
// entry and his place in the squad (which gives his shirt).
void identityOf(const PlayerObject *p, uintptr_t *a, uintptr_t *b, uintptr_t *c)
{
  *a = reinterpret_cast<uintptr_t>(p->playerData);
  *b = reinterpret_cast<uintptr_t>(p->squadMember);
  *c = uintptr_t(uint32_t(p->squadIndex));
}
void giveIdentity(PlayerObject *p, uintptr_t a, uintptr_t b, uintptr_t c)
{
  p->playerData = reinterpret_cast<PlayerData *>(a);
  p->squadMember = reinterpret_cast<const PlayerInfo *>(b);
  p->squadIndex = int32_t(uint32_t(c));
}
// Bit 4 of sideAndPages holds the team, so 0x11 means team 1. A slot of -1, the mark for an unused
// double, gives null.
PlayerObject *sidePlayer(int slot)
{
  const SubstitutionScene &s = cs().subScene;
  TeamRecord *t = Team_get(s.sideAndPages >> 4 & 1);
  return t && slot >= 0 && slot < 11 ? t->players[slot] : nullptr;
}
} // namespace

// Lends the identities of the leaving players to team-mates still on the pitch, who play them in
// the substitution scene. onSubstitutionsOver must have filled doubles[] first, since the
// team-mates' own identities are kept only there. CHF_DOUBLES records that a restore is owed.
void Choreo_dressDoubles()
{
  ChoreoState &c = cs();
  SubstitutionScene &s = c.subScene;
  if (!s.count)
    return;
  for (int k = 0; k < s.count && k < 2; k++)
    if (PlayerObject *p = sidePlayer(s.doubles[k].slot))
      giveIdentity(p, s.leaving[k].a, s.leaving[k].b, s.leaving[k].c);
  c.flags |= CHF_DOUBLES;
}

// Undoes Choreo_dressDoubles and does nothing when no doubles are dressed, so a second call is
// harmless. The side in sideAndPages and the double slots must not change between the two calls,
// or other players would get the saved identities.
void Choreo_restoreDoubles()
{
  ChoreoState &c = cs();
  if (!(c.flags & CHF_DOUBLES))
    return;
  c.flags &= ~CHF_DOUBLES;
  SubstitutionScene &s = c.subScene;
  if (!s.count)
    return;
  for (int k = 0; k < s.count && k < 2; k++)
    if (PlayerObject *p = sidePlayer(s.doubles[k].slot))
      giveIdentity(p, s.doubles[k].a, s.doubles[k].b, s.doubles[k].c);
  s.count = 0;
}

// Work that belongs under a black screen: runFade calls it in state 15. A period that ended in
// phase 13 is left out of the first part, because the goal and its replay may still have to be
// shown with the figures in place.
void Choreo_afterScene()
{
  Match_clearScriptedHold();
  if (periodEnded() && phase() != 13) {
    Camera_setMode(14, 1);
    Choreo_announceStage(2);
    // Puts all figures on one spot away from the centre, out of the way of the period-end picture.
    eachFigure([](AnimController &, LocoRecord &l) {
      const Point3 off{14000, 0, 14000};
      Loco_placeStanding(&l, &off, nullptr);
    });
    // Queued while the fade is usually still running; runPeriodEnd stays in its first state until
    // CHF_FADE is gone.
    Choreo_queueSequence(SEQ_PERIOD_END);
    Caption_request(18, nullptr);
    Caption_update();
  }
  eachFigure([](AnimController &a, LocoRecord &l) { Animate_play(&a, 321, nullptr, l.heading); });
}

// Runs at black and leaves its orders for the fade in flags: state 15 reads CHF_FINISH_AFTER_FADE
// and CHF_RESUME_AFTER_FADE, state 16 reads CHF_HOLD_DARK and CHF_REPLAY_AFTER_FADE.
void Choreo_endScene()
{
  ChoreoState &c = cs();
  Match_clearScriptedHold();
  c.flags &= ~(CHF_SCENE | CHF_SCENE_PENDING | CHF_SKIP_AT_BLACK | CHF_SUB_SCENE);
  c.flags |= CHF_HOLD_DARK | CHF_RESUME_AFTER_FADE | CHF_FINISH_AFTER_FADE;
  Caption_flush();
  if (c.flags & CHF_DOUBLES)
    Choreo_restoreDoubles();
  // In phase 13 with replays on, the hold and the resume are dropped so that the fade can go on to
  // the replay. For any other ended period the hold must go too: runPeriodEnd waits for the fade
  // to finish, and a held fade would never finish.
  if (phase() == 13) {
    if (goalReplays() && !shootout()) {
      c.flags |= CHF_REPLAY_AFTER_FADE;
      c.flags &= ~(CHF_HOLD_DARK | CHF_RESUME_AFTER_FADE);
    }
    if (periodEnded())
      c.flags |= CHF_DECIDING_GOAL;
  } else if (periodEnded())
    c.flags &= ~CHF_HOLD_DARK;
}

namespace {

// runScene has no case for this state, so a waiting slot idles in its default branch until
// Choreo_signal or onSkip writes another state. The 12 in runFade is a separate use, the short
// hold at black.
enum { WAIT = 12 };

void awaitSignal(SequenceSlot &s, int signal)
{
  s.state = WAIT;
  s.awaited = uint16_t(signal);
}

// The states run 1, 14 (going dark), 12 (short black), 15 (work at black), 16 (held dark), 3, 13
// (coming back). With 2 units a tick, a limit of 15 is met at 16, the eighth counted tick, and a
// test for more than 7 passes at 8, the fourth.
int32_t runFade(int slot)
{
  ChoreoState &c = cs();
  SequenceSlot &s = c.slots[slot];
  switch (s.state) {
  case 1: {
    c.flags |= CHF_FADING_OUT | CHF_FADE | CHF_FADE_ACTIVE;
    // Bit 0x4 takes the slot out of onSkip's list, so a fade cannot be pushed into the skip state.
    s.slotFlags |= 0x4;
    s.timer = 0;
    s.limit = 15;
    // The instant flag serves one fade only. With a limit of 0, state 14 passes on its first run
    // unless a scene is still pending.
    if ((c.flags & CHF_INSTANT_FADE) || training()) {
      s.limit = 0;
      c.flags &= ~CHF_INSTANT_FADE;
    }
    s.state = 14;
    const int32_t limit = int32_t(s.limit);
    Event_broadcast(EV_SCREEN_FADE_OUT, &limit, 4);
    return 1;
  }
  case 14:
    // Time alone is not enough: the screen stays dark until a requested scene has started its
    // sequence or has been given up.
    if (!(c.flags & CHF_SCENE_PENDING) && s.timer >= s.limit) {
      s.state = 12;
      s.timer = 0;
    }
    return 1;
  case 12:
    if (s.timer > 7) {
      c.flags &= ~CHF_FADING_OUT;
      // State and timer are set before the signal, because the woken scene may remove its own slot
      // and move this fade down. After that, s may name another sequence.
      s.state = 15;
      s.timer = 0;
      Choreo_signal(SIG_BLACK);
    }
    return 1;
  case 15:
    // The scene is finished before the match resumes, so that figures and camera are already
    // placed when play is released.
    if (c.flags & CHF_FINISH_AFTER_FADE) {
      c.flags &= ~CHF_FINISH_AFTER_FADE;
      Choreo_afterScene();
    }
    if (c.flags & CHF_RESUME_AFTER_FADE) {
      c.flags &= ~CHF_RESUME_AFTER_FADE;
      // After an ended period outside phase 13, runPeriodEnd queues the resume itself; one here
      // would release the flow before its menu and caption.
      if (!periodEnded() || phase() == 13)
        Referee_queueResume(int32_t(c.resumeTicks));
    }
    s.state = 16;
    return 1;
  case 16:
    // The normal release of the hold is onRestartSetUp. A replay is queued while the screen is
    // still dark, just before the fade-in starts.
    if (s.timer > 7 && !(c.flags & CHF_HOLD_DARK)) {
      if (c.flags & CHF_REPLAY_AFTER_FADE)
        Choreo_queueSequence(SEQ_REPLAY);
      s.state = 3;
    }
    return 1;
  case 3: {
    c.flags |= CHF_FADING_IN;
    s.state = 13;
    s.timer = 0;
    s.limit = 15;
    const int32_t limit = 15;
    Event_broadcast(EV_SCREEN_FADE_IN, &limit, 4);
    return 1;
  }
  case 13:
    if (s.timer >= s.limit) {
      c.flags &= ~(CHF_FADING_IN | CHF_FADE | CHF_FADE_ACTIVE);
      Choreo_removeSequence(slot);
      return 0;
    }
    return 1;
  default:
    return 1;
  }
}

// A scene passes SIG_BLACK twice: at the first black it is started, then it waits for
// SIG_SCENE_OVER, which queues a closing fade, and at the second black it is ended. CutScene_state
// tells the visits apart: 32 means start it, anything else means end it.
int32_t runScene(int slot)
{
  ChoreoState &c = cs();
  SequenceSlot &s = c.slots[slot];
  switch (s.state) {
  case 1:
    c.flags &= ~(CHF_SCENE_PENDING | CHF_HOLD_DARK);
    // With one of these three flags set no black is waited for; the scene goes to its black step
    // on the next run. CHF_DECIDING_GOAL is used up here, the other two stay.
    if (!(c.flags & (CHF_ABANDONED | CHF_SUB_SCENE | CHF_DECIDING_GOAL)))
      awaitSignal(s, SIG_BLACK);
    else {
      s.state = SIG_BLACK;
      c.flags &= ~CHF_DECIDING_GOAL;
    }
    return 1;
  // State 11 is the one onSkip writes. It notes how much of the scene was left, for the later
  // Referee_queueResume, and then closes just as a scene that ran to its end.
  case 11:
    c.resumeTicks = CutScene_getRemainingTicks();
    Event_broadcast(EV_CHOREO_129);
    [[fallthrough]];
  case SIG_SCENE_OVER:
    setPresentation(true);
    s.slotFlags |= 0x4;
    awaitSignal(s, SIG_BLACK);
    Choreo_queueSequence(SEQ_FADE);
    return 1;
  case SIG_BLACK:
    if (CutScene_state() != 32) {
      setPresentation(false);
      s.awaited = 0;
      if (CutScene_state() == 8)
        CutScene_setState(16);
      Choreo_endScene();
      Choreo_removeSequence(slot);
      return 0;
    }
    // The skip came while the screen was still going dark, so the scene is ended without being
    // shown.
    if (c.flags & CHF_SKIP_AT_BLACK) {
      CutScene_setState(16);
      c.resumeTicks = CutScene_getRemainingTicks();
      Event_broadcast(EV_CHOREO_129);
      Choreo_endScene();
      Choreo_removeSequence(slot);
      return 0;
    }
    Match_setScriptedHold();
    CutScene_setState(8);
    awaitSignal(s, SIG_SCENE_OVER);
    return 1;
  default:
    return 1;
  }
}

// Holds camera mode 12 for a while after play resumes: the timer passes 120 at 122, about two
// seconds of match time. If something else has changed the mode by then, that choice is kept.
int32_t runCameraReturn(int slot)
{
  SequenceSlot &s = cs().slots[slot];
  if (s.state == 1) {
    s.slotFlags |= 0x4;
    s.state = 13;
    return 1;
  }
  if (s.state == 13 && s.timer > 120) {
    if (Camera_getMode() == 12)
      Camera_setMode(Camera_getUserMode(), 1);
    Choreo_removeSequence(slot);
    return 0;
  }
  return 1;
}

int32_t runPeriodEnd(int slot)
{
  ChoreoState &c = cs();
  SequenceSlot &s = c.slots[slot];
  if (s.state == 1) {
    s.slotFlags |= 0x4;
    if (c.flags & CHF_FADE)
      return 1;
    // Set before the freeze below, so that the menu is asked for once. When EV_MENU_CLOSED lifts
    // CHF_FROZEN, the next tick carries on from state 13.
    s.state = 13;
    const MatchClock &k = *Match_clock();
    const MatchRecord &r = *MatchRecord_get();
    // Only mode 0, level scores and period index 1, with a period kind other than 2 or 3, stop for
    // the menu; all other cases fall through to the resume in the same run.
    if (gameMode() == 0 && k.periodKind != 3 && k.periodKind != 2 && r.score[0] == r.score[1] && k.periodIndex == 1) {
      c.flags |= CHF_FROZEN;
      Event_broadcast(EV_MENU_REQUEST_SIDES);
      return 1;
    }
  }
  if (s.state == 13) {
    Referee_queueResume(0);
    Caption_request(25, nullptr);
    Caption_update();
    Choreo_removeSequence(slot);
    return 0;
  }
  return 1;
}

// Puts all figures on their idle animation before the bank is unloaded, then waits until
// Animate_canUnloadBank agrees. The slot is removed before Choreo_afterStoppage, which may queue a
// fade and needs room for it.
int32_t runBankUnload(int slot)
{
  SequenceSlot &s = cs().slots[slot];
  if (s.state == 1) {
    s.slotFlags |= 0x4;
    s.state = 13;
    eachFigure([](AnimController &a, LocoRecord &) { Animate_playIdle(&a); });
    Animate_unloadBank();
  }
  if (s.state == 13 && Animate_canUnloadBank()) {
    Choreo_removeSequence(slot);
    Choreo_afterStoppage();
    return 0;
  }
  return 1;
}

} // namespace

// Event reactions.
namespace {

bool hasHuman(int t)
{
  const TeamRecord *team = Team_get(t);
  return team && team->humanCount > 0;
}

int pendingSubstitutions(int t)
{
  const LineupMap *m = Team_lineupMap(t);
  return m ? m->committedCount : 0;
}

// A null player, or one without a team, counts as team 0, so test the pointer first where the
// difference matters.
int teamOf(const PlayerObject *p) { return p && p->team ? p->team->index : 0; }

void storeHighlight(int kind, const PlayerObject *p, int minute, int second)
{
  HighlightInfo h{};
  h.kind = kind;
  h.minute = uint16_t(minute);
  h.second = uint16_t(second);
  h.team = teamOf(p);
  h.playerId = p && p->squadMember ? p->squadMember->id : -1;
  Match_storeAutoHighlight(1, &h);
}

int displaySecond()
{
  uint32_t s = 0, added = 0;
  Clock_getDisplayTime(&s, &added);
  return int(s % 60);
}

void pauseRecording(int on) { Replay_pauseRecording(on); }

void onKickOffAwarded()
{
  ChoreoState &c = cs();
  c.flags &= ~CHF_FROZEN;
  if (training())
    return;
  // No scene was accepted, so the pending mark is lifted and the waiting fade can run through,
  // finish and resume play by itself.
  if (!(c.flags & CHF_SCENE)) {
    c.flags &= ~CHF_SCENE_PENDING;
    c.flags |= CHF_RESUME_AFTER_FADE | CHF_FINISH_AFTER_FADE;
    return;
  }
  Choreo_startScene(12, 0);
  if (shootout())
    return;
  if (Match_clock()->periodIndex == 0) {
    c.captionFlags |= CAPF_KICKOFF_DUE;
    if (Match_settings()->optionBits & 0x20) {
      // The line-up: team 1's (30) when only team 1 has a human, else team 0's.
      Caption_request(hasHuman(1) && !hasHuman(0) ? 30 : 31, nullptr);
      Caption_update();
    }
  } else {
    c.scoreCaptionStage = 1;
    c.captionFlags |= CAPF_SCORE_DUE;
  }
}

void onRestartSetUp()
{
  ChoreoState &c = cs();
  // Must come before the camera choice: Choreo_restartCamera sets CHF_PENALTY again when the phase
  // is 4.
  c.flags &= ~CHF_PENALTY;
  Camera_setMode(Choreo_restartCamera(phase()), 1);
  if (c.flags & CHF_SEND_OFF)
    Event_broadcast(EV_CHOREO_128);
  // Dropping CHF_HOLD_DARK lets a fade waiting in state 16 bring the picture back, now that the
  // restart and its camera are in place.
  c.flags &= ~(CHF_SUBS_PENDING | CHF_HOLD_DARK | CHF_RESUME_AFTER_FADE | CHF_FINISH_AFTER_FADE | CHF_SKIP_AT_BLACK |
               CHF_SEND_OFF);
  Caption_requestForRestart();
  pauseRecording(0);
  Replay_marks()[3] = *Replay_tickCounter();
  c.resumeTicks = 0;
  Choreo_announceStage(3);
}

void onSceneStarted()
{
  ChoreoState &c = cs();
  // Without an accepted scene, or with the cut scene in state 4, no sequence is queued and the
  // closing work is done here. The three special cases also finish and resume at once instead of
  // leaving that to a fade.
  if ((c.flags & CHF_SCENE) && CutScene_state() != 4) {
    Choreo_queueSequence(SEQ_SCENE);
    return;
  }
  Event_broadcast(EV_CHOREO_129);
  if (c.flags & (CHF_ABANDONED | CHF_SUB_SCENE | CHF_DECIDING_GOAL)) {
    Choreo_afterScene();
    Referee_queueResume(0);
  }
  Choreo_endScene();
}

// The meaning of a press depends on the moment. With no fade, scene or replay it asks for the
// pause menu; during a scene or replay it skips; while fading out towards a scene it marks that
// scene to be dropped at black. Any other press during a fade is ignored.
void onSkip()
{
  ChoreoState &c = cs();
  if (!(c.flags & CHF_FADE)) {
    if (!(c.flags & (CHF_SCENE | CHF_REPLAY))) {
      if (!(c.flags & CHF_FADE_ACTIVE)) {
        Caption_hide();
        // Stops Choreo_tick, and with it the timers and captions, until EV_MENU_CLOSED.
        c.flags |= CHF_FROZEN;
        Event_broadcast(EV_MENU_REQUEST_PAUSE);
      }
      return;
    }
    // Every skippable slot takes its skip state and runs at once, each once.
    uint16_t types[CHOREO_SLOTS];
    int n = 0;
    for (int i = 0; i < c.sequenceCount; i++)
      if (!(c.slots[i].slotFlags & 0x4))
        types[n++] = c.slots[i].type;
    for (int k = 0; k < n; k++)
      for (int i = 0; i < c.sequenceCount; i++)
        if (c.slots[i].type == types[k] && !(c.slots[i].slotFlags & 0x4)) {
          c.slots[i].state = 11;
          c.slots[i].awaited = 0;
          c.currentSequence = uint16_t(i);
          Choreo_runSequence(i, types[k]);
          break;
        }
    return;
  }
  if ((c.flags & CHF_FADING_OUT) && (c.flags & CHF_SCENE) && !(c.flags & CHF_SKIP_AT_BLACK))
    c.flags |= CHF_SKIP_AT_BLACK;
}

void onSubstitutionsDue()
{
  ChoreoState &c = cs();
  // Team 0 goes first, unless it is the only one with a human, in which case team 1 does. If the
  // chosen side has no substitution pending, the other one is taken.
  int side = hasHuman(0) && !hasHuman(1) ? 1 : 0;
  c.subScene = SubstitutionScene{};
  c.flags |= CHF_SUBS_PENDING;
  if (pendingSubstitutions(side) == 0)
    side ^= 1;
  // Bit 4 is the side and the low bits tell whether more than one change is due: team 1 with two
  // changes gives 17, team 0 with one gives 0.
  c.subScene.sideAndPages = uint16_t(side * 16 + (pendingSubstitutions(side) > 1 ? 1 : 0));
  c.subScene.count = 0;
  for (int k = 0; k < 2; k++) {
    c.subScene.leaving[k].id = -1;
    c.subScene.doubles[k].slot = -1;
  }
  Referee_queueResume(0);
}

// Decides whether the substitution scene is shown. There is none before the first kick-off, when
// no leaving player was noted, or when index 0 is among those leaving; the referee then resumes at
// once.
void onSubstitutionsOver()
{
  ChoreoState &c = cs();
  SubstitutionScene &s = c.subScene;
  bool started = false;
  if (!(c.flags & CHF_FIRST_KICKOFF) && s.count) {
    // More than one change was announced but a single leaving player was noted, so the page bit is
    // dropped and the side kept.
    if ((s.sideAndPages & 0xF) == 1 && s.count == 1)
      s.sideAndPages &= 0xF0;
    if (s.leaving[0].id != 0 && s.leaving[1].id != 0) {
      TeamRecord *team = Team_get(s.sideAndPages >> 4 & 1);
      int found = 0;
      // Takes the first players from slot 1 on who are not leaving, one for each leaving player.
      // If 1 and 3 leave and indices match slots, the doubles are 2 and 4. Their own identities
      // are saved now for Choreo_restoreDoubles.
      for (int i = 1; team && i < team->playerCount && i < 11 && found < s.count; i++) {
        PlayerObject *p = team->players[i];
        if (!p || p->indexInTeam == s.leaving[0].id || p->indexInTeam == s.leaving[1].id)
          continue;
        s.doubles[found].slot = i;
        identityOf(p, &s.doubles[found].a, &s.doubles[found].b, &s.doubles[found].c);
        found++;
      }
      if (CutScene_request(-6, 1, 2) != -1) {
        c.flags |= CHF_SUB_SCENE | CHF_SCENE_PENDING | CHF_SCENE;
        Caption_update();
        started = true;
      }
    }
  }
  if (!started)
    Referee_queueResume(0);
  Replay_reset();
}

void onSubstitutionStart(const void *payload)
{
  const PlayerObject *p = payload ? *static_cast<const PlayerObject *const *>(payload) : nullptr;
  Caption_noteLeaving(p);
  SubstitutionScene &s = cs().subScene;
  // Only the side chosen in onSubstitutionsDue is recorded, and two players at most, the size of
  // leaving[].
  if (p && teamOf(p) == (s.sideAndPages >> 4 & 1) && s.count < 2 && p->indexInTeam < Team_get(teamOf(p))->playerCount) {
    SubstitutionScene::Leaving &l = s.leaving[s.count++];
    l.id = p->indexInTeam;
    identityOf(p, &l.a, &l.b, &l.c);
  }
}

void onGoal()
{
  const PlayerObject *scorer = Match_playState()->scorer;
  const PlayerObject *own = Match_playState()->ownGoalPlayer;
  if (!shootout() && !training() && (scorer || own)) {
    if (scorer && !own) {
      const PitchGeometry &g = *Pitch_geometry();
      const int32_t along = std::abs(scorer->loco.posZ);
      // posZ is measured from the centre, so its absolute value serves both ends. A scorer short
      // of the penalty area's front line counts as long range: with a half length of 50 and a
      // depth of 16, anything below 34.
      if (along < g.halfLength - g.penaltyAreaDepth)
        CutScene_noteLongRangeGoal();
    } else if (own)
      cs().teamTallies[teamOf(own)].shots++;
  }
  Replay_marks()[2] = *Replay_tickCounter();
  CutScene_request(13, 1, 1);
}

void onKeeperHolds(const void *payload)
{
  ChoreoState &c = cs();
  if (!(c.captionFlags & CAPF_SAVE_SEEN))
    return;
  const PlayerObject *keeper = payload ? *static_cast<const PlayerObject *const *>(payload) : nullptr;
  const int t = keeper ? teamOf(keeper) : Match_playState()->restartTeam & 1;
  // The third save brings the caption and the tally starts again, so the next one needs three
  // more. In training the tally is reset without a caption.
  if (c.teamTallies[t].saves > 2) {
    c.teamTallies[t].saves = 0;
    if (!training()) {
      Caption_flush();
      Caption_request(16, keeper);
      Caption_update();
    }
  }
  c.captionFlags &= ~CAPF_SAVE_SEEN;
}

void onParried()
{
  ChoreoState &c = cs();
  // The keeper of the end the ball is in: team 0 defends the negative end
  // when its end flag is 0.
  const TeamRecord *t0 = Team_get(0);
  const bool negative = Ball_record()->position.z < 0;
  // Comparing the two booleans covers both ends. With team 0 at end 0 and the ball at negative z
  // both are true, giving team 0; at end 1 with the same ball they differ, giving team 1.
  const int keeperTeam = (t0 && t0->end == 0) == negative ? 0 : 1;
  c.teamTallies[keeperTeam].saves++;
  c.teamTallies[keeperTeam ^ 1].shots++;
  c.flags &= ~CHF_PENALTY;
  c.captionFlags |= CAPF_SAVE_SEEN;
}

void onInjured(const void *payload)
{
  ChoreoState &c = cs();
  const PlayerObject *p = payload ? *static_cast<const PlayerObject *const *>(payload) : nullptr;
  // Three injuries are kept; later ones are ignored.
  if (!p || c.injuryCount >= 3)
    return;
  c.injured[c.injuryCount] = {uint16_t(p->indexInTeam), uint16_t(teamOf(p))};
  c.injuryCount++;
  c.captionFlags |= CAPF_INJURY_DUE;
}

void featuredTeamChoice()
{
  ChoreoState &c = cs();
  if (phase() == 14)
    return;
  const MatchSettings &m = *Match_settings();
  if (phase() != 15 && (m.competitionSubCode == 1 || m.competitionSubCode == 3) && m.matchCountCode == 7 &&
      (m.leg == 1 || m.leg == 2)) {
    Choreo_announceStage(0);
    const int winner = Match_getDecidedWinner();
    if (winner == 0 || winner == 1) {
      c.featuredTeam = winner;
      // The feature stays off only when the winner has no human and the loser has one. When on,
      // EV_OUTCOME_APPLIED first unloads the animation bank and Choreo_afterStoppage uses
      // situation 17.
      c.featureOn = !hasHuman(winner) && hasHuman(winner ^ 1) ? 0 : 1;
    }
  }
}

void kickOffHighlight()
{
  const int kind = Match_clock()->periodKind;
  if (kind != 0 && kind != 1)
    return;
  storeHighlight(5, Match_playState()->restartKicker, kind == 0 ? 0 : 45, 0);
}

} // namespace

// Picks the side from the restart point's sign: x for phases 1 and 2, z for phase 3. The modes it
// gives for phases 1 to 6 lie in 4 to 12, the range that EV_PLAY_RESUMED leaves again. Phase 4
// also sets CHF_PENALTY, so this is not a pure query.
int Choreo_restartCamera(int ph)
{
  const Point3 &p = Ball_record()->restartPoint;
  switch (ph) {
  case 1:
    return p.x > 0 ? 4 : 5;
  case 2:
    return p.x > 0 ? 8 : 9;
  case 3:
    return p.z > 0 ? 6 : 7;
  case 4:
    cs().flags |= CHF_PENALTY;
    return 12;
  case 5:
    return Match_playState()->restartTeamEnd == 1 ? 10 : 11;
  case 6:
    return 12;
  default:
    return Camera_getUserMode();
  }
}

void Choreo_periodStart()
{
  setPresentation(false);
  if (training())
    Camera_setMode(14, 1);
  ChoreoState &c = cs();
  // Drops all sequences, tallies and flags of the last period. The caption timeline must therefore
  // be put back into slot 0 below.
  c = ChoreoState{};
  c.flags = CHF_HOLD_DARK | CHF_FIRST_KICKOFF | CHF_SCENE_PENDING | CHF_FADE_ACTIVE;
  if (Match_clock()->periodIndex == 0 && !shootout())
    c.flags |= CHF_INSTANT_FADE;
  // Neither team: the valid choices are 0 and 1.
  c.featuredTeam = 2;
  c.sequenceCount = 1;
  c.slots[0] = SequenceSlot{0, 0, 0x3, 0, SEQ_CAPTIONS, 1};
  if (!shootout())
    c.captionFlags = CAPF_SCORE_DUE | CAPF_SHARES_DUE;
  Replay_reset();
  pauseRecording(1);
  Choreo_announceStage(1);
  if (training()) {
    c.flags &= ~(CHF_FADE_ACTIVE | CHF_SCENE_PENDING);
    c.flags |= CHF_RESUME_AFTER_FADE | CHF_FINISH_AFTER_FADE;
    return;
  }
  Choreo_startScene(12, 1);
  Choreo_queueSequence(SEQ_FADE);
}

// Starts from the plan "hold dark, then resume" and adjusts it by phase. If a scene starts, the
// resume flag is removed, because Choreo_endScene sets it again when the scene is over. If none
// starts, the fade is usually told to finish the stoppage itself.
void Choreo_afterStoppage()
{
  ChoreoState &c = cs();
  pauseRecording(1);
  c.flags |= CHF_HOLD_DARK | CHF_RESUME_AFTER_FADE;
  c.resumeTicks = 0;
  Caption_flush();
  const auto started = [&] { return (c.flags & CHF_SCENE) != 0; };
  if (c.flags & CHF_SEND_OFF) {
    Choreo_startScene(-7, 2);
    if (started())
      c.flags &= ~CHF_RESUME_AFTER_FADE;
  } else if (!training()) {
    const int ph = phase();
    if (ph == 10) {
      const RefereeIncident &in = *Referee_incident();
      // An offence without a card and outside the offender's own area gets no scene, just the
      // fade.
      if (in.cardLevel == 0 && !in.inOwnArea)
        c.flags |= CHF_FINISH_AFTER_FADE;
      else {
        Choreo_startScene(10, 0);
        const PlayerObject *p = in.offender;
        if (in.cardLevel && (Match_settings()->optionBits & 0x1))
          storeHighlight(3, p, Caption_getMinute(), displaySecond());
        if (in.cardLevel == 2) {
          Replay_reset();
          c.captionFlags |= CAPF_RED_DUE;
          Caption_request(10, p);
          Caption_update();
        } else if (in.cardLevel == 1) {
          c.captionFlags |= CAPF_YELLOW_DUE;
          Caption_request(9, p);
          Caption_update();
        }
        if (!started())
          c.flags |= CHF_FINISH_AFTER_FADE;
        else
          c.flags &= ~CHF_RESUME_AFTER_FADE;
      }
    } else if (ph == 13) {
      Choreo_announceStage(0);
      if (shootout())
        c.flags |= CHF_FINISH_AFTER_FADE;
      else {
        Choreo_startScene(13, 0);
        // No scene will reach Choreo_endScene, so its choices for phase 13 are made here instead.
        if (!started()) {
          if (goalReplays()) {
            c.flags |= CHF_REPLAY_AFTER_FADE;
            c.flags &= ~(CHF_HOLD_DARK | CHF_RESUME_AFTER_FADE);
          }
          if (periodEnded())
            c.flags |= CHF_DECIDING_GOAL;
          c.flags |= CHF_FINISH_AFTER_FADE;
        } else {
          c.flags &= ~CHF_RESUME_AFTER_FADE;
          const PlayerObject *scorer = Match_playState()->scorer;
          Caption_request(3, scorer);
          Caption_update();
          const MatchRecord &r = *MatchRecord_get();
          // goalCount may exceed the log's size, so the index stops at the last stored entry; with
          // no goals the flags are 0. An own goal gives kind 1 even if the penalty bit is set too,
          // a penalty gives 2, other goals 0.
          const uint8_t f = r.goalCount > 0 ? r.goalLog[std::min(r.goalCount, int32_t(GOAL_LOG_MAX)) - 1].flags : 0;
          storeHighlight(f & GOAL_OWN ? 1 : f & GOAL_PENALTY ? 2 : 0, scorer, Caption_getMinute(), displaySecond());
        }
      }
    } else if (ph >= 14 && ph <= 18) {
      Choreo_announceStage(ph == 16 || ph == 17 ? 0 : 2);
      int situation = ph;
      if (c.featureOn)
        situation = 17;
      else if (ph == 17) {
        const MatchRecord &r = *MatchRecord_get();
        // A shoot-out or unequal scores mean that there is a winner: 2-1 gives situation 16, 1-1
        // gives 15.
        situation = shootout() || r.score[0] != r.score[1] ? 16 : 15;
      }
      Choreo_startScene(situation, 2);
      const bool special = (c.flags & (CHF_ABANDONED | CHF_DECIDING_GOAL)) != 0;
      if (!special)
        c.flags &= ~CHF_HOLD_DARK;
      if (!started()) {
        if (!special)
          c.flags |= CHF_FINISH_AFTER_FADE;
        else if (((c.flags & CHF_DECIDING_GOAL) && !goalReplays()) || (c.flags & CHF_ABANDONED)) {
          Referee_queueResume(0);
          Choreo_afterScene();
        }
      } else {
        Caption_requestFullTime();
        c.flags &= ~CHF_RESUME_AFTER_FADE;
      }
    } else
      c.flags |= CHF_FINISH_AFTER_FADE;
  }
  if (!(c.flags & CHF_FADE))
    Choreo_queueSequence(SEQ_FADE);
}

namespace {
// Without an open choreographer (the simulation run alone, as its tests do)
// every wait of the flow is released at once and a period's end asks for
// the menu once.
bool s_periodOverAsked = false;
void withoutPresentation(int code)
{
  if (code == EV_FLOW_AWAIT_RESUME)
    Referee_queueResume(0);
  else if (code == EV_PERIOD_START)
    s_periodOverAsked = false;
  else if (code == EV_PERIOD_OVER && !s_periodOverAsked) {
    // Set before the broadcast, so a repeated EV_PERIOD_OVER does not ask again; EV_PERIOD_START
    // makes the next one count.
    s_periodOverAsked = true;
    Event_broadcast(EV_MENU_REQUEST_PAUSE);
  }
}
} // namespace

void Choreo_onEvent(int code, const void *payload)
{
  if (!s_state) {
    withoutPresentation(code);
    return;
  }
  ChoreoState &c = cs();
  switch (code) {
  case EV_PLAY_RESUMED:
    // Mode 12 goes back to the user's camera after the delay in runCameraReturn; modes 4 to 11
    // change back at once.
    if (Camera_getMode() == 12 && !shootout()) {
      if (!training())
        Choreo_queueSequence(SEQ_CAMERA_RETURN);
    } else if (!shootout() && Camera_getMode() >= 4 && Camera_getMode() <= 12)
      Camera_setMode(Camera_getUserMode(), 1);
    break;
  case EV_KICK_OFF_AWARDED:
    onKickOffAwarded();
    break;
  case EV_BOOKING_START:
    Choreo_announceStage(0);
    CutScene_request(10, 1, 1);
    break;
  case EV_PLAYER_SENT_OFF:
    Replay_reset();
    break;
  case EV_FOUL_WHISTLE:
    c.captionFlags |= CAPF_FOUL_SEEN;
    break;
  case EV_RESTART_READY:
    if (training())
      Referee_queueResume(0);
    break;
  case EV_MATCH_FORFEITED:
    c.flags |= CHF_ABANDONED;
    break;
  case EV_SUBSTITUTIONS_PENDING:
    onSubstitutionsDue();
    break;
  case EV_SUBSTITUTION_DONE:
    Caption_noteSubstitution(payload);
    break;
  case EV_SUBSTITUTIONS_OVER:
    onSubstitutionsOver();
    break;
  case EV_BALL_DEFLECTED:
    onParried();
    break;
  case EV_RESTART_SET_UP:
    onRestartSetUp();
    break;
  case EV_PLAYER_INJURED_OUT:
    onInjured(payload);
    break;
  case EV_GOAL_SCORED:
    onGoal();
    break;
  case EV_CONTINUE_REQUESTED:
    onSkip();
    break;
  case EV_SCENE_STARTED:
    onSceneStarted();
    break;
  case EV_SCENE_SKIPPED:
    Choreo_signal(SIG_SCENE_OVER);
    break;
  case EV_SCENE_SCRIPT_DONE:
    Camera_setMode(13, 1);
    break;
  case EV_PERIOD_START:
    Choreo_periodStart();
    break;
  case EV_ATTEMPT_ON_GOAL:
    c.flags = Ball_record()->position.x < 0 ? c.flags | CHF_SHOT_LEFT : c.flags & ~CHF_SHOT_LEFT;
    Replay_marks()[0] = *Replay_tickCounter();
    break;
  case EV_KICK_OFF_TAKEN:
    Choreo_signal(SIG_KICK_OFF);
    break;
  case EV_PENALTY_TAKEN:
    Caption_flush();
    Caption_request(15, Match_playState()->penaltyTaker);
    Caption_update();
    break;
  case EV_FREE_KICK_TAKEN:
    Choreo_signal(SIG_TAKER);
    break;
  case EV_SUBSTITUTION_START:
    onSubstitutionStart(payload);
    break;
  case EV_REPLAY_STARTED:
    s_nameHold = 1;
    Camera_forceUserCamera(1, (c.flags & CHF_REPLAY) ? 1 : 0);
    break;
  case EV_REPLAY_STOPPED:
    s_nameHold = 0;
    Camera_forceUserCamera(0, 0);
    break;
  case EV_SCENE_AUDIO_111:
    Choreo_signal(SIG_SCRIPT);
    break;
  case EV_FLOW_WAIT_END:
    // Training has no scene to choose, so it only fades and resumes. A period that ended outside
    // phase 13 is skipped here; EV_OUTCOME_APPLIED leads it to Choreo_afterStoppage.
    if (training()) {
      c.flags |= CHF_RESUME_AFTER_FADE | CHF_FINISH_AFTER_FADE;
      Choreo_queueSequence(SEQ_FADE);
    } else if (!(periodEnded() && phase() != 13))
      Choreo_afterStoppage();
    break;
  case EV_REPLAY_STEPPED:
    if (!(c.flags & CHF_REPLAY) && Camera_getMode() < 4)
      Camera_setMode(Camera_getMode(), 1);
    break;
  case EV_MENU_CLOSED:
    c.flags &= ~CHF_FROZEN;
    break;
  case EV_SEND_OFF_ORDERED:
    c.flags |= CHF_SEND_OFF;
    Choreo_afterStoppage();
    break;
  case EV_KEEPER_RELEASES:
    onKeeperHolds(payload);
    break;
  case EV_OUTCOME_APPLIED:
    featuredTeamChoice();
    if (c.featureOn)
      Choreo_queueSequence(SEQ_BANK_UNLOAD);
    else
      Choreo_afterStoppage();
    break;
  case EV_RESTART_TAKE:
    Camera_setMode(17, 1);
    break;
  case EV_PERIOD_OVER:
    c.flags &= ~CHF_HOLD_DARK;
    break;
  case EV_DRILL_RESULT:
    Training_hideInstruction();
    Caption_request(27, nullptr);
    Caption_update();
    break;
  case EV_PERIOD_FOUR_SECONDS:
    kickOffHighlight();
    break;
  case EV_MINUTE_MARK:
    // Another match's goal at its minute; those of minute 90 come at full time.
    if (payload) {
      int32_t i = 0;
      std::memcpy(&i, payload, sizeof i);
      const MatchSettings &s = *Match_settings();
      // The index must lie within both the stored count and the size of the list before the minute
      // is read.
      if (i >= 0 && i < std::min(int(s.otherGoals.count), int(OTHER_GOALS_MAX)) && s.otherGoals.minutes[i] < 90 &&
          !training())
        Caption_requestOtherGoal(i);
    }
    break;
  default:  // codes that hold a subscriber place only
    break;
  }
}

// Returns how many subscriptions were refused, so 0 means that all were accepted. One handler
// serves all the codes and Choreo_onEvent tells them apart.
int Choreo_registerEvents()
{
  static const int kCodes[] = {134, 135, 136, 137, 138, 50, 1,  116, 4,   8,   9,   10,  18,  20,
                               38,  12,  14,  16,  35,  61, 0,  75,  71,  42,  43,  44,  45,  46,
                               47,  111, 107, 108, 72,  122, 125, 127, 31, 131, 132, 133, 7, 117};
  const auto handler = [](int code, const void *payload) { Choreo_onEvent(code, payload); };
  int refused = 0;
  s_periodOverAsked = false;
  for (int code : kCodes)
    refused += Event_subscribe(code, 0, handler) ? 0 : 1;
  refused += Event_subscribe(102, 20, handler) ? 0 : 1;
  refused += Event_subscribe(130, 20, handler) ? 0 : 1;
  refused += Event_subscribe(27, int(sizeof(void *)), handler) ? 0 : 1;
  return refused;
}
