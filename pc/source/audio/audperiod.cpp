// Period and result commentary; see the header.
#include "pc/source/audio/audperiod.h"

#include "pc/source/audio/audevent.h"
#include "pc/source/audio/audfoul.h"
#include "pc/source/audio/audgoal.h"
#include "pc/source/audio/audhook.h"
#include "pc/source/audio/audiocmn.h"
#include "pc/source/audio/audpass.h"
#include "pc/source/audio/audsfx.h"
#include "pc/source/audio/audshot.h"
#include "pc/source/audio/crowd.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/clock.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/outcome.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/shootout.h"
#include "pc/source/match/stats.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include <cstdlib>

namespace {

// Turns the moments of a match into cue numbers for the commentary and crowd events: introduction,
// kick-offs, timed remarks, period ends and shoot-out. Most lines go out through AudioEvent_raise;
// remarks that must displace waiting lines clear the queue, enqueue their own and play it. The
// helpers in this namespace pick the side a result is told for and choose the full-time lines,
// which Commentary_onPeriodEnd calls. The state here must be reset with matchStart set before a
// match, because it holds what was already said and the draws for the conditions remark.
struct PeriodState {
  // Time of the remark, and 0 while none has been made. Commentary_onAddedTime measures from it,
  // so it is more than a flag.
  uint32_t halfEndRemark = 0;
  // The remark is made only in a match where the slot and the draw came out equal, and
  // conditionsMade then keeps it to one.
  int conditionsMade = 0, conditionsSlot = 0, conditionsDraw = 0;
  int shootoutKicks = 0, kicksAtLastComment = -1;
} pst;

uint32_t now() { return AUDIOCMN_now(); }
const MatchClock &clk() { return *Match_clock(); }
const MatchSettings &settings() { return *Match_settings(); }
// The mask keeps the index at 0 or 1 whatever side is passed.
int score(int side) { return int(MatchRecord_get()->score[side & 1]); }
bool shootoutPeriod() { return clk().periodKind == PERIOD_SHOOTOUT; }
bool eitherOut() { return Team_mustForfeit(0) || Team_mustForfeit(1); }

void hintsAndStep()
{
  Commentary_setCrowdTiming();
  Audio_hooks().onSequenceStep();
}

void linked(int cue) { AudioEvent_playLinked(cue); }

// Gives 0 or 1 for the side ahead and 2 when level. In the shoot-out period the shoot-out score
// decides, since the goals are no longer what separates the sides.
int leadingSide()
{
  int a = score(0), b = score(1);
  if (shootoutPeriod()) {
    a = Shootout_score(0);
    b = Shootout_score(1);
  }
  return a > b ? 0 : b > a ? 1 : 2;
}

// Picks the side from whose view the result is told. A lone human side comes first; then, for some
// competition settings, the winner already decided, which can differ from the leader of this
// match; then the leader. A level match falls back to side 0, so callers always get a usable
// index.
int featuredSide()
{
  const TeamRecord *t0 = Team_get(0), *t1 = Team_get(1);
  const bool h0 = t0 && t0->humanCount > 0, h1 = t1 && t1->humanCount > 0;
  if (h0 != h1)
    return h0 ? 0 : 1;
  const MatchSettings &s = settings();
  if (s.matchKind == 5 && ((s.competitionSubCode == 2 && s.matchCountCode != 4) || s.competitionSubCode == 1 ||
                           s.competitionSubCode == 3)) {
    const int w = Match_getDecidedWinner();
    if (w == 0 || w == 1)
      return w;
  }
  const int l = leadingSide();
  return l == 2 ? 0 : l;
}

// Scores up to six goals have their own line, the last being 6-6 at 531. Higher ones share three
// lines from 532 on, so the limit of 6 also stops the score formula running into those numbers.
void finalScore()
{
  const int a = score(0), b = score(1), hi = a > b ? a : b, lo = a > b ? b : a;
  if (hi > 6)
    AudioEvent_raise(hi == lo ? 533 : hi > 2 * lo ? 534 : 532, nullptr);
  else
    AudioEvent_raise(Commentary_fullTimeCue(hi, lo), nullptr);
}

// Tells a one-sided or narrow result from the featured side's view and leaves the rest, draws
// included, to finalScore. With the featured side ahead 4-1, 4 > 2 gives cue 502; at 4-2, 4 > 4
// fails and the margin is 2, so the plain score is read.
void fullTimeByMargin()
{
  const int w = featuredSide(), o = w ^ 1;
  const int gw = score(w), go = score(o);
  const int L = gw == go ? 0 : (gw > go ? gw : go);
  const int margin = std::abs(gw - go);
  if (gw > 3 && gw > 2 * go)
    AudioEvent_raise(502, nullptr);
  else if (go > 3 && go > 2 * gw)
    AudioEvent_raise(499, nullptr);
  else if ((L <= 7 && margin == 1) || (L > 7 && margin == 2))
    AudioEvent_raise(500, nullptr);
  else
    finalScore();
  Crowd_playEvent(3);
}

// Chooses by match kind code and by R: 2 when the featured side leads, 1 when level, 0 when it is
// behind. Goals level in the shoot-out period do not count as a draw here, because the shoot-out
// score decides R. Codes without a line of their own fall back to finalScore.
void fullTimeCompetition()
{
  const int w = featuredSide();
  const bool level = score(0) == score(1) && !shootoutPeriod();
  const int R = leadingSide() == w ? 2 : level ? 1 : 0;
  const int code = settings().matchKindCode;
  int cue = 0;
  if ((code == 1 || code == 16) && R != 1)
    cue = R == 0 ? 482 : 492;
  else if ((code == 2 || code == 15) && R != 1)
    cue = R == 0 ? 465 : 466;
  else if (code == 12)
    cue = R == 0 ? 482 : 492;
  else if (code == 13 && R == 0)
    cue = 482;
  if (cue)
    AudioEvent_raise(cue, nullptr);
  else
    finalScore();
  Crowd_playEvent(code == 15 || code == 17 ? 5 : level ? 4 : 3);
}

// Adds the ticks spent in the three zones of the pitch, giving a side's total time on the ball.
int32_t possession(int side)
{
  const MatchTeamRecord &m = *MatchRecord_team(side);
  return m.attackingTicks + m.middleTicks + m.defendingTicks;
}

// Adds one line on how the match was won. The tests run in order of preference and the first that
// holds wins, so moving one changes which line is heard when several fit. All of them need a
// leader, so a draw gets only cue 1136.
void fullTimeSummary()
{
  AudioEvent_raise(1136, nullptr);
  const int w = featuredSide(), o = w ^ 1, L = leadingSide();
  const AudioGoalFacts &f = *Commentary_goalFacts();
  const int a = score(0), b = score(1), hi = a > b ? a : b, lo = a > b ? b : a;
  const int32_t sw = MatchRecord_team(w)->shotsOnTarget, so = MatchRecord_team(o)->shotsOnTarget;
  // The ratios are compared by cross-multiplying, which avoids division and a zero divisor. Shots
  // 3 against 5 give 9 < 10, under two thirds, while 4 against 6 give 12 < 12 and fail. Possession
  // is widened to 64 bits because tick totals are much larger.
  const int32_t pw = possession(w), po = possession(o);
  int cue = 0;
  if (L == w && f.routSide == w)
    cue = 84;
  else if (L == o && f.earlyOpener == o)
    cue = 85;
  else if (L == o && f.lateWinner == o)
    cue = 86;
  else if (L == w && score(o) == 0)
    cue = 97;
  else if (L == w && hi >= 7 && hi > 2 * lo)
    cue = 93;
  else if (L == w && 3 * sw < 2 * so)
    cue = 88;
  else if (L == w && f.shortHandedLead == w)
    cue = 89;
  else if (L == w && 3 * int64_t(pw) < 2 * int64_t(po))
    cue = 87;
  else if (L == w && 2 * int64_t(pw) > 3 * int64_t(po))
    cue = 91;
  else if (L == w && 2 * sw > 3 * so)
    cue = 92;
  else if (L == w && f.manUpLead == w)
    cue = 90;
  if (cue)
    AudioEvent_raise(cue, nullptr);
}

} // namespace

// Scores are numbered as a triangle: row hi starts after the hi * (hi + 1) / 2 scores before it,
// and lo steps along the row. So 2-1 gives 625 + 3 + 1 = 629. It needs hi >= lo >= 0, or two
// scores would share a number.
int Commentary_halfTimeCue(int hi, int lo) { return 625 + hi * (hi + 1) / 2 + lo; }
int Commentary_fullTimeCue(int hi, int lo) { return 504 + hi * (hi + 1) / 2 + lo; }

// The scores with a line do not form a full triangle, so they are listed. A score not in the
// table, such as 3-0, gives -1 and the caller queues no score line.
int Commentary_shootoutScoreCue(int hi, int lo)
{
  static const int kRows[][3] = {{1, 0, 1123}, {1, 1, 1124}, {2, 0, 1125}, {2, 1, 1126}, {2, 2, 1127}, {3, 1, 1128},
                                 {3, 2, 1129}, {3, 3, 1130}, {4, 3, 1131}, {4, 4, 1132}, {5, 5, 1133}};
  for (const auto &r : kRows)
    if (r[0] == hi && r[1] == lo)
      return r[2];
  return -1;
}

// Each band gives an upper bound, not included, and its cue; the first bound above s wins. So 89
// gives 564 and 90 gives 566. The cues are not in numeric order, as the last band uses 565, so
// they cannot be computed from s.
int Commentary_addedTimeCue(int s)
{
  if (s < 60)
    return 0;
  static const int kBands[][2] = {{90, 564},  {150, 566}, {210, 567}, {270, 568}, {330, 569},
                                  {390, 570}, {450, 571}, {510, 572}, {570, 573}, {630, 565}};
  for (const auto &b : kBands)
    if (s < b[0])
      return b[1];
  return 574;
}

// The end-of-half remark is freed on each call, while the conditions draws and shoot-out counts
// change only at match start. Redrawing them per period would change the one-in-six chance and
// could move the slot during the match.
void Commentary_resetPeriodState(int matchStart)
{
  pst.halfEndRemark = 0;
  if (matchStart) {
    pst.conditionsMade = 0;
    pst.conditionsSlot = int(Audio_random() % 6);
    pst.conditionsDraw = int(Audio_random() % 6);
    // The count at the last shoot-out comment starts afresh with every match,
    // so no score line is skipped.
    pst.shootoutKicks = 0;
    pst.kicksAtLastComment = -1;
  }
}

// Lifts the hold that Commentary_onPeriodEnd sets, then plays the opening lines as a linked
// sequence. Nothing is introduced if a side must forfeit before any time was played.
void Commentary_introStage()
{
  AudioEvent_setHold(0);
  if (clk().matchSeconds == 0 && eitherOut())
    return;
  Audio_fxHooks().crowdStart(AudioParams_u16(156));
  AudioEvent_raise(1136, nullptr);
  linked(1136);
  hintsAndStep();
  int cue = 751;
  switch (settings().matchKindCode) {
  case 4:
  case 5:
  case 6: cue = 740; break;
  case 7: cue = 738; break;
  case 8: cue = 739; break;
  case 9:
  case 10: cue = Audio_random() % 100 < 50 ? 738 : 750; break;
  case 11: cue = 753; break;
  case 12: cue = 736; break;
  case 13: cue = 737; break;
  case 14: cue = 741; break;
  case 15: cue = 735; break;
  default: break;
  }
  // If the line for this match kind does not play, 754 takes its place, so the sequence still has
  // something before 649.
  if (!AudioEvent_playLinked(cue))
    linked(754);
  linked(649);
  hintsAndStep();
}

// Second part of the introduction, chosen by match kind and venue. The follow-up line is linked
// only when the first one played, so it is not heard without its lead-in.
void Commentary_introSituation()
{
  AudioEvent_setHold(0);
  if (clk().matchSeconds == 0 && eitherOut())
    return;
  const MatchSettings &s = settings();
  if (s.matchKindCode == 15) {
    if (AudioEvent_playLinked(815))
      linked(132);
  } else if (s.matchKindCode == 0 || s.venueCode == 0) {
    if (s.optionBits & 0x20u) {
      if (AudioEvent_playLinked(814))
        linked(141);
    } else {
      linked(817);
    }
  } else {
    static const int kVenue[9] = {0, 808, 809, 813, 806, 810, 812, 805, 807};
    if (s.venueCode >= 1 && s.venueCode <= 8) {
      if (AudioEvent_playLinked(kVenue[s.venueCode]))
        linked(141);
    } else {
      linked(817);
    }
  }
  hintsAndStep();
}

void Commentary_playLinkedCue(int type)
{
  static const int kCues[4] = {1139, 1142, 1137, 1140};
  if (type < 0 || type > 3)
    return;
  linked(kCues[type]);
  hintsAndStep();
}

void Commentary_onKickOff()
{
  // 2 stands for neither side, so no goal is left pending once play restarts.
  AUDIOCMN_state()->goalPendingSide = 2;
  if (clk().periodSeconds < 2 && clk().periodIndex == 1)
    AudioEvent_raise(577, nullptr);
  AUDIOCMN_state()->lastNameTime = now();
}

// The shoot-out can be period 2 or period 4, depending on whether other periods came before it, so
// period 2 has to check the period kind to choose between 592 and 589.
int Commentary_kickOffComment()
{
  switch (clk().periodIndex) {
  case 0: Crowd_playEvent(9); break;
  case 1:
    Crowd_playEvent(9);
    AudioEvent_raise(591, nullptr);
    break;
  case 2: AudioEvent_raise(shootoutPeriod() ? 592 : 589, nullptr); break;
  case 3: AudioEvent_raise(590, nullptr); break;
  case 4: AudioEvent_raise(592, nullptr); break;
  default: break;
  }
  return 1;
}

void Commentary_timedChecks()
{
  Commentary_scoreRemark();
  Commentary_halfEndRemark();
  Commentary_conditionsRemark();
  Commentary_runKickCheck();
}

// Said once near the end of a period, while the ball is in the middle half of the pitch and play
// is open. The window is 2400 to 2520 scaled seconds in the first two periods and 660 to 780 in
// the next two; later periods have none.
void Commentary_halfEndRemark()
{
  if (settings().matchKind == 6 || pst.halfEndRemark || clk().periodLength <= 0 ||
      std::abs(Ball_record()->position.z) > Pitch_geometry()->halfLength / 2 ||
      Match_playState()->phase != PHASE_OPEN_PLAY)
    return;
  const int period = clk().periodIndex;
  const int32_t t = AUDIOCMN_scaledTime();
  if (period <= 1 ? (t < 2400 || t > 2520) : period <= 3 ? (t < 660 || t > 780) : true)
    return;
  AudioEvent_clearQueue();
  const int s0 = score(0), s1 = score(1);
  // Not every score has a line: 4-1 passes 3 > 2 and gets 587, but 3-1 (2 > 2 fails, two goals
  // apart) and 3-0 get nothing. The second period uses the same choice four numbers lower, so 588
  // becomes 584.
  if (period <= 1) {
    const int base = period == 0 ? 0 : -4;  // 588/586/587/585, then 584/582/583/581
    int cue = 0;
    if (s0 == 0 && s1 == 0)
      cue = 588;
    else if (s0 == s1)
      cue = 586;
    else if (s0 > 0 && s1 > 0 && (s0 - 1 > 2 * s1 || s1 - 1 > 2 * s0))
      cue = 587;
    else if (std::abs(s0 - s1) == 1)
      cue = 585;
    if (cue)
      AudioEvent_enqueue(cue + base, CUE_NONE, nullptr);
  } else {
    AudioEvent_enqueue(period == 2 ? 579 : 580, CUE_NONE, nullptr);
  }
  // The queue was emptied above, so a candidate here is the one just added. Without one the remark
  // stays open and is tried again within the window. A clock reading of 0 is stored as 1, because
  // 0 means not made.
  if (AudioEvent_candidateCount() > 0)
    pst.halfEndRemark = now() ? now() : 1;
  AudioEvent_playQueued();
}

// Waits for a quiet moment: open play, a slow ball near the middle and 180 clock units without
// speech. The first two periods have two slots each (0 to 3) and the next two one each (4 and 5),
// and the remark comes only in the slot drawn at match start.
void Commentary_conditionsRemark()
{
  const BallRecord &b = *Ball_record();
  const int period = clk().periodIndex;
  if (pst.conditionsMade || period > 3 || std::abs(b.position.z) > 320 || b.speed >= 14 ||
      now() - AudioEvent_lastSpeechTime() < 180 || clk().periodLength <= 0 ||
      Match_playState()->phase != PHASE_OPEN_PLAY)
    return;
  const int32_t t = AUDIOCMN_scaledTime();
  int slot = -1;
  if (period <= 1) {
    if (t >= 480 && t <= 1380)
      slot = 2 * period;
    else if (t >= 1381 && t <= 2220)
      slot = 2 * period + 1;
  } else if (t < 420 || t > 540) {
    slot = period + 2;
  }
  if (slot < 0 || slot != pst.conditionsSlot || pst.conditionsSlot != pst.conditionsDraw)
    return;
  AudioEvent_raise(slot <= 1 ? 348 : slot <= 3 ? 349 : 347, nullptr);
  pst.conditionsMade = 1;
}

// Stays silent for 600 clock units after the end-of-half remark, so that the two do not crowd each
// other. The zero test is needed because an unset time would look recent early in the clock's run.
void Commentary_onAddedTime()
{
  if (now() - pst.halfEndRemark < 600 && pst.halfEndRemark)
    return;
  if (!Clock_isLateSecondHalf() || std::abs(Ball_record()->position.z) > Pitch_geometry()->halfLength / 2 ||
      Match_playState()->phase != PHASE_OPEN_PLAY || clk().periodLength <= 0)
    return;
  // Scales the added time to a 2700-second period, so short matches use the same bands. With 20
  // added in a period length of 600 this gives 90 and cue 566. The product is 64-bit to avoid
  // overflow, and the check above rules out a zero divisor.
  const int s = int(int64_t(clk().addedSeconds) * 2700 / clk().periodLength);
  const int cue = Commentary_addedTimeCue(s);
  if (!cue)
    return;
  AudioEvent_clearQueue();
  AudioEvent_enqueue(cue, CUE_NONE, nullptr);
  AudioEvent_playQueued();
}

// Chooses the closing lines by period, match kind and phase. Forfeited matches and match kind 2
// get none. Match kind 6 returns early, so it never reaches the half-time facts or the summary.
void Commentary_onPeriodEnd()
{
  const MatchSettings &s = settings();
  if (eitherOut() || s.matchKind == 2)
    return;
  const int period = clk().periodIndex;
  if (period != 3)
    AudioEvent_setHold(1);
  const int s0 = score(0), s1 = score(1), hi = s0 > s1 ? s0 : s1, lo = s0 > s1 ? s1 : s0;
  if (s.matchKind == 6) {
    // With the goal limit not reached, or a level score outside the shoot-out, cue 543 is raised;
    // otherwise only the crowd reacts.
    if (hi < s.goalLimit || (s0 == s1 && !shootoutPeriod())) {
      AudioEvent_raise(543, nullptr);
      Crowd_playEvent(4);
    } else {
      Crowd_playEvent(3);
    }
    return;
  }
  const int phase = Match_playState()->phase;
  if (period == 0) {
    Audio_fxHooks().chantFadeOut(300);
    Crowd_holdChants();
    if (hi > 5)
      AudioEvent_raise(hi > 2 * lo ? 648 : 647, nullptr);
    else
      AudioEvent_raise(Commentary_halfTimeCue(hi, lo), nullptr);
    AudioGoalFacts &f = *Commentary_goalFacts();
    // Stores the side that is far behind, not the one ahead: at 7-3 for side 0, 7 > 6 holds and
    // side 1 is stored. fullTimeSummary uses it for cue 84, when that side still ends up in front.
    if (hi >= 7 && hi > 2 * lo)
      f.routSide = s0 == hi ? 1 : 0;
    f.halfTimeTotal = s0 + s1;
  } else if (period == 1) {
    // Outside phase 14 the result and its summary are told now. In phase 14 a single line takes
    // their place.
    if (phase != 14) {
      if (s.matchKind == 0 && s.matchKindCode != 1)
        fullTimeByMargin();
      else
        fullTimeCompetition();
      fullTimeSummary();
    } else if (s.matchKind == 0 && s.matchKindCode != 1) {
      AudioEvent_raise(503, nullptr);
    } else if (!shootoutPeriod()) {
      AudioEvent_raise(563, nullptr);
    }
  } else if (period == 2 && phase == 14) {
    AudioEvent_raise(561, nullptr);
  } else if (period == 3 && phase == 14) {
    AudioEvent_raise(562, nullptr);
  }
}

// The kick is counted before the early return, so the count stays right when nothing is said.
// Score lines depend on the kicks already taken: on the third call taken is 2. Cue 406 is queued
// for each commented kick, so the queue is not empty when played.
void Commentary_onShootoutKick(PlayerObject *taker)
{
  pst.shootoutKicks++;
  const int taken = pst.shootoutKicks - 1;  // kicks before this one
  if (!taker || Audio_shootoutDecided())
    return;
  AudioEvent_clearQueue();
  const int a = Shootout_score(0), b = Shootout_score(1), hi = a > b ? a : b, lo = a > b ? b : a;
  if (taken != pst.kicksAtLastComment && hi >= 1 && hi <= 5 && lo <= 5) {
    const int cue = Commentary_shootoutScoreCue(hi, lo);
    if (cue >= 0)
      AudioEvent_enqueue(cue, CUE_NONE, taker);
  }
  if (a >= 5 && b >= 5 && taken > 5)
    AudioEvent_enqueue(1118, CUE_NONE, taker);
  // Before the first kick 0-0 means nothing, so these lines wait for one kick. If both sides have
  // no goal 1121 is used; if only the taker's side has none, 1135.
  if (taken >= 1) {
    if (a == 0 && b == 0)
      AudioEvent_enqueue(1121, CUE_NONE, taker);
    else if (taker->team && Shootout_score(taker->team->index) == 0)
      AudioEvent_enqueue(1135, CUE_NONE, taker);
  }
  AudioEvent_enqueue(406, CUE_NONE, taker);
  AudioEvent_playQueued();
  pst.kicksAtLastComment = taken;
}

// Raises a pair of lines by the shoot-out state. Only state 3 looks further, at the last kind of
// touch, to choose between 559 and 557.
void Commentary_onShootoutEnd()
{
  int &state = *Commentary_shootoutState();
  if (state == 1) {
    AudioEvent_raise(556, nullptr);
    AudioEvent_raise(94, nullptr);
  } else if (state == 3) {
    const int touch = Stats_tracker()->touchKind;
    AudioEvent_raise(touch == 1 || touch == 2 ? 559 : 557, nullptr);
    AudioEvent_raise(95, nullptr);
  } else {
    AudioEvent_raise(558, nullptr);
    AudioEvent_raise(96, nullptr);
  }
  Crowd_playEvent(3);
}
