// The linked-play set-up; see the header.
#include "pc/source/fe/fesc81.h"

#include "mosk/cmn/mem.h"
#include "mosk/cmn/net.h"
#include "mosk/pc/graph.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/lobby.h"
#include "pc/source/fe/fename.h"
#include "pc/source/fe/fesc82.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kCharMessage = 258;
constexpr const char *kNamesFile = "saves\\mplyn.sav";

// The block lives from FEMSG_INIT_SCREEN to FEMSG_DESTROY_SCREEN and is zeroed at each init, so a
// screen opened again starts with no name entered and back not pressed.
struct Sc81Data {
  uint32_t cleared[3]; // [0]: the names file was refused, not yet said
  int32_t nameEntered;
  uint32_t spare;
  int16_t backPressed;
};

Sc81Data *s_data = nullptr;

// Both ids are normalised before the comparison, so an argument need not have the exact form FE4CC
// gives.
bool is(uint32_t id, const char *name) { return FEUTILnormaliseId(id) == FEUTILnormaliseId(FE4CC(name)); }

// Half alpha only changes how the button looks. A pick on it still reaches the handler, which is
// why chooseLink asks for the network service again.
void fade(const char *id)
{
  if (FEobj *o = FEOBJfindById(FE4CC(id)))
    o->alpha = 127;
}

bool networkServiceThere() { return IPX_addservice("IPX") != nullptr; }

// The player name becomes the buffer's and goes to the lobby.
void takeName(const char *name)
{
  MplyNames *names = COMMnames();
  if (name != names->name)
    std::snprintf(names->name, sizeof names->name, "%s", name);
  // The copy stops one byte short of the zeroed 52-byte buffer, so the lobby gets a terminated
  // name even when the first 51 bytes hold no zero.
  char lobbyName[52] = {};
  std::memcpy(lobbyName, names->name, sizeof lobbyName - 1);
  LOBBYsetPlayerName(lobbyName);
}

void opening()
{
  FEPADsetNetPollInterval(120);
  // the local options are kept before any session can change them
  fesc82_saveHostOptions();
  FENAMEreset();
  FEPADholdNetInput();
  FEPADresetSides();
  // The names must be loaded before COMMnames() is read below and before COMMnamesRefused() is
  // asked at the end.
  COMMcommand(COMM_LOAD_NAMES, nullptr, 0);
  LOBBYselectAppGuid(FEOPTgetLanguage());
  MplyNames *names = COMMnames();
  if (names->name[0]) {
    // Only the entry buffer is cut to FENAME_CHARS characters; takeName gets the stored name at
    // its full length.
    std::snprintf(FENAMEbuffer(), FENAME_BUFFER, "%.*s", int(FENAME_CHARS), names->name);
    s_data->nameEntered = 1;
    takeName(names->name);
  }
  if (FEobj *o = FEOBJfindById(FE4CC("BN00"))) {
    FEOBJclearText(o);
    // The button shows the entry buffer itself, so what is typed or put back there needs no
    // further call to appear.
    o->text = FENAMEbuffer();
  }
  // Names left from an earlier session are wiped here, since the player table belongs to the
  // session layer and outlives this screen.
  for (int i = 0; i < 32; i++)
    if (SessionPlayer *p = COMMplayer(i))
      std::memset(p->bytes, 0, sizeof p->bytes);
  if (!networkServiceThere())
    fade("BN01");
  if (COMMcountModemLines() == 0)
    fade("BN02");
  // the box opens with the screen's first tick, once the page is placed
  s_data->cleared[0] = COMMnamesRefused() ? 1u : 0u;
}

void sayDamaged()
{
  FESCGLOB_open_ok_box(FE4CC("ER81"), FESC81_DAMAGED_TEXT);
  FEBOXsetLine(1, kNamesFile);
}

// A link button: without a name the name entry opens instead.
void chooseLink(int linkType)
{
  // The flag alone is not enough: FEMSG_START_GOTO sets it without any name, so the stored name is
  // tested as well.
  if (!s_data->nameEntered || !COMMnames()->name[0]) {
    FENAMEopen(nullptr);
    return;
  }
  if (linkType == COMM_LINK_NETWORK && !networkServiceThere())
    return;
  COMMcommand(COMM_OPEN, nullptr, 0);
  COMMcommand(COMM_SET_LINK_TYPE, nullptr, linkType);
}

} // namespace

int COMMcountModemLines()
{
  int n = 0;
  while (n < FESC81_MODEM_LINES && COMMcommand(COMM_GET_MODEM_LINE, nullptr, n))
    n++;
  return n;
}

int fesc81_nameEntered() { return s_data ? s_data->nameEntered : 0; }

int32_t SC81_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  // Past this test each case except the init one can use s_data without checking it.
  if (message != FEMSG_INIT_SCREEN && !s_data)
    return 0;
  switch (message) {
  case FEMSG_INIT_SCREEN:
    // A second init without a destroy between reuses the block instead of allocating another.
    if (!s_data)
      s_data = static_cast<Sc81Data *>(MEM_alloc("SC81data", int32_t(sizeof(Sc81Data)), MEM_defaultflags));
    if (!s_data)
      return 0;
    std::memset(s_data, 0, sizeof *s_data);
    opening();
    return 0;
  case FEMSG_POST_INIT_SCREEN:
    GRAPH_setmsghandler(kCharMessage, FENAMEcharHook);
    return 0;
  case FEMSG_EXIT_SCREEN:
    GRAPH_setmsghandler(kCharMessage, nullptr);
    return 0;
  case FEMSG_DESTROY_SCREEN:
    FENAMEreset();
    MEM_free(s_data);
    s_data = nullptr;
    return 0;
  case FEMSG_TICK_SCREEN:
    if (s_data->cleared[0]) {
      // The mark is cleared before the box opens, so later ticks do not open it again.
      s_data->cleared[0] = 0;
      sayDamaged();
    }
    // FENAMEstep runs only while the entry is open, and the name is taken on the one step that
    // reports it confirmed.
    if (FENAMEisOpen() && FENAMEstep() == FENAME_CONFIRMED) {
      // an empty confirmed name keeps the one given before
      if (FENAMEbuffer()[0]) {
        takeName(FENAMEbuffer());
        s_data->nameEntered = 1;
      } else {
        std::snprintf(FENAMEbuffer(), FENAME_BUFFER, "%.*s", int(FENAME_CHARS), COMMnames()->name);
      }
    }
    return 0;
  case FEMSG_PRE_EXIT:
    // A result of 1 keeps the screen. An open name entry holds it even after back was pressed,
    // while a missing name holds it only without back.
    if (FENAMEisOpen() || (!s_data->nameEntered && !s_data->backPressed))
      return 1;
    COMMcommand(COMM_SAVE_NAMES, nullptr, 0);
    return 0;
  case FEMSG_BACK:
    s_data->backPressed = 1;
    return 0;
  case FEMSG_CHANGE_SCREEN:
    if (is(argument, "BN00"))
      FENAMEopen(nullptr);
    else if (is(argument, "BN01"))
      chooseLink(COMM_LINK_NETWORK);
    else if (is(argument, "BN02"))
      chooseLink(COMM_LINK_MODEM);
    else if (is(argument, "BN03"))
      chooseLink(COMM_LINK_SERIAL);
    return 0;
  case FEMSG_CURVE_BUTTON:
    if (argument == 0) {
      // For argument 0 the highlight returns to the object remembered when the curve bar was
      // entered. If that is the name button, 1 is returned before the bar or the highlight is
      // touched.
      const uint32_t remembered = FESYSgetCurveReturnHilite();
      if (is(remembered, "BN00"))
        return 1;
      FESYSleaveCurveBar();
      FESYSinitRelease(40, remembered);
      FEMSGsend(screen ? screen : FESYSgetScreen(), FEMSG_SELECT, remembered);
      return 3;
    }
    return 0;
  case FEMSG_START_GOTO:
    FEPADreleaseNetInput();
    FEPADsetNetworkGame(0);
    // With this set, FEMSG_PRE_EXIT no longer holds the screen for a missing name; an open entry
    // still does.
    s_data->nameEntered = 1;
    return 0;
  default:
    return 0;
  }
}
