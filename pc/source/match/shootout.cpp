// The penalty shoot-out; see the header.
#include "pc/source/match/shootout.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/decision.h"
#include "pc/source/match/event.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/outcome.h"
#include "pc/source/match/referee.h"
#include "pc/source/match/setplay.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Runs the penalty shoot-out from kicking order to winner, with its progress in the match record
// and the order and winner kept here. Shootout_begin has to come first: it clears the state,
// builds both orders and names the first taker. For a finished kick, Referee_onShootoutDecision
// records the result, which passes the turn to the other team or settles the winner, and then
// pushes the flow steps for the next kick or for the end of the match.
ShootoutOrder order;
int winner = 2;  // the winner of a decided shoot-out

ShootoutState &state() { return MatchRecord_get()->shootout; }

int onPitch(int team)
{
  const int n = Team_get(team)->playerCount;
  // Held to 0 to 11 because the taken array in Team_buildShootoutOrder has 11 entries.
  return n < 0 ? 0 : n > 11 ? 11 : n;
}

PlayerObject *atSlot(int team, int slot)
{
  return slot >= 0 && slot < onPitch(team) ? Team_get(team)->players[slot] : nullptr;
}

} // namespace

const ShootoutOrder *Shootout_order() { return &order; }

void Team_buildShootoutOrder(int team)
{
  team &= 1;
  const TeamRecord &t = *Team_get(team);
  const int n = onPitch(team);
  bool taken[11] = {};
  int count = 0;
  // Roles 4 to 8 kick first. A player with two of these roles is listed once, and one outside the
  // pitch slots is skipped.
  for (int role = 4; role <= 8; role++) {
    const PlayerObject *p = Team_getSpecialist(team, role);
    if (!p || p->indexInTeam < 0 || p->indexInTeam >= n || taken[p->indexInTeam])
      continue;
    taken[p->indexInTeam] = true;
    order.slots[team][count++] = p->indexInTeam;
  }
  int keeper = -1;
  for (int i = 0; i < n; i++) {
    if (taken[i])
      continue;
    // The first player in formation slot 0 is held back to kick last, unless a specialist role has
    // already listed him. With specialists 9 and 7 among eleven and 0 as keeper, the order is 9,
    // 7, 1 to 6, 8, 10, 0.
    if (t.players[i]->formationSlot == 0 && keeper < 0) {
      keeper = i;
      continue;
    }
    order.slots[team][count++] = i;
  }
  if (keeper >= 0)
    order.slots[team][count++] = keeper;
  order.count[team] = count;
  for (int i = count; i < 11; i++)
    order.slots[team][i] = -1;
}

int Team_getShootoutTaker(int team, int n)
{
  team &= 1;
  const int count = std::min(order.count[team], onPitch(team));
  if (count <= 0 || n < 0)
    return -1;
  // The order starts over when it runs out: n counts from 0, so with 11 takers n 11 is the first
  // one again.
  return order.slots[team][n % count];
}

void Shootout_begin(int team)
{
  team &= 1;
  state() = ShootoutState{};
  winner = 2;
  // Both orders must exist before Team_getShootoutTaker reads them below.
  Team_buildShootoutOrder(0);
  Team_buildShootoutOrder(1);
  ShootoutState &s = state();
  s.kicksLeft[0] = s.kicksLeft[1] = 5;
  s.firstTeam = team;
  s.flags = uint32_t(team);
  s.taker[team] = Team_getShootoutTaker(team, 0);
  s.taker[1 - team] = -1;
  // A mark of 3 is the kick now due, 2 a goal, 1 a miss and 0 a blank.
  s.marks[team][0] = 3;
}

int Referee_recordShootoutKick(int scored)
{
  ShootoutState &s = state();
  // A kick reported after the decision changes nothing and gets the same winner back.
  if (s.flags & SO_DECIDED)
    return winner;
  const int t = int(s.flags & SO_TEAM_TO_KICK), o = 1 - t;
  if (s.kicksLeft[t])
    s.kicksLeft[t]--;
  // Five marks are in use, so round 5 starts again at the first one.
  const int mark = int(s.round % 5);
  MatchRecord_addGoal(t, s.taker[t], !scored, 1, int32_t(s.round));
  if (scored) {
    s.score[t]++;
    s.marks[t][mark] = 2;
  } else {
    s.marks[t][mark] = 1;
  }
  const PlayerObject *taker = atSlot(t, s.taker[t]);
  s.names[t][mark] = taker ? taker->squadMember : nullptr;

  // Signed 64-bit copies let so - 1 drop below zero in the test for a deciding miss.
  const int64_t st = s.score[t], so = s.score[o], kt = s.kicksLeft[t], ko = s.kicksLeft[o];
  int result = 2;
  // Decided as soon as one side cannot be caught: 3 goals against 0 with 2 kicks left is 3 > 2.
  // The second test is the reverse, where t stays behind even if it scores with all its remaining
  // kicks.
  if (st > so + ko)
    result = t;
  else if (st + kt < so)
    result = o;
  if (result == 2) {
    // No result with no kicks left means the scores are level, so both get one more kick, and this
    // repeats pair by pair.
    if (s.kicksLeft[0] == 0 && s.kicksLeft[1] == 0)
      s.kicksLeft[0] = s.kicksLeft[1] = 1;  // sudden death
    s.flags = (s.flags & ~SO_TEAM_TO_KICK) | uint32_t(o);
    // round counts pairs of kicks, so it goes up when the turn returns to the first team; after
    // five rounds the marks are wiped.
    if (o == s.firstTeam) {
      s.round++;
      if (s.round % 5 == 0)
        for (auto &row : s.marks)
          for (int32_t &m : row)
            m = 0;
    }
    s.taker[o] = Team_getShootoutTaker(o, int(s.round));
    s.marks[o][s.round % 5] = 3;
    // Read again because sudden death may just have refilled the kicks.
    const int64_t kt2 = s.kicksLeft[t], ko2 = s.kicksLeft[o];
    s.flags &= ~(SO_GOAL_DECIDES | SO_MISS_DECIDES);
    // Looks ahead to the coming kick. With st 2, no kicks left for t and so 2, a goal would make
    // it 2 < 3 and decide the shoot-out.
    if (st + kt2 < so + 1)
      s.flags |= SO_GOAL_DECIDES;
    // A miss uses up one of the kicks left: with so 2, ko2 1 and st 3 the best still possible is
    // 2, which is less than 3.
    if (so - 1 + ko2 < st)
      s.flags |= SO_MISS_DECIDES;
  } else {
    s.flags = (s.flags | SO_DECIDED) & ~(SO_GOAL_DECIDES | SO_MISS_DECIDES);
    // Winning the shoot-out adds one goal to the match score.
    MatchRecord_get()->score[result]++;
    winner = result;
  }
  return result;
}

int Shootout_teamToKick() { return int(state().flags & SO_TEAM_TO_KICK); }
int Shootout_score(int team) { return int(state().score[team & 1]); }

PlayerObject *Shootout_currentTaker(int team)
{
  // The cleared record names pitch slot 0: nobody kicks before the start.
  const ShootoutState &s = state();
  if (!s.kicksLeft[0] && !s.kicksLeft[1] && !s.round && !(s.flags & SO_DECIDED))
    return nullptr;
  return atSlot(team & 1, s.taker[team & 1]);
}

namespace {

void push(std::initializer_list<int> steps)
{
  for (int s : steps)
    Flow_pushStep(s);
}

void broadcastPair(int code, PlayerObject *keeper, PlayerObject *scorer)
{
  PlayerObject *payload[2] = {keeper, scorer};
  Event_broadcast(code, payload, sizeof payload);
}

// The next kick from the penalty spot (the steps between the players' walk
// and the wait for the presentation given), or the end of the match with the
// decided winner.
void nextKickOrEnd(int result, std::initializer_list<int> between)
{
  MatchPlayState &p = *Match_playState();
  // A result of 2 means undecided, so another kick follows; 0 or 1 is the winning team.
  if (result == 2) {
    p.pendingPhase = PHASE_SHOOTOUT_KICK;
    Referee_setRestartPoint(PHASE_SHOOTOUT_KICK);
    Flow_pushStep(STEP_POSITIONING);
    push(between);
    push({STEP_AWAIT_RESUME, STEP_SET_UP_RESTART});
    return;
  }
  Match_clock()->clockFlags |= CLOCK_PERIOD_ENDED;
  push({STEP_POSITIONING, STEP_PLAYERS_IDLE});
  Referee_finishWithWinner(result);
  push({STEP_AWAIT_RESUME, STEP_PERIOD_OVER});
}

} // namespace

void Referee_onShootoutDecision(int kind, int team)
{
  MatchPlayState &p = *Match_playState();
  MatchClock &c = *Match_clock();
  BallRecord &b = *Ball_record();
  // Old steps are dropped first, because the cases below push a new sequence that Flow_nextStep
  // sets going at the end.
  Flow_clearSteps();
  team &= 1;
  p.restartTeam = team;
  switch (kind) {
  case DEC_PERIOD_START: {
    Shootout_begin(team);
    p.pendingPhase = PHASE_SHOOTOUT_KICK;
    p.matchFlags &= ~MF_SHOOTOUT_SCORED;
    p.restartTeamEnd = Team_get(team)->end;
    Referee_setRestartPoint(PHASE_SHOOTOUT_KICK);
    Ball_placeAt(b.restartPoint, 0, 0);
    p.focusPoint = &b.position;
    if (PlayerObject *keeper = Team_getGoalkeeper(1 - team))
      Player_resetAt(keeper, nullptr, PHASE_SHOOTOUT_KICK);
    Event_broadcast(EV_KICK_OFF_AWARDED);
    Match_setPlayPhase(PHASE_WALK_OUT, team);
    push({STEP_AWAIT_RESUME, STEP_SET_UP_RESTART});
    break;
  }
  case DEC_THROW_IN:
  case DEC_CORNER:
  case DEC_GOAL_KICK:
  case DEC_KEEPER_HOLDS:
  case 12:  // a kind no referee check gives yet; a miss like the others
  case DEC_NEAR_MISS: {
    if (kind == DEC_CORNER || kind == DEC_GOAL_KICK)
      Event_broadcast(EV_GOAL_KICK_AWARDED);
    // Read before the kick is recorded, since recording hands the turn to the other team.
    const int kicker = Shootout_teamToKick();
    // MF_SHOOTOUT_SIDE is set when the kick favours team 1: here when team 0 misses, in the goal
    // case when team 1 scores.
    p.matchFlags = kicker == 0 ? p.matchFlags | MF_SHOOTOUT_SIDE : p.matchFlags & ~MF_SHOOTOUT_SIDE;
    const int r = Referee_recordShootoutKick(0);
    p.restartTeam = Shootout_teamToKick();
    p.matchFlags &= ~MF_SHOOTOUT_SCORED;
    Event_broadcast(EV_SHOOTOUT_KICK_DONE);
    nextKickOrEnd(r, {STEP_PHASE19, STEP_PLAYERS_IDLE});
    break;
  }
  case DEC_GOAL: {
    p.matchFlags = (team & 1) ? p.matchFlags | MF_SHOOTOUT_SIDE : p.matchFlags & ~MF_SHOOTOUT_SIDE;
    PlayerObject *keeper = Team_getGoalkeeper(1 - team), *scorer = p.scorer;
    const int r = Referee_recordShootoutKick(1);
    p.restartTeam = Shootout_teamToKick();
    p.matchFlags |= MF_SHOOTOUT_SCORED;
    if (r == 2) {
      // The panels show the goalkeeper who faces the next kick.
      keeper = Team_getGoalkeeper(Shootout_teamToKick());
      if (Match_settings()->matchKind != 1)
        broadcastPair(EV_SHOOTOUT_GOAL, keeper, scorer);
      broadcastPair(EV_GOAL_DETAILS, keeper, scorer);
      nextKickOrEnd(r, {STEP_PHASE13});
    } else {
      // No further kick follows, so the keeper shown is the one just beaten.
      broadcastPair(EV_GOAL_DETAILS, keeper, scorer);
      Event_broadcast(EV_STOPPAGE_SCENE);
      nextKickOrEnd(r, {STEP_PHASE13});
    }
    break;
  }
  case DEC_PLAY_RESUMES:
    Referee_state()->stepTimer = 0;
    c.clockFlags &= ~(CLOCK_STOPPAGE | CLOCK_AWAITING_KICK_OFF);
    p.matchFlags &= ~MF_RESTART_PENDING;
    b.flags &= ~BF_OUT_OF_PLAY;
    p.focusPoint = &b.position;
    Match_setPlayPhase(PHASE_OPEN_PLAY, team);
    Event_broadcast(EV_PLAY_RESUMED);
    Flow_pushStep(STEP_WAIT_BALL_DEAD);
    break;
  default:
    break;
  }
  // DEC_PLAY_RESUMES has cleared CLOCK_STOPPAGE by now, so it does not cancel a running set play;
  // other decisions do while that flag is set.
  if (c.clockFlags & CLOCK_STOPPAGE)
    SetPlay_onRefereeDecision();
  Flow_nextStep();
}
