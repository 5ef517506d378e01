// The choose-sides screens; see the header.
#include "pc/source/fe/fesc14.h"

#include "mosk/cmn/mem.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/mply.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/tournsim.h"
#include "pc/source/fe/fesc90.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/feinput.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Keeps three things in step for each row: the side byte of a pad, the screen's choice for it, and
// the icons or arrow that show it. Opening the screen works out the squad limits, saves the
// synchronisation phase and sets it to 1, then saves the choices; after that each tick mirrors the
// side bytes into the choices and redraws the rows. Going back writes the saved choices into both
// places. The screens share one handler and the state in s, and the row count set at init decides
// how many rows are handled.
constexpr uint8_t kNoSide = 255;

struct {
  int savedPhase;
  uint8_t *saved;
  int limitA, limitB;
} s;

// The clamp keeps row loops inside the side choices array, whatever count was set.
int rows() { return std::clamp(FESCGLOB_get_side_rows(), 0, int(FESCGLOB_SIDE_CHOICES)); }

// Side byte r of the controller side record: this machine's pads first,
// then the other machines' four each.
int sideByte(int r) { return FEPADgetSide(r / 4, r % 4); }
void setSideByte(int r, int side) { FEPADsetSide(r / 4, r % 4, side); }

// 0 -> 0, 1 -> 1, 2 -> none; any other value leaves the choice.
void mirror(int r)
{
  uint8_t &choice = FESCGLOB_side_choices()[r];
  switch (sideByte(r)) {
  case 0: choice = 0; break;
  case 1: choice = 1; break;
  case 2: choice = kNoSide; break;
  default: break;
  }
}

FEobj *rowObject(const char *prefix, int n) { return FEOBJfindById(FEUTILmakeId(prefix, n)); }

// Arrow ids count from 1: row 0 is "ARR1". The clamp to 9 keeps the number to a single digit, so
// the id stays four characters long.
FEobj *arrow(int r)
{
  char id[8];
  std::snprintf(id, sizeof id, "ARR%01d", std::clamp(r + 1, 0, 9));
  return FEOBJfindById(FE4CC(id));
}

void setAlpha(FEobj *o, int alpha)
{
  if (o)
    o->alpha = uint16_t(alpha);
}

// Falls back to the current screen when the message brought none; -1 matches no screen number.
int screenNumber(FEscreen *screen)
{
  if (!screen)
    screen = FESYSgetScreen();
  return screen ? screen->number : -1;
}

bool oneOff() { return FETMglobals()->oneOffMatch != 0; }

// In the match the limits are the match teams' players, read at each use.
int limitOf(int team)
{
  if (FESYSisBackEnd()) {
    const MatchSettings *ms = Match_settings();
    return ms ? ms->teams[team & 1].squadSize : 0;
  }
  return team ? s.limitB : s.limitA;
}

// In the match: the match teams' flags and full names.
void showMatchTeams(FEobj *fl0, FEobj *fl1, FEobj *tx0, FEobj *tx1)
{
  // Static, because the text objects go on using these strings after the function has returned.
  static char names[2][33];
  FEobj *flags[2] = {fl0, fl1}, *texts[2] = {tx0, tx1};
  for (int t = 0; t < 2; t++) {
    const TeamInfo *info = Match_settings()->teams[t].teamInfo;
    names[t][0] = 0;
    if (info) {
      if (flags[t])
        FESCGLOB_set_flag(flags[t], info->teamId);
      // The precision stops the copy at the end of the field when the name fills it without a
      // terminator, and the 33-byte buffer cuts a longer one.
      std::snprintf(names[t], sizeof names[t], "%.*s", int(strnlen(info->fullName, sizeof info->fullName)),
                    info->fullName);
    }
    if (texts[t]) {
      FEOBJclearText(texts[t]);
      texts[t]->text = names[t];
    }
  }
}

void showTeams()
{
  FEobj *fl0 = FEOBJfindById(FE4CC("FL00")), *fl1 = FEOBJfindById(FE4CC("FL01"));
  FEobj *tx0 = FEOBJfindById(FE4CC("TX00")), *tx1 = FEOBJfindById(FE4CC("TX01"));
  const uint16_t a = FETMglobals()->nextTeams[0], b = FETMglobals()->nextTeams[1];
  // A one-off match shows the first team's flag on both sides, with fixed captions in place of the
  // team names.
  if (oneOff()) {
    if (fl0)
      FESCGLOB_set_flag(fl0, a);
    if (fl1)
      FESCGLOB_set_flag(fl1, a);
    const bool type2 = FETMglobals()->oneOffType == 2;
    fesc90_setTextId(tx0, type2 ? 965 : 9);
    fesc90_setTextId(tx1, type2 ? 966 : 11);
    return;
  }
  if (FESYSisBackEnd()) {
    showMatchTeams(fl0, fl1, tx0, tx1);
    return;
  }
  const uint16_t ids[2] = {a, b};
  FESCGLOB_set_team_defs(2, ids);
  const int first = FESCGLOB_add_team_name_texts();
  if (fl0)
    FESCGLOB_set_flag(fl0, a);
  if (fl1)
    FESCGLOB_set_flag(fl1, b);
  fesc90_setTextId(tx0, FESCGLOB_get_text_id(first));
  fesc90_setTextId(tx1, FESCGLOB_get_text_id(first + 1));
}

void postInit(FEscreen *screen)
{
  // The next match's teams must be set before their players are counted, and both counts must be
  // ready before the arrow shapes and rows are worked out from them.
  if (!FESYSisBackEnd()) {
    FETMsetNextMatchTeams();
    s.limitA = TEAMDBcountSquadPlayers(FETMglobals()->nextTeams[0]);
    s.limitB = TEAMDBcountSquadPlayers(FETMglobals()->nextTeams[1]);
  }
  fesc14_setArrowShapes();
  // Read before it is set to 1, since this is the value the exit and back messages put back.
  s.savedPhase = MPLYcommand(MPLY_GET_PHASE, nullptr, 0);
  MPLYcommand(MPLY_SET_PHASE, nullptr, 1);
  const int n = rows();
  if (s.saved)
    MEM_free(s.saved);
  // At least one byte is requested, so no rows does not turn into a request for a block of size
  // zero.
  s.saved = static_cast<uint8_t *>(MEM_alloc("FESC14 SAVE SIDES", std::max(n, 1), MEM_defaultflags));
  for (int r = 0; r < n; r++)
    mirror(r);
  // Saved after mirroring but before fesc14_updateRow can refuse a side, so going back restores
  // the sides as they were found, even one that this screen would refuse.
  if (s.saved)
    std::memcpy(s.saved, FESCGLOB_side_choices(), size_t(n));
  showTeams();
  for (int r = 0; r < n; r++)
    fesc14_updateRow(r);
  if (screenNumber(screen) == 14)
    fesc14_showNetworkInfo();
}

// Init is answered here and not passed on, because SC14_handler would set the row count back to 4.
int32_t withRows(int count, FEscreen *screen, uint32_t message, uint32_t argument)
{
  if (message == FEMSG_INIT_SCREEN) {
    FESCGLOB_set_side_rows(count);
    return 0;
  }
  return SC14_handler(screen, message, argument);
}

} // namespace

int fesc14_limit(int team) { return limitOf(team); }

void fesc14_restorePhase() { MPLYcommand(MPLY_SET_PHASE, nullptr, s.savedPhase); }

// Redraws one row from its choice, and may change that choice. A row without a pad hides
// everything and keeps its choice. The limit is compared with the row's number, not with how many
// pads are on the side: with a limit of 3, rows 0 to 2 may join and row 3 is refused even if the
// side is empty. One-off matches have no limit.
void fesc14_updateRow(int r)
{
  if (r < 0 || r >= rows())
    return;
  // Each row owns two neighbouring icons: row 0 has numbers 1 and 2, row 3 has 7 and 8.
  FEobj *first = rowObject("CT", 2 * r + 1), *second = rowObject("CT", 2 * r + 2), *arr = arrow(r);
  const int type = FEINPUTgetPadType(r);
  if (type != 0) {
    const uint32_t icon = FESCGLOB_get_pad_icon_id(FESCGLOB_get_pad_icon_family(r), r);
    for (FEobj *o : {first, second})
      if (o)
        o->shape = icon;
  }
  setAlpha(first, 0);
  setAlpha(second, 0);
  if (type == 0) {
    setAlpha(arr, 0);
    return;
  }
  uint8_t &choice = FESCGLOB_side_choices()[r];
  if (choice == kNoSide) {
    setAlpha(arr, 255);
    return;
  }
  const int limit = limitOf(choice == 0 ? 0 : 1);
  if (choice <= 1 && (oneOff() || r < limit)) {
    setAlpha(choice == 0 ? first : second, 255);
    setAlpha(arr, 0);
  } else {
    // refused: only the screen's choice changes, the side byte keeps its
    // value, so the next frame refuses it again without a sound
    setAlpha(arr, 255);
    choice = kNoSide;
  }
}

void fesc14_setArrowShapes()
{
  if (oneOff())
    return;
  for (int r = 0; r < rows(); r++) {
    FEobj *arr = arrow(r);
    if (!arr)
      continue;
    // With limits of 3 and 5, row 3 is past the first team alone and gets "arrr", while row 5 is
    // past both and its arrow is moved out of view. Position is used for that because
    // fesc14_updateRow sets the alpha anew on every tick.
    const bool pastA = r >= limitOf(0), pastB = r >= limitOf(1);
    if (pastA && pastB)
      arr->x = -9999;
    else if (pastA)
      arr->shape = FE4CC("arrr");
    else if (pastB)
      arr->shape = FE4CC("arrl");
  }
}

void fesc14_showNetworkInfo()
{
  if (screenNumber(nullptr) != 14)
    return;
  int k = 0;
  if (FETMglobals()->networkGame) {
    const int players = COMMcommand(COMM_COUNT_MACHINES, nullptr, 0);
    // This machine is not listed, so the number of lines is one less than the number of machines,
    // and at most three.
    const int n = std::clamp(players - 1, 0, 3);
    const int me = COMMcommand(COMM_GET_MY_MACHINE, nullptr, 0);
    static char names[3][52];
    int entry = 0;
    for (; k < n; k++) {
      FEobj *a = rowObject("TX", 3 + k), *name = rowObject("TX", 6 + k), *b = rowObject("TX", 9 + k);
      setAlpha(a, 255);
      setAlpha(name, 255);
      setAlpha(b, 255);
      int onA = 0, onB = 0;
      for (int i = 0; i < 4; i++) {
        const int side = sideByte(4 * (k + 1) + i);
        onA += side == 0;
        onB += side == 1;
      }
      fesc90_setNumber(a, onA);
      fesc90_setNumber(b, onB);
      if (a)
        a->colour = FE4CC(onA > 0 ? "purp" : "blue");
      if (b)
        b->colour = FE4CC(onB > 0 ? "purp" : "blue");
      // Steps over this machine's own entry. With three machines and me equal to 1, the two lines
      // show entries 0 and 2.
      if (entry == me)
        entry++;
      // a player entry starts with its name, 51 bytes, not always ended
      names[k][0] = 0;
      if (const SessionPlayer *p = COMMplayer(entry)) {
        std::memcpy(names[k], p->bytes, 51);
        names[k][51] = 0;
      }
      fesc90_setString(name, names[k]);
      entry++;
    }
  }
  // k goes on from the last line filled, so unused lines are hidden, and all three are when the
  // game is not linked.
  for (; k < 3; k++) {
    setAlpha(rowObject("TX", 3 + k), 0);
    setAlpha(rowObject("TX", 6 + k), 0);
    setAlpha(rowObject("TX", 9 + k), 0);
  }
}

int32_t SC14_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN:
    FESCGLOB_set_side_rows(4);
    return 0;
  case FEMSG_POST_INIT_SCREEN:
    postInit(screen);
    return 0;
  case FEMSG_TICK_SCREEN:
    if (screenNumber(screen) == 14)
      fesc14_showNetworkInfo();
    for (int r = 0; r < rows(); r++) {
      // The choice is compared after both steps, so the sound is heard when the row's final choice
      // changes: a move from the middle to an accepted side plays it once.
      const uint8_t before = FESCGLOB_side_choices()[r];
      mirror(r);
      fesc14_updateRow(r);
      if (FESCGLOB_side_choices()[r] != before)
        FESYSqueueSound(10, 100);
    }
    return 0;
  case FEMSG_EXIT_SCREEN:
    MPLYcommand(MPLY_SET_PHASE, nullptr, s.savedPhase);
    return 0;
  case FEMSG_DESTROY_SCREEN:
    if (s.saved)
      MEM_free(s.saved);
    s.saved = nullptr;
    return 0;
  case FEMSG_BACK:
    MPLYcommand(MPLY_SET_PHASE, nullptr, s.savedPhase);
    if (s.saved)
      for (int r = 0; r < rows(); r++) {
        // Both copies must be restored: with the choice alone, a further tick would mirror the
        // pad's newer side over it.
        FESCGLOB_side_choices()[r] = s.saved[r];
        setSideByte(r, s.saved[r] == kNoSide ? int(FEPAD_SIDE_NONE) : int(s.saved[r]));
      }
    return 0;
  case FEMSG_GOTO_SCREEN:
    // A move to screen 19 is answered with the id of the pre-match screen that suits the match: 49
    // gives "SC49". The clamp keeps the number to two digits.
    if (FEUTILidNumber(argument) == 19) {
      char id[8];
      std::snprintf(id, sizeof id, "SC%02d", std::clamp(FESCGLOB_get_prematch_screen(), 0, 99));
      return int32_t(FE4CC(id));
    }
    return 0;
  default:
    return 0;
  }
}

int32_t SC15_handler(FEscreen *screen, uint32_t m, uint32_t a) { return withRows(2, screen, m, a); }
int32_t SC16_handler(FEscreen *screen, uint32_t m, uint32_t a) { return withRows(4, screen, m, a); }
int32_t SC17_handler(FEscreen *screen, uint32_t m, uint32_t a) { return withRows(5, screen, m, a); }
int32_t SC18_handler(FEscreen *screen, uint32_t m, uint32_t a) { return withRows(8, screen, m, a); }
