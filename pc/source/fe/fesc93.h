// The options screen "SC93": the user's options record edited through a
// table of 30 option rows on five pages (match, rules, presentation, sound,
// display), each row a list or a slider bound to one field of the record.
// The values as they were at the opening (or the last save) are kept so
// that leaving with changes asks first; the curve bar saves the record to
// saves\options_fe.dat (refused in a tournament) or puts the defaults back.
// Volumes, the language and the screen size take effect at once.
#pragma once
#include <cstdint>

struct FEscreen;

enum { FESC93_ROWS = 30, FESC93_PAGES = 5 };

int32_t fesc93_handler(FEscreen *screen, uint32_t message, uint32_t argument);

// The rows: a row's value in the current options record (row 16 has no
// field and reads 0), writing it, and writing it with its effects.
uint32_t fesc93_getOption(int row);
void fesc93_setOption(int row, uint32_t value);
void fesc93_applyOption(int row, uint32_t value);
// The row's object id, page (0..4), value count (a slider's steps), slider
// divisor (0 for a list) and the text of its first value (0 when the row
// takes its texts from a table).
struct Fesc93Row {
  const char *object;
  int page;
  int count;
  int divisor;
  int firstText;
  int field;  // the options field, -1 none
};
const Fesc93Row &fesc93_row(int row);
// The language list: its entries, and entry i's language code and text.
int fesc93_languageCount();
int fesc93_languageCode(int index);
int fesc93_languageText(int index);
// The page shown (0..4, 6 none), the state (0, 1 ask before leaving,
// 2 leave without asking) and whether any row differs from its saved value.
int fesc93_page();
int fesc93_state();
int fesc93_changed();
