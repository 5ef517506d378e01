// The team tactics settings; see the header.
#include "pc/source/fe/fesc08.h"

#include "mosk/cmn/mem.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/teamsetup.h"
#include "pc/source/fe/fesc01.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"

#include <cstring>

namespace {

// Runs a settings screen whose four list choices live in one team's set-up record. fesc08_setUp
// loads that record into s_data and fills the lists from it; after that the rows on screen are
// compared with the loaded bytes through selected and presetByte, and fesc08_store copies them
// back. Loading again overwrites both the record and the rows, so changes have to be stored before
// fesc08_setUp runs a second time. s_data lives from the init message to the destroy message, and
// the public functions return early without it.
struct Sc08Data {
  TeamSetup setup;
  TeamInfo team;
  uint16_t teamId;
  int32_t lastList;  // 1..4 the list last selected, 0 none
  uint16_t editable;
  int32_t stored;    // set when the changes were stored on leaving forward
};

// The four instructions: their lists, choices, preset bytes and captions.
uint16_t kChoices0[] = {278, 279, 280}, kChoices1[] = {281, 282}, kChoices2[] = {283, 284, 285},
         kChoices3[] = {286, 287};
// presetByte is an index into tacticOptions and does not follow the order of the lists: the second
// list uses byte 3 and the third byte 2.
const struct Instruction {
  const char *list;
  uint16_t *choices;
  int count;
  int presetByte;
  const char *caption;
} kInstructions[4] = {{"BP00", kChoices0, 3, 1, "tx51"},
                      {"BP03", kChoices1, 2, 3, "tx52"},
                      {"BP05", kChoices2, 3, 2, "tx53"},
                      {"BP08", kChoices3, 2, 4, "tx54"}};

Sc08Data *s_data;

FEobj *get(const char *id) { return FEOBJgetById(FE4CC(id)); }

void setAlpha(const char *id, int alpha)
{
  if (FEobj *o = get(id))
    o->alpha = uint16_t(alpha);
}

uint8_t &presetByte(int i) { return s_data->setup.presets[0].tacticOptions[kInstructions[i].presetByte]; }

// A missing list answers with the loaded byte itself, so it does not count as a change and storing
// writes back what was there.
int selected(int i)
{
  const FEobj *list = get(kInstructions[i].list);
  return list ? FEOBJgetValue(list) : presetByte(i);
}

void leaveHiddenLists(FEscreen *screen)
{
  if (s_data && !s_data->editable && screen)
    FEMSGsend(screen, FEMSG_HILITE_CHANGED, 0);
}

} // namespace

int fesc08_isChanged()
{
  if (!s_data)
    return 0;
  for (int i = 0; i < 4; i++)
    if (selected(i) != presetByte(i))
      return 1;
  return 0;
}

void fesc08_store()
{
  if (!s_data)
    return;
  for (int i = 0; i < 4; i++)
    presetByte(i) = uint8_t(selected(i));
  // The id remembered at loading is used, not the team managed now, so the rows go back to the
  // team they were read from.
  TEAMDBstoreTeamSetup(&s_data->setup, s_data->teamId);
}

void fesc08_setUp()
{
  if (!s_data)
    return;
  const int team = FESCGLOB_get_team_management_team();
  s_data->editable = fesc01_isEditableTeam(team) ? 1 : 0;
  s_data->stored = 0;
  s_data->teamId = uint16_t(team);
  s_data->setup = TeamSetup{};
  TEAMDBbuildTeamSetup(&s_data->setup, team, 0);
  KQDBgetTeam(&s_data->team, team);
  if (FEobj *name = get("tx40")) {
    FEOBJclearText(name);
    name->text = s_data->team.fullName;
  }
  FESCGLOB_set_flag(get("fl00"), team);
  for (int i = 0; i < 4; i++) {
    const Instruction &in = kInstructions[i];
    if (FEobj *list = get(in.list)) {
      list->alpha = s_data->editable ? 255 : 0;
      list->flags |= FELIST_CLAMPED;
      // A stored byte past the end of the list falls back to the first row: 2 in a list of two
      // choices selects row 0.
      FEOBJfillList(list, presetByte(i) < in.count ? presetByte(i) : 0, in.count, in.choices, 1);
    }
  }
  s_data->lastList = 0;
  fesc01_layoutFormationDiagram(s_data->setup, 0);
}

int32_t SC08_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN:
    if (!s_data)
      s_data = static_cast<Sc08Data *>(MEM_alloc("SC08data", int32_t(sizeof(Sc08Data)), MEM_defaultflags));
    if (s_data) {
      // The block is cleared here and not just after allocation, because a second init message
      // without a destroy reuses it.
      std::memset(s_data, 0, sizeof *s_data);
      fesc08_setUp();
    }
    return 0;
  case FEMSG_POST_INIT_SCREEN:
    leaveHiddenLists(screen);
    return 0;
  case FEMSG_TICK_SCREEN:
    if (s_data)
      fesc01_layoutFormationDiagram(s_data->setup, 0);
    return 0;
  case FEMSG_DESTROY_SCREEN:
    if (s_data)
      MEM_free(s_data);
    s_data = nullptr;
    return 0;
  case FEMSG_BACK:
    if (s_data && fesc08_isChanged() && !s_data->stored) {
      FESCGLOB_open_two_button_box(FE4CC("MSG0"), 2017);
      return 1;
    }
    return 0;
  // Leaves without calling fesc08_store, so the changed rows are dropped.
  case FEMSG_BOX_BUTTON0:
    FESYSgotoLastPushedScreen();
    return 0;
  case FEMSG_SELECT:
    for (int i = 0; i < 4 && s_data; i++)
      if (FEUTILnormaliseId(argument) == FEUTILnormaliseId(FE4CC(kInstructions[i].list))) {
        // the second list keeps its caption while it is open
        if (i != 1)
          setAlpha(kInstructions[i].caption, 0);
        // Kept as i + 1 so that 0 can mean none; the close message subtracts 1 again to find the
        // caption to bring back.
        s_data->lastList = i + 1;
      }
    return 0;
  case FEMSG_LIST_CLOSED:
    if (s_data && s_data->lastList >= 1 && s_data->lastList <= 4)
      setAlpha(kInstructions[s_data->lastList - 1].caption, 255);
    return 0;
  case FEMSG_CURVE_BUTTON:
    if (argument == 14 && s_data) {
      // Storing must come first: fesc08_setUp reads the managed team anew and refills the lists,
      // which would lose the selected rows.
      if (fesc08_isChanged())
        fesc08_store();
      fesc08_setUp();
      leaveHiddenLists(screen);
    }
    return 0;
  case FEMSG_START_GOTO:
    if (s_data && fesc08_isChanged()) {
      fesc08_store();
      s_data->stored = 1;
    }
    return 0;
  default:
    return 0;
  }
}
