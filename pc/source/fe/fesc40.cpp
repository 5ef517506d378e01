// The deathmatch set-up; see the header.
#include "pc/source/fe/fesc40.h"

#include "mosk/cmn/mem.h"
#include "mosk/cmn/random.h"
#include "pc/source/data/deathmatch.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/fe/fesc90.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"

#include <cstring>

namespace {

// Runs the deathmatch entry screen on top of the entrant slots kept by the DM functions. Opening
// resets those slots and either starts afresh or puts back the saved entrants, then loads the team
// names before anything is drawn. List picks and count changes alter the slots first and then
// redraw both the entrant column and the list marks, which read the slots back. A start makes sure
// there is a human entrant, saves the slots and only then fills the gaps with computer teams.
constexpr uint32_t kTeamList = FE4CC("BF00");
constexpr uint32_t kCountList = FE4CC("BP00");
// The box ids come back as the argument of the box messages, which is how the handler tells the
// reset question from other boxes.
constexpr uint32_t kResetBox = 670994;
constexpr uint32_t kRefusedBox = 94803;
constexpr int kMiddleNames = 2; // the 13-character names

// Allocated when the screen opens and freed when it is destroyed. Code that uses it copes with a
// null pointer, so the screen still works if the allocation fails.
struct Sc40Mem {
  uint8_t count;
  // The team highlighted last; a start with no entrants enters this one as the human.
  int32_t team;
};
Sc40Mem *s_mem;

// The entrants kept between visits.
struct {
  uint8_t count = 8;
  int16_t teams[DM_SLOTS];
  uint8_t kinds[DM_SLOTS];
  // Starts at 1 so that the first opening does not restore slots that were never saved; opening
  // the screen clears it.
  int firstVisit = 1;
} s_saved;

// Index of the first name text added for this screen. Team definition i has its name at
// s_firstName + i.
int s_firstName;
// The order matters: row 0 means four entrants and row 1 means eight, here and wherever the list's
// value is set or read.
uint16_t s_countTexts[2] = {4, 8};

FEobj *find(const char *id) { return FEOBJfindById(FE4CC(id)); }

int count() { return s_mem ? s_mem->count : DMgetEntrantCount(); }

// True for the list object itself as well as for its rows, because the first visible row is the
// list object.
bool onTeamList(uint32_t id)
{
  FEobj *list = FEOBJfindById(kTeamList);
  FEobj *o = FEOBJfindById(id);
  return list && o && (o == list || FEOBJlistHasRow(list, o));
}

bool onCountList(uint32_t id)
{
  FEobj *list = FEOBJfindById(kCountList);
  FEobj *o = FEOBJfindById(id);
  return list && o && (o == list || FEOBJlistHasRow(list, o));
}

// The team of a team-list row (-1 for none).
int rowTeam(const FEobj *row)
{
  const TeamInfo *t = row ? FESCGLOB_get_team_def_at(row->value) : nullptr;
  return t ? t->teamId : -1;
}

// Returns text id 0 for a team without a loaded definition. With s_firstName at 40, the team at
// definition 3 uses text index 43.
int nameText(int teamId)
{
  const int index = FESCGLOB_find_team_def(teamId);
  return index >= 0 ? FESCGLOB_get_text_id(s_firstName + index) : 0;
}

// Shows the count as a plain number, so textId carries 4 or 8 itself rather than a text's id. The
// value is the matching row: 0 for four, 1 for eight.
void showCount(FEobj *list, int n)
{
  if (!list)
    return;
  list->flags |= FEF_NUMBER;
  list->text = nullptr;
  list->textId = uint16_t(n);
  list->value = int16_t(n == 8 ? 1 : 0);
}

// Both copies of the count must change before the redraw, since the icons and list marks ask
// count() which slots are in play.
void setCount(int n)
{
  if (s_mem)
    s_mem->count = uint8_t(n);
  DMsetEntrantCount(n);
  showCount(FEOBJfindById(kCountList), n);
  fesc40_drawEntrants();
  fesc40_showListMarks();
}

void hilite(uint32_t id)
{
  if (!onTeamList(id))
    return;
  const int team = rowTeam(FEOBJfindById(id));
  if (team < 0)
    return;
  // The team has to be made current first; the rank is then read for the user's match team.
  fesc40_showTeam(find("FL00"), team);
  fesc40_showRank();
  if (s_mem)
    s_mem->team = team;
}

} // namespace

void fesc40_setFirstVisit() { s_saved.firstVisit = 1; }
int fesc40_firstVisit() { return s_saved.firstVisit; }

void fesc40_showTeam(FEobj *flag, int teamId)
{
  FESCGLOB_set_current_teams(uint16_t(teamId), uint16_t(FESCGLOB_get_opponent_match_team()));
  if (flag)
    FESCGLOB_set_flag(flag, teamId);
}

void fesc40_showRank()
{
  if (FEobj *tx = find("TX00"))
    fesc90_setNumber(tx, FESCGLOB_get_team_rank(FESCGLOB_get_user_match_team()));
}

void fesc40_toggleEntrant(int teamId)
{
  FESYSqueueSound(2, 100);
  const int slot = DMfindEntrant(teamId);
  if (slot < 0) {
    const int free = DMfindFreeEntrant();
    // With four entrants only slots 0 to 3 may be filled: if the free slot found is 4, the pick is
    // dropped and nothing is redrawn.
    const int n = count();
    if (free < 0 || (n == 4 && free > 3))
      return;
    DMsetEntrant(teamId, free, DM_HUMAN);
  } else if (DMgetEntrantKind(slot) == DM_COMPUTER) {
    DMsetEntrant(-1, slot, DM_EMPTY);
  } else {
    // A human entrant keeps its slot when it becomes a computer one, so its place in the column
    // does not move.
    DMsetEntrant(teamId, slot, DM_COMPUTER);
  }
  fesc40_drawEntrants();
  fesc40_showListMarks();
}

void fesc40_showListMarks()
{
  FEobj *list = FEOBJfindById(kTeamList);
  if (!list)
    return;
  FEobj *row = list; // the fixed list's rows: the list and the objects after it
  for (int n = 0; n < list->visibleRows && row; n++, row = FEOBJgetNext(row)) {
    FEobj *mark = FEOBJfindById(FEUTILmakeId("DM", 10 + n));
    const int team = rowTeam(row);
    // Rows without a team skip the lookup, because cleared slots are set with team -1 and could
    // match. An entrant in slot 4 or above counts as not entered while the count is four.
    const int slot = team < 0 ? -1 : DMfindEntrant(team);
    if (slot < 0 || slot >= count()) {
      if (mark)
        mark->alpha = 0;
      row->colour = FE4CC("grey");
      continue;
    }
    if (mark) {
      mark->shape = FE4CC(DMgetEntrantKind(slot) == DM_COMPUTER ? "com1" : "hum1");
      mark->alpha = 255;
      mark->colour = FE4CC("blue");
    }
    row->colour = FE4CC("blue");
  }
}

// Walks two chains of objects in step with the slots, one for names and one for icons. Either
// chain may end early without stopping the other.
void fesc40_drawEntrants()
{
  FEobj *name = find("TX10");
  FEobj *icon = find("dm00");
  for (int slot = 0; slot < DM_SLOTS; slot++) {
    const int kind = DMgetEntrantKind(slot);
    const bool entered = kind == DM_HUMAN || kind == DM_COMPUTER;
    if (name) {
      FEOBJclearText(name);
      if (entered)
        name->textId = uint16_t(nameText(DMgetEntrantTeamId(slot)));
      else
        name->text = " ";
      // The swatch colours the name itself: on the column's dark panel a
      // white panel would hide a white name.
      name->textColour = FE4CC(kind == DM_COMPUTER ? "blue" : "wite");
    }
    if (icon) {
      icon->shape = FE4CC(kind == DM_HUMAN ? "hum2" : kind == DM_COMPUTER ? "com2" : "bln2");
      icon->colour = FE4CC(kind == DM_COMPUTER ? "blue" : "wite");
      // With four entrants the icons of slots 4 to 7 are made invisible; going back to eight shows
      // them again.
      icon->alpha = slot >= 4 && count() == 4 ? 0 : 255;
    }
    name = name ? FEOBJgetNext(name) : nullptr;
    icon = icon ? FEOBJgetNext(icon) : nullptr;
  }
}

// Takes the count and slots from the DM functions, not from the screen's block, so it can run
// whether or not the block exists.
void fesc40_saveEntrants()
{
  s_saved.count = uint8_t(DMgetEntrantCount());
  for (int i = 0; i < DM_SLOTS; i++) {
    s_saved.teams[i] = int16_t(DMgetEntrantTeamId(i));
    s_saved.kinds[i] = uint8_t(DMgetEntrantKind(i));
  }
}

void fesc40_restoreEntrants()
{
  for (int i = 0; i < DM_SLOTS; i++)
    DMsetEntrant(uint16_t(s_saved.teams[i]), i, s_saved.kinds[i]);
  DMsetEntrantCount(s_saved.count);
}

void fesc40_fillComputerEntrants()
{
  // Draws from the team definitions there are, and gives up after as many
  // draws as a full column could ever need, so a short list cannot hang.
  const int defs = FESCGLOB_team_def_count();
  if (defs <= 0)
    return;
  const int n = DMgetEntrantCount();
  for (int slot = 0; slot < n; slot++) {
    // Slots already taken by a human or computer team are left as they are; only the rest are
    // drawn for.
    if (DMgetEntrantKind(slot) == DM_HUMAN || DMgetEntrantKind(slot) == DM_COMPUTER)
      continue;
    // The limit is per slot: 32 definitions give at most 512 draws. Teams already entered are
    // rejected, so no team is entered twice, and a slot stays empty if every draw fails.
    for (int attempt = 0; attempt < defs * 16; attempt++) {
      const TeamInfo *t = FESCGLOB_get_team_def_at(int(RANDOM_get() % uint32_t(defs)));
      if (t && DMfindEntrant(t->teamId) < 0) {
        DMsetEntrant(t->teamId, slot, DM_COMPUTER);
        break;
      }
    }
  }
}

int32_t SC40_handler(FEscreen *, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN: {
    if (!s_mem)
      s_mem = static_cast<Sc40Mem *>(MEM_alloc("sc40_mem", int(sizeof(Sc40Mem)), MEM_defaultflags));
    if (s_mem)
      *s_mem = Sc40Mem{};
    DMreset();
    if (s_saved.firstVisit) {
      DMsetEntrantCount(8);
      s_saved.firstVisit = 0;
    } else {
      fesc40_restoreEntrants();
    }
    // The names must be loaded before the entrants are drawn further down, as the column looks
    // them up through s_firstName.
    FESCGLOB_load_team_defs(0);
    s_firstName = FESCGLOB_add_team_texts(kMiddleNames);
    if (s_mem)
      s_mem->count = uint8_t(DMgetEntrantCount());
    showCount(FEOBJfindById(kCountList), DMgetEntrantCount());
    const int team = FESCGLOB_get_match_team(0);
    fesc40_showTeam(find("FL00"), team);
    fesc40_showRank();
    fesc40_drawEntrants();
    fesc40_showListMarks();
    // Gives a start something to enter even if the highlight is never moved.
    if (s_mem)
      s_mem->team = team;
    FETMopen(23);
    return 0;
  }
  case FEMSG_DESTROY_SCREEN:
    if (s_mem)
      MEM_free(s_mem);
    s_mem = nullptr;
    return 0;
  case FEMSG_HILITE_CHANGED:
    hilite(argument);
    return 0;
  case FEMSG_INIT_LIST: {
    FEobj *list = FEOBJfindById(argument);
    if (!list)
      return 0;
    if (argument == kTeamList) {
      const int team = FESCGLOB_get_match_team(0);
      FESCGLOB_set_current_teams(uint16_t(team), uint16_t(FESCGLOB_get_opponent_match_team()));
      // Opens the list at the current team's row by passing its definition index as the selected
      // row.
      FEOBJfillList(list, FESCGLOB_find_team_def(team), FESCGLOB_text_id_count(), FESCGLOB_text_ids(), 1);
    } else if (argument == kCountList) {
      list->flags |= uint32_t(FELIST_CLAMPED) | uint32_t(FEF_NUMBER);
      // The count list has two rows, the list object and the one after it, and both must show
      // their entry as a number.
      if (FEobj *next = FEOBJgetNext(list))
        next->flags |= FEF_NUMBER;
      FEOBJfillList(list, count() == 8 ? 1 : 0, 2, s_countTexts, 1);
    }
    fesc40_showListMarks();
    return 9;
  }
  case FEMSG_LIST_CLOSED:
    if (onCountList(argument)) {
      const int row = FEOBJgetValue(FEOBJfindById(kCountList));
      setCount(row == 1 ? 8 : 4);
    }
    return 0;
  case FEMSG_LIST_CHANGED:
    fesc40_showListMarks();
    return 0;
  case FEMSG_LIST_PICK:
    if (onTeamList(argument))
      fesc40_toggleEntrant(rowTeam(FEOBJfindById(argument)));
    return 0;
  case FEMSG_CURVE_BUTTON:
    if (argument == 12 || argument == 7) {
      fesc40_saveEntrants();
    } else if (argument == 10) {
      FEBOXopen(2, kResetBox);
      FEBOXsetLineId(0, 528);
      FEBOXsetButtonId(0, 70);
      FEBOXsetButtonId(1, 71);
    }
    return 0;
  case FEMSG_BOX_BUTTON0:
    if (argument == kResetBox) {
      DMinit();
      // Goes through setCount so that the block, the list, the column and the marks all follow the
      // reset slots.
      setCount(8);
    }
    return 0;
  case FEMSG_START_GOTO:
    // Without a human there are two cases: computer entrants alone open the refusal box and return
    // 1, while an empty column gets the highlighted team as its human in slot 0.
    if (DMcountHumanEntrants() == 0) {
      if (DMcountComputerEntrants() > 0) {
        FEBOXopen(1, kRefusedBox);
        FEBOXsetLineId(0, 445);
        FEBOXsetButtonId(0, 72);
        return 1;
      }
      DMsetEntrant(s_mem ? s_mem->team : FESCGLOB_get_user_match_team(), 0, DM_HUMAN);
    }
    // Saved before the filling, so the computer teams drawn for the gaps are not brought back as
    // entrants on the next visit.
    fesc40_saveEntrants();
    fesc40_fillComputerEntrants();
    return 0;
  default:
    return 0;
  }
}
