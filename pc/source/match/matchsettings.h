// The match settings that the front end hands to a match (`MatchSettings`:
// what the match reads and what the match set-up fills, one field a fact;
// the team parts hold each side's database team and squad records and its
// 416-byte team set-up). The match-day set-up fills the team parts from the
// football database. The match state itself lives in the match core
// (matchcore.h).
#pragma once
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/teamsetup.h"
#include "pc/source/match/fixmath.h"
#include "pc/source/match/matchcore.h"

#include <cstddef>
#include <cstdint>

// The team set-up is the football data's record, taken over unchanged.
using MatchTeamData = TeamSetup;

enum { SQUAD_MAX = 22, TEAM_SETUP_BYTES = 416, SUBS_UNLIMITED = 9999, MATCH_SQUAD = TEAMDB_MATCH_SQUAD, RESERVES_MAX = 12 };

// The team part's flag word.
enum { TEAMPART_NATIONAL = 1u << 0, TEAMPART_LAST_MATCH = 1u << 9 };
// The global flag word.
enum { MATCHFLAG_RIVALS = 1u << 1 };

// The home team's reserves in a one-off match: the squad players the set-up
// leaves out, and the match squad followed by them.
struct MatchReserves {
  uint8_t count;
  PlayerInfo *players[RESERVES_MAX];
  PlayerStatus *status[RESERVES_MAX];
  PlayerInfo *allPlayers[MATCH_SQUAD + RESERVES_MAX];
  PlayerStatus *allStatus[MATCH_SQUAD + RESERVES_MAX];
};

struct MatchSettingsTeam {
  const TeamInfo *teamInfo;          // name at byte 40, id at byte 54
  PlayerInfo *players[SQUAD_MAX];    // none for an empty squad place
  PlayerStatus *status[SQUAD_MAX];
  int32_t squadSize;
  int32_t playersOnPitch;  // the set-up's line-up size, at most 11
  int32_t noHuman;
  int32_t controlWord;  // at most 2
  int32_t freeKickRoutines[3];
  int32_t cornerRoutines[3];
  int32_t longThrow;  // 1: the team has a long-throw specialist
  // The team's row in its group: position (1-based), played, points,
  // goals against, goals for, won, lost, drawn.
  int32_t groupPosition;
  uint32_t played, points, goalsAgainst, goalsFor, won, lost, drawn;
  int32_t firstLegGoals;
  uint32_t flags;             // TEAMPART_*
  int32_t decidingLimits[3];  // draw, win, lose; -1 unused
  MatchReserves *reserves;    // the home side's in a one-off match, else none
  MatchTeamData setup;
};

struct MatchSettings {
  int32_t ballType;     // 0..4
  int32_t matchKind;    // 0 normal, 1 training, 2 demonstration, 3 shoot-out only, 4..5 tournament, 6 free play
  int32_t word4;        // at most 4
  int32_t word5;        // at most 1
  int32_t stopClock;    // 1: the clock stands in a stoppage
  int32_t halfLength;   // minutes
  int32_t gameSpeed;    // 0..3
  int32_t staminaOn;
  uint32_t optionBits;  // bits 0-5 from the options (bit 1: offside is judged)
  int32_t pitchType;
  int32_t maxSubstitutions;  // 9999 unlimited
  int32_t difficulty;        // 0..2
  // Filled by the match set-up from the options and the conditions.
  int32_t refereeStrictness; // 0..99
  int32_t weatherKind;       // 0 clear .. 4 snow
  int32_t lightPhase;        // 0 day, 1 sunset during the match, 2 night
  // Filled by the match-day set-up and the tournament front end.
  int32_t tieMode;           // 0..4; 4 the second leg of a two-leg tie
  int32_t homeSetting;       // the home team's, 0..18
  int32_t competitionSubCode;
  int32_t matchCountCode;
  int32_t leg;               // 0 first leg, 1 second leg, 2 single or deciding match
  int32_t datePosition;      // 0 first date of the stage, 1 between, 2 last
  int32_t openingCode;
  uint32_t flags;            // MATCHFLAG_*
  int32_t matchKindCode;
  int32_t venueCode;
  int32_t goalLimit;         // a free-play period ends at this many goals
  MatchSettingsTeam teams[2];
  // The other matches' goal events of the tournament, by minute (0 none).
  struct OtherMatchGoals {
    uint8_t count;  // at most OTHER_GOALS_MAX
    uint8_t minutes[32];
  } otherGoals;
  // The tournament's top scorer for the captions, written by the match-day
  // set-up near a stage's end (goals 0: none to show).
  struct TopScorerCaption {
    int32_t goals;
    char playerName[20];
    char teamName[20];
    int32_t secondId;
  } topScorer;
  // The ground: 1 a heavy pitch that slows a dribbled ball.
  int32_t groundCondition;
  // The commentary's language code (from its speech set; 0 without one).
  int32_t commentaryLanguage;
  // 1: the shot-power marker shows the player's power (else always full).
  int32_t powerBar;
};
enum { OTHER_GOALS_MAX = 32 };

MatchSettings *Match_settings();
// Clears the match state and the settings, open play with two-tick steps
// (tests).
void Match_resetStandinState();

// The set-up's little-endian bytes into a record and back, field by field.
void MatchTeamData_read(const uint8_t bytes[TEAM_SETUP_BYTES], MatchTeamData *out);
void MatchTeamData_write(const MatchTeamData &in, uint8_t bytes[TEAM_SETUP_BYTES]);

// Fills side 0 or 1 with copies of a team, its squad (count players, at most
// 22, with their status records when given) and its set-up, with the player
// ids in its slots; at most eleven players on the pitch. False for a bad
// side or count.
bool Match_setTeamPart(int side, const TeamInfo &info, const PlayerInfo *players, const PlayerStatus *status,
                       int count, const MatchTeamData &setup);

// The match's own copies of the home side's reserves (at most twelve, with
// their status records), hung on the home team part with the match squad
// before them; a count of 0 takes the block away. False for a bad count.
bool Match_setReserves(const PlayerInfo *players, const PlayerStatus *status, int count);

