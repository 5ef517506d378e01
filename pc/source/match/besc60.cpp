// The network messages overlay; see the header.
#include "pc/source/match/besc60.h"

#include "mosk/cmn/mem.h"
#include "mosk/pc/cursor.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/commsession.h"
#include "pc/source/comm/fechat.h"
#include "pc/source/comm/mply.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/match/matchlink.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/session.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/text.h"

#include <cstring>

namespace {

// Runs a message box over the match from one stored state and one text buffer. Opening the overlay
// stores the state and goes to its menu; when the screen starts, the handler picks the box from
// that state, so the state has to be in place before the menu is entered. The answers to the two
// link boxes go to BESC60_onDisconnectBox, which either takes the link down or queues a match
// request to carry on. The buffer holds one formatted text at a time and is freed with the screen.
constexpr int kTextBytes = 128;
uint8_t s_state = BESC60_NONE;
char *s_text = nullptr;

void freeText()
{
  if (s_text)
    MEM_free(s_text);
  s_text = nullptr;
}

} // namespace

void BESC60_setState(int state) { s_state = uint8_t(state); }
int BESC60_getState() { return s_state; }

void BESC60_open(int state)
{
  s_state = uint8_t(state);
  if (state == BESC60_LEAVE) {
    Match_flushLinkMessages();
    CURSOR_setpos(0, 0);
    Match_enterMenuMode();
  }
  BEMENU_gotoMenu(28, 1);
}

const char *BESC60_formatText(int textId, const char *arg)
{
  freeText();
  const char *text = TEXTget(textId);
  if (!text)
    text = "";
  // With no argument, or when the allocation below fails, the caller gets the table text itself,
  // with any "%s" or "%%" still in it.
  if (!arg)
    return text;
  s_text = static_cast<char *>(MEM_alloc("BESC60 STRING", kTextBytes, MEM_defaultflags));
  if (!s_text)
    return text;
  size_t n = 0;
  bool used = false;
  // The test n + 1 < kTextBytes keeps the last byte for the terminator, so n stops at 127. Only
  // the first "%s" takes the argument; a second one is copied as it stands. "%s: 5%%" with "Ann"
  // becomes "Ann: 5%".
  for (const char *p = text; *p && n + 1 < kTextBytes; p++) {
    if (p[0] == '%' && p[1] == 's' && !used) {
      for (const char *a = arg; *a && n + 1 < kTextBytes; a++)
        s_text[n++] = *a;
      used = true;
      p++;
    } else if (p[0] == '%' && p[1] == '%') {
      s_text[n++] = '%';
      p++;
    } else {
      s_text[n++] = *p;
    }
  }
  s_text[n] = 0;
  return s_text;
}

void BESC60_onDisconnectBox(int button, uint32_t)
{
  const bool inMatch = FESYSisBackEnd() != 0;
  if (button == 0) {
    // Read before the disconnect, because the answer decides below whether the link is opened
    // again.
    const int link = COMMcommand(COMM_GET_LINK_TYPE, nullptr, 0);
    FEPADholdNetInput();
    COMMcommand(COMM_DISCONNECT, nullptr, 0);
    while (COMMsession(SESSION_PEEK_EVENT, nullptr, 0))
      COMMsession(SESSION_GET_EVENT, nullptr, 0);
    // the lobby screen finds its service open again
    if (link == COMM_LINK_NETWORK)
      COMMcommand(COMM_OPEN_LINK, nullptr, 0);
    if (inMatch)
      BEMENU_gotoMenu(22, 0);
    MPLYcommand(MPLY_RESET_MENU_OWNER, nullptr, 0);
    COMMcommand(COMM_SYNC, nullptr, 0);
    FEPADsetNetworkGame(0);
    FEPADreleaseNetInput();
    FEBOXremove();
    if (!inMatch)
      FESYSgotoScreen("SC00");
    FECHATclearLines();
    MPLYcommand(MPLY_SET_MENU_OWNER, nullptr, 0);
    COMMresetState();
    COMMclearDisconnectNotice();
    COMMsession(SESSION_CLEAR_EVENTS, nullptr, 0);
  } else if (button == 1) {
    FEBOXremove();
    if (inMatch) {
      Match_queueRequest(2);
      Match_setExitCode(0);
      // The question has been answered, so a later start of the screen must not ask it again; with
      // this state the handler goes to menu 0 instead.
      if (s_state == BESC60_LEAVE)
        s_state = BESC60_NONE;
    }
    MPLYcommand(MPLY_SET_MENU_OWNER, nullptr, 0);
    COMMclearDisconnectNotice();
  }
}

int32_t OV60_handler(FEscreen *, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_TICK_SCREEN: {
    uint8_t owner[MPLY_RECORD] = {};
    MPLYcommand(MPLY_GET_OWNER_INPUT, owner, 0);
    // Only a machine that is not the host takes its pointer from the owner's record. The record
    // starts zeroed, so the pointer is off if nothing is filled in.
    if (!COMMcommand(COMM_IS_HOST, nullptr, 0))
      DISPOBJshowPointer(owner[8] & 1);
    return 0;
  }
  case FEMSG_INIT_SCREEN:
    switch (s_state) {
    case BESC60_QUIT:
      FESCGLOB_open_two_button_box(FE4CC("QW60"), 2016);
      break;
    case BESC60_LEAVE:
      FESCGLOB_open_two_button_box(FE4CC("DC60"), 2000);
      FEBOXsetCallback(BESC60_onDisconnectBox);
      break;
    case BESC60_LOST:
      COMMcommand(COMM_DISCONNECT, nullptr, 0);
      FEPADsetNetworkGame(0);
      FESCGLOB_open_ok_box(FE4CC("OS60"), 2045);
      FEBOXsetCallback(BESC60_onDisconnectBox);
      break;
    default:
      BEMENU_gotoMenu(0, 0);
      break;
    }
    return 0;
  case FEMSG_DESTROY_SCREEN:
    freeText();
    return 0;
  case FEMSG_BOX_BUTTON0:
    // Only the quit question is answered here for button 0; for the link boxes, leaving is handled
    // in their callback.
    if (argument == FE4CC("QW60")) {
      Match_queueRequest(2);
      Match_setExitCode(4);
    }
    return 0;
  case FEMSG_BOX_BUTTON1:
  case FEMSG_BOX_BUTTON2:
    Match_queueRequest(2);
    Match_setExitCode(0);
    return 0;
  default:
    return 0;
  }
}
