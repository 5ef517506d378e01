// The full-time and end-of-match menus; see the header.
#include "pc/source/be/besc13.h"

#include "mosk/cmn/mem.h"
#include "pc/source/be/besc00.h"
#include "pc/source/data/deathmatch.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/record.h"
#include "pc/source/match/session.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The full-time menu's continue: the match ended, the front end follows.
constexpr int kExitFullTime = 2;

// Set when the bracket opens and cleared only through besc13_clearBracketShown, so it tells a
// first continue in mode 23 from a second one. OV14_handler reads it too.
int32_t s_bracketShown;
// Allocated when OV28 opens and freed when that screen is destroyed. It is null in between.
char *s_scoreLine;  // OV28's "BESC28 STRING"
constexpr int kScoreLineBytes = 96;

FEobj *find(const char *id) { return FEOBJfindById(FE4CC(id)); }
bool is(uint32_t argument, const char *id) { return FEUTILnormaliseId(argument) == FEUTILnormaliseId(FE4CC(id)); }
int mode() { return FETMgetGameMode(); }

// The shared way out of these menus: the match is asked to resume, and the exit code decides what
// follows.
void closeMenu(int exitCode)
{
  Match_queueRequest(REQ_RESUME);
  Match_setExitCode(exitCode);
}

// The flag is set before the menu change, so the next continue goes on to the next match instead
// of opening the bracket again. EXIT_RUNNING keeps the match from ending meanwhile.
void showBracket()
{
  s_bracketShown = 1;
  Match_setExitCode(EXIT_RUNNING);
  BEMENU_gotoMenu(26, 0);
}

// A team's 13-character name.
void middleName(int team, char *out, size_t size)
{
  const MatchSettings *ms = Match_settings();
  const TeamInfo *t = ms ? ms->teams[team & 1].teamInfo : nullptr;
  // The precision from strnlen stops at the end of the field, so a name that fills it without a
  // terminator is still read within bounds. A missing team gives an empty name.
  std::snprintf(out, size, "%.*s", t ? int(strnlen(t->middleName, sizeof t->middleName)) : 0, t ? t->middleName : "");
}

// The two-digit number of an object id ("BN03" -> 3), -1 for another form.
int buttonNumber(uint32_t id)
{
  const char *t = FEUTILidToText(id);
  // Only the length and the last two characters are checked; the two leading letters may be
  // anything.
  if (std::strlen(t) != 4 || t[2] < '0' || t[2] > '9' || t[3] < '0' || t[3] > '9')
    return -1;
  return (t[2] - '0') * 10 + (t[3] - '0');
}

// Acts as a select on the button the hilite returns to once the curve bar is left.
int32_t curveSelect(FEscreen *screen)
{
  FESYSleaveCurveBar();
  const uint32_t id = FESYSgetCurveReturnHilite();
  FESYSinitRelease(40, id);
  FEMSGsend(screen, FEMSG_SELECT, id);
  return 3;
}

} // namespace

void besc13_clearBracketShown() { s_bracketShown = 0; }
int besc13_bracketShown() { return s_bracketShown; }

// In mode 23 the first call opens the bracket and returns with the menu still up; the second finds
// the flag set and closes with EXIT_RESTART. Other modes close at once with kExitFullTime.
void besc13_continue()
{
  int code = kExitFullTime;
  if (mode() == 23) {
    if (!s_bracketShown) {
      showBracket();
      return;
    }
    code = EXIT_RESTART;
  }
  closeMenu(code);
}

int32_t OV13_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN:
    if (mode() == 23)
      if (FEobj *o = find("BN07")) {
        FEOBJclearText(o);
        o->textId = 947;
      }
    if (mode() == 3)
      if (FEobj *o = find("TX53")) {
        FEOBJclearText(o);
        o->text = "";
      }
    break;
  case FEMSG_START_PRESSED:
    // Handled here: one press continues once, and the bracket it may open
    // does not take the same press as its own start.
    besc13_continue();
    return 1;
  // Each box is opened under the id of its button, and FEMSG_BOX_BUTTON0 brings that id back, so
  // the two cases must use the same ids.
  case FEMSG_CHANGE_SCREEN:
    if (is(argument, "BN04")) {
      besc13_continue();
      return 0;
    }
    if (is(argument, "BN06"))
      FESCGLOB_open_two_button_box(FE4CC("BN06"), 2028);
    else if (is(argument, "BN07"))
      FESCGLOB_open_two_button_box(FE4CC("BN07"), mode() == 23 ? 994 : 2024);
    else if (is(argument, "BN08"))
      FESCGLOB_open_two_button_box(FE4CC("BN08"), 2016);
    break;
  case FEMSG_BOX_BUTTON0:
    if (is(argument, "BN06")) {
      // Mode 3 picks its goal target on OV27 first, and that screen does the restart.
      if (mode() == 3) {
        FESYSgotoScreen("OV27");
        return 0;
      }
      if (mode() == 23)
        DMrestartCurrentMatch();
      closeMenu(EXIT_RESTART);
    } else if (is(argument, "BN07")) {
      BEMENU_gotoMenu(22, 0);
    } else if (is(argument, "BN08")) {
      BEMENU_gotoMenu(23, 0);
    }
    break;
  // The same two steps as besc13_continue for mode 23. Other modes leave start to BESC00_handler.
  case FEMSG_START_GOTO:
    if (mode() == 23) {
      if (!s_bracketShown)
        showBracket();
      else
        closeMenu(EXIT_RESTART);
      return 1;
    }
    break;
  case FEMSG_BACK:
    return 1;
  default:
    break;
  }
  return BESC00_handler(screen, message, argument);
}

int32_t OV28_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN: {
    // A buffer left from an earlier init is used again. If the allocation fails, the screen opens
    // without the score line.
    if (!s_scoreLine)
      s_scoreLine = static_cast<char *>(MEM_alloc("BESC28 STRING", kScoreLineBytes, MEM_defaultflags));
    if (!s_scoreLine)
      return 0;
    char first[16], second[16];
    middleName(0, first, sizeof first);
    middleName(1, second, sizeof second);
    const MatchRecord *r = MatchRecord_get();
    std::snprintf(s_scoreLine, kScoreLineBytes, "%s  %d - %d  %s", first, r->score[0], r->score[1], second);
    if (FEobj *o = find("TX00")) {
      FEOBJclearText(o);
      o->text = s_scoreLine;
    }
    return 0;
  }
  case FEMSG_CHANGE_SCREEN:
    // The button number is the choice: 0 accepts the draw, 1 is extra time, 2 penalties and 3 a
    // replay. Extra time and penalties change the period plan first and then close with
    // EXIT_RUNNING, because the same match plays on.
    switch (buttonNumber(argument)) {
    case 0:
      Match_clock()->clockFlags |= CLOCK_MATCH_DECIDED;
      BEMENU_gotoMenu(1, 0);
      break;
    case 1:
      Match_setPeriodPlan(2, 3);
      closeMenu(EXIT_RUNNING);
      break;
    case 2:
      Match_setPeriodPlan(2, 2);
      Match_setPeriodPlan(3, 2);
      closeMenu(EXIT_RUNNING);
      break;
    case 3:
      closeMenu(EXIT_RESTART);
      break;
    default:
      break;
    }
    return 0;
  case FEMSG_CURVE_BUTTON:
    return argument == 0 ? curveSelect(screen) : 0;
  // Back and start are swallowed, so the menu is left by one of its choices.
  case FEMSG_BACK:
  case FEMSG_START_GOTO:
    return 1;
  case FEMSG_DESTROY_SCREEN:
    if (s_scoreLine)
      MEM_free(s_scoreLine);
    // Nulled so that the next init allocates a new buffer.
    s_scoreLine = nullptr;
    return 0;
  default:
    return 0;
  }
}

int32_t OV27_handler(FEscreen *, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN:
    FESYShistoryInit();
    return 0;
  case FEMSG_INIT_LIST:
    if (FEobj *list = FEOBJfindById(argument)) {
      static uint16_t texts[10];
      for (int i = 0; i < 10; i++)
        texts[i] = uint16_t(121 + i);
      list->flags |= FELIST_CLAMPED;
      // Row r stands for r + 1 goals: a limit of 5 selects row 4, and a limit outside 1 to 10 is
      // clamped first, so 0 selects row 0.
      FEOBJfillList(list, std::clamp<int>(Match_settings()->goalLimit, 1, 10) - 1, 10, texts, 1);
    }
    return 9;
  case FEMSG_CURVE_BUTTON:
    // Only curve button 0 counts as start; it falls through to the same code.
    if (argument != 0)
      return 0;
    [[fallthrough]];
  case FEMSG_START_PRESSED:
    // The reverse of the list's fill: row 4 stores a limit of 5. It is written before the restart
    // is asked for.
    Match_settings()->goalLimit = FEOBJgetValue(find("BP00")) + 1;
    closeMenu(EXIT_RESTART);
    return 1;
  case FEMSG_BACK:
    return 1;
  default:
    return 0;
  }
}

int32_t OV10_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  return BESC00_handler(screen, message, argument);
}
