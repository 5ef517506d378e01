// Stand-in until subsystem 14 (multiplayer and link) for the controller-side
// services the match's link code calls: the pad side of one of the 20 side
// table bytes, each machine's pad kinds and the exchange of the host's
// pad-kind table, attaching the controllers to the players, and clearing
// every side. The sides are the front-end pad module's own table.
#pragma once
#include <cstdint>

enum {
  FECONTRL_RECORD = 20,  // a pad-kind record: byte 0 the machine, 1..4 its pads' kinds
  FECONTRL_MACHINES = 8,
  FECONTRL_PADS = 4,
  FECONTRL_TABLE = FECONTRL_MACHINES * FECONTRL_PADS,
};
// Pad kinds: 0 none, 1 keyboard, 2 joystick.
enum { FECONTRL_KIND_NONE = 0, FECONTRL_KIND_LAST = 2 };

// The pad sides, attaching the controllers and clearing every side are the
// human-control stand-ins of session_standin.h.
#include "pc/source/match/session_standin.h"
// Fills bytes 1..4 of record with this machine's pad kinds (byte 0 is the
// caller's).
void FECONTRL_getMachinePadKinds(uint8_t *record);
void FECONTRL_setMachinePadKinds(int machine, const uint8_t *record);
// The host's table of all machines' pad kinds goes to every other machine.
void FECONTRL_syncPadKinds();

// Tests: this machine's own pad kinds, and the kind table.
void FECONTRL_setLocalPadKind(int pad, int kind);
int FECONTRL_getPadKind(int machine, int pad);
// The kind of the device bound to this machine's local pad slot (0 none).
int FECONTRL_getLocalPadKind(int slot);
// Checks a received table of FECONTRL_TABLE kinds: 1 when every kind is known.
int FECONTRL_checkKindTable(const uint8_t *table, int length);
