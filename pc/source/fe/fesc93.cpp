// The options screen; see the header.
#include "pc/source/fe/fesc93.h"

#include "mosk/cmn/mem.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/saveslot.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/fesc82.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/shell/display.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/fesys_standin.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/text.h"

#include <cstring>

namespace {

enum { YESNO = -2, TABLE = -1 };  // firstText of rows shown from a table

// Code elsewhere addresses rows by their index here, so a moved row breaks it: 2 is the venue, 14
// and 15 a dependent pair, 21 the language, 23 to 26 the volumes, 28 and 29 the software
// renderer's rows. A row's label is also numbered from its index.
const Fesc93Row kRows[FESC93_ROWS] = {
    {"BP01", 0, 7, 0, 323, FEO_HALFLENGTH},  {"BP04", 0, 14, 0, 331, FEO_MONTH},
    {"BP07", 0, 53, 0, TABLE, FEO_STADIUM},  {"BP10", 0, 7, 0, 351, FEO_WEATHER},
    {"BP13", 0, 15, 0, 359, FEO_KICKOFF},    {"BP16", 0, 2, 0, 375, FEO_CLOCKSTOP},
    {"BP18", 0, 3, 0, 378, FEO_SUBS},        {"BP21", 0, 2, 0, YESNO, FEO_EQUAL},
    {"BP23", 1, 3, 0, 385, FEO_DIFFICULTY},  {"BP26", 1, 4, 0, 389, FEO_SPEED},
    {"BP29", 1, 2, 0, YESNO, FEO_FOULS},     {"BP31", 1, 2, 0, YESNO, FEO_OFFSIDE},
    {"BP33", 1, 2, 0, YESNO, FEO_STAMINA},   {"BP35", 1, 2, 0, YESNO, FEO_INJURIES},
    {"BP37", 1, 2, 0, 394, FEO_FIXEDREF},    {"SB04", 1, 11, 10, 0, FEO_STRICTNESS},
    {"BP39", 1, 2, 0, YESNO, -1},            {"BP52", 2, 2, 0, YESNO, FEO_SCOREPANEL},
    {"BP44", 2, 4, 0, 406, FEO_CAMERA},      {"BP47", 2, 2, 0, YESNO, FEO_PRESENTATION},
    {"BP50", 2, 2, 0, YESNO, FEO_CUTSCENES}, {"BP41", 2, 7, 0, TABLE, FEO_LANGUAGE},
    {"BP54", 2, 2, 0, YESNO, FEO_FLAGSPANEL}, {"SB00", 3, 11, 10, 0, FEO_VOLUME0},
    {"SB01", 3, 11, 10, 0, FEO_VOLUME1},     {"SB02", 3, 11, 10, 0, FEO_VOLUME2},
    {"SB03", 3, 11, 10, 0, FEO_VOLUME3},     {"SB05", 4, 11, 10, 0, FEO_DETAIL},
    {"BP56", 4, 2, 0, 415, FEO_RESOLUTION},  {"SB06", 4, 11, 1, 0, FEO_SCREENSIZE},
};
constexpr const char *kPages[FESC93_PAGES] = {"CE93", "CE94", "CE95", "CE96", "CE97"};
// PAGE_NONE lies outside 0..4, so no row's page equals it and showPage(PAGE_NONE) hides every row
// and page object.
enum { PAGE_TEXT = 4630, PAGE_NONE = 6, VENUE_TEAMS = 51, BOX_DEFAULTS_TEXT = 4636 };
// Objects a hardware rasterizer does not show (the resolution and the
// screen size of the software renderer).
constexpr const char *kSoftwareOnly[] = {"tx79", "BP56", "tx80", "SB06", "SL06"};

// Lives from FEMSG_INIT_SCREEN to FEMSG_DESTROY_SCREEN. Edits go through fesc93_applyOption, which
// writes both current and the options record; leaving compares current with saved. While s_d is
// null, helpers read the record instead or do nothing.
struct Data {
  uint32_t state;
  uint32_t page;
  uint32_t pending;  // a screen id, "BACK" or 0
  // The values the MSG0 box's first button restores; replaced only at the opening and after a
  // successful save.
  uint32_t saved[FESC93_ROWS];
  uint32_t current[FESC93_ROWS];
};

// Static, unlike Data, so the language functions work while the screen is closed. Row 2's 53
// entries are the longest list the 64 columns have to hold.
struct Tables {
  uint16_t texts[FESC93_ROWS][64];  // each list row's value texts
  uint16_t venueTeams[VENUE_TEAMS];
  int venueCount;
  uint8_t languageCodes[7];
  uint16_t languageTexts[7];
  int languageCount;
  bool faded[FESC93_ROWS];
  bool hidden[FESC93_ROWS];
  // False until the first tick, which keeps the showPage(0) of the opening silent.
  bool ticked;
} t;

Data *s_d;

FEobj *get(const char *id) { return FEOBJgetById(FE4CC(id)); }

int rowOf(uint32_t id)
{
  // Both ids are normalised before comparing, so another spelling of the same object's id still
  // finds its row.
  const uint32_t n = FEUTILnormaliseId(id);
  for (int r = 0; r < FESC93_ROWS; r++)
    if (FEUTILnormaliseId(FE4CC(kRows[r].object)) == n)
      return r;
  return -1;
}

// Lists have divisor 0, so code that divides by the divisor must ask this first.
bool isSlider(int row) { return kRows[row].divisor != 0; }

int gameMode() { return FETMglobals()->gameMode; }
bool inTournament()
{
  const int m = gameMode();
  return m == 4 || m == 5 || (m >= 6 && m <= 15) || m == 24;
}

// The stored venue is an index of the 91-entry team table (51 the home
// team's venue, 52 a random one); the list shows the national teams sorted
// by name, then those two.
void buildVenueTable()
{
  const int mode = gameMode();
  // The team load runs in game mode 5; the real mode goes back straight after it, because
  // inTournament and the save test read the same global.
  FETMglobals()->gameMode = 5;
  FESCGLOB_load_team_defs(0);
  FETMglobals()->gameMode = mode;
  FESCGLOB_add_team_name_texts();
  const int n = FESCGLOB_team_def_count() < VENUE_TEAMS ? FESCGLOB_team_def_count() : VENUE_TEAMS;
  t.venueCount = n;
  for (int i = 0; i < n; i++) {
    // List position i is a place in the name order, not the stored index, so the team id is kept
    // to convert between the two.
    t.venueTeams[i] = uint16_t(FESCGLOB_get_team_def_at(i)->teamId);
    t.texts[2][i] = FESCGLOB_get_text_id(i);
  }
  // Missing teams (no database) show the home team's venue text.
  for (int i = n; i < VENUE_TEAMS; i++) {
    // These fillers are never looked up as teams: toStored turns a position at or past venueCount
    // into 51.
    t.venueTeams[i] = 0;
    t.texts[2][i] = 348;
  }
  // Positions 51 and 52 equal their stored values and pass both conversions unchanged.
  t.texts[2][51] = 348;
  t.texts[2][52] = 349;
}

void buildLanguageTable()
{
  // Codes and texts run in parallel. Code 3 stands at position 3 in the wide list and at position
  // 2 in the narrow one, so a position means nothing without the table in use.
  static const uint8_t wide[7] = {7, 0, 2, 3, 4, 5, 6};
  static const uint16_t wideTexts[7] = {397, 398, 399, 400, 401, 403, 404};
  static const uint8_t narrow[5] = {7, 0, 3, 5, 6};
  static const uint16_t narrowTexts[5] = {397, 398, 400, 403, 404};
  const int def = FEOPTgetDefaultLanguage();
  // Codes 2 and 4 are missing from the narrow list, so a default of either needs the wide one.
  const bool all = def == 2 || def == 4;
  t.languageCount = all ? 7 : 5;
  for (int i = 0; i < t.languageCount; i++) {
    t.languageCodes[i] = all ? wide[i] : narrow[i];
    t.languageTexts[i] = all ? wideTexts[i] : narrowTexts[i];
    t.texts[21][i] = t.languageTexts[i];
  }
}

void buildTexts()
{
  for (int r = 0; r < FESC93_ROWS; r++) {
    if (isSlider(r) || kRows[r].firstText == TABLE)
      continue;
    // Row 0 starts at 323 with 7 values and gets 323..329. A yes/no row gets 383 for value 0 and
    // 382 for value 1.
    for (int i = 0; i < kRows[r].count; i++)
      t.texts[r][i] = uint16_t(kRows[r].firstText == YESNO ? (i ? 382 : 383) : kRows[r].firstText + i);
  }
  // In a tournament the match conditions are the tournament's.
  if (inTournament())
    for (int r = 1; r <= 4; r++)
      for (int i = 0; i < kRows[r].count; i++)
        t.texts[r][i] = uint16_t(gameMode() == 4 || gameMode() == 5 ? 22 : 113);
}

// The table's count for the language is the maximum of 7; the list really has 5 or 7 entries.
int rowCount(int row) { return row == 21 ? t.languageCount : kRows[row].count; }

// Turns a stored value into a list position; -1 means that no entry stands for it.
int toShown(int row, uint32_t v)
{
  if (row == 2) {
    if (v >= VENUE_TEAMS)
      return int(v);
    for (int i = 0; i < t.venueCount; i++)
      if (FESCGLOB_get_team_index(t.venueTeams[i]) == int(v))
        return i;
    return -1;
  }
  if (row == 21) {
    for (int i = 0; i < t.languageCount; i++)
      if (t.languageCodes[i] == v)
        return i;
    return -1;
  }
  return int(v);
}

// The inverse of toShown. A position outside the language list keeps the language in use, and any
// other negative position becomes 0.
uint32_t toStored(int row, int shown)
{
  if (row == 2 && shown >= 0 && shown < VENUE_TEAMS)
    return shown < t.venueCount ? uint32_t(FESCGLOB_get_team_index(t.venueTeams[shown])) : 51u;
  if (row == 21)
    return shown >= 0 && shown < t.languageCount ? t.languageCodes[shown] : uint32_t(FEOPTgetLanguage());
  return uint32_t(shown < 0 ? 0 : shown);
}

void showRow(int row, uint32_t value)
{
  FEobj *o = get(kRows[row].object);
  if (!o)
    return;
  if (isSlider(row)) {
    // Integer division gives the step: a stored 70 with divisor 10 is step 7, and so is 75.
    FEOBJsetSliderValue(o, int(value) / kRows[row].divisor);
    return;
  }
  const int shown = toShown(row, value);
  // A value without an entry shows the first one; the stored value stays as it is.
  FEOBJfillList(o, shown < 0 ? 0 : shown, rowCount(row), t.texts[row], 1);
}

void setVisible(const char *id, bool visible, bool faded)
{
  FEobj *o = get(id);
  if (!o)
    return;
  if (visible)
    o->flags &= ~FEF_NOTDRAWN;
  else
    o->flags |= FEF_NOTDRAWN;
  // Text boxes are switched by the flag alone and keep their alpha; other objects also get 0, 127
  // when faded, or 255.
  if (o->type != FEOBJ_TEXTBOX)
    o->alpha = uint16_t(!visible ? 0 : faded ? 127 : 255);
}

// A row appears only while the screen's data exists, its page is the current one and it is not
// hidden. Label, control and slider knob have to change together.
void showRowObjects(int row)
{
  const bool on = s_d && int(s_d->page) == kRows[row].page && !t.hidden[row];
  char label[5];
  // Five bytes take the four letters and the terminator. Row 28 gives number 79, hence "tx79" in
  // kSoftwareOnly.
  std::memcpy(label, FEUTILidToText(FEUTILmakeId("tx", 51 + row)), 5);
  setVisible(label, on, false);
  setVisible(kRows[row].object, on, t.faded[row]);
  if (isSlider(row)) {
    // The knob shares the slider's digits: "SB04" has "SL04".
    char knob[5] = {'S', 'L', kRows[row].object[2], kRows[row].object[3], 0};
    setVisible(knob, on, t.faded[row]);
  }
}

// Row 15 is faded while row 14 holds 0, so this must run after each change of row 14 and after the
// opening has filled current.
void enableRow15()
{
  t.faded[15] = s_d ? s_d->current[14] == 0 : fesc93_getOption(14) == 0;
  showRowObjects(15);
}

void showPage(int page)
{
  if (!s_d)
    return;
  s_d->page = uint32_t(page);
  // For PAGE_NONE no index matches and all five page objects become transparent.
  for (int p = 0; p < FESC93_PAGES; p++)
    if (FEobj *ce = get(kPages[p]))
      ce->alpha = p == page ? 255 : 0;
  for (int r = 0; r < FESC93_ROWS; r++)
    showRowObjects(r);
  if (FEobj *list = get("BP80")) {
    // The page's first two rows become the neighbours of the page list. Page 0 links down and left
    // to BP01 and right to BP04; page 3 links only down, to SB00; PAGE_NONE clears all three
    // links.
    int first = -1, second = -1;
    for (int r = 0; r < FESC93_ROWS && page < FESC93_PAGES; r++)
      if (kRows[r].page == page) {
        if (first < 0)
          first = r;
        else if (second < 0)
          second = r;
      }
    list->linkDown = first >= 0 ? FE4CC(kRows[first].object) : 0;
    const bool twoColumns = page < 3;
    list->linkLeft = twoColumns && first >= 0 ? FE4CC(kRows[first].object) : 0;
    list->linkRight = twoColumns && second >= 0 ? FE4CC(kRows[second].object) : 0;
  }
  if (t.ticked)
    FESYSqueueSound(page == PAGE_NONE ? 9 : 8, 100);
}

// Opens the question box if state is 1 and something changed. The state is used up either way, so
// when the pending exit is carried out later it does not ask a second time. The caller must record
// the destination.
bool leaveCheck()
{
  const bool ask = s_d && s_d->state == 1 && fesc93_changed();
  if (s_d)
    s_d->state = 0;
  if (ask)
    FESCGLOB_open_two_button_box(FE4CC("MSG0"), 2017);
  return ask;
}

void openOneButtonBox(uint32_t id, int line)
{
  FEBOXopen(1, id);
  FEBOXsetButtonId(0, 72);
  FEBOXsetLineId(0, line);
}

void save()
{
  if (inTournament()) {
    openOneButtonBox(FE4CC("MSG3"), 926);
    return;
  }
  // A nonzero code is a failure: saved stays untouched, so leaving still counts the edits as
  // unsaved.
  if (const int code = SAVEwriteFrontEndOptions()) {
    SAVEshowWriteError(code);
    return;
  }
  if (s_d)
    std::memcpy(s_d->saved, s_d->current, sizeof s_d->saved);
  openOneButtonBox(FE4CC("MSG2"), 69);
}

void carryOutPending(FEscreen *screen)
{
  const uint32_t dest = s_d->pending;
  // Cleared before the exit is sent, so that it is carried out once and not again on a later tick.
  s_d->pending = 0;
  if (dest == FE4CC("BACK"))
    FEMSGsend(screen, FEMSG_BACK, FE4CC("BACK"));
  else
    FESYSgotoScreen(FEUTILidToText(dest));
}

// Puts each row whose value differs from want back to it.
void applyDiffering(const uint32_t *want)
{
  // Equal rows are skipped, which spares the side effects of applying them, such as reloading all
  // texts for an unchanged language.
  for (int r = 0; r < FESC93_ROWS; r++)
    if (s_d->current[r] != want[r]) {
      fesc93_applyOption(r, want[r]);
      showRow(r, want[r]);
    }
}

// Asks through the public functions, which build the language table if it does not exist yet.
bool offeredLanguage(uint32_t code)
{
  for (int i = 0; i < fesc93_languageCount(); i++)
    if (uint32_t(fesc93_languageCode(i)) == code)
      return true;
  return false;
}

} // namespace

// A row out of range yields row 0, so the reference is always valid.
const Fesc93Row &fesc93_row(int row) { return kRows[row < 0 || row >= FESC93_ROWS ? 0 : row]; }
int fesc93_languageCount()
{
  if (!t.languageCount)
    buildLanguageTable();
  return t.languageCount;
}
int fesc93_languageCode(int index) { return index >= 0 && index < fesc93_languageCount() ? t.languageCodes[index] : -1; }
int fesc93_languageText(int index) { return index >= 0 && index < fesc93_languageCount() ? t.languageTexts[index] : 0; }
int fesc93_page() { return s_d ? int(s_d->page) : -1; }
int fesc93_state() { return s_d ? int(s_d->state) : -1; }

// Compares the two copies in Data, not the record. Row 16 counts too, although it has no field and
// its value lives only in current.
int fesc93_changed()
{
  if (!s_d)
    return 0;
  for (int r = 0; r < FESC93_ROWS; r++)
    if (s_d->current[r] != s_d->saved[r])
      return 1;
  return 0;
}

uint32_t fesc93_getOption(int row)
{
  if (row < 0 || row >= FESC93_ROWS || kRows[row].field < 0)
    return 0;
  return FEOPTget(FEOPTcurrent(), kRows[row].field);
}

void fesc93_setOption(int row, uint32_t value)
{
  if (row < 0 || row >= FESC93_ROWS || kRows[row].field < 0)
    return;
  // Only the listed values are stored: a slider's steps, a list's entries.
  const uint32_t top = isSlider(row) ? uint32_t((kRows[row].count - 1) * kRows[row].divisor) : 0;
  // A slider with 11 steps and divisor 10 takes 0..100, a list of 3 takes 0..2, and the venue
  // takes 0..52. The language is checked against the offered codes because codes are not
  // positions: 7 is valid in a list of 5.
  if (isSlider(row) ? value > top : row == 2 ? value > 52 : row == 21 ? !offeredLanguage(value) : value >= uint32_t(kRows[row].count))
    return;
  // The title archive is closed before the language field changes and opened again with the new
  // code after it.
  if (row == 21)
    DISPOBJcloseTitleArchive();
  FEOPTset(FEOPTcurrent(), kRows[row].field, value);
  if (row == 21)
    DISPOBJopenTitleArchive(int(value));
}

void fesc93_applyOption(int row, uint32_t value)
{
  if (row < 0 || row >= FESC93_ROWS)
    return;
  // Written before the effects below, because enableRow15 and the venue row's refresh read
  // current.
  if (s_d)
    s_d->current[row] = value;
  fesc93_setOption(row, value);
  if (row >= 23 && row <= 26)
    FESYSsetVolumes();
  if (row == 14)
    enableRow15();
  if (row == 21) {
    // Order matters: what was built from the old language's strings goes first, then the language
    // changes, then the venue table is rebuilt. Its name order may differ now, so row 2 is shown
    // again from its stored index.
    FESCGLOB_free_team_defs();
    FESCGLOB_free_text_ids();
    TEXTclearStrings();
    FESYSchangeLanguage();
    buildVenueTable();
    showRow(2, s_d ? s_d->current[2] : fesc93_getOption(2));
  }
  if (row == 29)
    Render_setScreenSize(int(value));
}

int32_t fesc93_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN: {
    if (!s_d)
      s_d = static_cast<Data *>(MEM_alloc("SC93_DATA_DEF", int32_t(sizeof(Data)), MEM_defaultflags | MEM_FROMTOP));
    if (!s_d)
      return 0;
    std::memset(s_d, 0, sizeof *s_d);
    t.ticked = false;
    buildTexts();
    buildVenueTable();
    buildLanguageTable();
    for (int r = 0; r < FESC93_ROWS; r++) {
      // Both copies start equal, so a freshly opened screen reports no change.
      s_d->current[r] = s_d->saved[r] = fesc93_getOption(r);
      t.faded[r] = t.hidden[r] = false;
    }
    if (FEOPTgetDefaultLanguage() == 2 || FEOPTgetDefaultLanguage() == 4)
      t.faded[21] = true;
    if (!SYSisSoftwareDriver()) {
      // The hidden marks keep later showPage calls from bringing these rows back; the loop below
      // hides their objects now.
      t.hidden[28] = t.hidden[29] = true;
      for (const char *id : kSoftwareOnly)
        setVisible(id, false, false);
    }
    if (gameMode() == 3)
      t.faded[0] = t.faded[5] = true;
    if (inTournament()) {
      for (int r = 1; r <= 4; r++)
        t.faded[r] = true;
      // Button 11 is the one that saves, which a tournament refuses.
      FESYSsetCurveButton(11, 0);
    }
    showPage(0);
    enableRow15();
    return 0;
  }
  case FEMSG_INIT_LIST: {
    FEobj *list = FEOBJgetById(argument);
    if (!list)
      return 9;
    if (FEUTILnormaliseId(argument) == FE4CC("BP80")) {
      // Static, so the texts outlive this call.
      static uint16_t pageTexts[FESC93_PAGES];
      for (int i = 0; i < FESC93_PAGES; i++)
        pageTexts[i] = uint16_t(PAGE_TEXT + i);
      // A linked game is offered only the first two pages.
      const int pages = FESYSisLinkedGame() ? 2 : FESC93_PAGES;
      if (pages == 2)
        FEOBJsetListRows(list, 2);
      list->flags |= FELIST_CLAMPED;
      FEOBJfillList(list, 0, pages, pageTexts, 1);
      return 9;
    }
    const int row = rowOf(argument);
    if (row >= 0) {
      if (!t.languageCount)
        buildLanguageTable();
      list->flags |= FELIST_CLAMPED | FELIST_HILITESELECTED;
      showRow(row, s_d ? s_d->current[row] : fesc93_getOption(row));
    }
    return 9;
  }
  case FEMSG_INIT_SLIDER: {
    const int row = rowOf(argument);
    if (row < 0 || !isSlider(row))
      return 0;
    FEOBJinitSlider(FEOBJgetById(argument), kRows[row].count, int(fesc93_getOption(row)) / kRows[row].divisor);
    return 4;
  }
  case FEMSG_SLIDER_CHANGED: {
    const int row = rowOf(argument);
    if (row >= 0 && isSlider(row))
      fesc93_applyOption(row, uint32_t(FEOBJgetValue(FEOBJgetById(argument)) * kRows[row].divisor));
    return 0;
  }
  case FEMSG_LIST_OPENED:
    // While the page list is open no page is shown; closing it shows the page of the chosen
    // position.
    if (FEUTILnormaliseId(argument) == FE4CC("BP80"))
      showPage(PAGE_NONE);
    return 0;
  case FEMSG_LIST_CLOSED: {
    if (FEUTILnormaliseId(argument) == FE4CC("BP80")) {
      showPage(FEOBJgetValue(FEOBJgetById(argument)));
      return 0;
    }
    const int row = rowOf(argument);
    if (row < 0 || isSlider(row) || !s_d)
      return 0;
    const int shown = FEOBJgetValue(FEOBJgetById(argument));
    // Compared as list positions, so closing a list on its old entry applies nothing. A stored
    // value without an entry is -1 here, and any choice then counts as a change.
    if (shown != toShown(row, s_d->current[row]))
      fesc93_applyOption(row, toStored(row, shown));
    return 0;
  }
  case FEMSG_CURVE_BUTTON:
    if (!s_d)
      return 0;
    // Button 1 makes the next exit ask about changes and button 0 lets it pass; any other button
    // clears that choice.
    if (argument == 1) {
      s_d->state = 1;
    } else if (argument == 0) {
      s_d->state = 2;
    } else {
      s_d->state = 0;
      if (argument == 11)
        save();
      else if (argument == 10) {
        FESCGLOB_open_two_button_box(FE4CC("MSG4"), BOX_DEFAULTS_TEXT);
      }
    }
    return 0;
  case FEMSG_START_GOTO:
    fesc82_syncHostSettings();
    if (s_d)
      s_d->state = 2;
    return 0;
  case FEMSG_BACK:
    // An argument of "BACK" is the message carryOutPending sends after the question was answered,
    // so it passes without another one.
    if (!s_d || argument == FE4CC("BACK"))
      return 0;
    if (s_d->state != 2)
      s_d->state = 1;
    if (leaveCheck()) {
      s_d->pending = FE4CC("BACK");
      DISPOBJshowPointer(1);
      return 1;
    }
    return 0;
  case FEMSG_PRE_EXIT:
    if (s_d && leaveCheck()) {
      // The argument is the destination's screen id; returning 1 goes with keeping it for the tick
      // to carry out.
      s_d->pending = argument;
      return 1;
    }
    return 0;
  case FEMSG_TICK_SCREEN:
    t.ticked = true;
    // An answer of 3 to the write error runs the save again.
    if (const int r = SAVEtakeResult(); r && SAVEshowWriteError(r) == 3)
      save();
    // The exit waits until the box is gone. By then button 0 of MSG0 has restored the saved
    // values, or button 1 has cleared pending and the screen stays.
    if (s_d && s_d->pending && !FEBOXget())
      carryOutPending(screen);
    return 0;
  case FEMSG_BOX_BUTTON0:
    // An open save failure box takes the button before this screen's own boxes do.
    if (SAVEfailureBoxOpen()) {
      SAVEsetErrorAnswer(0);
    } else if (s_d && argument == FE4CC("MSG0")) {
      applyDiffering(s_d->saved);
    } else if (s_d && argument == FE4CC("MSG4")) {
      // The defaults go into the record first and are read back row by row; applying the differing
      // ones then updates current, the display and the side effects.
      FEOPTsetDefaults();
      uint32_t want[FESC93_ROWS];
      for (int r = 0; r < FESC93_ROWS; r++)
        want[r] = fesc93_getOption(r);
      applyDiffering(want);
    }
    return 0;
  case FEMSG_BOX_BUTTON1:
    if (SAVEfailureBoxOpen())
      SAVEsetErrorAnswer(1);
    else if (s_d && argument == FE4CC("MSG0"))
      s_d->pending = 0;
    return 0;
  case FEMSG_BOX_BUTTON2:
    if (SAVEfailureBoxOpen())
      SAVEsetErrorAnswer(2);
    return 0;
  case FEMSG_DESTROY_SCREEN:
    SAVEonScreenExit();
    if (s_d)
      MEM_free(s_d);
    // Null marks the screen as closed: fesc93_page and fesc93_state answer -1 from here on.
    s_d = nullptr;
    return 0;
  default:
    return 0;
  }
}
