// The highlight slot lists; see the header.
#include "pc/source/fe/fesc80slots.h"

#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/cmn/sort.h"
#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/fe/fesc90.h"
#include "pc/source/match/record.h"
#include "pc/source/present/caption.h"
#include "pc/source/present/hilitefile.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/text.h"
#include "pc/source/data/fetm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Builds a scrollable list of highlights from stored file headers. Creation loads the headers,
// drops those that fail the check, copies the rest into slots, pads with empty slots up to the row
// count, sorts the automatic kinds and shows the first page. Scrolling then only changes
// firstShown and rewrites the row texts, while the lookup functions turn a row's object id back
// into a slot or file number. The manager owns its slots, its id array and the title texts it
// added, so each one created has to be destroyed.
constexpr const char *kManagerTag = "SC80_LSHILITE_SLOT_MANAGER_DEF";
constexpr const char *kSlotTag = "SC80_LSHILITE_SLOT_DEF";
constexpr const char *kIdsTag = "pSlotManager->pDescriptionTextIDs";

// Header fields the lists read.
enum {
  OFF_SORT_A = 4,
  OFF_SORT_B = 6,
  OFF_NUMBER = 12,
  OFF_TITLE = 20,
  OFF_TEAM0 = 52,
  OFF_TEAM1 = 84,
  OFF_TEAM_ID0 = 116,
  OFF_TEAM_ID1 = 120,
  OFF_DAY = 196,
  OFF_MONTH = 197,
  OFF_CITY = 202,
  OFF_KIND = 204,
  OFF_MINUTE = 208,
  OFF_SECOND = 210,
  OFF_TEAM = 212,
  OFF_EVENT = 220,
  NAME_BYTES = 32,
  EVENT_BYTES = 20,
};

// The description text of an automatic highlight by its event kind.
const uint16_t kKindTexts[6] = {780, 648, 910, 527, 932, 172};
constexpr uint16_t kEmptyText = 256;

// The header is a plain byte block, so values are copied out instead of being read through a cast
// pointer.
uint32_t u32(const uint8_t *h, int at)
{
  uint32_t v;
  std::memcpy(&v, h + at, 4);
  return v;
}
int32_t i32(const uint8_t *h, int at) { return int32_t(u32(h, at)); }
uint16_t u16(const uint8_t *h, int at)
{
  uint16_t v;
  std::memcpy(&v, h + at, 2);
  return v;
}
// True if a zero byte lies within the n bytes of the field. str() has no length limit of its own,
// so this has to hold before a name is used as text.
bool terminated(const uint8_t *h, int at, int n) { return std::memchr(h + at, 0, size_t(n)) != nullptr; }
const char *str(const uint8_t *h, int at) { return reinterpret_cast<const char *>(h + at); }

bool knownTeam(uint32_t id)
{
  if (id >= 0xFFFF)
    return false;
  // Without the database loaded only the range can be judged.
  const KqdbTable *t = KQDBtable(KQDB_TEAMS);
  if (!t || !t->records)
    return true;
  return KQDBteamIndex(int(id)) >= 0;
}

// An id of 0 stands for a part the caller did not give, so optional columns and bars are skipped
// without a lookup.
FEobj *find(uint32_t id) { return id ? FEOBJfindById(id) : nullptr; }

// Writes one cell: the object is the column's id moved on by the row. A null text blanks the cell
// and also resets its text id. A missing object is passed over.
void showText(uint32_t columnId, int row, const char *text)
{
  FEobj *o = find(fesc90_offsetObjectId(columnId, row));
  if (!o)
    return;
  FEOBJclearText(o);
  if (text) {
    o->text = text;
  } else {
    o->textId = 0;
    o->text = "";
  }
}

// Used slots first, in time order (sort keys, then the minute and second of
// the event, then the file number); empty slots after them.
int compareSlots(const void *a, const void *b)
{
  const auto &x = *static_cast<const LsHighlightSlot *>(a);
  const auto &y = *static_cast<const LsHighlightSlot *>(b);
  // The empty flag is compared before any key, because an empty slot's header is all zeros and
  // would otherwise sort to the front.
  const bool ex = x.flags & SLOTLIST_EMPTY, ey = y.flags & SLOTLIST_EMPTY;
  if (ex != ey)
    return ex ? 1 : -1;
  if (ex)
    return 0;
  // Keys are compared in turn as unsigned values, with no subtraction that could wrap. With equal
  // sort keys, 12:45 comes before 13:05, and the file number settles a full tie.
  const uint32_t kx[5] = {u16(x.header, OFF_SORT_A), u16(x.header, OFF_SORT_B), u16(x.header, OFF_MINUTE),
                          u16(x.header, OFF_SECOND), u32(x.header, OFF_NUMBER)};
  const uint32_t ky[5] = {u16(y.header, OFF_SORT_A), u16(y.header, OFF_SORT_B), u16(y.header, OFF_MINUTE),
                          u16(y.header, OFF_SECOND), u32(y.header, OFF_NUMBER)};
  for (int i = 0; i < 5; i++)
    if (kx[i] != ky[i])
      return kx[i] < ky[i] ? -1 : 1;
  return 0;
}

// The header filter receives nothing but the header, so build() leaves the wanted type here before
// loading.
int s_filterType;
// Kinds 0 to 2 pass for the goal list and kind 3 for the card list; other list types keep whatever
// is loaded.
int keepByKind(const uint8_t *header)
{
  const int32_t kind = i32(header, OFF_KIND);
  if (s_filterType == SLOTLIST_AUTO_GOALS)
    return kind >= 0 && kind <= 2;
  if (s_filterType == SLOTLIST_AUTO_CARDS)
    return kind == 3;
  return 1;
}

// The day and month are added to text numbers: day 12 takes text 492, and the zero-based month 0
// takes text 331. Relies on fesc80_checkHeader having bounded both and checked the names. Texts
// too long for the slot are cut off by snprintf.
void fillManual(LsHighlightSlot &s)
{
  const uint8_t *h = s.header;
  std::snprintf(s.dateText, sizeof s.dateText, "%s %s", TEXTget(480 + h[OFF_DAY]), TEXTget(331 + h[OFF_MONTH]));
  std::snprintf(s.matchText, sizeof s.matchText, "%s %s %s", str(h, OFF_TEAM0), TEXTget(6), str(h, OFF_TEAM1));
}

// Fills the texts of one automatic highlight. The kind indexes a table of six without a test here,
// so the header must already have passed fesc80_checkHeader. The two counters belong to build()
// and move on by one for each goal or card that takes its minute from a log.
void fillAutomatic(LsHighlightSlot &s, int *nextGoal, int *nextCard)
{
  const uint8_t *h = s.header;
  const int32_t kind = i32(h, OFF_KIND);
  s.eventText = str(h, OFF_EVENT);
  s.teamName = i32(h, OFF_TEAM) == 0 ? str(h, OFF_TEAM0) : str(h, OFF_TEAM1);
  s.descriptionText = kKindTexts[kind];
  // In game mode 3 the minute column is left blank, and the log counters do not move.
  if (FETMglobals()->gameMode == 3) {
    std::snprintf(s.minuteText, sizeof s.minuteText, " ");
    return;
  }
  // The header's minute is the fallback, kept outside a running match and when the log has no
  // entry left.
  int minute = u16(h, OFF_MINUTE);
  // In a running match the minute comes from the match's own logs, in the
  // order the slots were made.
  if (FESYSisBackEnd()) {
    // The nth goal slot takes the nth goal log entry, and likewise for cards, so slots must be
    // filled before they are sorted. The counts are capped at the log's size to stay inside the
    // array. A scaled time of 2730 gives minute 45.
    const MatchRecord *r = MatchRecord_get();
    if (kind <= 2 && *nextGoal < std::min<int>(r->goalCount, GOAL_LOG_MAX))
      minute = int(Caption_scaleMatchTime(r->goalLog[(*nextGoal)++].time) / 60);
    else if (kind == 3 && *nextCard < std::min<int>(r->cardCount, CARD_LOG_MAX))
      minute = int(Caption_scaleMatchTime(r->cardLog[(*nextCard)++].time) / 60);
  }
  std::snprintf(s.minuteText, sizeof s.minuteText, "%d %s", minute, TEXTget(534));
}

// Makes a manager from the settings in init and returns null if memory runs out. The numbered
// steps depend on their order: the headers stay allocated until they are copied, and the sort
// comes before the id array, whose entries must match the slots by index.
LsHighlightSlotManager *build(LsHighlightSlotManager init)
{
  auto *m = static_cast<LsHighlightSlotManager *>(MEM_alloc(kManagerTag, sizeof(LsHighlightSlotManager), MEM_FROMTOP));
  if (!m)
    return nullptr;
  *m = init;
  // Bounds the caller's numbers first, since the slot count and the allocations are derived from
  // them.
  m->capacity = std::clamp<int32_t>(m->capacity, 0, HLT_FILES);
  m->rows = std::clamp(m->rows, 0, 99);

  // 1. The stored headers of the kind.
  s_filterType = m->type;
  int read = 0;
  // The automatic lists read another set of files than the manual one, and a filter is passed just
  // for the goal and card lists.
  uint8_t *headers = Highlight_loadAllHeaders(&read, m->type != SLOTLIST_MANUAL ? 1 : 0,
                                              m->type >= SLOTLIST_AUTO_GOALS ? keepByKind : nullptr);
  // With no header block the count is forced to 0, which gives a list of empty rows.
  if (!headers)
    read = 0;
  // Headers whose values lie outside what the lists can show are left out.
  std::vector<const uint8_t *> kept;
  // kept holds pointers into the header block, not copies. Rejected headers do not use up
  // capacity, so later ones can still fill it.
  for (int i = 0; i < read && int(kept.size()) < m->capacity; i++) {
    const uint8_t *h = headers + size_t(i) * HLT_HEADER_BYTES;
    const std::string why = fesc80_checkHeader(h, m->type);
    if (why.empty()) {
      kept.push_back(h);
      continue;
    }
    char path[128];
    const uint32_t n = u32(h, OFF_NUMBER);
    // The path serves the message alone; if none can be formed for the number, the reason is
    // printed without it.
    if (m->type != SLOTLIST_MANUAL ? Highlight_autoFilePath(int(n), path, sizeof path)
                                   : Highlight_filePath(int(n), path, sizeof path))
      PRINT_printf(PRINT_CH_FILE, "%s: the highlight is not listed: %s\n", path, why.c_str());
    else
      PRINT_printf(PRINT_CH_FILE, "a highlight file is not listed: %s\n", why.c_str());
  }
  // Settles the slot count below. With 6 rows, 2 stored highlights give 6 slots, 4 of them empty.
  // In a manual list of mode SLOTLIST_ALL with capacity 100, 8 stored give 9, the last being free
  // for a new one, while 100 stored give 100.
  m->storedCount = int32_t(kept.size());

  // 2. The slot count.
  if (m->storedCount < m->rows)
    m->slotCount = m->rows;
  else
    m->slotCount = m->storedCount +
                   (m->type == SLOTLIST_MANUAL && m->mode == SLOTLIST_ALL && m->storedCount < m->capacity ? 1 : 0);

  // 3. The slots and the id array.
  const size_t n = size_t(std::max(m->slotCount, 1));
  // n is at least 1, so a list with no rows and no highlights still asks for a block of real size.
  m->slots = static_cast<LsHighlightSlot *>(MEM_alloc(kSlotTag, int32_t(n * sizeof(LsHighlightSlot)), MEM_FROMTOP));
  m->descriptionTextIds = static_cast<uint16_t *>(MEM_alloc(kIdsTag, int32_t(n * sizeof(uint16_t)), MEM_FROMTOP));
  if (!m->slots || !m->descriptionTextIds) {
    if (headers)
      MEM_free(headers);
    fesc80_destroySlotManager(m, 0);
    return nullptr;
  }
  // A used slot keeps the flags of 0 set here; an empty one keeps null text pointers and a zero
  // header.
  std::memset(m->slots, 0, n * sizeof(LsHighlightSlot));
  std::memset(m->descriptionTextIds, 0, n * sizeof(uint16_t));
  int nextGoal = 0, nextCard = 0;
  for (int k = 0; k < m->slotCount; k++) {
    LsHighlightSlot &s = m->slots[k];
    if (k < m->storedCount) {
      // The slot gets its own copy of the header, and its texts are made from that copy, so the
      // loaded block can be freed afterwards.
      std::memcpy(s.header, kept[size_t(k)], HLT_HEADER_BYTES);
      if (m->type == SLOTLIST_MANUAL)
        fillManual(s);
      else
        fillAutomatic(s, &nextGoal, &nextCard);
      continue;
    }
    // In the SLOTLIST_ALL case just the first empty slot is marked free: with 2 stored and 6
    // slots, slot 2 is free and 3 to 5 are not. A used-only list has no free slot.
    s.flags = SLOTLIST_EMPTY;
    if (m->mode == SLOTLIST_USED_ONLY)
      s.flags |= SLOTLIST_OTHER;
    else
      s.flags |= k == m->storedCount ? SLOTLIST_FREE : SLOTLIST_OTHER;
    s.descriptionText = kEmptyText;
  }

  // 4. Free the headers; the automatic kinds in time order.
  if (headers)
    MEM_free(headers);
  // Whole slots are moved, headers included. A manual list keeps the order in which its headers
  // were loaded.
  if (m->type != SLOTLIST_MANUAL && m->slotCount > 1)
    SORT_quick(m->slots, size_t(m->slotCount), sizeof(LsHighlightSlot), compareSlots);
  // The pointers of the playlist kinds point into the headers, which moved.
  if (m->type != SLOTLIST_MANUAL)
    for (int k = 0; k < m->slotCount; k++) {
      LsHighlightSlot &s = m->slots[k];
      // Empty slots have no text pointers to set again.
      if (s.flags & SLOTLIST_EMPTY)
        continue;
      s.eventText = str(s.header, OFF_EVENT);
      s.teamName = i32(s.header, OFF_TEAM) == 0 ? str(s.header, OFF_TEAM0) : str(s.header, OFF_TEAM1);
    }

  // 5. The id array: a saved highlight's entry is its title.
  for (int k = 0; k < m->slotCount; k++) {
    LsHighlightSlot &s = m->slots[k];
    // The title becomes a text of its own with a new id, which fesc80_destroySlotManager removes
    // again.
    if (m->type == SLOTLIST_MANUAL && !(s.flags & SLOTLIST_EMPTY))
      s.descriptionText = uint16_t(TEXTaddString(str(s.header, OFF_TITLE)));
    m->descriptionTextIds[k] = s.descriptionText;
  }

  // 6. The scroll bar and its knob "SL" + the bar's digits.
  FEobj *bar = find(m->scrollBarId);
  // The knob takes the bar's number: bar SB00 has knob SL00.
  FEobj *knob = m->scrollBarId ? find(FEUTILmakeId("SL", FEUTILidNumber(m->scrollBarId))) : nullptr;
  if (bar && m->slotCount > m->rows) {
    // One position for each possible top slot: 9 slots in 6 rows give 4 positions, 0 to 3. When
    // everything fits, the bar and knob are hidden instead.
    FEOBJinitSlider(bar, m->slotCount - m->rows + 1, 0);
    bar->alpha = 255;
    if (knob)
      knob->alpha = 255;
  } else {
    if (bar)
      bar->alpha = 0;
    if (knob)
      knob->alpha = 0;
  }

  // 7. The rows from the first slot.
  fesc80_showSlots(m, 0);
  return m;
}

} // namespace

// Returns an empty string for a header the list can show, otherwise the reason for leaving it out.
// The fill functions index tables and read strings on the strength of these checks, so a new field
// used there needs its check here.
std::string fesc80_checkHeader(const uint8_t *h, int type)
{
  // The unsigned comparison also turns away numbers that would be negative as signed ones.
  if (u32(h, OFF_NUMBER) >= uint32_t(HLT_FILES))
    return "the file number " + std::to_string(u32(h, OFF_NUMBER)) + " is outside 0-99";
  if (!terminated(h, OFF_TITLE, NAME_BYTES) || !terminated(h, OFF_TEAM0, NAME_BYTES) ||
      !terminated(h, OFF_TEAM1, NAME_BYTES))
    return "a title or team name is not terminated";
  // Both teams are needed, since choosing a highlight sets up a match between them.
  for (int t = 0; t < 2; t++)
    if (!knownTeam(u32(h, t ? OFF_TEAM_ID1 : OFF_TEAM_ID0)))
      return "team " + std::to_string(u32(h, t ? OFF_TEAM_ID1 : OFF_TEAM_ID0)) + " is not a team of the database";
  if (h[OFF_DAY] > 31)
    return "the day " + std::to_string(h[OFF_DAY]) + " is outside 0-31";
  if (h[OFF_MONTH] > 11)
    return "the month " + std::to_string(h[OFF_MONTH]) + " is outside 0-11";
  if (h[OFF_CITY] >= 88)
    return "the city " + std::to_string(h[OFF_CITY]) + " is outside 0-87";
  // The kind and event text are read for automatic highlights alone, so a manual one is not
  // refused over them.
  if (type != SLOTLIST_MANUAL) {
    const int32_t kind = i32(h, OFF_KIND);
    if (kind < 0 || kind > 5)
      return "the event kind " + std::to_string(kind) + " is outside 0-5";
    if (!terminated(h, OFF_EVENT, EVENT_BYTES))
      return "the event text is not terminated";
  }
  return "";
}

LsHighlightSlotManager *fesc80_createSlotManager(int capacity, int rows, uint32_t listId, uint32_t scrollBarId,
                                                 uint32_t firstTextId, uint32_t secondTextId, int mode)
{
  // Ids not set here stay 0, which find() treats as absent.
  LsHighlightSlotManager init{};
  init.capacity = capacity;
  init.rows = rows;
  init.listId = listId;
  init.scrollBarId = scrollBarId;
  init.firstTextId = firstTextId;
  init.secondTextId = secondTextId;
  init.mode = mode;
  init.type = SLOTLIST_MANUAL;
  return build(init);
}

LsHighlightSlotManager *fesc80_createSlotManagerFull(int capacity, int rows, uint32_t listId, uint32_t scrollBarId,
                                                     uint32_t eventTextId, uint32_t minuteTextId,
                                                     uint32_t teamTextId, uint32_t fourthId, int mode, int type)
{
  LsHighlightSlotManager init{};
  init.capacity = capacity;
  init.rows = rows;
  init.listId = listId;
  init.scrollBarId = scrollBarId;
  init.eventTextId = eventTextId;
  init.minuteTextId = minuteTextId;
  init.teamTextId = teamTextId;
  init.fourthId = fourthId;
  init.mode = mode;
  // An out-of-range type is moved to the nearest of 1 to 3 rather than refused.
  init.type = std::clamp(type, 1, 3);
  return build(init);
}

// Accepts null and a manager whose arrays were not both allocated. The title texts go first, since
// their ids are read from the slots, and the manager itself goes last.
void fesc80_destroySlotManager(LsHighlightSlotManager *m, int clearRows)
{
  if (!m)
    return;
  // Manual titles were added as new texts and are given back here. The automatic kinds use fixed
  // text ids, which must stay.
  if (m->slots && m->type == SLOTLIST_MANUAL)
    for (int k = 0; k < m->slotCount; k++)
      if (!(m->slots[k].flags & SLOTLIST_EMPTY) && m->slots[k].descriptionText)
        TEXTremoveString(m->slots[k].descriptionText);
  // Blanks the rows on request, for a caller whose screen stays open after the list is gone.
  if (clearRows)
    for (int r = 0; r < m->rows; r++) {
      if (m->type == SLOTLIST_MANUAL) {
        showText(m->firstTextId, r, nullptr);
        showText(m->secondTextId, r, nullptr);
      } else {
        showText(m->eventTextId, r, nullptr);
        showText(m->minuteTextId, r, nullptr);
        showText(m->teamTextId, r, nullptr);
        if (FEobj *o = find(fesc90_offsetObjectId(m->fourthId, r)))
          o->alpha = 0;
      }
    }
  if (m->descriptionTextIds)
    MEM_free(m->descriptionTextIds);
  if (m->slots)
    MEM_free(m->slots);
  MEM_free(m);
}

// Shows the page that starts at slot t, moving t into the range of slots. A top slot near the end
// is allowed: with 9 slots and 6 rows, t = 7 shows slots 7 and 8 and blanks the other four rows.
void fesc80_showSlots(LsHighlightSlotManager *m, int t)
{
  if (!m)
    return;
  t = std::clamp(t, 0, std::max(0, m->slotCount - 1));
  m->firstShown = t;
  for (int i = 0; i < m->rows; i++) {
    const int k = t + i;
    // Null past the last slot, so such a row is blanked just like an empty slot.
    const LsHighlightSlot *s = k < m->slotCount ? &m->slots[k] : nullptr;
    const bool used = s && !(s->flags & SLOTLIST_EMPTY);
    if (m->type == SLOTLIST_MANUAL) {
      showText(m->firstTextId, i, used ? s->dateText : nullptr);
      showText(m->secondTextId, i, used ? s->matchText : nullptr);
    } else {
      showText(m->eventTextId, i, used ? s->eventText : nullptr);
      showText(m->teamTextId, i, used ? s->teamName : nullptr);
      showText(m->minuteTextId, i, used ? s->minuteText : nullptr);
      // The fourth object is hidden on each row, used or not.
      if (FEobj *o = find(fesc90_offsetObjectId(m->fourthId, i)))
        o->alpha = 0;
    }
  }
  if (FEobj *list = find(m->listId)) {
    list->flags |= FELIST_ROWRELEASE;
    // The list gets the ids of all slots with t as its value, not just the visible page.
    FEOBJfillList(list, t, m->slotCount, m->descriptionTextIds, 1);
    list->flags |= FELIST_CLAMPED;
  }
  // Brings the bar along when the scrolling came from the list. The bar was set up under this same
  // condition.
  if (m->slotCount > m->rows)
    if (FEobj *bar = find(m->scrollBarId))
      FEOBJsetSliderValue(bar, t);
}

// Turns a row's object id into a slot index by adding the top slot: row 2 with slot 5 on top is
// slot 7. Only the row is checked, so the result may lie past the last slot and callers compare it
// with slotCount before reading.
int fesc80_slotIndexAt(const LsHighlightSlotManager *m, uint32_t objectId)
{
  if (!m || !m->listId)
    return -1;
  const int row = FEUTILidNumber(objectId);
  if (row < 0 || row >= m->rows)
    return -1;
  return row + m->firstShown;
}

// Gives the file number stored in the header, which differs from the slot index once files are
// missing or sorted. Empty slots and rows outside the list give -1.
int fesc80_slotHighlightAt(const LsHighlightSlotManager *m, uint32_t objectId)
{
  const int k = fesc80_slotIndexAt(m, objectId);
  if (k < 0 || k >= m->slotCount || (m->slots[k].flags & SLOTLIST_EMPTY))
    return -1;
  return int(u32(m->slots[k].header, OFF_NUMBER));
}

int fesc80_slotUsableAt(const LsHighlightSlotManager *m, uint32_t objectId)
{
  const int k = fesc80_slotIndexAt(m, objectId);
  if (k < 0)
    return 0;
  // A used-only list accepts rows with a highlight. In the other mode a row of the list is usable
  // whatever its slot holds, so empty ones can be picked too.
  if (m->mode == SLOTLIST_USED_ONLY)
    return k < m->slotCount && !(m->slots[k].flags & SLOTLIST_EMPTY) ? 1 : 0;
  return 1;
}

// Answers the list and slider messages for a screen: true means *reply is set and the screen
// should return it, false leaves *reply untouched. A null manager is accepted, as messages may
// come before one exists.
bool fesc80_slotListMessage(LsHighlightSlotManager *m, uint32_t message, uint32_t argument, int32_t *reply)
{
  switch (message) {
  case FEMSG_INIT_LIST:
    *reply = 9;
    return true;
  case FEMSG_INIT_SLIDER:
    *reply = 4;
    return true;
  case FEMSG_SLIDER_CHANGED:
  case FEMSG_LIST_CHANGED:
    // Scrolling answers to the fixed ids SB00 and BF00; a change in another list or slider is
    // taken with reply 0 and moves nothing.
    if (m && argument == (message == FEMSG_SLIDER_CHANGED ? FE4CC("SB00") : FE4CC("BF00")))
      fesc80_showSlots(m, FEOBJgetValue(FEOBJfindById(argument)));
    *reply = 0;
    return true;
  case FEMSG_LIST_PICK:
    *reply = m && fesc80_slotUsableAt(m, argument) ? 10 : 0;
    return true;
  default:
    return false;
  }
}

int fesc80_getSlotCount(const LsHighlightSlotManager *m) { return m ? m->slotCount : 0; }
int fesc80_getStoredCount(const LsHighlightSlotManager *m) { return m ? m->storedCount : 0; }
// Null for an index outside the slots or a null manager. An empty slot is still returned, so its
// flags need a look before its header is used.
LsHighlightSlot *fesc80_getSlot(LsHighlightSlotManager *m, int i)
{
  return m && i >= 0 && i < m->slotCount ? &m->slots[i] : nullptr;
}
