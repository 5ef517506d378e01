// Standings: one row per team of a group (or play-off tie), results entered
// into both teams' rows, ranking by points and then by the group's own list
// of tie-break criteria, with head-to-head counts among tied teams.
#pragma once
#include "pc/source/data/tourn.h"

// Tie-break criteria.
enum {
  TB_GOALS_FOR = 22,
  TB_HOME_GOALS = 23,
  TB_AWAY_GOALS = 24,
  TB_AWAY_GOALS_DOUBLED = 25,
  TB_NONE = 26,
  TB_GOAL_DIFFERENCE = 27,
  TB_WINS = 28,
  TB_AWAY_WINS = 29,
  TB_HEAD_TO_HEAD = 30,
  TB_USER_ORDER = 31,
};

void TOURNrecordFixtureInStandings(CupGroup *group, const CupFixture *fixture);
void TOURNrankGroup(Cup *t, int stage, int group);
void TOURNsortStandings(Cup *t, int stage, int group);
void TOURNapplyHeadToHead(Cup *t, int stage, int group);
// The same on a group record of any origin, with the user-team order of stage.
void TOURNrankGroupRecord(CupStage *stage, CupGroup *group);
void TOURNsortGroupRows(const CupStage *stage, CupGroup *group);
void TOURNheadToHeadRecord(CupStage *stage, CupGroup *group);
bool TOURNrowsTied(const StandingsRow *a, const StandingsRow *b);
StandingsRow *TOURNfindStandingsRow(CupGroup *group, int team);
// The row and its 1-based position (0 and nullptr when absent).
StandingsRow *TOURNfindStandingsRowEx(CupGroup *group, int team, int *position);
// 1-based position; team count + 1 when absent.
int TOURNgetTeamPosition(CupGroup *group, int team);
