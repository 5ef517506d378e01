// The in-match option pages; see the header.
#include "pc/source/be/besc19.h"

#include "pc/source/data/fetm.h"
#include "pc/source/fe/fesc82.h"
#include "pc/source/fe/fesc93.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/fe/fescglob.h"
#include "mosk/cmn/random.h"

#include <cstring>

namespace {

// How an entry's firstText is read: the two negative values and 0 are markers, and a positive
// value is the text id of the list's first row.
enum { SHOW_YESNO = -2, SHOW_LANGUAGE = -1, SLIDER = 0 };

// One shadow byte: its row of the options table, its object and page (0
// OV19, 1 OV95, 2 OV96), and its list's first value text (or how it shows).
struct Entry {
  // Row of the options table, or -1 when the byte has no option behind it.
  int row;
  const char *object;
  int page;
  int count;
  int firstText;
};
// The order is fixed, because other code uses the indices directly: byte 6 (bp37) enables the
// slider sb04, bytes 14 to 17 are the volumes, and byte 18 must stay last because
// besc19_storeShadow leaves it out.
constexpr Entry kEntries[BESC19_SHADOW] = {
    {8, "bp23", 0, 3, 5230},  {9, "bp26", 0, 4, 5233},  {10, "bp29", 0, 2, SHOW_YESNO},
    {11, "bp31", 0, 2, SHOW_YESNO}, {12, "bp33", 0, 2, SHOW_YESNO}, {13, "bp35", 0, 2, SHOW_YESNO},
    {14, "bp37", 0, 2, 5237}, {15, "sb04", 0, 11, SLIDER}, {21, "bp41", 1, 7, SHOW_LANGUAGE},
    {18, "bp44", 1, 4, 5239}, {19, "bp47", 1, 2, SHOW_YESNO}, {20, "bp50", 1, 2, SHOW_YESNO},
    {17, "bp52", 1, 2, SHOW_YESNO}, {22, "bp54", 1, 2, SHOW_YESNO}, {23, "sb00", 2, 11, SLIDER},
    {24, "sb01", 2, 11, SLIDER}, {25, "sb02", 2, 11, SLIDER}, {26, "sb03", 2, 11, SLIDER},
    {-1, "bp39", 0, 2, SHOW_YESNO},
};
// This table and the two after it are indexed by page number.
constexpr const char *kScreens[3] = {"OV19", "OV95", "OV96"};
constexpr const char *kPanels[3] = {"CE74", "CE75", "CE76"};
constexpr const char *kFirstRows[3] = {"bp23", "bp52", "sb00"};
// The match's texts: page names, the yes/no pair, the languages by code.
enum { PAGE_TEXT = 5208, TEXT_YES = 70, TEXT_NO = 71, BOX_TEXT = 5207 };
// Indexed by language code, not by list row.
constexpr uint16_t kLanguageText[8] = {5244, 0, 5245, 5246, 5247, 5248, 5249, 5243};

// Rows hidden while the match is a training match (its own kind 1).
constexpr const char *kTrainingHidden19[] = {"tx65", "op15", "sg15", "sh15", "bp37", "bp29", "bp31", "bp33", "bp35",
                                             "tx66", "tx67", "tx68", "tx69", "op16", "op17", "op18", "op19",
                                             "sg16", "sg17", "sg18", "sg19", "sh16", "sh17", "sh18", "sh19",
                                             "tx70", "op20", "sg20", "sh20", "sb04", "sl04"};
constexpr const char *kTrainingHidden95[] = {"tx74", "op24", "sg24", "sh24", "bp47",
                                             "tx75", "op25", "sg25", "sh25", "bp50"};

// State shared by the three pages. The shadow holds the edits and saved holds the values as
// loaded; comparing them shows whether back must ask. While loaded is set, moving to another page
// keeps the edits.
struct {
  uint8_t shadow[BESC19_SHADOW];
  uint8_t saved[BESC19_SHADOW];
  uint8_t loaded;
  // For each page, the page chosen in its page list, or -1 for none. The change itself waits for
  // the next tick.
  int32_t requested[3] = {-1, -1, -1};
  uint16_t texts[BESC19_SHADOW][8];
} s;

FEobj *get(const char *id) { return FEOBJfindById(FE4CC(id)); }

void setAlpha(const char *id, int alpha)
{
  if (FEobj *o = get(id))
    o->alpha = uint16_t(alpha);
}

bool trainingMatch() { return Match_settings()->matchKind == 1; }

// Both ids are normalised because the table is in lower case while messages may carry the other
// form. Ids outside the table, such as the page list bp80, give -1.
int entryOf(uint32_t id)
{
  const uint32_t n = FEUTILnormaliseId(id);
  for (int b = 0; b < BESC19_SHADOW; b++)
    if (FEUTILnormaliseId(FE4CC(kEntries[b].object)) == n)
      return b;
  return -1;
}

bool isSlider(int b) { return kEntries[b].firstText == SLIDER; }

// The language byte holds a code; its list offers the options screen's
// codes only (a code without files is never offered).
int languageIndex(int code)
{
  for (int i = 0; i < fesc93_languageCount(); i++)
    if (fesc93_languageCode(i) == code)
      return i;
  return -1;
}

// The number of languages is asked for at run time; other lists take their count from the table.
int listCount(int b) { return kEntries[b].firstText == SHOW_LANGUAGE ? fesc93_languageCount() : kEntries[b].count; }

// In a yes/no list row 0 is No and row 1 is Yes, so the row number is also the stored flag. Plain
// lists count up from their first text: bp23 gives 5230, 5231 and 5232. The limit of 8 is the size
// of the text buffer.
uint16_t *listTexts(int b)
{
  const Entry &e = kEntries[b];
  for (int i = 0; i < listCount(b) && i < 8; i++) {
    if (e.firstText == SHOW_YESNO)
      s.texts[b][i] = i ? TEXT_YES : TEXT_NO;
    else if (e.firstText == SHOW_LANGUAGE)
      s.texts[b][i] = kLanguageText[fesc93_languageCode(i) & 7];
    else
      s.texts[b][i] = uint16_t(e.firstText + i);
  }
  return s.texts[b];
}

// The list row for a byte. A language code that is not offered shows as row 0.
int shownValue(int b)
{
  if (kEntries[b].firstText == SHOW_LANGUAGE) {
    const int i = languageIndex(s.shadow[b]);
    return i < 0 ? 0 : i;
  }
  return s.shadow[b];
}

void fillRow(int b)
{
  FEobj *o = get(kEntries[b].object);
  if (!o)
    return;
  if (isSlider(b)) {
    // Sliders show tens: a byte of 70 is position 7, and readPage turns 7 back into 70.
    FEOBJsetSliderValue(o, s.shadow[b] / 10);
    return;
  }
  o->flags |= FELIST_CLAMPED | FELIST_HILITESELECTED;
  FEOBJfillList(o, shownValue(b), listCount(b), listTexts(b), 1);
}

// Reads the page's lists and sliders into the shadow.
void readPage(int page)
{
  // Only this page's bytes are read, so edits made on the other pages stay. An object that is
  // missing, or a list value out of range, leaves its byte as it was.
  for (int b = 0; b < BESC19_SHADOW; b++) {
    if (kEntries[b].page != page)
      continue;
    FEobj *o = get(kEntries[b].object);
    if (!o)
      continue;
    const int v = FEOBJgetValue(o);
    if (isSlider(b))
      s.shadow[b] = uint8_t(v * 10);
    else if (kEntries[b].firstText == SHOW_LANGUAGE)
      s.shadow[b] = uint8_t(v >= 0 && v < fesc93_languageCount() ? fesc93_languageCode(v) : s.shadow[b]);
    else if (v >= 0 && v < kEntries[b].count)
      s.shadow[b] = uint8_t(v);
  }
}

// The slider follows byte 6, the list bp37: full when it is set, dimmed to 128 when it is 0, and
// invisible in a training match.
void sliderEnable()
{
  const int alpha = trainingMatch() ? 0 : s.shadow[6] ? 255 : 128;
  setAlpha("sb04", alpha);
  setAlpha("sl04", alpha);
}

// Takes a whole 19-byte array, since it reads bytes 14 to 17 by their shadow index. The record is
// written first and the volumes are applied after it.
void setVolumes(const uint8_t *from)
{
  for (int b = 14; b < 18; b++)
    FEOPTset(FEOPTcurrent(), fesc93_row(kEntries[b].row).field, from[b]);
  FESYSsetVolumes();
}

bool changed() { return std::memcmp(s.shadow, s.saved, sizeof s.shadow) != 0; }

int32_t handler(int page, FEscreen *screen, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN: {
    if (FEobj *list = get("bp80"))
      list->linkDown = FE4CC(kFirstRows[page]);
    // In mode 25 a training match shows the sound page alone, without its page list, so the shadow
    // is read afresh at each opening.
    const bool trainingSound = page == 2 && FETMgetGameMode() == 25 && trainingMatch();
    // Otherwise the record is read only when no edits are being carried over from another page.
    if (!s.loaded || trainingSound) {
      besc19_loadShadow();
      s.loaded = 1;
    }
    if (page == 0)
      sliderEnable();
    for (int b = 0; b < BESC19_SHADOW; b++)
      if (kEntries[b].page == page)
        fillRow(b);
    // Done after the rows are filled. Hiding changes only the alpha, so the hidden rows keep their
    // values in the shadow.
    if (trainingMatch()) {
      if (page == 0)
        for (const char *id : kTrainingHidden19)
          setAlpha(id, 0);
      if (page == 1)
        for (const char *id : kTrainingHidden95)
          setAlpha(id, 0);
    }
    if (trainingSound) {
      setAlpha("bp80", 0);
      FESYSsetHiliteAndPointer(FE4CC("sb00"));
    }
    if (page == 2 && FETMglobals()->oneOffMatch) {
      setAlpha("sb01", 128);
      setAlpha("sl01", 128);
    }
    // Without this, coming back to the page would find the old request and leave again on the next
    // tick.
    s.requested[page] = -1;
    return 0;
  }
  case FEMSG_POST_INIT_SCREEN:
    if (page == 2 && FETMgetGameMode() == 25 && trainingMatch())
      FESYSsetHiliteAndPointer(FE4CC("SB00"));
    return 0;
  case FEMSG_INIT_LIST: {
    FEobj *list = FEOBJfindById(argument);
    if (!list)
      return 9;
    // The page list is not in the entry table, so it is filled here, with the current page
    // selected.
    if (FEUTILnormaliseId(argument) == FE4CC("BP80")) {
      static uint16_t pageTexts[3] = {PAGE_TEXT, PAGE_TEXT + 1, PAGE_TEXT + 2};
      list->flags |= FELIST_CLAMPED;
      FEOBJfillList(list, page, 3, pageTexts, 1);
      return 9;
    }
    const int b = entryOf(argument);
    if (b >= 0 && !isSlider(b))
      fillRow(b);
    return 9;
  }
  case FEMSG_INIT_SLIDER: {
    const int b = entryOf(argument);
    if (b < 0 || !isSlider(b))
      return 0;
    FEOBJinitSlider(FEOBJfindById(argument), 11, s.shadow[b] / 10);
    return 4;
  }
  case FEMSG_TICK_SCREEN: {
    // The page change asked for when the list closed happens here, outside that message.
    const int r = s.requested[page];
    if (r >= 0 && r <= 2 && r != page)
      FESYSgotoScreen(kScreens[r]);
    return 0;
  }
  case FEMSG_SLIDER_CHANGED:
    if (page == 2) {
      // The sound is heard at once; the record keeps its volumes until
      // start.
      const int b = entryOf(argument);
      if (b >= 0 && isSlider(b))
        s.shadow[b] = uint8_t(FEOBJgetValue(FEOBJfindById(argument)) * 10);
      // The record carries the new volumes only while they are applied. With 50 saved and the
      // slider moved to 8, it holds 80 for that call and 50 again after the loop below, which does
      // not apply the volumes a second time.
      setVolumes(s.shadow);
      for (int v = 14; v < 18; v++)
        FEOPTset(FEOPTcurrent(), fesc93_row(kEntries[v].row).field, s.saved[v]);
      return 0;
    }
    // One change reads the whole page again, and the referee slider then follows byte 6.
    readPage(page);
    if (page == 0)
      sliderEnable();
    return 0;
  case FEMSG_LIST_OPENED:
    if (FEUTILnormaliseId(argument) == FE4CC("BP80"))
      setAlpha(kPanels[page], 0);
    return 0;
  case FEMSG_LIST_CLOSED:
    // Picking the current page brings its panel back. Picking another leaves the panel hidden and
    // records the request.
    if (FEUTILnormaliseId(argument) == FE4CC("BP80")) {
      const int chosen = FEOBJgetValue(FEOBJfindById(argument));
      if (chosen != page && chosen >= 0 && chosen <= 2)
        s.requested[page] = chosen;
      else
        setAlpha(kPanels[page], 255);
      return 0;
    }
    readPage(page);
    if (page == 0)
      sliderEnable();
    return 0;
  case FEMSG_EXIT_SCREEN:
    // An exit without a request leaves the option pages, so the next opening reads the record. An
    // exit with one is a move between pages and keeps the shadow.
    if (s.requested[page] < 0)
      s.loaded = 0;
    return 0;
  case FEMSG_BACK:
    // Returning 1 holds the screen while the box asks; without changes, back goes through.
    if (changed()) {
      FESCGLOB_open_two_button_box(FE4CC("BC00"), BOX_TEXT);
      return 1;
    }
    return 0;
  case FEMSG_BOX_BUTTON0:
    if (argument != FE4CC("BC00"))
      return 0;
    s.loaded = 0;
    // The shadow must match the saved copy before besc19_leave, because the back message it may
    // send would otherwise find changes and open the box again.
    std::memcpy(s.shadow, s.saved, sizeof s.shadow);
    setVolumes(s.saved);
    besc19_leave(1);
    return 0;
  case FEMSG_START_GOTO:
    s.loaded = 0;
    besc19_applyToMatch();
    return besc19_leave(1);
  default:
    (void)screen;
    return 0;
  }
}

} // namespace

uint8_t *besc19_shadow() { return s.shadow; }
const uint8_t *besc19_saved() { return s.saved; }
int besc19_loaded() { return s.loaded; }
// An index outside the table gives -1, as does byte 18, which has no row.
int besc19_row(int b) { return b >= 0 && b < BESC19_SHADOW ? kEntries[b].row : -1; }
void besc19_reset()
{
  s.loaded = 0;
  for (int32_t &r : s.requested)
    r = -1;
}

// The saved copy is taken at the same moment, so a fresh load counts as unchanged.
void besc19_loadShadow()
{
  for (int b = 0; b < BESC19_SHADOW; b++)
    s.shadow[b] = uint8_t(kEntries[b].row < 0 ? 0 : fesc93_getOption(kEntries[b].row));
  std::memcpy(s.saved, s.shadow, sizeof s.saved);
}

// Values that did not change are not set again, so the language's side effect happens only when
// the language differs.
void besc19_storeShadow()
{
  // Byte 18 has no field; the language's row also swaps the title archive.
  for (int b = 0; b < BESC19_SHADOW - 1; b++)
    if (fesc93_getOption(kEntries[b].row) != s.shadow[b])
      fesc93_setOption(kEntries[b].row, s.shadow[b]);
}

void besc19_applyToMatch()
{
  fesc82_syncHostSettings();
  besc19_storeShadow();
  FESYSsetVolumes();
  // Done once the record has the edits. It makes the shadow equal to the saved copy, so the back
  // message that besc19_leave may send does not ask about changes.
  std::memcpy(s.shadow, s.saved, sizeof s.shadow);
  const FEOptions *o = FEOPTcurrent();
  MatchSettings &m = *Match_settings();
  // These values are read from the record, not from the shadow, so the store above has to come
  // first.
  m.difficulty = int32_t(FEOPTget(o, FEO_DIFFICULTY));
  m.gameSpeed = int32_t(FEOPTget(o, FEO_SPEED));
  m.staminaOn = int32_t(FEOPTget(o, FEO_STAMINA));
  // Changes one bit and leaves the others alone: bit 2 on ors in 4, and off clears only 4. Bit 3
  // is not touched by the calls below.
  auto setBit = [&](int bit, bool on) {
    m.optionBits = on ? m.optionBits | 1u << bit : m.optionBits & ~(1u << bit);
  };
  setBit(0, FEOPTget(o, FEO_FOULS) != 0);
  setBit(1, FEOPTget(o, FEO_OFFSIDE) != 0);
  setBit(2, FEOPTget(o, FEO_INJURIES) != 0);
  setBit(5, FEOPTget(o, FEO_CUTSCENES) != 0);
  setBit(4, FEOPTget(o, FEO_PRESENTATION) != 0);
  // With the fixed referee off, each apply draws a new strictness with a remainder of 100.
  m.refereeStrictness = FEOPTget(o, FEO_FIXEDREF) ? int32_t(FEOPTget(o, FEO_STRICTNESS)) : int32_t(RANDOM_get() % 100);
}

// Returns 1 when it started a way out: the last pushed screen if there is one, else a back message
// to the current screen when back is set. With neither it returns 0.
int besc19_leave(int back)
{
  if (FESYShistoryCount() > 0) {
    FESYSgotoLastPushedScreen();
    return 1;
  }
  if (back) {
    FEMSGsend(FESYSgetScreen(), FEMSG_BACK, 0);
    return 1;
  }
  return 0;
}

int32_t OV19_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  return handler(0, screen, message, argument);
}
int32_t OV95_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  return handler(1, screen, message, argument);
}
int32_t OV96_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  return handler(2, screen, message, argument);
}
