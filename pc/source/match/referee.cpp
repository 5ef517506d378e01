// Referee decisions, advantage and cards; see the header.
#include "pc/source/match/referee.h"

#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/outcome.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/control.h"
#include "pc/source/players/keeper.h"
#include "pc/source/players/player.h"
#include "pc/source/players/teamai.h"
#include "pc/source/players/playerpair.h"

#include <cstdlib>

namespace {

// Turns incidents and ball events into one pending decision at a time, lets play run on where that
// helps the fouled side, and then hands the decision to a handler. Referee_setIncident fills the
// shared incident first; Referee_makeDecision has fouls and offsides judged, weighs the result
// against a pending decision and saves a copy of the data it rests on. Referee_pollDecision then
// runs the advantage wait, puts the copy back and calls the handler. DF_PENDING and DF_ADVANTAGE
// in the referee state link these steps, and FoulKindRow holds the random thresholds that
// Referee_judgeFoul uses.
struct FoulKindRow {
  int32_t yellowFrom, redFrom, unpunishedBelow;
};

// Compared with a 10-bit random value.
const FoulKindRow kFoulKinds[7] = {
    {1024, 1024, 975}, {975, 1024, 950}, {1024, 1024, 975}, {925, 1024, 850},
    {775, 950, 750},   {250, 425, 75},   {150, 300, 0},
};

RefereeState &rs() { return *Referee_state(); }
RefereeIncident &incident() { return *Referee_incident(); }
MatchSettings &settings() { return *Match_settings(); }
MatchPlayState &play() { return *Match_playState(); }

// Gives -1 without a player or team, which matches no real team index.
int teamOf(const PlayerObject *p) { return p && p->team ? p->team->index : -1; }

// The centre of the goal line the player's team defends.
Point3 ownGoalCentre(const PlayerObject *p)
{
  const int end = p && p->team ? p->team->end & 1 : 0;
  return Point3{0, 0, Pitch_geometry()->goalLineZ[end]};
}

int32_t octDistance(const Point3 &a, const Point3 &b) { return Fix_approxLength(a.x - b.x, a.z - b.z); }

// +1 when the player's team attacks towards positive z.
int32_t attackSign(const PlayerObject *p) { return p && p->team && p->team->end == 1 ? -1 : 1; }

bool isProtected(PlayerObject *victim) { return victim && Keeper_mayPickUp(victim); }

// Ends the wait only. DF_PENDING is left set, so the decision itself is still carried out by a
// later poll.
void endWait()
{
  rs().decisionFlags &= ~DF_ADVANTAGE;
  rs().advantagePoll = nullptr;
  rs().advantageTicks = 0;
}

// Pending decision 8: a foul goes on only by the offside player's team and
// nearer its own goal than the offside position.
bool offsideLetsFoulThrough(int kind)
{
  const RefereeIncident &s = rs().savedData.incident;
  // Resumed play does not displace a pending offside, while a decision other than a foul does.
  if (kind == DEC_PLAY_RESUMES)
    return false;
  if (kind != DEC_FOUL)
    return true;
  const RefereeIncident &n = incident();
  if (teamOf(n.offender) != teamOf(s.offender))
    return false;
  const Point3 goal = ownGoalCentre(s.offender);
  return octDistance(n.position, goal) < octDistance(s.position, goal);
}

} // namespace

void Referee_setIncident(int kind, PlayerObject *offender, PlayerObject *victim, const Point3 *position, int32_t value,
                         int32_t extra)
{
  RefereeIncident &i = incident();
  // Cleared so that a card from the previous incident cannot carry over into this one.
  i.cardLevel = 0;
  i.kind = kind;
  i.offender = offender;
  i.victim = victim;
  i.value = value;
  i.extra = extra;
  i.offenderControl = offender ? offender->control : nullptr;
  i.victimControl = victim ? victim->control : nullptr;
  // The place is the given position, else the victim's, else the offender's, else the centre spot.
  Point3 p{0, 0, 0};
  if (position)
    p = *position;
  else if (victim)
    p = Player_position(victim);
  else if (offender)
    p = Player_position(offender);
  p.y = 0;
  // Clamped before the area test, because Pitch_inPenaltyArea has no limit behind the goal line.
  Pitch_clampToPitch(&p);
  i.position = p;
  const int end = p.z > 0 ? 1 : 0;
  // Set only when the offender's team defends the end where the incident happened. On a type 0
  // pitch, a foul at x 0, z 2100 by the team with end 1 qualifies, as the area starts at 1968.
  i.inOwnArea = offender && offender->team && Pitch_inPenaltyArea(p) && offender->team->end == end ? 1 : 0;
}

void Referee_makeDecision(int kind, int team)
{
  RefereeState &r = rs();
  if (kind == DEC_FOUL || kind == DEC_OFFSIDE) {
    // A refused incident leaves the pending decision alone. The shared incident has already been
    // overwritten by then, which is why pending decisions work from savedData.
    if (!Referee_judgeIncident())
      return;
    Event_broadcast(EV_INCIDENT_JUDGED);
  } else if (kind == DEC_PERIOD_END) {
    // A delayed period end is not stored, so it takes effect only when it is asked for again.
    if (!settings().stopClock && Referee_mustDelayPeriodEnd())
      return;
  }
  // A period end and decision 10 skip this weighing and replace whatever is pending.
  if ((r.decisionFlags & DF_PENDING) && kind != DEC_PERIOD_END && kind != 10) {
    switch (r.pendingDecision) {
    case DEC_KEEPER_HOLDS:
      if (kind != DEC_FOUL)
        return;
      break;
    case DEC_FOUL: {
      // 0 keeps the pending foul waiting, 1 lets the new decision replace it, and 2 drops the new
      // one and stops the wait, so the pending foul is given at the next opportunity.
      const int a = Referee_checkAdvantage(kind, team);
      if (a == 0)
        return;
      if (a == 2) {
        endWait();
        return;
      }
      break;
    }
    case DEC_OFFSIDE:
      if (!offsideLetsFoulThrough(kind))
        return;
      break;
    case DEC_PLAY_RESUMES:
      // Only a foul in open play can displace a pending resumption.
      if (!(kind == DEC_FOUL && play().phase == PHASE_OPEN_PLAY))
        return;
      break;
    default:
      return;
    }
  }
  // The new decision has won. The old wait must go before the switch starts another, or its poll
  // would go on against the new incident.
  endWait();
  Event_broadcast(EV_ADVANTAGE_OVER);
  const BallRecord &b = *Ball_record();
  switch (kind) {
  case DEC_THROW_IN:
  case DEC_CORNER:
  case DEC_NEAR_MISS:
    // The ball record may change before the decision is carried out, so the exit point is kept for
    // Referee_pollDecision to put back.
    r.savedData.exitPoint = b.incidentPoint;
    break;
  case DEC_GOAL:
    r.savedData.scorer = play().scorer;
    r.savedData.ownGoalPlayer = play().ownGoalPlayer;
    break;
  case DEC_FOUL: {
    const RefereeIncident &i = incident();
    if (i.victim && i.victim->team) {
      const int32_t s = attackSign(i.victim);
      // Advantage needs the ball level with or ahead of the foul in the victim's attacking
      // direction. Attacking positive z, with the foul at 500 and the ball at 650, gives 150 and
      // passes; attacking negative z gives -150 and fails.
      if ((b.position.z - i.position.z) * s >= 0 && TeamAi_advantageWorthwhile(i.victim->team->index)) {
        Event_broadcast(EV_ADVANTAGE_WAIT);
        r.decisionFlags |= DF_ADVANTAGE;
        r.advantagePoll = Referee_pollFoulAdvantage;
        r.advantageTicks = 0;
      }
    }
    // Saved with or without advantage, because the polls and the handler step both work from this
    // copy.
    r.savedData.incident = i;
    break;
  }
  case DEC_OFFSIDE:
    // An offside outside open play, such as from a free kick, gets no waiting period.
    if (play().phase == PHASE_OPEN_PLAY) {
      r.decisionFlags |= DF_ADVANTAGE;
      r.advantagePoll = Referee_pollOffsideAdvantage;
      r.advantageTicks = 0;
    }
    r.savedData.incident = incident();
    break;
  case DEC_SEND_OFF:
    // Kept so that a later incident cannot change who is sent off.
    r.savedData.incident = incident();
    break;
  default:
    break;
  }
  r.pendingTeam = team;
  r.pendingDecision = kind;
  r.decisionFlags |= DF_PENDING;
}

void Referee_pollDecision()
{
  RefereeState &r = rs();
  if (r.decisionFlags & DF_ADVANTAGE) {
    r.advantageTicks += uint32_t(Match_clock()->stepTicks);
    // The poll answers 0 to keep waiting, 1 to give the decision and 2 to forget it. This 2 is the
    // opposite of the one from Referee_checkAdvantage, which enforces the foul.
    const int v = r.advantagePoll ? r.advantagePoll(r.advantageTicks) : 1;
    if (v == 0)
      return;
    endWait();
    if (v == 2) {
      Event_broadcast(EV_ADVANTAGE_OVER);
      r.decisionFlags &= ~DF_PENDING;
      return;
    }
  }
  // Outside step 0 the decision stays pending; the advantage wait above runs in the meantime.
  if (r.stepNumber != 0)
    return;
  // Cleared before the handler runs, so a decision raised from inside it is not weighed against
  // this one.
  r.decisionFlags &= ~DF_PENDING;
  switch (r.pendingDecision) {
  case DEC_THROW_IN:
  case DEC_CORNER:
  case DEC_NEAR_MISS:
    Ball_record()->incidentPoint = r.savedData.exitPoint;
    break;
  case DEC_GOAL:
    play().scorer = r.savedData.scorer;
    play().ownGoalPlayer = r.savedData.ownGoalPlayer;
    break;
  case DEC_FOUL:
  case DEC_OFFSIDE:
  case DEC_SEND_OFF:
    incident() = r.savedData.incident;
    break;
  default:
    break;
  }
  Referee_decisionHandler()(r.pendingDecision, r.pendingTeam);
}

int Referee_checkAdvantage(int kind, int team)
{
  const RefereeIncident &s = rs().savedData.incident;
  // Distances are measured to the goal that the offender defends, so a smaller one means a better
  // place for the victim's team.
  const Point3 goal = ownGoalCentre(s.offender);
  switch (kind) {
  case DEC_THROW_IN:
  case DEC_CORNER:
  case DEC_OFFSIDE: {
    if (team == teamOf(s.offender))
      return 2;
    const Point3 spot = kind == DEC_OFFSIDE ? incident().position : Ball_record()->incidentPoint;
    // A foul 600 from the goal beats a throw-in at 800 and is enforced; a foul at 800 gives way to
    // a throw-in at 600.
    return octDistance(s.position, goal) < octDistance(spot, goal) ? 2 : 1;
  }
  case DEC_GOAL_KICK:
  case DEC_KEEPER_HOLDS:
    return 2;
  case DEC_GOAL: {
    const int victimTeam = teamOf(s.victim);
    // A goal replaces the foul only when the victim's team scored it and the ball was not put in
    // by one of its own players.
    if (teamOf(play().scorer) != victimTeam)
      return 2;
    if (play().ownGoalPlayer && teamOf(play().ownGoalPlayer) == victimTeam)
      return 2;
    return 1;
  }
  case DEC_FOUL: {
    const RefereeIncident &n = incident();
    // A later foul by the other team does not cancel the first one.
    if (teamOf(n.offender) != teamOf(s.offender))
      return 0;
    // A foul in the offender's own area outranks an earlier one outside it, whatever the
    // distances.
    if (n.inOwnArea && !s.inOwnArea)
      return 1;
    // Otherwise the new foul must be strictly nearer the goal; a tie keeps the first.
    if (octDistance(n.position, goal) >= octDistance(s.position, goal))
      return 0;
    return 1;
  }
  default:
    return 1;
  }
}

int Referee_pollFoulAdvantage(uint32_t ticks)
{
  const RefereeIncident &s = rs().savedData.incident;
  // Outside the area, play that has run on for more than 180 ticks makes the foul lapse. This
  // comes first, so who has the ball no longer matters by then.
  if (!s.inOwnArea && ticks > 180)
    return 2;
  const BallRecord &b = *Ball_record();
  if (b.owner && teamOf(b.owner) == teamOf(s.offender))
    return 1;
  // A foul in the offender's own area never lapses: after 61 ticks it is given.
  if (s.inOwnArea && ticks >= 61)
    return 1;
  // A ball level with the foul is enough to start the wait but not to continue it, so it has to
  // move forward before the next poll.
  if ((b.position.z - s.position.z) * attackSign(s.victim) <= 0)
    return 1;
  return 0;
}

int Referee_pollOffsideAdvantage(uint32_t ticks)
{
  const PlayerObject *p = rs().savedData.incident.offender;
  const BallRecord &b = *Ball_record();
  // The offside player having the ball now, or having had it last, settles it at once.
  if (p && (b.owner == p || b.previousOwner == p))
    return 1;
  const int other = p && p->team ? 1 - p->team->index : -1;
  // The previous owner counts only while nobody has the ball. Once the other team has it, the
  // offside is dropped.
  if (b.owner ? teamOf(b.owner) == other : (b.previousOwner && teamOf(b.previousOwner) == other))
    return 2;
  return ticks < 61 ? 0 : 1;
}

int Referee_judgeIncident()
{
  RefereeIncident &i = incident();
  const MatchSettings &s = settings();
  const int phase = play().phase;
  // Nothing is judged at a throw-in, and outside open play only offside gets past this point.
  if (phase == PHASE_THROW_IN || (phase != PHASE_OPEN_PLAY && i.kind != INC_OFFSIDE))
    return 0;
  const bool guarded = isProtected(i.victim);
  // A strictness of 0 switches judging off, offsides included, unless the victim is protected.
  if (s.refereeStrictness == 0 && !guarded)
    return 0;
  i.cardLevel = 0;
  switch (i.kind) {
  case INC_OFFSIDE: {
    if (s.matchKind == 1 || !(s.optionBits & 2u) || (phase != PHASE_OPEN_PLAY && phase != PHASE_FREE_KICK))
      return 0;
    // An extra value of 64 or more gives the offside without looking at the positions.
    if (i.extra >= 64)
      return 1;
    PlayerObject *o = i.offender;
    if (!o || !o->team || !o->team->otherTeam)
      return 0;
    const int attacked = 1 - (o->team->end & 1);
    const Point3 goal{0, 0, Pitch_geometry()->goalLineZ[attacked]};
    uint32_t defenderDistance = 0;
    PlayerObject *d = Team_nearestPlayer(goal, o->team->otherTeam, 255, &defenderDistance);
    if (!d)
      return 0;
    const Point3 at = Player_position(o);
    const int32_t outward = attacked == 1 ? 512 : 0;
    // The offender's direction seen from the goal, in 1024ths of a circle, turned so that 0 points
    // straight up the pitch at either end. The fold below makes 1000 into -24, so both sides of
    // the centre line compare alike.
    int32_t rel = (MATH_atan2(at.x - goal.x, at.z - goal.z) - outward) & 1023;
    if (rel > 511)
      rel -= 1024;
    // 141 is about 50 degrees, so an offender inside that cone in front of goal is offside
    // whatever the defender's place.
    if (rel >= -141 && rel <= 141)
      return 1;
    const int32_t dist = octDistance(at, goal);
    const Point3 dp = Player_position(d);
    const bool opposite = (at.x < 0) != (dp.x < 0);
    // Widened to signed 64 bits because defenderDistance is unsigned and the gap can be negative.
    const int64_t gap = int64_t(dist) - int64_t(defenderDistance);
    // Wide of the cone, the offender must be at least 192 farther from the goal than the nearest
    // defender, or 600 when the two stand on opposite sides of the pitch.
    if (opposite ? gap < 456 + 144 : gap < 192)
      return 0;
    return 1;
  }
  case INC_DIVE_TACKLE: {
    int k = 5;
    if (i.offender && i.victim) {
      int32_t diff = (PlayerPair_angle(i.offender, i.victim) - i.victim->loco.heading) & 1023;
      if (diff > 511)
        diff -= 1024;
      // Within 84 units, about 30 degrees, of the victim's heading the tackle uses row 6, whose
      // limits are harsher: a card from 150 instead of 250, and no chance of going unpunished.
      if (diff >= -84 && diff <= 84)
        k = 6;
    }
    return Referee_judgeFoul(&i.cardLevel, k, i.offender, i.victim, i.value);
  }
  case INC_SIMULATION:
    i.cardLevel = (s.optionBits & 1u) ? 0 : 1;
    return 1;
  case INC_SIMULATION_BOOKED:
    i.cardLevel = 0;
    return 1;
  default:
    if (i.kind < 0 || i.kind > 6)
      return 0;
    return Referee_judgeFoul(&i.cardLevel, i.kind, i.offender, i.victim, i.value);
  }
}

int Referee_judgeFoul(int32_t *card, int kind, PlayerObject *offender, PlayerObject *victim, int32_t severity)
{
  const MatchSettings &s = settings();
  const bool guarded = isProtected(victim);
  // Matches of kind 1 have no cards, and only a foul on a protected victim is punished.
  if (s.matchKind == 1) {
    *card = 0;
    return guarded ? 1 : 0;
  }
  if (kind < 0 || kind > 6) {
    *card = 0;
    return 0;
  }
  const FoulKindRow &row = kFoulKinds[kind];
  int32_t c = 0, code = 1;
  // Cards need option bit 0 and an offender outside formation slot 0.
  if ((s.optionBits & 1u) && offender && offender->formationSlot != 0) {
    if (guarded) {
      c = 2;
      code = 4;
      // A foul on a protected victim is a sending-off with no random draw, and it also ends his
      // right to handle the ball.
      Keeper_setHandlingAllowed(victim, 0);
    } else {
      int32_t y = row.yellowFrom, r = row.redFrom;
      // Severity 4 halves the red limit and lowers the yellow one by the same amount. Row 5 goes
      // from 250 and 425 to 38 and 213, so the yellow range keeps its width.
      if (severity == 4) {
        const int32_t h = r >> 1;
        r -= h;
        y -= h;
      }
      const int32_t v = int32_t(Match_random() & 1023);
      // In row 4 a draw of 800 is a yellow and 960 a red. A limit of 1024 cannot be reached, as
      // the draw stops at 1023.
      c = v >= r ? 2 : v >= y ? 1 : 0;
      code = c == 2 ? 4 : c == 1 ? 2 : 1;
      if (c) {
        const int32_t half = s.halfLength;
        // Shorter halves waive fewer cards. From 45 up the limit is 1600 of 2048, about 78
        // percent; a half of 5 gives 1600 - 40 * 31 = 360, about 18 percent.
        const int32_t limit = half >= 45 ? 1600 : 1600 - (45 - half) * 31;
        if (int32_t(Match_random() % 100) > s.refereeStrictness)
          c = 0;
        else if (int32_t(Match_random() & 2047) < limit)
          c = 0;
      }
    }
  }
  *card = c;
  // Only an uncarded foul on an unprotected victim can be let go. Row 0 lets 975 of 1024 draws
  // pass, while row 6 lets none.
  if (c == 0 && !guarded) {
    const int32_t v = int32_t(Match_random() & 1023);
    if (v < row.unpunishedBelow)
      return 0;
  }
  int32_t payload[10] = {};
  payload[9] = code;
  Event_broadcast(EV_FOUL_PUNISHED, payload, sizeof payload);
  return 1;
}

void Referee_sendOffPlayer(int team, int pitchSlot)
{
  if (team < 0 || team > 1)
    return;
  TeamRecord &t = *Team_get(team);
  if (pitchSlot < 0 || pitchSlot >= t.playerCount)
    return;
  // The incident has to be set first, as Referee_makeDecision copies it for a sending-off. With no
  // position given, the player's own is used.
  Referee_setIncident(0, t.players[pitchSlot], nullptr, nullptr, 0, 0);
  // The red card is recorded when the decision is carried out, so one
  // dropped behind a pending decision leaves no card behind.
  Referee_makeDecision(DEC_SEND_OFF, team);
}
