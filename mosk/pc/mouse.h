// The mouse: position, wheel and buttons, taken from the window's cursor
// (source 4) or read from the device directly.
#pragma once
#include <cstdint>

struct MOUSE_state {
  uint32_t type; // 2
  int32_t x, y, wheel;
  uint8_t buttons[4]; // 0x80 while pressed
};

enum { MOUSE_SOURCE_WINDOW = 4, MOUSE_SOURCE_EXCLUSIVE = 5 };

int MOUSE_init();
void MOUSE_shutdown();
// The wheel message of the game window: delta in 1/120 notch.
int MOUSE_wheelmessage(int delta);
int MOUSE_setstate(int what, int value);
// what 2: (InputDeviceInfo *); 6: (MOUSE_state *); 7 source; 8 axis mode;
// 9 clamping.
intptr_t MOUSE_getstate(int what);
void MOUSE_setlimits(int xmin, int ymin, int zmin, int xmax, int ymax, int zmax);
void MOUSE_getlimits(int *xmin, int *ymin, int *zmin, int *xmax, int *ymax, int *zmax);
// The wheel accumulator fed by wheel messages.
int MOUSE_wheelaccumulator();
