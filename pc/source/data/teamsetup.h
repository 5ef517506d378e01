// Team set-up: a team's management set-up (three tactic presets, nine
// specialist roles, the players left out of the match squad of eighteen),
// built from the database and repaired for the squad as it is now, and
// stored back as the team's 80-byte management record. The match takes the
// set-up over unchanged as its team data, so the layout is fixed byte for
// byte.
#pragma once
#include <cstddef>
#include <cstdint>

struct TeamInfo;

// One position slot of a tactic preset.
struct TacticSlot {
  uint8_t used;      // 1 when the formation uses the slot
  uint8_t role;      // role id 0..35
  uint8_t position;  // wanted position code 0..18
  uint8_t spare;
  uint16_t squad;    // stored: a database player id (0 empty); in the match: a squad index
};
static_assert(sizeof(TacticSlot) == 6);

struct TacticPreset {
  uint8_t tacticOptions[5];  // byte 0 the stored mentality 0..4, then tactic options 1-4
  uint8_t lineCounts[4];     // goalkeeper (1), defence, midfield, attack
  uint8_t lineShapes[4];     // goalkeeper row code (1), defence, midfield and attack shapes
  uint8_t linePatterns[6];   // the pieces of the three rows, then three links; 255 none
  uint8_t spare;
  TacticSlot slots[16];  // 0 goalkeeper, 1..5 defence, 6..10 midfield, 11..15 attack
  int32_t mentality;     // the match's own: filled from byte 0 when the match takes the set-up
};
static_assert(sizeof(TacticPreset) == 120);
static_assert(offsetof(TacticPreset, slots) == 20 && offsetof(TacticPreset, mentality) == 116);

struct TeamSetup {
  uint16_t teamId;
  uint8_t presetsReady;      // the match's: 1 once preset slots hold squad indexes
  uint8_t playerTotal;       // line-up size: players preset 0's formation uses
  uint8_t currentPreset;     // 0..2
  uint8_t setupOptions[7];   // team options S5 (0..1), S6-S9 (0..3), S10 (0..3), spare
  TacticPreset presets[3];
  uint16_t specialists[9];   // player ids (0 none); the match keeps squad indexes
  uint16_t reserveIds[12];   // players left out of the match squad (0 none)
  uint8_t spare[2];
};
static_assert(sizeof(TeamSetup) == 416);
static_assert(offsetof(TeamSetup, presets) == 12 && offsetof(TeamSetup, specialists) == 372 &&
              offsetof(TeamSetup, reserveIds) == 390);

// The team screens' squad list: line-up, substitutes (at most 7), reserves
// (at most 4), further players, then the unavailable ones.
struct KqdbSquadList {
  uint8_t total;
  uint8_t lineUp;
  uint8_t substitutes;
  uint8_t reserves;
  uint8_t further;
  uint8_t unavailable;
  uint16_t ids[30];
};
static_assert(sizeof(KqdbSquadList) == 66);

enum { TEAMDB_MATCH_SQUAD = 18, TEAMDB_MANAGE_CAPACITY = 200 };

// 1 built; 0 for an unknown team (the set-up is left unchanged). The
// small-side flag limits the line-up to five and leaves specialist roles 0,
// 1 and 4-8 unfilled.
int TEAMDBbuildTeamSetup(TeamSetup *setup, int teamId, int smallSide);
int TEAMDBbuildTeamSetupWithFlag(TeamSetup *setup, int teamId, int smallSide, int preset);
// Normalises the set-up and writes the management record: 1, or 0 for an
// unknown team or a full table (nothing written).
int TEAMDBstoreTeamSetup(TeamSetup *setup, int teamId);
int TEAMDBstoreTeamSetupWithFlag(TeamSetup *setup, int teamId, int preset);
int TEAMDBisSelectable(int playerId, const TeamSetup *setup);
void KQDBbuildSquadList(const TeamInfo *team, const TeamSetup *setup, KqdbSquadList *out);
int TEAMDBcountManagedClubs();
int TEAMDBcountManagedNationalTeams();
