// Keyboard: translation tables, key substitution and the key ring.
#include "mosk/pc/key.h"

#include "host/host_input.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/input.h"
#include "mosk/cmn/synctask.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/timer.h"

#include <atomic>
#include <cstring>

namespace {

// Translates scan codes into key codes and hands queued keys to the program. KEY_translate picks
// one of five tables from the modifiers in a fresh key-state snapshot. On the reading side,
// KEY_read calls the installed reader, by default KEY_getsubst, which takes an entry from the
// GRAPH ring and passes it through interpretkey, where a registered function may run in place of
// the key. The wait loops repeat KEY_read and poll the background tasks between tries. The reader,
// the Caps Lock flag and the substitution tables share one KeyModule.
enum { TABLE_KEYS = 91 };

// One table per modifier state, indexed by scan code 0..90.
const uint8_t plain_table[TABLE_KEYS] = {
    0,   27,  49,  50,  51,  52,  53,  54,  55,  56,  57,  48,  45,  61,  8,   9,
    113, 119, 101, 114, 116, 121, 117, 105, 111, 112, 91,  93,  13,  0,   97,  115,
    100, 102, 103, 104, 106, 107, 108, 59,  39,  96,  0,   92,  122, 120, 99,  118,
    98,  110, 109, 44,  46,  47,  0,   42,  0,   32,  0,   187, 188, 189, 190, 191,
    192, 193, 194, 195, 196, 0,   0,   199, 200, 201, 45,  203, 204, 205, 43,  207,
    208, 209, 210, 211, 0,   0,   0,   135, 136, 0,   0};
const uint8_t shift_table[TABLE_KEYS] = {
    0,   27,  33,  64,  35,  36,  37,  94,  38,  42,  40,  41,  95,  43,  8,   143,
    81,  87,  69,  82,  84,  89,  85,  73,  79,  80,  123, 125, 13,  0,   65,  83,
    68,  70,  71,  72,  74,  75,  76,  58,  34,  126, 0,   124, 90,  88,  67,  86,
    66,  78,  77,  60,  62,  63,  0,   0,   0,   32,  0,   212, 213, 214, 215, 216,
    217, 218, 219, 220, 221, 0,   0,   199, 200, 201, 45,  203, 204, 205, 43,  207,
    208, 209, 210, 211, 0,   0,   0,   137, 138, 0,   0};
// Letters change case but digits and punctuation stay as in plain_table. The function keys take
// their shifted entries: F1 is 212, which gives 0x5400, not 0x3B00.
const uint8_t caps_table[TABLE_KEYS] = {
    0,   27,  49,  50,  51,  52,  53,  54,  55,  56,  57,  48,  45,  61,  8,   143,
    81,  87,  69,  82,  84,  89,  85,  73,  79,  80,  91,  93,  13,  0,   65,  83,
    68,  70,  71,  72,  74,  75,  76,  59,  39,  96,  0,   92,  90,  88,  67,  86,
    66,  78,  77,  44,  46,  47,  0,   0,   0,   32,  0,   212, 213, 214, 215, 216,
    217, 218, 219, 220, 221, 0,   0,   199, 200, 201, 45,  203, 204, 205, 43,  207,
    208, 209, 210, 211, 0,   0,   0,   137, 138, 0,   0};
const uint8_t ctrl_table[TABLE_KEYS] = {
    0,   27,  33,  0,   35,  36,  37,  30,  38,  42,  40,  41,  31,  179, 127, 9,
    17,  23,  5,   18,  20,  25,  21,  9,   15,  16,  27,  29,  13,  0,   1,   19,
    4,   6,   7,   8,   10,  11,  12,  59,  44,  96,  0,   28,  26,  24,  3,   22,
    2,   14,  178, 60,  62,  63,  0,   0,   0,   32,  0,   222, 223, 224, 225, 226,
    227, 228, 229, 230, 231, 0,   0,   199, 200, 201, 45,  203, 204, 205, 43,  207,
    208, 209, 210, 211, 0,   0,   0,   139, 140, 0,   0};
// Letter entries are the scan code plus 0x80, so Alt+A (scan 30) is 158 and gives 0x1E00.
const uint8_t alt_table[TABLE_KEYS] = {
    0,   27,  33,  64,  35,  36,  37,  94,  38,  42,  40,  41,  95,  43,  8,   143,
    144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 123, 125, 13,  0,   158, 159,
    160, 161, 162, 163, 164, 165, 166, 58,  34,  126, 0,   124, 172, 173, 174, 175,
    176, 177, 178, 60,  62,  63,  0,   0,   0,   32,  0,   248, 249, 250, 251, 252,
    253, 254, 255, 128, 129, 0,   0,   199, 200, 201, 45,  203, 204, 205, 43,  207,
    208, 209, 210, 211, 0,   0,   0,   141, 142, 0,   0};

// An index entry holds slot + 1, so 0 means no substitution and the largest value, 64, fits a
// byte. The slots and index tables are plain arrays, unlike the atomics, so a change to them must
// not overlap a lookup on another thread.
struct KeyModule {
  std::atomic<bool> open{false};
  std::atomic<int> capslock{0};
  std::atomic<KeyReaderFn> reader{KEY_getsubst};
  KeySubstFn slots[KEY_SUBST_SLOTS] = {};
  uint8_t low_index[256] = {};
  uint8_t high_index[256] = {};
};

KeyModule &km()
{
  // Built on first use, so the order of static initialisation does not matter.
  static KeyModule m;
  return m;
}

thread_local KeyStateRecord key_state;

// The next ring entry that gives a code, as code | scan << 16.
int ring_next(bool take) { return take ? GRAPH_getkey() : GRAPH_peekkey(); }

// The exit handler is registered once however often the module starts.
void register_exit()
{
  static bool registered = false;
  if (!registered) {
    registered = true;
    SYS_atexit(KEY_shutdown);
  }
}

} // namespace

// The mask folds extended codes onto the base ones: 0xB8 reads as 0x38, so either Alt key asks
// about the same entry.
int KEY_isdown(int scancode) { return GRAPH_keydown(scancode & 127) ? 1 : 0; }

int KEY_init()
{
  GRAPH_createmsglock();
  KeyModule &m = km();
  // A repeated start leaves the ring as it is, so keys already queued survive.
  if (m.open.load()) {
    register_exit();
    return 1;
  }
  if (!HOST_inputinit()) {
    KEY_shutdown();
    return 0;
  }
  m.open.store(true);
  KEY_setstate(0, 32);
  register_exit();
  return 1;
}

// Clears only the open flag; the reader and substitutions stay for the next KEY_init.
void KEY_shutdown() { km().open.store(false); }

int KEY_setstate(int what, intptr_t value)
{
  switch (what) {
  case 0:
    GRAPH_setkeybufsize(int(value));
    return 1;
  case 10:
    km().reader.store(reinterpret_cast<KeyReaderFn>(value));
    return 1;
  default:
    SYS_errorhook("[KEY] - Invalid setstate\n");
    return 0;
  }
}

void *KEY_getstate(int what)
{
  switch (what) {
  case 2: {
    // One record per thread, overwritten by that thread's next call, so the caller must copy what
    // it wants to keep.
    static thread_local InputDeviceInfo info;
    std::memset(&info, 0, sizeof info);
    return DI_describe(DI_keyboard(), &info) == 0 ? &info : nullptr;
  }
  case 6:
    key_state.type = 3;
    HOST_keystate(key_state.keys);
    return &key_state;
  default:
    SYS_errorhook("[KEY] - Invalid getstate (%d)\n", what);
    return nullptr;
  }
}

int KEY_read()
{
  KeyReaderFn fn = km().reader.load();
  // A null reader, set through KEY_setstate(10, 0), makes every read give 0 and leaves the ring
  // untouched.
  return fn ? fn() : 0;
}

// A substituted key comes back as 0, the same as an empty ring, so the wait loops simply go on
// waiting.
int KEY_getsubst() { return interpretkey(KEY_getchar()); }

int KEY_getchar() { return ring_next(true) & 0xFFFF; }

// Looks at the raw code, past both the reader and the substitutions.
int KEY_peekchar() { return ring_next(false) & 0xFFFF; }

int KEY_flush()
{
  while (ring_next(true))
    ;
  return 0;
}

int KEY_waitkey(int ticks)
{
  // With a time limit, a key already queued returns before any background task runs.
  if (ticks > 0)
    if (int k = KEY_read())
      return k;
  uint32_t start = TIMER_systick.load();
  for (;;) {
    uint32_t seen = TIMER_systick.load();
    SYNCTASK_poll(0);
    if (int k = KEY_read())
      return k;
    // The signed difference survives the counter wrapping: from 0xFFFFFFFE to 3 it gives 5. A
    // negative limit waits without end, like 0.
    if (ticks > 0 && int32_t(TIMER_systick.load() - start) >= ticks)
      return 0;
    TIMER_sleeptick(seen);
  }
}

int KEY_waitalarm()
{
  for (;;) {
    uint32_t seen = TIMER_systick.load();
    SYNCTASK_poll(0);
    if (int k = KEY_read())
      return k;
    if (TIMER_alarmdue())
      return 0;
    TIMER_sleeptick(seen);
  }
}

int KEY_translate(int scancode)
{
  if (scancode < 0 || scancode >= TABLE_KEYS)
    return 0;
  const uint8_t *keys = static_cast<KeyStateRecord *>(KEY_getstate(6))->keys;
  KeyModule &m = km();
  if (scancode == HOST_KEY_CAPITAL) {
    m.capslock.store(!m.capslock.load());
    return 0;
  }
  // The first match wins: Alt, Ctrl, Shift, then Caps Lock. Shift with Caps Lock on therefore
  // still gives capitals.
  const uint8_t *table = plain_table;
  if ((keys[0x38] | keys[0xB8]) & 0x80)
    table = alt_table;
  else if ((keys[0x1D] | keys[0x9D]) & 0x80)
    table = ctrl_table;
  else if ((keys[0x2A] | keys[0x36]) & 0x80)
    table = shift_table;
  else if (m.capslock.load())
    table = caps_table;
  int e = table[scancode];
  if (e < 0x80)
    return e;
  // Entries 0x80 to 0x8F are already the high byte: F11 is 135 and gives 0x8700, where the mask
  // below would give 0x0700. From 0x90 up bit 7 is only a marker: F1 is 187 (0xBB) and gives
  // 0x3B00.
  if (e < 0x90)
    return e << 8;
  return (e & 0x7F) << 8;
}

// Several codes may share one function and its slot. KEY_removesubst clears only the code's index
// entry, so a slot stays taken until KEY_reset.
void interpretsub(int code, KeySubstFn fn)
{
  KeyModule &m = km();
  int slot = -1, free_slot = -1;
  for (int i = 0; i < KEY_SUBST_SLOTS; i++) {
    if (m.slots[i] == fn && fn) {
      slot = i;
      break;
    }
    if (!m.slots[i] && free_slot < 0)
      free_slot = i;
  }
  if (slot < 0) {
    if (free_slot < 0) {
      SYS_errorhook("interpretsub -- MAXIMUM 64 KEYSUBS");
      return;
    }
    slot = free_slot;
    m.slots[slot] = fn;
  }
  // A negative code registers the function without tying it to a key.
  if (code < 0)
    return;
  // Extended codes are filed by high byte alone, so 0x3B00 uses entry 0x3B.
  if (code < 256)
    m.low_index[code] = uint8_t(slot + 1);
  else if (code <= 0xFFFF)
    m.high_index[code >> 8] = uint8_t(slot + 1);
}

int interpretkey(int code)
{
  KeyModule &m = km();
  int index = 0;
  if (code >= 0 && code < 256)
    index = m.low_index[code];
  else if (code >= 256 && code <= 0xFFFF)
    index = m.high_index[code >> 8];
  if (!index)
    return code;
  if (KeySubstFn fn = m.slots[index - 1])
    fn();
  return 0;
}

void KEY_removesubst(int code)
{
  KeyModule &m = km();
  if (code >= 0 && code < 256)
    m.low_index[code] = 0;
  else if (code >= 256 && code <= 0xFFFF)
    m.high_index[code >> 8] = 0;
}

// Returns 1 only when the lock was already on and on was asked for; a switch in either direction
// returns 0.
int KEY_setlock(int which, int on)
{
  static const int keys[3] = {HOST_KEY_CAPITAL, HOST_KEY_NUMLOCK, HOST_KEY_SCROLL};
  if (which < 0 || which > 2)
    return 0;
  bool state = HOST_locktoggled(which);
  if (state == (on != 0))
    return state ? 1 : 0;
  // A press and a release of the lock key, through the same event path as
  // the keyboard's own.
  HOST_injectkey(keys[which], true);
  HOST_injectkey(keys[which], false);
  return 0;
}

int KEY_numlockon() { return KEY_setlock(1, 1); }
int KEY_numlockoff() { return KEY_setlock(1, 0); }

// The PC-98 keyboard does not exist on this platform.
int KEY_detectlayout() { return 0; }

int SYS_hooknull() { return 0; }

int KEY_capslock() { return km().capslock.load(); }

void KEY_clearcapslock() { km().capslock.store(0); }

// Leaves the open flag and the queued keys alone.
void KEY_reset()
{
  KeyModule &m = km();
  std::memset(m.slots, 0, sizeof m.slots);
  std::memset(m.low_index, 0, sizeof m.low_index);
  std::memset(m.high_index, 0, sizeof m.high_index);
  m.capslock.store(0);
  m.reader.store(KEY_getsubst);
}
