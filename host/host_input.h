// Keyboard, mouse and game pads over SDL2.
//
// The library sees keys as set-1 scan codes: 1..88 as the keyboard sends
// them, extended keys (the second Ctrl and Alt, the cursor block, keypad
// Enter and divide) as the code + 0x80. SDL events are turned into those
// codes here, and only here.
//
// One thread pumps SDL (the window thread, which is the main thread). The
// pump turns keyboard, mouse, focus and window events into the game window's
// messages, handed to the message sink on the pumping thread, and keeps the
// keyboard device's 256-byte key state, the mouse position and buttons and a
// snapshot of every joystick behind one lock, so that other threads (the
// 100 Hz timer thread reads pads) never call SDL. The key state is filled
// from events, not from SDL's keyboard state, so injected events count the
// same as real ones.
//
// Key messages carry the set-1 code in wparam and, in lparam, the repeat
// count (1), the scan code in bits 16..22, the extended flag in bit 24 and,
// for a release, bits 30 and 31. Mouse messages carry the buttons (bit 0
// left, bit 1 right, bit 2 middle) in wparam and the position in page pixels
// in lparam (x in the low 16 bits). Wheel movements go to a callback.
#pragma once
#include <cstdint>

// Set-1 codes of the keys the input modules name.
enum {
  HOST_KEY_ESCAPE = 0x01, HOST_KEY_1 = 0x02, HOST_KEY_0 = 0x0B, HOST_KEY_MINUS = 0x0C,
  HOST_KEY_EQUALS = 0x0D, HOST_KEY_BACK = 0x0E, HOST_KEY_TAB = 0x0F, HOST_KEY_Q = 0x10,
  HOST_KEY_W = 0x11, HOST_KEY_E = 0x12, HOST_KEY_R = 0x13, HOST_KEY_T = 0x14, HOST_KEY_Y = 0x15,
  HOST_KEY_RETURN = 0x1C, HOST_KEY_LCONTROL = 0x1D, HOST_KEY_A = 0x1E, HOST_KEY_S = 0x1F,
  HOST_KEY_D = 0x20, HOST_KEY_F = 0x21, HOST_KEY_LSHIFT = 0x2A, HOST_KEY_Z = 0x2C,
  HOST_KEY_X = 0x2D, HOST_KEY_C = 0x2E, HOST_KEY_V = 0x2F, HOST_KEY_RSHIFT = 0x36,
  HOST_KEY_LMENU = 0x38, HOST_KEY_SPACE = 0x39, HOST_KEY_CAPITAL = 0x3A, HOST_KEY_F1 = 0x3B,
  HOST_KEY_F10 = 0x44, HOST_KEY_NUMLOCK = 0x45, HOST_KEY_SCROLL = 0x46, HOST_KEY_NUMPAD8 = 0x48,
  HOST_KEY_SUBTRACT = 0x4A, HOST_KEY_NUMPAD4 = 0x4B, HOST_KEY_NUMPAD6 = 0x4D, HOST_KEY_ADD = 0x4E,
  HOST_KEY_NUMPAD2 = 0x50, HOST_KEY_NUMPAD0 = 0x52, HOST_KEY_F11 = 0x57, HOST_KEY_F12 = 0x58,
  HOST_KEY_RCONTROL = 0x9D, HOST_KEY_RMENU = 0xB8, HOST_KEY_UP = 0xC8, HOST_KEY_LEFT = 0xCB,
  HOST_KEY_RIGHT = 0xCD, HOST_KEY_DOWN = 0xD0,
};

// The window messages the pump sends.
enum : uint32_t {
  HOST_MSG_MOVE = 3, HOST_MSG_SIZE = 5, HOST_MSG_ACTIVATE = 6, HOST_MSG_PAINT = 15, HOST_MSG_CLOSE = 16,
  HOST_MSG_ACTIVATEAPP = 28, HOST_MSG_KEYDOWN = 256, HOST_MSG_KEYUP = 257, HOST_MSG_CHAR = 258,
  HOST_MSG_SYSKEYDOWN = 260, HOST_MSG_SYSKEYUP = 261, HOST_MSG_MOUSEMOVE = 512, HOST_MSG_LBUTTONDOWN = 513,
  HOST_MSG_LBUTTONUP = 514, HOST_MSG_LBUTTONDBLCLK = 515, HOST_MSG_RBUTTONDOWN = 516, HOST_MSG_RBUTTONUP = 517,
  HOST_MSG_RBUTTONDBLCLK = 518, HOST_MSG_MBUTTONDOWN = 519, HOST_MSG_MBUTTONUP = 520, HOST_MSG_MBUTTONDBLCLK = 521,
};
using HostMessageFn = void (*)(uint32_t message, uintptr_t wparam, intptr_t lparam);
void HOST_setmessagesink(HostMessageFn fn);

// SIGINT, SIGTERM and SIGHUP become the window's close message (16), sent by the
// next pump; the handler only sets a flag.
void HOST_catchquitsignals();
bool HOST_quitsignalled();

// SDL scancode <-> set-1 code (0 when the key has none).
int HOST_scancodetokey(int sdl_scancode);
int HOST_keytoscancode(int key);

// Opens SDL's event and joystick services (idempotent). False when SDL
// cannot start them.
bool HOST_inputinit();
void HOST_inputshutdown();
// The window whose focus, mouse warps and size the input follows (an
// SDL_Window, or null while there is none).
void HOST_inputsetwindow(void *sdl_window);
bool HOST_inputhaswindow();
// A plain window for developer tools until the game window exists: opens
// SDL video, makes the window the input window and returns it (null on
// failure). HOST_inputclosewindow closes it again.
void *HOST_inputopenwindow(const char *title, int width, int height);
void HOST_inputclosewindow();
// True once the user asked to close the window (or the program to quit).
bool HOST_inputquit();
// Drains SDL's event queue into messages and the tables; returns the events
// handled. Must run on the thread that pumps SDL.
int HOST_inputpump();

// The keyboard device: 0x80 in out[code] for each set-1 code held.
void HOST_keystate(uint8_t out[256]);
void HOST_keyclear();
// Lock keys 0 Caps, 1 Num, 2 Scroll: toggled by their key presses.
bool HOST_locktoggled(int which);

// Mouse wheel: the callback runs on the pumping thread with delta in 1/120
// of a notch, positive away from the user, within -32760..32760.
using HostWheelFn = void (*)(int delta);
void HOST_setwheelhandler(HostWheelFn fn);
void HOST_mousestate(int *x, int *y, int *buttons);
// Moves the system pointer; any thread. The move happens on the next pump.
void HOST_warpmouse(int x, int y);
// Moves requested so far and the last one (tests and tools).
int HOST_warpcount(int *x, int *y);
// Keeps the system pointer inside the rectangle (right and bottom
// exclusive), in the same coordinates as the warp; any thread, applied on the
// next pump. HOST_releasemouse lets it go again.
void HOST_confinemouse(int left, int top, int right, int bottom);
void HOST_releasemouse();
// Whether the pointer is confined, and to what (tests and tools).
bool HOST_mouseconfinement(int rect[4]);

// Joysticks in the order they appeared; a removed one keeps its index.
// Pads of the standard layout read as ten buttons (A, B, X, Y, the two
// shoulders, back, start, the two stick presses), two sticks and two
// triggers as axes 0..5, and the d-pad as hat 0.
enum { HOST_JOY_MAX = 16, HOST_JOY_AXES = 8, HOST_JOY_HATS = 4 };
struct HostJoyInfo {
  char name[260];
  int axes;
  int buttons;
  int hats;
  bool attached;
  bool gamecontroller;
};
struct HostJoyState {
  uint16_t axis[HOST_JOY_AXES]; // 0..65535, centre 0x8000
  uint32_t buttons;             // bit n: button n held (first 32)
  int hat[HOST_JOY_HATS];       // SDL hat bits: 1 up, 2 right, 4 down, 8 left
};
int HOST_joycount();
bool HOST_joyinfo(int index, HostJoyInfo *out);
bool HOST_joystate(int index, HostJoyState *out);
// Rumble strengths 0..65535 for ms milliseconds; any thread, applied on the
// next pump. False for a joystick that is not attached.
bool HOST_joyrumble(int index, uint16_t low, uint16_t high, uint32_t ms);

// Tests, tools and scripted runs: events go through SDL's queue exactly as
// real ones do (the pump must run before they count).
bool HOST_injectkey(int code, bool down);
bool HOST_injectmousemove(int x, int y);
bool HOST_injectmousebutton(int button, bool down, int x, int y);
bool HOST_injectwheel(int notches);
bool HOST_injectfocus(bool gained);
// A virtual joystick (pumping thread): returns its joystick index, -1 on
// failure. Values take effect on the next pump.
int HOST_joyattachvirtual(const char *name, int axes, int buttons, int hats);
// A virtual pad of the standard layout: its buttons and axes are numbered as
// SDL numbers a game controller's (button 0 A ... 11..14 the d-pad).
int HOST_joyattachvirtualpad(const char *name);
bool HOST_joysetvirtualaxis(int index, int axis, int16_t value);
bool HOST_joysetvirtualbutton(int index, int button, bool down);
bool HOST_joysetvirtualhat(int index, int hat, int value);
bool HOST_joydetachvirtual(int index);
// The last rumble a virtual joystick received (low << 16 | high).
uint32_t HOST_joyvirtualrumble(int index);
