// The one-off match menu; see the header.
#include "pc/source/be/besc12.h"

#include "mosk/cmn/mem.h"
#include "pc/source/be/besc01.h"
#include "pc/source/data/fetm.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/session.h"
#include "pc/source/match/team.h"
#include "pc/source/shell/feinput.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/fesys_standin.h"
#include "pc/source/shell/feutil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Runs the menu of a one-off match, where the user picks the match type, opens other screens,
// restarts or leaves. Opening it fills the type list and draws side 0's formation from its
// exported team data. Closing the list writes a new type to the shared globals and sets
// teamChanged; applying then restarts the match if anything changed and otherwise resumes it. List
// rows and match types are numbered differently, so values pass through besc12_rowType and
// besc12_typeRow. The block exists from init to destroy, and other messages are ignored without
// it.
struct Ov12Data {
  uint8_t count;         // line-up players
  uint16_t lineup[16];   // their ids
  uint16_t squad[16];    // and squad indexes
  TeamSetup data;        // the side's match team data
  uint8_t side;
};
Ov12Data *s_data;

// the back-end table's 290 is another text: the cup tie has its own
uint16_t s_typeTexts[4] = {299, 289, 5103, 291};

FEobj *get(const char *id) { return FEOBJgetById(FE4CC(id)); }
bool is(uint32_t argument, const char *id) { return FEUTILnormaliseId(argument) == FEUTILnormaliseId(FE4CC(id)); }

void showDescription(int row)
{
  if (FEobj *o = get("TX00")) {
    FEOBJclearText(o);
    // The four descriptions have consecutive ids, 665 to 668; a row of -1 shows the first.
    o->textId = uint16_t(665 + std::clamp(row, 0, 3));
  }
}

int listRow()
{
  const FEobj *list = get("BP00");
  return list ? FEOBJgetValue(list) : besc12_typeRow(FETMglobals()->oneOffType);
}

// Leaves the menu: resume, or restart with the changes the match takes on
// its way in (which clears the changed flag: the restart has them).
void leave(bool restart)
{
  if (restart)
    FETMglobals()->teamChanged = 0;
  Match_queueRequest(REQ_RESUME);
  Match_setExitCode(restart ? EXIT_RESTART : EXIT_RUNNING);
}

// Apply: -> true when the match restarts.
bool apply()
{
  FetmGlobals &g = *FETMglobals();
  const int type = besc12_rowType(listRow());
  // A closed list has already stored its type, so a changed type usually arrives here through
  // teamChanged. The direct comparison catches a list value not yet stored, and a type of -1 never
  // counts as a change.
  const bool restart = (type >= 0 && type != g.oneOffType) || g.teamChanged;
  if (restart && type >= 0)
    g.oneOffType = type;
  leave(restart);
  return restart;
}

bool isControllerButton(uint32_t id)
{
  for (const char *b : {"BN00", "BN01", "BN02", "BN03"})
    if (is(id, b))
      return true;
  return false;
}

int pressingSide()
{
  const int pad = FEINPUTfindPad(0x100000);
  if (pad < 0)
    return FEPAD_SIDE_NONE;
  // Linked games take the side from the pad's match side, local ones from the pad's local
  // assignment.
  return FESYSisLinkedGame() ? FEPADgetMatchSide(pad) : besc01_localPadSide(pad);
}

int screenNumber()
{
  const FEscreen *s = FESYSgetScreen();
  return s ? s->number : -1;
}

void openScreen()
{
  s_data->side = FEmenuTeam = 0;
  const MatchSettings *ms = Match_settings();
  if (const TeamInfo *t = ms ? ms->teams[0].teamInfo : nullptr)
    if (FEobj *o = get("tx01")) {
      FEOBJclearText(o);
      o->text = t->fullName;
    }
  // A stored type that has no row gives -1, which becomes row 0.
  const int row = std::max(0, besc12_typeRow(FETMglobals()->oneOffType));
  if (FEobj *list = get("BP00")) {
    list->flags |= 0x8080;
    FEOBJfillList(list, row, 4, s_typeTexts, 1);
  }
  showDescription(row);
  uint8_t bytes[TEAM_SETUP_BYTES];
  Team_exportTeamData(bytes, 0);
  MatchTeamData_read(bytes, &s_data->data);
  // The limit of 16 matches the size of both arrays in the block.
  s_data->count = uint8_t(besc01_presetPlayers(s_data->data, 0, 0, s_data->lineup, s_data->squad, 16));
  layoutFormationDiagram(s_data->data, s_data->data.currentPreset, s_data->lineup);
}

} // namespace

// Row 0 is type 2, row 1 type 1, row 2 type 0 and row 3 type 3; any other row gives -1, which
// callers treat as no choice.
int besc12_rowType(int row)
{
  static const int kTypes[4] = {2, 1, 0, 3};
  return row >= 0 && row < 4 ? kTypes[row] : -1;
}

int besc12_typeRow(int type)
{
  for (int r = 0; r < 4; r++)
    if (besc12_rowType(r) == type)
      return r;
  return -1;
}

// The controls are hidden while the type list is open and shown again when it closes.
void besc12_showControls(int alpha)
{
  for (const char *id : {"BN04", "BN05", "BN06", "BN07", "BN09", "TX51", "TX52", "BN08"})
    if (FEobj *o = get(id))
      o->alpha = uint16_t(alpha);
}

int32_t OV12_handler(FEscreen *, uint32_t message, uint32_t argument)
{
  if (message != FEMSG_INIT_SCREEN && !s_data)
    return 0;
  switch (message) {
  case FEMSG_INIT_SCREEN:
    if (!s_data)
      s_data = static_cast<Ov12Data *>(MEM_alloc("OV12data", int32_t(sizeof(Ov12Data)), MEM_defaultflags));
    if (!s_data)
      return 0;
    std::memset(static_cast<void *>(s_data), 0, sizeof *s_data);
    openScreen();
    return 0;
  case FEMSG_POST_INIT_SCREEN: {
    // With no pad on a side the controller buttons are dimmed to half; one already hidden (alpha
    // 0) stays hidden.
    if (!besc01_anySide())
      for (const char *id : {"BN00", "BN01", "BN02", "BN03"})
        if (FEobj *o = get(id); o && o->alpha != 0)
          o->alpha = 128;
    return 0;
  }
  case FEMSG_BACK:
    // Resumes without a restart but leaves a type picked earlier and teamChanged as they are, so
    // applying later can still restart.
    leave(false);
    return 0;
  case FEMSG_SELECT:
    if (is(argument, "BP00"))
      besc12_showControls(0);
    else if (is(argument, "BN04"))
      apply();
    // A controller button pressed by a pad without a side is refused with a sound, and only while
    // screen 12 is the current one.
    if (screenNumber() == 12 && isControllerButton(argument) && pressingSide() == FEPAD_SIDE_NONE) {
      FESYSqueueSound(5, 100);
      return 6;
    }
    return 0;
  case FEMSG_LIST_CLOSED: {
    const int row = listRow();
    const int type = besc12_rowType(row);
    FetmGlobals &g = *FETMglobals();
    if (type >= 0 && type != g.oneOffType) {
      g.oneOffType = type;
      // Marks the new type as a pending change; once it is stored, comparing types alone would no
      // longer find it.
      g.teamChanged = 1;
    }
    showDescription(row);
    besc12_showControls(255);
    return 0;
  }
  case FEMSG_START_GOTO:
    // Returns 1 only when the match restarts.
    return apply() ? 1 : 0;
  case FEMSG_CHANGE_SCREEN:
    if (is(argument, "BN05")) {
      char id[8];
      std::snprintf(id, sizeof id, "OV%02d", std::clamp(FESCGLOB_get_sides_screen(), 0, 99));
      FESYSgotoScreenAndPush(id);
    } else if (is(argument, "BN08")) {
      // Each box carries its button's id, so the answer below can be matched to the question.
      FESCGLOB_open_two_button_box(FE4CC("BN08"), 2016);
    } else if (is(argument, "BN07")) {
      FESCGLOB_open_two_button_box(FE4CC("BN07"), 2025);
    } else if (is(argument, "BN09")) {
      FESCGLOB_open_two_button_box(FE4CC("BN09"), 992);
    }
    return 0;
  case FEMSG_BOX_BUTTON0:
    if (is(argument, "BN08"))
      BEMENU_gotoMenu(23, 0);
    else if (is(argument, "BN07"))
      BEMENU_gotoMenu(22, 0);
    else if (is(argument, "BN09"))
      leave(true);
    return 0;
  case FEMSG_INIT_LIST:
    return 9;
  case FEMSG_TICK_SCREEN:
    return 0;
  case FEMSG_DESTROY_SCREEN:
    MEM_free(s_data);
    s_data = nullptr;
    return 0;
  default:
    return 0;
  }
}
