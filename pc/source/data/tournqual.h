// Qualifiers at the end of a stage part (advance rules, stored teams, the
// qualifying campaign's group winners and runners-up), the shuffle of the
// qualified list, and the goal events of the other matches of the user's
// group on the user's match day, which the match shows as it runs.
#pragma once
#include "pc/source/data/tourn.h"

struct GoalEvent {
  char homeName[32];
  char awayName[32];
  uint16_t homeId;
  uint16_t awayId;
  uint8_t homeGoals;  // the running score
  uint8_t awayGoals;
  uint8_t minute;     // minute of the other match, 90 for its final whistle
  uint8_t shownAt;    // minute of the user's match at which it is shown
  uint8_t venue;
};

enum { GOAL_EVENTS = 16 };

struct GoalEventBlock {
  uint8_t count;
  uint8_t current;  // set by the presentation as it shows an event
  GoalEvent events[GOAL_EVENTS];
};

int TOURNgetTeamByRule(CupGroup *group, int code);
void TOURNcollectQualifiers(Cup *t, int stage);
void TOURNshuffleQualifiers(Cup *t, int stage);
void TOURNstoreTeamsInStorage(Cup *t, int stage);
void TOURNpickQualifyingWinners(Cup *t, int stage);
// The block the match clock reads.
GoalEventBlock *TOURNgoalEvents();
void TOURNclearGoalEvents();
void TOURNmakeOtherMatchGoalEvents(Cup *t);
int TOURNfixtureLocalTime(const CupFixture *fixture);
int TOURNtimeZoneOf(int team);
void TOURNsetFixtureUserFlag(CupStage *stage, CupFixture *fixture, int flag);
