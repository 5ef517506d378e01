// The group draws; see the header.
#include "pc/source/fe/fesc21.h"

#include "pc/source/data/fetm.h"
#include "pc/source/data/tourn.h"
#include "pc/source/data/tourncreate.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"

namespace {

constexpr int kRows = 6;         // name rows per group
constexpr int kColumns = 9;      // groups the layout has rows for
constexpr int kRedrawLimit = 100;
constexpr int kMiddleNames = 2;  // the 13-character names

// Shared by SC21 and SC22: set when BN00 made a new draw on this visit.
int s_redrawMade;
// The block index of the first team name text.
int s_firstName;

bool onScreen(int number)
{
  const FEscreen *s = FESYSgetScreen();
  return s && s->number == number;
}

void showText(FEobj *o, int textId)
{
  FEOBJclearText(o);
  o->textId = uint16_t(textId);
  if (!textId)
    o->text = ""; // an empty row, whatever the row showed before
}

void placeAt(FEobj *marker, int x, int y)
{
  marker->x = int16_t(x);
  marker->y = int16_t(y);
  FESCGLOB_set_flag(marker, FETMglobals()->userTeams[0]);
}

int userGroup()
{
  Cup *t = FETMcup();
  return t ? TOURNfindTeamGroup(t, 0, FETMglobals()->userTeams[0]) : 0;
}

void showAll()
{
  fesc21_showGroups();
  if (onScreen(21))
    fesc21_placeMarker(userGroup());
  fesc21_checkRedraws();
}

} // namespace

int fesc21_redrawMade() { return s_redrawMade; }

void fesc21_showGroups()
{
  Cup *t = FETMcup();
  if (!t)
    return;
  const int groups = TOURNgetGroupCount(t, 0);
  for (int g = 0; g < groups && g < kColumns; g++) {
    FEobj *o = FEOBJfindById(FEUTILmakeId("TX", 10 * (g + 1) + 1));
    const int teams = TOURNgetGroupTeamCount(t, 0, g);
    for (int row = 0; row < kRows && o; row++, o = FEOBJgetNext(o)) {
      int textId = 0;
      if (row < teams) {
        const int team = TOURNgetGroupTeamId(t, 0, g, row);
        if (FESCGLOB_get_team_def(team))
          textId = FESCGLOB_get_text_id(s_firstName + FESCGLOB_find_team_def(team));
      }
      showText(o, textId);
    }
  }
}

void fesc21_placeMarker(int group)
{
  if (FEobj *marker = FEOBJfindById(FE4CC("FL00")))
    placeAt(marker, 363 + 210 * (group % 3), 153 + 174 * (group / 3));
}

void fesc22_placeMarker(int group)
{
  if (FEobj *marker = FEOBJfindById(FE4CC("FL00")))
    placeAt(marker, group % 2 ? 723 : 459, 234 + 189 * (group / 2));
}

void fesc21_checkRedraws()
{
  Cup *t = FETMcup();
  if (t && t->redrawCount >= kRedrawLimit)
    FESYShideObject(FE4CC("BN00"), 0);
}

int32_t SC21_handler(FEscreen *, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN:
    s_redrawMade = 0;
    return 0;
  case FEMSG_POST_INIT_SCREEN:
    FESCGLOB_load_team_defs(0);
    s_firstName = FESCGLOB_add_team_texts(kMiddleNames);
    showAll();
    return 0;
  case FEMSG_CHANGE_SCREEN:
    if (argument == FE4CC("BN00")) {
      if (Cup *t = FETMcup()) {
        s_redrawMade = 1;
        TOURNredrawGroups(t);
        showAll();
      }
    }
    return 0;
  case FEMSG_EXIT_SCREEN:
    if (s_redrawMade)
      FETMupdateWithoutMatch();
    return 0;
  default:
    return 0;
  }
}

int32_t SC22_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  if (message == FEMSG_INIT_SCREEN) {
    // The flag is shared with SC21: a redraw made there must not count as
    // one made here.
    s_redrawMade = 0;
    return 0;
  }
  const int32_t r = SC21_handler(screen, message, argument);
  if (message == FEMSG_POST_INIT_SCREEN || (message == FEMSG_CHANGE_SCREEN && argument == FE4CC("BN00")))
    fesc22_placeMarker(userGroup());
  return r;
}
