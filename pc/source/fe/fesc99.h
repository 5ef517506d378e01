// The credits screen "SC99": the lines of data\cmn\fe\text\credits.txt meant
// for this platform scroll up through 24 reused text objects while the
// credits music plays; once the last line has passed the top the screen
// goes back by itself.
//
// The file: lines ended by CR LF up to one that begins with "[END]". A line
// with a colon is kept only when it begins with "PC:" (without the prefix);
// "[n" is a heading, text 2600 + n; an empty line (or a bare "PC:") is a
// blank line; any other line is its own text.
#pragma once
#include <cstddef>
#include <cstdint>

struct FEscreen;

enum { FESC99_OBJECTS = 24, FESC99_HEADING_TEXT = 2600 };

struct CreditsLine {
  uint16_t textId;     // a heading's text
  const char *string;  // a line's own text, inside the parsed buffer
  uint8_t flags;       // 1 blank, 2 a heading, 4 a string
};
enum { CREDITS_BLANK = 1, CREDITS_HEADING = 2, CREDITS_STRING = 4 };

// Parses the file's bytes in place (size bytes; each line end becomes a
// zero, so the kept strings point into the buffer; a last line without an
// end inside the buffer is shown blank, never read past): the kept lines
// into out (at most capacity); the number of kept lines, which may exceed
// capacity.
int fesc99_parse(char *buffer, size_t size, CreditsLine *out, int capacity);

int32_t fesc99_handler(FEscreen *screen, uint32_t message, uint32_t argument);
// The scroll offset, the total height (tests).
int fesc99_offset();
int fesc99_totalHeight();
