// Play in date order: the next fixture and the next user fixture, the
// play-until loop that simulates every fixture up to a stop fixture (a user
// team's, or one on a target date) and runs the ends of stage parts,
// committing results, the head-to-head store, the user teams' status, the
// all-teams list with its bit set, the fixture lists by date and team, and
// the full schedule.
#pragma once
#include "pc/source/data/tourn.h"
#include "pc/source/data/tournimage.h"

enum { FULL_SCHEDULE_ENTRIES = 259, PLAY_UNTIL_INVERT_DATE = 0x80 };

struct FullSchedule {
  uint16_t count;
  ScheduleEntry entries[FULL_SCHEDULE_ENTRIES];
};

bool TOURNfindNextFixture(Cup *t);
bool TOURNfindNextUserFixture(Cup *t);
CupFixture *TOURNgetNextUserFixture(Cup *t);
// 1 when play stopped in front of (or just after) a stop fixture.
int TOURNplayUntil(Cup *t, int day, int month, int year);
int TOURNplayToNextUserFixture(Cup *t);
int TOURNplayToNextUserMatchDate(Cup *t);
void TOURNfinishStage(Cup *t);
void TOURNcommitFixtureResult(Cup *t, int stage);
// The counting half of a commit: sets the current fixture's played bit and
// counts it in its group, the stage and the Cup, without touching the
// standings. The fixture's group, or nullptr when there is no current
// fixture or it was played already.
CupGroup *TOURNcountFixturePlayed(Cup *t, int stage);
// The steps that follow a commit when it completed every group of the
// stage; true when a stage part ended and play must stop.
bool TOURNcheckPartEnd(Cup *t, int stage);
void TOURNstoreHeadToHead(Cup *t);
const HeadToHeadCell *TOURNheadToHeadCell(Cup *t, int meeting, int home, int away);
void TOURNupdateUserTeamStatus(Cup *t);
bool TOURNallUserTeamsDecided(Cup *t);
uint32_t TOURNuserTeamStatus(Cup *t, int team);
uint32_t TOURNteamStatusInStage(Cup *t, int stage, int team);
void TOURNcollectAllTeams(Cup *t);
int TOURNteamListIndex(Cup *t, int team);
bool TOURNteamFlagIsSet(Cup *t, int team);
void TOURNsetTeamFlag(Cup *t, int team);
int TOURNlistFixturesOnDate(Cup *t, int stage, int group, int day, int month, int year);
CupFixture *TOURNgetListedFixture(Cup *t, int stage, int i);
int TOURNlistTeamFixtures(Cup *t, int stage, int group, int team);
CupFixture *TOURNgetListedTeamFixture(Cup *t, int stage, int i);
CupFixture *TOURNgetNextTeamFixture(Cup *t, int stage, int group, int team);
FullSchedule *TOURNbuildFullSchedule(Cup *t);
void TOURNfreeFullSchedule(FullSchedule *schedule);
