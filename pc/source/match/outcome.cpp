// Period end and match result; see the header.
#include "pc/source/match/outcome.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/setplay.h"
#include "pc/source/match/shootout.h"
#include "pc/source/match/team.h"
#include "pc/source/players/control.h"
#include "pc/source/players/keeper.h"
#include "pc/source/players/player.h"
#include "pc/source/players/teamai.h"
#include "pc/source/players/tackle.h"

#include <cstdlib>

namespace {

// However an attack goes on, the period ends this long after its length and
// added time: a loose ball far from halfway or a restart that is never taken
// cannot hold it open for ever.
constexpr int32_t DELAY_CAP_SECONDS = 60;

MatchPlayState &play() { return *Match_playState(); }
MatchClock &clock() { return *Match_clock(); }
MatchSettings &settings() { return *Match_settings(); }

// The index which selects the case: 0 for level scores, 1 for the leading team, 2 for the trailing
// one.
int32_t limitOf(int team, int which) { return settings().teams[team & 1].decidingLimits[which]; }
// A negative limit is switched off; a limit of 0 is met by any score.
bool reaches(int32_t limit, int score) { return limit >= 0 && limit <= score; }

// True while the clock is short of length, added time and extra together. With 2700, 120 and 30 it
// turns false at 2850 seconds.
bool before(int32_t extra)
{
  const MatchClock &c = clock();
  return c.periodSeconds < c.periodLength + extra + c.addedSeconds;
}

} // namespace

bool Team_isInStoppageAction(int team)
{
  // A card being shown counts for whichever team is asked about.
  if (Referee_isShowingCard())
    return true;
  const TeamRecord &t = *Team_get(team);
  for (int i = 0; i < t.playerCount; i++) {
    const PlayerObject *p = t.players[i];
    if (Tackle_isSlideEarly(p) || Tackle_isStanding(p) || Tackle_isCharge(p))
      return true;
    if (p->action == 128 || p->action == 129 || p->action == 130 || p->action == 397)
      return true;
  }
  return false;
}

// Returns 1 to hold the period open. The tests run from the strongest reason to the weakest: a
// forfeit and the overall cap end the wait before anything else is considered, then come restarts,
// a ball already on its way, and finally who has the ball and where.
int Referee_mustDelayPeriodEnd()
{
  if (Team_mustForfeit(0) || Team_mustForfeit(1))
    return 0;
  if (!before(DELAY_CAP_SECONDS))
    return 0;
  const MatchPlayState &p = play();
  if (p.phase != PHASE_OPEN_PLAY)
    return 1;
  const BallRecord &b = *Ball_record();
  if ((b.flags & BF_GOAL_COMING) || Ball_markerAhead(b.path.marker[BM_GOAL_ENTRY]) ||
      Ball_markerAhead(b.path.marker[BM_FRAME_HIT]) || Ball_markerAhead(b.path.marker[BM_PENALTY_AREA]))
    return 1;
  if (Team_isInStoppageAction(0) || Team_isInStoppageAction(1))
    return 1;
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t sixth = g.length / 6;
  const PlayerObject *owner = b.owner;
  // A loose ball holds the period if it, or the point it is heading for, lies more than a sixth of
  // the length from halfway, towards either goal.
  if (!owner || !owner->team)
    return std::abs(b.position.z) > sixth || std::abs(b.targetPoint.z) > sixth ? 1 : 0;
  // The sign is turned for a team at end 1, so the tests below serve both ends.
  const int32_t forward = owner->team->end == 1 ? -owner->loco.posZ : owner->loco.posZ;
  const Point3 at = Player_position(owner);
  if (forward > 0 && Pitch_inPenaltyArea(at))
    return before(30) ? 1 : 0;
  // An attack past this line gets up to 30 seconds, but loses them once possession becomes too
  // long or too slow.
  if (forward > sixth) {
    if (p.slowPossessionTicks > 300 || p.possessionTicks > 600)
      return 0;
    return before(30) ? 1 : 0;
  }
  if (Pitch_inPenaltyArea(b.position) && before(10))
    return 1;
  // Elsewhere, a team that has had the ball for 60 ticks gets no more time; a fresher possession
  // gets up to 10 seconds.
  if (p.possessionTicks > 59)
    return 0;
  return before(10) ? 1 : 0;
}

// A winner of 2 means nobody. Any phase other than PHASE_NEXT_PERIOD also marks the match as
// decided, and nothing here takes that mark back.
void Referee_setPeriodOutcome(int kind, int phase, int winner)
{
  MatchPlayState &p = play();
  p.outcomeKind = kind;
  p.outcomePhase = phase;
  p.restartTeam = winner;
  p.outcomeWinner = winner;
  if (phase != PHASE_NEXT_PERIOD)
    clock().clockFlags |= CLOCK_MATCH_DECIDED;
}

// The result is for comparing, not for display: in a level two-leg tie the away goals replace the
// totals. A first leg of 1-1 and 2-2 here make 3-3, which comes out as 1 and 2, so team 1 is
// ahead.
void Match_getAggregateScore(int *a, int *b)
{
  const MatchRecord &r = *MatchRecord_get();
  const MatchSettings &s = settings();
  *a = r.score[0];
  *b = r.score[1];
  if (s.tieMode == 4) {
    *a += s.teams[0].firstLegGoals;
    *b += s.teams[1].firstLegGoals;
    if (*a == *b) {
      // Away goals: team 0's in the first leg against team 1's here.
      *a = s.teams[0].firstLegGoals;
      *b = r.score[1];
    }
  }
}

int Match_decideByLimits(int a, int b)
{
  // On level scores team 0 is asked first and wins if both teams reach their limits.
  if (a == b) {
    if (reaches(limitOf(0, 0), a))
      return 0;
    if (reaches(limitOf(1, 0), b))
      return 1;
    return 2;
  }
  const int hi = a > b ? 0 : 1, lo = 1 - hi;
  const int hiScore = hi == 0 ? a : b, loScore = lo == 0 ? a : b;
  // The leader's limit is tried before the trailing team's. At 3-2, with the leader's limit off
  // and a trailing limit of 2 for team 1, team 1 wins although it is behind.
  if (reaches(limitOf(hi, 1), hiScore))
    return hi;
  if (reaches(limitOf(lo, 2), loScore))
    return lo;
  return 2;
}

int Match_getDecidedWinner()
{
  int a = 0, b = 0;
  Match_getAggregateScore(&a, &b);
  return Match_decideByLimits(a, b);
}

void Referee_decidePeriodOutcome()
{
  const MatchRecord &r = *MatchRecord_get();
  const MatchClock &c = clock();
  const MatchSettings &s = settings();
  if (Team_mustForfeit(0) || Team_mustForfeit(1)) {
    Referee_setPeriodOutcome(OUTCOME_MATCH_OVER, PHASE_MATCH_WON, r.score[0] > r.score[1] ? 0 : 1);
    return;
  }
  // Unless matchKind is 6, these period kinds have another to follow, so the score is not looked
  // at yet.
  if (s.matchKind != 6 && (c.periodKind == 0 || c.periodKind == 2)) {
    Referee_setPeriodOutcome(OUTCOME_MORE_PERIODS, PHASE_NEXT_PERIOD, 2);
    return;
  }
  int a = 0, b = 0;
  Match_getAggregateScore(&a, &b);
  // The limits come before the plain comparison, so they can settle a level score that would
  // otherwise bring another period or a draw.
  const int w = Match_decideByLimits(a, b);
  if (w != 2)
    Referee_setPeriodOutcome(OUTCOME_MATCH_OVER, PHASE_WON_BY_LIMITS, w);
  else if (a == b && s.tieMode != 0 && s.matchKind != 6)
    Referee_setPeriodOutcome(OUTCOME_MORE_PERIODS, PHASE_NEXT_PERIOD, 2);
  else if (a == b)
    Referee_setPeriodOutcome(OUTCOME_MATCH_OVER, PHASE_MATCH_DRAWN, 2);
  else
    Referee_setPeriodOutcome(OUTCOME_MATCH_OVER, PHASE_MATCH_WON, a > b ? 0 : 1);
}

void Referee_finishWithWinner(int team)
{
  play().pendingPhase = PHASE_PLACED;
  // A winner by the limits takes precedence over the team passed in.
  const int w = Match_getDecidedWinner();
  if (w != 2)
    Referee_setPeriodOutcome(OUTCOME_MATCH_OVER, PHASE_WON_BY_LIMITS, w);
  else
    Referee_setPeriodOutcome(OUTCOME_WINNER_SET, PHASE_MATCH_WON, team);
  // The outcome is only queued here, to be applied by a flow step; Referee_endMatchNow applies its
  // own directly.
  Flow_pushStep(STEP_APPLY_OUTCOME);
}

void Referee_endMatchNow()
{
  MatchClock &c = clock();
  MatchPlayState &p = play();
  c.clockFlags |= CLOCK_STOPPAGE | CLOCK_PERIOD_ENDED;
  p.pendingPhase = PHASE_PLACED;
  p.matchFlags |= MF_PLAY_STOPPED;
  p.restartTeam = 0;
  // Recorded as a draw whatever the score, and before the next call, which acts on the outcome.
  Referee_setPeriodOutcome(OUTCOME_MATCH_OVER, PHASE_MATCH_DRAWN, 2);
  Referee_applyOutcomePhase();
  c.clockFlags |= CLOCK_PERIOD_OVER;
}

// Compares this match's goals alone, without first-leg goals or limits; in a shootout the shootout
// score is used instead. 2 means level.
int Match_getLeadingTeam()
{
  int a, b;
  if (clock().periodKind == PERIOD_SHOOTOUT) {
    a = Shootout_score(0);
    b = Shootout_score(1);
  } else {
    a = MatchRecord_get()->score[0];
    b = MatchRecord_get()->score[1];
  }
  return a > b ? 0 : b > a ? 1 : 2;
}
