// The tournament object: one fixed-size record, the Cup, holding a running
// competition's stage with its groups, fixtures and standings, its own
// random generator, the head-to-head tables, the entrants and the counters
// that let a stored competition be rebuilt by replaying its results. The
// records live in memory only and refer to each other by index (the stored
// form is the game-state image); one Cup is current at a time.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int TOURN_USER_TEAMS = 66;
constexpr int TOURN_GROUPS = 49;
constexpr int TOURN_GROUP_TEAMS = 35;
constexpr int TOURN_ROWS = 32;
constexpr int TOURN_FIXTURES = 400;
constexpr int TOURN_QUALIFIED = 96;
constexpr int TOURN_ENTRANTS = 138;
constexpr int TOURN_SEEDED = 58;
constexpr int TOURN_DATE_LIST = 20;
constexpr int TOURN_TEAM_LIST = 42;
constexpr int TOURN_H2H_TEAMS = 64;     // head-to-head places: room for the largest all-teams list
constexpr int TOURN_ALL_TEAMS = 256;    // the all-teams list (one bit each in the image's bit set)
constexpr int TOURN_NO_TEMPLATE = 0xffff;
constexpr int TOURN_ANY_GROUP = 125;

// Cup kinds: 0, 2, 3 and 18 single matches, 4 final round, 5 qualifying
// campaign, 6-15 classic four-team tournaments.
enum { CUP_FINAL_ROUND = 4, CUP_QUALIFYING = 5, CUP_FIRST_CLASSIC = 6, CUP_LAST_CLASSIC = 15 };

// Stage types.
enum { STAGE_GROUPS = 1, STAGE_PLAYOFF = 2, STAGE_HOME_AWAY = 3, STAGE_GROUPS_4 = 4 };

struct StandingsRow {
  uint16_t teamId;
  uint8_t headToHead;
  uint8_t played;
  uint8_t won;
  uint8_t awayWins;
  uint8_t lost;
  uint8_t drawn;
  uint16_t points;
  uint16_t goalsFor;
  uint16_t goalsAgainst;
  uint16_t homeGoals;  // goals scored at home
  uint16_t awayGoals;  // goals scored away
};
static_assert(sizeof(StandingsRow) == 18);

struct CupFixture {
  uint16_t home;
  uint16_t away;
  uint16_t number;   // match number inside the group, 12 bits
  uint8_t month;     // 0..11
  uint8_t homeGoals;
  uint8_t awayGoals;
  uint8_t user;      // 1: a user team plays
  uint8_t played;
  uint8_t minute;    // kick-off minute, 6 bits
  uint8_t year;      // 0..3, calendar year 1998 + year
  uint8_t day;       // 1..31
  uint8_t hour;      // kick-off hour, 5 bits
  uint8_t weekday;   // 0 Sunday .. 6 Saturday
  uint8_t group;     // group index, 6 bits
  uint8_t light;     // 1 afternoon, 2 evening kick-off
  uint8_t venue;     // city index
  int16_t partner;   // the other leg's fixture index, -1 none
};

struct QualifierEntry {
  uint8_t target;   // TOURN_ANY_GROUP or a group index
  uint16_t teamId;
  uint8_t rule;     // advance rule code - 14
  uint8_t placed;   // 1 once placed into a group
};

struct CupGroup {
  uint8_t teamCount;
  uint8_t meetings;  // times each pair meets
  uint8_t pointsWin, pointsDraw, pointsLoss;
  uint16_t schedule;  // fixture template index, TOURN_NO_TEMPLATE none
  uint8_t teamsPlaced;
  uint8_t advanceInto;
  uint16_t fixtureCount;
  uint16_t fixturesPlayed;
  uint16_t dbRequest;      // competition id whose teams fill the group
  uint16_t seedQualifier;  // non-zero: free places come from the seeded-team list
  uint16_t teamIds[TOURN_GROUP_TEAMS];
  uint16_t firstFixture;   // index of the group's first fixture in the stage
  uint16_t scanPosition;
  uint8_t getStorage;
  uint8_t tieActive;
  uint8_t code;            // round code '4'..'9'
  uint16_t name;
  uint8_t useGroupPlayType;
  StandingsRow rows[TOURN_ROWS];
  uint8_t advanceCount, tieBreakCount, inGameCount, qualifyCount;
  uint8_t storageRule, storageStage;
  uint8_t advanceRules[8];
  uint8_t advanceTargets[8];
  uint8_t tieBreaks[6];
  uint8_t inGame[5];
  uint8_t qualifyRules[5];
};

// The script interpreter's place in a stage: which script, the token it
// reads next, the keyword just read and what CREATE selected.
struct TmslState {
  uint16_t script;  // script number, TOURN_NO_TEMPLATE none
  uint16_t cursor;  // token index
  uint32_t lastKeyword;
  uint16_t targetKind;
  uint16_t stageOperand;
  uint16_t groupIndex;
};

struct CupStage {
  uint8_t teamSource;
  uint8_t partCount;
  uint8_t partsDone;
  uint8_t userTeamCount;
  uint8_t stopAfterFixture;
  uint16_t userTeams[TOURN_USER_TEAMS];
  uint32_t userStatus[TOURN_USER_TEAMS];  // 0 still in, 1 out
  uint16_t dateListCount, teamListCount;
  uint16_t fixturesAllocated;
  uint16_t fixturesPlayed;
  uint16_t currentFixture;
  uint16_t currentGroup;
  int16_t storedTeam;
  uint16_t dateList[TOURN_DATE_LIST];
  uint16_t teamList[TOURN_TEAM_LIST];
  uint16_t initRound;
  uint32_t scriptFlags[3];  // inter-zone copy, carry forward, best runner-up
  uint32_t finished;
  uint32_t stopReached;
  uint32_t returnNoUsers;
  uint32_t returnUsersOut;
  uint16_t qualifiedCount;
  uint16_t orderedCount;
  QualifierEntry qualified[TOURN_QUALIFIED];
  // The settings a fresh script section clears, from here to the groups' end.
  uint8_t groupCount;
  uint8_t tieTotal;
  uint8_t stageType;
  uint8_t matchPlayType;
  uint8_t treeCode;
  uint16_t stageName;
  uint16_t scheduleType;
  uint32_t allGroupsComplete;
  CupGroup groups[TOURN_GROUPS];
  TmslState interp;
  CupFixture fixtures[TOURN_FIXTURES];
  uint16_t ordered[TOURN_FIXTURES];
};

enum { STAGE_FLAG_INTERZONE = 0, STAGE_FLAG_CARRY_STATS = 1, STAGE_FLAG_BEST_RUNNER = 2 };

struct TournamentParams {
  uint8_t mode;        // 0 clear the state block, 1 leave it, 2 clear it but keep the saved fixtures
  uint8_t kind;
  uint8_t userCount;
  uint8_t unused3;
  uint16_t userTeams[32];
  uint32_t seeds[6];
  uint8_t unused92[92];
};
static_assert(sizeof(TournamentParams) == 184 && offsetof(TournamentParams, seeds) == 68);

struct SeededTeam {
  uint16_t teamId;
  uint8_t spare[4];
};

struct TournamentState;

struct HeadToHeadCell {
  uint8_t homeGoals, awayGoals, set;
};

struct Cup {
  int16_t currentFixture;  // fixture index in the current stage, -1 none
  CupStage stage0;
  TournamentState *state;  // the state block whose image this competition stores into
  SeededTeam seeded[TOURN_SEEDED];
  uint16_t seededCount, seededNext;
  uint8_t kind;
  uint16_t stageCount;
  uint16_t currentStage;
  uint16_t fixturesCommitted;
  uint32_t replaying;
  uint8_t statsRecorded;
  uint16_t playUntilCount;
  uint32_t initialSeeds[6];
  uint32_t generator[6];  // s0..s4 and the counter
  uint16_t scoreLogRead;
  uint16_t resultCodeIndex;
  uint8_t roundStart;
  uint16_t entrantCount;
  uint16_t entrants[TOURN_ENTRANTS];
  uint16_t pendingStagePart;
  uint32_t stageWaiting;
  uint32_t paritySeed;
  uint16_t interZoneTeam;
  uint16_t totalGoals;
  uint16_t fixturesSeen;
  uint32_t lastPosition;
  uint16_t redrawCount;
  uint16_t keptValue;
  uint16_t partFixturesSeen;
  CupGroup topScorers;
  void (*createCallback)();
  TournamentParams params;
  HeadToHeadCell headToHead[2][TOURN_H2H_TEAMS][TOURN_H2H_TEAMS];
  uint32_t complete;
};

// 10.109 accessors: stage, group and fixture by index.
CupStage *TOURNgetStage(Cup *t, int stage);
int TOURNgetStageCount(const Cup *t);
int TOURNgetCurrentStageIndex(const Cup *t);
bool TOURNisRunning(const Cup *t);
int TOURNgetStageType(Cup *t, int stage);
int TOURNgetStageRound(Cup *t, int stage);
uint32_t TOURNisStageFinished(Cup *t, int stage);
int TOURNgetGroupCount(Cup *t, int stage);
int TOURNgetTieTotal(Cup *t, int stage);
CupGroup *TOURNgetGroup(Cup *t, int stage, int group);
int TOURNgetGroupTeamCount(Cup *t, int stage, int group);
int TOURNgetGroupTeamId(Cup *t, int stage, int group, int index);
int TOURNgetGroupFixtureCount(Cup *t, int stage, int group);
CupFixture *TOURNgetGroupFixture(Cup *t, int stage, int group, int index);
StandingsRow *TOURNgetStandingsRow(Cup *t, int stage, int group, int row);
CupFixture *TOURNgetCurrentFixture(Cup *t);
CupFixture *TOURNgetOrderedFixture(Cup *t, int stage, int place);
int TOURNcountStagePlayed(Cup *t);
// Searching from the last group down; 0 when no group holds the team.
int TOURNfindTeamGroup(Cup *t, int stage, int team);
bool TOURNisUserTeam(Cup *t, int stage, int team);
int TOURNuserTeamIndex(Cup *t, int stage, int team);
// Round type of the current group: '4' 1, '5' 2, '6' 3 (quarter-final),
// '7' 4 (semi-final), '9' 5 (final), else 0.
int TOURNgetRoundType(Cup *t);
int TOURNroundTypeOfCode(int code);
int TOURNgetClassicTeamId(int kind, int slot);
bool TOURNisFinalRoundTeam(int team);
extern const uint16_t TOURN_FINAL_ROUND_TEAMS[16];
void TOURNsetCurrent(Cup *t);
Cup *TOURNgetCurrent();

// The fixture record of a group's position index (counted from its first fixture).
inline CupFixture *TOURNgroupFixture(CupStage *s, const CupGroup *g, int index)
{
  int i = g->firstFixture + index;
  return i >= 0 && i < TOURN_FIXTURES ? &s->fixtures[i] : nullptr;
}
