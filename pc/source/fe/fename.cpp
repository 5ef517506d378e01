// The name entry box; see the header.
#include "pc/source/fe/fename.h"

#include "pc/source/shell/febox.h"
#include "pc/source/shell/feedit.h"
#include "pc/source/shell/feinput.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"

#include <cstring>

namespace {

// Runs the name entry box as a small state machine around one shared buffer. FENAMEopen takes over
// the front end's input, and each FENAMEstep then applies the pad, next the typed character, and
// last moves the cursor mark. Confirming or cancelling closes the box and leaves the result in
// s_state and the text in s_buffer until the next open or reset.
int s_state = FENAME_CLOSED;
char s_buffer[FENAME_BUFFER];

constexpr uint32_t kLine = FE4CC("TX01");
constexpr uint32_t kField = FE4CC("GREY");
constexpr uint32_t kMark = FE4CC("MARK");
constexpr uint32_t kShade = FE4CC("SHD2");

// Button bits of the held word: the newly pressed half.
constexpr uint32_t kUp = 0x1u << 16, kDown = 0x2u << 16, kLeft = 0x4u << 16, kRight = 0x8u << 16;
constexpr uint32_t kButton1 = 0x10u << 16, kButton2 = 0x20u << 16, kButton3 = 0x40u << 16, kButton4 = 0x80u << 16;

int length() { return int(strnlen(s_buffer, FENAME_CHARS)); }

// Whether a newly pressed button came from a pad that is not the keyboard.
bool fromPad(uint32_t held, uint32_t bit)
{
  if (!(held & bit))
    return false;
  // Pad types are looked up by the plain button bit, so the newly pressed half is shifted down
  // first.
  const int type = FEEDITgetButtonPadType(bit >> 16);
  return type != -1 && type != 1;
}

void finish(int result)
{
  FEBOXclose();
  FESYSqueueSound(2, 100);
  FESYSenableInput();
  FEEDITclose();
  s_state = result;
}

// The next character allowed in names from c in direction d, within 0..255.
int nextAllowed(int c, int d)
{
  for (int guard = 0; guard < 256; guard++) {
    c = (c + d + 256) % 256;
    if (FEEDITisAllowedChar(c))
      return c;
  }
  return 0;
}

void padEdit(uint32_t held)
{
  const int at = FEEDITgetCursor();
  const int n = length();
  if (held & (kUp | kDown)) {
    if (at < FENAME_CHARS) {
      // Past the end of the text the search starts from 0, so up wraps to 255 and goes down from
      // there. A result of 0 means no character is allowed, and the buffer stays as it was.
      const int c = nextAllowed(at < n ? uint8_t(s_buffer[at]) : 0, (held & kUp) ? -1 : 1);
      if (c) {
        s_buffer[at] = char(c);
        if (at >= n)
          s_buffer[at + 1] = 0;
      }
    }
    // Drops the pending typed character, so keyEdit does not act on it in the same tick.
    FEEDITsetChar(0);
    FESYSqueueSound(2, 100);
  }
  if (held & kLeft) {
    if (at > 0)
      FEEDITsetCursor(at - 1);
    FESYSqueueSound(2, 100);
  }
  if (held & kRight) {
    // The length is taken again because up or down may just have added a character.
    if (at < length())
      FEEDITsetCursor(at + 1);
    FESYSqueueSound(2, 100);
  }
  if (fromPad(held, kButton3))
    finish(FENAME_CONFIRMED);
  else if (fromPad(held, kButton4))
    finish(FENAME_CANCELLED);
}

float typedWidth() { return FEBOXtextWidth(kLine, 0, length() + 1); }

void keyEdit(uint32_t held)
{
  uint8_t c = FEEDITgetChar();
  const int at = FEEDITgetCursor();
  if (fromPad(held, kButton1))
    c = uint8_t(at < length() ? s_buffer[at] : 0);
  if (fromPad(held, kButton2))
    c = 7;
  // FEEDITinsert is not handed the character, so a code that came from a pad button is stored as
  // the pending one first.
  FEEDITsetChar(c);
  switch (c) {
  case 0:
  case 10:
    return;
  case 7:
  case 8:
    FEEDITdelete(c == 7);
    break;
  case 13:
    finish(FENAME_CONFIRMED);
    return;
  case 27:
    finish(FENAME_CANCELLED);
    return;
  default:
    if (!FEEDITisAllowedChar(c)) {
      FEEDITsetChar(0);
      return;
    }
    // the buffer holds 16 characters: a seventeenth is not typed, it does
    // not replace the last one
    if (length() < FENAME_CHARS && typedWidth() < float(FENAME_WIDTH))
      FEEDITinsert(length());
    break;
  }
  FESYSqueueSound(2, 100);
  FEEDITsetChar(0);
}

void placeCursor()
{
  FEBOXsetLine(1, s_buffer);
  const int at = FEEDITgetCursor();
  const float w = FEBOXtextWidth(kLine, 0, at);
  // The mark covers the character under the cursor plus 2 units, or is 8 wide at the end. With the
  // field at 100, 30 units of text before the cursor and a 10-unit character, x is 136 and the
  // width 12.
  const float c = at < length() ? FEBOXtextWidth(kLine, at, at + 1) + 2 : 8;
  const float x = FEBOXgetX(kField) + 6 + w;
  FEBOXsetX(kMark, x);
  FEBOXsetWidth(kMark, c);
  FEBOXsetX(kShade, x);
  FEBOXsetWidth(kShade, c);
  FEBOXsetHeight(kShade, 32);
}

} // namespace

char *FENAMEbuffer() { return s_buffer; }
int FENAMEstate() { return s_state; }
int FENAMEisOpen() { return s_state == FENAME_OPEN; }

void FENAMEreset()
{
  // Only an open box holds the input, so only then is it given back.
  if (s_state == FENAME_OPEN) {
    FEBOXclose();
    FEEDITclose();
    FESYSenableInput();
  }
  s_state = FENAME_CLOSED;
  std::memset(s_buffer, 0, sizeof s_buffer);
}

void FENAMEopen(const char *text)
{
  std::memset(s_buffer, 0, sizeof s_buffer);
  if (text)
    std::strncpy(s_buffer, text, FENAME_CHARS);
  s_state = FENAME_OPEN;
  s_buffer[0] = 0; // the entry always starts empty
  FEEDITopen(s_buffer, FENAME_CHARS + 1, FENAME_WIDTH);
  FEEDITsetCursor(0);
  FEBOXopenEntry(0, FE4CC("ER01"));
  FEBOXsetLineId(0, FENAME_PROMPT);
  FEBOXsetLine(1, s_buffer);
  FEBOXfreeze();
  FEEDITsetChar(0);
  FESYSdisableInput();
  FEBOXsetX(kMark, FEBOXgetX(kField) + 60);
}

int FENAMEstep()
{
  if (s_state != FENAME_OPEN)
    return s_state;
  FEBOXunfreeze();
  FEBOXtick();
  FEBOXfreeze();
  FEEDITnoteButtonPads();
  const uint32_t held = FEINPUTheldButtons();
  padEdit(held);
  // padEdit may have closed the box, and a closed box must not be edited further.
  if (s_state == FENAME_OPEN)
    keyEdit(held);
  if (s_state == FENAME_OPEN)
    placeCursor();
  return s_state;
}

intptr_t FENAMEcharHook(void *context, void *window, uint32_t message, uintptr_t wparam, intptr_t lparam,
                        intptr_t *result)
{
  return FEEDIThook(context, window, message, wparam, lparam, result);
}
