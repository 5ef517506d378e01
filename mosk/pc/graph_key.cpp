// The game window's keyboard: the key handlers, the ring of keys they fill
// for text input, and the key-down table the keyboard module reads.
//
// No system-wide keyboard hook is installed: the task-switch and system keys
// (Alt+Tab, Ctrl+Esc, the Windows keys) stay with the desktop. The hook's
// options are kept for callers that set them.
#include "mosk/pc/graph.h"

#include "host/host_input.h"
#include "mosk/cmn/lock.h"
#include "mosk/pc/graph_internal.h"
#include "mosk/pc/key.h"

#include <atomic>
#include <mutex>

namespace {

enum { RING_MAX = 32 };

struct KeyboardState {
  SyncLock *ringlock = nullptr;
  // Entry: extended flag in bits 0..7, scan code in 8..15, character in
  // 16..31 (0 for a raw key, translated when it is read).
  uint32_t ring[RING_MAX] = {};
  int size = RING_MAX, read = 0, count = 0;
  std::atomic<uint8_t> down[128] = {};
  std::atomic<int> raw{0};
  int hookwanted = 0, trapalt = 0;
  GraphKeyHook hook = nullptr;
};

KeyboardState ks;

struct RingLock {
  RingLock() { LOCK_enter(ks.ringlock); }
  ~RingLock() { LOCK_leave(ks.ringlock); }
};

// A full ring drops its oldest entry for the new one.
void ring_put(uint32_t entry)
{
  if (ks.count == ks.size) {
    ks.read = (ks.read + 1) % ks.size;
    ks.count--;
  }
  ks.ring[(ks.read + ks.count) % ks.size] = entry;
  ks.count++;
}

void put_repeated(int character, intptr_t lparam)
{
  const uint32_t scan = uint32_t(lparam >> 16) & 0x7F, ext = uint32_t(lparam >> 24) & 1;
  int repeat = int(lparam & 0xFFFF);
  RingLock g;
  if (repeat > ks.size)
    repeat = ks.size;
  for (int i = 0; i < repeat; i++)
    ring_put(uint32_t(character) << 16 | scan << 8 | ext);
}

int code_of(intptr_t lparam) { return int((lparam >> 16) & 0x7F) | ((lparam >> 24) & 1 ? 0x80 : 0); }

intptr_t on_char(void *, void *, uint32_t, uintptr_t wparam, intptr_t lparam, intptr_t *)
{
  put_repeated(int(wparam & 0xFFFF), lparam);
  return 1;
}

intptr_t on_keydown(void *, void *, uint32_t, uintptr_t, intptr_t lparam, intptr_t *)
{
  const int code = code_of(lparam);
  ks.down[code & 127].store(1);
  if (ks.raw.load()) {
    put_repeated(0, lparam);
    return 1;
  }
  if (int special = graph_specialkey(code)) {
    put_repeated(special, lparam);
    return 1;
  }
  return 0; // its character comes as a character message
}

intptr_t on_keyup(void *, void *, uint32_t, uintptr_t, intptr_t lparam, intptr_t *)
{
  const int scan = code_of(lparam) & 127;
  ks.down[scan].store(0);
  // Either Shift key's release clears both.
  if (scan == HOST_KEY_LSHIFT || scan == HOST_KEY_RSHIFT) {
    ks.down[HOST_KEY_LSHIFT].store(0);
    ks.down[HOST_KEY_RSHIFT].store(0);
  }
  return 0;
}

// The character of an entry: its own, or a raw key's translation.
int entry_char(uint32_t e)
{
  if (e >> 16)
    return int(e >> 16);
  return graph_translatekey(int((e >> 8) & 0x7F) | (e & 1 ? 0x80 : 0));
}

int ring_walk(bool take)
{
  if (!ks.ringlock)
    return 0;
  RingLock g;
  while (ks.count) {
    const uint32_t e = ks.ring[ks.read];
    const int c = entry_char(e);
    if (take || !c) {
      ks.read = (ks.read + 1) % ks.size;
      ks.count--;
    }
    if (c)
      return c | int((e >> 8) & 0xFF) << 16;
  }
  return 0;
}

} // namespace

int graph_specialkey(int code)
{
  switch (code & 0x7F) {
  case 0x49: case 0x51: case 0x4F: case 0x47: case 0x4B: case 0x48: case 0x4D: case 0x50: case 0x52:
    return (code & 0x7F) << 8; // the cursor block and its keypad twins
  case 0x53:
    return code & 0x80 ? 0x5300 : 0; // Delete
  case 0x4C:
    return code & 0x80 ? 0 : 0x4C00; // keypad 5
  case 0x57:
    return code & 0x80 ? 0 : 0x8700; // F11
  case 0x58:
    return code & 0x80 ? 0 : 0x8800; // F12
  default:
    if (!(code & 0x80) && (code & 0x7F) >= 0x3B && (code & 0x7F) <= 0x44)
      return (code & 0x7F) << 8; // F1..F10
    return 0;
  }
}

int graph_translatekey(int code)
{
  // An extended key translates by its scan code (Up as the keypad's 8 does
  // without Num Lock, keypad Enter as Enter); Print Screen, which would read
  // as the keypad's '*', gives nothing.
  if (code & 0x80)
    return code == 0xB7 ? 0 : KEY_translate(code & 0x7F);
  return KEY_translate(code);
}

void graph_installkeyhandlers()
{
  ks.ringlock = LOCK_create();
  GRAPH_setmsghandler(HOST_MSG_CHAR, on_char);
  GRAPH_setmsghandler(HOST_MSG_KEYDOWN, on_keydown);
  GRAPH_setmsghandler(HOST_MSG_SYSKEYDOWN, on_keydown);
  GRAPH_setmsghandler(HOST_MSG_KEYUP, on_keyup);
  GRAPH_setmsghandler(HOST_MSG_SYSKEYUP, on_keyup);
}

int GRAPH_getkey() { return ring_walk(true); }
int GRAPH_peekkey() { return ring_walk(false); }

void GRAPH_setkeybufsize(int n)
{
  GRAPH_createmsglock();
  RingLock g;
  ks.size = n < 1 ? 1 : n > RING_MAX ? RING_MAX : n;
  ks.read = ks.count = 0;
}

void GRAPH_setkeyhook(int trapalt, GraphKeyHook callback)
{
  ks.trapalt = trapalt;
  ks.hook = callback;
  ks.hookwanted = 1;
}

void GRAPH_removekeyhook()
{
  if (GRAPH_context.fullscreen)
    ks.hookwanted = 0;
}

void GRAPH_setrawkeys(int raw) { ks.raw.store(raw ? 1 : 0); }
int GRAPH_rawkeys() { return ks.raw.load(); }

int GRAPH_keydown(int scancode) { return ks.down[scancode & 127].load(); }

void GRAPH_clearkeydown()
{
  for (auto &d : ks.down)
    d.store(0);
}
