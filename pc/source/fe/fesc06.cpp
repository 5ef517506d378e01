// The one-off match choice; see the header.
#include "pc/source/fe/fesc06.h"

#include "mosk/cmn/mem.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/teamsetup.h"
#include "pc/source/fe/fesc01.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"

#include <cstring>

namespace {

// Keeps one heap block from init to destroy, so that later messages can see which choice button
// was highlighted last and whether a choice was confirmed. Init builds the team's setup, opens the
// match through FETMopen and enters the managed team as home team. Highlight changes update the
// remembered button; the start message then sends it as a select, and the select case writes the
// match type. Back reads the confirmed flag to decide whether the match is cleared.
struct Sc06Data {
  TeamSetup setup;
  TeamInfo team;
  uint16_t teamId;
  uint32_t lastChoice;  // the last highlighted choice button
  int32_t confirmed;    // set once the start action confirmed a choice
};

Sc06Data *s_data;

} // namespace

int fesc06_typeOfButton(uint32_t id)
{
  // The types don't follow the button numbers: BN00 gives 2 and BN02 gives 0. As 0 is a valid
  // type, callers test for >= 0, not for nonzero.
  const struct {
    const char *id;
    int type;
  } choices[] = {{"BN00", 2}, {"BN01", 1}, {"BN02", 0}, {"BN03", 3}};
  for (const auto &c : choices)
    if (FEUTILnormaliseId(id) == FEUTILnormaliseId(FE4CC(c.id)))
      return c.type;
  return -1;
}

int32_t SC06_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN: {
    // A block left from an earlier init is reused; the memset below gives both cases the same
    // zeroed start.
    if (!s_data)
      s_data = static_cast<Sc06Data *>(MEM_alloc("SC06data", int32_t(sizeof(Sc06Data)), MEM_defaultflags));
    if (!s_data)
      return 0;
    std::memset(s_data, 0, sizeof *s_data);
    s_data->teamId = uint16_t(FESCGLOB_get_team_management_team());
    TEAMDBbuildTeamSetup(&s_data->setup, s_data->teamId, 0);
    KQDBgetTeam(&s_data->team, s_data->teamId);
    if (FEobj *name = FEOBJgetById(FE4CC("tx40"))) {
      FEOBJclearText(name);
      name->text = s_data->team.fullName;
    }
    FESCGLOB_set_flag(FEOBJgetById(FE4CC("fl00")), s_data->teamId);
    fesc01_layoutFormationDiagram(s_data->setup, 0);
    FETMopen(2);
    // The team shown here is the one the match is played with: the
    // tournament front end builds the single match's competition from it.
    FETMglobals()->homeTeam = s_data->teamId;
    s_data->lastChoice = FE4CC("BN00");
    s_data->confirmed = 0;
    return 0;
  }
  case FEMSG_TICK_SCREEN:
    if (s_data)
      fesc01_layoutFormationDiagram(s_data->setup, 0);
    return 0;
  case FEMSG_BACK:
    if (!s_data || !s_data->confirmed)
      FETMclearOneOffMatch();
    return 0;
  case FEMSG_HILITE_CHANGED:
    if (s_data && fesc06_typeOfButton(argument) >= 0)
      s_data->lastChoice = argument;
    return 0;
  case FEMSG_GOTO_SCREEN:
    if (FEUTILidNumber(argument) == FESCGLOB_get_sides_screen())
      FETMsetNextMatchTeams();
    return 0;
  case FEMSG_SELECT:
    if (const int type = fesc06_typeOfButton(argument); type >= 0)
      FETMglobals()->oneOffType = type;
    return 0;
  case FEMSG_START_GOTO: {
    // Without screen data the first button stands in, the same default that init stores.
    const uint32_t choice = s_data ? s_data->lastChoice : FE4CC("BN00");
    FESYSleaveCurveBar();
    FESYSsetHiliteAndPointer(choice);
    FESYSinitRelease(40, choice);
    // The select goes out before the confirmed flag is set, so the type is sent for storing first
    // and a later back keeps the match.
    FEMSGsend(screen, FEMSG_SELECT, choice);
    if (s_data)
      s_data->confirmed = 1;
    return 1;
  }
  case FEMSG_DESTROY_SCREEN:
    if (s_data)
      MEM_free(s_data);
    s_data = nullptr;
    return 0;
  default:
    return 0;
  }
}
