// The front end's view of the pads and the pointer, and the screen system's
// input tick. A pad word holds bits 0-3 the directions after the
// auto-repeat, 4-7 buttons 1-4 held, 8-11 the directions as read, 16-19 the
// directions newly pressed, 20 select, 21 cancel, 22 start, 23 back (buttons
// 1-4 newly pressed). A held direction passes on its first frame and then
// once every 8 counts of the repeat clock.
#pragma once
#include <cstdint>

struct PointerState;

enum : uint32_t {
  FEINPUT_UP = 0x1,
  FEINPUT_DOWN = 0x2,
  FEINPUT_LEFT = 0x4,
  FEINPUT_RIGHT = 0x8,
  FEINPUT_BUTTON1 = 0x10,
  FEINPUT_SELECT = 1u << 20,
  FEINPUT_CANCEL = 1u << 21,
  FEINPUT_START = 1u << 22,
  FEINPUT_BACK = 1u << 23,
};

enum { FEINPUT_PADS = 8, FEINPUT_REPEAT = 8, FEINPUT_HOLD = 30, FEINPUT_MAXHIT = 300 };

using FEinputEnumerate = int (*)(int *kinds);
using FEinputReadPad = uint32_t (*)(int pad);
using FEinputReadPointer = void (*)(PointerState *pointer);

void FEINPUTinit(FEinputEnumerate enumerate, FEinputReadPad readPad, FEinputReadPointer readPointer);
void FEINPUTenumeratePads();
int FEINPUTgetPadCount();
uint32_t FEINPUTautoRepeat(int pad, uint32_t word);
uint32_t FEINPUTreadPad(int pad);
uint32_t FEINPUTreadAllPads();
const PointerState *FEINPUTreadPointer();
void FEINPUTsetPointer(float x, float y);
int FEINPUTgetPadType(int pad);
uint32_t FEINPUTgetPadButtons(int pad);
uint32_t FEINPUTheldButtons();
void FEINPUTreset();
int FEINPUTfindPad(uint32_t mask);
// The repeat clock: the library tick, or in a linked game the count of pad
// reads, which is the screen system's clock there.
uint32_t FEINPUTgetRepeatClock();

void FESYStickInput();
void FESYSsetHoldTimer(int flag);

// Forgets the callbacks and every state (tests).
void FEINPUTshutdown();
