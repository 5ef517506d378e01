// The cursor: the mouse as the game window sees it, kept inside limits and
// mirrored to the system pointer. The window's mouse handlers update it on
// the window thread; the main thread latches and reads it. Guarded by the
// window's message-table lock.
#pragma once

// The button notification: called after an update that asks for it, with
// the button flags (bit 0 left, bit 1 right, bit 2 middle).
using CursorButtonFn = int (*)(int buttons);
extern CursorButtonFn CURSOR_buttonhook;

int CURSOR_init();
void CURSOR_setlimits(int xmin, int ymin, int xmax, int ymax);
void CURSOR_getlimits(int *xmin, int *ymin, int *xmax, int *ymax);
void CURSOR_read(int *buttons, int *x, int *y);
void CURSOR_setpos(int x, int y);
void CURSOR_update(int x, int y, int buttons, int notify);
int CURSOR_latch();
int CURSOR_latchhook();
int CURSOR_countup();
int CURSOR_countdown();
// The latched position and buttons.
void CURSOR_getlatched(int *buttons, int *x, int *y);
int CURSOR_count();
// True once CURSOR_init has run.
bool CURSOR_started();
