// The in-match team tactics; see the header.
#include "pc/source/be/besc08.h"

#include "mosk/cmn/mem.h"
#include "pc/source/be/besc01.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/team.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"

#include <cstring>

namespace {

// Lets the user change four instructions of one side's tactics, each a list over one option byte
// of preset 0. Opening the screen exports the side's team data into a private block, draws the
// diagram and fills the lists from it. Picks stay in the lists until the user leaves forward, when
// they are copied into the block and the setup is passed to the match. The block lives from the
// init message to the destroy message, and the handler ignores other messages while there is none.
struct Ov08Data {
  TeamSetup data;        // the side's match team data
  uint16_t lineup[11];   // the first preset's players
  uint16_t teamId;
  int32_t lastList;      // 1..4, 0 none
  int32_t handedOver;    // set when leaving forward handed the changes over
  int32_t count;
  uint8_t side;
};
Ov08Data *s_data;

// The four instructions as the front end's tactics screen has them.
uint16_t kChoices0[] = {278, 279, 280}, kChoices1[] = {281, 282}, kChoices2[] = {283, 284, 285},
         kChoices3[] = {286, 287};
// List order and byte order differ: BP03 is entry 1 but edits tacticOptions[3], while BP05 is
// entry 2 and edits tacticOptions[2].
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

FEobj *get(const char *id) { return FEOBJgetById(FE4CC(id)); }
void setAlpha(const char *id, int alpha)
{
  if (FEobj *o = get(id))
    o->alpha = uint16_t(alpha);
}

uint8_t &presetByte(int i) { return s_data->data.presets[0].tacticOptions[kInstructions[i].presetByte]; }
// Without its list object an instruction reports its stored byte, so it counts as unchanged and is
// written back as it was.
int selected(int i)
{
  const FEobj *list = get(kInstructions[i].list);
  return list ? FEOBJgetValue(list) : presetByte(i);
}

void draw() { layoutFormationDiagram(s_data->data, s_data->data.currentPreset, s_data->lineup); }

void setUp()
{
  s_data->side = FEmenuTeam & 1;
  uint8_t bytes[TEAM_SETUP_BYTES];
  Team_exportTeamData(bytes, s_data->side);
  MatchTeamData_read(bytes, &s_data->data);
  // The limit of 11 is the size of lineup; raise both together.
  s_data->count = besc01_presetPlayers(s_data->data, 0, s_data->side, s_data->lineup, nullptr, 11);
  draw();
  const MatchSettings *ms = Match_settings();
  if (const TeamInfo *t = ms ? ms->teams[s_data->side].teamInfo : nullptr) {
    s_data->teamId = t->teamId;
    FESCGLOB_set_flag(get("fl00"), t->teamId);
    if (FEobj *name = get("tx40")) {
      FEOBJclearText(name);
      name->text = t->fullName;
    }
  }
  for (int i = 0; i < 4; i++) {
    const Instruction &in = kInstructions[i];
    if (FEobj *list = get(in.list)) {
      list->flags |= FELIST_CLAMPED;
      FEOBJfillList(list, presetByte(i) < in.count ? presetByte(i) : 0, in.count, in.choices, 1);
    }
  }
}

} // namespace

int besc08_isChanged()
{
  if (!s_data)
    return 0;
  for (int i = 0; i < 4; i++)
    if (selected(i) != presetByte(i))
      return 1;
  return 0;
}

int32_t OV08_handler(FEscreen *, uint32_t message, uint32_t argument)
{
  if (message != FEMSG_INIT_SCREEN && !s_data)
    return 0;
  switch (message) {
  case FEMSG_INIT_SCREEN:
    if (!s_data)
      s_data = static_cast<Ov08Data *>(MEM_alloc("OV08data", int32_t(sizeof(Ov08Data)), MEM_defaultflags));
    if (!s_data)
      return 0;
    std::memset(static_cast<void *>(s_data), 0, sizeof *s_data);
    setUp();
    return 0;
  case FEMSG_TICK_SCREEN:
    draw();
    return 0;
  case FEMSG_DESTROY_SCREEN:
    MEM_free(s_data);
    s_data = nullptr;
    return 0;
  case FEMSG_BACK:
    // After a forward exit the changes are already with the match, so handedOver suppresses the
    // question.
    if (besc08_isChanged() && !s_data->handedOver) {
      FESCGLOB_open_two_button_box(FE4CC("MSG0"), 2017);
      return 1;
    }
    return 0;
  case FEMSG_BOX_BUTTON0:
    if (FEUTILnormaliseId(argument) == FEUTILnormaliseId(FE4CC("MSG0")))
      FESYSgotoLastPushedScreen();
    return 0;
  case FEMSG_BOX_BUTTON1:
    s_data->handedOver = 0;
    return 0;
  case FEMSG_SELECT:
    for (int i = 0; i < 4; i++)
      if (FEUTILnormaliseId(argument) == FEUTILnormaliseId(FE4CC(kInstructions[i].list))) {
        // Entry 1 (BP03) keeps its caption visible while its list is open; the other three hide
        // theirs.
        if (i != 1)
          setAlpha(kInstructions[i].caption, 0);
        // Stored one higher than the index so that the cleared block's 0 means no list; the close
        // message relies on this to find the caption.
        s_data->lastList = i + 1;
      }
    return 0;
  case FEMSG_LIST_CLOSED:
    if (s_data->lastList >= 1 && s_data->lastList <= 4)
      setAlpha(kInstructions[s_data->lastList - 1].caption, 255);
    return 0;
  case FEMSG_START_GOTO:
    s_data->handedOver = 1;
    // The comparison has to come before the copy, since afterwards lists and bytes agree and the
    // match would not be told.
    if (besc08_isChanged()) {
      for (int i = 0; i < 4; i++)
        presetByte(i) = uint8_t(selected(i));
      Team_loadTactics(&s_data->data, s_data->side);
    }
    return 0;
  default:
    return 0;
  }
}
