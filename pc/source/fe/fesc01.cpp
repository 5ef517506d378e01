// The formation diagram; see the header.
#include "pc/source/fe/fesc01.h"

#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/saveslot.h"
#include "pc/source/data/tourncreate.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"

#include <algorithm>
#include <cstring>

namespace {

// Draws a team's formation as numbered shirts on a pitch and runs the screen that chooses the
// team. Choosing a list row sets the managed team and rebuilds the shared setup, which every tick
// then lays out again. The layout works on a copy of that setup: it collects the players of the
// used slots, spreads the outfield shirts line by line through the shape table, then sets
// visibility and card shapes. A setup must therefore be built before the diagram can show anyone.
constexpr LineShapePlace P(int column, int flags = 0) { return {column, flags}; }

// Widths of the defence, midfield and attack lines across the drawn pitch.
const int kLineWidth[FESC01_LINES] = {435, 358, 290};
// The band each line stands in: the attack on "pit1", the defence on "pit3".
const char *const kBand[FESC01_LINES] = {"pit3", "pit2", "pit1"};

// Refilled from the front by each layout. Entries beyond the players just read still hold an
// earlier team, so readers must stop at the current count.
PlayerInfo s_players[16];
// Replaced whole by buildSetup. fesc01_setup hands out its address, so a holder of that pointer
// sees the next team as soon as it is built.
TeamSetup s_setup;
// The list keeps a pointer to its texts.
uint16_t s_teamTexts[FESCGLOB_TEXT_IDS];

void setAlpha(const char *id, int alpha)
{
  if (FEobj *o = FEOBJgetById(FE4CC(id)))
    o->alpha = uint16_t(alpha);
}

// Null for a number outside 1 to 11 as well as for a shirt the layout lacks, so callers test one
// result for both.
FEobj *shirt(int number) { return number >= 1 && number <= 11 ? FEOBJgetById(FEUTILmakeId("kt", number)) : nullptr; }

void label(FEobj *o, int number)
{
  FEOBJclearText(o);
  o->textId = uint16_t(number);
  o->flags |= FEF_NUMBER;
}

void placeMarker(const char *id, int x, int y)
{
  if (FEobj *o = FEOBJgetById(FE4CC(id))) {
    o->x = int16_t(x);
    o->y = int16_t(y);
    o->alpha = 255;
  }
}

// The high four bits of a place's flags choose the markers, set at fixed offsets from the shirt;
// 0x40 and 0x80 use two. This code just shows markers, so the layout must hide the earlier ones
// first.
void placeRoleMarkers(int flags, int16_t x, int16_t y)
{
  switch (flags & 0xF0) {
  case 0x10:
    placeMarker("ro04", x + 20, y - 19);
    break;
  case 0x20:
    placeMarker("ro06", x + 9, y - 19);
    break;
  case 0x40:
    placeMarker("ro00", x + 20, y - 19);
    placeMarker("ro01", x - 5, y + 35);
    break;
  case 0x80:
    placeMarker("ro02", x + 9, y - 19);
    placeMarker("ro03", x + 5, y + 35);
    break;
  default:
    break;
  }
}

bool screenHidesLines()
{
  const FEscreen *screen = FESYSgetScreen();
  if (!screen)
    return false;
  for (const char *id : {"SC01", "SC04", "SC08", "SC02"})
    if (std::strncmp(screen->id, id, 4) == 0)
      return true;
  return false;
}

} // namespace

// Indexed by line, then by shape code minus one. The first number is how many columns share the
// width, not how many players: the attack's fourth entry has one column and two places, one behind
// the other. Unlisted entries are zero-filled, and their zero column count marks them as empty.
const LineShape FESC01_LINE_SHAPES[FESC01_LINES][FESC01_SHAPES] = {
    {
        {3, {P(0), P(1), P(2)}},
        {3, {P(0), P(1), P(2)}},
        {3, {P(0), P(1, 2), P(2)}},
        {4, {P(0), P(1), P(2), P(3)}},
        {3, {P(0), P(1), P(1, 2), P(2)}},
        {4, {P(0, 0x20), P(1), P(2), P(3, 0x10)}},
        {5, {P(0), P(1), P(2), P(3), P(4)}},
        {5, {P(0), P(1), P(2, 2), P(3), P(4)}},
        {5, {P(0, 0x20), P(1), P(2), P(3), P(4, 0x10)}},
        {5, {P(0, 0x20), P(1), P(2, 2), P(3), P(4, 0x10)}},
    },
    {
        {2, {P(0), P(1)}},
        {3, {P(0), P(1), P(2)}},
        {3, {P(0), P(1, 2), P(2)}},
        {3, {P(0), P(1, 1), P(2)}},
        {4, {P(0), P(1), P(2), P(3)}},
        {3, {P(0), P(1, 1), P(1, 2), P(2)}},
        {2, {P(0, 1), P(1, 1), P(0, 2), P(1, 2)}},
        {4, {P(0, 0x80), P(1), P(2), P(3, 0x40)}},
        {3, {P(0, 0x80), P(1, 1), P(1, 2), P(2, 0x40)}},
        {5, {P(0, 0x80), P(1), P(2, 2), P(3), P(4, 0x40)}},
        {5, {P(0, 0x80), P(1), P(2, 1), P(3), P(4, 0x40)}},
        {5, {P(0, 2), P(1, 1), P(2, 2), P(3, 1), P(4, 2)}},
        {5, {P(0, 1), P(1, 2), P(2, 1), P(3, 2), P(4, 1)}},
    },
    {
        {1, {P(0)}},
        {1, {P(0)}},
        {2, {P(0), P(1)}},
        {1, {P(0, 2), P(0, 1)}},
        {3, {P(0), P(1), P(2)}},
        {3, {P(0), P(1, 2), P(2)}},
        {3, {P(0), P(1, 1), P(2)}},
    },
};

// Moves and labels the shirts outside the keeper's line and returns a mask with bit n set for
// shirt n. Numbers above known get the label 0, as shirts holds no entry for them. Visibility is
// left to the caller.
uint32_t fesc01_placeLineShirts(const TacticPreset &tactic, const int *shirts, int known)
{
  uint32_t placed = 0;
  const FEobj *keeper = shirt(1);
  const int w = keeper ? keeper->width : 0;
  const int k = keeper ? keeper->height : 0;
  const FEobj *mid = FEOBJgetById(FE4CC("pit2"));
  const FEobj *back = FEOBJgetById(FE4CC("pit3"));
  // The sideways shift per unit of height, taken from the left edges of two bands. With pit2 at x
  // 40, pit3 at x 10 and a height of 60 it is 0.5; if a band is missing, the lines stand
  // unslanted.
  const float slope = mid && back && back->height ? float(mid->x - back->x) / float(back->height) : 0.0f;

  int first = 1 + tactic.lineCounts[0];
  for (int line = 1; line <= FESC01_LINES; line++) {
    const int count = tactic.lineCounts[line];
    const int entry = tactic.lineShapes[line] - 1;
    const FEobj *band = FEOBJgetById(FE4CC(kBand[line - 1]));
    // A code outside the table, or an empty entry, places no one rather
    // than dividing by no columns.
    const LineShape *shape = entry >= 0 && entry < FESC01_SHAPES ? &FESC01_LINE_SHAPES[line - 1][entry] : nullptr;
    if (band && shape && shape->columns > 0) {
      const int c = shape->columns;
      const int width = kLineWidth[line - 1];
      const int q = band->height >> 1;
      const int m = band->y + q;
      const int base = band->x + (width >> 1) / c - w / 2;
      // Take a defence of three columns, a shirt 30 wide, a band 60 high and a slope of 0.5. The
      // base is the band's x + 72 - 15, and the spacing is (435 - 15) / 3 = 140. Column 0 then
      // lands at the band's x + 57 + 280 + 15, the right end, because columns count from right to
      // left.
      const int spacing = (width - int(float(q) * slope)) / c;
      for (int j = 0; j < count && j < FESC01_PLACES; j++) {
        const LineShapePlace &place = shape->places[j];
        int depth = q, y = m;
        // The low three bits move a shirt a third of the half height: 1 up the screen, 2 down.
        // Depth is measured from the band's foot and changes with y, so that x follows the slant:
        // with a half height of 30, flag 1 gives depth 40 and y 10 less. In the attack, flag 2
        // takes no slant shift.
        if ((place.flags & 7) == 1) {
          depth = q + q / 3;
          y = m - q / 3;
        } else if ((place.flags & 7) == 2) {
          depth = line == 3 ? 0 : q - q / 3;
          y = m + q / 3;
        }
        const int number = first + j;
        FEobj *o = shirt(number);
        if (!o)
          continue;
        o->x = int16_t(base + spacing * (c - 1 - place.column) + int(float(depth) * slope));
        // Subtracting the shirt's height puts its lower edge on the line.
        o->y = int16_t(y - k);
        label(o, number <= known ? shirts[number - 1] : 0);
        placed |= 1u << number;
        placeRoleMarkers(place.flags, o->x, o->y);
      }
    }
    // Advances even when the line could not be drawn, so later lines keep their own shirts. Counts
    // of 1, 4, 4, 2 start the lines at 2, 6 and 10.
    first += count;
  }
  return placed;
}

void fesc01_layoutFormationDiagram(TeamSetup setup, uint8_t preset)
{
  TacticPreset &tactic = setup.presets[preset < 3 ? preset : 0];
  // Stored codes are raised to the table's numbering, which starts at 1. A stored 0 becomes 2 for
  // defence and attack, their second entries, and 1 for midfield, its first. The setup is passed
  // by value, so repeated ticks do not add up.
  tactic.lineShapes[1] = uint8_t(tactic.lineShapes[1] + 2);
  tactic.lineShapes[2] = uint8_t(tactic.lineShapes[2] + 1);
  tactic.lineShapes[3] = uint8_t(tactic.lineShapes[3] + 2);

  if (screenHidesLines()) {
    setAlpha("ln00", 0);
    setAlpha("ln01", 0);
  }
  for (const char *id : {"ro00", "ro01", "ro02", "ro03", "ro04", "ro06"})
    setAlpha(id, 0);

  int n = 0;
  for (const TacticSlot &slot : setup.presets[0].slots)
    if (slot.used == 1) {
      PlayerInfo &p = s_players[n++];
      std::memset(&p, 0, sizeof p);
      KQDBgetPlayer(&p, slot.squad, 1);
    }
  // With fewer than seven players no formation is drawn: the shirts are hidden and their positions
  // left alone.
  if (n < 7) {
    for (int i = 1; i <= 11; i++)
      if (FEobj *o = shirt(i))
        o->alpha = 0;
    return;
  }

  // The first used slot supplies shirt 1, which the line placement passes over when the keeper's
  // line counts one.
  if (FEobj *o = shirt(1))
    label(o, s_players[0].shirt);
  int shirts[11] = {};
  for (int i = 0; i < n && i < 11; i++)
    shirts[i] = s_players[i].shirt;
  fesc01_placeLineShirts(tactic, shirts, n);

  for (int i = 0; i < 11; i++) {
    FEobj *o = shirt(i + 1);
    if (!o)
      continue;
    // Alpha and shape are set afresh on each pass, so a shirt hidden for a short team returns, and
    // an odd cardPoints value such as 3 selects "shcd" while an even one restores "shir".
    if (i < n) {
      PlayerStatus status{};
      KQDBgetPlayerStats(&status, s_players[i].id);
      o->alpha = 255;
      o->shape = FE4CC(status.cardPoints & 1 ? "shcd" : "shir");
    } else
      o->alpha = 0;
  }
}

namespace {

int gameMode() { return FETMglobals()->gameMode; }

void buildSetup(int teamId)
{
  // Cleared first so that nothing of the previous team survives where the builder writes nothing.
  s_setup = TeamSetup{};
  TEAMDBbuildTeamSetup(&s_setup, teamId, 0);
}

// Screens whose return keeps the team under management: the team
// screens, the team information screens and the player viewer.
bool keepsManagedTeam(const char *previous)
{
  // An id under four characters, such as an empty one, names no screen, and the managed team is
  // then not kept.
  if (std::strlen(previous) < 4)
    return false;
  const int n = FEUTILidNumber(FE4CC(previous));
  for (int keep : {1, 2, 3, 4, 6, 7, 8, 9, 24, 25, 33, 72, 90})
    if (n == keep)
      return true;
  return false;
}

void fillTeamList(FEobj *list)
{
  // The smaller count guarantees that a listed row has both a text and a team behind it.
  const int count = std::min(FESCGLOB_text_id_count(), FESCGLOB_team_def_count());
  if (count < 5) {
    FEOBJsetListRows(list, count);
    list->flags |= FELIST_CLAMPED;
  }
  const int n = std::min<int>(count, FESCGLOB_TEXT_IDS);
  for (int i = 0; i < n; i++)
    s_teamTexts[i] = FESCGLOB_get_text_id(i);
  const int row = FESCGLOB_find_team_def(FESCGLOB_get_team_management_team());
  FEOBJfillList(list, row, n, s_teamTexts, 1);
  // If the row has no team, the setup built before stays and is drawn again.
  if (const TeamInfo *team = FESCGLOB_get_team_def_at(row))
    buildSetup(team->teamId);
  fesc01_layoutFormationDiagram(s_setup, 0);
}

// The failure box's first button (try again, answer 2) writes the edits
// again; its second (1) leaves them unwritten.
void showSaveResult(int code)
{
  if (code && SAVEshowWriteError(code) == 2)
    if (const int again = SAVEwriteDatabaseEdits())
      SAVEshowWriteError(again);
}

} // namespace

const TeamSetup *fesc01_setup() { return &s_setup; }

// In modes 4, 5 and 24 just the user's first team can be edited; in other modes every team can.
int fesc01_isEditableTeam(int team)
{
  const int mode = gameMode();
  return (mode == 4 || mode == 5 || mode == 24) && team != FETMglobals()->userTeams[0] ? 0 : 1;
}

// Outside modes 4, 5 and 24 this returns at once, leaving both the buttons and the shared setup as
// they were.
void fesc01_updateButtons()
{
  const int mode = gameMode();
  if (mode != 4 && mode != 5 && mode != 24)
    return;
  const int team = FESCGLOB_get_team_management_team();
  const int a = fesc01_isEditableTeam(team) ? 255 : 127;
  buildSetup(team);
  const uint8_t *counts = s_setup.presets[0].lineCounts;
  // Seven is also the diagram's minimum. With fewer, BN00 alone stays at full strength; with
  // enough, another side's team still dims BN02, BN03 and BN05.
  const bool full = counts[0] + counts[1] + counts[2] + counts[3] >= 7;
  const struct {
    const char *id;
    int full, few;
  } buttons[] = {{"BN00", 255, 255}, {"BN01", 255, 127}, {"BN02", a, 127},
                 {"BN03", a, 127},   {"BN05", a, 127},   {"BN06", 255, 127}};
  for (const auto &b : buttons)
    setAlpha(b.id, full ? b.full : b.few);
}

int32_t SC01_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN: {
    setAlpha("shad", 0);
    if (!screen || !keepsManagedTeam(screen->previousId))
      FESCGLOB_FE_init_team_management_teams(0);
    FETMclearOneOffMatch();
    // Mode 4 offers the cup's final-round teams instead of the general list. Without a cup the ids
    // stay zero.
    if (gameMode() == 4) {
      uint16_t ids[16] = {};
      if (Cup *cup = FETMcup())
        TOURNgetFinalRoundTeams(cup, ids);
      FESCGLOB_set_team_defs(16, ids);
    } else
      FESCGLOB_load_team_defs(0);
    FESCGLOB_add_team_name_texts();
    fesc01_updateButtons();
    const int mode = gameMode();
    if (mode == 4 || (mode >= 5 && mode <= 15) || mode == 24)
      FESYSsetCurveButton(11, 0);
    // Must follow fesc01_updateButtons, which may have put BN05 back to 255.
    if (FETMglobals()->networkGame)
      setAlpha("BN05", 127);
    return 0;
  }
  case FEMSG_INIT_LIST:
    if (argument == FE4CC("bp00") || argument == FE4CC("BP00"))
      if (FEobj *list = FEOBJgetById(argument))
        fillTeamList(list);
    return 9;
  case FEMSG_LIST_CLOSED: {
    const FEobj *list = FEOBJgetById(FE4CC("bp00"));
    // The chosen team is stored before the buttons are updated, because they read the managed
    // team. A missing list counts as row 0.
    if (const TeamInfo *team = FESCGLOB_get_team_def_at(list ? FEOBJgetValue(list) : 0)) {
      FESCGLOB_set_team_management_team(team->teamId);
      buildSetup(team->teamId);
    }
    fesc01_updateButtons();
    if (FETMglobals()->networkGame)
      setAlpha("BN05", 127);
    return 0;
  }
  case FEMSG_TICK_SCREEN:
    fesc01_layoutFormationDiagram(s_setup, 0);
    showSaveResult(SAVEtakeResult());
    return 0;
  case FEMSG_CURVE_BUTTON:
    if (argument == 11) {
      // A zero code means the edits were written and opens the confirming box; any other goes to
      // the failure box.
      if (const int code = SAVEwriteDatabaseEdits())
        SAVEshowWriteError(code);
      else {
        FEBOXopen(1, FE4CC("MSG9"));
        FEBOXsetLineId(0, 69);
        FEBOXsetButtonId(0, 72);
      }
    }
    return 0;
  case FEMSG_BOX_BUTTON0:
  case FEMSG_BOX_BUTTON1:
  case FEMSG_BOX_BUTTON2:
    if (SAVEfailureBoxOpen())
      SAVEsetErrorAnswer(int(message - FEMSG_BOX_BUTTON0));
    // The three button messages are consecutive, so the difference is the button's index, 0 to 2.
    return 0;
  case FEMSG_DESTROY_SCREEN:
    SAVEonScreenExit();
    return 0;
  default:
    return 0;
  }
}

int32_t SC05_handler(FEscreen *, uint32_t, uint32_t) { return 0; }
