// Qualifiers, draws and other matches' goals.
#include "pc/source/data/tournqual.h"

#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/tourncreate.h"
#include "pc/source/data/tournimage.h"
#include "pc/source/data/tournplay.h"
#include "pc/source/data/tournstand.h"
#include "mosk/cmn/random.h"

#include <cstring>
#include <utility>

namespace {

// Turns finished groups into the list of teams that go on, and works out which goals elsewhere a
// user's match should show. TOURNcollectQualifiers restarts a stage's qualified list from the
// group rows, and TOURNpickQualifyingWinners appends runners-up to that list, so it has to come
// second; both read the rows as they stand and need them ranked beforehand. The goal events go
// into one shared block, which is rebuilt from the played fixtures of the same group and day, with
// kick-off times compared through the time zone table.
GoalEventBlock goalEvents;

struct TimeZone {
  uint16_t team;
  int8_t hours;
};

// Hours ahead of the western-most kick-off times, by national team.
constexpr TimeZone TIME_ZONES[51] = {
    {1318, 0}, {1319, 1}, {1320, 1}, {1321, 3}, {1322, 1}, {1323, 3}, {1324, 2}, {1325, 1}, {1326, 1},
    {1327, 2}, {1328, 1}, {1329, 2}, {1330, 1}, {1331, 1}, {1332, 2}, {1333, 0}, {1334, 2}, {1335, 1},
    {1336, 3}, {1337, 1}, {1338, 2}, {1339, 1}, {1340, 1}, {1341, -1}, {1342, 2}, {1343, 1}, {1344, 2},
    {1345, 1}, {1346, 2}, {1347, 1}, {1348, 1}, {1349, 1}, {1350, 2}, {1351, 0}, {1352, 1}, {1353, 1},
    {1354, 0}, {1355, 0}, {1356, 2}, {1357, 3}, {1358, 1}, {1359, 0}, {1360, 1}, {1361, 1}, {1362, 1},
    {1363, 1}, {1364, 1}, {1365, 2}, {1366, 2}, {1367, 0}, {1368, 1},
};

struct RunnerUp {
  uint16_t team;
  int points, goalDifference, goalsFor, awayGoals;
  bool user;
};

bool ranksAbove(const RunnerUp &a, const RunnerUp &b)
{
  if (a.points != b.points)
    return a.points > b.points;
  if (a.goalDifference != b.goalDifference)
    return a.goalDifference > b.goalDifference;
  if (a.goalsFor != b.goalsFor)
    return a.goalsFor > b.goalsFor;
  if (a.awayGoals != b.awayGoals)
    return a.awayGoals > b.awayGoals;
  // Level records fall to the user's team. Two equal records rank neither way, which lets the sort
  // in TOURNpickQualifyingWinners come to an end.
  return a.user && !b.user;
}

void teamName(int id, char out[32])
{
  static TeamInfo info;
  // Clearing first leaves an empty name for an unknown team.
  std::memset(out, 0, 32);
  if (KQDBgetTeam(&info, id))
    std::memcpy(out, info.middleName, sizeof info.middleName - 1);
}

} // namespace

int TOURNgetTeamByRule(CupGroup *g, int code)
{
  // Code 14 is the first row and 21 the eighth; a code outside that range, or past the group's
  // teams, gives team 0.
  int row = code - 14;
  if (row < 0 || row > 7 || row >= g->teamCount)
    return 0;
  return g->rows[row].teamId;
}

void TOURNcollectQualifiers(Cup *t, int stage)
{
  CupStage *s = TOURNgetStage(t, stage);
  if (!s || s->stageType == STAGE_PLAYOFF)
    return;
  s->qualifiedCount = 0;
  for (int gi = 0; gi < s->groupCount && gi < TOURN_GROUPS; ++gi) {
    CupGroup &g = s->groups[gi];
    for (int r = 0; r < g.advanceCount && r < 8 && s->qualifiedCount < TOURN_QUALIFIED; ++r) {
      QualifierEntry &q = s->qualified[s->qualifiedCount++];
      q = QualifierEntry{};
      // A rule that matches no row still takes a place in the list, with team 0.
      q.teamId = uint16_t(TOURNgetTeamByRule(&g, g.advanceRules[r]));
      q.rule = uint8_t(g.advanceRules[r] - 14);
      q.target = g.advanceTargets[r];
    }
  }
}

void TOURNshuffleQualifiers(Cup *t, int stage)
{
  CupStage *s = TOURNgetStage(t, stage);
  int n = s ? s->qualifiedCount : 0;
  if (n == 0)
    return;
  // Always a hundred draws for a list that isn't empty, whatever its length, so the generator's
  // position afterwards does not depend on the number of qualifiers.
  for (int k = 0; k < 50; ++k) {
    int i = TOURNrandom(t) % n;
    int j = TOURNrandom(t) % n;
    std::swap(s->qualified[i], s->qualified[j]);
  }
}

void TOURNstoreTeamsInStorage(Cup *t, int stage)
{
  CupStage *s = TOURNgetStage(t, stage);
  for (int gi = 0; s && gi < s->groupCount && gi < TOURN_GROUPS; ++gi) {
    CupGroup &g = s->groups[gi];
    if (!g.storageRule)
      continue;
    // When two groups name the same target stage, the later group's team replaces the earlier one.
    if (CupStage *target = TOURNgetStage(t, g.storageStage))
      target->storedTeam = int16_t(TOURNgetTeamByRule(&g, g.storageRule));
  }
}

void TOURNpickQualifyingWinners(Cup *t, int stage)
{
  CupStage *s = TOURNgetStage(t, stage);
  if (!s)
    return;
  uint16_t finalRound[16];
  // The present list is loaded first so that places not filled below keep their teams.
  TOURNgetFinalRoundTeams(t, finalRound);
  RunnerUp runners[TOURN_GROUPS];
  int groups = s->groupCount < 9 ? s->groupCount : 9;
  for (int gi = 0; gi < groups; ++gi) {
    CupGroup &g = s->groups[gi];
    finalRound[gi] = g.rows[0].teamId;
    int ru = g.rows[1].teamId;
    // Runners-up are compared only on matches against the first, third and fourth of their group,
    // so results against lower teams don't favour larger groups. The -1 of a missing row matches
    // no team id.
    int others[3] = {g.rows[0].teamId, g.teamCount > 2 ? g.rows[2].teamId : -1,
                     g.teamCount > 3 ? g.rows[3].teamId : -1};
    RunnerUp r{uint16_t(ru), 0, 0, 0, 0, TOURNisUserTeam(t, stage, ru)};
    int against = 0;
    for (int f = 0; f < g.fixtureCount; ++f) {
      const CupFixture *fx = TOURNgroupFixture(s, &g, f);
      if (!fx || !fx->played || (fx->home != ru && fx->away != ru))
        continue;
      int opponent = fx->home == ru ? fx->away : fx->home;
      if (opponent != others[0] && opponent != others[1] && opponent != others[2])
        continue;
      int gf = fx->home == ru ? fx->homeGoals : fx->awayGoals, ga = fx->home == ru ? fx->awayGoals : fx->homeGoals;
      // A runner-up that won 2-1 away to the third team gains 3 points, 2 goals for, 1 against and
      // 2 away goals.
      r.points += gf == ga ? 1 : gf > ga ? 3 : 0;
      r.goalsFor += gf;
      against += ga;
      if (fx->away == ru)
        r.awayGoals += gf;
    }
    r.goalDifference = r.goalsFor - against;
    runners[gi] = r;
  }
  // Neighbours swap only when the lower one is strictly better, so fully level runners-up stay in
  // group order.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int i = 0; i + 1 < groups; ++i)
      if (ranksAbove(runners[i + 1], runners[i])) {
        std::swap(runners[i], runners[i + 1]);
        swapped = true;
      }
  }
  // Places 0 to 8 hold the group winners and place 9 the best runner-up, who goes straight
  // through.
  if (groups > 0)
    finalRound[9] = runners[0].team;
  // A rebuild of a competition stored after the play-offs keeps the list
  // those drew from these places.
  if (TOURNimage16(TOURNimage(t), IMG_PARTS_DONE) <= s->partsDone)
    TOURNsetFinalRoundTeams(t, finalRound);
  // Starts at 1 because the best runner-up already has a place; with nine groups the other eight
  // are appended.
  for (int i = 1; i < groups && s->qualifiedCount < TOURN_QUALIFIED; ++i) {
    QualifierEntry &q = s->qualified[s->qualifiedCount++];
    q = QualifierEntry{};
    q.teamId = runners[i].team;
    q.target = TOURN_ANY_GROUP;
  }
}

GoalEventBlock *TOURNgoalEvents() { return &goalEvents; }
void TOURNclearGoalEvents() { goalEvents = GoalEventBlock{}; }

int TOURNtimeZoneOf(int team)
{
  for (const TimeZone &z : TIME_ZONES)
    if (z.team == team)
      return z.hours;
  return 0;
}

int TOURNfixtureLocalTime(const CupFixture *f)
{
  // Minutes on a common clock, not wrapped at midnight: a home team with 3 hours and an 18:30
  // start gives 180 + 1080 + 30 = 1290.
  return TOURNtimeZoneOf(f->home) * 60 + f->hour * 60 + f->minute;
}

void TOURNmakeOtherMatchGoalEvents(Cup *t)
{
  TOURNclearGoalEvents();
  CupStage *s = TOURNgetStage(t, 0);
  if (!s || s->currentFixture >= TOURN_FIXTURES || s->currentGroup >= TOURN_GROUPS)
    return;
  const CupFixture &user = s->fixtures[s->currentFixture];
  int U = TOURNfixtureLocalTime(&user);
  // The minutes of the user's fixture are the same whenever it is set up.
  RandomState r = TOURNcampaignRandom(
      t, TOURN_DRAW_GOAL_MINUTES,
      uint32_t(s->partsDone) << 24 | uint32_t(s->currentGroup) << 16 | uint32_t(s->currentFixture));
  int listed = TOURNlistFixturesOnDate(t, 0, s->currentGroup, user.day, user.month, user.year);
  for (int i = 0; i < listed; ++i) {
    const CupFixture *f = TOURNgetListedFixture(t, 0, i);
    // A fixture not yet played has no score to show, so the day's other matches must be simulated
    // before this runs.
    if (!f || f == &user || !f->played)
      continue;
    int T = TOURNfixtureLocalTime(f);
    int goals = f->homeGoals + f->awayGoals;
    // Keeps room for a match's goals and its final whistle: at most 14 goal events leave 15
    // entries of 16 used. A match that doesn't fit is left out whole, and a later one with fewer
    // goals may still get in.
    if (goals + goalEvents.count >= 15)
      continue;
    bool taken[90] = {};
    for (int k = 0; k < goals; ++k) {
      int slot;
      // Draws again until the minute is free, so no two goals of a match share one; with at most
      // 14 goals out of 90 minutes a free one is always left.
      do
        slot = int(RANDOM_next(&r) & 0xff) % 90;
      while (taken[slot]);
      taken[slot] = true;
    }
    int h = 0, a = 0;
    char home[32], away[32];
    teamName(f->home, home);
    teamName(f->away, away);
    auto append = [&](int minute, int shown) {
      if (goalEvents.count >= GOAL_EVENTS)
        return;
      GoalEvent &e = goalEvents.events[goalEvents.count++];
      std::memcpy(e.homeName, home, 32);
      std::memcpy(e.awayName, away, 32);
      e.homeId = f->home, e.awayId = f->away;
      e.homeGoals = uint8_t(h), e.awayGoals = uint8_t(a);
      e.minute = uint8_t(minute), e.shownAt = uint8_t(shown);
      e.venue = f->venue;
    };
    for (int slot = 0; slot < 90; ++slot) {
      if (!taken[slot])
        continue;
      int m = slot + 1;
      int side = int(RANDOM_next(&r) & 1);
      // A side that already has all its goals passes this one to the other, so after the last goal
      // the running score equals the result.
      if (side == 0 ? h >= f->homeGoals : a >= f->awayGoals)
        side ^= 1;
      (side == 0 ? h : a)++;
      // With the other match starting 30 minutes later, its goal in minute 20 shows at minute 50.
      // A goal outside 1 to 89 isn't shown but has still been counted in the score above.
      int o = T + m - U;
      if (o >= 1 && o <= 89)
        append(m, o);
    }
    // A match that began 30 minutes earlier ends at the user's minute 60; one that began later
    // ends after the user's match and gets no whistle event.
    if (U - T >= 0 && U - T <= 89)
      append(90, T + 90 - U);
  }
}

void TOURNsetFixtureUserFlag(CupStage *s, CupFixture *f, int flag)
{
  f->user = uint8_t(flag & 1);
  // Both fixtures of a pair carry the same flag; a partner outside the fixture array means there
  // is none.
  if (f->partner >= 0 && f->partner < TOURN_FIXTURES)
    s->fixtures[f->partner].user = uint8_t(flag & 1);
}
