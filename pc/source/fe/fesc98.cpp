// The save and load screens; see the header.
#include "pc/source/fe/fesc98.h"

#include "host/host_file.h"
#include "mosk/cmn/mem.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/saveslot.h"
#include "pc/source/fe/fesc90.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/text.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kList = FE4CC("BF00");
constexpr uint32_t kOverwriteBox = FE4CC("MBOW");
constexpr uint32_t kSavedBox = FE4CC("MBSV");
constexpr uint32_t kDamagedBox = FE4CC("MBDF");
enum {
  kPreviewRows = 4,
  kNameBytes = 40,
  kPathBytes = 512,
  // texts
  kUsedFirst = 236,   // "Saved game 1" .. "Saved game 20"
  kEmptyPrefix = 256, // "%s %d" with the slot number
  kLocked = 882,
  kOverwriteLine2 = 923,
  kOverwriteLine1 = 924,
  kSavedLine = 1113,
  kYes = 70,
  kNo = 71,
  kContinue = 72,
  kDamagedPrefix = 5550, // "%s %d" with the slot number
  kDamagedLine = 5551,
  kKindTeamNames = 2, // the 13-character names the slot titles use
};

// State shared by the save and load screens, from open() to close(). It is zeroed on opening, so
// slot 0 is selected and shown first.
struct SaveScreenMem {
  int load; // 1 on SC97
  char slotNames[SAVE_SLOTS][kNameBytes];
  char damagedNames[SAVE_SLOTS][kNameBytes];
  int32_t selected;
  int32_t firstShown;
  // The ids now in the list, chosen again for each slot by fesc98_listText. The two arrays below
  // hold the registered texts it chooses from, which close() must remove.
  uint16_t listTexts[SAVE_SLOTS];
  uint16_t nameTexts[SAVE_SLOTS];
  uint16_t damagedTexts[SAVE_SLOTS];
  uint32_t next;      // SC97: the screen the loaded game continues on
  char path[kPathBytes]; // the damaged box's file name
};
// Null while neither screen is open, and also when the allocation failed, so the message paths
// test it before use.
SaveScreenMem *s_mem;


bool onList(uint32_t id)
{
  FEobj *list = FEOBJfindById(kList);
  FEobj *o = FEOBJfindById(id);
  return list && o && (o == list || FEOBJlistHasRow(list, o));
}

void open(int load)
{
  // If the allocation fails, the slots are not read and later messages find s_mem null.
  s_mem = static_cast<SaveScreenMem *>(
      MEM_alloc(load ? "sc97_mem" : "sc98_mem", int32_t(sizeof(SaveScreenMem)), MEM_defaultflags | MEM_FROMTOP));
  if (!s_mem)
    return;
  std::memset(static_cast<void *>(s_mem), 0, sizeof *s_mem);
  s_mem->load = load;
  const char *prefix = TEXTget(kEmptyPrefix), *damaged = TEXTget(kDamagedPrefix);
  for (int i = 0; i < SAVE_SLOTS; i++) {
    // Slots count from 0 but are shown from 1: slot 0 ends in "1" and slot 19 in "20". A long
    // prefix is cut to fit kNameBytes.
    std::snprintf(s_mem->slotNames[i], kNameBytes, "%s %d", prefix ? prefix : "", i + 1);
    std::snprintf(s_mem->damagedNames[i], kNameBytes, "%s %d", damaged ? damaged : "", i + 1);
    s_mem->nameTexts[i] = uint16_t(TEXTaddString(s_mem->slotNames[i]));
    s_mem->damagedTexts[i] = uint16_t(TEXTaddString(s_mem->damagedNames[i]));
  }
  if (!load) {
    // The slot titles the save module builds name the teams.
    FESCGLOB_load_team_defs(0);
    FESCGLOB_add_team_texts(kKindTeamNames);
  }
  // The slots are read after the team texts are in place and before the preview, which shows their
  // titles.
  SAVEloadAllSlots(0);
  fesc98_showPreview(0);
}

void close()
{
  // Runs even without s_mem, because the save module keeps state of its own.
  SAVEonScreenExit();
  if (!s_mem)
    return;
  // The texts are removed while their ids can still be read from s_mem; freeing it first would
  // lose them.
  for (int i = 0; i < SAVE_SLOTS; i++) {
    TEXTremoveString(s_mem->nameTexts[i]);
    TEXTremoveString(s_mem->damagedTexts[i]);
  }
  MEM_free(s_mem);
  s_mem = nullptr;
}

void refresh()
{
  fesc98_showListTexts();
  fesc98_showPreview(s_mem ? s_mem->firstShown : 0);
}

// The slot a list row stands for, -1 for none.
int rowSlot(uint32_t id)
{
  if (!onList(id))
    return -1;
  // A row's value is its slot number. The list object passes onList as well, so its own value goes
  // through the same range check.
  const int slot = FEOBJfindById(id)->value;
  return slot >= 0 && slot < SAVE_SLOTS ? slot : -1;
}

// The file of a damaged slot named for the user: the path in the save
// folder, and why it was refused.
void openDamagedBox(int slot, const char *why)
{
  char name[64] = "";
  SAVEslotFileName(slot, name, sizeof name);
  // If the path cannot be translated, the bare file name is shown instead. The buffer lies in
  // s_mem, so it outlasts this call.
  if (!HOST_translatepath(name, s_mem->path, sizeof s_mem->path))
    std::snprintf(s_mem->path, sizeof s_mem->path, "%s", name);
  FEBOXopen(1, kDamagedBox);
  FEBOXsetLineId(0, kDamagedLine);
  FEBOXsetLine(1, s_mem->path);
  FEBOXsetLine(2, why);
  FEBOXsetButtonId(0, kContinue);
}

// Declared early because writeSlot and handleResult call each other when a write is tried again.
void writeSlot();

// A save-module result: leave, read the slots again, refresh, or try the
// write (load) again.
void handleResult(FEscreen *screen, int result)
{
  if (!result || !s_mem)
    return;
  switch (SAVEshowWriteError(result)) {
  // writeSlot passes no screen, so the current one is asked for here.
  case 1: FEMSGsend(screen ? screen : FESYSgetScreen(), FEMSG_BACK, 0); break;
  case 2:
    SAVEonScreenExit();
    SAVEloadAllSlots(0);
    refresh();
    break;
  case 4: refresh(); break;
  case 3:
    if (!s_mem->load)
      writeSlot();
    break;
  default: break;
  }
}

// Needs s_mem, which its callers have tested. A retry chosen in handleResult runs a nested
// writeSlot; the outer call still holds its own failed result, so only the call whose write
// succeeded opens the saved box.
void writeSlot()
{
  const int result = SAVEwriteSlot(s_mem->selected);
  handleResult(nullptr, result);
  refresh();
  // Only a write that succeeded says so: a failed overwrite keeps the old,
  // still used, slot and shows the failure box instead.
  if (result == SAVE_OK && SAVEisSlotUsed(s_mem->selected) == 1)
    FESCGLOB_open_ok_box(kSavedBox, kSavedLine);
}

void loadSlot(FEscreen *screen)
{
  const int slot = s_mem->selected;
  // Damage is tested before use, so a damaged slot explains itself. Slots that are empty or locked
  // (state 2) fall through the next test and nothing happens.
  if (SAVEisSlotDamaged(slot)) {
    openDamagedBox(slot, SAVEslotDamage(slot));
    return;
  }
  if (SAVEisSlotUsed(slot) != 1)
    return;
  // Cleared first so that a restore which fails cannot continue on the screen of an earlier load.
  s_mem->next = 0;
  const int result = SAVErestoreSlot(slot, &s_mem->next);
  if (result == SAVE_DAMAGED) {
    openDamagedBox(slot, "its competition cannot be restored");
    return;
  }
  handleResult(screen, result);
  // s_mem is tested again because handleResult can send FEMSG_BACK, and closing the screen sets it
  // to null.
  if (s_mem && s_mem->next)
    FESYSgotoScreen(FETMscreenName(s_mem->next).c_str());
}

void pickSlot(FEscreen *screen, uint32_t argument)
{
  if (!s_mem)
    return;
  // An object that stands for no slot leaves the earlier selection in force.
  if (const int slot = rowSlot(argument); slot >= 0)
    s_mem->selected = slot;
  if (s_mem->load) {
    loadSlot(screen);
    return;
  }
  // State 1 or damage asks before overwriting, state 0 writes at once, and a locked slot (2) does
  // neither. The answer arrives later as a box button message and writes s_mem->selected.
  const int state = SAVEisSlotUsed(s_mem->selected);
  if (state == 1 || SAVEisSlotDamaged(s_mem->selected)) {
    FEBOXopen(2, kOverwriteBox);
    FEBOXsetLine(0, TEXTget(kOverwriteLine1));
    FEBOXsetLine(1, TEXTget(kOverwriteLine2));
    FEBOXsetButtonId(0, kYes);
    FEBOXsetButtonId(1, kNo);
  } else if (state == 0) {
    writeSlot();
  }
}

int32_t handler(FEscreen *screen, uint32_t message, uint32_t argument, int load)
{
  switch (message) {
  case FEMSG_INIT_SCREEN:
    // A repeated init first releases the old texts and memory, which open() would otherwise
    // overwrite.
    if (s_mem)
      close();
    open(load);
    return 0;
  case FEMSG_DESTROY_SCREEN: close(); return 0;
  case FEMSG_INIT_LIST:
    if (argument != kList || !s_mem)
      return 0;
    if (FEobj *list = FEOBJfindById(kList)) {
      list->flags |= FELIST_ROWRELEASE | FELIST_CLAMPED;
      for (int i = 0; i < SAVE_SLOTS; i++)
        s_mem->listTexts[i] = uint16_t(fesc98_listText(i));
      FEOBJfillList(list, 0, SAVE_SLOTS, s_mem->listTexts, 1);
    }
    return 9;
  case FEMSG_HILITE_CHANGED:
    if (s_mem && onList(argument)) {
      FEobj *first = FEOBJgetFirstRow(FEOBJfindById(kList));
      // The top row's value is the first slot previewed: with slot 5 on top, slots 5 to 8 are
      // shown.
      s_mem->firstShown = first ? first->value : 0;
      s_mem->selected = rowSlot(argument) >= 0 ? rowSlot(argument) : s_mem->selected;
      fesc98_showPreview(s_mem->firstShown);
    }
    return 0;
  // Scrolling moves only the preview; the selected slot changes with the highlight or a pick.
  case FEMSG_LIST_CHANGED:
    if (s_mem && onList(argument)) {
      FEobj *first = FEOBJgetFirstRow(FEOBJfindById(kList));
      s_mem->firstShown = first ? first->value : 0;
      fesc98_showPreview(s_mem->firstShown);
    }
    return 0;
  case FEMSG_CHANGE_SCREEN:
    if (onList(argument))
      pickSlot(screen, argument);
    return 0;
  // After a successful load this answers with the screen the game continues on; the save screen
  // answers 0.
  case FEMSG_GOTO_SCREEN: return load && s_mem ? int32_t(s_mem->next) : 0;
  case FEMSG_LIST_PICK: return 10;
  case FEMSG_TICK_SCREEN:
    // Collects a result the save module delivers after the original call has returned, and handles
    // it like a direct one.
    if (const int r = SAVEtakeResult())
      handleResult(screen, r);
    return 0;
  case FEMSG_BOX_BUTTON0:
  case FEMSG_BOX_BUTTON1:
  case FEMSG_BOX_BUTTON2:
    // An open failure box takes the button first, as answer 0, 1 or 2. Otherwise only the first
    // button (yes) of the overwrite box writes; no leaves the slot as it is.
    if (SAVEfailureBoxOpen())
      SAVEsetErrorAnswer(int(message - FEMSG_BOX_BUTTON0));
    else if (argument == kOverwriteBox && message == FEMSG_BOX_BUTTON0 && s_mem && !load)
      writeSlot();
    return 0;
  default: return 0;
  }
}

} // namespace

int fesc98_listText(int slot)
{
  if (!s_mem || slot < 0 || slot >= SAVE_SLOTS)
    return 0;
  if (SAVEisSlotDamaged(slot))
    return s_mem->damagedTexts[slot];
  switch (SAVEisSlotUsed(slot)) {
  // Slot 0 gives text 236 and slot 19 gives 255, just below kEmptyPrefix, so the range has no room
  // for another slot.
  case 1: return kUsedFirst + slot;
  case 2: return kLocked;
  default: return s_mem->nameTexts[slot];
  }
}

void fesc98_showListTexts()
{
  FEobj *list = FEOBJfindById(kList);
  if (!list || !s_mem)
    return;
  for (int i = 0; i < SAVE_SLOTS; i++)
    s_mem->listTexts[i] = uint16_t(fesc98_listText(i));
  // Refilled at its own value: the selection and the rows shown stay.
  FEOBJfillList(list, FEOBJgetValue(list), SAVE_SLOTS, s_mem->listTexts, 1);
}

void fesc98_showPreview(int first)
{
  // Rows beyond the last slot are blanked, not left with old text: from slot 18, two rows are
  // filled and two cleared. Row 2 uses "TX" 6 to 8.
  for (int i = 0; i < kPreviewRows; i++) {
    const int slot = first + i;
    const char *lines[3] = {" ", " ", " "};
    if (slot >= 0 && slot < SAVE_SLOTS) {
      if (SAVEisSlotDamaged(slot) && s_mem) {
        lines[0] = s_mem->damagedNames[slot];
        lines[1] = SAVEslotDamage(slot);
      } else if (SAVEisSlotUsed(slot) == 1) {
        const SaveSlot *s = SAVEgetSlot(slot);
        lines[0] = s->title;
        lines[1] = s->line1;
        lines[2] = s->line2;
      }
    }
    for (int k = 0; k < 3; k++)
      if (FEobj *o = FEOBJfindById(FEUTILmakeId("TX", 3 * i + k)))
        fesc90_setString(o, lines[k][0] ? lines[k] : " ");
  }
}

int32_t SC98_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  return handler(screen, message, argument, 0);
}

int32_t SC97_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  return handler(screen, message, argument, 1);
}
