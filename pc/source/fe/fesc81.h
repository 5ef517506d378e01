// The linked-play set-up "SC81": the player's name (kept in the names file)
// and the link: network, modem or serial cable. The screen prepares the
// session layer for the chosen link; the layout says which screen follows
// each button. Without a name every link button opens the name entry, and
// the screen is left only with back before a name was given. A damaged names
// file is refused with a box naming it and the defaults are used.
#pragma once
#include <cstdint>

struct FEscreen;

enum {
  FESC81_DAMAGED_TEXT = 4804,
  FESC81_MODEM_LINES = 10,
};

int32_t SC81_handler(FEscreen *screen, uint32_t message, uint32_t argument);
// The number of consecutive modem lines 0, 1, 2 ... (at most 10) the
// session layer names.
int COMMcountModemLines();
// Whether a name was given (tests).
int fesc81_nameEntered();
