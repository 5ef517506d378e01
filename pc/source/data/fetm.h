// The tournament front end: the layer between the front-end screens, the
// program shell and the tournament engine. It opens and closes the
// tournament manager (the football database and the current Cup), creates
// the user's competition, hands the next match to the match half of the
// program, takes the result back, chooses the screen, message and pending
// action that follow a match, and keeps its globals in the game-state image
// for the save slots.
#pragma once
#include <cstdint>
#include <string>

struct Cup;

struct FetmGlobals {
  int32_t gameMode;      // front-end game mode: 22 at start-up; 4 final round, 5 qualifying, 23 deathmatch, 24 classic
  int32_t practiceType;  // training matches
  int32_t noMenus;       // the front end's no-menus flag
  uint16_t nextTeams[2]; // home and away of the next match; 0xFFFF not chosen yet
  int32_t oneOffMatch;   // 1 while a single match is played inside a competition mode
  int32_t networkGame;   // set by the network screens
  int32_t classicNumber; // the classic tournament of game mode 24 (kind 6 + number)
  uint16_t homeTeam;     // the front end's home team (the one-off user team)
  // The user's next fixture: day, weekday, month 0-11, kick-off, venue (its
  // city's name text is 535 + venue), year 0-3.
  uint8_t nextDay, nextWeekday, nextMonth, nextHour, nextMinute, nextVenue;
  Cup *cup;              // null while freed
  uint8_t open;          // 1 while the tournament manager is open
  uint8_t restored;      // 1 after a save was restored
  int16_t lastTeams[2];  // the last match handed to the match half
  int16_t currentGroup;
  uint8_t nextYear;      // 0..3 from 1998: the next match's year
  uint16_t prevMatchIndex, nextMatchIndex;  // match number + 1024 x group
  int16_t playedSnapshot;                   // stage 0's played fixtures at the last index step; -1 after opening
  uint16_t userTeams[2];                    // 0xFFFF none
  uint16_t titleText[2];
  char caption[48];
  uint8_t restoring;     // FETMopen and FETMsetUserTeams run for a rebuild and create nothing
  uint16_t valueA, valueB;
  uint8_t roundKind;     // 0 qualifying group, 1 home-and-away tie, 2 final-round group, 3 quarter, 4 semi, 5 final, 255 none
  uint8_t venueCode;
  uint32_t afterScreen;  // four-character screen id for the history, 0 none
  int32_t lastNotCounted;
  uint8_t userResult;    // 0 won, 1 lost, 2 draw, 3 none
  uint16_t userFixtureSlot;
  uint8_t screenValue;
  // Read by the result screen after a match: nonzero shows the one-off
  // match's result picture whatever the game mode.
  uint8_t resultScreenFlag;
  // The kind of one-off match the one-off match choice stored (0..3).
  int32_t oneOffType;
  // Set when the one-off match menu changes the match type or the in-match
  // team sheet exchanges players: the next apply restarts the match, which
  // clears it again.
  uint8_t teamChanged;
};
FetmGlobals *FETMglobals();
// The globals as at start-up, the Cup freed, no message or pending action
// (the database stays as it is).
void FETMreset();
// What the screen system reads of the globals: whether a competition
// exists, whether it is complete, the one-off match flag, the classic
// tournament's number; and the copy of the last pending action, cleared
// once a screen has opened.
int FETMhasTournament();
int FETMisTournamentComplete();
int FETMspecialFlag();
int FETMgetClassicNumber();
void FETMclearPendingAction();
// How opening loads the database (tools and tests load theirs; nullptr
// restores the front end's loader).
void FETMsetDatabaseLoader(int (*load)());

// A four-character screen id as its little-endian word ("SC24").
constexpr uint32_t FETMscreenId(const char (&id)[5])
{
  return uint32_t(uint8_t(id[0])) | uint32_t(uint8_t(id[1])) << 8 | uint32_t(uint8_t(id[2])) << 16 |
         uint32_t(uint8_t(id[3])) << 24;
}
std::string FETMscreenName(uint32_t id);

void FETMopen(int mode);
void FETMreopen(int mode);
// The one-off flag (set by opening in mode 2).
int FETMspecialFlagOn();
void FETMsetUserTeams(int team0, int team1);
void FETMclose(int freeAll);
void FETMrestore();
Cup *FETMcup();
// The team's name as the screens show it (its name text, else the database's).
std::string FETMteamName(int team);

void FETMenterBackend();
// The shell's entry: a competition's next match through FETMenterBackend,
// any other match from the next match teams.
void FETMenterBackendForMatch();
void FETMupdateWithoutMatch();
void FETMupdate(int fromSave, int notCounted, const uint8_t *image);
void FETMupdateAfterMatch();

void FETMplayToNextUserMatch();
void FETMstoreNextMatchDate();
void FETMstoreNextMatchIdx();
bool FETMhasUserFixturePending();
void FETMsetNextMatchTeams();
void FETMsetMatchTitle();
void FETMsetMatchKind();
int FETMgetRoundKind();
void FETMstoreRoundKind();
int FETMgetUserTeamGroupPosition();
void FETMstoreUserMatchResult();
bool FETMuserQualifiedForFinals();
void FETMclearOneOffMatch();
void FETMresetControllerSides();

uint32_t FETMstoreNextScreenId(uint32_t id);
int FETMgetNextScreenNumber();
void FETMsetPendingAction(int action);
int FETMgetPendingAction();
// The screen id the action leads to (0 none), its argument in *argument.
uint32_t FETMrunPendingAction(int *argument = nullptr);
uint32_t FETMgetScreenAfterMatch();
// Whether leaving for the main menu must ask first (a competition runs).
int FETMcompetitionInProgress();

// Messages: the text's format filled with the user's team name and, when
// non-zero, the number; only %s and %d are filled, in that order.
void FETMsetMessage(int textId, int number);
void FETMsetRoundMessage();
void FETMfreeMessage();
const char *FETMgetMessage();   // null when none
int FETMgetMessageTextId();     // 0 when none
// The screens' names for the message and the game mode.
const char *FETMgetPendingMessage();
int FETMgetGameMode();
// Fills a language format: each %s takes the next text, each %d the next
// number, %% is a percent sign; anything else stays as written.
std::string FETMformat(const char *format, const std::string *texts, int textCount, const int *numbers,
                       int numberCount);

// The backdrop sequence of the pending action (or its copy), -1 none.
int FETMsetBackdropForAction();
// The after-match screen onto the screen system's history, "SC01" after it.
void FETMpushScreenHistory();

// Save slots: the globals into the image's front-end block and the image
// stored with the options; restoring rebuilds the competition and returns
// the screen after the match.
uint8_t *FETMstoreToSave();
uint32_t FETMrestoreFromSave(const uint8_t *image);
// False for an image stored with an earlier layout of the front-end block.
bool FETMsaveLayoutIsCurrent(const uint8_t *image);
