// The squad editor; see the header.
#include "pc/source/fe/fesc07.h"

#include "mosk/cmn/mem.h"
#include "mosk/pc/graph.h"
#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/teamdbhid.h"
#include "pc/source/data/teamsetup.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/fe3d_standin.h"
#include "pc/source/fe/feplayer.h"
#include "pc/source/fe/fesc90.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/feedit.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Edits a squad in a working copy, with baselines beside it that tell which players differ from
// their state at the opening. The same eight value lists serve the details and the skills page, so
// showing a page refills them from the current player's record and the tick writes their rows back
// into it. Picking another player first applies the lists to the old one, then switches index,
// keeper flag and lock before refilling. Name entry works on one typing buffer, which the details
// page also treats as the current player's name. Changed records reach the database through
// fesc07_storeChanges.
constexpr uint32_t kCharMessage = 258;
constexpr int kNameWidth = 250;
constexpr int kNames = 23;
// The typing buffer holds the record's 18 name characters and their end.
constexpr int kTyped = FESC07_NAME + 1;
// Size of the shared number table, where row r holds r + 1. It also caps how far fillDetailsLists
// may widen a list, as a longer one would read past the table.
constexpr int kNumbers = 255;

enum { PAGE_SKILLS = 1, PAGE_DETAILS = 2 };

// The player arrays share one index, the place in the team's squad; order turns a squad list entry
// into that index. The stored arrays are the baselines fesc07_isPlayerChanged compares with.
struct Sc07Data {
  TeamSetup setup;
  PlayerInfo players[FESC07_MAXPLAYERS];
  TeamInfo team;
  uint16_t teamId;
  uint16_t opened;
  uint16_t ids[FESC07_MAXPLAYERS];
  uint16_t nameTexts[FESC07_MAXPLAYERS];
  uint16_t order[FESC07_MAXPLAYERS];
  char fullNames[FESC07_MAXPLAYERS][kNames];
  char shortNames[FESC07_MAXPLAYERS][kNames];
  char storedNames[FESC07_MAXPLAYERS][kNames];
  uint8_t storedSkills[FESC07_MAXPLAYERS][12];
  uint8_t storedDetails[FESC07_MAXPLAYERS][8];
  uint8_t storedPosition[FESC07_MAXPLAYERS];
  // On the details page fesc07_applyLists copies this into the current player's full name, so it
  // must be reloaded whenever current changes.
  char typed[kTyped];
  char pointsText[20];
  int32_t view;
  int32_t points;
  int32_t page;
  int32_t count;
  int32_t current;
  int32_t keeper;
  int32_t stored;
  int32_t nameEntry;
  // Set by the curve button and consumed by the next tick, which does the actual leaving.
  int32_t goBack;
  int32_t shirtRow;
  // Taken once at the opening; fesc07_checkLock compares it with the number of newly changed
  // players.
  int32_t room;
  int32_t boxShown;
  int32_t locked;
  uint8_t pending;
  Fesc07State state;
};

Sc07Data *s_data;
uint16_t *s_numbers;

// The details of a record in list order: shirt number, then bytes 10, 14,
// 13, 18, 15, 16, 17; each list's row count.
uint8_t *detail(PlayerInfo &p, int k)
{
  // Gives addresses, so the same order serves for reading, writing and comparing. k must be 0 to
  // 7; it isn't checked here.
  uint8_t *const fields[8] = {&p.shirt, &p.p10, &p.p14, &p.p13, &p.p18, &p.p15, &p.p16, &p.p17};
  return fields[k];
}
constexpr int kDetailRows[8] = {99, 4, 10, 8, 6, 154, 154, 154};
// The skills (index into the twelve from byte 21) the eight lists show, and
// the four the page leaves out, for an outfield player and a keeper.
constexpr int kOutfieldSkills[8] = {5, 1, 0, 2, 8, 3, 7, 4};
constexpr int kKeeperSkills[8] = {5, 1, 0, 2, 8, 9, 10, 11};
// Together with the shown eight, the four left out cover all twelve skills exactly once, for both
// kinds of player. fesc07_updatePoints depends on that for its sum.
constexpr int kOutfieldOff[4] = {6, 9, 10, 11};
constexpr int kKeeperOff[4] = {3, 4, 6, 7};
constexpr int kSkillRows = 7;

// The position list: its rows' texts, the row of each position group and
// the value each row gives.
uint16_t kPositionTexts[10] = {28, 34, 32, 30, 40, 38, 36, 46, 44, 42};
// Several groups share a row: groups 4 and 5 both open the list on row 3. kRowValue goes the other
// way with one value a row, here 5, and each of its values maps back to its own row in this table.
constexpr int kGroupRow[16] = {0, 1, 1, 2, 3, 3, 4, 4, 5, 6, 6, 7, 7, 8, 9, 9};
constexpr int kRowValue[10] = {0, 1, 3, 5, 6, 8, 10, 11, 13, 15};

FEobj *get(const char *id) { return FEOBJgetById(FE4CC(id)); }
FEobj *valueList(int k) { return FEOBJgetById(fesc90_offsetObjectId(FE4CC("BP10"), k)); }
bool is(uint32_t argument, const char *id) { return FEUTILnormaliseId(argument) == FEUTILnormaliseId(FE4CC(id)); }

void setAlpha(FEobj *o, int alpha)
{
  if (o)
    o->alpha = uint16_t(alpha);
}
void setAlpha(const char *id, int alpha) { setAlpha(get(id), alpha); }
bool visible(const FEobj *o) { return o && o->alpha != 0; }

int rowOf(const FEobj *o) { return o ? o->value : 0; }

PlayerInfo &cur() { return s_data->players[s_data->current]; }
bool haveCurrent() { return s_data && s_data->current >= 0 && s_data->current < s_data->count; }

const int *pageSkills() { return s_data->keeper ? kKeeperSkills : kOutfieldSkills; }
const int *offSkills() { return s_data->keeper ? kKeeperOff : kOutfieldOff; }

void fillNumbers(FEobj *list, int row, int rows)
{
  if (list)
    FEOBJfillList(list, std::clamp(row, 0, rows - 1), rows, s_numbers, 1);
}

int positionRow(int code) { return kGroupRow[std::clamp(FESCGLOB_get_position_group(code), 0, 15)]; }

void setLabel(FEobj *o, const char *text)
{
  if (!o)
    return;
  FEOBJclearText(o);
  o->text = text;
}

void fillPositionList()
{
  if (FEobj *list = get("bp03"); list && haveCurrent())
    FEOBJfillList(list, positionRow(cur().position), 10, kPositionTexts, 1);
}

// The eleven rows beside the squad list follow its top.
void showSideRows()
{
  // A row object's value is the list entry it currently shows, which changes as the list scrolls.
  // With the list scrolled so that the first row has value 5, the first number and position come
  // from order[5]. Rows without a valid entry have both texts hidden.
  for (int i = 0; i < FESC07_ROWS; i++) {
    FEobj *row = FEOBJgetById(FEUTILmakeId("BF", 40 + i));
    FEobj *number = FEOBJgetById(FEUTILmakeId("ty", 40 + i));
    FEobj *position = FEOBJgetById(FEUTILmakeId("tx", 40 + i));
    const int entry = row ? row->value : -1;
    const bool shown = entry >= 0 && entry < s_data->count && i < s_data->count;
    setAlpha(number, shown ? 255 : 0);
    setAlpha(position, shown ? 255 : 0);
    if (!shown)
      continue;
    const PlayerInfo &p = s_data->players[s_data->order[entry]];
    if (number) {
      number->flags |= FEF_NUMBER;
      number->textId = p.shirt;
    }
    if (position)
      fesc90_setTextId(position, 451 + FESCGLOB_get_position_group(p.position));
  }
}

void showInfo()
{
  if (!haveCurrent())
    return;
  setLabel(get("bn02"), s_data->shortNames[s_data->current]);
  if (FEobj *tx = get("tx02"))
    fesc90_setTextId(tx, 451 + FESCGLOB_get_position_group(cur().position));
  if (FEobj *ty = get("ty02")) {
    ty->flags |= FEF_NUMBER;
    ty->textId = cur().shirt;
  }
  showSideRows();
}

// Position code 0 counts as keeper. The flag selects which skills the eight lists stand for, so it
// has to be renewed after a change of player or position and before the skills are filled or
// applied.
void setKeeper() { s_data->keeper = haveCurrent() && cur().position == 0 ? 1 : 0; }

void fillDetailsLists()
{
  if (!haveCurrent())
    return;
  PlayerInfo &p = cur();
  for (int k = 0; k < 8; k++) {
    // a stored value past the list's rows widens the list rather than
    // changing the player by being shown
    const int value = *detail(p, k);
    // Shirt numbers start at 1 and the other details at 0: shirt 9 selects row 8, while a detail
    // of 3 selects row 3. With four rows and a stored value of 6, list 1 gets seven rows.
    const int row = k == 0 ? value - 1 : value;
    fillNumbers(valueList(k), row, std::min(std::max(kDetailRows[k], row + 1), kNumbers));
  }
  setAlpha(valueList(2), p.p18 ? 255 : 128);
}

void fillSkillsLists()
{
  if (!haveCurrent())
    return;
  for (int k = 0; k < 8; k++)
    fillNumbers(valueList(k), cur().skill[pageSkills()[k]], kSkillRows);
}

void setLabels(int first, int caption)
{
  for (int k = 0; k < 8; k++) {
    int text = first + k;
    // a keeper's last three skills have their own names
    if (s_data->page == PAGE_SKILLS && s_data->keeper && k >= 5)
      text = 446 + (k - 5);
    if (FEobj *o = FEOBJgetById(FEUTILmakeId("tx", 10 + k)))
      fesc90_setTextId(o, text);
  }
  if (FEobj *o = get("tx51"))
    fesc90_setTextId(o, caption);
}

// The room left and the players this visit changed who are not yet in the
// edited-players table.
bool inEditTable(int playerId)
{
  const KqdbTable *t = KQDBtable(KQDB_EDITPLAYERS);
  return t && t->records && KQDBfindRecord(t, playerId, nullptr) >= 0;
}

int freeEditEntries()
{
  const KqdbTable *t = KQDBtable(KQDB_EDITPLAYERS);
  // A missing table leaves no room, which makes fesc07_checkLock lock the unchanged players from
  // the start.
  return t && t->records ? std::max(0, t->capacity - t->count) : 0;
}

void openNameBox()
{
  FEBOXopenEntry(0, FE4CC("MSG3"));
  FEBOXsetLineId(0, 443);
  FEBOXsetLine(1, FESCGLOB_fit_name(s_data->typed));
  FEBOXfreeze();
}

void prepareEntry()
{
  std::memset(s_data->typed, 0, sizeof s_data->typed);
  if (haveCurrent())
    std::snprintf(s_data->typed, sizeof s_data->typed, "%s", s_data->fullNames[s_data->current]);
  FEEDITopen(s_data->typed, kTyped, FESC07_NAME);
  // a full name puts the cursor on its last character: the end is past
  // the buffer's last typing place
  FEEDITsetCursor(std::min(int(std::strlen(s_data->typed)), kTyped - 2));
}

void setShortName(int i, const char *name)
{
  std::snprintf(s_data->shortNames[i], kNames, "%s", FESCGLOB_fit_name(name));
}

int typedWidth() { return int(FEBOXtextWidth(FE4CC("TX01"), 0, int(std::strlen(s_data->typed)))); }

void endNameEntry(int sound)
{
  // Confirming and cancelling both end here, after they have settled the name texts. Clearing
  // nameEntry also stops the rest of the tick from editing or placing the marker in the closed
  // box.
  FEBOXclose();
  FESYSqueueSound(sound, 100);
  s_data->nameEntry = 0;
  showInfo();
  FESYSenableInput();
  FEEDITclose();
  s_data->view = 0;
  FEPADsuppressHeldButtons();
}

void placeCursorMarker()
{
  // The line is set first because the widths below are measured on the box's text. The marker
  // starts after the characters before the cursor and is as wide as the character under it plus 2,
  // or 8 wide at the end of the text.
  FEBOXsetLine(1, s_data->typed);
  const int at = FEEDITgetCursor();
  const int length = int(std::strlen(s_data->typed));
  const float x = FEBOXgetX(FE4CC("GREY")) + 6 + FEBOXtextWidth(FE4CC("TX01"), 0, at);
  const float w = at < length ? FEBOXtextWidth(FE4CC("TX01"), at, at + 1) + 2 : 8;
  FEBOXsetX(FE4CC("MARK"), x);
  FEBOXsetWidth(FE4CC("MARK"), w);
  FEBOXsetX(FE4CC("SHD2"), x);
  FEBOXsetWidth(FE4CC("SHD2"), w);
  FEBOXsetHeight(FE4CC("SHD2"), 32);
}

void setNavigation()
{
  // A null direction leaves that link as it is. The tick calls this again because BN02 and the
  // first value list have different neighbours on the two pages.
  auto link = [](const char *id, const char *up, const char *down) {
    if (FEobj *o = get(id)) {
      if (up)
        o->linkUp = FE4CC(up);
      if (down)
        o->linkDown = FE4CC(down);
    }
  };
  link("BN00", nullptr, "BN02");
  link("BN01", nullptr, "BN02");
  if (s_data->page == PAGE_DETAILS) {
    link("BN02", "BN00", "BN03");
    link("BN03", "BN02", "BP03");
    link("BP03", "BN03", "BP10");
    link("BP10", "BP03", nullptr);
  } else {
    link("BN02", "BN01", "BP10");
  }
  if (!s_data->opened)
    if (FEobj *o = get("BN02"))
      o->linkDown = 0;
}

void refuseOverBudget() { FESCGLOB_open_ok_box(FE4CC("MSG3"), 444); }
// Details can't change the sum, so the budget is tested on the skills page alone.
bool overBudget() { return s_data->page == PAGE_SKILLS && s_data->points < 0; }

// The shirt list moved from the remembered row to `row`: go on in the
// direction of that one-row step past every number a squad player carries.
void stepShirt(FEobj *list, int row)
{
  // The direction comes from comparing rows, with the jump between the two ends read as a single
  // step across the wrap. Going from row 4 to row 5 while shirts 6 and 7 are taken ends on row 7,
  // shirt 8.
  const int from = s_data->shirtRow;
  int d = row > from ? 1 : -1;
  if (from == 0 && row == 98)
    d = -1;
  else if (from == 98 && row == 0)
    d = 1;
  // The current player's own recorded number counts as taken too. The list message therefore calls
  // this before fesc07_applyLists; the other way round, the row just reached would look occupied
  // by himself.
  auto taken = [](int r) {
    for (int j = 0; j < s_data->count; j++)
      if (s_data->players[j].shirt == r + 1)
        return true;
    return false;
  };
  int r = row;
  for (int guard = 0; guard < 99 && taken(r); guard++)
    r = (r + d + 99) % 99;
  if (taken(r))
    r = row; // every number is taken: stay where the list went
  fillNumbers(list, r, 99);
  s_data->shirtRow = r;
}

void showPlayerPage()
{
  if (s_data->page == PAGE_DETAILS)
    fesc07_showDetailsPage();
  else
    fesc07_showSkillsPage();
}

void startNameEntry()
{
  // The typing buffer is loaded before the box opens, since the box shows its text.
  prepareEntry();
  openNameBox();
  s_data->nameEntry = 1;
  s_data->pending = 0;
  // Drops a character still pending from before, which the first tick of the entry would otherwise
  // insert into the name.
  FEEDITsetChar(0);
  FESYSdisableInput();
  s_data->view = 2;
}

void opening()
{
  for (int i = 0; i < kNumbers; i++)
    s_numbers[i] = uint16_t(i + 1);
  Sc07Data &d = *s_data;
  d.page = PAGE_DETAILS;
  d.opened = 1;
  d.nameEntry = 0;
  d.view = 0;
  const int team = FESCGLOB_get_team_management_team();
  d.teamId = uint16_t(team);
  KQDBgetTeam(&d.team, team);
  if (FEobj *name = get("tx01"))
    setLabel(name, d.team.fullName);
  FESCGLOB_set_flag(get("fl00"), team);
  TEAMDBbuildTeamSetup(&d.setup, team, 0);
  // Squads larger than the arrays are cut off here, and later loops run to this count.
  d.count = std::min<int>(d.team.squadCount, FESC07_MAXPLAYERS);
  for (int i = 0; i < d.count; i++) {
    d.ids[i] = d.team.squad[i];
    PlayerInfo &p = d.players[i];
    KQDBgetPlayer(&p, d.ids[i], 0);
    // An edited name keeps 18 characters where the lookup's record has 17.
    if (!KQDBgetStoredPlayerName(d.ids[i], d.fullNames[i], FESC07_NAME + 1))
      std::snprintf(d.fullNames[i], kNames, "%.*s", FESC07_NAME, p.name);
    std::snprintf(d.shortNames[i], kNames, "%s", FESCGLOB_get_short_player_name(&p));
    // The baselines are copied once the working values are complete; taken earlier, they would
    // make an untouched player look changed.
    std::memcpy(d.storedNames[i], d.fullNames[i], kNames);
    // The list shows text ids, not strings. removeTexts gives these ids back when the screen is
    // destroyed.
    d.nameTexts[i] = uint16_t(TEXTaddString(d.shortNames[i]));
    d.order[i] = uint16_t(i);
    std::memcpy(d.storedSkills[i], p.skill, 12);
    for (int k = 0; k < 8; k++)
      d.storedDetails[i][k] = *detail(p, k);
    d.storedPosition[i] = p.position;
  }
  d.current = 0;
  if (FEobj *list = get("BF40")) {
    list->flags |= FELIST_CLAMPED;
    FEOBJfillList(list, 0, d.count, d.nameTexts, 1);
  }
  showSideRows();
  setKeeper();
  fillPositionList();
  // The first tick applies the details page, including the typed name. Without this the zeroed
  // buffer would blank the first player's name and mark him as changed.
  prepareEntry();
  for (int k = 0; k < 8; k++)
    if (FEobj *o = valueList(k)) {
      o->flags |= FEF_NUMBER;
      FEOBJfillList(o, 0, 15, s_numbers, 1);
    }
  fillPositionList();
  showInfo();
  if (FEobj *o = get("BN00"))
    o->flags |= FEF_SELECTED | FEF_STAYSELECTED;
  if (FEobj *o = get("BN01"))
    o->flags &= ~(FEF_SELECTED | FEF_STAYSELECTED);
  fesc07_showDetailsPage();
  if (haveCurrent())
    FEPLAYERopen(&d.team, &cur());
  // The room has to be known before the lock check below; at the opening no player differs from
  // his baseline yet.
  d.room = freeEditEntries();
  d.boxShown = 0;
  fesc07_checkLock(d.current);
}

void removeTexts()
{
  for (int i = 0; i < s_data->count; i++)
    TEXTremoveString(s_data->nameTexts[i]);
}

} // namespace

int fesc07_isPlayerChanged(int i)
{
  if (!s_data || i < 0 || i >= s_data->count)
    return 0;
  PlayerInfo &p = s_data->players[i];
  // Compares values rather than noting edits, so a player set back to his baseline counts as
  // unchanged again and stops using up room.
  if (p.position != s_data->storedPosition[i] || std::memcmp(p.skill, s_data->storedSkills[i], 12) != 0 ||
      std::strncmp(s_data->fullNames[i], s_data->storedNames[i], kNames) != 0)
    return 1;
  for (int k = 0; k < 8; k++)
    if (*detail(p, k) != s_data->storedDetails[i][k])
      return 1;
  return 0;
}

static int anyChanged()
{
  for (int i = 0; s_data && i < s_data->count; i++)
    if (fesc07_isPlayerChanged(i))
      return 1;
  return 0;
}

void fesc07_storeChanges()
{
  for (int i = 0; s_data && i < s_data->count; i++) {
    if (!fesc07_isPlayerChanged(i))
      continue;
    PlayerInfo &p = s_data->players[i];
    std::memset(p.name, 0, sizeof p.name);
    // Zeroed first and cut to the field's size: a shorter name leaves no remains of the old one,
    // and a name that fills the field gets no end character from this copy.
    std::memcpy(p.name, s_data->fullNames[i], std::min<size_t>(std::strlen(s_data->fullNames[i]), sizeof p.name));
    p.p53 = 0;
    KQDBstorePlayer(&p, s_data->ids[i]);
    // The stored name becomes the new baseline, so it no longer counts as a change by itself.
    std::memcpy(s_data->storedNames[i], s_data->fullNames[i], kNames);
  }
}

void fesc07_applyLists()
{
  // a locked player's lists are shaded and take nothing
  if (!haveCurrent() || s_data->locked)
    return;
  // Reads the lists by the meaning of the current page. They must already be filled for this page
  // and this player, or the rows would be written into the wrong fields.
  PlayerInfo &p = cur();
  if (s_data->page == PAGE_SKILLS) {
    for (int k = 0; k < 8; k++)
      if (const FEobj *o = valueList(k))
        p.skill[pageSkills()[k]] = uint8_t(std::clamp(rowOf(o), 0, kSkillRows - 1));
    return;
  }
  std::snprintf(s_data->fullNames[s_data->current], kNames, "%s", s_data->typed);
  std::memset(p.name, 0, sizeof p.name);
  std::memcpy(p.name, s_data->typed, std::min<size_t>(std::strlen(s_data->typed), sizeof p.name));
  p.p53 = 0;
  for (int k = 0; k < 8; k++)
    if (const FEobj *o = valueList(k)) {
      // The list's own row count is the limit, not kDetailRows, because a large stored value may
      // have widened it. An empty list is treated as having one row, which keeps the upper bound
      // at 0.
      const int row = std::clamp(rowOf(o), 0, std::max(int(o->itemCount), 1) - 1);
      *detail(p, k) = uint8_t(k == 0 ? row + 1 : row);
    }
  // p14 can't stay set while p18 is 0. The list is refilled as well, or its old row would be
  // written back on the next call.
  if (p.p18 == 0 && p.p14 != 0) {
    p.p14 = 0;
    fillNumbers(valueList(2), 0, kDetailRows[2]);
  }
}

void fesc07_updatePoints()
{
  if (!haveCurrent())
    return;
  const PlayerInfo &p = cur();
  int used = 0;
  for (int k = 0; k < 8; k++) {
    const FEobj *o = valueList(k);
    // On the skills page the rows themselves are summed, so the points follow a list before it is
    // applied; elsewhere the record is used. With a skillSum of 40 and 43 used the result is -3,
    // which overBudget then refuses.
    used += s_data->page == PAGE_SKILLS && o ? rowOf(o) : p.skill[pageSkills()[k]];
  }
  for (int k = 0; k < 4; k++)
    used += p.skill[offSkills()[k]];
  s_data->points = int(p.skillSum) - used;
  std::snprintf(s_data->pointsText, sizeof s_data->pointsText, "%d", int(s_data->points));
  setLabel(get("tx03"), s_data->pointsText);
}

void fesc07_checkLock(int i)
{
  if (!s_data)
    return;
  s_data->locked = 0;
  int newlyChanged = 0;
  // Players already in the edited-players table take no new entry and don't count. With room for
  // three, the third new change locks the remaining unchanged players outside the table, while
  // those three stay editable.
  for (int j = 0; j < s_data->count; j++)
    if (fesc07_isPlayerChanged(j) && !inEditTable(s_data->ids[j]))
      newlyChanged++;
  // Room for 50 or more can't be used up by a squad of at most 50, so the limit is ignored then.
  if (s_data->room < FESC07_MAXPLAYERS && newlyChanged == s_data->room) {
    // Shows the message once on reaching the limit, not on each further pick; falling below the
    // limit arms it again.
    if (!s_data->boxShown) {
      FESCGLOB_open_ok_box(FE4CC("MSG5"), 2214);
      s_data->boxShown = 1;
    }
    if (i >= 0 && i < s_data->count && !fesc07_isPlayerChanged(i) && !inEditTable(s_data->ids[i]))
      s_data->locked = 1;
  } else {
    s_data->boxShown = 0;
  }
  fesc07_showLock();
}

void fesc07_showLock()
{
  if (!s_data)
    return;
  const int alpha = s_data->locked ? 128 : 255;
  for (int k = 0; k < 8; k++)
    setAlpha(valueList(k), alpha);
  if (FEobj *o = get("BN03"); FEPADisNetworkGame())
    setAlpha(o, 128);
  else if (visible(o))
    setAlpha(o, alpha);
  // Alpha 0 is how the pages hide an object, so a hidden list is skipped; shading it would make it
  // appear.
  if (FEobj *o = get("bp03"); visible(o))
    setAlpha(o, alpha);
}

void fesc07_showDetailsPage()
{
  if (!s_data)
    return;
  // Set before the rest because setLabels chooses its texts by the page. The lists still hold the
  // other page's rows until they are refilled below, so fesc07_applyLists must not run in between.
  s_data->page = PAGE_DETAILS;
  setLabels(421, 420);
  setAlpha("BN03", 255);
  setAlpha("bp03", 255);
  setAlpha("tx03", 0);
  setAlpha("tr03", 0);
  setAlpha("CE09", 0);
  for (int k = 0; k < 8; k++)
    setAlpha(valueList(k), 255);
  for (int k = 0; k < 8; k++)
    setAlpha(FEOBJgetById(FEUTILmakeId("tx", 10 + k)), 255);
  fillDetailsLists();
  fillPositionList();
  fesc07_showLock();
}

void fesc07_showSkillsPage()
{
  if (!s_data)
    return;
  s_data->page = PAGE_SKILLS;
  setLabels(431, 430);
  setAlpha("tx03", 255);
  setAlpha("tr03", 255);
  setAlpha("BN03", 0);
  setAlpha("bp03", 0);
  setAlpha("CE09", 0);
  for (int k = 0; k < 8; k++)
    setAlpha(valueList(k), 255);
  for (int k = 0; k < 8; k++)
    setAlpha(FEOBJgetById(FEUTILmakeId("tx", 10 + k)), 255);
  fillSkillsLists();
  fesc07_showLock();
  // Comes after the fill, as the points are summed from the rows on this page.
  fesc07_updatePoints();
}

void fesc07_hidePlayerPage()
{
  for (const char *id : {"BN03", "bp03", "tx03", "tr03", "tx51"})
    setAlpha(id, 0);
  for (int k = 0; k < 8; k++) {
    setAlpha(valueList(k), 0);
    setAlpha(FEOBJgetById(FEUTILmakeId("tx", 10 + k)), 0);
  }
}

void fesc07_padEdit(uint32_t held)
{
  // The upper half of the word holds the buttons that act here, one step for each press.
  const uint32_t pressed = held >> 16;
  char *t = s_data->typed;
  const int at = FEEDITgetCursor();
  const int length = int(std::strlen(t));
  if (pressed & 0x3) {
    const int d = (pressed & 0x1) ? -1 : 1;
    // At the end of the text the search starts from 'A' and steps before testing, so bit 0x2 tries
    // 'B' first.
    int c = at < length ? uint8_t(t[at]) : 'A';
    // on to the next allowed character in that direction
    for (int guard = 0; guard < 256; guard++) {
      c = (c + d + 256) % 256;
      if (c && FEEDITisAllowedChar(c))
        break;
    }
    // The last place that can be written is 17, which leaves the buffer's nineteenth byte for the
    // end character.
    if (at < kTyped - 1 && FEEDITisAllowedChar(c)) {
      t[at] = char(c);
      if (at >= length)
        t[at + 1] = 0;
    }
  }
  if ((pressed & 0x4) && at > 0) {
    FEEDITsetCursor(at - 1);
    FESYSqueueSound(1, 100);
  }
  // The length is taken again because the step above may just have appended a character, and the
  // cursor may then move past it.
  if ((pressed & 0x8) && at < int(std::strlen(t))) {
    FEEDITsetCursor(at + 1);
    FESYSqueueSound(1, 100);
  }
  auto fromPad = [](uint32_t bit) {
    const int type = FEEDITgetButtonPadType(bit);
    return type != -1 && type != 1;
  };
  if ((pressed & 64) && fromPad(64))
    fesc07_confirmName();
  else if ((pressed & 128) && fromPad(128))
    fesc07_cancelName();
}

void fesc07_keyEdit(uint32_t held)
{
  if (!s_data || !s_data->nameEntry)
    return;
  const uint32_t pressed = held >> 16;
  auto fromPad = [](uint32_t bit) {
    const int type = FEEDITgetButtonPadType(bit);
    return type != -1 && type != 1;
  };
  uint8_t c = FEEDITgetChar();
  const int at = FEEDITgetCursor();
  // This button repeats the character under the cursor; at the end of the text there is none, and
  // 0 does nothing.
  if ((pressed & 16) && fromPad(16))
    c = uint8_t(at < int(std::strlen(s_data->typed)) ? s_data->typed[at] : 0);
  if ((pressed & 32) && fromPad(32))
    c = 7;
  // FEEDITinsert is passed only the length, so a character chosen by a pad button has to be made
  // the pending one first.
  FEEDITsetChar(c);
  switch (c) {
  case 0:
  case 10:
    break;
  case 7:
  case 8:
    FEEDITdelete(c == 7);
    FESYSqueueSound(1, 100);
    break;
  case 13:
    fesc07_confirmName();
    break;
  case 27:
    fesc07_cancelName();
    break;
  default:
    // The width is tested before inserting: a text 249 wide still takes one more character, one of
    // 250 doesn't.
    if (FEEDITisAllowedChar(c) && typedWidth() < kNameWidth) {
      FEEDITinsert(int(std::strlen(s_data->typed)));
      FESYSqueueSound(1, 100);
    }
    break;
  }
  // Marks the character as used; left pending, it would be handled again in the next frame.
  FEEDITsetChar(0);
}

void fesc07_confirmName()
{
  if (!s_data || !s_data->nameEntry)
    return;
  if (const HiddenSquad *hidden = TEAMDBfindHiddenSquad(s_data->typed)) {
    // Stops at the shorter of the two squads or at the first null name. Eleven hidden names in a
    // squad of 16 rename players 0 to 10 and leave the other five alone.
    const int n = std::min<int>(hidden->count, s_data->count);
    for (int i = 0; i < n && hidden->names[i]; i++) {
      std::snprintf(s_data->fullNames[i], kNames, "%.*s", FESC07_NAME, hidden->names[i]);
      setShortName(i, s_data->fullNames[i]);
    }
    // the typing buffer is the current player's name on the details page
    if (haveCurrent())
      std::snprintf(s_data->typed, sizeof s_data->typed, "%s", s_data->fullNames[s_data->current]);
  } else if (haveCurrent()) {
    std::snprintf(s_data->fullNames[s_data->current], kNames, "%s", s_data->typed);
    setShortName(s_data->current, s_data->typed);
  }
  endNameEntry(3);
}

void fesc07_cancelName()
{
  if (!s_data || !s_data->nameEntry)
    return;
  if (haveCurrent())
    std::snprintf(s_data->typed, sizeof s_data->typed, "%s", s_data->fullNames[s_data->current]);
  endNameEntry(2);
}

const Fesc07State *fesc07_state()
{
  if (!s_data)
    return nullptr;
  // The result lives in the screen's block: a later call overwrites it, and it is gone once the
  // screen is destroyed. Its typed member points at the live buffer, so that text changes without
  // a new call.
  Fesc07State &st = s_data->state;
  st = {s_data->count, s_data->current, s_data->page,     s_data->points,
        s_data->keeper, s_data->locked, s_data->room,     s_data->nameEntry,
        s_data->stored, s_data->typed};
  return &st;
}

const PlayerInfo *fesc07_player(int i) { return s_data && i >= 0 && i < s_data->count ? &s_data->players[i] : nullptr; }
const char *fesc07_fullName(int i) { return s_data && i >= 0 && i < s_data->count ? s_data->fullNames[i] : nullptr; }
const char *fesc07_shortName(int i) { return s_data && i >= 0 && i < s_data->count ? s_data->shortNames[i] : nullptr; }

static intptr_t charHook(void *context, void *window, uint32_t message, uintptr_t wparam, intptr_t lparam,
                         intptr_t *result)
{
  return FEEDIThook(context, window, message, wparam, lparam, result);
}

int32_t SC07_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  // The cases below use s_data without testing it and rely on this check.
  if (message != FEMSG_INIT_SCREEN && !s_data)
    return 0;
  switch (message) {
  case FEMSG_INIT_SCREEN:
    if (!s_numbers)
      s_numbers = static_cast<uint16_t *>(MEM_alloc("numdata", int32_t(kNumbers * sizeof(uint16_t)), MEM_defaultflags));
    if (!s_data)
      s_data = static_cast<Sc07Data *>(MEM_alloc("SC07data", int32_t(sizeof(Sc07Data)), MEM_defaultflags));
    if (!s_data || !s_numbers)
      return 0;
    std::memset(s_data, 0, sizeof *s_data);
    opening();
    return 0;
  case FEMSG_POST_INIT_SCREEN:
    GRAPH_setmsghandler(kCharMessage, charHook);
    return 0;
  case FEMSG_EXIT_SCREEN:
    FEPLAYERclose();
    GRAPH_setmsghandler(kCharMessage, nullptr);
    return 0;
  case FEMSG_PRE_EXIT:
    return s_data->goBack ? 1 : 0;
  case FEMSG_DESTROY_SCREEN:
    if (s_data->nameEntry)
      FEEDITclose();
    // The text ids are kept in s_data, so they are given back before the block is freed.
    removeTexts();
    MEM_free(s_data);
    s_data = nullptr;
    if (s_numbers)
      MEM_free(s_numbers);
    s_numbers = nullptr;
    return 0;
  case FEMSG_TICK_SCREEN: {
    if (s_data->goBack) {
      // Cleared first so that one request leaves once. A reply of 1 to the start message means
      // leaving was refused, as when over budget, and the screen stays open.
      s_data->goBack = 0;
      if (FEMSGsend(screen ? screen : FESYSgetScreen(), FEMSG_START_GOTO, 0) != 1)
        FESYSgotoLastPushedScreen();
      return 0;
    }
    if (FEobj *viewer = get("tr00")) {
      if (viewer->display)
        DISPOBJinvalidate(viewer->display);
      if (DISPOBJisTextureMode())
        viewer->alpha = 255;
    }
    // The rows are applied before the side rows and the viewer are updated, so both show this
    // frame's values.
    fesc07_applyLists();
    showSideRows();
    if (haveCurrent()) {
      FEPLAYERsetView(s_data->view);
      FEPLAYERsetLook(&s_data->team, &cur());
    }
    setNavigation();
    fesc07_updatePoints();
    if (s_data->nameEntry) {
      FEBOXtick();
      FEEDITnoteButtonPads();
      const uint32_t held = FESYSgetLastPadButtons();
      fesc07_padEdit(held);
      // The pad may just have confirmed or cancelled the entry, so the flag is read again before
      // the keyboard and the marker get their turn.
      if (s_data->nameEntry)
        fesc07_keyEdit(held);
      if (s_data->nameEntry)
        placeCursorMarker();
    }
    return 0;
  }
  case FEMSG_BACK:
    // Returning 1 holds the user here while the question is open. Button 0 of that box then leaves
    // without storing.
    if (!s_data->stored && anyChanged()) {
      FESCGLOB_open_two_button_box(FE4CC("MSG0"), 2017);
      return 1;
    }
    return 0;
  case FEMSG_SELECT:
    if (is(argument, "BN00")) {
      if (overBudget()) {
        refuseOverBudget();
        if (FEobj *o = get("BN00"))
          o->flags |= FEF_NOTSELECTABLE;
        return 0;
      }
      fesc07_showDetailsPage();
      if (FEobj *o = get("BN00"))
        o->flags |= FEF_STAYSELECTED;
      if (FEobj *o = get("BN01"))
        o->flags &= ~(FEF_SELECTED | FEF_STAYSELECTED);
    } else if (is(argument, "BN01")) {
      fesc07_showSkillsPage();
      if (FEobj *o = get("BN01"))
        o->flags |= FEF_STAYSELECTED;
      if (FEobj *o = get("BN00"))
        o->flags &= ~(FEF_SELECTED | FEF_STAYSELECTED);
    } else if (s_data->page == PAGE_DETAILS && is(argument, "BP10")) {
      s_data->view = 2;
    } else if (s_data->page == PAGE_DETAILS && is(argument, "BP11")) {
      s_data->view = 0;
    } else if (s_data->page == PAGE_DETAILS && FEUTILnormaliseId(argument) > FEUTILnormaliseId(FE4CC("BP11")) &&
               FEUTILnormaliseId(argument) <= FEUTILnormaliseId(FE4CC("BP17"))) {
      s_data->view = 1;
    } else if (is(argument, "BP03")) {
      // The name button is hidden while the position list is open and shown again when the list
      // closes.
      setAlpha("BN03", 0);
    }
    return 0;
  case FEMSG_UNSELECT:
    for (int k = 0; k < 8; k++)
      if (const FEobj *o = valueList(k); o && FEUTILnormaliseId(o->id) == FEUTILnormaliseId(argument)) {
        // Applied before showInfo, so the labels show the value just chosen.
        fesc07_applyLists();
        showInfo();
        if (s_data->view == 2)
          s_data->view = 0;
      }
    return 0;
  case FEMSG_CHANGE_SCREEN:
    if (is(argument, "BN02")) {
      if (overBudget()) {
        refuseOverBudget();
        return 0;
      }
      fesc07_hidePlayerPage();
      setAlpha("CE09", 255);
      FESYSsetHilite(FE4CC("BF40"));
    } else if (is(argument, "BN03")) {
      if (!s_data->locked && !FEPADisNetworkGame())
        startNameEntry();
    }
    return 0;
  case FEMSG_LIST_OPENED:
    // Remembers where the shirt list starts; stepShirt takes its direction from this row.
    if (s_data->page == PAGE_DETAILS && is(argument, "BP10"))
      s_data->shirtRow = rowOf(valueList(0));
    return 0;
  case FEMSG_LIST_CHANGED:
    if (s_data->page == PAGE_DETAILS && is(argument, "BP10") && !s_data->locked)
      stepShirt(valueList(0), rowOf(valueList(0)));
    else if (s_data->page == PAGE_DETAILS && is(argument, "BP14"))
      setAlpha(valueList(2), rowOf(valueList(4)) != 0 ? 255 : 128);
    showSideRows();
    fesc07_applyLists();
    return 0;
  case FEMSG_LIST_PICK: {
    FEobj *list = get("BF40");
    const FEobj *row = FEOBJfindById(argument);
    // The pick may name the list itself or one of its rows; other objects are ignored.
    if (!list || !row || (row != list && !FEOBJlistHasRow(list, row)))
      return 0;
    const int entry = row->value;
    if (entry < 0 || entry >= s_data->count)
      return 0;
    const int picked = s_data->order[entry];
    if (picked != s_data->current) {
      // The lists and the lock still belong to the old player here, so his values are saved before
      // current moves on. Picking the same player again skips this and refills the lists from his
      // record.
      fesc07_applyLists();
      s_data->current = picked;
      setKeeper();
      fesc07_checkLock(picked);
    }
    // The typed name and the lists must both be the new player's before the next tick applies
    // them; otherwise he would take over the old player's values.
    prepareEntry();
    showInfo();
    showPlayerPage();
    if (FEobj *open = FEOBJgetOpenList())
      FEOBJsetButtonListState(open, 0);
    FEMSGsend(screen ? screen : FESYSgetScreen(), FEMSG_HILITE_CHANGED, FE4CC("BN02"));
    fillPositionList();
    return 0;
  }
  case FEMSG_LIST_CLOSED:
    if (is(argument, "BP03") && haveCurrent()) {
      if (!s_data->locked) {
        const int row = std::clamp(rowOf(get("bp03")), 0, 9);
        // Row 2, for example, passes 3 from kRowValue to the column lookup. As rows stand for
        // whole sets of groups, closing the list can move a player to his row's one value even if
        // the row wasn't changed.
        cur().position = uint8_t(FESCGLOB_get_position_column(kRowValue[row]));
      }
      setAlpha("BN03", 255);
      // A change to or from code 0 swaps the skill set, so the flag is renewed at once.
      setKeeper();
      showInfo();
    }
    return 0;
  case FEMSG_BOX_BUTTON0:
    if (FEobj *o = get("BN00"))
      o->flags &= ~FEF_NOTSELECTABLE;
    // The name box and the over-budget message share this id, so closing either one ends up here.
    if (argument == FE4CC("MSG3")) {
      s_data->nameEntry = 0;
      FESYSenableInput();
    } else if (argument == FE4CC("MSG0")) {
      FESYSgotoLastPushedScreen();
    }
    return 0;
  case FEMSG_CURVE_BUTTON:
    if (argument == 12) {
      if (anyChanged())
        fesc07_storeChanges();
      const FEscreen *s = screen ? screen : FESYSgetScreen();
      // Leaving waits for the next tick and happens only when the previous screen was SC90;
      // otherwise the changes are just stored.
      if (s && std::strncmp(s->previousId, "SC90", 4) == 0)
        s_data->goBack = 1;
    }
    return 0;
  case FEMSG_START_GOTO:
    if (overBudget()) {
      refuseOverBudget();
      return 1;
    }
    if (anyChanged()) {
      fesc07_storeChanges();
      // Back goes by this flag instead of asking again, since storing renews just the name
      // baselines and other edits still compare as changed.
      s_data->stored = 1;
    }
    return 0;
  default:
    return 0;
  }
}
