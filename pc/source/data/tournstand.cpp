// Standings and tie-breaks.
#include "pc/source/data/tournstand.h"

#include <utility>

namespace {

// Keeps a group's table: TOURNrecordFixtureInStandings adds a result to both teams' rows, and
// TOURNrankGroupRecord later puts the rows in order. Ranking sorts by points and criteria, counts
// head-to-head wins among neighbouring tied rows if the group asks for them, then sorts again with
// those counts. The order of rows is itself the ranking, so positions found by the lookups hold
// only until the next sort. The functions taking a cup, stage and group look up the records and do
// nothing for a group that isn't found.
int rowCount(const CupGroup *g) { return g->teamCount < TOURN_ROWS ? g->teamCount : TOURN_ROWS; }

// The position in the user list is the rank, so a lower number is better.
int userOrder(const CupStage *s, int team)
{
  for (int i = 0; i < s->userTeamCount && i < TOURN_USER_TEAMS; ++i)
    if (s->userTeams[i] == team)
      return i;
  return 0xffff;  // an unlisted team ranks after every listed one
}

// The value a criterion compares, higher first; false for a code that decides nothing.
bool criterionValue(int code, const StandingsRow &r, int32_t *value)
{
  // Doubling the away goals doesn't change their order, so codes 24 and 25 rank alike. TB_NONE
  // ends in the default case and is passed over.
  switch (code) {
  case TB_GOALS_FOR: *value = r.goalsFor; return true;
  case TB_HOME_GOALS: *value = r.homeGoals; return true;
  case TB_AWAY_GOALS: *value = r.awayGoals; return true;
  case TB_AWAY_GOALS_DOUBLED: *value = 2 * r.awayGoals; return true;
  case TB_GOAL_DIFFERENCE: *value = int16_t(r.goalsFor - r.goalsAgainst); return true;
  case TB_WINS: *value = r.won; return true;
  case TB_AWAY_WINS: *value = r.awayWins; return true;
  case TB_HEAD_TO_HEAD: *value = r.headToHead; return true;
  default: return false;
  }
}

// True when row j must move above row i under the group's criteria.
bool jRanksFirst(const CupStage *s, const CupGroup *g, const StandingsRow &ri, const StandingsRow &rj)
{
  int tries = g->tieBreakCount > 6 ? 6 : g->tieBreakCount;
  if (tries == 0)
    tries = 1;  // the first entry is evaluated even with no rule given
  for (int k = 0; k < tries; ++k) {
    int code = g->tieBreaks[k];
    // Settles the comparison at once, so criteria listed after it are not reached. If neither team
    // is listed, both get 0xffff and the rows stay as they are.
    if (code == TB_USER_ORDER) {
      int oi = userOrder(s, ri.teamId), oj = userOrder(s, rj.teamId);
      return oj < oi;
    }
    int32_t vi, vj;
    // Equal values or a code without a value pass the decision to the next criterion.
    if (!criterionValue(code, ri, &vi) || !criterionValue(code, rj, &vj) || vi == vj)
      continue;
    return vj > vi;
  }
  // A full tie reports no swap, which leaves the two rows in their present order.
  return false;
}

} // namespace

// Adds to the totals, so each result must be entered once only. A 1-3 result gives the away team a
// win, an away win, 3 goals for, 3 away goals and 1 against, with points from the group's own
// settings.
void TOURNrecordFixtureInStandings(CupGroup *g, const CupFixture *f)
{
  StandingsRow *H = TOURNfindStandingsRow(g, f->home), *A = TOURNfindStandingsRow(g, f->away);
  // Checked before any change, so a result is never entered for just one side.
  if (!H || !A)
    return;
  int h = f->homeGoals, a = f->awayGoals;
  if (h == a) {
    ++H->drawn, ++A->drawn;
    H->points = uint16_t(H->points + g->pointsDraw);
    A->points = uint16_t(A->points + g->pointsDraw);
  } else if (h > a) {
    ++H->won, ++A->lost;
    H->points = uint16_t(H->points + g->pointsWin);
    A->points = uint16_t(A->points + g->pointsLoss);
  } else {
    ++A->won, ++A->awayWins, ++H->lost;
    A->points = uint16_t(A->points + g->pointsWin);
    H->points = uint16_t(H->points + g->pointsLoss);
  }
  ++H->played, ++A->played;
  H->goalsFor = uint16_t(H->goalsFor + h), H->goalsAgainst = uint16_t(H->goalsAgainst + a);
  H->homeGoals = uint16_t(H->homeGoals + h);
  A->goalsFor = uint16_t(A->goalsFor + a), A->goalsAgainst = uint16_t(A->goalsAgainst + h);
  A->awayGoals = uint16_t(A->awayGoals + a);
}

// Uses points, goal difference and goals scored, whatever criteria the group lists. The cast gives
// a signed difference: 2 for and 5 against is -3.
bool TOURNrowsTied(const StandingsRow *a, const StandingsRow *b)
{
  return a->points == b->points && int16_t(a->goalsFor - a->goalsAgainst) == int16_t(b->goalsFor - b->goalsAgainst) &&
         a->goalsFor == b->goalsFor;
}

// The first pass orders by points alone. The second swaps only rows with equal points, so it can't
// disturb that order.
void TOURNsortGroupRows(const CupStage *s, CupGroup *g)
{
  int n = rowCount(g);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (g->rows[i].points < g->rows[j].points)
        std::swap(g->rows[i], g->rows[j]);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (g->rows[i].points == g->rows[j].points && jRanksFirst(s, g, g->rows[i], g->rows[j]))
        std::swap(g->rows[i], g->rows[j]);
}

// Compares neighbouring rows to find ties, so the rows must already be sorted. It fills in counts
// and moves nothing.
void TOURNheadToHeadRecord(CupStage *s, CupGroup *g)
{
  int n = rowCount(g);
  for (int i = 0; i + 1 < n; ++i) {
    int run = 0;
    while (i + run + 1 < n && TOURNrowsTied(&g->rows[i], &g->rows[i + run + 1]))
      ++run;
    if (run == 0)
      continue;
    // Gives the row index of a team inside the tied run, or -1 for a team outside it.
    auto inRun = [&](int team) {
      for (int k = i; k <= i + run; ++k)
        if (g->rows[k].teamId == team)
          return k;
      return -1;
    };
    // Cleared first so that a repeated call doesn't add to old counts.
    for (int k = i; k <= i + run; ++k)
      g->rows[k].headToHead = 0;
    for (int f = 0; f < g->fixtureCount; ++f) {
      const CupFixture *fx = TOURNgroupFixture(s, g, f);
      if (!fx || !fx->played)
        continue;
      int h = inRun(fx->home), a = inRun(fx->away);
      // Draws and matches against teams outside the run don't count. If two tied teams met twice,
      // 1-0 and 2-2, the winner of the first match gets 1 and the other 0.
      if (h < 0 || a < 0 || fx->homeGoals == fx->awayGoals)
        continue;
      ++g->rows[fx->homeGoals > fx->awayGoals ? h : a].headToHead;
    }
  }
}

void TOURNrankGroupRecord(CupStage *s, CupGroup *g)
{
  int n = rowCount(g);
  // Old counts would otherwise influence the first sort, which has to bring tied teams together
  // before any head-to-head is counted.
  for (int i = 0; i < n; ++i)
    g->rows[i].headToHead = 0;
  TOURNsortGroupRows(s, g);
  int rules = g->tieBreakCount > 6 ? 6 : g->tieBreakCount;
  for (int k = 0; k < rules; ++k)
    if (g->tieBreaks[k] == TB_HEAD_TO_HEAD) {
      TOURNheadToHeadRecord(s, g);
      TOURNsortGroupRows(s, g);
      // One recount serves the whole list, even if the criterion appears again.
      break;
    }
}

void TOURNrankGroup(Cup *t, int stage, int group)
{
  if (CupGroup *g = TOURNgetGroup(t, stage, group))
    TOURNrankGroupRecord(TOURNgetStage(t, stage), g);
}

// Uses the head-to-head counts as they stand, without counting again.
void TOURNsortStandings(Cup *t, int stage, int group)
{
  if (CupGroup *g = TOURNgetGroup(t, stage, group))
    TOURNsortGroupRows(TOURNgetStage(t, stage), g);
}

// Only updates the counts; the rows need another sort before these affect the order.
void TOURNapplyHeadToHead(Cup *t, int stage, int group)
{
  if (CupGroup *g = TOURNgetGroup(t, stage, group))
    TOURNheadToHeadRecord(TOURNgetStage(t, stage), g);
}

StandingsRow *TOURNfindStandingsRowEx(CupGroup *g, int team, int *position)
{
  for (int i = 0; i < rowCount(g); ++i)
    if (g->rows[i].teamId == team) {
      if (position)
        *position = i + 1;
      return &g->rows[i];
    }
  if (position)
    *position = 0;
  return nullptr;
}

StandingsRow *TOURNfindStandingsRow(CupGroup *g, int team) { return TOURNfindStandingsRowEx(g, team, nullptr); }

int TOURNgetTeamPosition(CupGroup *g, int team)
{
  // Set by the lookup before it is read. An absent team gets a place behind the group: 5 in a
  // group of 4.
  int p;
  return TOURNfindStandingsRowEx(g, team, &p) ? p : g->teamCount + 1;
}
