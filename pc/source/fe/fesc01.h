// Team select and edit (SC01), and the formation diagram every team screen
// shows: a small pitch in perspective with one shirt per player, his number
// on it and role markers beside some players. The diagram only moves, shows
// and labels objects the screen's layout made ("pit1".."pit3", "kt01"..
// "kt11", "ro00".."ro04", "ro06", "ln00", "ln01").
#pragma once
#include "pc/source/data/teamsetup.h"

#include <cstdint>

struct FEscreen;

enum { FESC01_LINES = 3, FESC01_SHAPES = 13, FESC01_PLACES = 5 };

// One line shape: its columns and up to five places. A place's flags hold the
// depth in the low three bits (0 on the line, 1 pushed forward, 2 dropped
// back) and a role marker in bits 4..7 (0x10, 0x20, 0x40, 0x80).
struct LineShapePlace {
  int column;
  int flags;
};
struct LineShape {
  int columns;
  LineShapePlace places[FESC01_PLACES];
};

// Defence, midfield and attack; a line's entry is its code + 1 for the
// defence and the attack, the code itself for midfield.
extern const LineShape FESC01_LINE_SHAPES[FESC01_LINES][FESC01_SHAPES];

// Places the diagram from preset `preset`'s counts and shapes; the shirts
// always carry the players of preset 0's used slots. Fewer than seven of
// them hide every shirt.
void fesc01_layoutFormationDiagram(TeamSetup setup, uint8_t preset);
// Places the outfield shirts "kt02".."kt11" of a preset's lines on the
// diagram's bands (the keeper's shirt "kt01" stays), each labelled with
// shirts[number - 1] while number <= known (else no label), with the role
// markers of its place; the mask of shirt numbers placed.
uint32_t fesc01_placeLineShirts(const TacticPreset &tactic, const int *shirts, int known);

// SC01: the managed teams' list "bp00" beside the diagram of the chosen one;
// its buttons lead to the team-management screens. The curve bar's kind 11
// writes the database edits.
int32_t SC01_handler(FEscreen *screen, uint32_t message, uint32_t argument);
// Greys the management buttons for a team that cannot be managed (game
// modes 4, 5 and 24 only).
void fesc01_updateButtons();
// 1 when the user may change the team's management: in the competitions
// with user teams (game modes 4, 5, 24) only the competition's first user
// team.
int fesc01_isEditableTeam(int team);
// The set-up the diagram shows.
const TeamSetup *fesc01_setup();
// SC05: an empty screen.
int32_t SC05_handler(FEscreen *screen, uint32_t message, uint32_t argument);
