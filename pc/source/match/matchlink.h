// The match session's side of a linked match: the controller-state queue,
// the input callback, the exchange of pad sides and pad kinds so that every
// machine attaches the same controllers to the same players, the link's
// session notices during play, the name of the player whose machine left,
// and the hooks the link layer calls on a disconnection. Main thread only.
#pragma once
#include <cstdint>

enum {
  MATCHLINK_SIDES = 20,        // four pads for each of five machine rows
  MATCHLINK_NAME = 70,         // the leaver name, NUL included
  MATCHLINK_BOX_ID = 72836470, // the leaver's message box
  MATCHLINK_NOTICE_LEFT = 4,
  MATCHLINK_NOTICE_ENDED = 5,
};

void Match_openLink();
void Match_flushLinkMessages();
void Match_closeLink();
void Match_drainLinkMessages();
void Match_syncControllerSides();
int Match_allMachinesHavePlayers();
void Match_pollLinkEvents();
void Match_disconnectLink();
int Match_isInBackend();
void Match_disconnectHook();

const char *BEMENU_getLeaverName();
void BEMENU_setLeaverName(const char *name);
void BEMENU_clearLeaverName();

// Readers of the two peer messages of the side exchange. A side table is
// taken only from the host, exactly 20 bytes of sides 0..2; a pad-kind record
// (20 bytes, byte 0 the machine, 1..4 the pads' kinds) only when it names its
// sender, a machine other than the host, with known kinds. 1 when accepted
// (sides filled / *machine set), else 0 and nothing changes.
int Match_readSideTable(const uint8_t *message, int length, int sender, int host, uint8_t *sides);
int Match_readPadKindRecord(const uint8_t *message, int length, int sender, int host, int *machine);

// Whether the controller-state queue exists (tests).
int Match_linkQueueCreated();
