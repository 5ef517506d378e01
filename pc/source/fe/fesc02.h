// The line-up screen (SC02): the managed team's squad as one scrolling list
// in sections (the players on the pitch, the substitutes, two groups of
// reserves, the players who cannot play) beside the formation diagram. Two
// picks exchange two players' places; the diagram follows and two panels
// show the hilited and the picked player. Leaving forward, switching team or
// going to the team information stores the set-up; leaving back with
// changes asks first. The panel fill (position text, ratings, condition,
// card and injury icons) is shared with the set-pieces screen.
#pragma once
#include "pc/source/data/teamsetup.h"

#include <cstddef>
#include <cstdint>

struct FEscreen;
struct FEobj;
struct PlayerStatus;

enum {
  FESC02_ROWS = 13,     // visible rows BF00..BF12
  FESC02_PLAYERS = 52,  // player ids in list order
  // list rows: five title rows over the most players a squad list holds
  FESC02_LIST_ROWS = 36,
};

int32_t SC02_handler(FEscreen *screen, uint32_t message, uint32_t argument);

// The player a list index shows: 0 for a title row or past the end.
int fesc02_rowPlayer(int index);
// The panels' position text of a position group (the rows use 451 + group).
int fesc02_getPositionTextId(int group);
// Panel 0 or 1 for a player (0 hides the panel).
void fesc02_showPlayerPanel(int panel, int playerId);
// Shows "shad" under the shirt of a pitch player's list index (1..pitch
// count), else hides it.
void fesc02_markPitchPlayer(int index);

// Shared panel pieces. A rating line "%s %d%%" of a skill 0..6 (x 1000 / 60)
// after a language text, cut to fit the buffer.
void fesc02_formatRating(char *out, size_t size, int textId, int skill);
// The condition icon: "st01".."st05" by fatigue 0..127, "st06" injured.
uint32_t fesc02_conditionShape(const PlayerStatus &status);
// The card icon (red for a suspension, yellow for an odd card-point count)
// and the injury icon; both transparent unless set. 1 when either is shown.
int fesc02_setCardAndInjury(FEobj *card, FEobj *injury, const PlayerStatus &status);

// The screen's model, for tests.
struct Fesc02State {
  uint8_t pitchCount, substituteCount, rowCount;
  uint16_t reserveACount, reserveBCount, unavailableCount;
  uint16_t playerIds[FESC02_PLAYERS];
  uint16_t rowTexts[FESC02_LIST_ROWS];
  uint16_t headerRows[3];  // reserve A, reserve B, unavailable (0 absent)
  uint16_t teamId, editable;
  uint8_t pickRow;
  uint16_t pickPlayer;
  uint32_t changed;
  const TeamSetup *setup;
};
const Fesc02State *fesc02_state();
