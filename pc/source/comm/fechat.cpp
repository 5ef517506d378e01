// Chat lines; see the header.
#include "pc/source/comm/fechat.h"

#include "mosk/cmn/print.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/timer.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/commsession.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/disptext.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/feedit.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Holds the typed and received chat lines of a linked game and shows them in the entry box or on
// the lobby screen. All state is in one Chat record, and FECHATtick drives it: it sends a finished
// line, applies one typed character, then takes at most one line from the peers. Enter copies the
// edit line to the outgoing line and sets waiting, and the next tick sends it. FECHATopen has to
// come first, since the entry stays shut until then. Opening the entry installs keyboard hooks,
// which each way of closing it removes again.
constexpr uint32_t MSG_CHAR = 258, MSG_KEYUP = 257;
constexpr uint8_t KEY_ESCAPE = 1;

struct Chat {
  // The edit line, the outgoing line and the received lines; the received
  // lines are reached through a table that turns when the oldest goes.
  char block[2 + FECHAT_LINES][FECHAT_LINE] = {};
  // Oldest first. These point into block of the same object, so copying a Chat leaves them aimed
  // at the source until point() is called.
  char *received[FECHAT_LINES] = {};
  uint32_t arrived[FECHAT_LINES] = {};
  int count = 0;
  // waiting: the outgoing line is ready to send. wasOpen: the entry was up when the last screen
  // closed, so the next screen can bring it back.
  bool open = false, waiting = false, entryOpen = false, lobby = false, wasOpen = false;
  int visible = FECHAT_SMALL;
  Chat() { point(); }
  void point()
  {
    for (int i = 0; i < FECHAT_LINES; i++)
      received[i] = block[2 + i];
  }
  char *edit() { return block[0]; }
  char *outgoing() { return block[1]; }
};
Chat ch;

int comm(int c, void *p = nullptr, intptr_t v = 0) { return COMMcommand(c, p, v); }

int screen_number()
{
  const FEscreen *s = FESYSgetScreen();
  return s ? s->number : -1;
}

Dispobj *object(uint32_t id)
{
  FEobj *o = FEOBJfindById(id);
  return o ? o->display : nullptr;
}

void set_opacity(uint32_t id, int opacity)
{
  // A full 255 is stored as 256, and negative values become 0; 100 stays 100.
  if (Dispobj *d = object(id))
    d->opacity = opacity >= 255 ? 256 : std::max(opacity, 0);
}

uint32_t id_of(const char *four)
{
  return FE4CC(four);
}

uint32_t lobby_line(int i)
{
  char id[5];
  std::snprintf(id, sizeof id, "TX%02d", 10 + i);
  return FE4CC(id);
}

intptr_t key_hook(void *user, void *window, uint32_t message, uintptr_t wparam, intptr_t lparam, intptr_t *result)
{
  return FEEDIThook(user, window, message, wparam, lparam, result);
}

// Turns the pointers instead of copying text. With lines A, B, C, the buffers of B and C move to
// the front, and A's is emptied and goes to the last slot, so no buffer is lost.
void drop_oldest()
{
  if (!ch.count)
    return;
  char *oldest = ch.received[0];
  for (int i = 0; i + 1 < FECHAT_LINES; i++) {
    ch.received[i] = ch.received[i + 1];
    ch.arrived[i] = ch.arrived[i + 1];
  }
  ch.received[FECHAT_LINES - 1] = oldest;
  oldest[0] = 0;
  ch.arrived[FECHAT_LINES - 1] = 0;
  ch.count--;
}

void show_lines()
{
  if (ch.lobby) {
    for (int i = 0; i < FECHAT_LINES; i++)
      if (Dispobj *d = object(lobby_line(i)))
        DISPOBJsetText(d, ch.received[i]);
    return;
  }
  for (int i = 0; i < FECHAT_SMALL; i++)
    FEBOXsetLine(1 + i, ch.received[i]);
}

void place_cursor()
{
  const int at = FEEDITgetCursor();
  const float x = FEBOXgetX(id_of("TX00")) + FEBOXtextWidth(id_of("TX00"), 0, at);
  // On a character the mark is as wide as that character; past the end it is 1 wide. In "abc",
  // position 1 covers the b and position 3 is the end.
  const bool there = at < int(std::strlen(ch.edit()));
  const float w = there ? FEBOXtextWidth(id_of("TX00"), at, at + 1) : 1;
  FEBOXsetX(id_of("MARK"), x);
  FEBOXsetWidth(id_of("MARK"), w);
  FEBOXsetHeight(id_of("SHD2"), 1);
  FEBOXsetX(id_of("SHD2"), x + 3 + w);
}

void start_edit()
{
  FEEDITopen(ch.edit(), FECHAT_EDIT, FECHAT_EDIT - 1);
  const int n = int(std::strlen(ch.edit()));
  FEEDITsetCursor(n ? n - 1 : 0);
  FEEDITsetChar(0);
  place_cursor();
}

void hooks(bool on)
{
  GRAPH_setmsghandler(MSG_CHAR, on ? key_hook : nullptr);
  GRAPH_setmsghandler(MSG_KEYUP, on ? key_hook : nullptr);
}

void edit_step()
{
  // Escape shuts the entry on the host only; a guest just starts its edit again.
  if (FEEDITgetKey() == KEY_ESCAPE) {
    FEEDITsetChar(0);
    start_edit();
    if (comm(COMM_IS_HOST))
      FECHATsetEntryOpen(0);
    return;
  }
  const uint8_t c = FEEDITgetChar();
  const int length = int(std::strlen(ch.edit()));
  switch (c) {
  case 0:
  case 10:
    return;
  case 7:
    FEEDITdelete(1);
    FESYSqueueSound(2, 100);
    break;
  case 8:
    FEEDITdelete(0);
    FESYSqueueSound(2, 100);
    break;
  case 13:
    // An empty line is not queued. This tick's send has already run, so the line leaves on the
    // next one.
    if (length) {
      std::memcpy(ch.outgoing(), ch.edit(), FECHAT_LINE);
      ch.waiting = true;
      start_edit();
    }
    FEEDITsetChar(0);
    return;
  default:
    if (!FEEDITisAllowedChar(c))
      break;
    if (FEBOXtextWidth(id_of("TX00"), 0, length + 1) < float(FECHAT_WIDTH)) {
      FEEDITinsert(length);
      FESYSqueueSound(2, 100);
    }
    break;
  }
  // Marks the character as used, including a refused one; otherwise the next tick would handle it
  // again.
  FEEDITsetChar(0);
  FEBOXsetLine(0, ch.edit());
}

int send_waiting()
{
  if (!ch.waiting)
    return 0;
  ch.waiting = false;
  if (!ch.outgoing()[0])
    return 0;
  // "name: line", cut to a line's length.
  std::string line = std::string(COMMgetPlayerName(comm(COMM_GET_MY_MACHINE))) + ": " + ch.outgoing();
  // Leaves a byte for the ending zero, which the size() + 1 below sends along. A long name
  // therefore shortens the text, never the terminator.
  line.resize(std::min<size_t>(line.size(), FECHAT_LINE - 1));
  // A send the layer refuses still clears the line.
  comm(COMM_SEND_ALL, line.data(), intptr_t(line.size() + 1));
  ch.outgoing()[0] = 0;
  return 1;
}

// A line from a peer: kept within its buffer, anything unprintable as "?".
void keep_line(const char *text, int length)
{
  // Guarantees a free slot at index count. The loop below stops at length as well as at a zero,
  // because a peer's text need not be terminated.
  if (ch.count == FECHAT_LINES)
    drop_oldest();
  char *to = ch.received[ch.count];
  int n = 0;
  for (; n < length && n < FECHAT_LINE - 1 && text[n]; n++)
    to[n] = uint8_t(text[n]) < 32 || text[n] == 127 ? '?' : text[n];
  to[n] = 0;
  const uint32_t now = TIMER_gettick();
  // Tick 0 is kept as 1, since 0 is the value of an unused slot.
  ch.arrived[ch.count++] = now ? now : 1;
}

int receive_lines()
{
  bool changed = false;
  char in[COMM_PAYLOAD * 4];
  if (comm(COMM_RECEIVE_ALL, in, sizeof in)) {
    if (!ch.entryOpen)
      FECHATsetEntryOpen(1);
    keep_line(in, std::min<int>(COMMlastLength(), int(sizeof in)));
    PRINT_printf(PRINT_CH_CONNECTION, "chat: from machine %d: %s\n", COMMlastSender(), ch.received[ch.count - 1]);
    changed = true;
  }
  // Lines are in order of arrival, so testing the first is enough; at most one expires per call.
  // Lobby lines do not expire, and the signed difference survives a wrap of the tick counter.
  if (!ch.lobby && ch.count && int32_t(TIMER_gettick() - ch.arrived[0]) > FECHAT_EXPIRE) {
    drop_oldest();
    changed = true;
  }
  if (changed && ch.entryOpen)
    show_lines();
  return changed ? 1 : 0;
}

} // namespace

void FECHATopen()
{
  ch = Chat{};
  // The assignment copied pointers into the temporary's buffers, which are gone by now; this aims
  // them at ch's own.
  ch.point();
  ch.open = true;
}

void FECHATclose()
{
  // Has to come before the reset, which wipes the flag that tells whether hooks are installed.
  if (ch.entryOpen)
    hooks(false);
  ch = Chat{};
  ch.point();
}

int FECHATisAvailable()
{
  if (!comm(COMM_IS_CONNECTED))
    return 0;
  // Chat is refused on the screens listed; with no screen at all the number is -1, which counts as
  // available.
  switch (screen_number()) {
  case 9:
  case 19:
  case 39:
  case 49:
  case 59:
  case 69:
  case 79:
    return 0;
  default:
    return 1;
  }
}

void FECHATupdateIcons()
{
  const int available = FECHATisAvailable();
  const int shown = available && (comm(COMM_IS_CONNECTED) || ch.entryOpen) ? 255 : 0;
  set_opacity(id_of("IC00"), shown);
  set_opacity(id_of("BL30"), shown);
  set_opacity(id_of("TX95"), available && !ch.entryOpen ? 255 : 0);
}

void FECHATonScreenOpen()
{
  if (!ch.open || !FECHATisAvailable())
    return;
  // Set before anything is shown, because show_lines chooses between lobby objects and box lines
  // by it.
  ch.lobby = screen_number() == FECHAT_LOBBY;
  ch.visible = ch.lobby ? FECHAT_LINES : FECHAT_SMALL;
  if (ch.lobby)
    show_lines();
  // The entry returns if it was up on the last screen or holds half-typed text, and it opens on a
  // guest regardless.
  if (ch.wasOpen || ch.edit()[0] || !comm(COMM_IS_HOST))
    FECHATsetEntryOpen(1);
}

void FECHATonScreenClose()
{
  // Saved first, since closing the entry clears entryOpen.
  ch.wasOpen = ch.entryOpen;
  FECHATsetEntryOpen(0);
}

void FECHATsetEntryOpen(int open)
{
  if (!ch.open)
    return;
  if (open) {
    if (ch.entryOpen || !FECHATisAvailable())
      return;
    FEBOXopenChat();
    FEBOXsetLine(0, ch.edit());
    show_lines();
    start_edit();
    if (ch.lobby || !ch.count) {
      FEBOXshowElement(id_of("BL00"), 0);
      FEBOXshowElement(id_of("BL31"), 0);
    }
    // Only the host's normal input is turned off while typing; closing turns input on for either
    // side.
    if (comm(COMM_IS_HOST))
      FESYSdisableInput();
    hooks(true);
  } else {
    if (!ch.entryOpen)
      return;
    FEBOXclose();
    FESYSenableInput();
    hooks(false);
  }
  // Set before the icons are updated, as they depend on it.
  ch.entryOpen = open != 0;
  FECHATupdateIcons();
}

// Undoes the input and hook changes as closing does, but leaves the box itself open.
void FECHATcancelEntry()
{
  if (!ch.entryOpen)
    return;
  FESYSenableInput();
  hooks(false);
  ch.entryOpen = false;
  FECHATupdateIcons();
}

// Blanks the text only; the count and arrival ticks stay, so the blank lines still expire in turn.
void FECHATclearLines()
{
  for (char *l : ch.received)
    if (l)
      l[0] = 0;
}

int FECHATtick()
{
  FECHATupdateIcons();
  if (!ch.open || !comm(COMM_IS_CONNECTED))
    return 0;
  // Guests always have the entry up.
  if (!comm(COMM_IS_HOST) && !FEBOXgetOpenId())
    FECHATsetEntryOpen(1);
  int result = send_waiting();
  if (ch.entryOpen && !ch.waiting) {
    edit_step();
    place_cursor();
  }
  result |= receive_lines();
  if (ch.entryOpen && !ch.lobby && ch.count) {
    const int n = std::min(ch.count, int(FECHAT_SMALL));
    FEBOXshowElement(id_of("BL00"), 255);
    FEBOXshowElement(id_of("BL31"), 255);
    // Fits the frame to the lines shown: one gives height 24 and Y 59, two give 45 and 79.
    FEBOXsetHeight(id_of("BL00"), n == 1 ? 24.0f : float(n * 21 + 3));
    FEBOXsetY(id_of("BL31"), n == 1 ? 59.0f : float(n * 21 + 37));
  } else {
    FEBOXshowElement(id_of("BL00"), 0);
    FEBOXshowElement(id_of("BL31"), 0);
  }
  return result;
}

// Bypasses the edit line and replaces any line still waiting. Disallowed characters are skipped;
// if none remain, nothing is sent and the answer is 0.
int FECHATqueueLine(const char *text)
{
  if (!ch.open || !text)
    return 0;
  char *out = ch.outgoing();
  int n = 0;
  for (; *text && n < FECHAT_EDIT - 1; text++)
    if (FEEDITisAllowedChar(uint8_t(*text)))
      out[n++] = *text;
  out[n] = 0;
  ch.waiting = n > 0;
  return n > 0 ? 1 : 0;
}

int FECHATlineCount() { return ch.count; }
// The pointer leads into a reused buffer, so its text can change once a line is dropped.
const char *FECHATline(int i) { return i >= 0 && i < ch.count ? ch.received[i] : ""; }
const char *FECHATeditLine() { return ch.edit(); }
int FECHATisEntryOpen() { return ch.entryOpen ? 1 : 0; }
