// The match session's link glue; see the header.
#include "pc/source/match/calltrace.h"
#include "pc/source/match/matchlink.h"

#include "pc/source/comm/comm.h"
#include "pc/source/comm/mply.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/comm/fecontrl.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/fesys_standin.h"
#include "pc/source/shell/inputq.h"

#include <cstring>

namespace {

// queueCreated pairs INPUTQcreate with INPUTQdestroy, so opening or closing the link twice does no
// harm. leaver stays NUL-terminated because every writer here clears the whole buffer first.
struct LinkState {
  bool queueCreated = false;
  char leaver[MATCHLINK_NAME] = {};
};
LinkState ls;

// The input callback: the camera's heading sector while the camera exists.
int inputCallback() { return Camera_exists() ? Camera_getHeadingQuadrant() & 3 : 0; }

int command(int c, void *p = nullptr, intptr_t v = 0) { return COMMcommand(c, p, v); }

} // namespace

// The checks all finish before the copy, so a caller can fill sides with its own values first and
// still have them after a refusal. Null arguments return 0 without reporting the sender.
int Match_readSideTable(const uint8_t *message, int length, int sender, int host, uint8_t *sides)
{
  if (!message || !sides)
    return 0;
  const char *why = sender != host ? "a side table not from the host"
                    : length != MATCHLINK_SIDES ? "a side table of the wrong length"
                                                : nullptr;
  // The test of why comes first, so the bytes are read only once the length is known to be right;
  // a short message is not read past its end.
  for (int i = 0; !why && i < MATCHLINK_SIDES; i++)
    if (message[i] > FEPAD_SIDE_NONE)
      why = "a side table with a side past 2";
  if (why) {
    COMMrefuseMessage(sender, why);
    return 0;
  }
  std::memcpy(sides, message, MATCHLINK_SIDES);
  return 1;
}

int Match_readPadKindRecord(const uint8_t *message, int length, int sender, int host, int *machine)
{
  // Five 32-bit little-endian integers: the machine, then its four kinds.
  auto get32 = [&](int i) {
    const uint8_t *p = message + 4 * i;
    // The bytes 02 00 00 00 give 2. The top byte is widened to unsigned before its shift, so a
    // value of 0x80 or more cannot run into the sign bit of an int.
    return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24;
  };
  if (!message || !machine)
    return 0;
  // The order matters: sender range, then length, and only then get32(0), which needs the first
  // four bytes to be there. The kinds are read last, under the same condition.
  const char *why = sender == host || sender < 0 || sender >= FECONTRL_MACHINES ? "a pad-kind record from no guest"
                    : length != FECONTRL_RECORD                                  ? "a pad-kind record of the wrong length"
                    : get32(0) != uint32_t(sender) ? "a pad-kind record naming another machine"
                                                   : nullptr;
  for (int i = 1; !why && i <= FECONTRL_PADS; i++)
    if (get32(i) > FECONTRL_KIND_LAST)
      why = "a pad-kind record with an unknown kind";
  if (why) {
    COMMrefuseMessage(sender, why);
    return 0;
  }
  *machine = sender;
  return 1;
}

// Match kind 2 gets neither the input callback nor the exchange of sides, but still sets the phase
// and creates the queue.
void Match_openLink()
{
  Match_setCommandMachine(0);
  if (Match_settings()->matchKind != 2) {
    MPLYcommand(MPLY_SET_CALLBACK, reinterpret_cast<void *>(&inputCallback), 0);
    Match_syncControllerSides();
  }
  MPLYcommand(MPLY_SET_PHASE, nullptr, 2);
  if (!ls.queueCreated) {
    INPUTQcreate(INPUTQ_NODES);
    ls.queueCreated = true;
  }
}

void Match_flushLinkMessages()
{
  if (!ls.queueCreated)
    return;
  uint8_t state[INPUTQ_STATE];
  // The states are taken only to be thrown away; the loop ends when INPUTQtake has no more to
  // give.
  while (INPUTQtake(state)) {
  }
}

void Match_drainLinkMessages() { Match_flushLinkMessages(); }

void Match_closeLink()
{
  if (!ls.queueCreated)
    return;
  INPUTQdestroy();
  // Clearing the flag lets a later Match_openLink create a new queue.
  ls.queueCreated = false;
}

// The two roles mirror each other: the host sends the sides and then waits for the pad kinds,
// while a guest waits for the sides and then sends its kinds. If one role changed its order, both
// ends could wait for each other. Every machine in the match has to make this call.
void Match_syncControllerSides()
{
  uint8_t sides[MATCHLINK_SIDES];
  // The table is flat, four pads to a row: entry 7 is row 1, pad 3.
  for (int i = 0; i < MATCHLINK_SIDES; i++)
    sides[i] = uint8_t(FEPADgetSide(i / 4, i % 4));
  const int host = command(COMM_GET_HOST_MACHINE);
  const bool isHost = command(COMM_IS_HOST) != 0;
  // One buffer of a whole packet, so that a message of the wrong length is
  // taken off the link and refused rather than left blocking it.
  uint8_t in[COMM_PACKET];
  if (isHost) {
    command(COMM_SEND_WAIT, sides, MATCHLINK_SIDES);
  } else if (command(COMM_RECEIVE_WAIT, in, sizeof in)) {
    // A refused table leaves this machine's own sides.
    Match_readSideTable(in, COMMlastLength(), COMMlastSender(), host, sides);
  }
  for (int i = 0; i < MATCHLINK_SIDES; i++)
    FECONTRL_setPadSide(i, sides[i]);
  MPLYreleaseAllPads();
  if (isHost) {
    const int peers = command(COMM_COUNT_PEERS);
    // One receive for each peer. The record names its own machine, so the order of arrival does
    // not matter, and a refused record still uses up its turn.
    for (int p = 0; p < peers; p++) {
      int machine = -1;
      if (command(COMM_RECEIVE_WAIT, in, sizeof in) &&
          Match_readPadKindRecord(in, COMMlastLength(), COMMlastSender(), host, &machine))
        FECONTRL_setMachinePadKinds(machine, in);
    }
  } else if (command(COMM_IS_CONNECTED)) {
    uint8_t record[FECONTRL_RECORD] = {};
    // Only the low byte is set. The zeroed bytes after it complete the 32-bit little-endian number
    // that the host compares with the sender.
    record[0] = uint8_t(command(COMM_GET_MY_MACHINE));
    FECONTRL_getMachinePadKinds(record);
    command(COMM_SEND_WAIT, record, FECONTRL_RECORD);
  }
  FECONTRL_syncPadKinds();
  // Runs after the sides and pad kinds have been exchanged, so that the machines assign
  // controllers from the same data.
  FECONTRL_assignMatchControllers(Match_attachController);
  for (int i = 0; i < MATCHLINK_SIDES; i++)
    FEPADsetMatchSide(i, sides[i]);
  // A guest's own pads are row 0: they carry the sides of its machine's row.
  const int m = command(COMM_GET_MY_MACHINE);
  // Machine 2 copies entries 8 to 11 over pads 0 to 3. Machine 0 needs no copy, as its row is
  // already row 0.
  if (m > 0 && m < FEPAD_ROWS)
    for (int l = 0; l < 4; l++)
      FEPADsetMatchSide(l, sides[m * 4 + l]);
}

// A row counts once, at its first pad with a side, so the result is 1 only when the count of such
// rows equals the number of machines. With two machines and sides in row 0 alone, 1 is not 2 and
// the answer is 0.
int Match_allMachinesHavePlayers()
{
  const int n = command(COMM_COUNT_MACHINES);
  int played = 0;
  for (int row = 0; row < n && row < FEPAD_ROWS; row++)
    for (int l = 0; l < 4; l++)
      if (FEPADgetSide(row, l) != FEPAD_SIDE_NONE) {
        played++;
        break;
      }
  return played == n ? 1 : 0;
}

void Match_pollLinkEvents()
{
  // Traced, so that the tick order can be checked.
  Match_traceCall("Match_pollLinkEvents");
  if (!command(COMM_IS_CONNECTED))
    return;
  COMMsession(SESSION_TAKE_EVENT, nullptr, 0);
  if (COMMsession(SESSION_PEEK_EVENT, nullptr, 0)) {
    const uint32_t notice = uint32_t(COMMsession(SESSION_GET_EVENT, nullptr, 0));
    // Bits 16 to 30 hold the kind and the low 16 bits the machine: 0x00040002 is kind 4, machine
    // 2. The top bit is masked off.
    const int kind = int((notice >> 16) & 0x7FFF);
    if (kind == MATCHLINK_NOTICE_LEFT) {
      // The machine comes from the link: only a machine of the game names
      // the leaver.
      const int leaver = int(notice & 0xFFFF);
      if (leaver < COMM_MACHINES)
        BEMENU_setLeaverName(COMMgetPlayerName(leaver));
      if (command(COMM_IS_LINK_OPEN))
        command(COMM_DISCONNECT);
      // The button ids and the callback are those of the quit question in Match_handleCommand, so
      // both boxes are answered in the same place.
      FEBOXopen(2, MATCHLINK_BOX_ID);
      FEBOXsetLine(0, BESC60_formatText(2005, ls.leaver));
      FEBOXsetButtonId(0, 72);
      FEBOXsetButtonId(1, 25);
      FEBOXsetCallback(BESC60_onDisconnectBox);
      MPLYcommand(MPLY_SET_MENU_OWNER, nullptr, command(COMM_GET_HOST_MACHINE));
    } else if (kind == MATCHLINK_NOTICE_ENDED) {
      if (command(COMM_IS_LINK_OPEN))
        command(COMM_DISCONNECT);
      BESC60_open(2);
      MPLYcommand(MPLY_RESET_MENU_OWNER, nullptr, 0);
      FECONTRL_reset();
    }
  }
  // Reached on every connected tick, whether or not an event was waiting.
  COMMsession(SESSION_SET_STAMP, nullptr, intptr_t(Match_getLastRandom()));
}

void Match_disconnectLink()
{
  command(COMM_DISCONNECT);
  FEPADsetNetworkGame(0);
}

int Match_isInBackend() { return FESYSisBackEnd(); }

void Match_disconnectHook() {}

const char *BEMENU_getLeaverName() { return ls.leaver; }

// The name comes from a peer: cut to the buffer, and anything that is not a
// printable character is shown as "?".
void BEMENU_setLeaverName(const char *name)
{
  std::memset(ls.leaver, 0, sizeof ls.leaver);
  if (!name)
    return;
  // At most 69 characters are copied, so the last byte keeps the zero from the memset.
  for (size_t i = 0; i + 1 < sizeof ls.leaver && name[i]; i++) {
    const uint8_t c = uint8_t(name[i]);
    ls.leaver[i] = (c < 0x20 || (c >= 0x7F && c < 0xA0)) ? '?' : char(c);
  }
}

void BEMENU_clearLeaverName() { std::memset(ls.leaver, 0, sizeof ls.leaver); }

int Match_linkQueueCreated() { return ls.queueCreated ? 1 : 0; }
