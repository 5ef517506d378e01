// Training match types; see the header.
#include "pc/source/match/matchtype.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/referee.h"
#include "pc/source/match/setpiece.h"
#include "pc/source/match/team.h"
#include "pc/source/match/training.h"
#include "pc/source/players/action.h"
#include "pc/source/players/loco.h"
#include "pc/source/players/player.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The one record the functions below share. A round writes roundOutcome, Match_startTypeRound
// turns it into points and the entry in last, and Match_placeTeamsForRestart later copies last
// into the log, so last must stay untouched between those two calls. Match_typeState hands out
// this same object, so outside writes take effect here at once.
MatchTypeState mts;

const PitchGeometry &pitch() { return *Pitch_geometry(); }
MatchPlayState &play() { return *Match_playState(); }

// Indexed by MATCH_TYPE_*, so the order must follow that enum: entry 3 is the penalty phase
// because MATCH_TYPE_PENALTIES is 3.
constexpr int kTypePhase[6] = {PHASE_CORNER, PHASE_FREE_KICK, PHASE_KICK_OFF,
                               PHASE_PENALTY, PHASE_THROW_IN, PHASE_OPEN_PLAY};

// Bounds each player loop here to eleven entries, and to none for a negative count.
int onPitch(const TeamRecord &t) { return std::clamp(t.playerCount, 0, 11); }

// Gives a reference into the match record, so assignments through it change the real score; the
// mask keeps the index at 0 or 1.
int32_t &score(int team) { return MatchRecord_get()->score[team & 1]; }

// The side of the aim point at corner and throw-in practice: -x when side
// flag bit 0 asks for it, or when bit 1 does not ask for +x and the point
// already lies on the -x side.
int32_t sideX(const Point3 &a, uint32_t flags)
{
  // Bit 0 wins when both bits are set. With neither set, a point at x = 0 goes to the -x side.
  const bool negative = (flags & 1u) || (!(flags & 2u) && a.x <= 0);
  return negative ? -pitch().halfWidth : pitch().halfWidth;
}

} // namespace

MatchTypeState *Match_typeState() { return &mts; }

int Match_typePhase(int type) { return type >= 0 && type <= 5 ? kTypePhase[type] : PHASE_KICK_OFF; }

bool Training_drillRestartFlag() { return mts.drillRestart != 0; }
// Match_setupType raises the same flag and Match_placeTypeStart lowers it again.
void Training_setDrillRestartFlag(bool on) { mts.drillRestart = on ? 1 : 0; }

void Match_setupType(int type, int typeValue, int, int, int, int, int drill)
{
  // Clearing comes first because the fields below are set on top of it. It also zeroes
  // loggedPoints, which must agree with the scores reset further down, or the next restart would
  // log a point nobody made.
  mts = MatchTypeState{};
  mts.drillRestart = mts.firstRestart = 1;
  // Out-of-range types go to the nearest end: -1 becomes corners, 9 becomes the drill.
  mts.type = std::clamp(type, 0, 5);
  mts.typeValue = typeValue;
  mts.drill = uint8_t(drill);
  score(0) = score(1) = 0;
  Match_setPeriodPlan(0, 4);
  Match_startPeriod(0);
  Team_fillSpecialistRoles(0);
  Match_reattachControllers();
  Match_setPlayPhase(PHASE_PLACED, 0);
  const MatchSettings &s = *Match_settings();
  // Team 0 is asked first, so with humans on both sides the best lead is kept for team 0.
  mts.humanSide = !s.teams[0].noHuman ? 1 : !s.teams[1].noHuman ? 0 : 2;
}

void Match_placeTypeStart()
{
  SetPiece_clearTaker();
  const PitchGeometry &g = pitch();
  // Corners and free kicks keep this spot, on the centre line a quarter of the length beyond
  // halfway.
  Point3 spot{0, 0, g.length / 4};
  switch (mts.type) {
  case MATCH_TYPE_KICK_OFFS:
    spot = g.centreSpot;
    break;
  case MATCH_TYPE_PENALTIES:
    spot = g.penaltySpot[1];
    break;
  case MATCH_TYPE_THROW_INS:
    spot = Point3{g.halfWidth, 0, g.length / 4};
    break;
  case MATCH_TYPE_DRILL:
    // The reset runs before the drill's ball spot is read.
    Training_reset();
    spot = Training_getDrill()->ballSpot;
    break;
  default:
    break;
  }
  // The spot is remembered as well as aimed at, because Match_setTypeAimPoint returns to it in
  // later rounds.
  mts.typeRestartPoint = spot;
  play().aimPoint = spot;
  Ball_placeAt(spot, 1, 0);
  Team_placeForType(1, 1);
  Team_placeForType(0, 1);
  MatchClock &c = *Match_clock();
  c.periodSeconds = 0;
  c.tickInSecond = 0;
  mts.drillRestart = 0;
  // A new round: the last one's result has been shown and counted, so the
  // training referee listens again (nothing else clears the flag).
  mts.resultPending = 0;
  Referee_makeDecision(DEC_PERIOD_START, 0);
}

// With first set, a set-piece team is not moved here: a flag is raised and Match_checkTypeTrigger
// does the placing once the phase has begun. Without it, the players are reset where they stand.
// Drills ignore first and use the training placement.
void Team_placeForType(int team, int first)
{
  TeamRecord &t = *Team_get(team);
  const int phase = Match_typePhase(mts.type);
  if (mts.type == MATCH_TYPE_FREE_KICKS)
    for (int i = 0; i < onPitch(t); i++)
      t.players[i]->flags &= ~uint32_t(PF_IN_WALL);
  play().phase = phase;
  if (mts.type == MATCH_TYPE_DRILL) {
    play().pendingPhase = phase;
    Training_placePlayers(team);
    return;
  }
  if (first) {
    // One bit serves both teams, so raising it twice, once for each team, does no harm.
    mts.typeFlags |= 1u;
    return;
  }
  for (int i = 0; i < onPitch(t); i++) {
    PlayerObject *p = t.players[i];
    // The position is copied before the reset, which takes it back as the place to stand.
    const Point3 at = Player_position(p);
    Player_resetAt(p, &at, phase);
    Player_setAction(p, ACTION_PLAY, 0, 0, 0, 0);
  }
}

// Finishes the placing that Team_placeForType put off. It does nothing until the current phase is
// the type's own, then works once for each time the flag is raised.
void Match_checkTypeTrigger()
{
  if (!(mts.typeFlags & 1u) || play().phase != Match_typePhase(mts.type))
    return;
  mts.typeFlags &= ~1u;
  for (int team = 0; team < 2; team++) {
    TeamRecord &t = *Team_get(team);
    for (int i = 0; i < onPitch(t); i++) {
      PlayerObject *p = t.players[i];
      Loco_dropViaPoint(&p->loco);
      // A player without a goal stays where he is.
      if (p->loco.goal)
        Loco_placeStanding(&p->loco, p->loco.goal, nullptr);
    }
  }
}

void Match_placeTeamsForRestart()
{
  Match_clock()->periodSeconds = 0;
  // From here on Match_setTypeAimPoint stops giving the first-round default, so the first aim
  // point has to be fetched before this call.
  mts.firstRestart = 0;
  Team_placeForType(0, 0);
  Team_placeForType(1, 0);
  mts.totalPoints = score(0) + score(1);
  // Equal totals mean the round brought no point, and nothing is logged.
  if (mts.totalPoints != mts.loggedPoints) {
    // While there is room, the old count is the index of the new entry: going from 4 points to 5
    // writes pointLog[4], and from 19 to 20 fills the last place. The 21st point is the first to
    // shift the log.
    if (mts.totalPoints < 21 && mts.loggedPoints >= 0 && mts.loggedPoints < MATCH_TYPE_LOG) {
      mts.pointLog[mts.loggedPoints] = mts.last;
    } else {
      // The log is full: the oldest entry goes, the new one is the last.
      std::copy(mts.pointLog + 1, mts.pointLog + MATCH_TYPE_LOG, mts.pointLog);
      mts.pointLog[MATCH_TYPE_LOG - 1] = mts.last;
    }
    mts.loggedPoints = mts.totalPoints;
  }
}

// Fixes the chosen aim point as the restart spot in the ball record and remembers it for later
// rounds. Kick-offs, penalties and drills leave everything as it is.
void Match_setTypeRestartPoint()
{
  Point3 &a = play().aimPoint;
  BallRecord &b = *Ball_record();
  switch (mts.type) {
  case MATCH_TYPE_CORNERS:
    // A corner is first moved to the goal line, then shares the throw-in's steps.
    a.z = pitch().halfLength;
    [[fallthrough]];
  case MATCH_TYPE_THROW_INS:
    b.restartPoint = Point3{a.x, a.y, a.z + 1};
    // The restart set-up derives the spot from the exit point again: it is
    // the chosen one, not where the last round's ball went out.
    b.incidentPoint = a;
    mts.typeRestartPoint = a;
    break;
  case MATCH_TYPE_FREE_KICKS:
    b.restartPoint = Point3{a.x, a.y, a.z + 1};
    b.incidentPoint = a;
    // A free kick is taken where the incident was: here, the chosen spot.
    Referee_incident()->position = a;
    mts.typeRestartPoint = a;
    break;
  default:
    break;
  }
}

void Match_setTypeAimPoint()
{
  Point3 &a = play().aimPoint;
  const PitchGeometry &g = pitch();
  if (mts.firstRestart) {
    if (mts.type == MATCH_TYPE_CORNERS)
      a = Point3{g.halfWidth, 0, g.halfLength};
    else if (mts.type == MATCH_TYPE_THROW_INS)
      a = Point3{g.halfWidth, 0, 0};
    else
      a = Point3{0, 0, g.length / 4};
    return;
  }
  // Corners keep only the side of the current aim point, with x = 0 counting as -x; the other
  // types go back to the remembered spot.
  if (mts.type == MATCH_TYPE_CORNERS)
    a.x = a.x <= 0 ? -g.halfWidth : g.halfWidth;
  else
    a = mts.typeRestartPoint;
}

// Keeps a spot moved by the user within the type's limits. The side flags matter for corners and
// throw-ins only.
void Match_clampRestartPosition(uint32_t flags)
{
  Point3 &a = play().aimPoint;
  const PitchGeometry &g = pitch();
  if (mts.type == MATCH_TYPE_CORNERS) {
    a.x = sideX(a, flags);
    a.z = std::clamp(g.halfLength, 0, g.halfLength);
    return;
  }
  if (mts.type == MATCH_TYPE_THROW_INS) {
    a.x = sideX(a, flags);
    // A throw-in stays between halfway and 48 units short of the goal line.
    a.z = std::clamp(a.z, 0, g.halfLength - 48);
    return;
  }
  a.z = std::clamp(a.z, 0, g.halfLength - 16);
  const int32_t c = g.halfWidth - 16;
  const int32_t front = g.penaltyAreaFrontZ, half = g.halfPenaltyAreaWidth;
  // Two ways out of the penalty area. With front 600 and half 320, a spot at z 610, x 100 drops
  // back to z 600, while one at z 640, x -100 slides out to x -320, if the pitch is wide enough.
  // At x = 0 it slides to the +x side.
  if (a.z > front + 32) {
    // Deep in front of goal: pushed sideways out of the area's width.
    const int32_t m = std::clamp(std::abs(a.x), half, std::max(half, c));
    a.x = a.x < 0 ? -m : m;
  } else if (a.z > front && std::abs(a.x) <= half) {
    a.z = front;  // just inside: back onto the area's front line
  }
  a.x = std::clamp(a.x, -c, c);
}

void Match_scoreTypePoint(int team)
{
  team &= 1;
  mts.last.team = team;
  score(team) += 1;
  if (mts.humanSide == 2)
    return;
  const int32_t lead = mts.humanSide == 1 ? score(0) - score(1) : score(1) - score(0);
  // Starts at 0 after set-up, so it stays 0 for a human side that is never ahead.
  mts.bestLead = std::max(mts.bestLead, lead);
}

// Books the round that has just ended. The outcome and length go into last before
// Match_scoreTypePoint adds the team, which completes the entry for the log.
void Match_startTypeRound()
{
  mts.last.outcome = mts.roundOutcome;
  const MatchClock &c = *Match_clock();
  if (mts.type == MATCH_TYPE_PENALTIES) {
    // Penalty rounds carry no length.
    mts.last.seconds = 0;
    mts.roundTally += 1024;
  } else {
    // Negative clock values are raised to 0 before the unsigned conversion, which would make them
    // huge. 12 seconds and 30 ticks give 750 ticks: 12 whole seconds in the entry and 750 on the
    // tally.
    const uint32_t ticks = uint32_t(std::max(0, c.periodSeconds)) * 60u + uint32_t(std::max(0, c.tickInSecond));
    mts.last.seconds = int32_t(ticks / 60u);
    mts.roundTally += int32_t(ticks);
  }
  switch (mts.type) {
  case MATCH_TYPE_KICK_OFFS:
    if (mts.roundOutcome == ROUND_TEAM0)
      Match_scoreTypePoint(0);
    else if (mts.roundOutcome == ROUND_TEAM1)
      Match_scoreTypePoint(1);
    else
      mts.roundsWithoutPoint++;
    break;
  case MATCH_TYPE_PENALTIES:
    if (mts.roundOutcome == ROUND_TEAM0) {
      if (mts.humanSide == 0)
        mts.roundTally += 1;
      Match_scoreTypePoint(0);
    } else {
      // A kick that does not score is the keeper's point.
      if (mts.humanSide == 1)
        mts.roundTally += 1;
      Match_scoreTypePoint(1);
    }
    break;
  case MATCH_TYPE_DRILL:
    break;
  // Corners, free kicks and throw-ins: team 1 gains its point only when the ball leaves the area.
  // The remaining outcomes, ROUND_TEAM1 among them, count as rounds without a point.
  default:
    if (mts.roundOutcome == ROUND_TEAM0)
      Match_scoreTypePoint(0);
    else if (mts.roundOutcome == ROUND_LEFT_AREA)
      Match_scoreTypePoint(1);
    else
      mts.roundsWithoutPoint++;
    break;
  }
}

// Prefers team 0's specialist for role 3, then the last player on the pitch; null when the team
// has nobody there.
PlayerObject *Team_findTypeTaker()
{
  if (PlayerObject *p = Team_getSpecialist(0, 3))
    return p;
  TeamRecord &t = *Team_get(0);
  const int n = onPitch(t);
  return n > 0 ? t.players[n - 1] : nullptr;
}
