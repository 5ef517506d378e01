// Front-end pads: the machines' controller states turned into the button
// words the screen system's input step reads, the mouse pointer, and the
// controller sides (for every pad of every machine: left team, right team or
// neither, chosen by pushing the pad left or right on the sides screen).
//
// Button word of a pad: bits 0-7 the pad's state, bits 16 and up the bits
// newly set since the last read. Sides: 0 and 1 the two teams, 2 none.
#pragma once
#include <cstdint>

struct PointerState;

enum {
  FEPAD_SLOTS = 4,
  FEPAD_PADS = 9,      // pads with new-press tracking
  FEPAD_FRAMES = 8,    // pads with a frame record
  FEPAD_ROWS = 5,      // side table rows (machines 0..3 use rows 0..3)
  FEPAD_SIDE_NONE = 2,
  FEPAD_MATCH_PADS = 32,
  FEPAD_KIND_KEYBOARD = 1,
  FEPAD_KIND_JOYSTICK = 2,
};

// One pad's frame record.
struct FEPadFrame {
  uint32_t word;
  uint32_t count;
  uint32_t extra[2];
};

int FEPADenumerate(int *kinds);
uint32_t FEPADreadPad(int pad);
// The same button word built straight from the keyboard's keys, not from
// the synchronisation layer's frame (new presses tracked with the pad's).
uint32_t FEPADreadKeyboard(int pad);
void FEPADreadPointer(PointerState *pointer);
uint32_t FEPADmouseButtons();
void FEPADgetPointerPos(int *x, int *y);
void FEPADsuppressHeldButtons();
int FEPADdeviceType(int device);
void FEPADupdateSides();
void FEPADresetSides();
// Sets all 20 sides to none, leaving the ready frames alone (the options
// module does this whenever the user's options become current).
void FEPADclearSides();
void FEPADfreezeSides();
void FEPADunfreezeSides();
int FEPADsidesFrozen();
void FEPADsetSidesFrozen(int flag);
int FEPADcountSide(int side, int row);
int FEPADgetMatchSide(int pad);
void FEPADsetMatchSide(int pad, int side);
void FEPADstartNetTimer();
void FEPADsetNetPollInterval(int interval);
void FEPADstopNetTimer();
void FEPADnetTimerTick();
void FEPADholdNetInput();
void FEPADreleaseNetInput();
int FEPADisNetInputHeld();
int FEPADgetMouseButtons();
const char *FEPADpadName(int slot);
// The network-game flag (set by the network set-up screens).
void FEPADsetNetworkGame(int flag);
int FEPADisNetworkGame();

// The side byte of (row, pad) of the side table, 2 for a position outside it.
int FEPADgetSide(int row, int pad);
// The side of one of this machine's pads: its byte in row 0.
int FEPADgetLocalSide(int pad);
// Sets the side byte of (row, pad); ignored outside the table.
void FEPADsetSide(int row, int pad, int side);
// The local pad slot a device of the game synchronisation layer drives, -1
// when the enumeration gave it none.
int FEPADdeviceSlot(int device);
const FEPadFrame *FEPADgetFrame(int pad);
// Frames sent by the network tick.
int FEPADframesSent();
// Forgets the enumeration and every pad, side and timer state (tests).
void FEPADreset();
