// The name entry box of the linked-play screens: a player or game name of at
// most 16 characters and 250 units, typed on the keyboard or spelt with a
// pad (up and down step through the characters allowed in names, left and
// right move the cursor, button 3 confirms, button 4 cancels). The buffer is
// shared by the set-up screen and the lobby.
#pragma once
#include <cstdint>

enum {
  FENAME_CLOSED = 0,
  FENAME_OPEN = 1,
  FENAME_CANCELLED = 2,
  FENAME_CONFIRMED = 3,
  FENAME_BUFFER = 18,
  FENAME_CHARS = 16,
  FENAME_WIDTH = 250,
  FENAME_PROMPT = 916,
};

// The 18-byte name buffer.
char *FENAMEbuffer();
// Opens the box: the buffer starts empty, editing at its first character.
void FENAMEopen(const char *text);
int FENAMEisOpen();
// One tick of the open box; the state afterwards.
int FENAMEstep();
int FENAMEstate();
// Closes the entry and clears the buffer (a screen opening).
void FENAMEreset();
// The window hook the screens using the box install for character messages.
intptr_t FENAMEcharHook(void *context, void *window, uint32_t message, uintptr_t wparam, intptr_t lparam,
                        intptr_t *result);
