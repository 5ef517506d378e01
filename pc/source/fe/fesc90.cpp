// Shared screen-handler routines and the team information screen; see the
// header.
#include "pc/source/fe/fesc90.h"

#include "mosk/cmn/mem.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdblist.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/teamsetup.h"
#include "pc/source/data/tourn.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/fe3d_standin.h"
#include "pc/source/fe/feh2h.h"
#include "pc/source/fe/feplayer.h"
#include "pc/source/fe/fesc90map.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/fesys_standin.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

// Provides helpers that set text, numbers and percentages on screen objects, and runs a list of
// teams or players with sorting, a detail panel and a map or player viewer. SC90_handler turns
// messages into calls on one InfoBoxManager held by s_sc90. A change of kind goes through
// fesc90_setKind to fesc90_fill, which rebuilds the rows, and on through fesc90_goTo to
// fesc90_showRows and fesc90_select. The screen state is created on init, its manager on
// post-init, and both are freed on destroy; a separate saved selection survives that, so the list
// can be restored on return.
uint32_t fesc90_makeObjectId(uint32_t id, int n)
{
  const char prefix[2] = {char(id & 0xFF), char((id >> 8) & 0xFF)};
  return FEUTILmakeId(prefix, n);
}

uint32_t fesc90_offsetObjectId(uint32_t id, int delta)
{
  // The number stays within 0 to 99: 98 moved by 5 gives 99, and 0 moved by -1 stays 0.
  return fesc90_makeObjectId(id, std::clamp(FEUTILidNumber(id) + delta, 0, 99));
}

// Clears the number and percent marks left by an earlier value. The object gets the pointer
// itself, so the string must outlive its display.
void fesc90_setString(FEobj *object, const char *string)
{
  object->flags &= ~(FEF_NUMBER | FEF_PERCENT);
  object->text = string;
}

void fesc90_setTextId(FEobj *object, int textId)
{
  // Drops any earlier string, so that the text id is what the object carries.
  fesc90_setString(object, nullptr);
  object->textId = uint16_t(textId);
}

// The value travels in the field otherwise used for text ids, and the flag tells the two apart. It
// is cut to 16 bits: 70000 would become 4464.
void fesc90_setNumber(FEobj *object, int value)
{
  object->flags = (object->flags & ~FEF_PERCENT) | FEF_NUMBER;
  object->text = nullptr;
  object->textId = uint16_t(value);
}

void fesc90_setPercent(FEobj *object, int value)
{
  object->flags = (object->flags & ~FEF_NUMBER) | FEF_PERCENT;
  object->text = nullptr;
  object->textId = uint16_t(value);
}

namespace {
int asciiUpper(uint8_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
} // namespace

// Compares without regard to ASCII case, after folding the first character of both names. The
// folding is done in place and undone before returning, so both arguments must be writable
// buffers, not literals.
int fesc90_compareNames(char *a, char *b)
{
  const char keepA = a[0], keepB = b[0];
  a[0] = char(KQDBfoldChar(uint8_t(keepA)));
  b[0] = char(KQDBfoldChar(uint8_t(keepB)));
  int result = 0;
  for (int i = 0;; i++) {
    const int ca = asciiUpper(uint8_t(a[i])), cb = asciiUpper(uint8_t(b[i]));
    if (ca != cb) {
      result = ca - cb;
      break;
    }
    if (ca == 0)
      break;
  }
  a[0] = keepA;
  b[0] = keepB;
  return result;
}

// ---------------------------------------------------------------------------
// The team information screen


namespace {

constexpr uint32_t kRowList = FE4CC("BF00");
constexpr uint32_t kKindList = FE4CC("BP00");
enum {
  kCompetition = 76, // the national teams
  kNationalities = 175,
  kKindTeams = 0,
  kKindSquad = 1,
  kKindAll = 2,
  // Lies outside the valid kinds and sorts, 0 to 2, so it can mean "not chosen yet".
  kUnset = 4,
  kColumnAlpha = 110, // the value columns' panels, as the layout gives them
};

// A copy of what the screen needs from a team definition, since openScreen frees the shared
// definitions after loading.
struct TeamInfoDef {
  char name[32];
  uint16_t teamId;
  uint16_t nationality;
};

struct Sc90Data {
  int gameMode;
  int championship;
  int startTeam, startPlayer;
  int userNameText;
  char userName[14];
  InfoBoxManager *manager;
  MapData map;
  TeamInfo shownTeam;
  PlayerInfo shownPlayer;
  // Alpha that TR00 gets back whenever a player list is shown.
  int viewerOpacity;
  uint16_t *nationTeams; // national team of each nationality code
  TeamInfoDef *defs;
  int defCount;
  // Text ids matching defs by index, with room for 256.
  uint16_t *defTexts;
  int restoredKind, restoredSort;
  // Used as a switch: when not null, addTeamRow takes championship goals. It is set for the length
  // of one fill, and its contents are not read.
  const int32_t *goalTable;
};
Sc90Data *s_sc90;

// The list state kept for the way back from the squad editor.
struct {
  // Static, so it outlives s_sc90. Team and player 0 with kind and sort unset mean nothing is
  // saved.
  int team, player, kind = kUnset, sort = kUnset;
} s_saved;

// The founding year of each country's football association, as years after
// 1800, by flag number (the last entry, "no flag", has none).
constexpr uint8_t kFounded[53] = {
    104, 93,  95,  113, 100, 104, 89,  106, 119, 104, 108, 100, 97,  63,  80,  111, 76,  122, 104, 97,  102,
    73,  108, 91,  112, 96,  111, 119, 104, 93,  97,  119, 110, 102, 109, 104, 113, 108, 114, 95,  102, 100,
    93,  112, 107, 100, 116, 117, 121, 98,  105, 63,  0};

FEobj *obj(const char *id) { return FEOBJfindById(FE4CC(id)); }
FEobj *numbered(const char *prefix, int n) { return FEOBJfindById(FEUTILmakeId(prefix, n)); }

void clear(FEobj *o)
{
  if (o)
    fesc90_setString(o, " ");
}
void clearId(const char *id) { clear(obj(id)); }
void showText(const char *id, int textId)
{
  if (FEobj *o = obj(id))
    fesc90_setTextId(o, textId);
}
void showNumber(const char *id, int value)
{
  if (FEobj *o = obj(id))
    fesc90_setNumber(o, value);
}
void setAlpha(const char *id, int alpha)
{
  if (FEobj *o = obj(id))
    o->alpha = uint16_t(alpha);
}

// True for the two lists whose rows are players; rowId then gives a player id and otherwise a team
// id.
int playerKind(const InfoBoxManager *m) { return m->kind == kKindSquad || m->kind == kKindAll; }

// Gives 0 for a code outside the table, for a nationality with no loaded team and while the screen
// is closed.
int nationTeam(int nationality)
{
  return s_sc90 && s_sc90->nationTeams && nationality >= 0 && nationality < kNationalities
             ? s_sc90->nationTeams[nationality]
             : 0;
}

int findTeamIndex(int team)
{
  if (!s_sc90)
    return -1;
  for (int i = 0; i < s_sc90->defCount; i++)
    if (s_sc90->defs[i].teamId == team)
      return i;
  return -1;
}

int nationText(int team)
{
  const int i = findTeamIndex(team);
  return i >= 0 && s_sc90->defTexts ? s_sc90->defTexts[i] : 0;
}

void copyName(char *dest, size_t size, const char *src, size_t max)
{
  std::memset(dest, 0, size);
  // At most size - 1 bytes are copied into a zeroed buffer, so the result is always terminated,
  // even when the source is longer.
  std::memcpy(dest, src, strnlen(src, std::min(max, size - 1)));
}

// Goals of a national team in the played fixtures of stage 0, or its
// database value when that is higher.
int32_t championshipGoals(int team)
{
  // Static, so the function is not reentrant; the next call overwrites it.
  static TeamInfo info;
  int goals = 0;
  if (Cup *t = FETMcup())
    for (int g = 0; g < TOURNgetGroupCount(t, 0); g++)
      for (int i = 0; i < TOURNgetGroupFixtureCount(t, 0, g); i++) {
        const CupFixture *f = TOURNgetGroupFixture(t, 0, g, i);
        // Adds the goals of the side the team played on: a 3-1 fixture gives 3 to the home team, 1
        // to the away team and 0 to others.
        if (f && f->played)
          goals += f->home == team ? f->homeGoals : f->away == team ? f->awayGoals : 0;
      }
  const int db = KQDBgetTeam(&info, team) ? info.goals : 0;
  return std::max(goals, db);
}

InfoRow *newRow(InfoBoxManager *m)
{
  // A full list refuses further rows, so callers have to handle null. Rows beyond the capacity are
  // simply missing.
  if (m->count >= m->capacity)
    return nullptr;
  InfoRow *r = &m->rows[m->count++];
  *r = InfoRow{};
  return r;
}

void addHeaderRow(InfoBoxManager *m, int textId)
{
  if (InfoRow *r = newRow(m)) {
    // Row flags are bits: 1 marks a header, 2 a name registered as a text, 4 the extra row for a
    // chosen player outside the ranking.
    r->flags = 1;
    const char *t = TEXTget(textId);
    copyName(r->name, sizeof r->name, t ? t : "", 19);
  }
}

void addPlayerRow(InfoBoxManager *m, int playerId, int index)
{
  static PlayerInfo p;
  // Looked up before a row is taken, so an unknown player leaves no empty row behind.
  if (!KQDBgetPlayer(&p, playerId, 1))
    return;
  InfoRow *r = newRow(m);
  if (!r)
    return;
  copyName(r->name, sizeof r->name, FESCGLOB_get_short_player_name(&p), 19);
  // Players get the national team of their nationality, which picks the flag shown and the team
  // opened from this row.
  r->teamId = uint16_t(nationTeam(p.nationality));
  r->index = uint16_t(index);
  PlayerStatus st{};
  KQDBgetPlayerStats(&st, playerId);
  r->statistic = st.goals;
  r->first = st.red;
  r->second = st.yellow;
  r->playerId = uint32_t(playerId);
  r->group = uint8_t(FESCGLOB_get_position_group(p.position));
  const int skills[3] = {p.skill[0], p.skill[4], p.skill[6]};
  // Turns a skill into a percentage on a scale where 6 is full: 3 gives 50, 5 gives 83, and
  // anything above 6 is held at 100.
  for (int k = 0; k < 3; k++)
    r->attributes[k] = uint8_t(std::min(100, skills[k] * 1000 / 60));
  r->status = uint8_t(fesc90_statusText(&st));
}

void addTeamRow(InfoBoxManager *m, int team, int index)
{
  static TeamInfo t;
  if (!KQDBgetTeam(&t, team))
    return;
  InfoRow *r = newRow(m);
  if (!r)
    return;
  copyName(r->name, sizeof r->name, t.fullName, 19);
  r->teamId = uint16_t(team);
  r->index = uint16_t(index);
  // Uses the same source as the sort order, so the number shown agrees with the row's position.
  r->statistic = uint16_t(s_sc90->goalTable ? championshipGoals(team) : t.goals);
  int red = 0, yellow = 0;
  for (int i = 0; i < t.squadCount && i < 50; i++) {
    // Zeroed for each player, so one player's cards cannot carry over to the next.
    PlayerStatus st{};
    KQDBgetPlayerStats(&st, t.squad[i]);
    red += st.red;
    yellow += st.yellow;
  }
  r->first = uint16_t(red);
  r->second = uint16_t(yellow);
  r->year = uint16_t(fesc90_foundationYear(team));
  r->rank = uint8_t(FESCGLOB_get_team_rank(team));
  copyName(r->shortName, sizeof r->shortName, t.middleName, 13);
  const int user = FETMglobals()->userTeams[0];
  if (s_sc90->championship && team != user) {
    const int a = FESCGLOB_get_team_index(user), b = FESCGLOB_get_team_index(team);
    // Both teams need an index from 0 to 50, and the two must differ, before the record of their
    // last meeting is looked up.
    if (a >= 0 && b >= 0 && a < 51 && b < 51 && a != b) {
      const uint32_t w = FEH2HlastMeeting(a, b);
      r->met = 1;
      r->metYear = uint8_t(w & 0x7F);
      if (r->metYear != FEH2H_NEVER_MET) {
        // The record holds the two scores without saying whose they are; bit 7 settles it. Scores
        // 1 and 3 with bit 7 set give goals[0] = 1 for the row's team and goals[1] = 3 for the
        // user's. In a draw both are equal and the bit does not matter.
        const int x = int(w >> 8 & 0xF), y = int(w >> 12 & 0xF);
        const int high = std::max(x, y), low = std::min(x, y);
        // bit 7: the user's team won
        r->goals[0] = uint8_t(w & 0x80 ? low : high);
        r->goals[1] = uint8_t(w & 0x80 ? high : low);
      }
    }
  }
}

// Lists a squad by groups under headers, using the order KQDBbuildSquadList produces. Empty groups
// get no header, and at most 30 players are added.
void addSquadRows(InfoBoxManager *m, int team)
{
  static TeamInfo t;
  static TeamSetup setup;
  if (!KQDBgetTeam(&t, team))
    return;
  TEAMDBbuildTeamSetup(&setup, team, 0);
  KqdbSquadList list{};
  KQDBbuildSquadList(&t, &setup, &list);
  const int counts[5] = {list.lineUp, list.substitutes, list.reserves, list.further, list.unavailable};
  const int headers[5] = {21, 8, 880, 881, 882};
  // The ids of all groups follow one another in one array, so at runs on across groups: after a
  // line-up of 11, the substitutes start at ids[11].
  int at = 0, index = 0;
  for (int g = 0; g < 5; g++) {
    if (counts[g] > 0)
      addHeaderRow(m, headers[g]);
    for (int i = 0; i < counts[g] && at < 30; i++, at++)
      addPlayerRow(m, list.ids[at], index++);
  }
}

// The key of a row for the runs of equal rows the tie-break orders.
bool sameKey(const InfoBoxManager *m, const InfoRow &a, const InfoRow &b)
{
  // In the grouped squad view all players compare equal here, so each stretch between headers
  // becomes one run and is put in name order.
  if (m->kind == kKindSquad && m->sort == 0)
    return true;
  return m->sort == 1 ? a.statistic == b.statistic : a.first == b.first && a.second == b.second;
}

int compareRows(const InfoBoxManager *m, const InfoRow &a, const InfoRow &b)
{
  if (m->kind == kKindTeams)
    return std::strcmp(a.name, b.name);
  // A leading initial ("J. ") is not part of the order.
  auto strip = [](const char *n) { return std::isalpha(uint8_t(n[0])) && n[1] == '.' && n[2] == ' ' ? n + 3 : n; };
  // Copies are needed because fesc90_compareNames writes into its arguments for a moment.
  char x[20], y[20];
  std::snprintf(x, sizeof x, "%s", strip(a.name));
  std::snprintf(y, sizeof y, "%s", strip(b.name));
  if (const int c = fesc90_compareNames(x, y))
    return c;
  // With equal surnames the first letter of the full name decides, so "A. Smith" comes before "B.
  // Smith".
  return int(KQDBfoldChar(uint8_t(a.name[0]))) - int(KQDBfoldChar(uint8_t(b.name[0])));
}

// Orders rows with equal values by name. With goals 5, 3, 3, 1 the two middle rows are compared
// and the outer ones stay in place.
void tieSort(InfoBoxManager *m)
{
  // Outside the squad view, sort 0 keeps the order in which the rows were added.
  if (m->sort == 0 && m->kind != kKindSquad)
    return;
  for (int i = 0; i < m->count;) {
    // The mask 5 covers headers and the extra player row; they keep their places and end a run.
    if (m->rows[i].flags & 5) {
      i++;
      continue;
    }
    int j = i + 1;
    while (j < m->count && !(m->rows[j].flags & 5) && sameKey(m, m->rows[i], m->rows[j]))
      j++;
    std::stable_sort(m->rows + i, m->rows + j,
                     [m](const InfoRow &a, const InfoRow &b) { return compareRows(m, a, b) < 0; });
    i = j;
  }
}

// Replaces the indexes given while adding rows with positions after the tie-break. Headers are
// skipped, so they use up no place number.
void renumber(InfoBoxManager *m)
{
  int index = 0;
  for (int i = 0; i < m->count; i++)
    if (!(m->rows[i].flags & 1))
      m->rows[i].index = uint16_t(index++);
}

void dropRowTexts(InfoBoxManager *m)
{
  // Relies on texts[i] still belonging to rows[i], so it must run before the rows are overwritten
  // or reordered. Flag 2 tells whether there is an id to release.
  for (int i = 0; i < m->count; i++)
    if (m->rows[i].flags & 2)
      TEXTremoveString(m->texts[i]);
  m->count = 0;
}

// Gives a manager with both arrays or null; when one allocation fails, the parts already obtained
// are released.
InfoBoxManager *newManager(int teamRows)
{
  auto *m = static_cast<InfoBoxManager *>(MEM_alloc("_SC90_INFO_BOX_MANAGER_DEF", sizeof(InfoBoxManager), 16));
  if (!m)
    return nullptr;
  *m = InfoBoxManager{};
  m->rows = static_cast<InfoRow *>(MEM_alloc("pInfoBoxManager->pBoxData", SC90_CAPACITY * sizeof(InfoRow), 16));
  m->texts = static_cast<uint16_t *>(
      MEM_alloc("pInfoBoxManager->pTextStringIDInfoBoxes", SC90_CAPACITY * sizeof(uint16_t), 16));
  if (!m->rows || !m->texts) {
    if (m->rows)
      MEM_free(m->rows);
    if (m->texts)
      MEM_free(m->texts);
    MEM_free(m);
    return nullptr;
  }
  m->capacity = SC90_CAPACITY;
  m->visible = SC90_ROWS;
  m->teamRows = teamRows;
  m->sort = kUnset;
  // Starting unset makes the first fesc90_setKind count as a change; it returns early when the
  // kind stays the same.
  m->kind = kUnset;
  m->chosen = -1;
  return m;
}

void freeManager(InfoBoxManager *m)
{
  if (!m)
    return;
  // Needs both arrays, so it comes before they are freed.
  dropRowTexts(m);
  MEM_free(m->rows);
  MEM_free(m->texts);
  MEM_free(m);
}

void setVisibleRows(InfoBoxManager *m, int rows)
{
  m->visible = rows;
  FEobj *list = FEOBJfindById(kRowList);
  if (list) {
    list->visibleRows = uint16_t(rows);
    FEOBJsetListRows(list, rows);
  }
  if (FEobj *down = obj("AD00")) {
    // The down arrow sits 6 units below the last row in use, and is hidden when the list is
    // shorter than the full number of rows.
    if (FEobj *last = numbered("BF", rows - 1))
      down->y = int16_t(last->y + last->height + 6);
    down->alpha = rows < SC90_ROWS ? 0 : 255;
  }
}

void showSortButtons(int sort)
{
  for (int b = 0; b < 3; b++) {
    const uint32_t id = FEUTILmakeId("BN", b);
    if (FEobj *o = FEOBJfindById(id)) {
      if (b == sort)
        o->flags |= FEF_SELECTED;
      else
        o->flags &= ~uint32_t(FEF_SELECTED);
    }
  }
  // Dimmed for the all-players list, where fesc90_fill answers sort 0 with the goals order.
  if (s_sc90 && s_sc90->championship && s_sc90->manager)
    setAlpha("BN00", s_sc90->manager->kind == kKindAll ? 127 : 255);
}

void showSortCaption(int sort)
{
  // The two column heads belong to the card sort, the one sort that shows two values per row.
  setAlpha("CD00", sort == 2 ? 255 : 0);
  setAlpha("CD01", sort == 2 ? 255 : 0);
  showText("TX53", sort == 0 ? 864 : sort == 1 ? 526 : 865);
}

void showKindList(int kind)
{
  static uint16_t texts[3] = {861, 862, 863};
  FEobj *list = FEOBJfindById(kKindList);
  if (!list || !s_sc90)
    return;
  // The all-players kind is offered in a championship only. Without it a kind of 2 is shown as
  // entry 1, the last one there is.
  const int rows = s_sc90->championship ? 3 : 2;
  list->flags |= FELIST_CLAMPED;
  FEOBJfillList(list, std::min(kind, rows - 1), rows, texts, 1);
}

void showMapOrViewer(int kind)
{
  if (!s_sc90)
    return;
  const bool teams = kind == kKindTeams;
  fesc90_showMap(&s_sc90->map, teams ? 255 : 0);
  for (const char *id : {"BN03", "BLU1", "BLU2"})
    setAlpha(id, teams ? 0 : 255);
  setAlpha("TR00", teams ? 0 : s_sc90->viewerOpacity);
  // Moving right from row 4 or below leads to BN03 in the player lists. For teams BN03 is hidden,
  // so those rows lead to BN02 like the others.
  for (int n = 0; n < SC90_ROWS; n++)
    if (FEobj *row = numbered("BF", n))
      row->linkRight = FE4CC(!teams && n >= 4 ? "BN03" : "BN02");
}

// Fills the detail panel from the selected row. A header or null blanks it and hides the flag;
// otherwise the same objects are relabelled for a player or a team, so each branch also has to
// clear what the other one leaves behind.
void showInfo(InfoBoxManager *m, const InfoRow *row)
{
  static const char *const values[] = {"TX10", "TX11", "TX12", "TX13", "TX14", "TY10", "TY11",
                                       "TY12", "TY13", "TY14", "TX20", "TX21", "TY20", "TY21", "TX52"};
  if (!row || (row->flags & 1)) {
    setAlpha("FL00", 0);
    clearId("TX51");
    for (const char *id : values)
      clearId(id);
    return;
  }
  if (FEobj *flag = obj("FL00")) {
    FESCGLOB_set_flag(flag, row->teamId);
    flag->alpha = 255;
  }
  if (FEobj *name = obj("TX51"))
    fesc90_setString(name, row->name);
  if (playerKind(m)) {
    static const int labels[5] = {886, 420, 11, 10, 9};
    static const uint16_t groupTexts[4] = {28, 34, 40, 42};
    for (int k = 0; k < 5; k++)
      showText(values[k], labels[k]);
    showText("TY10", nationText(row->teamId));
    // Four groups share one text: group 6 gives 6 / 4 = 1 and so text 34. Results above 3 use the
    // last text.
    showText("TY11", groupTexts[std::clamp(row->group / 4, 0, 3)]);
    for (int k = 0; k < 3; k++)
      if (FEobj *o = numbered("TY", 12 + k))
        fesc90_setPercent(o, row->attributes[k]);
    clearId("TX21");
    clearId("TY21");
    if (s_sc90->championship) {
      showText("TX20", 883);
      showText("TY20", row->status);
    } else {
      clearId("TX20");
      clearId("TY20");
    }
    clearId("TX52");
    // Loaded here so that the tick message can pass this team and player to the viewer.
    KQDBgetTeam(&s_sc90->shownTeam, row->teamId);
    KQDBgetPlayer(&s_sc90->shownPlayer, int(row->playerId), 1);
    FEPLAYERsetView(1);
    return;
  }
  showText("TX10", 866);
  showText("TX11", 5);
  clearId("TX12");
  clearId("TX13");
  clearId("TY12");
  clearId("TY13");
  showNumber("TY10", row->year);
  showNumber("TY11", row->rank);
  // met says a record was looked up, not that the teams have played; metYear can still be
  // FEH2H_NEVER_MET.
  if (row->met) {
    showText("TX14", 867);
    if (row->metYear == FEH2H_NEVER_MET)
      showText("TY14", 974);
    else
      showNumber("TY14", 1900 + row->metYear);
  } else {
    clearId("TX14");
    clearId("TY14");
  }
  if (row->met && row->metYear != FEH2H_NEVER_MET) {
    // The score is laid out as two lines: TX20 and TX21 for the row's team, TY20 and TY21 for the
    // user's.
    if (FEobj *o = obj("TX20"))
      fesc90_setString(o, row->shortName);
    showText("TY20", s_sc90->userNameText);
    showNumber("TX21", row->goals[0]);
    showNumber("TY21", row->goals[1]);
    showText("TX52", 119);
  } else {
    for (const char *id : {"TX20", "TY20", "TX21", "TY21", "TX52"})
      clearId(id);
  }
  FEPLAYERsetView(3);
}

// Headers give 0, which fesc90_goTo never searches for.
int rowId(const InfoBoxManager *m, const InfoRow &r)
{
  if (r.flags & 1)
    return 0;
  return playerKind(m) ? int(r.playerId) : r.teamId;
}

} // namespace

void fesc90_saveListState(int team, int player, int kind, int sort)
{
  s_saved.team = team;
  s_saved.player = player;
  s_saved.kind = kind;
  s_saved.sort = sort;
}

int fesc90_takeListState(int *team, int *player, int *kind, int *sort)
{
  // Team and player must both be nonzero and kind and sort within 0 to 2. The outputs are left
  // alone otherwise, and a valid state is not cleared here; openScreen does that.
  const bool valid = s_saved.team && s_saved.player && s_saved.kind >= 0 && s_saved.kind <= 2 &&
                     s_saved.sort >= 0 && s_saved.sort <= 2;
  if (!valid)
    return 0;
  *team = s_saved.team;
  *player = s_saved.player;
  *kind = s_saved.kind;
  *sort = s_saved.sort;
  return 1;
}

int fesc90_foundationYear(int teamId)
{
  const int flag = FESCGLOB_get_flag_number(teamId);
  // A flag number outside the table gives 1800, the same as an entry of 0.
  return 1800 + (flag >= 0 && flag < 53 ? kFounded[flag] : 0);
}

// Picks one text by priority: suspension, then injury, then an odd count of yellow cards. Three
// yellows give 54, two give 65.
int fesc90_statusText(const PlayerStatus *st)
{
  if (st->suspension)
    return 51;
  if (st->injury)
    return 52;
  if (st->yellow & 1)
    return 54;
  return 65;
}

InfoBoxManager *fesc90_manager() { return s_sc90 ? s_sc90->manager : nullptr; }
MapData *fesc90_map() { return s_sc90 ? &s_sc90->map : nullptr; }

// Rebuilds all rows for the manager's kind and the given sort, then returns to the chosen team or
// player. The caller sets kind and the chosen ids first.
void fesc90_fill(InfoBoxManager *m, int sort, int hilite)
{
  if (!m || !s_sc90)
    return;
  // The old names have to be released while count and flags still describe them.
  dropRowTexts(m);
  m->sort = sort;
  KqdbTable *players = KQDBtable(KQDB_PLAYERLIST);
  KqdbTable *teams = KQDBtable(KQDB_TEAMLIST);
  if (m->kind == kKindSquad) {
    if (sort == 0) {
      addSquadRows(m, m->chosenTeam);
    } else {
      KQDBlistTeamPlayers(m->chosenTeam);
      KQDBsortPlayerList(sort == 1 ? KQDB_SORT_GOALS : KQDB_SORT_CARDS);
      // numeric orders run from the end of the sorted list (highest first)
      const int n = players->count;
      for (int i = 0; i < n; i++)
        addPlayerRow(m, KQDBlistId(players, n - 1 - i), i);
    }
  } else if (m->kind == kKindAll) {
    KQDBlistCompetitionPlayers(kCompetition);
    KQDBsortPlayerList(sort == 2 ? KQDB_SORT_CARDS : KQDB_SORT_GOALS);
    const int n = players->count;
    // Keeps the chosen player in the list even when he is outside the first SC90_RANKED places: he
    // is then added below them and marked with flag 4.
    bool found = false;
    for (int i = 0; i < n && i < SC90_RANKED; i++) {
      const int id = KQDBlistId(players, n - 1 - i);
      found = found || id == m->chosenPlayer;
      addPlayerRow(m, id, i);
    }
    if (!found && m->chosenPlayer) {
      addPlayerRow(m, m->chosenPlayer, SC90_RANKED);
      if (m->count)
        m->rows[m->count - 1].flags |= 4;
    }
  } else {
    // In these modes the rows are the loaded team definitions in their own order, whatever sort is
    // asked for.
    const bool defsOnly = s_sc90->gameMode == 24 || (s_sc90->gameMode >= 6 && s_sc90->gameMode <= 15 && !s_sc90->championship);
    if (defsOnly) {
      for (int i = 0; i < s_sc90->defCount; i++)
        addTeamRow(m, s_sc90->defs[i].teamId, i);
    } else {
      KQDBlistCompetitionTeams(kCompetition);
      s_sc90->goalTable = nullptr;
      if (sort == 0) {
        KQDBsortIdList(teams, KQDB_SORT_NAME);
      } else if (sort == 1 && s_sc90->championship) {
        // Its address alone matters, as a non-null value for goalTable.
        static const int32_t marker = 1;
        s_sc90->goalTable = &marker;
        KQDBsortTeamListBy(championshipGoals);
      } else {
        KQDBsortIdList(teams, sort == 1 ? KQDB_SORT_TEAMGOALS : KQDB_SORT_TEAMCARDS);
      }
      const int n = teams->count;
      // Names run from the start of the sorted list, numbers from its end: with three teams the
      // places are 2, 1, 0.
      for (int i = 0; i < n; i++)
        addTeamRow(m, KQDBlistId(teams, sort == 0 ? i : n - 1 - i), i);
      KQDBclearTable(teams);
    }
  }
  // Ties are ordered before numbering, and texts are registered last, because texts[i] must match
  // rows[i] in the final order.
  tieSort(m);
  renumber(m);
  for (int i = 0; i < m->count; i++) {
    m->texts[i] = uint16_t(TEXTaddString(m->rows[i].name));
    if (m->texts[i])
      m->rows[i].flags |= 2;
  }
  s_sc90->goalTable = nullptr;
  showSortCaption(sort);
  showSortButtons(sort);
  fesc90_goTo(m, playerKind(m) ? m->chosenPlayer : m->chosenTeam, hilite);
}

// Draws one window of the list and sets first and shown, which fesc90_goTo and the handler use to
// turn a screen row into a row index.
void fesc90_showRows(InfoBoxManager *m, int first)
{
  if (!m)
    return;
  // Keeps the window full where possible: with 20 rows and 8 visible, first is at most 12; a list
  // shorter than the window starts at 0.
  first = std::clamp(first, 0, std::max(0, m->count - m->visible));
  m->first = first;
  m->shown = std::min(m->visible, m->count - first);
  // Goes over all row objects, not just those in use, so leftovers from a longer list are hidden.
  for (int n = 0; n < SC90_ROWS; n++) {
    for (const char *p : {"TX", "TY", "TZ"})
      if (FEobj *o = numbered(p, n))
        o->alpha = 0;
    FEobj *b = numbered("BF", n);
    if (!b)
      continue;
    b->alpha = 0;
    if (n >= m->shown)
      continue;
    const InfoRow &r = m->rows[first + n];
    b->alpha = 255;
    const bool header = r.flags & 1;
    // the header rows in the small face
    b->font = uint8_t(header ? 2 : 0);
    b->shape = FE4CC(header ? "wite" : "sele");
    // Headers cannot be selected. The flags are cleared again for other rows, because the same
    // objects are reused when the list scrolls.
    if (header)
      b->flags |= FEF_FADED | FEF_NOTSELECTABLE;
    else
      b->flags &= ~uint32_t(FEF_FADED | FEF_NOTSELECTABLE);
    if (header)
      continue;
    FEobj *tx = numbered("TX", n), *ty = numbered("TY", n), *tz = numbered("TZ", n);
    // Name order has no value to show, so the right-hand panel stays visible but blank.
    if (m->sort == 0) {
      if (tz) {
        tz->alpha = kColumnAlpha;
        fesc90_setString(tz, " ");
      }
      continue;
    }
    if (tx) {
      tx->alpha = kColumnAlpha;
      // Indexes start at 0, so the place shown is one higher.
      fesc90_setNumber(tx, r.index + 1);
    }
    if (m->sort == 1 && tz) {
      tz->alpha = kColumnAlpha;
      fesc90_setNumber(tz, r.statistic);
    } else if (m->sort == 2) {
      if (ty) {
        ty->alpha = kColumnAlpha;
        fesc90_setNumber(ty, r.first);
      }
      if (tz) {
        tz->alpha = kColumnAlpha;
        fesc90_setNumber(tz, r.second);
      }
    }
  }
  if (FEobj *list = FEOBJfindById(kRowList))
    FEOBJfillList(list, first, m->count, m->texts, 1);
}

// Makes a visible row the chosen one. The place counts from the first shown row, and one outside
// the list changes nothing. Moving the highlight is optional, since a highlight change is itself a
// reason for this call.
void fesc90_select(InfoBoxManager *m, int place, int hilite)
{
  if (!m || !s_sc90 || place < 0 || m->first + place >= m->count)
    return;
  m->chosen = m->first + place;
  m->chosenPlace = place;
  const InfoRow &r = m->rows[m->chosen];
  const int id = rowId(m, r);
  if (playerKind(m)) {
    m->chosenPlayer = id;
    // Players in this list come from different teams, so the chosen team follows the player. In
    // the squad list all rows belong to chosenTeam already.
    if (m->kind == kKindAll && id)
      m->chosenTeam = r.teamId;
  } else {
    m->chosenTeam = id;
    fesc90_showCountry(&s_sc90->map, id, m->busy);
  }
  showInfo(m, &r);
  if (hilite) {
    if (FEobj *list = FEOBJfindById(kRowList))
      FEOBJsetOpenList(list);
    FESYSsetHilite(FEUTILmakeId("BF", place));
  }
}

// Scrolls to the row with the given team or player id and selects it. An id of 0 or one not in the
// list leads to the top row that can be chosen.
void fesc90_goTo(InfoBoxManager *m, int value, int hilite)
{
  if (!m)
    return;
  int at = -1;
  for (int i = 0; i < m->count && at < 0; i++)
    if (value && rowId(m, m->rows[i]) == value)
      at = i;
  if (at < 0)
    at = m->kind == kKindSquad && m->sort == 0 ? 1 : 0;
  at = std::clamp(at, 0, std::max(0, m->count - 1));
  // A group's header stays in sight above its first player.
  const int top = at > 0 && (m->rows[at - 1].flags & 1) ? at - 1 : at;
  // With 30 rows, 8 visible and the target at 12 below a header at 11, first becomes 11 and the
  // player is at place 1. A target at 28 is held at first 22, place 6.
  const int first = std::clamp(top, 0, std::max(0, m->count - m->visible));
  fesc90_showRows(m, first);
  int place = at - m->first;
  // Steps over headers, in case the search ended on one.
  while (m->first + place < m->count && (m->rows[m->first + place].flags & 1))
    place++;
  fesc90_select(m, place, hilite);
}

// Changes between teams, one squad and all players, carrying the selection over. A value of 0
// means "use what is selected now"; asking for the current kind does nothing.
void fesc90_setKind(InfoBoxManager *m, int kind, int sort, int value, int hilite)
{
  if (!m || !s_sc90 || kind == m->kind)
    return;
  // While this is set, highlight messages are ignored, so changing the rows cannot alter the
  // selection halfway.
  m->busy = 1;
  // On the first fill there is no earlier selection to take a squad from, so the team found by
  // openScreen is used.
  if (m->count == 0 && kind != kKindTeams) {
    m->chosenTeam = s_sc90->startTeam;
    m->chosenPlayer = value;
  }
  // Comes before the fill, because scrolling depends on the number of visible rows.
  setVisibleRows(m, kind == kKindTeams ? m->teamRows : SC90_ROWS);
  const int old = m->kind;
  m->kind = kind;
  if (value) {
    if (playerKind(m))
      m->chosenPlayer = value;
    else
      m->chosenTeam = value;
  } else if (old == kKindAll && kind == kKindSquad && m->chosen >= 0 && m->chosen < m->count) {
    // The rows still hold the old list at this point, so the chosen player's own national team can
    // be read and its squad opened with him selected.
    m->chosenTeam = m->rows[m->chosen].teamId;
    m->chosenPlayer = int(m->rows[m->chosen].playerId);
  } else if (!(old == kKindSquad && kind == kKindAll)) {
    m->chosenPlayer = 0;
  }
  if (sort == kUnset)
    sort = m->sort == kUnset ? 0 : m->sort;
  fesc90_resetMap(&s_sc90->map);
  fesc90_fill(m, sort, hilite);
  showMapOrViewer(kind);
  m->busy = 0;
}

namespace {

void openScreen(FEscreen *screen)
{
  s_sc90 = static_cast<Sc90Data *>(MEM_alloc("_SC90_DATA_DEF", sizeof(Sc90Data), 16));
  if (!s_sc90)
    return;
  std::memset(static_cast<void *>(s_sc90), 0, sizeof *s_sc90);
  static const char *const keep[] = {"SC01", "SC02", "SC03", "SC04", "SC06", "SC07", "SC08",
                                     "SC09", "SC24", "SC25", "SC33", "SC72", "SC90"};
  bool kept = false;
  // Coming from one of these screens keeps the team management teams as they are; from elsewhere
  // they are set up afresh.
  for (const char *id : keep)
    kept = kept || (screen && std::strncmp(screen->previousId, id, 4) == 0);
  if (!kept)
    FESCGLOB_FE_init_team_management_teams(0);
  const FetmGlobals &g = *FETMglobals();
  s_sc90->gameMode = g.gameMode;
  // Besides mode 4 or 5, a user team other than 0xFFFF is required, because the comparisons with
  // other teams need one.
  s_sc90->championship = (g.gameMode == 4 || g.gameMode == 5) && g.userTeams[0] != 0xFFFF;
  FESCGLOB_load_team_defs(0);
  s_sc90->defCount = FESCGLOB_team_def_count();
  s_sc90->defs = static_cast<TeamInfoDef *>(
      MEM_alloc("_pSC90->pTeamInfoDefs", int32_t(std::max(1, s_sc90->defCount) * sizeof(TeamInfoDef)), 16));
  s_sc90->defTexts = static_cast<uint16_t *>(
      MEM_alloc("(FESC90) FESCGLOB TEXT IDS", 512, 16));
  for (int i = 0; s_sc90->defs && i < s_sc90->defCount; i++) {
    const TeamInfo *t = FESCGLOB_get_team_def_at(i);
    copyName(s_sc90->defs[i].name, sizeof s_sc90->defs[i].name, t->fullName, 31);
    s_sc90->defs[i].teamId = t->teamId;
    s_sc90->defs[i].nationality = t->countryCode;
  }
  // Names and ids have been copied by now; the code below uses the copies.
  FESCGLOB_free_team_defs();
  for (int i = 0; s_sc90->defs && s_sc90->defTexts && i < s_sc90->defCount && i < 256; i++)
    s_sc90->defTexts[i] = uint16_t(TEXTaddString(s_sc90->defs[i].name));

  int team = 0, player = 0, kind = 0, sort = 0;
  if (fesc90_takeListState(&team, &player, &kind, &sort)) {
    // Cleared once taken, so the saved selection applies to one return and not to later visits.
    fesc90_saveListState(0, 0, kUnset, kUnset);
  } else {
    team = s_sc90->championship ? g.userTeams[0] : FESCGLOB_get_team_management_team();
    player = 0;
    kind = sort = 0;
  }
  s_sc90->startTeam = team;
  s_sc90->startPlayer = player;
  s_sc90->restoredKind = kind;
  s_sc90->restoredSort = sort;

  static TeamInfo user;
  if (KQDBgetTeam(&user, g.userTeams[0]))
    copyName(s_sc90->userName, sizeof s_sc90->userName, user.middleName, 13);
  s_sc90->userNameText = TEXTaddString(s_sc90->userName);

  s_sc90->nationTeams = static_cast<uint16_t *>(
      MEM_alloc("_pSC90->pNationalityToTeamIDs", kNationalities * sizeof(uint16_t), 16));
  if (s_sc90->nationTeams) {
    std::memset(s_sc90->nationTeams, 0, kNationalities * sizeof(uint16_t));
    for (int i = 0; s_sc90->defs && i < s_sc90->defCount; i++)
      if (s_sc90->defs[i].nationality < kNationalities)
        s_sc90->nationTeams[s_sc90->defs[i].nationality] = s_sc90->defs[i].teamId;
  }
  FEobj *viewer = obj("TR00");
  s_sc90->viewerOpacity = FESYSisLinkedGame() && viewer ? viewer->alpha : 255;
  fesc90_initMap(&s_sc90->map);

  KQDBgetTeam(&s_sc90->shownTeam, team);
  if (!KQDBgetPlayer(&s_sc90->shownPlayer, s_sc90->shownTeam.squad[0], 1))
    s_sc90->shownPlayer = PlayerInfo{};
  FEPLAYERopen(&s_sc90->shownTeam, &s_sc90->shownPlayer);
}

// Releases what openScreen and the manager hold. It does nothing when the screen is not open, so
// the init message can call it first.
void closeScreen()
{
  if (!s_sc90)
    return;
  // The viewer was opened with pointers into s_sc90, so it is closed before that memory goes.
  FEPLAYERclose();
  if (s_sc90->nationTeams)
    MEM_free(s_sc90->nationTeams);
  freeManager(s_sc90->manager);
  if (s_sc90->defTexts) {
    for (int i = 0; i < s_sc90->defCount && i < 256; i++)
      TEXTremoveString(s_sc90->defTexts[i]);
    MEM_free(s_sc90->defTexts);
  }
  TEXTremoveString(s_sc90->userNameText);
  if (s_sc90->defs)
    MEM_free(s_sc90->defs);
  MEM_free(s_sc90);
  s_sc90 = nullptr;
}

// The place among the shown rows of a row object "BF" nn, -1 for none.
int rowPlace(uint32_t id)
{
  FEobj *list = FEOBJfindById(kRowList);
  FEobj *o = FEOBJfindById(id);
  // Also rules out objects that bear a fitting number but do not belong to the row list.
  if (!list || !o || (o != list && !FEOBJlistHasRow(list, o)))
    return -1;
  const int n = FEUTILidNumber(id);
  return n >= 0 && n < SC90_ROWS ? n : -1;
}

bool onKindList(uint32_t id)
{
  FEobj *list = FEOBJfindById(kKindList);
  FEobj *o = FEOBJfindById(id);
  return list && o && (o == list || FEOBJlistHasRow(list, o));
}

const InfoRow *chosenRow(const InfoBoxManager *m)
{
  return m && m->chosen >= 0 && m->chosen < m->count ? &m->rows[m->chosen] : nullptr;
}

} // namespace

int32_t SC90_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  // Null until the post-init message has built the manager, so the cases below test it before use.
  InfoBoxManager *m = s_sc90 ? s_sc90->manager : nullptr;
  switch (message) {
  case FEMSG_INIT_SCREEN:
    closeScreen();
    openScreen(screen);
    return 0;
  case FEMSG_POST_INIT_SCREEN: {
    if (!s_sc90)
      return 0;
    s_sc90->goalTable = nullptr;
    s_sc90->manager = newManager(s_sc90->gameMode == 24 ? 4 : SC90_ROWS);
    m = s_sc90->manager;
    if (!m)
      return 0;
    const int kind = s_sc90->restoredKind;
    // For the team list no value is passed; the call to fesc90_goTo further down picks the team.
    fesc90_setKind(m, kind, s_sc90->restoredSort, kind ? s_sc90->startPlayer : 0, 0);
    showKindList(kind);
    if (!s_sc90->championship)
      for (const char *id : {"BN00", "BN01", "BN02"})
        setAlpha(id, 0);
    if (FEobj *list = FEOBJfindById(kRowList))
      FEOBJsetOpenList(list);
    // Runs after the list has been opened, and moves the highlight this time.
    fesc90_goTo(m, kind ? s_sc90->startPlayer : FESCGLOB_get_team_management_team(), 1);
    return 0;
  }
  case FEMSG_TICK_SCREEN:
    if (!m)
      return 0;
    if (playerKind(m)) {
      FEPLAYERsetLook(&s_sc90->shownTeam, &s_sc90->shownPlayer);
      // The viewer is redrawn on each tick of a player list, while for teams the map is advanced
      // instead.
      if (FEobj *viewer = obj("TR00"); viewer && viewer->display)
        DISPOBJinvalidate(viewer->display);
    } else {
      fesc90_stepMap(&s_sc90->map);
    }
    return 0;
  case FEMSG_DESTROY_SCREEN: closeScreen(); return 0;
  case FEMSG_HILITE_CHANGED:
    if (m && !m->busy)
      if (const int place = rowPlace(argument); place >= 0)
        fesc90_select(m, place, 0);
    return 0;
  case FEMSG_SELECT:
    if (!m)
      return 0;
    for (int b = 0; b < 3; b++)
      if (argument == FEUTILmakeId("BN", b)) {
        fesc90_fill(m, b, 0);
        return 6;
      }
    if (argument == FE4CC("BN03")) {
      const InfoRow *r = chosenRow(m);
      if (!r || (r->flags & 1))
        return 6;
      // Saved before leaving, so that openScreen can restore this list and player.
      fesc90_saveListState(r->teamId, int(r->playerId), m->kind, m->sort);
    }
    return 0;
  case FEMSG_UNSELECT:
    if (m && argument == FEUTILmakeId("BN", m->sort))
      return 7;
    return 0;
  case FEMSG_CHANGE_SCREEN:
    if (!m)
      return 0;
    if (rowPlace(argument) >= 0) {
      const InfoRow *r = chosenRow(m);
      if (!r || (r->flags & 1))
        return 0;
      // Choosing a row in the squad leads to all players; from teams or all players it opens the
      // squad belonging to the row.
      const int kind = m->kind == kKindSquad ? kKindAll : kKindSquad;
      fesc90_setKind(m, kind, m->sort, 0, 1);
      showKindList(kind);
    } else if (argument == FE4CC("BN03")) {
      // Without a real player row there is nothing to edit, and 3 is returned instead of 0.
      const InfoRow *r = chosenRow(m);
      if (!r || (r->flags & 1))
        return 3;
    }
    return 0;
  case FEMSG_LIST_CLOSED:
    if (m && onKindList(argument))
      fesc90_setKind(m, FEOBJgetValue(FEOBJfindById(kKindList)), m->sort, 0, 0);
    return 0;
  case FEMSG_LIST_CHANGED:
    if (m && rowPlace(argument) >= 0)
      if (FEobj *list = FEOBJfindById(kRowList))
        fesc90_showRows(m, list->value);
    return 0;
  case FEMSG_LIST_PICK:
    if (m && rowPlace(argument) >= 0) {
      const InfoRow *r = m->first + rowPlace(argument) < m->count ? &m->rows[m->first + rowPlace(argument)] : nullptr;
      // Headers do not react, and outside a championship squad rows do not either, since the
      // all-players list they lead to is not offered there.
      if (r && !(r->flags & 1) && (m->kind != kKindSquad || s_sc90->championship)) {
        FESYSinitRelease(40, argument);
        FEMSGsend(screen ? screen : FESYSgetScreen(), FEMSG_SELECT, argument);
      }
    }
    return 0;
  case FEMSG_INIT_LIST:
    return 9;
  default: return 0;
  }
}
