// The save-highlight screen; see the header.
#include "pc/source/be/besc31.h"

#include "mosk/cmn/mem.h"
#include "mosk/pc/graph.h"
#include "pc/source/fe/fesc80slots.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/present/hilitefile.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/feedit.h"
#include "pc/source/shell/feinput.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"

#include <cstring>

namespace {

constexpr uint32_t kCharMessage = 258;
constexpr uint32_t kLine = FE4CC("TX01");
constexpr uint32_t kField = FE4CC("GREY");
constexpr uint32_t kMark = FE4CC("MARK");
constexpr uint32_t kShade = FE4CC("SHD2");
// Newly pressed buttons in the held word.
constexpr uint32_t kUp = 0x1u << 16, kDown = 0x2u << 16, kLeft = 0x4u << 16, kRight = 0x8u << 16;
constexpr uint32_t kButton1 = 0x100000, kButton2 = 0x200000, kButton3 = 0x400000, kButton4 = 0x800000;

// The screen's state from INIT to DESTROY. The field state moves from NONE to EDITING and ends as
// CONFIRMED or CANCELLED; finish() can change it in the middle of a tick, so the later steps of
// that tick test it again.
struct Besc31Data {
  LsHighlightSlotManager *manager;
  int saved;
  uint32_t chosenRow;
  // At most nine characters are typed into these eleven bytes, and startEntry zeroes them all
  // first, so a zero follows the name even at full length.
  char name[BESC31_NAME_SIZE + 1];
  int state;
};
Besc31Data *d;

intptr_t charHook(void *context, void *window, uint32_t message, uintptr_t wparam, intptr_t lparam, intptr_t *result)
{
  return FEEDIThook(context, window, message, wparam, lparam, result);
}

int length() { return int(strnlen(d->name, BESC31_NAME_CHARS)); }

// A new press lies 16 bits above the pad's own bit, so kButton3 (0x400000) is looked up as 0x40.
// Pad types -1 and 1 do not count as a pad here.
bool fromPad(uint32_t held, uint32_t bit)
{
  if (!(held & bit))
    return false;
  const int type = FEEDITgetButtonPadType(bit >> 16);
  return type != -1 && type != 1;
}

void startEntry()
{
  // Cleared before FEEDITopen and FEBOXsetLine are handed the same buffer, so a second entry
  // starts without the earlier name.
  std::memset(d->name, 0, sizeof d->name);
  d->state = BESC31_EDITING;
  FEEDITopen(d->name, BESC31_NAME_SIZE, BESC31_WIDTH);
  FEEDITsetCursor(0);
  FEBOXopenEntry(0, FE4CC("ER01"));
  FEBOXsetLineId(0, BESC31_PROMPT);
  FEBOXsetLine(1, d->name);
  FEBOXsetX(kMark, FEBOXgetX(kField) + 10 * FEEDITgetCursor());
  FEBOXfreeze();
  FEEDITsetChar(0);
  FESYSdisableInput();
  FEBOXsetX(kMark, FEBOXgetX(kField) + 60);
}

// Undoes what startEntry opened and turned off, then records the outcome. It writes no file: the
// tick handler sees CONFIRMED afterwards and calls save().
void finish(int state)
{
  FEBOXclose();
  FESYSqueueSound(2, 100);
  FESYSenableInput();
  FEEDITclose();
  d->state = state;
  FEPADsuppressHeldButtons();
}

void padEdit(uint32_t held)
{
  const int at = FEEDITgetCursor();
  const int n = length();
  if (held & (kUp | kDown)) {
    if (at < BESC31_NAME_CHARS) {
      // At the end of the name the step starts from a space, so up or down there appends a
      // character. The cast keeps codes above 127 positive.
      const int from = at < n ? uint8_t(d->name[at]) : ' ';
      d->name[at] = char(besc31_stepChar(from, (held & kUp) ? -1 : 1));
    }
    FESYSqueueSound(2, 100);
  }
  if (held & kLeft) {
    if (at > 0)
      FEEDITsetCursor(at - 1);
    FESYSqueueSound(2, 100);
  }
  if (held & kRight) {
    // The length is read again because up or down may just have added a character: with an empty
    // name, down and right in one tick append one and move the cursor to 1.
    if (at < length())
      FEEDITsetCursor(at + 1);
    FESYSqueueSound(2, 100);
  }
  if (fromPad(held, kButton3))
    finish(BESC31_CONFIRMED);
  else if (fromPad(held, kButton4))
    finish(BESC31_CANCELLED);
}

// Pad buttons are turned into character codes, so that they share the keyboard's switch below.
// Both code 7 and code 8 delete; FEEDITdelete is told which one it was.
void keyEdit(uint32_t held)
{
  uint8_t c = FEEDITgetChar();
  const int at = FEEDITgetCursor();
  // Button 1 takes the character under the cursor, to be inserted as a copy; at the end of the
  // name it gives 0, which does nothing.
  if (fromPad(held, kButton1))
    c = uint8_t(at < length() ? d->name[at] : 0);
  if (fromPad(held, kButton2))
    c = 7;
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
    finish(BESC31_CONFIRMED);
    return;
  case 27:
    finish(BESC31_CANCELLED);
    return;
  default:
    if (!FEEDITisAllowedChar(c)) {
      FEEDITsetChar(0);
      return;
    }
    // A tenth character is not typed: it would push the ninth out.
    if (length() < BESC31_NAME_CHARS && FEBOXtextWidth(kLine, 0, length() + 1) < float(BESC31_WIDTH))
      FEEDITinsert(length());
    break;
  }
  FESYSqueueSound(2, 100);
  // The character is used up; left in place, it would be handled again on the next tick.
  FEEDITsetChar(0);
}

void placeCursor()
{
  FEBOXsetLine(1, d->name);
  const int at = FEEDITgetCursor();
  const float before = FEBOXtextWidth(kLine, 0, at);
  // Over a character the mark is as wide as that character plus 2; behind the last one there is
  // nothing to measure and it is 8.
  const float w = at < length() ? FEBOXtextWidth(kLine, at, at + 1) + 2 : 8;
  const float x = FEBOXgetX(kField) + 6 + before;
  FEBOXsetX(kMark, x);
  FEBOXsetWidth(kMark, w);
  FEBOXsetX(kShade, x);
  FEBOXsetWidth(kShade, w);
  FEBOXsetHeight(kShade, 32);
}

void entryStep()
{
  FEBOXunfreeze();
  FEBOXtick();
  FEBOXfreeze();
  FEEDITnoteButtonPads();
  const uint32_t held = FEINPUTheldButtons();
  padEdit(held);
  if (d->state == BESC31_EDITING)
    keyEdit(held);
  if (d->state == BESC31_EDITING)
    placeCursor();
}

void save()
{
  const int slot = fesc80_slotIndexAt(d->manager, d->chosenRow);
  const int number = fesc80_slotHighlightAt(d->manager, d->chosenRow);
  // A row without a slot or a highlight passes -1; an occupied one passes its own number, so that
  // highlight is replaced.
  Highlight_saveFile(slot >= 0 && number >= 0 ? number : -1, d->name, nullptr);
  d->saved = 1;
  FESYSgotoLastPushedScreen();
}

} // namespace

LsHighlightSlotManager *besc31_manager() { return d ? d->manager : nullptr; }
int besc31_entryState() { return d ? d->state : BESC31_NONE; }
const char *besc31_name() { return d ? d->name : ""; }

int besc31_stepChar(int c, int direction)
{
  for (int guard = 0; guard < 256; guard++) {
    // Adding 256 keeps the sum positive: from 0, direction -1 gives 255. After 256 steps each code
    // has been tried once, and a space is the answer.
    c = (c + direction + 256) & 0xFF;
    if (FEEDITisAllowedChar(c))
      return c;
  }
  return ' ';
}

int32_t OV31_handler(FEscreen *, uint32_t message, uint32_t argument)
{
  // The slot list sees each message first; a nonzero reply from it goes out at once and the switch
  // below is not reached.
  if (int32_t reply; fesc80_slotListMessage(d ? d->manager : nullptr, message, argument, &reply))
    return reply;
  switch (message) {
  case FEMSG_INIT_SCREEN:
    d = static_cast<Besc31Data *>(MEM_alloc("_BESC31_DATA_DEF", sizeof(Besc31Data), MEM_FROMTOP));
    if (!d)
      return 0;
    std::memset(d, 0, sizeof *d);
    d->manager = fesc80_createSlotManager(100, 6, FE4CC("BF00"), FE4CC("SB00"), FE4CC("TT20"), FE4CC("TS20"),
                                          SLOTLIST_ALL);
    return 0;
  case FEMSG_POST_INIT_SCREEN:
    GRAPH_setmsghandler(kCharMessage, charHook);
    return 0;
  case FEMSG_EXIT_SCREEN:
    GRAPH_setmsghandler(kCharMessage, nullptr);
    // Leaving in the middle of typing must close the box and the editor and give input back, as
    // finish() does, but without its sound.
    if (d && d->state == BESC31_EDITING) {
      FEBOXclose();
      FEEDITclose();
      FESYSenableInput();
      d->state = BESC31_CANCELLED;
    }
    return 0;
  case FEMSG_CHANGE_SCREEN: {
    if (!d || !fesc80_slotUsableAt(d->manager, argument))
      return 0;
    d->chosenRow = argument;
    if (fesc80_slotHighlightAt(d->manager, argument) < 0) {
      startEntry();
    } else {
      FEBOXopen(2, FE4CC("MSG0"));
      FEBOXsetLineId(0, 923);
      FEBOXsetButtonId(0, 70);
      FEBOXsetButtonId(1, 71);
    }
    return 0;
  }
  case FEMSG_BOX_BUTTON0:
    if (d && argument == FE4CC("MSG0"))
      startEntry();
    return 0;
  case FEMSG_BOX_BUTTON1:
    if (d && argument == FE4CC("MSG0"))
      d->chosenRow = 0;
    return 0;
  case FEMSG_TICK_SCREEN:
    if (d && d->state == BESC31_EDITING) {
      entryStep();
      if (d->state == BESC31_CONFIRMED)
        save();
    }
    return 0;
  case FEMSG_BACK:
  case FEMSG_START_PRESSED:
    return d && d->state == BESC31_EDITING ? 1 : 0;
  case FEMSG_START_GOTO:
    if (!d || d->state != BESC31_EDITING)
      FESYSgotoLastPushedScreen();
    return 1;
  case FEMSG_DESTROY_SCREEN:
    if (d) {
      // The manager goes first, since its only pointer here is in the block freed next.
      fesc80_destroySlotManager(d->manager, 0);
      MEM_free(d);
      d = nullptr;
    }
    return 0;
  default:
    return 0;
  }
}
