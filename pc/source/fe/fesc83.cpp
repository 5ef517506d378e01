// The modem call and its address book; see the header.
#include "pc/source/fe/fesc83.h"

#include "mosk/cmn/crc.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/file.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/timer.h"
#include "pc/source/comm/comm.h"
#include "pc/source/fe/fesc81.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/feinput.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/main_standin.h"
#include "pc/source/shell/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Runs the modem screen from the messages sent to SC83_handler, with its working state in one heap
// block, s_mem, that lives from the init message to the destroy message. Buttons mostly record a
// request; the tick message then carries it out through editorStep, callStep and the pending code.
// While a field is edited, fesc83_keyHook passes released keys through s_mem->key, and the editor
// takes one of them per tick. Edits change the book image in memory and reach the file when BN05
// calls writeBook.
constexpr const char *kBookFile = "saves\\tavoaddr.s";
constexpr uint32_t kKeyDown = 256, kKeyUp = 257;
constexpr uint32_t kEntries = FE4CC("BF00");
constexpr uint32_t kLineList = FE4CC("BP01");
constexpr uint32_t kWriteBox = FE4CC("MW83"), kDeleteBox = FE4CC("MD83"), kAnswerBox = FE4CC("MA83"),
                   kDialBox = FE4CC("MP83"), kConnectedBox = FE4CC("MC83"), kDamagedBox = FE4CC("MX83");
// Typed text stops at 16 characters although a field has 20 bytes, so a zero always follows what
// the editor stores.
constexpr int kEditChars = 16;
constexpr float kEditWidth = 190;

// Allocated raw and cleared with memset, so it must stay a struct of plain members for which
// all-zero is a valid start.
struct Sc83Mem {
  uint8_t book[FESC83_BOOK];
  // Text ids of the registered names; 0 means none is registered. An id has to be given back
  // before it is replaced.
  uint16_t nameIds[FESC83_ENTRIES];
  uint16_t lineIds[FESC83_LINES];
  char lineNames[FESC83_LINES][30];
  // Dial, edit and delete act on selected, while hilited just records the highlight. lastFirst is
  // the first visible entry the number column was last drawn for; it starts at -1 because 0 is a
  // real position.
  int16_t lineCount, hilited, lastFirst, selected;
  // pending is a result left for the next tick: 0 is nothing to do, FESC83_WRITE_FAILED opens the
  // write box, 1 and 2 leave the screen. error lets the box handler know that the write box stands
  // for a failed write.
  int32_t pending, error;
  char edit[FESC83_FIELD];
  // key holds one released key until the next editor step, 0 when there is none; a second release
  // before that step replaces the first.
  int32_t key, editorOpen, cursor;
  int16_t editingNumber;
  // call is one of the FESC83_CALL values and counter the ticks spent in it. Both are set
  // together, with counter at 0, to start a phase.
  int32_t call, counter;
  // Index 0 is the key-down handler, index 1 the key-up handler.
  GraphMsgHandler saved[2];
  int16_t startPressed;
  // 0 when there is nothing to report, 1 when the file was refused and the player has not been
  // told, 2 once the box is open.
  int16_t refused;
  int16_t hooked;
};

Sc83Mem *s_mem = nullptr;
// Refilled by each call of fesc83_state, so callers share one object. Its book and edit pointers
// lead into s_mem and end with it.
Fesc83State s_view;

// Entries are 40 bytes apart after the two CRC bytes: entry 3 has its name at 2 + 40 * 3 = 122 and
// its number at 142. The index must be 0 to 49, since nothing checks it here.
char *nameOf(int i) { return reinterpret_cast<char *>(s_mem->book + 2 + 2 * FESC83_FIELD * i); }
char *numberOf(int i) { return nameOf(i) + FESC83_FIELD; }

bool is(uint32_t id, const char *name) { return FEUTILnormaliseId(id) == FEUTILnormaliseId(FE4CC(name)); }

// Gives the row's value, which the handler uses as entry index, or -1 when the object is not part
// of the entry list. The list object counts as a row itself, hence the separate comparison.
int rowOfEntries(uint32_t id)
{
  FEobj *list = FEOBJfindById(kEntries);
  const FEobj *row = FEOBJfindById(id);
  if (!list || !row || (row != list && !FEOBJlistHasRow(list, row)))
    return -1;
  return row->value;
}

int writeBook()
{
  // The CRC must be renewed before saving, because edits change the fields and leave bytes 0 and 1
  // as they were.
  fesc83_sealBook(s_mem->book);
  return FILE_savequiet(kBookFile, s_mem->book, FESC83_BOOK) ? 0 : FESC83_WRITE_FAILED;
}

int loadBook()
{
  s_mem->refused = 0;
  if (FILE_exists(kBookFile)) {
    const int32_t size = FILE_sizequiet(kBookFile);
    void *block = size > 0 ? FILE_loadquiet(kBookFile, MEM_defaultflags) : nullptr;
    // A file of size zero or one that fails to load leaves block null and is refused just like one
    // with a wrong CRC.
    const int whole = block ? fesc83_readBook(static_cast<const uint8_t *>(block), size, s_mem->book) : 0;
    if (block)
      MEM_free(block);
    if (whole)
      return 0;
    s_mem->refused = 1;
  }
  // A null source produces the zeroed, sealed book. The result of writing it goes into pending, so
  // a failure shows its box on the first tick.
  fesc83_readBook(nullptr, 0, s_mem->book);
  return writeBook();
}

void showNumbers(int first)
{
  for (int k = 0; k < 8; k++)
    if (FEobj *o = FEOBJfindById(FEUTILmakeId("tx", k))) {
      FEOBJclearText(o);
      const int entry = first + k;
      o->text = entry < FESC83_ENTRIES ? numberOf(entry) : "";
    }
}

void markSelected()
{
  FEobj *list = FEOBJfindById(kEntries);
  if (!list)
    return;
  // The walk starts at the list object, which is its own first row. Clearing the flag on each
  // visible row before testing it removes the old mark; when the selected entry is scrolled out of
  // sight, no row is marked.
  FEobj *row = list;
  for (int j = 0; row && j < list->visibleRows; j++, row = FEOBJgetNext(row)) {
    row->flags &= ~FEF_SELECTED;
    if (row->value == s_mem->selected)
      row->flags |= FEF_SELECTED;
  }
}

void refreshNames()
{
  for (int i = 0; i < FESC83_ENTRIES; i++) {
    // The old id is released first, or repeated edits would pile up texts.
    if (s_mem->nameIds[i])
      TEXTremoveString(s_mem->nameIds[i]);
    s_mem->nameIds[i] = uint16_t(TEXTaddString(nameOf(i)));
  }
}

void readLines()
{
  s_mem->lineCount = int16_t(COMMcountModemLines());
  for (int i = 0; i < s_mem->lineCount; i++) {
    // the session layer answers whether the line is there; its name is
    // the line's number
    std::snprintf(s_mem->lineNames[i], 21, "Modem %d", i + 1);
    s_mem->lineIds[i] = uint16_t(TEXTaddString(s_mem->lineNames[i]));
  }
}

void freeTexts()
{
  for (uint16_t &id : s_mem->nameIds) {
    if (id)
      TEXTremoveString(id);
    // Zeroed so that a second pass does not release the same id again.
    id = 0;
  }
  for (uint16_t &id : s_mem->lineIds) {
    if (id)
      TEXTremoveString(id);
    id = 0;
  }
}

int pickedLine()
{
  const FEobj *list = FEOBJfindById(kLineList);
  // Without modem lines the upper bound becomes max(0, -1) = 0, so the answer is 0, never
  // negative.
  return list ? std::clamp<int>(list->value, 0, std::max(0, s_mem->lineCount - 1)) : 0;
}

// Relies on rememberHandlers having filled saved beforehand; removeHook puts those handlers back.
void installHook()
{
  if (s_mem->hooked)
    return;
  GRAPH_setmsghandler(kKeyUp, fesc83_keyHook);
  GRAPH_setmsghandler(kKeyDown, fesc83_keyHook);
  s_mem->hooked = 1;
}

void removeHook()
{
  if (!s_mem->hooked)
    return;
  GRAPH_setmsghandler(kKeyUp, s_mem->saved[1]);
  GRAPH_setmsghandler(kKeyDown, s_mem->saved[0]);
  s_mem->hooked = 0;
}

// Opens the entry box on a copy of the selected name or number. The book itself is untouched until
// Enter is handled in editorStep.
void openEditor(bool number)
{
  std::memset(s_mem->edit, 0, sizeof s_mem->edit);
  s_mem->editingNumber = number ? 1 : 0;
  const int e = std::clamp<int>(s_mem->selected, 0, FESC83_ENTRIES - 1);
  // The size counts the terminator, so 16 characters are copied at most; a longer field from the
  // file is cut in the editor.
  std::snprintf(s_mem->edit, kEditChars + 1, "%s", number ? numberOf(e) : nameOf(e));
  s_mem->cursor = int32_t(std::strlen(s_mem->edit));
  FEBOXopenEntry(0, FE4CC("ER01"));
  FEBOXsetLineId(0, number ? 897 : 66);
  FEBOXsetLine(1, s_mem->edit);
  FEBOXfreeze();
  s_mem->editorOpen = 1;
  s_mem->key = 0;
  // Stays disabled while the editor is open. Enter, or closing the screen with the editor still
  // open, enables it again.
  FESYSdisableInput();
  FEBOXsetX(FE4CC("MARK"), FEBOXgetX(FE4CC("GREY")) + 60);
}

// A short pause that keeps taking the window's events.
void pausePumping(int ms)
{
  const int rate = TIMER_rate.load() > 0 ? TIMER_rate.load() : 100;
  // At 100 ticks a second, a pause of 500 ms is 500 * 100 / 1000 = 50 ticks.
  const int ticks = ms * rate / 1000;
  // The loop looks at the sign of the difference from this value, which still works when the tick
  // counter wraps past its maximum.
  const uint32_t until = TIMER_gettick() + uint32_t(ticks);
  // bounded by the tick count too, should the timer not run
  for (int n = 0; n < ticks && int32_t(TIMER_gettick() - until) < 0; n++) {
    GRAPH_pump();
    if (!TIMER_waitpass(TIMER_systick.load()))
      break; // a quit or a close request
  }
}

// One editor tick: draws the text and cursor marker, then applies the waiting key. Net input is
// released for its duration and held again at the end, so an early return would have to restore
// that too.
void editorStep()
{
  FEPADreleaseNetInput();
  FEBOXunfreeze();
  FEBOXtick();
  FEBOXfreeze();
  FEINPUTreadAllPads();
  char *t = s_mem->edit;
  const int n = int(strnlen(t, kEditChars));
  s_mem->cursor = std::clamp(s_mem->cursor, 0, n);
  FEBOXsetLine(1, t);
  const uint32_t line = FE4CC("TX01");
  const float before = FEBOXtextWidth(line, 0, s_mem->cursor);
  const float at = FEBOXtextWidth(line, s_mem->cursor, s_mem->cursor + 1);
  FEBOXsetX(FE4CC("MARK"), FEBOXgetX(FE4CC("GREY")) + 6 + before);
  FEBOXsetWidth(FE4CC("MARK"), at);
  FEBOXsetHeight(FE4CC("SHD2"), 30);
  FEBOXsetX(FE4CC("SHD2"), FEBOXgetX(FE4CC("GREY")) + 10 + before + at);
  const int key = s_mem->key;
  const int e = std::clamp<int>(s_mem->selected, 0, FESC83_ENTRIES - 1);
  // Enter commits the field. After the name the editor reopens for the number; after the number
  // the key hook goes.
  if (key == 13) {
    FEBOXclose();
    s_mem->editorOpen = 0;
    FESYSenableInput();
    s_mem->key = 0;
    s_mem->cursor = 0;
    if (!s_mem->editingNumber) {
      // Clearing the whole field first keeps the tail of a longer old name out of the file. The
      // copy must precede openEditor, which overwrites the edit buffer t points to.
      std::memset(nameOf(e), 0, FESC83_FIELD);
      std::memcpy(nameOf(e), t, strnlen(t, kEditChars));
      refreshNames();
      openEditor(true);
    } else {
      std::memset(numberOf(e), 0, FESC83_FIELD);
      std::memcpy(numberOf(e), t, strnlen(t, kEditChars));
      removeHook();
    }
    // A key released during this pause is discarded by the reset of key at the end of the step.
    pausePumping(500);
  } else if (key == 8) {
    // At the end of the text the cursor first steps back onto the last character: "ABC" with the
    // cursor at 3 moves it to 2, the terminator slides down and "AB" remains. Empty text is left
    // alone.
    if (s_mem->cursor == n && s_mem->cursor > 0)
      s_mem->cursor--;
    if (s_mem->cursor < n)
      std::memmove(t + s_mem->cursor, t + s_mem->cursor + 1, size_t(n - s_mem->cursor));
  } else if (key && key != 10) {
    const bool digit = key >= '0' && key <= '9';
    const float width = FEBOXtextWidth(line, 0, n + 1);
    // Numbers take digits only. The width tested is that of the text before the new character goes
    // in.
    if ((!s_mem->editingNumber || digit) && n < kEditChars && width < kEditWidth) {
      // The count includes the terminator. With n below 16 it lands at index 16 at the latest,
      // inside the 20-byte buffer.
      std::memmove(t + s_mem->cursor + 1, t + s_mem->cursor, size_t(n - s_mem->cursor + 1));
      t[s_mem->cursor++] = char(key);
    }
  }
  s_mem->key = 0;
  FEPADholdNetInput();
}

// Advances a call by one tick. Tick 1 opens the box for the phase and tick 5 acts, so the box is
// up for some ticks before the connect command runs.
void callStep()
{
  s_mem->counter = std::min(s_mem->counter + 1, 10);
  if (s_mem->counter == 1) {
    if (s_mem->call == FESC83_CALL_ANSWER) {
      FEBOXopen(1, kAnswerBox);
      FEBOXsetLineId(0, 898);
      FEBOXsetButtonId(0, 25);
      COMMcommand(COMM_SET_MODEM, nullptr, pickedLine());
    } else if (s_mem->call == FESC83_CALL_DIAL) {
      FEBOXopen(1, kDialBox);
      FEBOXsetLineId(0, 888);
      FEBOXsetButtonId(0, 25);
    } else if (s_mem->call == FESC83_CALL_CONNECTED) {
      FEBOXopen(1, kConnectedBox);
      FEBOXsetLineId(0, 887);
      FEBOXsetButtonId(0, 72);
    }
  } else if (s_mem->counter == 5) {
    // The connected phase just goes idle here and leaves its box open; the box button does the
    // rest.
    if (s_mem->call == FESC83_CALL_CONNECTED) {
      s_mem->counter = 20;
      s_mem->call = FESC83_CALL_IDLE;
      return;
    }
    if (COMMcommand(COMM_CONNECT, nullptr, 0) == 1) {
      fesc82_syncHostSettings();
      s_mem->call = FESC83_CALL_CONNECTED;
      // Restarting the count makes the next tick open the connected box.
      s_mem->counter = 0;
      FEPADsetNetworkGame(1);
    } else {
      s_mem->call = FESC83_CALL_IDLE;
      FEPADsetNetworkGame(0);
    }
    // Takes down the dial or answer box whether or not the connection came up.
    FEBOXremove();
  }
}

void rememberHandlers()
{
  // While our hook is installed the current handler is fesc83_keyHook itself; saving it would make
  // removeHook reinstall the hook.
  if (s_mem->hooked)
    return;
  s_mem->saved[0] = GRAPH_getmsghandler(kKeyDown);
  s_mem->saved[1] = GRAPH_getmsghandler(kKeyUp);
}

} // namespace

int fesc83_readBook(const uint8_t *bytes, int32_t size, uint8_t image[FESC83_BOOK])
{
  std::memset(image, 0, FESC83_BOOK);
  // The size is tested before the CRC is computed, so short input is not read past its end. The
  // stored CRC has its low byte first: bytes 0x34, 0x12 mean 0x1234.
  const bool whole = bytes && size == FESC83_BOOK &&
                     CRC_calc16(bytes + 2, FESC83_BOOK - 2) == uint32_t(bytes[0] | bytes[1] << 8);
  if (whole) {
    std::memcpy(image, bytes, FESC83_BOOK);
    // Covers 100 fields, names and numbers alike, zeroing the last byte of each: offsets 21, 41
    // and so on.
    for (int f = 0; f < 2 * FESC83_ENTRIES; f++)
      image[2 + FESC83_FIELD * f + FESC83_FIELD - 1] = 0;
  }
  // Ending the fields may have changed bytes, and the empty book needs a CRC as well, so both
  // outcomes are sealed anew.
  fesc83_sealBook(image);
  return whole ? 1 : 0;
}

void fesc83_sealBook(uint8_t image[FESC83_BOOK])
{
  const uint32_t crc = CRC_calc16(image + 2, FESC83_BOOK - 2);
  image[0] = uint8_t(crc);
  image[1] = uint8_t(crc >> 8);
}

intptr_t fesc83_keyHook(void *, void *, uint32_t message, uintptr_t wparam, intptr_t, intptr_t *)
{
  if (!s_mem)
    return 0;
  const int code = int(wparam & 0xFF);
  if (message == kKeyDown)
    s_mem->key = 0; // a key counts on its release
  else if (message == kKeyUp)
    s_mem->key = code >= 37 && code <= 40 ? 0 : code;
  return 0;
}

const Fesc83State *fesc83_state()
{
  if (!s_mem)
    return nullptr;
  s_view = {s_mem->book,      s_mem->lineCount,     s_mem->selected, s_mem->call, s_mem->counter,
            s_mem->editorOpen, s_mem->editingNumber, s_mem->edit,     s_mem->refused};
  return &s_view;
}

int32_t SC83_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  // Before init and after destroy there is no state, and the cases below use s_mem unchecked.
  if (message != FEMSG_INIT_SCREEN && !s_mem)
    return 0;
  switch (message) {
  case FEMSG_INIT_SCREEN:
    FEPADsetNetPollInterval(250);
    if (!s_mem)
      s_mem = static_cast<Sc83Mem *>(MEM_alloc("sc83_mem", int32_t(sizeof(Sc83Mem)), MEM_defaultflags));
    if (!s_mem)
      return 0;
    std::memset(s_mem, 0, sizeof *s_mem);
    s_mem->pending = loadBook();
    readLines();
    s_mem->lastFirst = -1;
    return 0;
  case FEMSG_INIT_LIST:
    if (FEUTILnormaliseId(argument) == FEUTILnormaliseId(kEntries)) {
      refreshNames();
      if (FEobj *list = FEOBJfindById(kEntries)) {
        list->flags |= FELIST_CLAMPED;
        FEOBJfillList(list, 0, FESC83_ENTRIES, s_mem->nameIds, 1);
      }
      showNumbers(0);
      markSelected();
    } else if (FEUTILnormaliseId(argument) == FEUTILnormaliseId(kLineList)) {
      if (FEobj *list = FEOBJfindById(kLineList)) {
        list->flags |= FELIST_CLAMPED;
        FEOBJfillList(list, 0, s_mem->lineCount, s_mem->lineIds, 1);
        if (!s_mem->lineCount)
          list->textId = 4827; // no modem line
      }
    }
    return 9;
  case FEMSG_POST_INIT_SCREEN:
    rememberHandlers();
    return 0;
  case FEMSG_TICK_SCREEN: {
    if (s_mem->refused == 1) {
      // Moved on before the box opens, so the warning appears once and not on each tick.
      s_mem->refused = 2;
      FESCGLOB_open_ok_box(kDamagedBox, FESC81_DAMAGED_TEXT);
      FEBOXsetLine(1, kBookFile);
    }
    const int pending = s_mem->pending;
    // Cleared before it is acted on, so one result is handled on one tick.
    s_mem->pending = 0;
    if (pending == FESC83_WRITE_FAILED) {
      FEBOXopen(2, kWriteBox);
      FEBOXsetButtonId(0, 24);
      FEBOXsetButtonId(1, 25);
      FEBOXsetLineId(0, 925);
      FEBOXsetLine(1, kBookFile);
      s_mem->error = FESC83_WRITE_FAILED;
    } else if (pending == 1 || pending == 2) {
      FEMSGsend(screen ? screen : FESYSgetScreen(), FEMSG_BACK, 0);
      return 0;
    }
    if (s_mem->editorOpen)
      editorStep();
    if (s_mem->call != FESC83_CALL_IDLE)
      callStep();
    rememberHandlers();
    return 0;
  }
  case FEMSG_PRE_EXIT:
  case FEMSG_EXIT_SCREEN:
    return s_mem->startPressed && !FEPADisNetworkGame() ? 1 : 0;
  case FEMSG_DESTROY_SCREEN:
    // Has to come before the block is freed: the saved handlers are in it, and the hook must not
    // stay installed for a closed screen.
    removeHook();
    if (s_mem->editorOpen)
      FESYSenableInput();
    freeTexts();
    MEM_free(s_mem);
    s_mem = nullptr;
    return 0;
  case FEMSG_BACK:
    COMMcommand(COMM_DISCONNECT, nullptr, 0);
    s_mem->startPressed = 0;
    FEPADsetNetworkGame(0);
    return 0;
  case FEMSG_HILITE_CHANGED: {
    const int entry = rowOfEntries(argument);
    if (entry < 0)
      return 0;
    // The list's value is its first visible entry, so the numbers are redrawn when the list has
    // scrolled and not on each highlight change.
    if (const FEobj *list = FEOBJfindById(kEntries); list && list->value != s_mem->lastFirst) {
      s_mem->lastFirst = list->value;
      showNumbers(list->value);
    }
    s_mem->hilited = int16_t(entry);
    markSelected();
    return 0;
  }
  case FEMSG_LIST_PICK: {
    const int entry = rowOfEntries(argument);
    if (entry >= 0 && entry < FESC83_ENTRIES) {
      s_mem->selected = int16_t(entry);
      markSelected();
      return 0;
    }
    // A pick outside the entry list may be a button, so it is treated like a screen change.
    [[fallthrough]];
  }
  case FEMSG_CHANGE_SCREEN:
    if (is(argument, "BN01")) {
      const int e = std::clamp<int>(s_mem->selected, 0, FESC83_ENTRIES - 1);
      // An entry without a number cannot be dialled; the button then does nothing.
      if (numberOf(e)[0]) {
        COMMcommand(COMM_SET_MODEM, numberOf(e), pickedLine());
        s_mem->call = FESC83_CALL_DIAL;
        s_mem->counter = 0;
      }
    } else if (is(argument, "BN02")) {
      s_mem->call = FESC83_CALL_ANSWER;
      s_mem->counter = 0;
    } else if (is(argument, "BN03")) {
      installHook();
      openEditor(false);
    } else if (is(argument, "BN04")) {
      // The hook is held while the delete box is up; either answer removes it again.
      installHook();
      FESCGLOB_open_two_button_box(kDeleteBox, 899);
    } else if (is(argument, "BN05")) {
      s_mem->pending = writeBook();
    }
    return 0;
  case FEMSG_BOX_BUTTON0:
  case FEMSG_BOX_BUTTON1:
  case FEMSG_BOX_BUTTON2: {
    const int button = int(message - FEMSG_BOX_BUTTON0);
    if (argument == kWriteBox && s_mem->error == FESC83_WRITE_FAILED) {
      if (button < 2)
        s_mem->pending = button == 0 ? 2 : 1;
    } else if (argument == kDeleteBox) {
      removeHook();
      if (button == 0) {
        const int e = std::clamp<int>(s_mem->selected, 0, FESC83_ENTRIES - 1);
        std::memset(nameOf(e), 0, FESC83_FIELD);
        std::memset(numberOf(e), 0, FESC83_FIELD);
        refreshNames();
        // The names have new text ids by now, so the list is filled again, keeping its scroll
        // position.
        if (FEobj *list = FEOBJfindById(kEntries))
          FEOBJfillList(list, list->value, FESC83_ENTRIES, s_mem->nameIds, 1);
      }
    } else if (argument == kConnectedBox) {
      FESYSgotoScreen("SC00");
    }
    return 0;
  }
  case FEMSG_START_GOTO:
    s_mem->startPressed = 1;
    fesc82_syncHostSettings();
    return 0;
  default:
    return 0;
  }
}
