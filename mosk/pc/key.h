// The library's keyboard: the window's key-down table, its ring of keys
// (translated into character and key codes when they are queued, with the
// modifiers held then), the keyboard device's full key-state snapshot, a
// replaceable key reader and a key-substitution table.
//
// Key codes: a code below 0x80 is a character; an extended key (function
// keys, Alt combinations, the cursor block) is its table entry shifted into
// the high byte (F1 gives 0x3B00).
#pragma once
#include <cstdint>

// A snapshot of every key: 0x80 in keys[code] while that set-1 code is held.
struct KeyStateRecord {
  uint32_t type;
  uint8_t keys[256];
};

using KeyReaderFn = int (*)();
using KeySubstFn = void (*)();

enum { KEY_SUBST_SLOTS = 64 };

int KEY_isdown(int scancode);
int KEY_init();
void KEY_shutdown();
// what 0: key ring length := value (ring emptied); 10: the key reader :=
// (KeyReaderFn)value.
int KEY_setstate(int what, intptr_t value);
// what 2: the keyboard's InputDeviceInfo; 6: the key-state snapshot of the
// calling thread (each thread has its own record).
void *KEY_getstate(int what);
int KEY_read();
int KEY_getsubst();
int KEY_getchar();
int KEY_peekchar();
int KEY_flush();
// Polls the background tasks while it waits. ticks 0: until a key comes.
int KEY_waitkey(int ticks);
// Until a key comes (returned) or the timer alarm is due (0).
int KEY_waitalarm();
int KEY_translate(int scancode);
void interpretsub(int code, KeySubstFn fn);
int interpretkey(int code);
void KEY_removesubst(int code);
int KEY_setlock(int which, int on);
int KEY_numlockon();
int KEY_numlockoff();
int KEY_detectlayout();
int SYS_hooknull();
// The Caps Lock flag that KEY_translate toggles.
int KEY_capslock();
// The window clears it when it is made.
void KEY_clearcapslock();
// Empties the substitution table, clears the Caps Lock flag and restores the
// default key reader (tests).
void KEY_reset();
