// The classic tournaments' entry; see the header.
#include "pc/source/fe/fesc70.h"

#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/tourn.h"
#include "pc/source/fe/fesc90.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"

#include <algorithm>

namespace {

// Drives a two-step choice, first a year and then one of its four teams. Choosing a year reloads
// the team definitions and names and falls back to team slot 0; choosing a slot sets the current
// team and redraws its flag and rank. The year is held in the shared classicNumber, the slot and
// the first name's text id in this file. Names must be loaded before the buttons are captioned
// from them.
constexpr uint32_t kYearList = FE4CC("BP00");
enum { kKinds = 10, kFirstClassic = 6, kMiddleNames = 2, kOffScreen = -9999 };

int s_slot;
int s_firstName;
uint16_t s_years[kKinds] = {1960, 1964, 1968, 1972, 1976, 1980, 1984, 1988, 1992, 1996};

FEobj *find(const char *id) { return FEOBJfindById(FE4CC(id)); }

// A level of 0 or less counts as 1, so at least one year is on offer.
int level() { return std::max(1, FEOPTgetProgressLevel()); }

// Accepts BN00 to BN03 with subKind 0. The two letters sit in the low 16 bits of an id, so the
// mask compares them without the digits.
bool plainButton(uint32_t id)
{
  const FEobj *o = FEOBJfindById(id);
  return o && o->subKind == 0 && (id & 0xFFFF) == FE4CC("BN") && FEUTILidNumber(id) >= 0 && FEUTILidNumber(id) < 4;
}

// The list object counts as one of its own rows, hence the separate test for it.
bool onYearList(uint32_t id)
{
  FEobj *list = FEOBJfindById(kYearList);
  FEobj *o = FEOBJfindById(id);
  return list && o && (o == list || FEOBJlistHasRow(list, o));
}

void showNames()
{
  for (int i = 0; i < 4; i++)
    if (FEobj *b = FEOBJfindById(FEUTILmakeId("BN", i))) {
      FEOBJclearText(b);
      b->textId = FESCGLOB_get_text_id(s_firstName + i);
    }
}

} // namespace

int fesc70_slot() { return s_slot; }

void fesc70_chooseSlot(int slot)
{
  s_slot = std::clamp(slot, 0, 3);
  // The classic years follow six other tournament numbers: classicNumber 2 (1968) asks for
  // tournament 8.
  const int team = TOURNgetClassicTeamId(FETMglobals()->classicNumber + kFirstClassic, s_slot);
  // Replaces just the user's side; the opponent is read back and passed in unchanged.
  FESCGLOB_set_current_teams(uint16_t(team), uint16_t(FESCGLOB_get_opponent_match_team()));
  if (FEobj *flag = find("FL00"))
    FESCGLOB_set_flag(flag, team);
  if (FEobj *rank = find("TX00"))
    fesc90_setNumber(rank, FESCGLOB_get_team_rank(team));
}

void fesc70_chooseKind(int kind)
{
  // The year has to be stored first, because the loading below depends on it. The old definitions
  // and text ids are released before the new ones are taken.
  FETMglobals()->classicNumber = uint8_t(std::clamp(kind, 0, kKinds - 1));
  FESCGLOB_free_team_defs();
  FESCGLOB_free_text_ids();
  // In the classic mode the team definitions are the kind's four teams.
  FESCGLOB_load_team_defs(0);
  s_firstName = FESCGLOB_add_team_texts(kMiddleNames);
  showNames();
  fesc70_chooseSlot(0);
}

int32_t SC68_handler(FEscreen *, uint32_t, uint32_t argument)
{
  FEOBJfindById(argument);
  return 0;
}

int32_t SC70_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN:
    FETMopen(24);
    fesc70_chooseKind(FETMglobals()->classicNumber);
    return 0;
  case FEMSG_POST_INIT_SCREEN:
    // the screen's opening has set the layout's captions since
    showNames();
    if (level() == 1)
      FESYSsetHilite(FE4CC("BN00"));
    return 0;
  case FEMSG_HILITE_CHANGED:
  case FEMSG_CHANGE_SCREEN:
    if (plainButton(argument))
      fesc70_chooseSlot(FEUTILidNumber(argument));
    return 0;
  case FEMSG_GOTO_SCREEN:
    if (FEUTILidNumber(argument) == 71) {
      const int team = FESCGLOB_get_user_match_team();
      // The team is handed over on the way to SC71 only; going back leaves the tournament's teams
      // alone.
      FETMsetUserTeams(team, 0xFFFF);
      FESCGLOB_set_team_management_team(team);
    }
    return 0;
  case FEMSG_INIT_LIST: {
    FEobj *list = FEOBJfindById(argument);
    if (!list || argument != kYearList)
      return 0;
    FEobj *single = find("TX01");
    // With a single year there is nothing to pick, so the list and its rows are made invisible and
    // TX01 shows 1960 instead.
    if (level() == 1) {
      list->alpha = 0;
      for (FEobj *row = FEOBJgetNext(list); row && FEOBJlistHasRow(list, row); row = FEOBJgetNext(row))
        row->alpha = 0;
      if (single) {
        fesc90_setNumber(single, s_years[0]);
        single->alpha = 255;
      }
      return 9;
    }
    // Level 4 offers the first four years; a level above 10 still gives ten. A remembered year
    // beyond n goes back to 1960 before the list is filled, since it is also the list's selection.
    const int n = std::min(level(), int(kKinds));
    if (FETMglobals()->classicNumber >= n)
      fesc70_chooseKind(0);
    if (n < 3)
      FEOBJsetListRows(list, n);
    list->flags |= FELIST_CLAMPED | FELIST_HILITESELECTED;
    FEOBJfillList(list, FETMglobals()->classicNumber, n, s_years, 1);
    // The walk starts at the list itself, as that is the first row, and marks three objects at
    // most.
    FEobj *o = list;
    for (int k = 0; k < 3 && o; k++, o = FEOBJgetNext(o))
      o->flags |= FEF_NUMBER;
    if (single)
      single->alpha = 0;
    // Up to three years fit in the rows at once, so the scroll arrows are moved out of view.
    if (n < 4)
      for (const char *id : {"AU00", "AD00"})
        if (FEobj *arrow = find(id))
          arrow->x = kOffScreen;
    return 9;
  }
  case FEMSG_LIST_CLOSED:
    if (onYearList(argument))
      fesc70_chooseKind(FEOBJgetValue(FEOBJfindById(kYearList)));
    if (plainButton(argument))
      fesc70_chooseSlot(0);
    return 0;
  // Start acts as if the chosen team's button had been pressed: the slot is applied again, then
  // its button gets the highlight, the release and the select message.
  case FEMSG_START_GOTO: {
    FESYSleaveCurveBar();
    fesc70_chooseSlot(s_slot);
    const uint32_t button = FEUTILmakeId("BN", s_slot);
    FESYSsetHilite(button);
    FESYSinitRelease(40, button);
    FEMSGsend(screen ? screen : FESYSgetScreen(), FEMSG_SELECT, button);
    return 1;
  }
  default: return 0;
  }
}
