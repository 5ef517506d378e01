// The line-up screen; see the header.
#include "pc/source/fe/fesc02.h"

#include "mosk/cmn/mem.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/saveslot.h"
#include "pc/source/fe/fesc01.h"
#include "pc/source/fe/fesc03.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Runs a squad list in which two picks exchange two players. A team's set-up is flattened into one
// array of player ids and one of title texts, and thirteen row objects show a window on both.
// Opening a team builds the arrays, fills the list and paints the rows; a scroll paints them again
// and carries the pick's selected look along. An exchange swaps two ids, rebuilds preset 0 from
// the first ids and redraws the diagram. The changed flag then decides whether leaving stores the
// set-up or asks.
enum { kTitlePitch = 21, kTitleSubs = 8, kTitleA = 880, kTitleB = 881, kTitleOut = 882 };

// The character buffers live here because the screen objects are given pointers into them, not
// copies; a local buffer would leave an object pointing at dead memory.
struct Sc02Data {
  char rowNames[FESC02_ROWS][23];
  char rowNumbers[FESC02_ROWS][4];
  char panelNames[2][32];
  char panelRatings[3][2][32];
  char panelNumbers[2][4];
  Fesc02State st;
  TeamInfo team;
  TeamSetup setup;
  FEobj *pickObject;
  // The rows' in-list links as the layout gave them: the title rows' links
  // are set over them at each fill and must not outlive a scroll.
  uint32_t layoutUp[FESC02_ROWS], layoutDown[FESC02_ROWS];
};

Sc02Data *s_data;

Fesc02State &st() { return s_data->st; }

FEobj *get(const char *id) { return FEOBJgetById(FE4CC(id)); }
FEobj *row(int r) { return FEOBJgetById(FEUTILmakeId("BF", r)); }
FEobj *rowPart(const char *prefix, int r) { return FEOBJgetById(FEUTILmakeId(prefix, r)); }

void setAlpha(FEobj *o, int alpha)
{
  if (o)
    o->alpha = uint16_t(alpha);
}

// Stores the pointer as it is, so the text must live as long as the object shows it. The old text
// is cleared first, since an object can hold either a text or a text id.
void setText(FEobj *o, const char *text)
{
  if (!o)
    return;
  FEOBJclearText(o);
  o->text = text;
}
void setTextId(FEobj *o, int textId)
{
  if (!o)
    return;
  FEOBJclearText(o);
  o->textId = uint16_t(textId);
}

// The index into the player ids a list index shows, -1 for a title row or
// past the end.
int playerSlot(int index)
{
  if (!s_data || index <= 0 || index >= st().rowCount)
    return -1;
  // A non-zero text id is what marks a list index as a title row.
  if (st().rowTexts[index])
    return -1;
  int titles = 0;
  // Titles take list rows but no entry in the player ids, so those above the index are taken off.
  // With eleven on the pitch the titles sit at 0 and 12, and index 13 gives 13 - 2 = 11, the first
  // substitute.
  for (int i = 0; i < index; i++)
    if (st().rowTexts[i])
      titles++;
  const int k = index - titles;
  return k >= 0 && k < FESC02_PLAYERS ? k : -1;
}

bool available(int playerId)
{
  if (!playerId)
    return false;
  PlayerStatus status{};
  KQDBgetPlayerStats(&status, playerId);
  return !status.suspension && !status.injury;
}

// Row 0's value is the list index it shows, which makes it the scroll position.
int listTop()
{
  const FEobj *list = row(0);
  return list ? list->value : 0;
}

int visibleRows() { return std::min<int>(FESC02_ROWS, st().rowCount); }

// Needs the team id set beforehand. It reads the team and its set-up, redraws the diagram and lays
// the sections out. The row texts are cleared first because leftover titles of another team would
// shift the player index of the rows below them.
void buildSquadList()
{
  Fesc02State &s = st();
  std::memset(s.rowTexts, 0, sizeof s.rowTexts);
  std::memset(s.playerIds, 0, sizeof s.playerIds);
  std::memset(s.headerRows, 0, sizeof s.headerRows);
  KQDBgetTeam(&s_data->team, s.teamId);
  s_data->setup = TeamSetup{};
  TEAMDBbuildTeamSetup(&s_data->setup, s.teamId, 0);
  fesc01_layoutFormationDiagram(s_data->setup, 0);
  KqdbSquadList list{};
  KQDBbuildSquadList(&s_data->team, &s_data->setup, &list);
  const int total = std::min<int>(list.total, 30);
  for (int i = 0; i < total; i++)
    s.playerIds[i] = list.ids[i];
  s.pitchCount = list.lineUp;
  s.substituteCount = list.substitutes;
  s.reserveACount = list.reserves;
  s.reserveBCount = list.further;
  s.unavailableCount = list.unavailable;
  // Each section's title row, then its players; the reserves come only
  // after substitutes (they fill the substitutes first).
  int count = s.pitchCount + s.substituteCount + 1;
  s.rowTexts[0] = kTitlePitch;
  // With no substitutes this title lies just past the rows counted so far: it is either
  // overwritten by the title of the unavailable players or left outside the row count.
  s.rowTexts[s.pitchCount + 1] = kTitleSubs;
  // Adds a title at the current end and makes room for its players. An empty section gets no
  // title, and its header row stays 0. The players need no work here, as their ids already stand
  // in list order.
  auto section = [&](int header, uint16_t text, int size) {
    if (size <= 0 || count >= FESC02_LIST_ROWS)
      return;
    s.rowTexts[count] = text;
    s.headerRows[header] = uint16_t(count);
    count += 1 + size;
  };
  // Steps over the substitutes' own title. With 11 on the pitch and 5 substitutes the count goes
  // from 17 to 18, the row of the next title.
  if (s.substituteCount) {
    count++;
    section(0, kTitleA, s.reserveACount);
    section(1, kTitleB, s.reserveBCount);
  }
  section(2, kTitleOut, s.unavailableCount);
  s.rowCount = uint8_t(std::min(count, int(FESC02_LIST_ROWS)));
}

// Title rows are passed over by the cursor: their neighbours' in-list links
// step over them. The layout's links come back first, so a link set for a
// title does not stay on the player a scroll brings into that row.
void linkPastTitle(int r)
{
  // At the top or bottom row there is nothing visible beyond the title, so the neighbour links to
  // itself. Elsewhere the two neighbours link to each other: a title in row 5 joins BF04 and BF06.
  if (r == 0) {
    if (FEobj *o = row(1))
      o->listUp = o->id;
  } else if (r == FESC02_ROWS - 1) {
    if (FEobj *o = row(FESC02_ROWS - 2))
      o->listDown = o->id;
  } else {
    if (FEobj *o = row(r - 1))
      o->listDown = FEUTILmakeId("BF", r + 1);
    if (FEobj *o = row(r + 1))
      o->listUp = FEUTILmakeId("BF", r - 1);
  }
}

// Paints the visible rows from the list indices that start at the scroll position. It has to run
// after every change of the ids or of the scroll position, because the row objects themselves keep
// nothing about a player.
void fillRows()
{
  const int top = listTop();
  for (int r = 0; r < FESC02_ROWS; r++)
    if (FEobj *o = row(r)) {
      o->listUp = s_data->layoutUp[r];
      o->listDown = s_data->layoutDown[r];
    }
  for (int r = 0; r < visibleRows(); r++) {
    FEobj *o = row(r);
    if (!o)
      continue;
    const int player = fesc02_rowPlayer(top + r);
    o->flags &= ~FEF_FADED;
    if (!player)
      o->flags |= FEF_FADED;
    FEobj *card = rowPart("YC", r), *injury = rowPart("HO", r);
    FEobj *position = rowPart("TX", r), *condition = rowPart("ST", r), *number = rowPart("TS", r);
    setAlpha(card, 0);
    setAlpha(injury, 0);
    if (player) {
      PlayerInfo info{};
      KQDBgetPlayer(&info, player, 0);
      PlayerStatus status{};
      KQDBgetPlayerStats(&status, player);
      // The injury icon is passed as null here and set further down, but the result still counts
      // an injury.
      if (fesc02_setCardAndInjury(card, nullptr, status))
        o->alpha = 128;
      std::snprintf(s_data->rowNames[r], sizeof s_data->rowNames[r], "%s", FESCGLOB_get_short_player_name(&info));
      setText(o, s_data->rowNames[r]);
      o->align = 1;
      o->shape = FE4CC("sele");
      o->flags &= ~FEF_NOSTATECOLOUR;
      o->font = 0;
      std::snprintf(s_data->rowNumbers[r], sizeof s_data->rowNumbers[r], "%d", int(info.shirt));
      setText(number, s_data->rowNumbers[r]);
      setAlpha(condition, 255);
      setAlpha(number, 255);
      if (condition)
        condition->shape = fesc02_conditionShape(status);
      if (status.injury) {
        setAlpha(injury, 255);
        o->alpha = 128;
      }
      setTextId(position, 451 + FESCGLOB_get_position_group(info.position));
      setAlpha(position, 255);
    } else {
      // the list gave the row its title's text id
      o->text = nullptr;
      o->align = 2;
      o->shape = FE4CC("wite");
      o->flags |= FEF_NOSTATECOLOUR;
      o->textColour = FE4CC("tgry");
      o->font = 1;
      setAlpha(position, 0);
      setAlpha(condition, 0);
      setAlpha(number, 0);
      linkPastTitle(r);
    }
  }
  // rows the list does not show
  for (int r = visibleRows(); r < FESC02_ROWS; r++)
    for (const char *prefix : {"TX", "ST", "YC", "HO", "TS"})
      setAlpha(rowPart(prefix, r), 0);
}

// Sets the rows' strength afresh: full for a usable player or a title, half for a suspended or
// injured player, none past the end. It follows fillRows on a scroll, since fillRows lowers a
// row's alpha but does not raise it again.
void shadeRows()
{
  const int top = listTop();
  for (int r = 0; r < FESC02_ROWS; r++) {
    FEobj *o = row(r);
    if (!o)
      continue;
    o->alpha = r < st().rowCount ? 255 : 0;
    const int player = r < st().rowCount ? fesc02_rowPlayer(top + r) : 0;
    if (player) {
      PlayerStatus status{};
      KQDBgetPlayerStats(&status, player);
      if (status.suspension || status.injury)
        o->alpha = 128;
    }
  }
  if (st().rowCount < FESC02_ROWS)
    setAlpha(get("AD00"), 0);
}

void fillList(int quiet)
{
  if (FEobj *list = row(0)) {
    list->flags |= FELIST_CLAMPED;
    FEOBJfillList(list, 0, st().rowCount, st().rowTexts, quiet);
  }
}

// Takes the selected look off the picked row and forgets the pick. Done before the team changes,
// as the pick's list index would mean someone else in the new list.
void dropPick()
{
  if (s_data->pickObject)
    FEOBJunselectButton(s_data->pickObject->id);
  s_data->pickObject = nullptr;
  st().pickRow = 0;
  st().pickPlayer = 0;
}

void save()
{
  // The players after the substitutes, in list order, go over the reserve
  // ids; the entries after them keep theirs.
  const int first = st().pitchCount + st().substituteCount;
  // Starts behind the pitch players and substitutes, at 16 for 11 and 5, and stops at the first
  // empty id. The eleven need no copy here because exchange has already written them into preset
  // 0.
  for (int i = 0; i < 12 && first + i < FESC02_PLAYERS && s_data->st.playerIds[first + i]; i++)
    s_data->setup.reserveIds[i] = st().playerIds[first + i];
  TEAMDBstoreTeamSetup(&s_data->setup, st().teamId);
  st().changed = 0;
}

void saveIfChanged()
{
  if (st().changed)
    save();
}

void open()
{
  Fesc02State &s = st();
  const int team = FESCGLOB_get_team_management_team();
  s.editable = fesc01_isEditableTeam(team) ? 1 : 0;
  s.teamId = uint16_t(team);
  FESCGLOB_set_flag(get("FL00"), team);
  fesc02_showPlayerPanel(1, 0);
  buildSquadList();
  // With fewer than seven on the pitch the list can be looked at but no picks are accepted.
  if (s.pitchCount < 7)
    s.editable = 0;
  fillRows();
  fesc02_showPlayerPanel(0, 0);
  fesc02_showPlayerPanel(1, 0);
  fesc02_markPitchPlayer(0);
  if (FEobj *list = row(0)) {
    if (s.rowCount < FESC02_ROWS)
      FEOBJsetListRows(list, s.rowCount);
    fillList(1);
  }
  // Painted a second time because filling the list puts its own texts on the row objects.
  fillRows();
  if (FEobj *name = get("tx40")) {
    FEOBJclearText(name);
    name->text = s_data->team.fullName;
  }
  s.changed = 0;
  // List index 1 is the first pitch player, right under the first title.
  fesc02_showPlayerPanel(0, fesc02_rowPlayer(1));
  shadeRows();
}

// The row object of a list index when it is shown.
FEobj *rowShowing(int index)
{
  // With the list scrolled to 10, index 20 is in row 10; scrolled to 25 it would be row -5, so
  // there is no object.
  const int r = index - listTop();
  return r >= 0 && r < visibleRows() ? row(r) : nullptr;
}

int rowNumber(uint32_t id)
{
  for (int r = 0; r < FESC02_ROWS; r++)
    if (FEUTILnormaliseId(id) == FEUTILmakeId("BF", r))
      return r;
  return -1;
}

// Handles one press on a row. The first usable player becomes the pick and the answer is 10; the
// second press completes the exchange, or just drops the pick if it is the same player. The
// section sizes stay as they are, so a swap between sections moves both players across.
int32_t exchange(uint32_t id)
{
  const int r = rowNumber(id);
  FEobj *o = r >= 0 ? row(r) : nullptr;
  if (!st().editable || !o)
    return 0;
  const int index = o->value;
  const int player = fesc02_rowPlayer(index);
  if (!available(player))
    return 0;  // a title row or an unavailable player: the pick stays
  // 0 can stand for no pick because list index 0 is a title and cannot be picked.
  if (!st().pickRow) {
    st().pickRow = uint8_t(index);
    st().pickPlayer = uint16_t(player);
    s_data->pickObject = o;
    fesc02_showPlayerPanel(0, player);
    fesc02_showPlayerPanel(1, player);
    return 10;
  }
  if (s_data->pickObject)
    FEOBJunselectButton(s_data->pickObject->id);
  s_data->pickObject = nullptr;
  const int from = playerSlot(st().pickRow);
  st().pickRow = 0;
  fesc02_showPlayerPanel(1, 0);
  if (player != st().pickPlayer && from >= 0) {
    const int to = playerSlot(index);
    // Both slots are valid here: the target passed the availability check, which refuses a title
    // row's id of 0, and the source was checked above. Picking indices 3 and 13 with titles at 0
    // and 12 swaps ids 2 and 11.
    std::swap(st().playerIds[from], st().playerIds[to]);
    fillRows();
    uint16_t lineup[11] = {};
    for (int i = 0; i < st().pitchCount && i < 11; i++)
      lineup[i] = st().playerIds[i];
    TacticPreset &preset = s_data->setup.presets[0];
    // The line counts are passed back unchanged, so the formation stays and only the players in
    // its slots differ.
    fesc03_fillPresetSlots(&preset, lineup, preset.lineCounts[1], preset.lineCounts[2], preset.lineCounts[3]);
    fesc01_layoutFormationDiagram(s_data->setup, 0);
    st().changed = 1;
  }
  st().pickPlayer = 0;
  return 0;
}

// While a pick is pending, panel 0 keeps the picked player and panel 1 follows the hilite, so the
// two can be compared. Without a pick panel 0 follows it.
void hiliteChanged(uint32_t id)
{
  const int r = rowNumber(id);
  if (r >= 0 && r < visibleRows()) {
    const int index = row(r)->value;
    fesc02_markPitchPlayer(index);
    fesc02_showPlayerPanel(st().pickRow ? 1 : 0, fesc02_rowPlayer(index));
    return;
  }
  fesc02_markPitchPlayer(0);
  fesc02_showPlayerPanel(1, 0);
  // Off the list panel 0 falls back to the picked player, or is hidden by player 0.
  fesc02_showPlayerPanel(0, st().pickRow ? st().pickPlayer : 0);
}

// The order matters to fesc02_showPlayerPanel, which picks by index: name, position, three
// ratings, an object that is only shown or hidden, condition, card, injury, shirt number.
const char *const kPanel[2][10] = {
    {"tx20", "tx21", "tx22", "tx23", "tx24", "tr00", "st20", "yc20", "ho20", "ts20"},
    {"tx30", "tx31", "tx32", "tx33", "tx34", "tr01", "st21", "yc21", "ho21", "ts21"}};

} // namespace

int fesc02_rowPlayer(int index)
{
  const int k = playerSlot(index);
  return k >= 0 ? st().playerIds[k] : 0;
}

int fesc02_getPositionTextId(int group)
{
  static const uint8_t kTexts[16] = {28, 34, 34, 32, 30, 30, 40, 40, 38, 36, 36, 46, 46, 44, 42, 42};
  return group >= 0 && group < 16 ? kTexts[group] : 29;
}

void fesc02_formatRating(char *out, size_t size, int textId, int skill)
{
  if (!out || !size)
    return;
  // Whole-number division cuts the fraction: 3 gives 50, 4 gives 66 and 6 gives 100.
  const int rating = skill * 1000 / 60;
  std::snprintf(out, size, "%s %d%%", TEXTget(uint16_t(textId)), rating);
}

uint32_t fesc02_conditionShape(const PlayerStatus &status)
{
  if (status.injury)
    return FE4CC("st06");
  // An uninjured player's icon moves on one step per 24 points of fatigue: 50 / 24 + 1 makes
  // "st03".
  char id[5];
  std::snprintf(id, sizeof id, "st%02d", std::min(status.fatigue, uint8_t(127)) / 24 + 1);
  return FE4CC(id);
}

// Either object may be null, and the result does not depend on it: it tells whether there was
// something to show, not whether an object showed it.
int fesc02_setCardAndInjury(FEobj *card, FEobj *injury, const PlayerStatus &status)
{
  int shown = 0;
  setAlpha(card, 0);
  setAlpha(injury, 0);
  // the bank holds the card's two looks: "card" yellow, "cdrd" red
  if (status.suspension || (status.cardPoints & 1)) {
    if (card) {
      card->alpha = 255;
      card->shape = FE4CC(status.suspension ? "cdrd" : "card");
    }
    shown = 1;
  }
  if (status.injury) {
    setAlpha(injury, 255);
    shown = 1;
  }
  return shown;
}

void fesc02_showPlayerPanel(int panel, int playerId)
{
  if (!s_data)
    return;
  const int p = panel ? 1 : 0;
  const char *const *ids = kPanel[p];
  for (int i = 0; i < 10; i++)
    if (FEobj *o = FEOBJgetById(FE4CC(ids[i]))) {
      if (playerId)
        o->flags &= ~FEF_NOTDRAWN;
      else
        o->flags |= FEF_NOTDRAWN;
    }
  if (!playerId)
    return;
  PlayerInfo info{};
  KQDBgetPlayer(&info, playerId, 0);
  PlayerStatus status{};
  KQDBgetPlayerStats(&status, playerId);
  std::snprintf(s_data->panelNames[p], sizeof s_data->panelNames[p], "%s", FESCGLOB_get_short_player_name(&info));
  setText(get(ids[0]), s_data->panelNames[p]);
  setTextId(get(ids[1]), fesc02_getPositionTextId(FESCGLOB_get_position_group(info.position)));
  // The text ids are those the formation editor puts over its defence, midfield and attack rows;
  // the second number is an index into the player's skills.
  static const struct {
    int text, skill;
  } kRatings[3] = {{11, 4}, {10, 6}, {9, 0}};  // skill bytes 25, 27, 21
  for (int i = 0; i < 3; i++) {
    fesc02_formatRating(s_data->panelRatings[i][p], sizeof s_data->panelRatings[i][p], kRatings[i].text,
                        info.skill[kRatings[i].skill]);
    setText(get(ids[2 + i]), s_data->panelRatings[i][p]);
  }
  std::snprintf(s_data->panelNumbers[p], sizeof s_data->panelNumbers[p], "%d", int(info.shirt));
  setText(get(ids[9]), s_data->panelNumbers[p]);
  if (FEobj *condition = get(ids[6]))
    condition->shape = fesc02_conditionShape(status);
  fesc02_setCardAndInjury(get(ids[7]), get(ids[8]), status);
}

void fesc02_markPitchPlayer(int index)
{
  if (!s_data)
    return;
  if (st().pitchCount < 7)
    index = 0;
  FEobj *shad = get("shad");
  // The list index doubles as the shirt number on the diagram: the title at index 0 makes the
  // players start at 1, like the shirts.
  if (index >= 1 && index <= st().pitchCount && index <= 11) {
    const FEobj *kit = FEOBJgetById(FEUTILmakeId("KT", index));
    if (shad && kit) {
      shad->alpha = 255;
      shad->x = kit->x;
      shad->y = kit->y;
    }
  } else
    setAlpha(shad, 0);
}

const Fesc02State *fesc02_state()
{
  if (!s_data)
    return nullptr;
  // Set at each call, because the init message clears the whole block and the pointer with it.
  s_data->st.setup = &s_data->setup;
  return &s_data->st;
}

int32_t SC02_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  (void)screen;
  if (message == FEMSG_INIT_SCREEN) {
    if (!s_data)
      s_data = static_cast<Sc02Data *>(MEM_alloc("SC02data", int32_t(sizeof(Sc02Data)), MEM_defaultflags));
    if (!s_data)
      return 0;
    std::memset(s_data, 0, sizeof *s_data);
    // The links must be saved before open, whose fillRows writes these saved values back into the
    // rows.
    for (int r = 0; r < FESC02_ROWS; r++)
      if (const FEobj *o = row(r)) {
        s_data->layoutUp[r] = o->listUp;
        s_data->layoutDown[r] = o->listDown;
      }
    open();
    return 0;
  }
  if (!s_data)
    return message == FEMSG_INIT_LIST ? 9 : 0;
  switch (message) {
  case FEMSG_POST_INIT_SCREEN:
    // The hilite starts on row 1 because row 0 opens as a title.
    FESYSsetHilite(FE4CC("BF01"));
    return 0;
  case FEMSG_HILITE_CHANGED:
    hiliteChanged(argument);
    return 0;
  case FEMSG_INIT_LIST:
    if (FEobj *list = row(0))
      list->flags |= FELIST_CLAMPED;
    return 9;
  case FEMSG_LIST_OPENED:
  case FEMSG_LIST_CLOSED:
  case FEMSG_LIST_STATE_SET:
    shadeRows();
    return 0;
  case FEMSG_LIST_CHANGED:
    // The row objects stay put while the list moves under them, so the selected look goes to
    // whichever row now shows the picked index, or to none when it has scrolled out of view.
    if (st().pickRow) {
      if (s_data->pickObject)
        FEOBJunselectButton(s_data->pickObject->id);
      s_data->pickObject = rowShowing(st().pickRow);
      if (s_data->pickObject)
        FEOBJselectButton(s_data->pickObject->id);
    }
    fillRows();
    shadeRows();
    return 0;
  case FEMSG_LIST_PICK:
    return exchange(argument);
  case FEMSG_CURVE_BUTTON:
    if (argument == 14) {
      // The order matters: the pick and the unsaved changes belong to the team still held here,
      // and open replaces that team's set-up.
      dropPick();
      saveIfChanged();
      open();
      fillList(0);
      fillRows();
      FESYSsetHilite(FE4CC("BF01"));
    } else if (argument == 12) {
      dropPick();
      saveIfChanged();
    }
    return 0;
  case FEMSG_START_GOTO:
    saveIfChanged();
    return 0;
  case FEMSG_BACK:
    // Returning 1 holds the screen while the box asks; its button 0 then leaves without storing.
    if (st().changed) {
      FESCGLOB_open_two_button_box(FE4CC("mbsc"), 2017);
      return 1;
    }
    return 0;
  case FEMSG_BOX_BUTTON0:
    FESYSgotoLastPushedScreen();
    return 0;
  case FEMSG_DESTROY_SCREEN:
    SAVEonScreenExit();
    // Clearing the pointer is what makes later messages fall into the early return above.
    MEM_free(s_data);
    s_data = nullptr;
    return 0;
  default:
    return 0;
  }
}
