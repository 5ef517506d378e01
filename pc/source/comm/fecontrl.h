// Controller sides: for every pad of every machine of a linked game, the
// side of the match it plays for (0 or 1, 2 none) and its device kind; at a
// match's start every pad with a side becomes one match controller, in
// machine then pad order, this machine's pads are bound to their local
// devices, and each controller's input word is read from the pad word of
// its machine and pad in the merged input frame.
//
// A pad-kinds record is five 32-bit little-endian integers: the machine,
// then the kinds of its pads 0..3.
#pragma once
#include <cstdint>

enum {
  FECONTRL_RECORD = 20,
  FECONTRL_MACHINES = 8,
  FECONTRL_PADS = 4,
  FECONTRL_CONTROLLERS = 20,
  FECONTRL_KIND_TABLE = 16, // the host's kinds of machines 0..3, 32 bits each
};
// Device kinds: 1 keyboard, 2 mouse, else the game-pad type; a peer may
// send 0..FECONTRL_KIND_LAST.
enum { FECONTRL_KIND_NONE = 0, FECONTRL_KIND_KEYBOARD = 1, FECONTRL_KIND_LAST = 10 };

void FECONTRL_open();
void FECONTRL_close();
// Every pad back to no side, every local pad slot released.
void FECONTRL_reset();
// n = machine x 4 + pad (0..31; the match hands 0..19).
void FECONTRL_setPadSide(int n, int side);
int FECONTRL_getLocalPadKind(int slot);
// record: integer 0 names the machine; integers 1..4 are filled.
void FECONTRL_getMachinePadKinds(uint8_t *record);
// Kinds from the low bytes of integers 1..4 of record.
void FECONTRL_setMachinePadKinds(int machine, const uint8_t *record);
// The host's table of machines 0..3's kinds goes to every other machine.
void FECONTRL_syncPadKinds();
// attach (controller, side, 0, kind): side 2 and kind 0 detach it.
using FecontrlAttachFn = void (*)(int controller, int side, int ignored, int kind);
// Returns the number of controllers made.
int FECONTRL_assignMatchControllers(FecontrlAttachFn attach);
uint32_t FECONTRL_readController(int controller);
// The pad number (0..3) of the pad driving the controller, 0 when none: the
// pad code the player markers show for the controller's player.
uint32_t FECONTRL_getControllerPad(int controller);
int FECONTRL_findNetworkPad(uint32_t mask);
void FECONTRL_getPadSide(uint8_t *buffer, int length);
// The side every one of the machine's pads with a side shares; 2 when none
// has one or they differ.
int FECONTRL_getMachineSide(int machine);
int FECONTRL_getPadKind(int machine, int pad);
// The kind a local slot reports in place of its device's (tests that play
// several machines in one process); -1 gives the device's kind back.
void FECONTRL_setLocalPadKind(int slot, int kind);
// A received table of FECONTRL_KIND_TABLE 32-bit kinds: 1 when its length
// is right and every kind is one a peer may send.
int FECONTRL_checkKindTable(const uint8_t *table, int length);
