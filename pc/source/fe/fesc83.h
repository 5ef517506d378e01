// The modem call "SC83" and its address book: up to 50 names with telephone
// numbers in "saves\tavoaddr.s" (2,002 bytes: a CRC-16 of the rest, then 50
// entries of a 20-byte name and a 20-byte number, each zero-terminated), a
// modem line list, dial (the selected number) and answer. The session layer
// then connects over the telephony device and the host's settings are
// exchanged; a box leads both players to the main menu. A missing or damaged
// book (wrong size or CRC) is replaced by an empty one and written at once;
// a damaged one is also said, naming the file.
#pragma once
#include <cstdint>

struct FEscreen;

enum {
  FESC83_ENTRIES = 50,
  FESC83_FIELD = 20,
  FESC83_BOOK = 2 + FESC83_ENTRIES * 2 * FESC83_FIELD,
  FESC83_LINES = 10,
  FESC83_WRITE_FAILED = -3,
  FESC83_CALL_IDLE = 0,
  FESC83_CALL_ANSWER = 1,
  FESC83_CALL_DIAL = 2,
  FESC83_CALL_CONNECTED = 4,
};

// Takes a book image read from the file: 1 when it is whole (2,002 bytes,
// its CRC right), its fields then ended inside their 20 bytes; 0 when it is
// refused (the image is then the empty book).
int fesc83_readBook(const uint8_t *bytes, int32_t size, uint8_t image[FESC83_BOOK]);
// Stores the CRC of bytes 2.. in bytes 0-1.
void fesc83_sealBook(uint8_t image[FESC83_BOOK]);

int32_t SC83_handler(FEscreen *screen, uint32_t message, uint32_t argument);

struct Fesc83State {
  const uint8_t *book;
  int lines;
  int selected;
  int call;
  int counter;
  int editorOpen;
  int editingNumber;
  const char *edit;
  int refused; // the file was there but damaged
};
// The screen's state, null while it is not open (tests).
const Fesc83State *fesc83_state();
// The window-message hook of the editor (key down 256, key up 257).
intptr_t fesc83_keyHook(void *context, void *window, uint32_t message, uintptr_t wparam, intptr_t lparam,
                        intptr_t *result);
