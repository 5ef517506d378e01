// The penalty shoot-out; see the header.
#include "pc/source/match/shootout.h"

#include "pc/source/match/matchstate_standin.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include <algorithm>

namespace {

ShootoutOrder order;
int winner = 2;  // the winner of a decided shoot-out

ShootoutState &state() { return MatchRecord_get()->shootout; }

int onPitch(int team)
{
  const int n = Team_get(team)->playerCount;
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
  return order.slots[team][n % count];
}

void Shootout_begin(int team)
{
  team &= 1;
  state() = ShootoutState{};
  winner = 2;
  Team_buildShootoutOrder(0);
  Team_buildShootoutOrder(1);
  ShootoutState &s = state();
  s.kicksLeft[0] = s.kicksLeft[1] = 5;
  s.firstTeam = team;
  s.flags = uint32_t(team);
  s.taker[team] = Team_getShootoutTaker(team, 0);
  s.taker[1 - team] = -1;
  s.marks[team][0] = 3;
}

int Referee_recordShootoutKick(int scored)
{
  ShootoutState &s = state();
  if (s.flags & SO_DECIDED)
    return winner;
  const int t = int(s.flags & SO_TEAM_TO_KICK), o = 1 - t;
  if (s.kicksLeft[t])
    s.kicksLeft[t]--;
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

  const int64_t st = s.score[t], so = s.score[o], kt = s.kicksLeft[t], ko = s.kicksLeft[o];
  int result = 2;
  if (st > so + ko)
    result = t;
  else if (st + kt < so)
    result = o;
  if (result == 2) {
    if (s.kicksLeft[0] == 0 && s.kicksLeft[1] == 0)
      s.kicksLeft[0] = s.kicksLeft[1] = 1;  // sudden death
    s.flags = (s.flags & ~SO_TEAM_TO_KICK) | uint32_t(o);
    if (o == s.firstTeam) {
      s.round++;
      if (s.round % 5 == 0)
        for (auto &row : s.marks)
          for (int32_t &m : row)
            m = 0;
    }
    s.taker[o] = Team_getShootoutTaker(o, int(s.round));
    s.marks[o][s.round % 5] = 3;
    const int64_t kt2 = s.kicksLeft[t], ko2 = s.kicksLeft[o];
    s.flags &= ~(SO_GOAL_DECIDES | SO_MISS_DECIDES);
    if (st + kt2 < so + 1)
      s.flags |= SO_GOAL_DECIDES;
    if (so - 1 + ko2 < st)
      s.flags |= SO_MISS_DECIDES;
  } else {
    s.flags = (s.flags | SO_DECIDED) & ~(SO_GOAL_DECIDES | SO_MISS_DECIDES);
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
