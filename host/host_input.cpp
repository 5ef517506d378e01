// Keyboard, mouse and joysticks over SDL2: events in, locked snapshots out.
#include "host/host_input.h"

#include <SDL.h>

#include "host/host_window.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// SDL events enter through HOST_inputpump, which folds them into one mutex-guarded State record,
// and the query functions copy snapshots out of that record for other threads. Requests that need
// SDL, such as mouse warps, confinement and rumble, are only noted under the lock and carried out
// by the next pump. Messages raised by an event are gathered while the lock is held and delivered
// once it is released. The inject functions queue synthetic SDL events, so these take the same
// path as real ones. The mutex is not recursive, so HOST_inputinit and functions that call it must
// be entered without it.
struct KeyPair {
  SDL_Scancode sc;
  uint8_t key;
};

// Every key of a standard keyboard that has a set-1 code.
const KeyPair key_pairs[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_KP_EQUALS, 0x8D}, {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC}, {SDL_SCANCODE_APPLICATION, 0xDD},
};

// One joystick slot. An unplugged device keeps its slot, marked as not attached, so the indexes
// callers hold stay valid until HOST_inputshutdown.
struct Joy {
  // When pad is set this handle belongs to the pad and must not be closed separately.
  SDL_Joystick *joy;
  SDL_GameController *pad; // set for pads with a standard layout
  // SDL's instance id. Device indexes shift as devices come and go, so lookups and detaching go by
  // this id.
  SDL_JoystickID id;
  bool is_virtual;
  int device_index; // as attached, for detaching a virtual one
  HostJoyInfo info;
  HostJoyState state;
  // Set by HOST_joyrumble and cleared when sample_joys passes the values to SDL. A second request
  // before that replaces the first.
  bool rumble_pending;
  uint16_t rumble_low, rumble_high;
  uint32_t rumble_ms;
  // Last rumble a virtual stick received, low motor in the upper 16 bits: low 0x1234 and high
  // 0x5678 give 0x12345678.
  uint32_t virtual_rumble;
};

struct State {
  std::mutex m; // guards everything below that other threads read
  bool sdl_open = false;
  SDL_Window *window = nullptr;
  // Indexed by set-1 key code: 0x80 while the key is down, 0 when it is up.
  uint8_t down256[256] = {};
  // Lock states in the order Caps Lock, Num Lock, Scroll Lock.
  bool toggled[3] = {};
  int mouse_x = 0, mouse_y = 0, mouse_buttons = 0;
  bool warp_pending = false;
  // warp_count counts requests, not completed warps: two requests before one pump add 2 but move
  // the pointer once.
  int warp_x = 0, warp_y = 0, warp_count = 0;
  bool confine_pending = false, confined = false;
  // Left, top, right and bottom edges, not a width and height.
  int confine[4] = {0, 0, 0, 0};
  Joy joys[HOST_JOY_MAX] = {};
  int njoys = 0;
  bool quit = false;
  // True when HOST_inputopenwindow created the window, which makes HOST_inputclosewindow
  // responsible for destroying it.
  bool own_window = false;
  HostMessageFn sink = nullptr;
  HostWheelFn wheel_fn = nullptr;
};

// Set by the signal handler, read by the pump: the only thing a handler may
// safely do is store to a lock-free flag.
std::atomic<int> quit_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the quit flag is set from a signal handler");

// Several signals before the next pump merge into one close request, since the flag holds no
// count.
void on_quit_signal(int) { quit_signal.store(1); }

// Messages of one event, handed to the sink after the lock is left.
struct Outbox {
  struct Msg {
    uint32_t msg;
    uintptr_t wparam;
    intptr_t lparam;
  } list[4];
  int n = 0;
  void add(uint32_t msg, uintptr_t wparam, intptr_t lparam)
  {
    // A message past the fourth is dropped. The busiest events, the focus changes, add two.
    if (n < 4)
      list[n++] = Msg{msg, wparam, lparam};
  }
};

// Packs a point into a message parameter after HOST_windowtopage has adjusted it in place: x in
// the low 16 bits, y in the next 16. Going through uint16_t keeps a negative x from spilling into
// y's half, so an adjusted point (-1, 2) becomes 0x0002FFFF.
intptr_t point_param(int x, int y)
{
  HOST_windowtopage(&x, &y);
  return intptr_t(uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16);
}

State &st()
{
  static State *s = new State; // outlives static destruction: threads may still read
  return *s;
}

// A zero entry in either table means no mapping, because 0 is neither a key code in key_pairs nor
// a usable scancode.
uint8_t sc_to_key[SDL_NUM_SCANCODES];
SDL_Scancode key_to_sc[256];
std::once_flag maps_once;

// Fills both tables once, whichever thread comes first. They are not written afterwards, so they
// can be read without the State mutex.
void build_maps()
{
  std::call_once(maps_once, [] {
    for (const KeyPair &p : key_pairs) {
      sc_to_key[p.sc] = p.key;
      key_to_sc[p.key] = p.sc;
    }
  });
}

// The buttons of a standard pad, as buttons 0..9.
const SDL_GameControllerButton pad_buttons[] = {
    SDL_CONTROLLER_BUTTON_A,           SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,           SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,        SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,   SDL_CONTROLLER_BUTTON_RIGHTSTICK,
};

// Closing a game controller also releases the joystick beneath it, hence one close or the other.
// The null handles make find_joy and sample_joys pass over the slot, while id, is_virtual and info
// stay for the caller to use.
void close_joy(Joy &r)
{
  if (r.pad)
    SDL_GameControllerClose(r.pad);
  else if (r.joy)
    SDL_JoystickClose(r.joy);
  r.pad = nullptr;
  r.joy = nullptr;
}

// Slot of an open device, or -1. Closed slots still hold their old id, so the handle is tested as
// well.
int find_joy(State &s, SDL_JoystickID id)
{
  for (int i = 0; i < s.njoys; i++)
    if (s.joys[i].joy && s.joys[i].id == id)
      return i;
  return -1;
}

// Opens device_index (pumping thread, lock held) unless it is open already.
int open_joy(State &s, int device_index, bool is_virtual)
{
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
  if (id < 0)
    return -1;
  // SDL also announces devices that were opened at startup or attached as virtual. Returning the
  // existing slot keeps one device from filling two, and keeps its is_virtual flag.
  int have = find_joy(s, id);
  if (have >= 0)
    return have;
  if (s.njoys >= HOST_JOY_MAX)
    return -1;
  // Prefer the controller interface, whose axis and button order is the same for each pad SDL
  // knows. Other devices are opened as raw joysticks.
  SDL_GameController *pad =
      SDL_IsGameController(device_index) ? SDL_GameControllerOpen(device_index) : nullptr;
  SDL_Joystick *j = pad ? SDL_GameControllerGetJoystick(pad) : SDL_JoystickOpen(device_index);
  if (!j) {
    if (pad)
      SDL_GameControllerClose(pad);
    return -1;
  }
  Joy &r = s.joys[s.njoys];
  // Clears the slot before filling it, so no old state or pending rumble is carried into the new
  // device.
  r = Joy{};
  r.joy = j;
  r.pad = pad;
  r.id = id;
  r.is_virtual = is_virtual;
  r.device_index = device_index;
  const char *name = pad ? SDL_GameControllerName(pad) : SDL_JoystickName(j);
  std::snprintf(r.info.name, sizeof r.info.name, "%s", name ? name : "");
  if (pad) {
    // A pad of the standard layout: two sticks and two triggers, ten buttons
    // in the order below, and its d-pad as one hat.
    r.info.axes = SDL_CONTROLLER_AXIS_MAX;
    r.info.buttons = int(sizeof pad_buttons / sizeof pad_buttons[0]);
    r.info.hats = 1;
  } else {
    // These are the device's own counts. They can exceed what a snapshot holds: HOST_JOY_AXES
    // axes, 32 buttons and HOST_JOY_HATS hats.
    r.info.axes = SDL_JoystickNumAxes(j);
    r.info.buttons = SDL_JoystickNumButtons(j);
    r.info.hats = SDL_JoystickNumHats(j);
  }
  r.info.attached = true;
  r.info.gamecontroller = pad != nullptr;
  // Axes are reported as 0 to 65535 with 0x8000 as the middle, so a stick reads as centred before
  // its first sample.
  for (uint16_t &a : r.state.axis)
    a = 0x8000;
  return s.njoys++;
}

// Refreshes the snapshots HOST_joystate hands out. The caller holds the State mutex and has just
// polled SDL, which brings the device values up to date.
void sample_joys(State &s)
{
  for (int i = 0; i < s.njoys; i++) {
    Joy &r = s.joys[i];
    if (!r.joy || !r.info.attached)
      continue;
    if (r.rumble_pending) {
      SDL_JoystickRumble(r.joy, r.rumble_low, r.rumble_high, r.rumble_ms);
      r.rumble_pending = false;
    }
    if (r.pad) {
      // Shifts SDL's signed range to unsigned: -32768 becomes 0, 0 becomes 0x8000 and 32767
      // becomes 0xFFFF. SDL's triggers run from 0 up, so a released trigger reads 0x8000, not 0.
      // Axes the pad lacks read as centred.
      for (int a = 0; a < HOST_JOY_AXES; a++)
        r.state.axis[a] = a < SDL_CONTROLLER_AXIS_MAX
                              ? uint16_t(int(SDL_GameControllerGetAxis(r.pad, SDL_GameControllerAxis(a))) + 32768)
                              : uint16_t(0x8000);
      uint32_t b = 0;
      // Bit k stands for pad_buttons[k]: A and Start held together give bits 0 and 7, or 0x81.
      for (int k = 0; k < r.info.buttons; k++)
        if (SDL_GameControllerGetButton(r.pad, pad_buttons[k]))
          b |= 1u << k;
      r.state.buttons = b;
      // The d-pad arrives as four buttons and is rebuilt as SDL hat bits, so up and right together
      // give the same value as a real hat's diagonal.
      int hat = 0;
      if (SDL_GameControllerGetButton(r.pad, SDL_CONTROLLER_BUTTON_DPAD_UP))
        hat |= SDL_HAT_UP;
      if (SDL_GameControllerGetButton(r.pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT))
        hat |= SDL_HAT_RIGHT;
      if (SDL_GameControllerGetButton(r.pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN))
        hat |= SDL_HAT_DOWN;
      if (SDL_GameControllerGetButton(r.pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT))
        hat |= SDL_HAT_LEFT;
      r.state.hat[0] = hat;
      continue;
    }
    for (int a = 0; a < HOST_JOY_AXES; a++)
      r.state.axis[a] =
          a < r.info.axes ? uint16_t(int(SDL_JoystickGetAxis(r.joy, a)) + 32768) : uint16_t(0x8000);
    uint32_t b = 0;
    // The mask has 32 bits, and a shift by 32 or more would be undefined, so later buttons are not
    // reported.
    for (int k = 0; k < r.info.buttons && k < 32; k++)
      if (SDL_JoystickGetButton(r.joy, k))
        b |= 1u << k;
    r.state.buttons = b;
    for (int h = 0; h < HOST_JOY_HATS; h++)
      r.state.hat[h] = h < r.info.hats ? SDL_JoystickGetHat(r.joy, h) : 0;
  }
}

// Updates the key table and queues one key message. The caller holds the State mutex. A key
// without a set-1 code changes nothing and sends nothing.
void key_event(State &s, const SDL_KeyboardEvent &e, Outbox &out)
{
  int sc = e.keysym.scancode;
  if (sc <= 0 || sc >= SDL_NUM_SCANCODES)
    return;
  int key = sc_to_key[sc];
  if (!key)
    return;
  // Read before the table changes, so it tells whether Alt was held when this event arrived. If
  // Alt is released before F4, the release of F4 is an ordinary key-up.
  const bool alt = (s.down256[HOST_KEY_LMENU] | s.down256[HOST_KEY_RMENU]) != 0;
  if (e.type == SDL_KEYDOWN) {
    s.down256[key] = 0x80;
    // Auto-repeat must not flip a lock: holding Caps Lock toggles it once.
    if (!e.repeat) {
      if (key == HOST_KEY_CAPITAL)
        s.toggled[0] = !s.toggled[0];
      else if (key == HOST_KEY_NUMLOCK)
        s.toggled[1] = !s.toggled[1];
      else if (key == HOST_KEY_SCROLL)
        s.toggled[2] = !s.toggled[2];
    }
  } else {
    s.down256[key] = 0;
  }
  // The window's key message: repeat count 1, the scan code in bits 16..22,
  // the extended flag in bit 24, and for a release bits 30 and 31; wparam
  // is the key's set-1 code. With Alt held the keys are system keys.
  const bool down = e.type == SDL_KEYDOWN;
  // Up arrow, code 0xC8, gives scan code 0x48 plus the extended flag: 0x01480001 when pressed and
  // 0xC1480001 when released. A repeated press sets bit 30 to show that the key was already down.
  intptr_t lparam = intptr_t(1u | uint32_t(key & 0x7F) << 16 | (key & 0x80 ? 1u << 24 : 0u) |
                             (down ? (e.repeat ? 1u << 30 : 0u) : 3u << 30));
  // The Alt keys are tested by code too, because alt does not yet include an Alt key going down in
  // this very event.
  const bool sys = alt || key == HOST_KEY_LMENU || key == HOST_KEY_RMENU;
  out.add(down ? (sys ? HOST_MSG_SYSKEYDOWN : HOST_MSG_KEYDOWN) : (sys ? HOST_MSG_SYSKEYUP : HOST_MSG_KEYUP),
          uintptr_t(key), lparam);
}

// Returns the button's bit in mouse_buttons. Other buttons give 0, which leaves the mask unchanged
// and suppresses the message.
int mouse_flag(int sdl_button)
{
  switch (sdl_button) {
  case SDL_BUTTON_LEFT: return 1;
  case SDL_BUTTON_RIGHT: return 2;
  case SDL_BUTTON_MIDDLE: return 4;
  default: return 0;
  }
}

// Queues a synthetic event, which takes effect at the next pump. SDL_PushEvent returns 0 for a
// filtered event and a negative value on error, so only 1 counts as success.
bool push(SDL_Event &e)
{
  if (!HOST_inputinit())
    return false;
  e.common.timestamp = SDL_GetTicks();
  return SDL_PushEvent(&e) == 1;
}

// SDL calls this from within SDL_JoystickRumble, which sample_joys runs with the State mutex held.
// Locking here would deadlock.
int SDLCALL virtual_rumble(void *user, Uint16 low, Uint16 high)
{
  // The joystick record is found through its slot index.
  State &s = st();
  int i = int(reinterpret_cast<intptr_t>(user));
  if (i >= 0 && i < HOST_JOY_MAX)
    s.joys[i].virtual_rumble = uint32_t(low) << 16 | high;
  return 0;
}

} // namespace

// Returns 0 for a scancode that is out of range or has no set-1 code.
int HOST_scancodetokey(int sdl_scancode)
{
  build_maps();
  return sdl_scancode > 0 && sdl_scancode < SDL_NUM_SCANCODES ? sc_to_key[sdl_scancode] : 0;
}

int HOST_keytoscancode(int key)
{
  build_maps();
  return key > 0 && key < 256 ? key_to_sc[key] : 0;
}

// Starts SDL's event and joystick parts once; later calls return true at once. After a failure
// sdl_open stays false, so the next call tries again.
bool HOST_inputinit()
{
  build_maps();
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  if (s.sdl_open)
    return true;
  // Pads keep reporting while the window is in the background or absent.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0)
    return false;
  s.sdl_open = true;
  // Pads already plugged in are listed at once; later ones when they arrive.
  for (int d = 0; d < SDL_NumJoysticks(); d++)
    open_joy(s, d, SDL_JoystickIsVirtual(d));
  // The lock states start from the system's; from then on key_event flips them on each fresh
  // press.
  SDL_Keymod mod = SDL_GetModState();
  s.toggled[0] = (mod & KMOD_CAPS) != 0;
  s.toggled[1] = (mod & KMOD_NUM) != 0;
  s.toggled[2] = (mod & KMOD_SCROLL) != 0;
  return true;
}

// Closes the devices and clears held keys, buttons and pending requests. The window, message sink
// and wheel handler stay set for a later HOST_inputinit.
void HOST_inputshutdown()
{
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  if (!s.sdl_open)
    return;
  for (int i = 0; i < s.njoys; i++) {
    // close_joy leaves is_virtual, id and attached alone, so the detach below can still rely on
    // them.
    close_joy(s.joys[i]);
    if (s.joys[i].is_virtual && s.joys[i].info.attached) {
      // Detach by looking the instance up among the current device indexes.
      for (int d = 0; d < SDL_NumJoysticks(); d++)
        if (SDL_JoystickGetDeviceInstanceID(d) == s.joys[i].id && SDL_JoystickIsVirtual(d))
          SDL_JoystickDetachVirtual(d);
    }
    s.joys[i] = Joy{};
  }
  s.njoys = 0;
  std::memset(s.down256, 0, sizeof s.down256);
  s.mouse_buttons = 0;
  s.warp_pending = false;
  s.warp_count = 0;
  s.confine_pending = s.confined = false;
  s.quit = false;
  SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
  s.sdl_open = false;
}

// Null is accepted: the pump then drops warps and confinements instead of passing them to SDL,
// though a warp still changes the recorded position.
void HOST_inputsetwindow(void *w)
{
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  s.window = static_cast<SDL_Window *>(w);
}

// Success holds one reference on SDL's video subsystem, which HOST_inputclosewindow gives back.
// Returns null on failure.
void *HOST_inputopenwindow(const char *title, int width, int height)
{
  if (!HOST_inputinit() || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return nullptr;
  SDL_Window *w = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, width, height, 0);
  if (!w) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  // Without a surface the window is still kept, just unpainted.
  if (SDL_Surface *surface = SDL_GetWindowSurface(w)) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 40, 0));
    SDL_UpdateWindowSurface(w);
  }
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  s.window = w;
  s.own_window = true;
  return w;
}

void HOST_inputclosewindow()
{
  State &s = st();
  SDL_Window *w = nullptr;
  {
    // The pointer is cleared under the lock before the window is destroyed, so no other thread
    // finds a dead window in the State.
    std::lock_guard<std::mutex> g(s.m);
    if (!s.own_window)
      return;
    w = s.window;
    s.window = nullptr;
    s.own_window = false;
  }
  SDL_DestroyWindow(w);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Stays true from the first close request until HOST_inputshutdown.
bool HOST_inputquit()
{
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  return s.quit;
}

bool HOST_inputhaswindow()
{
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  return s.window != nullptr;
}

// Runs pending mouse requests first, then a signalled quit, then the queued events, and samples
// the joysticks last. Returns the number of events handled, a signalled quit counting as one. SDL
// expects event polling on the thread that set up video.
int HOST_inputpump()
{
  State &s = st();
  if (!HOST_inputinit())
    return 0;
  {
    std::lock_guard<std::mutex> g(s.m);
    if (s.warp_pending) {
      s.warp_pending = false;
      if (s.window)
        SDL_WarpMouseInWindow(s.window, s.warp_x, s.warp_y);
      // Recorded at once, window or not, so HOST_mousestate agrees with the warp without waiting
      // for a motion event.
      s.mouse_x = s.warp_x;
      s.mouse_y = s.warp_y;
    }
    if (s.confine_pending) {
      s.confine_pending = false;
      if (s.window) {
        // Edges become origin and size: 10, 20, 110, 70 gives a 100 by 50 rectangle at (10, 20). A
        // null rectangle lifts the confinement.
        const SDL_Rect r{s.confine[0], s.confine[1], s.confine[2] - s.confine[0], s.confine[3] - s.confine[1]};
        SDL_SetWindowMouseRect(s.window, s.confined ? &r : nullptr);
      }
    }
  }
  int handled = 0;
  // The exchange reads and clears the flag in one step, so a signal arriving just afterwards is
  // kept for the next pump.
  if (quit_signal.exchange(0)) {
    // Ctrl+C or a termination request: the same close request as the
    // window's close box, handled here on the pumping thread.
    HostMessageFn sink = nullptr;
    {
      std::lock_guard<std::mutex> g(s.m);
      s.quit = true;
      sink = s.sink;
    }
    handled++;
    if (sink)
      sink(HOST_MSG_CLOSE, 0, 0);
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    handled++;
    // The sink and the wheel run after the lock is left: they take locks of
    // their own.
    Outbox out;
    HostMessageFn sink = nullptr;
    HostWheelFn wfn = nullptr;
    int wheel = 0;
    {
      std::lock_guard<std::mutex> g(s.m);
      // Copied under the lock for each event, so a sink replaced by a callback takes over from the
      // next event.
      sink = s.sink;
      switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        key_event(s, e.key, out);
        break;
      case SDL_MOUSEMOTION:
        s.mouse_x = e.motion.x;
        s.mouse_y = e.motion.y;
        out.add(HOST_MSG_MOUSEMOVE, uintptr_t(s.mouse_buttons), point_param(e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const int flag = mouse_flag(e.button.button);
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // The mask changes before the message is built, so a press includes its own button and a
        // release does not.
        if (down)
          s.mouse_buttons |= flag;
        else
          s.mouse_buttons &= ~flag;
        s.mouse_x = e.button.x;
        s.mouse_y = e.button.y;
        // Left, right and middle: down, up and double-click messages.
        const uint32_t base = flag == 1 ? HOST_MSG_LBUTTONDOWN : flag == 2 ? HOST_MSG_RBUTTONDOWN
                                                                             : HOST_MSG_MBUTTONDOWN;
        // Only the second click of a series is a double-click; a third quick click is an ordinary
        // press again.
        if (flag)
          out.add(down ? (e.button.clicks == 2 ? base + 2 : base) : base + 1, uintptr_t(s.mouse_buttons),
                  point_param(e.button.x, e.button.y));
        break;
      }
      case SDL_MOUSEWHEEL: {
        // In 1/120 of a notch, kept within the 16 bits a wheel message carries.
        int notches = e.wheel.y;
        // Undoes flipped (natural) scrolling. INT_MIN has no positive counterpart, so it becomes
        // INT_MAX instead of overflowing.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
          notches = notches == INT_MIN ? INT_MAX : -notches;
        // The limit is 273 notches: 300 notches are cut to 273 and reported as 32760, while 274
        // would give 32880 and no longer fit in 16 signed bits.
        const int most = 32767 / 120;
        wheel = (notches < -most ? -most : notches > most ? most : notches) * 120;
        wfn = s.wheel_fn;
        break;
      }
      case SDL_QUIT:
        s.quit = true;
        out.add(HOST_MSG_CLOSE, 0, 0);
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          s.quit = true;
          out.add(HOST_MSG_CLOSE, 0, 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // Releases that happen while another window has the focus never arrive here, so held
          // keys would stay down for good. No key-up messages are sent for them.
          std::memset(s.down256, 0, sizeof s.down256);
          out.add(HOST_MSG_ACTIVATEAPP, 0, 0);
          out.add(HOST_MSG_ACTIVATE, 0, 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          out.add(HOST_MSG_ACTIVATEAPP, 1, 0);
          out.add(HOST_MSG_ACTIVATE, 1, 0);
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          // Deactivated and minimised: the high word of wparam.
          out.add(HOST_MSG_ACTIVATE, uintptr_t(1) << 16, 0);
          break;
        case SDL_WINDOWEVENT_MOVED:
          out.add(HOST_MSG_MOVE, 0, intptr_t(uint32_t(uint16_t(e.window.data1)) | uint32_t(uint16_t(e.window.data2)) << 16));
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          out.add(HOST_MSG_SIZE, 0, intptr_t(uint32_t(uint16_t(e.window.data1)) | uint32_t(uint16_t(e.window.data2)) << 16));
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          out.add(HOST_MSG_PAINT, 0, 0);
          break;
        default:
          break;
        }
        break;
      case SDL_JOYDEVICEADDED:
        // For an added device, which is a device index; for a removed one below, it is an instance
        // id.
        open_joy(s, e.jdevice.which, false);
        break;
      case SDL_JOYDEVICEREMOVED: {
        int i = find_joy(s, e.jdevice.which);
        if (i >= 0) {
          close_joy(s.joys[i]);
          // The slot is not freed, so njoys and the other indexes stay as they are, and
          // HOST_joystate refuses this one from now on.
          s.joys[i].info.attached = false;
          s.joys[i].state = HostJoyState{};
        }
        break;
      }
      default:
        break;
      }
    }
    if (sink)
      for (int i = 0; i < out.n; i++)
        sink(out.list[i].msg, out.list[i].wparam, out.list[i].lparam);
    // A purely horizontal scroll leaves wheel at 0 and is not reported.
    if (wfn && wheel)
      wfn(wheel);
  }
  // Sampled once after the queue is empty, so a joystick button pressed and released between two
  // pumps does not show up in the snapshot.
  std::lock_guard<std::mutex> g(s.m);
  sample_joys(s);
  return handled;
}

void HOST_setmessagesink(HostMessageFn fn)
{
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  s.sink = fn;
}

// After this call these signals no longer end the process by themselves: the program must keep
// pumping and act on the close request. SA_RESTART lets most interrupted system calls resume
// instead of failing with EINTR.
void HOST_catchquitsignals()
{
  struct sigaction sa {};
  sa.sa_handler = on_quit_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr); // a closed terminal ends the program the same way
}

// True only between the signal and the next pump, which consumes the flag. HOST_inputquit gives
// the lasting answer.
bool HOST_quitsignalled() { return quit_signal.load() != 0; }

void HOST_keystate(uint8_t out[256])
{
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  std::memcpy(out, s.down256, 256);
}

// A key that is still held reads as up until its next auto-repeat event marks it down again.
void HOST_keyclear()
{
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  std::memset(s.down256, 0, sizeof s.down256);
}

bool HOST_locktoggled(int which)
{
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  return which >= 0 && which < 3 && s.toggled[which];
}

void HOST_setwheelhandler(HostWheelFn fn)
{
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  s.wheel_fn = fn;
}

void HOST_mousestate(int *x, int *y, int *buttons)
{
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  if (x)
    *x = s.mouse_x;
  if (y)
    *y = s.mouse_y;
  if (buttons)
    *buttons = s.mouse_buttons;
}

// Only notes the request: HOST_mousestate keeps the old position until the next pump, and of
// several warps before it the last one wins.
void HOST_warpmouse(int x, int y)
{
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  s.warp_pending = true;
  s.warp_x = x;
  s.warp_y = y;
  s.warp_count++;
}

void HOST_confinemouse(int left, int top, int right, int bottom)
{
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  // An empty or inverted rectangle, such as left 0 and right 0, releases the mouse instead of
  // confining it.
  s.confined = right > left && bottom > top;
  s.confine[0] = left;
  s.confine[1] = top;
  s.confine[2] = right;
  s.confine[3] = bottom;
  s.confine_pending = true;
}

// The stored edges are kept, so HOST_mouseconfinement still reports the last rectangle while
// returning false.
void HOST_releasemouse()
{
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  s.confined = false;
  s.confine_pending = true;
}

bool HOST_mouseconfinement(int rect[4])
{
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  if (rect)
    for (int i = 0; i < 4; i++)
      rect[i] = s.confine[i];
  return s.confined;
}

// Gives the last requested target, whether or not a pump has carried it out.
int HOST_warpcount(int *x, int *y)
{
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  if (x)
    *x = s.warp_x;
  if (y)
    *y = s.warp_y;
  return s.warp_count;
}

// Counts slots, including those of unplugged devices, so the number does not fall until
// HOST_inputshutdown.
int HOST_joycount()
{
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  return s.njoys;
}

// Still answers for an unplugged device, with attached false, whereas HOST_joystate refuses it.
bool HOST_joyinfo(int index, HostJoyInfo *out)
{
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  if (index < 0 || index >= s.njoys)
    return false;
  if (out)
    *out = s.joys[index].info;
  return true;
}

bool HOST_joystate(int index, HostJoyState *out)
{
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  if (index < 0 || index >= s.njoys || !s.joys[index].info.attached)
    return false;
  if (out)
    *out = s.joys[index].state;
  return true;
}

// True means the request was noted for the next pump, not that the device can rumble.
bool HOST_joyrumble(int index, uint16_t low, uint16_t high, uint32_t ms)
{
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  if (index < 0 || index >= s.njoys || !s.joys[index].info.attached)
    return false;
  Joy &r = s.joys[index];
  r.rumble_pending = true;
  r.rumble_low = low;
  r.rumble_high = high;
  r.rumble_ms = ms;
  return true;
}

// The code is a set-1 key code; false when the key has no scancode or the event could not be
// queued.
bool HOST_injectkey(int code, bool down)
{
  int sc = HOST_keytoscancode(code);
  if (!sc)
    return false;
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = SDL_Scancode(sc);
  e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(sc));
  return push(e);
}

bool HOST_injectmousemove(int x, int y)
{
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return push(e);
}

bool HOST_injectmousebutton(int button, bool down, int x, int y)
{
  // Button numbers 0, 1 and 2 are left, right and middle, unlike the 1, 2, 4 bits of
  // HOST_mousestate.
  static const Uint8 map[3] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
  if (button < 0 || button > 2)
    return false;
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = map[button];
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  // A fixed count of 1 means two quick injected presses give two ordinary presses, not a
  // double-click.
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  return push(e);
}

bool HOST_injectwheel(int notches)
{
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = notches;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  return push(e);
}

bool HOST_injectfocus(bool gained)
{
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  return push(e);
}

// Attaches a virtual device and opens it in the next free slot, returning the slot index or -1.
static int attach_virtual(SDL_VirtualJoystickDesc &d)
{
  if (!HOST_inputinit())
    return -1;
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  // Checked before attaching, since a device attached with the table full would have no slot.
  if (s.njoys >= HOST_JOY_MAX)
    return -1;
  // The slot number is passed ahead of time so that virtual_rumble can find its record. It holds
  // because the lock is kept until open_joy takes that same slot.
  d.userdata = reinterpret_cast<void *>(intptr_t(s.njoys));
  d.Rumble = virtual_rumble;
  int dev = SDL_JoystickAttachVirtualEx(&d);
  if (dev < 0)
    return -1;
  return open_joy(s, dev, true);
}

int HOST_joyattachvirtual(const char *name, int axes, int buttons, int hats)
{
  SDL_VirtualJoystickDesc d{};
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  d.type = SDL_JOYSTICK_TYPE_UNKNOWN;
  d.naxes = Uint16(axes);
  d.nbuttons = Uint16(buttons);
  d.nhats = Uint16(hats);
  d.name = name;
  return attach_virtual(d);
}

int HOST_joyattachvirtualpad(const char *name)
{
  SDL_VirtualJoystickDesc d{};
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  d.naxes = SDL_CONTROLLER_AXIS_MAX;
  d.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
  // One bit for each axis and button present: 6 axes give 0x3F and 15 buttons give 0x7FFF. The
  // d-pad is among the buttons, so no hat is declared.
  d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
  d.button_mask = (1u << (SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1)) - 1;
  d.name = name;
  return attach_virtual(d);
}

// Guards the setters below: null for a bad index, a real device or a detached one. The caller
// holds the State mutex.
static SDL_Joystick *virtual_joy(State &s, int index)
{
  if (index < 0 || index >= s.njoys || !s.joys[index].is_virtual || !s.joys[index].info.attached)
    return nullptr;
  return s.joys[index].joy;
}

// The new value reaches HOST_joystate at the next pump, shifted to unsigned: 0 is then read as
// 0x8000.
bool HOST_joysetvirtualaxis(int index, int axis, int16_t value)
{
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  SDL_Joystick *j = virtual_joy(s, index);
  return j && SDL_JoystickSetVirtualAxis(j, axis, value) == 0;
}

bool HOST_joysetvirtualbutton(int index, int button, bool down)
{
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  SDL_Joystick *j = virtual_joy(s, index);
  return j && SDL_JoystickSetVirtualButton(j, button, down ? 1 : 0) == 0;
}

bool HOST_joysetvirtualhat(int index, int hat, int value)
{
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  SDL_Joystick *j = virtual_joy(s, index);
  return j && SDL_JoystickSetVirtualHat(j, hat, Uint8(value)) == 0;
}

// Detaches the device from SDL but leaves the slot alone. The pump that receives the removal event
// closes it and marks it as not attached.
bool HOST_joydetachvirtual(int index)
{
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  if (!virtual_joy(s, index))
    return false;
  for (int d = 0; d < SDL_NumJoysticks(); d++)
    if (SDL_JoystickGetDeviceInstanceID(d) == s.joys[index].id)
      return SDL_JoystickDetachVirtual(d) == 0;
  return false;
}

// Changes only after a pump has delivered a HOST_joyrumble request. Returns 0 for a bad index or
// when no rumble has arrived.
uint32_t HOST_joyvirtualrumble(int index)
{
  State &s = st();
  std::lock_guard<std::mutex> g(s.m);
  return index >= 0 && index < s.njoys ? s.joys[index].virtual_rumble : 0;
}
