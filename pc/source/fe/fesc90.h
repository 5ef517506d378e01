// Small routines many screen handlers share: numbered object ids ("TX05":
// a two-character prefix and a row number 0..99), what a text object shows
// (a caller's string, a number, a percentage or a text id) and the order of
// two names in a sorted list.
#pragma once
#include <cstdint>

struct FEobj;
struct FEscreen;

uint32_t fesc90_makeObjectId(uint32_t id, int n);
// The id of the same prefix whose number is delta higher; the result is
// kept within 0..99.
uint32_t fesc90_offsetObjectId(uint32_t id, int delta);
// The object shows the caller's string, which must outlive the screen's use.
void fesc90_setString(FEobj *object, const char *string);
void fesc90_setTextId(FEobj *object, int textId);
void fesc90_setNumber(FEobj *object, int value);
void fesc90_setPercent(FEobj *object, int value);
// <0, 0, >0 as a sorts before, with or after b: the first letters folded
// through the database's letter table (case and accents), the rest
// case-blind on plain ASCII. Both strings are left as they were.
int fesc90_compareNames(char *a, char *b);

// The team information screen "SC90": a list of the national teams (with
// the map gliding to the chosen country), of one team's players (grouped
// by squad role or ranked) or of the players of all teams (the first 100
// ranked), eight rows "BF00".."BF07" with the value columns "TX", "TY" and
// "TZ" 00..07; the kind list "BP00"; in a championship the sort buttons
// "BN00".."BN02"; "BN03" opens the squad editor and the list is kept for
// the way back. The chosen player stands in the viewer "TR00".
struct InfoRow {
  char name[20];
  uint8_t flags;      // 1 header row, 2 text added, 4 appended after the ranked 100
  uint16_t teamId;    // a player's national team
  uint16_t index;     // shown as index + 1
  uint16_t statistic; // goals
  uint16_t first;     // red cards
  uint16_t second;    // yellow cards
  uint16_t year;      // teams: foundation year
  uint8_t rank;
  char shortName[13];
  uint8_t met;        // a last meeting is shown
  uint8_t metYear;    // 127 never met
  uint8_t goals[2];   // the listed team's, the user team's
  uint32_t playerId;
  uint8_t group;
  uint8_t attributes[3];
  uint8_t status;     // text id
};

enum { SC90_CAPACITY = 101, SC90_ROWS = 8, SC90_RANKED = 100 };

struct InfoBoxManager {
  InfoRow *rows;
  uint16_t *texts;
  int capacity, count, visible, shown, teamRows;
  int sort, first, kind, chosen, chosenPlace, chosenTeam, chosenPlayer;
  int busy;
};

int32_t SC90_handler(FEscreen *screen, uint32_t message, uint32_t argument);
void fesc90_saveListState(int team, int player, int kind, int sort);
int fesc90_takeListState(int *team, int *player, int *kind, int *sort);
int fesc90_foundationYear(int teamId);
int fesc90_statusText(const struct PlayerStatus *status);
// The open screen's list (null while it is closed), for tests.
InfoBoxManager *fesc90_manager();
void fesc90_fill(InfoBoxManager *m, int sort, int hilite);
void fesc90_setKind(InfoBoxManager *m, int kind, int sort, int value, int hilite);
void fesc90_goTo(InfoBoxManager *m, int value, int hilite);
void fesc90_select(InfoBoxManager *m, int place, int hilite);
void fesc90_showRows(InfoBoxManager *m, int first);
// The map of the open screen (null while it is closed).
struct MapData *fesc90_map();
