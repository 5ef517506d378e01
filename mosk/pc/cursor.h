// The cursor: the mouse as the game window sees it, kept inside limits and
// mirrored to the system pointer. The window's mouse handlers update it on
// the window thread; the main thread latches and reads it. Guarded by the
// window's message-table lock.
#pragma once

int CURSOR_init();
void CURSOR_setlimits(int xmin, int ymin, int xmax, int ymax);
void CURSOR_getlimits(int *xmin, int *ymin, int *xmax, int *ymax);
void CURSOR_read(int *buttons, int *x, int *y);
void CURSOR_setpos(int x, int y);
// After an update that asks for it, calls the button notification (hook
// slot 4, SYS_hooks.mousebutton) with the buttons.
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
