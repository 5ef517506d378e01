// The one-off match's team choice; see the header.
#include "pc/source/fe/fesc10.h"

#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/saveslot.h"
#include "pc/source/fe/fesc90.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"


namespace {

// Lets the player pick two teams from lists and keeps the pair in the screen globals, which the
// other functions read back through sideTeam. Init loads the team definitions and their name
// texts, which the lists need; a highlighted row is then turned into a team id, stored for its
// side and shown as flag and rank. Saving writes the pair to the options and then to the
// configuration file, and a failed write is followed up on later ticks.
FEobj *find(const char *id) { return FEOBJfindById(FE4CC(id)); }

int sideTeam(int side)
{
  return side ? FESCGLOB_get_opponent_match_team() : FESCGLOB_get_user_match_team();
}

void showSide(int side)
{
  fesc10_setTeam(find(side ? "FL01" : "FL00"), side, sideTeam(side));
  fesc10_showRank(side);
}

// The list's value is the team's index among the loaded definitions, not its id. The highlight
// message relies on this when it passes a row's value to FESCGLOB_get_team_def_at.
void fillList(FEobj *list, int teamId, int quiet)
{
  FEOBJfillList(list, FESCGLOB_find_team_def(teamId), FESCGLOB_text_id_count(), FESCGLOB_text_ids(), quiet);
}

} // namespace

// The globals take both teams at once, so the other side's team is read back and passed along
// unchanged. The team is set even when flag is null.
void fesc10_setTeam(FEobj *flag, int side, int teamId)
{
  if (side == 0)
    FESCGLOB_set_current_teams(uint16_t(teamId), uint16_t(FESCGLOB_get_opponent_match_team()));
  else
    FESCGLOB_set_current_teams(uint16_t(FESCGLOB_get_user_match_team()), uint16_t(teamId));
  if (flag)
    FESCGLOB_set_flag(flag, teamId);
}

void fesc10_showRank(int side)
{
  if (FEobj *tx = find(side ? "TX02" : "TX01"))
    fesc90_setNumber(tx, FESCGLOB_get_team_rank(sideTeam(side)));
}

void fesc10_savePair()
{
  FEOPTsetLastTeam(0, uint16_t(FESCGLOB_get_user_match_team()));
  FEOPTsetLastTeam(1, uint16_t(FESCGLOB_get_opponent_match_team()));
  // On screen number 50 the list's row counts from 0 while the setting counts from 1, so row 2 is
  // stored as 3.
  if (FESYSgetScreen() && FESYSgetScreen()->number == 50)
    if (FEobj *count = find("BP20"))
      FEOPTsetConfigSetting(FEOBJgetValue(count) + 1);
  // A nonzero code means the write failed and opens the error display in place of the
  // confirmation; the curve bar is left either way.
  if (const int code = SAVEwriteConfigOptions())
    SAVEshowWriteError(code);
  else
    FESCGLOB_open_ok_box(FE4CC("MBOK"), 69);
  FESYSleaveCurveBar();
}

int32_t SC10_handler(FEscreen *, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN:
    FETMopen(0);
    FESCGLOB_load_team_defs(0);
    FESCGLOB_add_team_name_texts();
    return 0;
  case FEMSG_POST_INIT_SCREEN:
    showSide(0);
    showSide(1);
    return 0;
  case FEMSG_TICK_SCREEN:
    // Answer 3 to the error display runs the whole save again, which may leave another result for
    // a later tick.
    if (const int r = SAVEtakeResult(); r && SAVEshowWriteError(r) == 3)
      fesc10_savePair();
    return 0;
  case FEMSG_HILITE_CHANGED: {
    FEobj *list = FEOBJgetOpenList();
    FEobj *row = FEOBJfindById(argument);
    // The highlight may lie on something outside the open list, and its value would then be no
    // team index.
    if (!list || !row || !FEOBJlistHasRow(list, row))
      return 0;
    const int index = row->value;
    if (index < 0 || index >= FESCGLOB_team_def_count())
      return 0;
    const int side = list->id == FE4CC("BP00") ? 0 : 1;
    fesc10_setTeam(find(side ? "FL01" : "FL00"), side, FESCGLOB_get_team_def_at(index)->teamId);
    fesc10_showRank(side);
    return 0;
  }
  case FEMSG_GOTO_SCREEN:
    if (FEUTILidNumber(argument) != 0)
      FETMsetUserTeams(FESCGLOB_get_user_match_team(), FESCGLOB_get_opponent_match_team());
    return 0;
  case FEMSG_INIT_LIST: {
    FEobj *list = FEOBJfindById(argument);
    fillList(list, argument == FE4CC("BP00") ? FESCGLOB_get_user_match_team() : FESCGLOB_get_opponent_match_team(), 1);
    return 9;
  }
  case FEMSG_CURVE_BUTTON:
    if (argument == 10)
      FESCGLOB_open_two_button_box(FE4CC("MBYN"), 2026);
    else if (argument == 13)
      fesc10_savePair();
    return 0;
  case FEMSG_BOX_BUTTON0:
    // The failure box and this screen's own box send the same button messages, so an open failure
    // box is served first and its button does not reset the teams.
    if (SAVEfailureBoxOpen()) {
      SAVEsetErrorAnswer(0);
    } else if (argument == FE4CC("MBYN")) {
      // The pair has to be reset before the lists and flags are redrawn, because they read it back
      // from the globals.
      FESCGLOB_set_current_teams(FESCGLOB_get_match_team(0), FESCGLOB_get_match_team(1));
      fillList(find("BP00"), FESCGLOB_get_user_match_team(), 1);
      fillList(find("BP10"), FESCGLOB_get_opponent_match_team(), 1);
      showSide(0);
      showSide(1);
    }
    return 0;
  case FEMSG_BOX_BUTTON1:
  case FEMSG_BOX_BUTTON2:
    if (SAVEfailureBoxOpen())
      SAVEsetErrorAnswer(message == FEMSG_BOX_BUTTON1 ? 1 : 2);
    return 0;
  default:
    return 0;
  }
}
