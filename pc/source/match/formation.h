// Formations: a compact formation code (goalkeeper flag and one shape per
// line) expanded through fixed shape and line-pattern tables into the slots
// a formation uses and the role each slot plays; the reduction of a
// formation by one player after a sending-off; the team's preset in use and
// the mirroring of its zone records to the end it defends. Slots: 0 the
// goalkeeper, 1..5 defence, 6..10 midfield, 11..15 attack.
#pragma once
#include "pc/source/match/matchsettings.h"

#include <cstdint>

struct PlayerObject;
struct Point3;

struct FormationShape {
  uint8_t count;     // players in the line
  uint8_t linkFlag;  // the line can hand players to a link pattern
  uint8_t patternA;  // the line's pattern when it keeps all its players
  uint8_t patternB;  // when some go into a link; 255 none
  uint8_t successor; // the shape with one player fewer; 255 none
};

struct LinePattern {
  uint8_t count;  // 0..5
  uint8_t roles[5];
  uint8_t positions[5];
  uint8_t spare[3];
  uint8_t zoneStart;  // numbered at start-up: players in the earlier rows
};
static_assert(sizeof(LinePattern) == 15);

enum {
  FORMATION_DEFENCE_SHAPE_COUNT = 11,
  FORMATION_MIDFIELD_SHAPE_COUNT = 14,
  FORMATION_ATTACK_SHAPE_COUNT = 6,
  FORMATION_PATTERNS = 48,
  FORMATION_ROLES = 36,
  PATTERN_NONE = 255,
};

extern const FormationShape FORMATION_DEFENCE_SHAPES[FORMATION_DEFENCE_SHAPE_COUNT];
extern const FormationShape FORMATION_MIDFIELD_SHAPES[FORMATION_MIDFIELD_SHAPE_COUNT];
extern const FormationShape FORMATION_ATTACK_SHAPES[FORMATION_ATTACK_SHAPE_COUNT];
extern LinePattern FORMATION_LINE_PATTERNS[FORMATION_PATTERNS];
// Per role: word 0 the role id, words 1..5 position masks (bit p: database
// position code p), words 6..15 five role mask pairs (roles 0..25, 26..35),
// each in falling strictness.
extern const uint32_t FORMATION_ROLE_TABLE[FORMATION_ROLES][16];
extern const uint8_t FORMATION_ROLE_PRIORITY[FORMATION_ROLES];
extern const uint8_t FORMATION_SEATING_ORDER[16];
extern const uint8_t FORMATION_SLOT_ORDER[16];
// Partner slots by tactical-level table (0; 1-2; 3-4), slot and link; -1 none.
extern const int8_t FORMATION_PARTNER_LINKS[3][16][4];
// Replacement slots per link and primary slot, tried in order; -1 ends.
extern const int8_t FORMATION_PARTNER_FALLBACKS[4][16][8];

// The line of a slot: 0 goalkeeper, 1 defence, 2 midfield, 3 attack.
int Formation_lineOfSlot(int slot);
// True when the shapes index the tables (the goalkeeper flag 0 or 1).
bool Formation_shapesValid(const uint8_t shapes[4]);

void Formation_init();
void Formation_numberLineSlots();
void Formation_selectPreset(int team, int preset);
TacticPreset *Formation_current(int team);
void Formation_setCode(int team, const uint8_t code[14]);
// The slots a preset's line counts use: a line of one takes its middle slot,
// two the second and fourth, three the middle three, four all but the
// middle, five all.
void Formation_markUsedSlots(TacticPreset *preset);
void Formation_decodeCode(const uint8_t shapes[4], uint8_t counts[4]);
void Formation_expandLines(const uint8_t shapes[4], uint8_t patterns[6]);
// Roles and positions of the formation (either may be null), the goalkeeper
// first; returns their number. Shapes outside the tables give 0.
int Formation_expandCode(const uint8_t shapes[4], uint8_t *roles, uint8_t *positions);
// line 0..2, or 6 for the first line the reduction order allows.
int Formation_dropPlayer(int line, uint8_t shapes[4], uint8_t patterns[6]);
void Formation_mirrorZones();
int Formation_zoneTarget(int phase, PlayerObject *player, Point3 *out, int arg);
