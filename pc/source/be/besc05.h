// The in-match line-up "OV05": the managed side's players on the pitch,
// its substitutes and the players who cannot play, as one list in sections
// beside the formation diagram, with two player panels. Two picks exchange
// two players when the match's line-up rules allow it (a substitution or a
// change of places); the exchanges are carried out when the user leaves
// forward and dropped when he leaves back through the question. The team
// sheet OV02 (besc02) shares the list, rows and panels.
#pragma once
#include "pc/source/data/teamsetup.h"

#include <cstdint>

struct FEscreen;
struct FEobj;

enum {
  BESC05_ROWS = 13,        // visible rows BF00..BF12
  BESC05_PLAYERS = 64,     // player ids in list order
  BESC05_LIST_ROWS = 40,   // list rows: titles and players
};

// The list model both screens keep in their blocks.
struct BeLineup {
  char rowNames[BESC05_ROWS][23];
  char rowNumbers[BESC05_ROWS][4];
  char panelNames[2][32];
  char panelRatings[3][2][32];
  char panelNumbers[2][4];
  uint8_t pitchCount, substituteCount, rowCount, unavailableCount;
  uint16_t playerIds[BESC05_PLAYERS];
  uint16_t squadSlot[34];  // the player's index in the match squad (OV05)
  uint16_t teamId;
  uint16_t rowTexts[BESC05_LIST_ROWS];
  uint16_t reserveACount, reserveBCount;  // OV02
  TeamSetup data;          // the side's exported match team data
  uint8_t pickRow;
  uint16_t pickPlayer;
  uint32_t changed;
  FEobj *pickObject;
  uint8_t side;
  uint8_t sheet;           // 1 on the team sheet OV02
  uint32_t layoutUp[BESC05_ROWS], layoutDown[BESC05_ROWS];
};

int32_t OV05_handler(FEscreen *screen, uint32_t message, uint32_t argument);

// The model of the open line-up screen (OV05 or OV02), for tests.
const BeLineup *besc05_state();

// Shared with the team sheet: the player of a list index (0 for a title
// row), his index into the player ids (-1 none), the panels, the pitch
// marker, the rows' fill, the list fill, and the diagram and preset 0's
// slots rebuilt from the list order.
int besc05_rowPlayer(const BeLineup &l, int index);
int besc05_playerSlot(const BeLineup &l, int index);
void besc05_showPanel(BeLineup &l, int panel, int playerId);
void besc05_markPitchPlayer(const BeLineup &l, int index);
void besc05_fillRows(BeLineup &l);
void besc05_fillList(BeLineup &l, int quiet);
void besc05_rebuildPreset(BeLineup &l);
void besc05_keepLayoutLinks(BeLineup &l);
int besc05_rowNumber(uint32_t id);
// The open screen's model (set by OV05 or OV02 while open).
void besc05_setCurrent(BeLineup *l);
