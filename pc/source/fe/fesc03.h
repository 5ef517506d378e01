// SC03, the formation and tactics editor: the managed team's formation for
// each of its three tactic presets. A preset is picked on a tab; a slider
// offers the legal formations, single players move between the lines or
// swap places, each line's shape comes from a list and a second slider sets
// the preset's mentality. The rows of the eleven and the diagram follow
// every change; leaving forward, switching team or going to the team
// information stores the set-up, leaving back with changes asks first.
#pragma once
#include "pc/source/data/teamsetup.h"

#include <cstdint>

struct FEscreen;

enum { FESC03_FORMATIONS = 35, FESC03_PAGE = 7 };

// The legal formations {defence, midfield, attack}, a page of seven for each
// number of outfield players from ten down to six ({0, 0, 0} unused).
extern const uint8_t FESC03_FORMATION_TABLE[FESC03_FORMATIONS][3];

int32_t SC03_handler(FEscreen *screen, uint32_t message, uint32_t argument);

// Where the editor's team comes from and where it goes. The front end edits
// a team's stored set-up (slots hold database ids); the match's twin edits
// a side's match team data (slots hold squad indexes) and hands it to the
// match. Null entries keep the front end's behaviour.
struct Fesc03State;
struct PlayerInfo;
struct Fesc03Source {
  const char *tag;  // the data block's memory tag
  // Fills the set-up, the team's name and flag, and the state's editable
  // flag and preset shown.
  void (*load)(TeamSetup *setup, Fesc03State *state, const char **teamName);
  // A player by id: 0 when he is not in the team.
  int (*player)(uint16_t id, PlayerInfo *out);
  // A slot's value as a player id, and a player id as a slot's value.
  uint16_t (*slotPlayer)(uint16_t value);
  uint16_t (*playerSlot)(uint16_t id);
  // Two players of the line-up are about to change places.
  void (*swapping)(uint16_t pressed, uint16_t selected);
  void (*diagram)(const TeamSetup &setup, int preset, const uint16_t *lineup);
  // Leaving forward with changes (the front end stores the set-up).
  void (*commit)(TeamSetup *setup);
  // Leaving back without keeping the changes.
  void (*discard)();
  int inMatch;  // the match's rules: every row pressable, a tab is a change
};
// The editor over a given source (SC03 passes the front end's).
int32_t fesc03_handle(const Fesc03Source *source, FEscreen *screen, uint32_t message, uint32_t argument);

// The editor's model, for the screen and its tests.
struct Fesc03State {
  uint16_t lineup[11];  // database player ids: keeper, defence, midfield, attack
  uint8_t counts[3];    // players in defence, midfield, attack
  uint8_t total;        // the three counts plus the keeper
  uint8_t midHeader, attackHeader;  // rows of the two headers
  int32_t selectedRow;  // -1 none
  uint8_t selectedPosition, selectedLine;
  uint16_t selectedId;
  uint8_t formation;    // 0..34
  uint8_t preset;       // 0..2
  uint16_t editable;
  int32_t changed;
  const TeamSetup *setup;
};
const Fesc03State *fesc03_state();

// Row press: 0 selected or unselected, 1 refused (no legal formation, a
// full line, a line that cannot give a player), 2 a move into the player's
// own line, 3 moved or swapped.
int fesc03_pressRow(int row);
int fesc03_canMove(int from, int to);
int fesc03_slotLine(int slot);
void fesc03_fillPresetSlots(TacticPreset *preset, const uint16_t *lineup, int defence, int midfield, int attack);
int fesc03_defaultShape(int line, int count);
