// Stage set-up and fixture building.
#include "pc/source/data/tournstage.h"

#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdblist.h"
#include "pc/source/data/tmsl.h"
#include "pc/source/data/tournimage.h"
#include "pc/source/data/tournqual.h"
#include "pc/source/data/tournstand.h"
#include "pc/source/data/weather.h"

#include <cstring>
#include <tuple>
#include <utility>

namespace {

// Turns a stage's settings into placed teams and a dated fixture list. TOURNstartStage picks the
// route: both group types go through buildGroups, play-offs through TOURNsetupPlayoff and one
// TOURNsetupPlayoffTie a tie. Either way a group first receives its teams, then its standings
// rows, then its fixtures, because rows and fixtures are both made from teamIds. The groups share
// one fixture array, and fixturesAllocated says where the next group's block starts. A
// date-ordered index over that array is made last. Marking user fixtures is a separate step for
// after the build, which clears the flags.
struct KickOff {
  uint8_t hour, minute, light;
};

// Indexed by the template's kick-off code, so the order of entries matters and new ones belong at
// the end: code 1 is 14:30, code 22 is 14:00.
constexpr KickOff KICK_OFFS[28] = {
    {23, 59, 1}, {14, 30, 1}, {15, 0, 1},  {16, 0, 1},  {16, 30, 1}, {17, 0, 1},  {17, 45, 1},
    {18, 0, 1},  {18, 30, 1}, {18, 45, 1}, {19, 0, 2},  {19, 15, 2}, {19, 25, 2}, {19, 30, 2},
    {19, 45, 2}, {20, 0, 2},  {20, 15, 2}, {20, 30, 2}, {20, 45, 2}, {21, 0, 2},  {21, 30, 2},
    {21, 45, 2}, {14, 0, 1},  {16, 45, 1}, {17, 30, 1}, {21, 15, 2}, {22, 15, 2}, {22, 30, 2},
};

// Keeps loops inside the groups array even when groupCount is larger than TOURN_GROUPS.
int groupLimit(const CupStage *s) { return s->groupCount < TOURN_GROUPS ? s->groupCount : TOURN_GROUPS; }

// Room in a group: its team count, but never past its team ids or standings rows.
int groupRoom(const CupGroup *g)
{
  int n = g->teamCount;
  return n < TOURN_ROWS ? n : TOURN_ROWS;
}

// Limited by the array size and not by the group's teamCount; callers that must respect teamCount
// check groupRoom first.
bool appendTeam(CupGroup *g, int team)
{
  if (g->teamsPlaced >= TOURN_ROWS)
    return false;
  g->teamIds[g->teamsPlaced++] = uint16_t(team);
  return true;
}

bool laterPart(const CupStage *s) { return s->partsDone != 0; }

// Tuples compare from left to right, so the first differing field decides. The group is negated to
// put the higher one first: at the same kick-off, group 5 gives -5 and comes before group 3 with
// -3.
auto dateKey(const CupFixture &f)
{
  return std::make_tuple(f.year, f.month, f.day, f.hour, f.minute, -int(f.group), f.number);
}

// Team 0 stands for no team and matches nothing, so an empty user list has no effect on the sort.
bool involves(const CupFixture &f, int team) { return team && (f.home == team || f.away == team); }

// Common to both group stage types. With fixturesAlways the allocation moves on by the group's
// fixtureCount even when no template was built; without it, such a group takes up no space and the
// next one starts at the same index.
void buildGroups(Cup *t, int stage, bool seeded, bool fixturesAlways)
{
  CupStage *s = TOURNgetStage(t, stage);
  s->fixturesAllocated = 0;
  bool later = laterPart(s);
  for (int gi = 0; gi < groupLimit(s); ++gi) {
    CupGroup *g = &s->groups[gi];
    TOURNfillGroupFromDatabase(g);
    TOURNaddTeamsToPool(t, g->dbRequest);
    // Seeds, the stored team and qualifiers enter only once a part of the stage is done. The order
    // sets each team's position in teamIds, which the templates refer to, and decides who gets the
    // last places.
    if (later) {
      if (seeded)
        TOURNplaceSeededTeams(t, stage, gi);
      TOURNplaceStoredTeam(t, stage, gi);
      TOURNplaceQualifiersByGroup(t, stage, gi);
      TOURNfillGroupWithQualifiers(t, stage, gi);
    }
    TOURNresetGroupStandings(g);
    // Must be set before the build, which writes its fixtures from this index on.
    g->firstFixture = s->fixturesAllocated;
    bool build = s->scheduleType == SCHEDULE_FROM_TEMPLATES;
    if (build)
      TOURNbuildFixturesFromTemplate(t, stage, gi);
    if (build || fixturesAlways)
      s->fixturesAllocated = uint16_t(s->fixturesAllocated + g->fixtureCount);
  }
  TOURNsortStageFixtures(t, stage, 0);
}

} // namespace

bool TOURNfixtureEarlier(const CupFixture &a, const CupFixture &b) { return dateKey(a) < dateKey(b); }

// Ignores the kick-off time, unlike TOURNfixtureEarlier; the group sort relies on this to treat a
// whole day as one.
bool TOURNsameDate(const CupFixture &a, const CupFixture &b)
{
  return a.day == b.day && a.month == b.month && a.year == b.year;
}

// The result 0 is also a valid index, so a caller can't tell a team without a city from the team
// of city 0.
int TOURNhomeCityOf(int team)
{
  for (int i = 0; i < WEATHER_CITY_COUNT; ++i)
    if (WEATHERcityTeam(i) == team)
      return i;
  return 0;
}

void TOURNstartStage(Cup *t, int stage)
{
  CupStage *s = TOURNgetStage(t, stage);
  if (!s)
    return;
  switch (s->stageType) {
  case STAGE_GROUPS: TOURNstartGroupStage(t, stage); break;
  case STAGE_PLAYOFF: TOURNsetupPlayoff(t, stage); break;
  case STAGE_HOME_AWAY: TOURNstartHomeAwayStage(t, stage); break;
  default: break;
  }
}

void TOURNstartGroupStage(Cup *t, int stage) { buildGroups(t, stage, true, true); }
void TOURNstartHomeAwayStage(Cup *t, int stage) { buildGroups(t, stage, false, false); }

// The tree code fixes the size of the knock-out: with 4 opening ties there are 4 + 2 + 1 = 7 in
// all. Other codes leave both counts as they were. Only the first groupCount ties are set up here.
void TOURNsetupPlayoff(Cup *t, int stage)
{
  CupStage *s = TOURNgetStage(t, stage);
  s->fixturesAllocated = 0;
  switch (s->treeCode) {
  case ';': s->groupCount = 2, s->tieTotal = 3; break;
  case '<': s->groupCount = 4, s->tieTotal = 7; break;
  case '=': s->groupCount = 8, s->tieTotal = 15; break;
  case '>': s->groupCount = 16, s->tieTotal = 31; break;
  default: break;
  }
  for (int i = 0; i < groupLimit(s); ++i)
    TOURNsetupPlayoffTie(t, stage, i);
  TOURNsortStageFixtures(t, stage, 2);
}

// Sets up one tie and adds its fixtures behind those already allocated, so it can be called for a
// single tie without moving the others. Both placing calls do nothing until a part of the stage is
// done.
void TOURNsetupPlayoffTie(Cup *t, int stage, int tie)
{
  CupStage *s = TOURNgetStage(t, stage);
  if (!s || tie < 0 || tie >= TOURN_GROUPS)
    return;
  CupGroup *g = &s->groups[tie];
  TOURNfillGroupWithQualifiers(t, stage, tie);
  TOURNplaceQualifiersByGroup(t, stage, tie);
  // Stage sorting in mode 2 leaves out ties without this flag.
  g->tieActive = 1;
  TOURNresetGroupStandings(g);
  g->firstFixture = s->fixturesAllocated;
  if (s->scheduleType == SCHEDULE_FROM_TEMPLATES) {
    TOURNbuildFixturesFromTemplate(t, stage, tie);
    s->fixturesAllocated = uint16_t(s->fixturesAllocated + g->fixtureCount);
  }
}

// Appends behind teams already in the group and stops when the id array is full. A request of 0
// means that the group takes none from the database.
void TOURNfillGroupFromDatabase(CupGroup *g)
{
  if (!g->dbRequest)
    return;
  int n = KQDBlistCompetitionTeams(g->dbRequest);
  KqdbTable *list = KQDBtable(KQDB_TEAMLIST);
  for (int i = 0; i < n; ++i)
    if (!appendTeam(g, KQDBlistId(list, i)))
      break;
}

// Lists the competition again into the shared KQDB_TEAMLIST table, so it doesn't depend on what an
// earlier call left there. Teams already in the pool are not looked for, and those beyond
// TOURN_ENTRANTS are dropped.
void TOURNaddTeamsToPool(Cup *t, int competitionId)
{
  if (!competitionId)
    return;
  int n = KQDBlistCompetitionTeams(competitionId);
  KqdbTable *list = KQDBtable(KQDB_TEAMLIST);
  for (int i = 0; i < n && t->entrantCount < TOURN_ENTRANTS; ++i)
    t->entrants[t->entrantCount++] = KQDBlistId(list, i);
}

// seededNext belongs to the cup and not to the group, so each group carries on where the previous
// one stopped. With 2 free places a group, the first takes seeds 0 and 1 and the second takes 2
// and 3.
void TOURNplaceSeededTeams(Cup *t, int stage, int group)
{
  CupGroup *g = TOURNgetGroup(t, stage, group);
  if (!g || !g->seedQualifier)
    return;
  int free = groupRoom(g) - g->teamsPlaced;
  for (int k = 0; k < free && t->seededNext < t->seededCount && t->seededNext < TOURN_SEEDED; ++k)
    appendTeam(g, t->seeded[t->seededNext++].teamId);
}

// Applies to groups whose getStorage is set. The team comes from the stage, and the interzone flag
// also copies it to the cup.
void TOURNplaceStoredTeam(Cup *t, int stage, int group)
{
  CupStage *s = TOURNgetStage(t, stage);
  CupGroup *g = TOURNgetGroup(t, stage, group);
  if (!g || !g->getStorage)
    return;
  appendTeam(g, uint16_t(s->storedTeam));
  if (s->scriptFlags[STAGE_FLAG_INTERZONE])
    t->interZoneTeam = uint16_t(s->storedTeam);
}

int TOURNplaceQualifiersByGroup(Cup *t, int stage, int group)
{
  CupStage *s = TOURNgetStage(t, stage);
  CupGroup *g = TOURNgetGroup(t, stage, group);
  if (!g || !laterPart(s))
    return 0;
  int left = 0;
  for (int i = 0; i < s->qualifiedCount && i < TOURN_QUALIFIED; ++i) {
    QualifierEntry &q = s->qualified[i];
    // The placed mark keeps a qualifier from entering twice when the group is processed again.
    if (q.target != group || q.placed)
      continue;
    // Goes on through the list instead of stopping, so that the error text gives the full number
    // left over. Those entries stay unplaced.
    if (g->teamsPlaced >= groupRoom(g)) {
      ++left;
      continue;
    }
    appendTeam(g, q.teamId);
    q.placed = 1;
  }
  if (left)
    KQDBsetError("TOURNplaceQualifiersByGroup - %d qualifiers found no room in full group %d", left, group);
  return left;
}

// Gives the remaining places to qualifiers with target TOURN_ANY_GROUP, in list order. Places stay
// empty when these run out.
void TOURNfillGroupWithQualifiers(Cup *t, int stage, int group)
{
  CupStage *s = TOURNgetStage(t, stage);
  CupGroup *g = TOURNgetGroup(t, stage, group);
  if (!g || !laterPart(s) || g->teamsPlaced == g->teamCount)
    return;
  int free = groupRoom(g) - g->teamsPlaced;
  for (int k = 0; k < free; ++k)
    if (QualifierEntry *q = TOURNfindFreeQualifier(t, stage)) {
      appendTeam(g, q->teamId);
      // Without this mark TOURNfindFreeQualifier would return the same entry for the next place.
      q->placed = 1;
    }
}

QualifierEntry *TOURNfindFreeQualifier(Cup *t, int stage)
{
  CupStage *s = TOURNgetStage(t, stage);
  for (int i = 0; i < s->qualifiedCount && i < TOURN_QUALIFIED; ++i)
    if (!s->qualified[i].placed && s->qualified[i].target == TOURN_ANY_GROUP)
      return &s->qualified[i];
  return nullptr;
}

// Rows start in team name order, while teamIds keeps the placing order that the templates index.
// The shared list table serves as scratch space, so its earlier contents are lost.
void TOURNresetGroupStandings(CupGroup *g)
{
  KqdbTable *list = KQDBclearTable(KQDBtable(KQDB_TEAMLIST));
  int n = g->teamsPlaced < TOURN_ROWS ? g->teamsPlaced : TOURN_ROWS;
  for (int i = 0; i < n; ++i)
    KQDBappendId(list, g->teamIds[i]);
  KQDBsortIdList(list, KQDB_SORT_NAME);
  for (int i = 0; i < n; ++i) {
    g->rows[i] = StandingsRow{};
    // If the list came out shorter than the group, the remaining rows take their ids from the
    // placing order.
    g->rows[i].teamId = i < list->count ? KQDBlistId(list, i) : g->teamIds[i];
  }
}

void TOURNbuildFixturesFromTemplate(Cup *t, int stage, int group)
{
  CupStage *s = TOURNgetStage(t, stage);
  CupGroup *g = TOURNgetGroup(t, stage, group);
  if (!g)
    return;
  g->fixtureCount = 0;
  const FixtureTemplate *tpl = TMSLgetTemplate(g->schedule);
  int count = 0;
  // In the first part of a redrawn qualifying cup, the template's venues are replaced by the home
  // team's own city.
  bool firstPartRedrawn = t->kind == CUP_QUALIFYING && t->redrawCount && s->partsDone == 0;
  for (; tpl && tpl->home != TEMPLATE_LAST; ++tpl) {
    // Fixtures go in one block from firstFixture. When the stage array is full the build stops
    // with an error, and the fixtures made so far are kept.
    int index = g->firstFixture + count;
    if (index >= TOURN_FIXTURES) {
      KQDBsetError("TOURNbuildFixturesFromTemplate - group %d has no room for its fixtures", group);
      break;
    }
    CupFixture &f = s->fixtures[index];
    f = CupFixture{};
    // Positions outside the group's team list fall back to the first team.
    int h = tpl->home < TOURN_GROUP_TEAMS ? tpl->home : 0, a = tpl->away < TOURN_GROUP_TEAMS ? tpl->away : 0;
    f.home = g->teamIds[h];
    f.away = g->teamIds[a];
    f.weekday = tpl->weekday & 7;
    f.month = tpl->month & 15;
    f.day = tpl->day & 31;
    f.year = tpl->year & 3;
    f.venue = tpl->venue;
    // Looked up before the possible swap below, so swapping the sides doesn't change the venue.
    if (tpl->venue == VENUE_HOME_CITY || firstPartRedrawn)
      f.venue = uint8_t(TOURNhomeCityOf(f.home));
    // Applies to the last tie of the tree, such as index 2 of 3. If the away side isn't one of the
    // first two teams of the tie before, home and away change places.
    if (s->stageType == STAGE_PLAYOFF && group == s->tieTotal - 1 && group > 0) {
      const CupGroup &before = s->groups[group - 1];
      if (f.away != before.teamIds[0] && f.away != before.teamIds[1])
        std::swap(f.home, f.away);
    }
    // An unknown code leaves the time at 0:00, as set by the cleared record.
    if (tpl->kickOff < 28) {
      f.hour = KICK_OFFS[tpl->kickOff].hour;
      f.minute = KICK_OFFS[tpl->kickOff].minute;
      f.light = KICK_OFFS[tpl->kickOff].light;
    }
    f.group = uint8_t(group & 63);
    f.number = uint16_t(count & 0xfff);
    ++count;
  }
  // The sort reads this count, so it has to be stored first.
  g->fixtureCount = uint16_t(count);
  TOURNsortGroupFixtures(t, stage, group);
  for (CupFixture &f : s->fixtures)
    f.partner = -1;
  // Runs after the sort, since sorting moves whole records and these indices must match the final
  // positions. User flags start at 0 here, so marks made before a rebuild have to be set again.
  for (int k = 0; k < count; ++k) {
    CupFixture *f = TOURNgroupFixture(s, g, k);
    f->partner = int16_t(g->firstFixture + k);
    TOURNsetFixtureUserFlag(s, f, 0);
  }
}

// Orders by date, but within a day moves the first user team's fixture to the end. With U, A, B on
// one day, U changes places with A and then with B, giving A, B, U. Other fixtures of that day are
// not put in kick-off order here.
void TOURNsortGroupFixtures(Cup *t, int stage, int group)
{
  CupStage *s = TOURNgetStage(t, stage);
  CupGroup *g = TOURNgetGroup(t, stage, group);
  if (!g)
    return;
  int user = s->userTeamCount ? s->userTeams[0] : 0;
  int n = g->fixtureCount;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      CupFixture &fi = *TOURNgroupFixture(s, g, i), &fj = *TOURNgroupFixture(s, g, j);
      bool swap = TOURNsameDate(fi, fj) ? involves(fi, user) : TOURNfixtureEarlier(fj, fi);
      if (swap)
        std::swap(fi, fj);
    }
}

// Sorts indices and leaves the records in place, because groups find their fixtures by
// firstFixture and a position. Mode 2 lists active ties only; other modes list every group within
// the limit.
void TOURNsortStageFixtures(Cup *t, int stage, int mode)
{
  CupStage *s = TOURNgetStage(t, stage);
  int count = 0;
  for (int gi = 0; gi < groupLimit(s); ++gi) {
    const CupGroup &g = s->groups[gi];
    if (mode == 2 && !g.tieActive)
      continue;
    for (int k = 0; k < g.fixtureCount && count < TOURN_FIXTURES; ++k)
      if (g.firstFixture + k < TOURN_FIXTURES)
        s->ordered[count++] = uint16_t(g.firstFixture + k);
  }
  s->orderedCount = uint16_t(count);
  int comparisons = 0;
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j) {
      // Lets the caller do some work during a long sort. The callback runs on every 501st
      // comparison: 48 fixtures need 48 * 47 / 2 = 1128 comparisons, which makes two calls.
      if (++comparisons > 500) {
        comparisons = 0;
        if (t->createCallback)
          t->createCallback();
      }
      if (TOURNfixtureEarlier(s->fixtures[s->ordered[j]], s->fixtures[s->ordered[i]]))
        std::swap(s->ordered[i], s->ordered[j]);
    }
}

// A full list ignores the team without notice, and a team added twice is stored twice.
void TOURNaddUserTeam(Cup *t, int stage, int team)
{
  CupStage *s = TOURNgetStage(t, stage);
  if (s && s->userTeamCount < TOURN_USER_TEAMS)
    s->userTeams[s->userTeamCount++] = uint16_t(team);
}

void TOURNmarkTeamFixtures(Cup *t, int stage, int team)
{
  CupStage *s = TOURNgetStage(t, stage);
  // Team 0 must stop here: the loop covers the whole array, and a cleared fixture has 0 for both
  // sides.
  if (!s || !team)
    return;
  for (CupFixture &f : s->fixtures)
    if (f.home == team || f.away == team)
      TOURNsetFixtureUserFlag(s, &f, 1);
}

// Marks in one stage the user teams listed by any stage, whereas TOURNmarkUserFixtures marks each
// stage with its own list only.
void TOURNmarkUserFixturesIn(Cup *t, int stage)
{
  for (int k = 0; k < t->stageCount; ++k)
    if (CupStage *s = TOURNgetStage(t, k))
      for (int i = 0; i < s->userTeamCount; ++i)
        TOURNmarkTeamFixtures(t, stage, s->userTeams[i]);
}

void TOURNmarkUserFixtures(Cup *t)
{
  for (int k = 0; k < t->stageCount; ++k)
    if (CupStage *s = TOURNgetStage(t, k))
      for (int i = 0; i < s->userTeamCount; ++i)
        TOURNmarkTeamFixtures(t, k, s->userTeams[i]);
}

bool TOURNstageHasUserTeam(Cup *t, int stage, int team) { return TOURNisUserTeam(t, stage, team); }

bool TOURNisSeededTeam(const Cup *t, int team)
{
  for (int i = 0; i < t->seededCount && i < TOURN_SEEDED; ++i)
    if (t->seeded[i].teamId == team)
      return true;
  return false;
}

// Counts list entries, so a team listed in two stages counts twice.
int TOURNcountSeededUserTeams(Cup *t)
{
  int n = 0;
  for (int k = 0; k < t->stageCount; ++k)
    if (CupStage *s = TOURNgetStage(t, k))
      for (int i = 0; i < s->userTeamCount; ++i)
        n += TOURNisSeededTeam(t, s->userTeams[i]);
  return n;
}

// Looks at the whole qualifier list, whatever the target and whether or not the entry has been
// placed.
bool TOURNisQualifiedTeam(Cup *t, int stage, int team)
{
  CupStage *s = TOURNgetStage(t, stage);
  for (int i = 0; s && i < s->qualifiedCount && i < TOURN_QUALIFIED; ++i)
    if (s->qualified[i].teamId == team)
      return true;
  return false;
}

bool TOURNhasQualifiedUserTeam(Cup *t, int stage)
{
  CupStage *s = TOURNgetStage(t, stage);
  for (int i = 0; s && i < s->userTeamCount; ++i)
    if (TOURNisQualifiedTeam(t, stage, s->userTeams[i]))
      return true;
  return false;
}

bool TOURNisGroupTeam(Cup *t, int team)
{
  for (int k = 0; k < t->stageCount; ++k)
    if (CupStage *s = TOURNgetStage(t, k))
      for (int g = 0; g < groupLimit(s); ++g)
        for (int i = 0; i < s->groups[g].teamsPlaced && i < TOURN_GROUP_TEAMS; ++i)
          if (s->groups[g].teamIds[i] == team)
            return true;
  return false;
}
