// Stage set-up: the teams placed into the groups and play-off ties of a
// stage part, one empty standings row a team, every group's fixtures built
// from its fixture template and the part's fixtures listed in date order;
// the user teams' fixtures marked, and the questions about teams that the
// end of a part asks.
#pragma once
#include "pc/source/data/tourn.h"

// One fixture of a template; a record whose home byte is 255 ends the list.
struct FixtureTemplate {
  uint8_t home;     // position in the group's team list (placing order)
  uint8_t away;
  uint8_t weekday;  // 0 Sunday .. 6 Saturday
  uint8_t month;    // 0..11
  uint8_t day;      // 1..31
  uint8_t kickOff;  // kick-off code 0..27
  uint8_t year;     // 0..3 from 1998
  uint8_t venue;    // city index, 255 the home team's own city
};
static_assert(sizeof(FixtureTemplate) == 8);

enum { TEMPLATE_LAST = 255, VENUE_HOME_CITY = 255, SCHEDULE_FROM_TEMPLATES = 48 };

void TOURNstartStage(Cup *t, int stage);
void TOURNstartGroupStage(Cup *t, int stage);
void TOURNstartHomeAwayStage(Cup *t, int stage);
void TOURNsetupPlayoff(Cup *t, int stage);
void TOURNsetupPlayoffTie(Cup *t, int stage, int tie);
void TOURNfillGroupFromDatabase(CupGroup *group);
void TOURNaddTeamsToPool(Cup *t, int competitionId);
void TOURNplaceSeededTeams(Cup *t, int stage, int group);
void TOURNplaceStoredTeam(Cup *t, int stage, int group);
// Places the qualifiers aimed at this group while it has room; gives the
// number that found no room (reported through the database's error text).
int TOURNplaceQualifiersByGroup(Cup *t, int stage, int group);
void TOURNfillGroupWithQualifiers(Cup *t, int stage, int group);
QualifierEntry *TOURNfindFreeQualifier(Cup *t, int stage);
void TOURNresetGroupStandings(CupGroup *group);
void TOURNbuildFixturesFromTemplate(Cup *t, int stage, int group);
void TOURNsortGroupFixtures(Cup *t, int stage, int group);
void TOURNsortStageFixtures(Cup *t, int stage, int mode);
void TOURNaddUserTeam(Cup *t, int stage, int team);
void TOURNmarkUserFixtures(Cup *t);
void TOURNmarkUserFixturesIn(Cup *t, int stage);
void TOURNmarkTeamFixtures(Cup *t, int stage, int team);
bool TOURNstageHasUserTeam(Cup *t, int stage, int team);
bool TOURNisSeededTeam(const Cup *t, int team);
int TOURNcountSeededUserTeams(Cup *t);
bool TOURNhasQualifiedUserTeam(Cup *t, int stage);
bool TOURNisQualifiedTeam(Cup *t, int stage, int team);
bool TOURNisGroupTeam(Cup *t, int team);

// Fixtures in date order: year, month, day, kick-off hour and minute, then
// the higher group first, then the smaller match number.
bool TOURNfixtureEarlier(const CupFixture &a, const CupFixture &b);
bool TOURNsameDate(const CupFixture &a, const CupFixture &b);
// The city whose capital team is the given one, 0 when none.
int TOURNhomeCityOf(int team);
