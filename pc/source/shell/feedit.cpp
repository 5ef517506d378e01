// Text entry. The pending character and key are written by the window thread
// and read by the main thread, so they travel in one atomic word.
#include "pc/source/shell/feedit.h"

#include "pc/source/shell/fe_standins.h"

#include <atomic>
#include <cstring>

namespace {
// Keeps one shared edit state: a buffer owned by the caller, a cursor into it and one pending
// character or key. FEEDIThook overwrites the pending word with each message, so an untaken
// character is lost when the next arrives. FEEDITinsert and FEEDITdelete clear the character and
// then edit the buffer at the cursor. Without a buffer from FEEDITopen they change no text.
struct {
  char *buffer = nullptr;
  int size = 0;
  int maxChars = 0;
  int cursor = 0; // wide enough for any buffer position
  std::atomic<uint32_t> pending{0}; // character in bits 0-7, key in bits 8-15
  int buttonPads[4] = {-1, -1, -1, -1};
} s_edit;

uint32_t pack(uint8_t c, uint8_t k) { return uint32_t(c) | uint32_t(k) << 8; }

int textLength()
{
  if (!s_edit.buffer || s_edit.size <= 0)
    return 0;
  return int(strnlen(s_edit.buffer, size_t(s_edit.size)));
}
} // namespace

void FEEDITopen(char *buffer, int size, int maxChars)
{
  s_edit.buffer = buffer;
  s_edit.size = size;
  s_edit.maxChars = maxChars;
  s_edit.cursor = 0;
  s_edit.pending.store(0);
}

void FEEDITclose()
{
  s_edit.buffer = nullptr;
  s_edit.size = 0;
  s_edit.maxChars = 0;
  s_edit.cursor = 0;
  s_edit.pending.store(0);
  for (int &p : s_edit.buttonPads)
    p = -1;
}

uint8_t FEEDITgetChar() { return uint8_t(s_edit.pending.load() & 0xFF); }
uint8_t FEEDITgetKey() { return uint8_t((s_edit.pending.load() >> 8) & 0xFF); }

void FEEDITsetChar(uint8_t c)
{
  uint32_t old = s_edit.pending.load();
  // A failed exchange reloads old, so a key stored by the window thread in the meantime survives.
  while (!s_edit.pending.compare_exchange_weak(old, (old & 0xFF00u) | c)) {
  }
}

int FEEDITgetCursor() { return s_edit.cursor; }

int FEEDITsetCursor(int position)
{
  // The last byte is reserved for the terminator: size 8 accepts 0 to 6, and other positions leave
  // the cursor unchanged.
  if (position >= 0 && position < s_edit.size - 1)
    s_edit.cursor = position;
  return s_edit.cursor;
}

int FEEDIThook(void *, void *, uint32_t, uintptr_t wparam, intptr_t lparam, intptr_t *)
{
  if (uint32_t(lparam) & 0x80000000u)
    s_edit.pending.store(pack(0, uint8_t(wparam & 0xFF)));
  else
    s_edit.pending.store(pack(uint8_t(wparam & 0xFF), 0));
  return 0;
}

void FEEDITinsert(int currentLength)
{
  uint8_t c = FEEDITgetChar();
  FEEDITsetChar(0);
  if (!s_edit.buffer || s_edit.size < 2)
    return;
  if (currentLength < s_edit.maxChars && s_edit.cursor < s_edit.size - 1) {
    // characters cursor .. size-3 move into cursor+1 .. size-2
    int moveCount = s_edit.size - 2 - s_edit.cursor;
    // With size 8 and cursor 2, four bytes move from 2..5 to 3..6, and byte 7 is zeroed again.
    if (moveCount > 0)
      std::memmove(s_edit.buffer + s_edit.cursor + 1, s_edit.buffer + s_edit.cursor, size_t(moveCount));
    s_edit.buffer[s_edit.size - 1] = 0;
    s_edit.buffer[s_edit.cursor] = char(c);
    FEEDITsetCursor(s_edit.cursor + 1);
  }
}

void FEEDITdelete(int forward)
{
  FEEDITsetChar(0);
  if (!s_edit.buffer || s_edit.size < 1)
    return;
  int n = textLength();
  if (n <= 1) {
    s_edit.buffer[0] = 0;
    s_edit.cursor = 0;
    return;
  }
  // Past the text there is nothing under the cursor, so the last character goes: "abc" at 3
  // becomes "ab" at 2.
  if (s_edit.cursor >= n) {
    if (s_edit.cursor != 0) {
      s_edit.buffer[n - 1] = 0;
      s_edit.cursor = n - 1;
    }
    return;
  }
  // The count includes the terminator: "abcd" at 1 moves three bytes and gives "acd". Both
  // directions remove this character; forward only decides where the cursor ends up.
  std::memmove(s_edit.buffer + s_edit.cursor, s_edit.buffer + s_edit.cursor + 1, size_t(n - s_edit.cursor));
  if (!forward) {
    if (s_edit.cursor != 0)
      s_edit.cursor--;
  } else if (s_edit.cursor == n - 1 && s_edit.cursor != 0) {
    s_edit.cursor--;
  }
}

int FEEDITisAllowedChar(int c)
{
  if (c == 32 || c == '.')
    return 1;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
    return 1;
  if ((c >= 192 && c <= 214) || (c >= 216 && c <= 221) || (c >= 224 && c <= 246) || (c >= 248 && c <= 253))
    return 1;
  return 0;
}

void FEEDITnoteButtonPads()
{
  for (int i = 0; i < 4; i++)
    s_edit.buttonPads[i] = FEINPUTfindPad(0x10u << i);
}

int FEEDITgetButtonPadType(uint32_t buttonBit)
{
  for (int i = 0; i < 4; i++)
    if (buttonBit == (0x10u << i)) {
      if (s_edit.buttonPads[i] < 0)
        return -1;
      return FEINPUTgetPadType(s_edit.buttonPads[i]);
    }
  return -1;
}
