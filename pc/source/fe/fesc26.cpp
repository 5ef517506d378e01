// The championship's tables and knock-out rounds; see the header.
#include "pc/source/fe/fesc26.h"

#include "pc/source/data/fetm.h"
#include "pc/source/data/tourn.h"
#include "pc/source/fe/fesc24.h"
#include "pc/source/fe/fesc90.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"

#include <algorithm>

namespace {

// Fills the table, bracket and knock-out hub objects straight from the tournament's state, keeping
// only the index of the first team name and the group titles between messages. SC26 and SC27 load
// the team names themselves at FEMSG_INIT_SCREEN, while SC25 and SC33 let fescreen_msg_24 run
// first and take over the index it got. That index must be set before rows are written, as
// nameText adds to it. The table is written again when another group is picked, the hub's rows
// when "BN04" has been handled.
constexpr int kClassic = 24;
constexpr int kMiddleNames = 2;
constexpr int kRows = 6;
constexpr int kGroups = 9;
constexpr uint32_t kListFlags = 0x80 | 0x8000;  // clamped at its ends; rows report their release

int s_firstName;
uint16_t s_groupTitles[kGroups];

FetmGlobals &g() { return *FETMglobals(); }
Cup *cup() { return FETMcup(); }
FEobj *find(const char *id) { return FEOBJfindById(FE4CC(id)); }
FEobj *find(const char *prefix, int n) { return FEOBJfindById(FEUTILmakeId(prefix, n)); }
bool classic() { return g().gameMode == kClassic; }

void setAlpha(const char *id, int alpha)
{
  if (FEobj *o = find(id))
    o->alpha = uint16_t(alpha);
}

// A team without a loaded definition gives text id 0, so no index is worked out from a failed
// search.
int nameText(int team)
{
  if (!FESCGLOB_get_team_def(team))
    return 0;
  return FESCGLOB_get_text_id(s_firstName + FESCGLOB_find_team_def(team));
}

// The definitions are loaded before the texts; nameText relies on both, adding a team's place
// among the definitions to the index of the first name.
void loadNames()
{
  FESCGLOB_load_team_defs(0);
  s_firstName = FESCGLOB_add_team_texts(kMiddleNames);
}

// TOURNfindTeamGroup reports a team in no group as 0xff00. That and a missing cup both become -1
// here, which the callers raise to 0 to show the first group.
int userGroup()
{
  Cup *t = cup();
  if (!t)
    return -1;
  const int group = TOURNfindTeamGroup(t, 0, g().userTeams[0]);
  return group == 0xff00 ? -1 : group;
}

// The knock-out round's first fixture and its end.
struct Range {
  int first, end;
};
Range quarterFinals() { return {0, 4}; }
// The ranges are half-open and index one fixture list. With quarter-finals in fixtures 0 to 3, the
// semi-finals are 4 and 5 and the final is 6; the classic mode has no quarter-finals, so there
// they are 0 and 1, and 2.
Range semiFinals() { return classic() ? Range{0, 2} : Range{4, 6}; }
Range finalMatch() { return classic() ? Range{2, 3} : Range{6, 7}; }

void fill(Range r, const char *home, const char *score, bool marker)
{
  FESCGLOB_fill_fixture_rows(r.first, r.end, find(home), find(score), marker ? find("FL00") : nullptr);
}

// A round outside 3 to 5 fills nothing, so callers may pass 0 for "no round".
void roundRows(int round, bool withMarker)
{
  if (round == 3) {
    fill(quarterFinals(), "TX10", "TY10", withMarker);
  } else if (round == 4) {
    fill(semiFinals(), "TX20", "TY20", withMarker);
  } else if (round == 5) {
    fill(finalMatch(), "TX30", "TY30", withMarker);
  }
}

void showList(FEobj *list)
{
  if (list)
    fesc26_showGroup(list->value);
}

} // namespace

// The titles are consecutive text ids: group 2 is 76 in game mode 4 and 58 in the other modes.
int fesc26_groupTitle(int group) { return (g().gameMode == 4 ? 74 : 56) + group; }

void fesc26_showGroup(int group)
{
  Cup *t = cup();
  if (!t || group < 0 || group >= TOURNgetGroupCount(t, 0))
    return;
  const int teams = std::min(TOURNgetGroupTeamCount(t, 0, group), kRows);
  // All six rows are written even for a smaller group; otherwise the last teams of a larger group
  // shown before would stay on the page.
  for (int i = 0; i < kRows; i++) {
    const StandingsRow *r = i < teams ? TOURNgetStandingsRow(t, 0, group, i) : nullptr;
    if (FEobj *o = find("TX", i + 1))
      fesc90_setTextId(o, r ? nameText(r->teamId) : 0);
    const int values[7] = {r ? r->played : 0, r ? r->won : 0,          r ? r->drawn : 0, r ? r->lost : 0,
                           r ? r->goalsFor : 0, r ? r->goalsAgainst : 0, r ? r->points : 0};
    // Columns lie ten ids apart: the second team (i = 1) has its name in TX02, its matches played
    // in TX12 and its points (c = 6) in TX72.
    for (int c = 0; c < 7; c++)
      if (FEobj *o = find("TX", i + 11 + 10 * c)) {
        if (r) {
          fesc90_setNumber(o, values[c]);
        } else {
          fesc90_setTextId(o, 0);
          o->text = "";
        }
      }
  }
  // The flag is lined up with the points column, TX71 on. It is hidden when the user's team is not
  // in the group, since it may still stand on a row of the group shown before.
  FEobj *flag = find("FL00");
  bool shown = false;
  for (int i = 0; i < teams && flag; i++) {
    const StandingsRow *r = TOURNgetStandingsRow(t, 0, group, i);
    if (r && r->teamId == g().userTeams[0])
      if (FEobj *points = find("TX", i + 71)) {
        flag->y = int16_t(points->y - 3);
        flag->alpha = 255;
        shown = true;
      }
  }
  if (flag && !shown)
    flag->alpha = 0;
  if (FEobj *o = find("TX00")) {
    const int kind = FETMgetRoundKind();
    fesc90_setTextId(o, kind == 0 ? 78 : kind == 1 ? 109 : kind == 2 ? 79 : kind >= 3 && kind <= 5 ? 88 : 0);
  }
}

int32_t SC26_handler(FEscreen *, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN:
    loadNames();
    return 0;
  case FEMSG_POST_INIT_SCREEN:
    if (FEobj *flag = find("FL00"))
      FESCGLOB_set_flag(flag, g().userTeams[0]);
    fesc26_showGroup(std::max(userGroup(), 0));
    return 0;
  case FEMSG_INIT_LIST: {
    FEobj *list = FEOBJfindById(argument);
    Cup *t = cup();
    if (!list || !t)
      return 9;
    list->flags |= kListFlags;
    const int groups = std::min(TOURNgetGroupCount(t, 0), kGroups);
    for (int i = 0; i < groups; i++)
      s_groupTitles[i] = uint16_t(fesc26_groupTitle(i));
    // s_groupTitles has static storage, so the pointer handed to the list stays valid after this
    // call. The row values are used as group numbers from 0.
    FEOBJfillList(list, std::max(userGroup(), 0), groups, s_groupTitles, 1);
    return 9;
  }
  case FEMSG_HILITE_CHANGED: {
    FEobj *list = FEOBJgetOpenList();
    FEobj *row = FEOBJfindById(argument);
    // Moving through the open list previews each group's table. The row check keeps highlights on
    // objects outside the list from changing it.
    if (list && row && FEOBJlistHasRow(list, row))
      fesc26_showGroup(row->value);
    return 0;
  }
  case FEMSG_LIST_CLOSED:
  case FEMSG_LIST_CHANGED:
    // The list's own value decides here, so the table follows the final choice and not the last
    // row previewed. "BP00" stands in when the argument names no object.
    showList(FEOBJfindById(argument) ? FEOBJfindById(argument) : find("BP00"));
    return 0;
  default:
    return 0;
  }
}

// Shows the pages up to the current round, then fills the rows. Only the current round is filled
// with the marker, so an earlier tie of the user's cannot claim it.
void fesc27_showBracket()
{
  Cup *t = cup();
  // The marker waits off the page until the rows place it; it is also
  // hidden then, as a picture drawn that far outside the page is not
  // clipped safely by the display layer.
  FEobj *flag = find("FL00");
  if (flag) {
    FESCGLOB_set_flag(flag, g().userTeams[0]);
    flag->x = -1000;
    flag->alpha = 0;
  }
  const int round = t ? TOURNgetRoundType(t) : 0;
  FEobj *caption = find("TX01");
  if (round == 3) {
    if (caption)
      fesc90_setTextId(caption, 90);
    setAlpha("CE27", 255);
    setAlpha("CE28", 0);
    setAlpha("CE29", 0);
  } else if (round == 4) {
    if (caption)
      fesc90_setTextId(caption, 91);
    setAlpha("CE28", 255);
    setAlpha("CE27", classic() ? 0 : 255);
    setAlpha("CE29", 0);
  } else {
    // This branch also takes rounds below 3 and a missing cup; the page states are then set, but
    // the return below leaves the rows unfilled.
    if (caption)
      fesc90_setTextId(caption, 92);
    setAlpha("CE29", 255);
    setAlpha("CE28", 255);
    setAlpha("CE27", classic() ? 0 : 255);
  }
  // Before the knock-out rounds the current group is a league group: its
  // fixtures are no bracket, which then stays empty.
  if (!t || TOURNgetStageType(t, 0) != 1 || round < 3)
    return;
  if (round == 3) {
    roundRows(3, true);
    // x still at -1000 means that no row of this round placed the marker, so it stays hidden.
    if (flag && flag->x != -1000)
      flag->alpha = 255;
    return;
  }
  if (!classic())
    roundRows(3, false);
  // From the semi-finals on both later rounds are filled, so the final's rows are written in round
  // 4 too, without the marker.
  roundRows(4, round == 4);
  roundRows(5, round == 5);
  if (flag && flag->x != -1000)
    flag->alpha = 255;
}

int32_t SC27_handler(FEscreen *, uint32_t message, uint32_t)
{
  switch (message) {
  case FEMSG_INIT_SCREEN:
    loadNames();
    return 0;
  case FEMSG_POST_INIT_SCREEN:
    fesc27_showBracket();
    return 0;
  default:
    return 0;
  }
}

int32_t SC34_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  if (message == FEMSG_INIT_SCREEN)
    FESYShistoryInit();
  if (message == FEMSG_BACK)
    return 1;  // the end of the competition: no way back
  return SC27_handler(screen, message, argument);
}

// Hides the round panels, then shows the one for the current round; in the classic mode "CE23" is
// left as it was.
void fesc25_showRound()
{
  if (!classic())
    setAlpha("CE23", 0);
  setAlpha("CE24", 0);
  setAlpha("CE25", 0);
  Cup *t = cup();
  if (!t)
    return;
  int round = 0;
  // The results view takes the round from the globals, the fixtures view asks the tournament. A
  // kind outside 3 to 5 becomes 0: no panel and no rows.
  if (fesc24_isResultsView())
    round = g().roundKind >= 3 && g().roundKind <= 5 ? g().roundKind : 0;
  else
    round = TOURNgetRoundType(t);
  if (round == 3)
    setAlpha("CE23", 255);
  else if (round == 4)
    setAlpha("CE24", 255);
  else if (round == 5)
    setAlpha("CE25", 255);
  roundRows(round, false);
}

int32_t SC25_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  const int32_t r = fescreen_msg_24(screen, message, argument);
  // The hub must have handled the message already, as it adds the names during its own
  // initialisation.
  if (message == FEMSG_INIT_SCREEN)
    s_firstName = fesc24_firstNameIndex();  // the names the hub added
  // "BN04" may have led to another screen inside the hub's handler; finding "CE24" shows that this
  // screen's objects are still there to be filled.
  if (message == FEMSG_POST_INIT_SCREEN ||
      (message == FEMSG_CHANGE_SCREEN && argument == FE4CC("BN04") && find("CE24")))
    fesc25_showRound();
  return r;
}

// Each group of the stage is one tie of two fixtures. Names and scores walk three object chains,
// two objects per tie. If A beats B 2-1 and then wins 3-0 away, A's row reads 2 and 3 and B's 1
// and 0.
void fesc33_showTies()
{
  Cup *t = cup();
  if (!t)
    return;
  FEobj *name = find("TX10"), *first = find("TY10"), *second = find("TZ10");
  // A leg that is missing or unplayed shows text 119 instead of a misleading 0.
  auto score = [](FEobj *o, const CupFixture *f, int goals) {
    if (!o)
      return;
    if (f && f->played)
      fesc90_setNumber(o, goals);
    else
      fesc90_setTextId(o, 119);
  };
  for (int i = 0; i < TOURNgetGroupCount(t, 0) && name; i++) {
    const CupFixture *leg1 = TOURNgetGroupFixture(t, 0, i, 0);
    const CupFixture *leg2 = TOURNgetGroupFixture(t, 0, i, 1);
    // Skipping happens before the chains advance, so the next tie moves up and leaves no gap.
    if (!leg1)
      continue;
    for (int side = 0; side < 2 && name; side++, name = FEOBJgetNext(name))
      fesc90_setTextId(name, nameText(side ? leg1->away : leg1->home));
    for (int side = 0; side < 2 && first; side++, first = FEOBJgetNext(first))
      score(first, leg1, side ? leg1->awayGoals : leg1->homeGoals);
    // The teams swap ends for the second leg.
    for (int side = 0; side < 2 && second; side++, second = FEOBJgetNext(second))
      score(second, leg2, leg2 ? (side ? leg2->homeGoals : leg2->awayGoals) : 0);
  }
}

int32_t SC33_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  const int32_t r = fescreen_msg_24(screen, message, argument);
  if (message == FEMSG_INIT_SCREEN)
    s_firstName = fesc24_firstNameIndex();  // the names the hub added
  // Same reason as in SC25_handler: the hub may have changed the screen, so its number is checked
  // before the ties are written.
  if (message == FEMSG_POST_INIT_SCREEN || (message == FEMSG_CHANGE_SCREEN && argument == FE4CC("BN04") &&
                                            FESYSgetScreen() && FESYSgetScreen()->number == 33))
    fesc33_showTies();
  return r;
}
