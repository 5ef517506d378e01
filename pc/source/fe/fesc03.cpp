// The formation and tactics editor; see the header.
#include "pc/source/fe/fesc03.h"

#include "mosk/cmn/mem.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/saveslot.h"
#include "pc/source/fe/fesc01.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/text.h"

#include <cstdio>
#include <cstring>

// Edits a team's three tactic presets: which player stands where, the formation, each line's shape
// and one tactic slider. The preset shown is unpacked into a line-up array and three line counts,
// from which the rows, links and diagram are built; an edit changes these first, then writes them
// back into the preset's slots. Headers between the rows serve as shape lists, or as move targets
// while a player is selected. An optional source replaces loading, player lookup and storing, so a
// match can use the same editor. The table groups formations by outfield players, ten down to six,
// padded with zero rows.
const uint8_t FESC03_FORMATION_TABLE[FESC03_FORMATIONS][3] = {
    {5, 4, 1}, {4, 5, 1}, {5, 3, 2}, {4, 4, 2}, {3, 5, 2}, {4, 3, 3}, {3, 4, 3},
    {5, 3, 1}, {4, 4, 1}, {5, 2, 2}, {4, 3, 2}, {3, 5, 1}, {3, 4, 2}, {3, 3, 3},
    {5, 2, 1}, {4, 2, 2}, {4, 3, 1}, {3, 4, 1}, {3, 3, 2}, {0, 0, 0}, {0, 0, 0},
    {3, 3, 1}, {3, 2, 2}, {4, 2, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
    {3, 2, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
};

namespace {

enum { kRows = 14, kRowStep = 33 };

// How many real formations each page of the table holds; the slider gets this as its range, which
// keeps it off the zero rows.
const int kPageSteps[5] = {7, 7, 5, 3, 1};
// The largest line each line may grow to, and the smallest it may shrink to.
const int kMost[3] = {5, 5, 3}, kLeast[3] = {3, 2, 1};

// Objects are handed pointers into these buffers, so the texts have to live here for as long as
// the screen does.
struct Sc03Data {
  char names[11][23];
  char numbers[11][3];
  char caption[32];
  char tabs[3][16];
  Fesc03State st;
  TeamInfo team;
  TeamSetup setup;
  int32_t storeAllowed;
  int32_t page;
};

Sc03Data *s_data;
// Null when the screen runs for itself. It is taken at the init message and dropped at the destroy
// message, and its hooks are tested one by one, so a source may leave some out.
const Fesc03Source *s_src;

bool inMatch() { return s_src && s_src->inMatch; }

// Turns what a preset slot stores into a player id. refill goes the other way through the source's
// playerSlot; without a source the slot holds the id itself.
uint16_t slotPlayer(uint16_t value) { return s_src && s_src->slotPlayer ? s_src->slotPlayer(value) : value; }

// Returns 0 when a source does not know the player, which leaves his row empty. The database path
// reports success in all cases.
int readPlayer(uint16_t id, PlayerInfo *out)
{
  if (s_src && s_src->player)
    return s_src->player(id, out);
  KQDBgetPlayer(out, id, 1);
  return 1;
}

void drawDiagram()
{
  if (s_src && s_src->diagram)
    s_src->diagram(s_data->setup, s_data->st.preset, s_data->st.lineup);
  else
    fesc01_layoutFormationDiagram(s_data->setup, s_data->st.preset);
}

// The shape lists: the rows' texts and the code of row 0 by line and count.
struct ShapeList {
  int count;
  uint16_t rows[5];
  int offset;
};
uint16_t kDef3[] = {257, 258}, kDef4[] = {257, 258, 259}, kDef5[] = {257, 258, 259, 260};
uint16_t kMid2[] = {257}, kMid3[] = {257, 261, 262}, kMid4[] = {257, 263, 264, 265, 266},
         kMid5[] = {267, 268, 269, 270};
uint16_t kAtt1[] = {271}, kAtt2[] = {257, 272}, kAtt3[] = {257, 261, 262};
// A shape code counts through all sizes of a line, and the offset is the code of a size's first
// row. Midfields of 2, 3, 4 and 5 start at 0, 1, 4 and 9, so row 2 of a four-man midfield is code
// 4 + 2 = 6. A new row in one size would shift the codes of the larger sizes.
const struct ShapeOptions {
  uint16_t *rows;
  int count;
  int offset;
} kShapes[3][6] = {
    {{}, {}, {}, {kDef3, 2, 0}, {kDef4, 3, 2}, {kDef5, 4, 5}},
    {{}, {}, {kMid2, 1, 0}, {kMid3, 3, 1}, {kMid4, 5, 4}, {kMid5, 4, 9}},
    {{}, {kAtt1, 1, 0}, {kAtt2, 2, 1}, {kAtt3, 3, 3}, {}, {}},
};
const char *const kLists[3] = {"BP00", "BP06", "BP11"};
uint16_t kListCaptions[3] = {179, 178, 177};

// Gives null for a line or count out of range and for the sizes that have no shapes, such as a
// defence of two.
const ShapeOptions *shapeOptions(int line, int count)
{
  return line >= 1 && line <= 3 && count >= 0 && count < 6 && kShapes[line - 1][count].rows ? &kShapes[line - 1][count]
                                                                                             : nullptr;
}

FEobj *get(const char *id) { return FEOBJgetById(FE4CC(id)); }
FEobj *numbered(const char *prefix, int n) { return FEOBJgetById(FEUTILmakeId(prefix, n)); }
FEobj *row(int r) { return numbered("BN", r); }

void setAlpha(FEobj *o, int alpha)
{
  if (o)
    o->alpha = uint16_t(alpha);
}
void setAlpha(const char *id, int alpha) { setAlpha(get(id), alpha); }

void setText(FEobj *o, const char *text)
{
  if (o) {
    FEOBJclearText(o);
    o->text = text;
  }
}
void setTextId(FEobj *o, int id)
{
  if (o) {
    FEOBJclearText(o);
    o->textId = uint16_t(id);
  }
}

Fesc03State &st() { return s_data->st; }
// The preset being edited, by reference, so writes go straight into the set-up that store hands
// on.
TacticPreset &shown() { return s_data->setup.presets[st().preset]; }

bool isHeader(int r) { return r == 1 || r == st().midHeader || r == st().attackHeader; }

// The line-up position and line of a player row.
void rowPosition(int r, int *position, int *line)
{
  // Each header above a row takes one off its position. In 4-4-2 the headers are rows 1, 6 and 11,
  // so row 7 is position 5, the first midfielder. Header rows must be ruled out by the caller, as
  // they would come out as some player's position.
  if (r == 0) {
    *position = 0;
    *line = 0;
  } else if (r < st().midHeader) {
    *position = r - 1;
    *line = 1;
  } else if (r < st().attackHeader) {
    *position = r - 2;
    *line = 2;
  } else {
    *position = r - 3;
    *line = 3;
  }
}

// Finds the table entry for the current counts. Below seven players it leaves entry 0 without
// searching, so the zero rows are not matched by an empty line-up.
void findFormation()
{
  Fesc03State &s = st();
  s.formation = 0;
  if (s.total < 7)
    return;
  for (int i = 0; i < FESC03_FORMATIONS; i++)
    if (std::memcmp(FESC03_FORMATION_TABLE[i], s.counts, 3) == 0) {
      s.formation = uint8_t(i);
      return;
    }
  // Counts the table does not hold: the page's first formation for the
  // same number of outfield players, shown but not editable.
  const int page = 10 - (s.total - 1);
  s.formation = uint8_t(page >= 0 && page < 5 ? page * FESC03_PAGE : 0);
  s.editable = 0;
}

// Copies the counts back from the table, so whatever findFormation settled on becomes the
// formation from here on. Entry 9, for example, is page 1 with the slider at 2.
void applyFormation()
{
  Fesc03State &s = st();
  std::memcpy(s.counts, FESC03_FORMATION_TABLE[s.formation], 3);
  std::snprintf(s_data->caption, sizeof s_data->caption, "%s %d-%d-%d", TEXTget(163), s.counts[0], s.counts[1],
                s.counts[2]);
  setText(get("TX51"), s_data->caption);
  s_data->page = s.formation / FESC03_PAGE;
  FEOBJsetSliderValue(get("SB00"), s.formation - FESC03_PAGE * s_data->page);
}

// Unpacks a preset into the line-up and counts. The slots are read in rising order, keeper,
// defence, midfield, attack, so the line-up comes out sorted by line, which the row and shirt
// arithmetic depends on.
void selectPreset(int p)
{
  Fesc03State &s = st();
  FEOBJunselectButton(FEUTILmakeId("BN", 20 + s.preset));
  if (inMatch()) {
    // another preset is a change: the side plays the one chosen
    if (p != s.preset)
      s.changed = 1;
    s_data->setup.currentPreset = uint8_t(p);
  }
  s.preset = uint8_t(p);
  s.counts[0] = s.counts[1] = s.counts[2] = 0;
  int n = 0;
  std::memset(s.lineup, 0, sizeof s.lineup);
  for (int slot = 0; slot < 16 && n < 11; slot++) {
    const TacticSlot &t = shown().slots[slot];
    // In a match a stored value of 0 is accepted too, since there it still goes through the
    // source's slotPlayer; outside a match 0 means an empty slot.
    if (t.used && (t.squad || inMatch())) {
      s.lineup[n++] = slotPlayer(t.squad);
      if (const int line = fesc03_slotLine(slot))
        s.counts[line - 1]++;
    }
  }
  // The extra one is the keeper, who belongs to no line.
  s.total = uint8_t(s.counts[0] + s.counts[1] + s.counts[2] + 1);
  findFormation();
}

// The shown preset's tab carries its name alone; the other two add their counts, read from the
// presets and not from the working state.
void showPresetTabs()
{
  static const int kNames[3] = {180, 182, 184};
  for (int i = 0; i < 3; i++) {
    const uint8_t *c = s_data->setup.presets[i].lineCounts;
    if (i == st().preset)
      std::snprintf(s_data->tabs[i], sizeof s_data->tabs[i], "%s", TEXTget(kNames[i]));
    else
      std::snprintf(s_data->tabs[i], sizeof s_data->tabs[i], "%s %d-%d-%d", TEXTget(kNames[i]), c[1], c[2], c[3]);
    setText(numbered("BN", 20 + i), s_data->tabs[i]);
  }
}

void colour(FEobj *o, const char *tag, int state = -1)
{
  if (o) {
    o->colour = FE4CC(tag);
    if (state >= 0)
      o->colourRow = uint8_t(state);
  }
}

// Fills row r with the player at a line-up position. The colours come from the player's own
// position group, not from the line he stands in, so a defender put in midfield keeps the defence
// colour on his number and on his shirt in the diagram.
void showPlayerRow(int r, int position)
{
  PlayerInfo player{};
  if (!readPlayer(st().lineup[position], &player)) {
    // a player no longer in the squad leaves his row empty
    setAlpha(row(r), 0);
    return;
  }
  char *name = s_data->names[position];
  std::snprintf(name, sizeof s_data->names[position], "%s", FESCGLOB_get_short_player_name(&player));
  FEobj *button = row(r);
  for (FEobj *o : {button, numbered("TN", r)})
    if (o) {
      setText(o, name);
      colour(o, "sele");
      o->subKind = 1;
      o->alpha = 255;
    }
  // The remainder keeps the number to two digits, which with the end mark is all the buffer holds.
  std::snprintf(s_data->numbers[position], sizeof s_data->numbers[position], "%d", player.shirt % 100);
  const int group = FESCGLOB_get_position_group(player.position);
  static const char *const kLineColours[4][2] = {{"grey", "pgry"}, {"blue", "pblu"}, {"gree", "pgre"}, {"yell", "pyel"}};
  const int natural = fesc03_slotLine(group);
  for (const char *prefix : {"TX", "TY"}) {
    FEobj *number = numbered(prefix, r + 20);
    setText(number, s_data->numbers[position]);
    colour(number, kLineColours[natural][0]);
    setAlpha(number, 255);
    FEobj *place = numbered(prefix, r);
    setTextId(place, 451 + group);
    setAlpha(place, 255);
  }
  colour(numbered("kt", position + 1), kLineColours[natural][1]);
}

void showHeader(int r, int text, const char *tag)
{
  if (FEobj *o = row(r)) {
    setTextId(o, text);
    colour(o, tag);
    o->subKind = 2;
  }
}

// Switches the three header rows between their two uses. With a player selected the header buttons
// show, as targets for a move; otherwise they are hidden and the shape lists stand in their
// places. It must run after each change of the selection or of the header rows.
void updateRowStates()
{
  Fesc03State &s = st();
  const bool selected = s.selectedRow >= 0;
  for (int r : {1, int(s.midHeader), int(s.attackHeader)}) {
    setAlpha(row(r), selected ? 255 : 0);
    for (const char *prefix : {"TX", "TY"}) {
      setAlpha(numbered(prefix, r), 0);
      setAlpha(numbered(prefix, r + 20), 0);
    }
  }
  for (const char *list : kLists)
    setAlpha(list, selected ? 0 : 255);
  if (selected)
    return;
  const FEobj *first = row(1), *mid = row(s.midHeader);
  if (FEobj *ps = numbered("PS", 6); ps && first)
    ps->y = int16_t(first->y + kRowStep * (s.counts[0] + 1));
  if (FEobj *ps = numbered("PS", 11); ps && mid)
    ps->y = int16_t(mid->y + kRowStep * (s.counts[1] + 1));
  const FEobj *bp00 = get("BP00");
  // The midfield list moves below the defence: with four defenders it starts five row steps, 165
  // units, under BP00. The attack list is placed from the midfield list's new position, so this
  // order has to stay.
  FEobj *o = get("BP06");
  for (int i = 0; i < 5 && o && bp00; i++, o = FEOBJgetNext(o))
    o->y = int16_t(bp00->y + kRowStep * (i + s.counts[0] + 1));
  const FEobj *bp06 = get("BP06");
  o = get("BP11");
  for (int i = 0; i < 3 && o && bp06; i++, o = FEOBJgetNext(o))
    o->y = int16_t(bp06->y + kRowStep * (i + s.counts[1] + 1));
}

// Names the object the cursor should meet at a row: the shape list at a header while nothing is
// selected, else the row button. 0 outside 1..13 means no link.
uint32_t rowOrList(int r)
{
  if (r < 1 || r > 13)
    return 0;
  if (st().selectedRow < 0) {
    if (r == 1)
      return FE4CC("BP00");
    if (r == st().midHeader)
      return FE4CC("BP06");
    if (r == st().attackHeader)
      return FE4CC("BP11");
  }
  return FEUTILmakeId("BN", r);
}

// Joins the rows and lists up and down. The links depend on both the header rows and the
// selection, so a change of either calls for another run.
void linkRows()
{
  for (int r = 1; r <= 13; r++)
    if (FEobj *o = row(r)) {
      o->linkUp = r == 1 ? 0 : rowOrList(r - 1);
      o->linkDown = r == 13 ? 0 : rowOrList(r + 1);
    }
  const Fesc03State &s = st();
  if (FEobj *o = get("BP00")) {
    o->linkUp = 0;
    o->linkDown = FE4CC("BN02");
  }
  if (FEobj *o = get("BP06")) {
    o->linkUp = FEUTILmakeId("BN", s.midHeader - 1);
    o->linkDown = FEUTILmakeId("BN", s.midHeader + 1);
  }
  if (FEobj *o = get("BP11")) {
    o->linkUp = FEUTILmakeId("BN", s.attackHeader - 1);
    o->linkDown = FEUTILmakeId("BN", s.attackHeader + 1);
  }
}

void buildRows()
{
  Fesc03State &s = st();
  // Everything is hidden first because a shorter line-up would otherwise leave old rows showing.
  for (int r = 1; r <= 13; r++) {
    setAlpha(row(r), 0);
    if (r >= 2)
      setAlpha(numbered("TN", r), 0);
  }
  showHeader(1, 11, "blue");
  // Positions start at 1 because position 0 is the keeper, whose row 0 is not built here.
  int r = 2, position = 1;
  for (int i = 0; i < s.counts[0]; i++)
    showPlayerRow(r++, position++);
  // The headers are recorded as the rows are laid out: 4-3-3 puts midfield at 6 and attack at 10.
  // Row states, links and the row-to-position sums all read these, so they come after the loops.
  s.midHeader = uint8_t(r);
  showHeader(r++, 10, "gree");
  for (int i = 0; i < s.counts[1]; i++)
    showPlayerRow(r++, position++);
  s.attackHeader = uint8_t(r);
  showHeader(r++, 9, "yell");
  for (int i = 0; i < s.counts[2] && r <= 13; i++)
    showPlayerRow(r++, position++);
  updateRowStates();
  linkRows();
  drawDiagram();
}

void markShirt(int k)
{
  if (st().total < 7)
    k = 0;
  FEobj *shad = get("shad");
  // Every shirt goes back to the plain colour row before one is marked, so the last mark does not
  // stay behind.
  for (int i = 1; i <= 11; i++)
    if (FEobj *kit = numbered("kt", i))
      kit->colourRow = 2;
  if (k) {
    const FEobj *kit = numbered("kt", k);
    if (shad && kit) {
      shad->alpha = 255;
      shad->x = kit->x;
      shad->y = kit->y;
    }
    if (FEobj *marked = numbered("kt", k))
      marked->colourRow = 3;
  } else
    setAlpha(shad, 0);
}

int shirtOfHilite(uint32_t id)
{
  const uint32_t n = FEUTILnormaliseId(id);
  for (int r = 0; r <= 13; r++)
    if (n == FEUTILnormaliseId(FEUTILmakeId("BN", r))) {
      if (isHeader(r))
        return 0;
      if (r == 0)
        return 1;
      // Takes off the headers above, then counts from 1: in 4-4-2 row 7 is shirt 6 and row 12 is
      // shirt 10.
      return r < st().midHeader ? r : r < st().attackHeader ? r - 1 : r - 2;
    }
  return 0;
}

void updateControls()
{
  const int tabs = st().total > 6 ? 255 : 127;
  setAlpha("BN21", tabs);
  setAlpha("BN22", tabs);
  // At exactly seven players the table has the single formation 3-2-1, so the editing controls are
  // dimmed; more than seven are needed.
  const int edit = st().editable && st().total > 7 ? 255 : 127;
  if (inMatch()) {
    setAlpha("SB00", edit);
    return;
  }
  for (const char *id : {"BP00", "BP06", "BP11", "SB00", "SB01"})
    setAlpha(id, edit);
}

void hideUnusedRows()
{
  // The rows in use are the players and three headers, 0 to total + 2. Eleven players fill all up
  // to 13 and the loop does nothing; ten leave row 13 to be hidden.
  for (int r = st().total + 3; r <= 13; r++) {
    setAlpha(row(r), 0);
    for (const char *prefix : {"TX", "TN", "TY"})
      setAlpha(numbered(prefix, r), 0);
    setAlpha(numbered("TX", r + 20), 0);
    setAlpha(numbered("TY", r + 20), 0);
  }
}

// A closed list is cut to one row that shows its caption; the real shapes are filled in when a
// list opens.
void showListCaptions()
{
  for (int i = 0; i < 3; i++)
    if (FEobj *list = get(kLists[i])) {
      FEOBJsetListRows(list, 1);
      FEOBJfillList(list, 0, 1, &kListCaptions[i], 1);
    }
}

void setSliders()
{
  const int page = s_data->page;
  FEOBJinitSlider(get("SB00"), kPageSteps[page >= 0 && page < 5 ? page : 0], st().formation - FESC03_PAGE * page);
  // The tactic slider runs backwards: option 0 stands at 4 and option 4 at 0. The slider message
  // applies the same turn when it reads the value.
  FEOBJinitSlider(get("SB01"), 5, 4 - shown().tacticOptions[0]);
}

void clearSelection()
{
  if (st().selectedRow >= 0)
    FEOBJunselectButton(FEUTILmakeId("BN", st().selectedRow));
  st().selectedRow = -1;
}

// Reads the line's count, so the count must be changed before this is called; the old shape code
// may belong to another size.
void setDefaultShape(int line) { shown().lineShapes[line] = uint8_t(fesc03_defaultShape(line, st().counts[line - 1])); }

// Writes the working line-up and counts back into the shown preset, with the ids turned into slot
// values where a source asks for it.
void refill()
{
  uint16_t values[11];
  for (int i = 0; i < 11; i++)
    values[i] = s_src && s_src->playerSlot ? s_src->playerSlot(st().lineup[i]) : st().lineup[i];
  fesc03_fillPresetSlots(&shown(), values, st().counts[0], st().counts[1], st().counts[2]);
}

// Takes the selected player out of his line and puts him first in the target line. Returns 0 with
// nothing changed for the keeper or a line already at its smallest. The caller raises the target's
// count afterwards.
int movePlayerToLine(int to)
{
  Fesc03State &s = st();
  const int from = s.selectedLine;
  if (from == 0 || s.counts[from - 1] < kLeast[from - 1] + 1)
    return 0;
  s.counts[from - 1]--;
  // Worked out after the old line has shrunk, so it is a place in the new order. Moving position 2
  // of a 4-4-2 into midfield leaves three defenders and gives 3 + 1 = 4.
  const int insert = to == 1 ? 1 : to == 2 ? s.counts[0] + 1 : s.counts[0] + s.counts[1] + 1;
  setDefaultShape(from);
  s.changed = 1;
  uint16_t order[11] = {};
  int next = 0;
  // Copies the old order, skipping the selected player where he stood and writing him at the
  // insert place. In that example old positions 3 and 4 move up to 2 and 3, he lands at 4, and
  // those from 5 on stay.
  for (int p = 0; p < s.total && p < 11; p++) {
    if (p == insert) {
      order[p] = s.selectedId;
      continue;
    }
    if (next == s.selectedPosition)
      next++;
    order[p] = next < 11 ? s.lineup[next++] : 0;
  }
  std::memcpy(s.lineup, order, sizeof order);
  return 1;
}

// The set-up used when a source brings its own loader. It does not touch the database, and the
// loader also fills the state, including the preset to open with.
void setUpFrom()
{
  Fesc03State &s = st();
  s_data->st.setup = &s_data->setup;
  s.selectedRow = -1;
  s_data->storeAllowed = 1;
  s.changed = 0;
  const char *name = "";
  s_data->setup = TeamSetup{};
  s_src->load(&s_data->setup, &s, &name);
  FESYSsetHiliteAndPointer(FE4CC("BN20"));
  for (const char *id : {"ro00", "ro01", "ro02", "ro03"})
    colour(get(id), "gree");
  for (const char *id : {"ro04", "ro06"})
    colour(get(id), "blue");
  const int shownPreset = s.preset < 3 ? s.preset : 0;
  // Set before selectPreset, which in a match counts a preset other than the current one as a
  // change.
  s.preset = uint8_t(shownPreset);
  selectPreset(shownPreset);
  s.changed = 0;
  buildRows();
  markShirt(0);
  showPresetTabs();
  for (int i = 0; i < 3; i++)
    FEOBJunselectButton(FEUTILmakeId("BN", 20 + i));
  if (FETMglobals()->oneOffMatch) {
    for (int i = 0; i < 3; i++)
      setAlpha(numbered("BN", 20 + i), 0);
  } else {
    FEOBJselectButton(FEUTILmakeId("BN", 20 + s.preset));
  }
  setText(get("tx40"), name);
  showListCaptions();
  hideUnusedRows();
  const int last = s.total + 2;
  // The last row in use, total + 2, is the bottom player, so going right from a slider does not
  // land on a hidden row.
  for (const char *id : {"SB00", "SB01"})
    if (FEobj *slider = get(id))
      slider->linkRight = FEUTILmakeId("BN", last);
  applyFormation();
  for (const char *id : {"TX53", "TX54", "TX55", "TX56"})
    setAlpha(id, 0);
  setAlpha("CE03", s.preset == 0 ? 255 : 0);
  setAlpha("CE13", s.preset == 0 ? 0 : 255);
  updateControls();
}

void setUp()
{
  if (s_src && s_src->load) {
    setUpFrom();
    return;
  }
  Fesc03State &s = st();
  const int team = FESCGLOB_get_team_management_team();
  s.editable = fesc01_isEditableTeam(team) ? 1 : 0;
  s_data->st.setup = &s_data->setup;
  for (int i = 20; i <= 22; i++)
    if (FEobj *tab = numbered("BN", i))
      tab->linkDown = s.editable ? FE4CC("SB00") : 0;
  if (FEobj *tab = get("BN22"))
    tab->linkRight = s.editable ? FE4CC("BP00") : 0;
  FESCGLOB_set_flag(get("FL00"), team);
  s.selectedRow = -1;
  s_data->storeAllowed = 1;
  s.changed = 0;
  setAlpha("CE03", 255);
  setAlpha("CE13", 0);
  KQDBgetTeam(&s_data->team, team);
  s_data->setup = TeamSetup{};
  TEAMDBbuildTeamSetup(&s_data->setup, team, 0);
  // store reads the team from the set-up, so a later change of the managed team does not send the
  // edits to the wrong one.
  s_data->setup.teamId = uint16_t(team);
  FESYSsetHiliteAndPointer(FE4CC("BN20"));
  for (const char *id : {"ro00", "ro01", "ro02", "ro03"})
    colour(get(id), "gree");
  for (const char *id : {"ro04", "ro06"})
    colour(get(id), "blue");
  s.preset = 0;
  selectPreset(0);
  buildRows();
  markShirt(0);
  showPresetTabs();
  FEOBJunselectButton(FE4CC("BN21"));
  FEOBJunselectButton(FE4CC("BN22"));
  FEOBJselectButton(FEUTILmakeId("BN", 20 + s.preset));
  if (s.total < 7)
    s.editable = 0;
  setText(get("tx40"), s_data->team.fullName);
  showListCaptions();
  hideUnusedRows();
  const int last = s.total + 2;
  for (const char *id : {"SB00", "SB01"})
    if (FEobj *slider = get(id))
      slider->linkRight = FEUTILmakeId("BN", last);
  applyFormation();
  setSliders();
  updateControls();
  for (const char *id : {"TX53", "TX54", "TX55", "TX56"})
    setAlpha(id, 0);
}

// Writes the set-up only when something has changed and clears the flag, so a second call on the
// way out does nothing. A source's commit takes the place of the database.
void store()
{
  if (s_data && s_data->storeAllowed && st().changed) {
    st().changed = 0;
    if (s_src && s_src->commit)
      s_src->commit(&s_data->setup);
    else
      TEAMDBstoreTeamSetup(&s_data->setup, s_data->setup.teamId);
  }
}

// The box has its own id, "mbst", which lets the button message tell it from the question asked on
// leaving.
void openRefusal(int text)
{
  FEBOXopen(1, FE4CC("mbst"));
  FEBOXsetLineId(0, text);
  FEBOXsetButtonId(0, 72);
}

void showRows(int line, int alpha)
{
  (void)line;
  if (alpha == 0 && st().preset != 0)
    setAlpha("CE13", 0);
  for (int r = 1; r <= 13; r++) {
    // the match's rows past the eleven stay out of sight
    const int a = inMatch() && r >= st().total + 3 ? 0 : alpha;
    setAlpha(row(r), a);
    for (const char *prefix : {"TX", "TY"}) {
      setAlpha(numbered(prefix, r), a);
      setAlpha(numbered(prefix, r + 20), a);
    }
  }
}

// Uses the counts of the moment, so each list offers just the shapes for its line's present size.
void fillShapeLists()
{
  for (int line = 1; line <= 3; line++)
    if (FEobj *list = get(kLists[line - 1]))
      if (const ShapeOptions *o = shapeOptions(line, st().counts[line - 1])) {
        FEOBJsetListRows(list, o->count);
        FEOBJfillList(list, 0, o->count, o->rows, 1);
      }
}

int listLine(uint32_t id)
{
  for (int i = 0; i < 3; i++)
    if (FEUTILnormaliseId(id) == FEUTILnormaliseId(FE4CC(kLists[i])))
      return i + 1;
  return 0;
}

// The tab of the preset shown keeps its selected look, but not under the
// hilite: the input drops every move of a selected plain button, so a tab
// left selected under the hilite would hold it there (the screen opens with
// the hilite on the first tab, and a pressed tab is selected in place).
void freeHilitedTab()
{
  const FEscreen *screen = FESYSgetScreen();
  const uint32_t hilite = screen ? FEUTILnormaliseId(screen->hiliteId) : 0;
  for (int i = 0; i < 3; i++) {
    const uint32_t id = FEUTILmakeId("BN", 20 + i);
    if (FEUTILnormaliseId(id) == hilite)
      FEOBJunselectButton(id);
    else if (i == st().preset)
      FEOBJselectButton(id);
  }
}

int pressTab(int t)
{
  // A press on the tab already showing changes nothing and is answered with 7.
  if (t == st().preset)
    return 7;
  setAlpha("CE03", t == 0 ? 255 : 0);
  setAlpha("CE13", t == 0 ? 0 : 255);
  selectPreset(t);
  applyFormation();
  buildRows();
  showPresetTabs();
  FEOBJselectButton(FEUTILmakeId("BN", 20 + t));
  // A player selected in the old preset is dropped, since his position means nothing in the new
  // line-up. The rows were built with that selection still standing, so their states and links are
  // set once more.
  clearSelection();
  updateRowStates();
  linkRows();
  setSliders();
  updateControls();
  hideUnusedRows();
  return 0;
}

} // namespace

int fesc03_slotLine(int slot) { return slot >= 1 && slot <= 5 ? 1 : slot >= 6 && slot <= 10 ? 2 : slot >= 11 && slot <= 15 ? 3 : 0; }

int fesc03_defaultShape(int line, int count)
{
  const ShapeOptions *o = shapeOptions(line, count);
  return o ? o->offset : 0;
}

// Spreads a line-up over the sixteen slots, taking its players in order: keeper, defence,
// midfield, attack. A 4-4-2 uses slots 0, then 1 2 4 5, then 6 7 9 10, then 12 14. The line-up
// must hold eleven entries, sorted by line. A count outside a line's range uses none of its slots.
void fesc03_fillPresetSlots(TacticPreset *preset, const uint16_t *lineup, int defence, int midfield, int attack)
{
  static const int kDefence[6][5] = {{}, {}, {}, {2, 3, 4}, {1, 2, 4, 5}, {1, 2, 3, 4, 5}};
  static const int kMidfield[6][5] = {{}, {}, {7, 9}, {7, 8, 9}, {6, 7, 9, 10}, {6, 7, 8, 9, 10}};
  static const int kAttack[4][3] = {{}, {13}, {12, 14}, {12, 13, 14}};
  preset->lineCounts[1] = uint8_t(defence);
  preset->lineCounts[2] = uint8_t(midfield);
  preset->lineCounts[3] = uint8_t(attack);
  // Only the used marks are cleared; a slot that is not taken keeps its old player value but no
  // longer counts.
  for (TacticSlot &slot : preset->slots)
    slot.used = 0;
  int next = 0;
  auto take = [&](int slot) {
    if (next < 11) {
      preset->slots[slot].squad = lineup[next++];
      preset->slots[slot].used = 1;
    }
  };
  take(0);
  if (defence >= 3 && defence <= 5)
    for (int i = 0; i < defence; i++)
      take(kDefence[defence][i]);
  if (midfield >= 2 && midfield <= 5)
    for (int i = 0; i < midfield; i++)
      take(kMidfield[midfield][i]);
  if (attack >= 1 && attack <= 3)
    for (int i = 0; i < attack; i++)
      take(kAttack[attack][i]);
}

// Tries the move on a copy of the counts. The size limits come first, then the result must be in
// the table: a midfielder of a 5-3-2 may not go to attack, as 5-2-3 is not listed, while a
// defender may go to midfield for 4-4-2.
int fesc03_canMove(int from, int to)
{
  if (from == to)
    return 1;
  int c[3] = {st().counts[0], st().counts[1], st().counts[2]};
  if (from >= 1 && from <= 3) {
    if (c[from - 1] < kLeast[from - 1] + 1)
      return 0;
    c[from - 1]--;
  }
  if (to >= 1 && to <= 3) {
    if (c[to - 1] > kMost[to - 1] - 1)
      return 0;
    c[to - 1]++;
  }
  for (const auto &f : FESC03_FORMATION_TABLE)
    if (f[0] == c[0] && f[1] == c[1] && f[2] == c[2])
      return 1;
  return 0;
}

// The first press selects a player, the same row again drops him, and another row acts on him: a
// header moves him into that line, a player swaps with him. Returns 0 when only the selection is
// touched, 1 for a move not allowed, 2 for the line he is already in and 3 when done.
int fesc03_pressRow(int r)
{
  if (!s_data)
    return 0;
  Fesc03State &s = st();
  if (s.selectedRow < 0) {
    if (isHeader(r))
      return 0;
    int position, line;
    rowPosition(r, &position, &line);
    s.selectedRow = r;
    s.selectedPosition = uint8_t(position);
    s.selectedLine = uint8_t(line);
    s.selectedId = s.lineup[position];
    return 0;
  }
  if (r == s.selectedRow) {
    s.selectedRow = -1;
    return 0;
  }
  if (isHeader(r)) {
    const int target = r == 1 ? 1 : r == s.midHeader ? 2 : 3;
    if (s.selectedLine == target)
      return 2;
    // The move itself comes last in the test because it changes the counts and line-up; the checks
    // before it leave the state as it was.
    if (s.counts[target - 1] >= kMost[target - 1] || !fesc03_canMove(s.selectedLine, target) ||
        !movePlayerToLine(target))
      return 1;
    s.counts[target - 1]++;
    setDefaultShape(target);
  } else {
    int position, line;
    rowPosition(r, &position, &line);
    const uint16_t other = s.lineup[position];
    // The source hears of the swap before the line-up changes, with both ids still in their old
    // places.
    if (s_src && s_src->swapping)
      s_src->swapping(other, s.selectedId);
    s.lineup[position] = s.selectedId;
    s.lineup[s.selectedPosition] = other;
    s.changed = 1;
  }
  // The preset is written first, because the diagram drawn by buildRows reads the set-up and not
  // the working line-up alone.
  refill();
  findFormation();
  applyFormation();
  buildRows();
  clearSelection();
  updateRowStates();
  linkRows();
  if (r == 1)
    FESYSsetHiliteAndPointer(FE4CC("BP00"));
  else if (r == s.midHeader)
    FESYSsetHiliteAndPointer(FE4CC("BP06"));
  else if (r == s.attackHeader)
    FESYSsetHiliteAndPointer(FE4CC("BP11"));
  return 3;
}

const Fesc03State *fesc03_state() { return s_data ? &s_data->st : nullptr; }

int32_t SC03_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  return fesc03_handle(nullptr, screen, message, argument);
}

int32_t fesc03_handle(const Fesc03Source *source, FEscreen *screen, uint32_t message, uint32_t argument)
{
  (void)screen;
  // The source is taken from the init message alone; whatever later calls pass is not looked at.
  if (message == FEMSG_INIT_SCREEN)
    s_src = source;
  if (message != FEMSG_INIT_SCREEN && !s_data)
    return 0;
  switch (message) {
  case FEMSG_INIT_SCREEN:
    if (!s_data)
      s_data = static_cast<Sc03Data *>(
          MEM_alloc(s_src && s_src->tag ? s_src->tag : "SC03data", int32_t(sizeof(Sc03Data)), MEM_defaultflags));
    if (!s_data)
      return 0;
    std::memset(s_data, 0, sizeof *s_data);
    setAlpha("CE03", 255);
    setAlpha("CE13", 0);
    setUp();
    return 0;
  case FEMSG_DESTROY_SCREEN:
    // Has to be asked before the source is dropped below, after which the screen no longer counts
    // as in a match.
    if (!inMatch())
      SAVEonScreenExit();
    MEM_free(s_data);
    s_data = nullptr;
    s_src = nullptr;
    return 0;
  case FEMSG_BACK:
    if (st().changed) {
      FESCGLOB_open_two_button_box(FE4CC("mbsc"), 2017);
      return 1;
    }
    return 0;
  case FEMSG_BOX_BUTTON0:
    // The refusal box is simply closed. Any other box is the question on leaving, so its button
    // discards the changes and goes back.
    if (argument != FE4CC("mbst")) {
      if (s_src && s_src->discard)
        s_src->discard();
      FESYSgotoLastPushedScreen();
    }
    return 0;
  case FEMSG_HILITE_CHANGED:
    markShirt(shirtOfHilite(argument));
    return 0;
  case FEMSG_TICK_SCREEN:
    freeHilitedTab();
    return 0;
  case FEMSG_SELECT:
  case FEMSG_UNSELECT: {
    const int alpha = message == FEMSG_SELECT ? 255 : 0;
    const uint32_t id = FEUTILnormaliseId(argument);
    if (id == FE4CC("SB00") || id == FE4CC("SB01")) {
      // Taking hold of the formation slider drops a half-made move, as a new formation gives the
      // rows new positions.
      if (id == FE4CC("SB00") && st().selectedRow >= 0) {
        clearSelection();
        updateRowStates();
        linkRows();
      }
      const bool first = id == FE4CC("SB00");
      setAlpha(first ? "TX53" : "TX55", alpha);
      setAlpha(first ? "TX54" : "TX56", alpha);
      return 0;
    }
    // Select and unselect both count as a press: pressing the selected row again arrives as an
    // unselect, and fesc03_pressRow then drops the selection.
    for (int r = 0; r <= 13; r++)
      if (id == FEUTILnormaliseId(FEUTILmakeId("BN", r))) {
        if (!st().editable && !inMatch())
          return 6;
        const int result = fesc03_pressRow(r);
        if (result == 1 || result == 2)
          openRefusal(result == 1 ? 2200 : 2201);
        updateRowStates();
        linkRows();
        return result ? 6 : 0;
      }
    if (const int line = listLine(argument); line && message == FEMSG_SELECT) {
      showRows(line, 0);
      // This turns all three lists on again when no player is selected, so the other two are
      // hidden after it and not before.
      updateRowStates();
      for (int i = 0; i < 3; i++)
        if (i != line - 1)
          setAlpha(kLists[i], 0);
      fillShapeLists();
      return 0;
    }
    for (int t = 0; t < 3; t++)
      if (message == FEMSG_SELECT && id == FEUTILnormaliseId(FEUTILmakeId("BN", 20 + t)))
        return pressTab(t);
    return 0;
  }
  case FEMSG_INIT_SLIDER:
    setSliders();
    setAlpha("SB00", st().total > 7 && (st().editable || inMatch()) ? 255 : 127);
    return 4;
  case FEMSG_SLIDER_CHANGED: {
    const uint32_t id = FEUTILnormaliseId(argument);
    // A slider set to the value it shows (its set-up, a page turn) changes
    // nothing: only a new value resets the lines and asks on leaving.
    if (id == FE4CC("SB00")) {
      // The slider counts within its page: step 2 on page 1 is entry 9, 5-2-2. A value past the
      // table falls back to the page's first entry.
      int formation = FEOBJgetValue(get("SB00")) + FESC03_PAGE * s_data->page;
      if (formation >= FESC03_FORMATIONS)
        formation = FESC03_PAGE * s_data->page;
      if (formation == st().formation)
        return 0;
      st().formation = uint8_t(formation);
      // The counts change first, since the default shapes, the slots and the rows are all made
      // from them. The line-up keeps its order, so players shift between lines: from 4-4-2 to
      // 4-3-3 the last midfielder, position 8, becomes the first attacker.
      applyFormation();
      for (int line = 1; line <= 3; line++)
        setDefaultShape(line);
      refill();
      buildRows();
      st().changed = 1;
    } else if (id == FE4CC("SB01")) {
      const uint8_t style = uint8_t(4 - FEOBJgetValue(get("SB01")));
      if (style == shown().tacticOptions[0])
        return 0;
      shown().tacticOptions[0] = style;
      st().changed = 1;
    }
    return 0;
  }
  case FEMSG_INIT_LIST:
    if (FEobj *list = FEOBJgetById(argument))
      list->flags |= FELIST_CLAMPED;
    return 9;
  case FEMSG_LIST_CLOSED:
    if (const int line = listLine(argument)) {
      // Leaving the screen closes an open list too: only a new shape is a
      // change to ask about.
      const FEobj *list = get(kLists[line - 1]);
      const ShapeOptions *o = shapeOptions(line, st().counts[line - 1]);
      // The list row becomes a code by adding the offset of the line's size: row 2 for five
      // defenders is 5 + 2 = 7.
      const uint8_t shape = uint8_t((list ? FEOBJgetValue(list) : 0) + (o ? o->offset : 0));
      if (shape != shown().lineShapes[line])
        st().changed = 1;
      shown().lineShapes[line] = shape;
      drawDiagram();
      // Brings all rows back after the open list hid them; the calls that follow then hide the
      // headers and the unused rows again.
      showRows(0, 255);
      updateRowStates();
      showListCaptions();
      if (st().preset != 0)
        setAlpha("CE13", 255);
      hideUnusedRows();
    }
    return 0;
  case FEMSG_CURVE_BUTTON:
    // In a match the bar has one use here: argument 0 stores the changes. The team switch below is
    // left out.
    if (inMatch()) {
      if (argument == 0)
        store();
      return 0;
    }
    if (argument == 14) {
      // Stored before setUp, which loads the managed team's set-up over the one edited here.
      store();
      clearSelection();
      setUp();
    } else if (argument == 12) {
      store();
      clearSelection();
    }
    return 0;
  case FEMSG_START_GOTO:
    store();
    return 0;
  default:
    return 0;
  }
}
