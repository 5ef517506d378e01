// Goal commentary; see the header.
#include "pc/source/audio/audgoal.h"

#include "pc/source/audio/audevent.h"
#include "pc/source/audio/audfoul.h"
#include "pc/source/audio/audiocmn.h"
#include "pc/source/audio/audpass.h"
#include "pc/source/audio/audperiod.h"
#include "pc/source/audio/audshot.h"
#include "pc/source/audio/audsfx.h"
#include "pc/source/audio/crowd.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/clock.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/stats.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include "mosk/cmn/math.h"

#include <cstdlib>

namespace {

// Turns a goal into crowd noise, spoken lines and a delayed remark on the score. Commentary_onGoal
// records the goal's facts, passes penalties and extra-time goals to their own methods, settles
// goal races itself, and otherwise runs two queue rounds: how the goal came about, then records
// and the scorer's tally. Each round clears the queue, offers candidates and plays.
// Commentary_armScoreRemark stores a due time that Commentary_scoreRemark later checks. The tests
// expect the score to include the new goal already.
struct GoalState {
  AudioGoalFacts facts;
  uint32_t lastGoalTime = 0;
} gs;

constexpr int32_t ONE = 65536;

AudioEngineState &eng() { return *AUDIOCMN_state(); }
uint32_t now() { return AUDIOCMN_now(); }
// A null player or one without a team counts as side 0, so callers that must tell the difference
// check first.
int sideOf(const PlayerObject *p) { return p && p->team ? p->team->index & 1 : 0; }
int goals(int side) { return int(MatchRecord_get()->score[side & 1]); }
bool keeper(const PlayerObject *p) { return p && p->formationSlot == 0; }
int onPitch(int side)
{
  const TeamRecord *t = Team_get(side);
  return t ? t->playerCount : 0;
}
int scorerGoals(const PlayerObject *s)
{
  return s->playerData ? int(s->playerData->goals) : 0;
}

void offer(int cue, PlayerObject *p) { AudioEvent_enqueue(cue, CUE_NONE, p); }

} // namespace

AudioGoalFacts *Commentary_goalFacts() { return &gs.facts; }

void Commentary_resetGoals() { gs = GoalState{}; }

// Triangular index over hi >= lo with hi from 1 to 5: 1-0 gives 1059, 1-1 gives 1060, 2-0 gives
// 1061 and 5-5 gives 1078. Higher scores would run into the comeback cues.
int Commentary_scoreCue(int hi, int lo) { return 1059 + hi * (hi + 1) / 2 - 1 + lo; }
// Same scheme without the nil and level scores, so it needs hi > lo >= 1: 2-1 gives 1079, 3-1
// gives 1080, 5-4 gives 1088.
int Commentary_comebackCue(int hi, int lo) { return 1079 + (hi - 1) * (hi - 2) / 2 + (lo - 1); }

void Commentary_onGoal(PlayerObject *K, PlayerObject *S)
{
  AudioGoalFacts &f = gs.facts;
  // Cleared on each goal, so these four describe the latest one only; an early opener is forgotten
  // once a second goal goes in. routSide and halfTimeTotal are kept.
  f.earlyOpener = f.lateWinner = f.shortHandedLead = f.manUpLead = 2;
  AudioTimer_reset();
  if (!K || !S)
    return;
  const MatchPlayState &play = *Match_playState();
  const bool own = play.ownGoalPlayer != nullptr;
  const int situation = Commentary_situation();
  // Must be worked out before lastGoalTime and lastScoringSide are overwritten below. The side
  // test keeps the first goal from counting as quick against the initial time of 0.
  const bool quick = situation != SIT_PENALTY && !own && eng().lastScoringSide != 2 && now() - gs.lastGoalTime < 1800;
  gs.lastGoalTime = now();
  const int previousScorer = eng().lastScoringSide;
  // The scoring side is taken as the one facing the keeper, not from S, so an own goal is still
  // credited to the right side.
  const int kSide = sideOf(K), sSide = kSide ^ 1;
  eng().goalPendingSide = sSide;
  eng().lastScoringSide = sSide;
  const int gS = goals(sSide), gK = goals(kSide);
  // Late goals that level the score or put the side one ahead: 2-2 and 2-1 qualify, 3-1 does not.
  const bool decider = std::abs(gS - gK) <= 1 && gS >= gK && Commentary_isLateInMatch() && !own;
  Crowd_onGoal(decider);
  Crowd_queueGoalChant(kSide);
  const PitchGeometry &g = *Pitch_geometry();
  const Point3 shot = Commentary_lastKicker() == S ? Commentary_kickPosition() : Audio_playerPosition(S);
  // A team with end 1 guards the goal at positive z, so d is the distance from the shot to the
  // goal the keeper defends.
  const int32_t goalZ = K->team && K->team->end == 1 ? g.halfLength : -g.halfLength;
  const int32_t d = MATH_length(shot.x, shot.z - goalZ);
  const BallRecord &b = *Ball_record();
  const Point3 line = b.incidentPoint;
  const Point3 kp = Audio_playerPosition(K);
  const int32_t h = MATH_length(line.x - kp.x, line.z - kp.z);
  Commentary_armScoreRemark();
  // A penalty in extra time is not taken here but falls through to the extra-time branch.
  // Commentary_onPenaltyGoal adds its own ratings, which is why this comes before Stats_rateGoal.
  if (Match_clock()->periodKind == PERIOD_SHOOTOUT || (situation == SIT_PENALTY && !Clock_isExtraTime())) {
    Commentary_onPenaltyGoal(S, K);
    return;
  }
  Stats_rateGoal(K, S, d);
  if (Clock_isExtraTime()) {
    Commentary_onExtraTimeGoal();
    return;
  }
  const MatchSettings &settings = *Match_settings();
  if (settings.matchKind == 6) {
    // Reaching the limit picks the line by the winner's total. Before that, 2-1 gives 536, 3-1
    // gives 537 (2 is not above 2) and 4-1 gives 538 (3 is above 2).
    if (gS == settings.goalLimit)
      AudioEvent_raise(own ? 542 : gS == 1 ? 539 : gS == 2 ? 540 : 541, nullptr);
    else
      AudioEvent_raise(gS - gK == 1 ? 536 : gS - 1 > 2 * gK ? 538 : 537, nullptr);
    return;
  }
  AudioEvent_clearQueue();
  if (!own && S->team != K->team) {
    if (gS - gK == 1 && onPitch(sSide) < onPitch(kSide))
      f.shortHandedLead = sSide;
    if (gS - gK == 1 && onPitch(sSide) > onPitch(kSide))
      f.manUpLead = sSide;
    if (gK == 0 && gS == 1 && Match_clock()->periodIndex == 0 && Commentary_isEarlyInMatch())
      f.earlyOpener = sSide;
    // The total test demands that this is the only goal since halfTimeTotal was stored: with 1-1
    // stored as 2, a late 2-1 makes 3 and counts.
    if (gS - gK == 1 && Commentary_isLateInMatch() && gS + gK == f.halfTimeTotal + 1)
      f.lateWinner = sSide;
  }
  const StatsTracker &st = *Stats_tracker();
  if (own) {
    const PlayerObject *last = Commentary_lastKicker();
    if (b.owner == K || (S == K && last == K))
      offer(619, S);
    else if (st.touchKind == 4)
      offer(611, S);
    else if (!last || last->team == K->team || (Commentary_lastHolder() && Commentary_lastHolder()->team == K->team))
      offer(620, S);
    else
      offer(611, S);
    AudioEvent_playQueued();
    return;
  }
  const int32_t speed = b.speed;
  const int32_t height = Audio_ballHeight();
  int cue = 0;
  // The first matching branch wins, so the order is the priority: a late decider hides a free kick
  // or a long shot, and a corner hides both. Moving a branch changes which line is heard.
  if (situation == SIT_CORNER) {
    cue = 601;
  } else if (keeper(S) && S != K && situation != SIT_FREE_KICK) {
    offer(618, S);
    AudioEvent_playQueued();
    return;
  } else if (decider) {
    cue = 597;
  } else if (S != K && (st.touchKind == 3 || (!b.owner && b.lastKicker == K))) {
    cue = 612;
  } else if (situation == SIT_AERIAL) {
    cue = Commentary_lastKicker() && Commentary_aerialOut() ? 603 : 605;
  } else if (situation == SIT_FREE_KICK) {
    cue = 604;
  } else if (d >= 1440 || !Audio_inAttackingThird(S)) {
    // h is how far from the keeper the ball was at the incident point, so it separates long shots
    // well away from him from those close to him.
    cue = h > 320 ? 615 : 617;
  } else if (Commentary_runTalked() == S && (S->team && S->team->end == 1 ? Commentary_holderTookZ() > 0
                                                                          : Commentary_holderTookZ() < 0)) {
    cue = 616;
  } else if ((b.owner && play.possessionTicks >= 180) || (situation == SIT_RUN && !st.attempt)) {
    cue = 599;
  } else if (Commentary_advantage()) {
    cue = 595;
  } else if (b.previousOwner == K && eng().keeperTackler == S) {
    cue = 623;
  } else if (onPitch(sSide) == 10 && onPitch(kSide) == 11 && (gS - gK == 1 || gS == gK)) {
    cue = gS - gK == 1 ? 594 : 593;
  } else if (situation == SIT_INTO_AREA && play.possessionTicks <= 120) {
    cue = 602;
  } else if (st.touchKind == 2) {
    cue = 610;
  } else if (st.touchKind == 1) {
    cue = 613;
  } else if (Commentary_lastKicker() && Commentary_kickKind() == 5) {
    cue = 600;
  } else if (Commentary_lastKicker() && Commentary_kickKind() == 6) {
    cue = 606;
  } else if (std::abs(shot.z) >= g.halfLength - 288 && std::abs(shot.x) >= 480 + 80) {
    cue = 598;
  } else if (Audio_inGoalArea(shot) && !Audio_inGoalArea(kp)) {
    // Shot from inside the goal area with the keeper outside it; the next branch catches the
    // remaining shots from there, so the two cannot be swapped.
    cue = 621;
  } else if (Audio_inGoalArea(shot)) {
    cue = 614;
  } else if (line.y >= g.goalHeight * 2 / 3 && std::abs(line.x) >= g.halfGoalWidth / 2 && speed > 12 * ONE) {
    // Upper third of the goal and the outer half of its width, at more than 12 units of speed in
    // 16.16 fixed point.
    cue = 624;
  } else if (speed < 6 * ONE && height < 32 && line.y < 16) {
    cue = 622;
  } else if (speed > 27 * ONE) {
    cue = 609;
  } else if (speed >= 15 * ONE && h >= g.goalWidth + 480 && b.lastKicker != K && b.previousOwner != K) {
    cue = 615;
  }
  if (cue)
    offer(cue, S);
  eng().keeperTackler = nullptr;
  const int other = goals(kSide) - gS;
  // other is the scoring side's deficit, so wide stays false only when the goal, not late, levels
  // the score or leaves them one behind.
  const bool wide = Commentary_isLateInMatch() || (other != 0 && other != 1);
  // Reached with an empty queue when no branch chose a cue. A long or hard shot offers 608 as well
  // as the general 607.
  if (AudioEvent_candidateCount() == 0) {
    if (d >= 1200 || speed >= 25 * ONE)
      offer(608, S);
    offer(607, S);
  }
  AudioEvent_playQueued();
  // Record lines.
  AudioEvent_clearQueue();
  const int n = scorerGoals(S);
  if (n == 3)
    offer(S->homeLine == 2 ? 104 : S->homeLine == 1 ? 100 : 126, S);
  if (Match_clock()->periodIndex == 1 && !Commentary_isLateInMatch() && Match_clock()->periodKind != PERIOD_SHOOTOUT &&
      gS == gK && gs.facts.routSide == sSide)
    offer(103, S);
  if (Match_clock()->matchSeconds < 20)
    offer(123, S);
  if (quick) {
    // previousScorer was saved before the engine state changed. Two quick goals by one side give
    // 130, a quick equaliser 102, and another quick reply that leaves one goal between the sides
    // 122.
    if (previousScorer == sSide)
      offer(130, S);
    else if (gS == gK)
      offer(102, S);
    else if (std::abs(gS - gK) == 1)
      offer(122, S);
  }
  // The tally is a filler for when no record line was offered. A first goal gets it in 40 of 100
  // cases, later ones each time: two goals give 125, more than five give 129.
  if (!wide && AudioEvent_candidateCount() == 0 && (n > 1 || Audio_random() % 100 < 40)) {
    if (n > 5)
      offer(129, S);
    else if (n >= 1 && !(n == 2 && settings.matchKindCode == 18))
      offer(123 + n, S);
  }
  AudioEvent_raise(1136, nullptr);
  AudioEvent_playQueued();
}

void Commentary_onPenaltyGoal(PlayerObject *S, PlayerObject *K)
{
  Stats_addRating(-1, STATS_DEFEND, K);
  Stats_addRating(5, STATS_ATTACK, S);
  // The deciding kick gets no penalty line. The state moves from 0 to 1 before the call, so
  // Commentary_onShootoutEnd runs once even if this is reached again.
  if (Match_clock()->periodKind == PERIOD_SHOOTOUT && Audio_shootoutDecided()) {
    int &state = *Commentary_shootoutState();
    if (state == 0) {
      state = 1;
      Commentary_onShootoutEnd();
    }
    return;
  }
  AudioEvent_clearQueue();
  const int gS = goals(sideOf(S)), gK = goals(sideOf(K));
  const bool decisive = Match_clock()->periodKind != PERIOD_SHOOTOUT && std::abs(gS - gK) <= 1 && gS >= gK &&
                        Commentary_isLateInMatch();
  const BallRecord &b = *Ball_record();
  const PitchGeometry &g = *Pitch_geometry();
  const StatsTracker &st = *Stats_tracker();
  const Point3 line = b.incidentPoint;
  const Point3 kp = Audio_playerPosition(K);
  const int32_t speed = b.speed;
  auto pair = [&](int cue, int follow) { AudioEvent_enqueue(cue, follow, S); };
  if (st.touchKind == 2 || st.touchKind == 1) {
    const int cue = st.touchKind == 2 ? 888 : 890;
    if (decisive) {
      pair(cue, 236);
      pair(884, 238);
    } else {
      pair(cue, 238);
    }
  } else if (st.touchKind == 3 || (!b.owner && b.lastKicker == K)) {
    pair(889, decisive ? 236 : CUE_NONE);
  } else if (line.y >= g.goalHeight * 2 / 3 && std::abs(line.x) >= g.halfGoalWidth / 2 && speed > 10 * ONE) {
    if (decisive) {
      pair(892, 236);
      pair(884, 239);
    } else {
      pair(883, 239);
      pair(892, 235);
    }
  } else if (line.y < 32 && speed >= 20 * ONE) {
    pair(887, decisive ? 236 : CUE_NONE);
  } else if (std::abs(line.x) > 32 && std::abs(line.x - kp.x) >= 32 && speed >= 20 * ONE) {
    // The comparison flips with the keeper's end so that the side is the same relative to him at
    // both goals. With the keeper at x 0, a ball at x -100 gives 891 at positive z and 886 at the
    // other end.
    const bool right = kp.z > 0 ? line.x < kp.x : line.x > kp.x;
    const int cue = right ? 891 : 886;
    if (decisive) {
      pair(cue, 236);
      pair(884, 235);
    } else {
      pair(cue, 235);
    }
  } else {
    pair(883, decisive ? 236 : CUE_NONE);
  }
  AudioEvent_playQueued();
}

void Commentary_onExtraTimeGoal()
{
  const int code = Match_settings()->matchKindCode;
  if (Match_playState()->ownGoalPlayer) {
    AudioEvent_raise(code == 13 || code == 15 || code == 16 || code == 17 ? 496 : 495, nullptr);
    Crowd_playEvent(3);
    return;
  }
  if (code == 15 || code == 17)
    return;  // the final-whistle comment of those kinds speaks instead
  AudioEvent_raise(494, nullptr);
  AudioEvent_raise(98, nullptr);
  Crowd_playEvent(3);
}

void Commentary_armScoreRemark()
{
  uint32_t &next = *AudioEvent_scoreRemarkTime();
  // Zero means no remark is pending, so an own goal, a shoot-out or a late second half also
  // cancels an earlier one.
  next = 0;
  if (Match_playState()->ownGoalPlayer || Match_clock()->periodKind == PERIOD_SHOOTOUT ||
      (Clock_isLateSecondHalf() && AUDIOCMN_scaledTime() > 2520))
    return;
  // Due 420, 480 or 540 ticks from now. A sum that wraps to 0 becomes 1, as 0 would read as
  // disarmed.
  next = now() + 420 + 60 * (Audio_random() % 3);
  if (next == 0)
    next = 1;
}

void Commentary_scoreRemark()
{
  uint32_t &next = *AudioEvent_scoreRemarkTime();
  // The signed difference keeps the comparison right when the counter wraps. Outside open play the
  // remark stays armed and waits.
  if (!next || Match_playState()->phase != PHASE_OPEN_PLAY || int32_t(now() - next) < 0)
    return;
  // Disarmed before the remaining checks, so a remark they reject is dropped, not tried again.
  next = 0;
  const int a = goals(0), b = goals(1);
  const int hi = a > b ? a : b, lo = a > b ? b : a;
  if (AUDIOCMN_scaledTime() >= 2400)
    return;
  const int last = eng().lastScoringSide;
  // With no scoring side, -1 matches no score below.
  const int lastGoals = last == 2 ? -1 : goals(last);
  const MatchSettings &s = *Match_settings();
  if (s.matchKind == 6) {
    const int N = s.goalLimit;
    if (hi == N - 1 && lo == N - 1)
      AudioEvent_raise(1089, nullptr);
    else if (lastGoals == N - 1)
      AudioEvent_raise(1090, nullptr);
    return;
  }
  // Scores above five have no cue of their own and must not reach the tables. 6-3 gives 1091; 6-2
  // gives 1092 if the leaders scored last, otherwise silence.
  if (hi > 5 || lo > 5) {
    if (hi <= 2 * lo)
      AudioEvent_raise(1091, nullptr);
    else if (lastGoals == hi)
      AudioEvent_raise(1092, nullptr);
    return;
  }
  // The side that scored last is still behind: 3-1 then gives comeback cue 1080, while the same
  // score reached by the leaders gives 1065.
  if (hi >= 2 && lo >= 1 && hi > lo && lastGoals == lo)
    AudioEvent_raise(Commentary_comebackCue(hi, lo), nullptr);
  else
    AudioEvent_raise(Commentary_scoreCue(hi, lo), nullptr);
}
