// Print channels and devices, and the monochrome text writer.
//
// The tables change at start-up only and are read without a lock from any
// thread; the mono writer keeps its own lock.
#include "mosk/cmn/print.h"


#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Keeps a table of channel switches and a table of output devices, and passes each formatted
// message to the devices that are on. The PRINT_ calls other than PRINT_reinit run PRINT_init
// first, so the tables are set up on first use. A change to either table is followed by another
// pass over its environment list, whose words are matched to slot names. Text for the mono device
// goes through MONO_write to mono_put, which handles one byte at a time and moves a byte cursor
// through a buffer of two-byte cells.
enum { CH_ENABLED = 0x1, CH_LIBRARY = 0x2, DEV_ENABLED = 0x1 };

struct ChannelSlot {
  const char *name;
  int flags;
};

struct DeviceSlot {
  const char *name;
  PrintOutputFn output;
  int flags;
};

int console_output(int, const char *text)
{
  // fputs adds no line end, so the flush is what makes a message without one show up at once.
  std::fputs(text, stdout);
  std::fflush(stdout);
  return 1;
}

// The debugger's output window is stderr here.
int debugger_output(int, const char *text)
{
  std::fputs(text, stderr);
  return 1;
}

int mono_output(int, const char *text)
{
  MONO_write(text);
  return 1;
}

constexpr const char *kChannelNames[16] = {
    "all", "mosk", "alert", "general", "memory", "connection", "graphics", "file",
    "input", "system", "3d", "font", "codec", "math", "zkgl", "capture"};

struct PrintState {
  bool initialised = false;
  ChannelSlot channels[PRINT_CHANNELS];
  DeviceSlot devices[PRINT_DEVICES];
  PrintState()
  {
    // Slots from 16 up start without a name or the library flag. The environment lists can't reach
    // a slot until it is named, and switching "mosk" passes it by.
    for (int i = 0; i < PRINT_CHANNELS; i++)
      channels[i] = {i < 16 ? kChannelNames[i] : nullptr, i < 16 ? CH_LIBRARY : 0};
    channels[PRINT_CH_ALERT].flags |= CH_ENABLED;
    for (auto &d : devices)
      d = {nullptr, nullptr, 0};
    devices[0] = {"mono", mono_output, 0};
    devices[1] = {"console", console_output, DEV_ENABLED};
    devices[2] = {"debugger", debugger_output, 0};
  }
};

PrintState ps;

void switch_channel(int channel, int on)
{
  auto set = [on](ChannelSlot &c) {
    if (on)
      c.flags |= CH_ENABLED;
    else
      c.flags &= ~CH_ENABLED;
  };
  // PRINT_CH_ALL switches all 64 slots, named or not, while PRINT_CH_MOSK touches just those with
  // CH_LIBRARY. Other numbers switch one slot, and those out of range are ignored.
  if (channel == PRINT_CH_ALL) {
    for (auto &c : ps.channels)
      set(c);
  } else if (channel == PRINT_CH_MOSK) {
    for (auto &c : ps.channels)
      if (c.flags & CH_LIBRARY)
        set(c);
  } else if (channel >= 0 && channel < PRINT_CHANNELS) {
    set(ps.channels[channel]);
  }
}

void switch_device(int device, int on)
{
  if (device < 0 || device >= PRINT_DEVICES)
    return;
  if (on)
    ps.devices[device].flags |= DEV_ENABLED;
  else
    ps.devices[device].flags &= ~DEV_ENABLED;
}

// Equal leading characters of a slot name and a token, without regard to case.
int common_prefix(const char *name, const char *token)
{
  // Only the name is lowered here, so the token must already be in lower case, as apply_env_list
  // makes it.
  int n = 0;
  while (name[n] && token[n] && std::tolower((unsigned char)name[n]) == token[n])
    n++;
  return n;
}

// Applies a list such as "all,-alert" from the environment. names(i) gives
// slot i's name or NULL; apply(i, on) switches it.
template <typename NameFn, typename ApplyFn>
void apply_env_list(const char *var, int slots, NameFn names, ApplyFn apply)
{
  const char *value = std::getenv(var);
  if (!value)
    return;
  // strtok_r writes into its input and the environment's string must stay as it is, so the list is
  // cut up in a copy. Text past 255 characters is dropped.
  char copy[256];
  size_t len = std::strlen(value);
  if (len > 255)
    len = 255;
  for (size_t i = 0; i < len; i++)
    copy[i] = char(std::tolower((unsigned char)value[i]));
  copy[len] = 0;
  char *save = nullptr;
  for (char *tok = strtok_r(copy, " ,", &save); tok; tok = strtok_r(nullptr, " ,", &save)) {
    int on = 1;
    if (*tok == '-') {
      on = 0;
      tok++;
    }
    if (!*tok)
      continue;
    // The longest common prefix wins and a tie goes to the lowest slot; a token that shares no
    // first letter is ignored. With the built-in names "mem" picks "memory" (3 against 1 for
    // "mosk"), but "m" alone picks "mosk", and "al" picks "all" rather than "alert".
    int best = -1, best_count = 0;
    for (int i = 0; i < slots; i++) {
      const char *name = names(i);
      if (!name)
        continue;
      int c = common_prefix(name, tok);
      if (c > best_count) {
        best_count = c;
        best = i;
      }
    }
    if (best >= 0)
      apply(best, on);
  }
}

void apply_channel_env()
{
  // switch_channel is passed rather than PRINT_setchannel, which would apply the list again and
  // never return.
  apply_env_list("PRINT_CHANNEL", PRINT_CHANNELS, [](int i) { return ps.channels[i].name; },
                 switch_channel);
}

void apply_device_env()
{
  apply_env_list("PRINT_DEVICE", PRINT_DEVICES, [](int i) { return ps.devices[i].name; },
                 switch_device);
}

void deliver(int channel, const char *text)
{
  for (auto &d : ps.devices)
    if ((d.flags & DEV_ENABLED) && d.output)
      d.output(channel, text);
}

} // namespace

void PRINT_init()
{
  if (ps.initialised)
    return;
  // Set before the calls below, since PRINT_setchannel and PRINT_setdevice call PRINT_init
  // themselves and would otherwise recurse without end.
  ps.initialised = true;
  for (auto &d : ps.devices)
    d.flags &= ~DEV_ENABLED;
  for (auto &c : ps.channels)
    c.flags &= ~CH_ENABLED;
  // Devices added from slot 3 up are forgotten, as are channel names from 16 up, so they must be
  // added again after a PRINT_reinit. Lower slots keep whatever name and output they have now.
  for (int i = 3; i < PRINT_DEVICES; i++)
    ps.devices[i].name = nullptr, ps.devices[i].output = nullptr;
  for (int i = 16; i < PRINT_CHANNELS; i++)
    ps.channels[i].name = nullptr, ps.channels[i].flags &= ~CH_LIBRARY;
  // These two calls also apply the environment, so PRINT_CHANNEL=-alert leaves even this default
  // off.
  PRINT_setchannel(PRINT_CH_ALERT, 1);
  PRINT_setdevice(PRINT_DEV_CONSOLE, 1);
}

// Only drops the flag; the reset itself happens in the next call that runs PRINT_init. Returns 1
// if the tables had been set up.
int PRINT_reinit()
{
  int old = ps.initialised ? 1 : 0;
  ps.initialised = false;
  return old;
}

void PRINT_printf(int channel, const char *format, ...)
{
  PRINT_init();
  if (!PRINT_channelenabled(channel) || !format)
    return;
  // Longer messages are cut to 255 characters. A channel that is off costs no formatting, as the
  // test comes first.
  char text[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  deliver(channel, text);
}

void PRINT_alert(const char *format, ...)
{
  PRINT_init();
  char text[512];
  // A null format still reaches the devices, as an empty string.
  text[0] = 0;
  if (format) {
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
  }
  // The formatted text is data from here on: it is never formatted again.
  if (PRINT_channelenabled(PRINT_CH_ALERT))
    deliver(PRINT_CH_ALERT, text);
}

void PRINT_setchannel(int channel, int on)
{
  PRINT_init();
  switch_channel(channel, on);
  apply_channel_env();
}

void PRINT_setdevice(int device, int on)
{
  PRINT_init();
  switch_device(device, on);
  apply_device_env();
}

// The pointer is kept, not copied, so the name must outlive its slot. The list is applied
// afterwards because a token may match the new name better than the one it matched before.
void PRINT_addchannel(int slot, const char *name)
{
  PRINT_init();
  if (slot >= 0 && slot < PRINT_CHANNELS)
    ps.channels[slot].name = name;
  apply_channel_env();
}

void PRINT_adddevice(int slot, const char *name, PrintOutputFn output)
{
  PRINT_init();
  if (slot >= 0 && slot < PRINT_DEVICES) {
    // The enabled flag stays as it was, so a device put in a slot that is on receives messages at
    // once.
    ps.devices[slot].name = name;
    ps.devices[slot].output = output;
  }
  apply_device_env();
}

int PRINT_channelenabled(int channel)
{
  PRINT_init();
  if (channel < 0 || channel >= PRINT_CHANNELS)
    return 0;
  return ps.channels[channel].flags & CH_ENABLED;
}

int PRINT_deviceenabled(int device)
{
  PRINT_init();
  if (device < 0 || device >= PRINT_DEVICES)
    return 0;
  return ps.devices[device].flags & DEV_ENABLED;
}

// Calls the output even when the device is switched off; only a missing output or a bad slot gives
// 0.
int PRINT_devicecall(int device, int a, const char *b)
{
  PRINT_init();
  if (device < 0 || device >= PRINT_DEVICES || !ps.devices[device].output)
    return 0;
  return ps.devices[device].output(a, b);
}

// ---- the monochrome writer ----

namespace {

struct MonoState {
  int state = 2;
  uint8_t buffer[MONO_BYTES] = {};
  // A byte offset that stays even, so it points at a character and its attribute follows. It may
  // reach 4000 or more, past the last cell; the scroll then waits for the next printable
  // character.
  int cursor = 1920; // first cell of row 12
  int attr = 7;
  int tab = 8;
  int top = 0;
  bool attr_next = false;
  std::recursive_mutex lock;
};

MonoState mono;

void mono_scroll()
{
  // Rows above top stay put, row top is lost and the rows below it move up one. With top at 24
  // nothing moves and only the last row, at 24 * 160 = 3840, is cleared.
  int from = (mono.top + 1) * 160;
  int to = mono.top * 160;
  if (from < MONO_BYTES)
    std::memmove(mono.buffer + to, mono.buffer + from, size_t(MONO_BYTES - from));
  std::memset(mono.buffer + 3840, 0, 160);
  mono.cursor = 3840;
}

void mono_put(unsigned char ch)
{
  // Tested before anything else, so a control code such as 10 can serve as an attribute. The flag
  // outlasts a call: a 14 ending one string takes the first character of the next.
  if (mono.attr_next) {
    mono.attr_next = false;
    mono.attr = ch;
    return;
  }
  if (ch >= 32) {
    if (mono.cursor >= MONO_BYTES)
      mono_scroll();
    mono.buffer[mono.cursor] = ch;
    mono.buffer[mono.cursor + 1] = uint8_t(mono.attr);
    mono.cursor += 2;
    return;
  }
  int cell = mono.cursor / 2;
  int row = cell / MONO_COLUMNS;
  switch (ch) {
  case 8:
    // Moves without erasing, and from column 0 it goes back to the end of the row above.
    if (mono.cursor >= 2)
      mono.cursor -= 2;
    break;
  case 9:
    if (mono.tab > 1) {
      int col = cell % MONO_COLUMNS;
      // With width 8, cell 165 is row 2, column 5, and the cursor goes to 2 * (160 + 8) = 336,
      // column 8. From column 79 it lands on the start of the next row.
      mono.cursor = 2 * (row * MONO_COLUMNS + mono.tab * (col / mono.tab + 1));
    }
    break;
  case 10:
    if (row + 1 >= MONO_ROWS)
      mono_scroll();
    else
      mono.cursor = (row + 1) * 160;
    break;
  case 11:
    mono.cursor = mono.top * 160;
    break;
  case 12:
    // Clears the rows above top as well, but the cursor goes to row top. MONO_clear leaves the
    // cursor where it is.
    std::memset(mono.buffer, 0, sizeof mono.buffer);
    mono.cursor = mono.top * 160;
    break;
  case 14:
    mono.attr_next = true;
    break;
  default:
    break;
  }
}

__attribute__((format(printf, 1, 0))) void mono_vprint(const char *format, va_list ap)
{
  char text[256];
  std::vsnprintf(text, sizeof text, format, ap);
  MONO_write(text);
}

} // namespace

void MONO_write(const char *text)
{
  if (!text)
    return;
  // Held for the whole string, so strings from two threads don't mix cell by cell.
  std::lock_guard<std::recursive_mutex> lk(mono.lock);
  if (mono.state < 2)
    return;
  for (const char *p = text; *p; p++)
    mono_put((unsigned char)*p);
}

void MONO_print(const char *format, ...)
{
  if (!format)
    return;
  va_list ap;
  va_start(ap, format);
  mono_vprint(format, ap);
  va_end(ap);
}

void MONO_printat(int x, int y, const char *format, ...)
{
  if (!format)
    return;
  {
    std::lock_guard<std::recursive_mutex> lk(mono.lock);
    // A position outside the screen is ignored, and the text then continues at the current cursor.
    if (x >= 0 && x < MONO_COLUMNS && y >= 0 && y < MONO_ROWS)
      mono.cursor = 2 * (y * MONO_COLUMNS + x);
  }
  va_list ap;
  va_start(ap, format);
  mono_vprint(format, ap);
  va_end(ap);
}

void MONO_clear()
{
  std::lock_guard<std::recursive_mutex> lk(mono.lock);
  std::memset(mono.buffer, 0, sizeof mono.buffer);
}

void MONO_settop(int row)
{
  std::lock_guard<std::recursive_mutex> lk(mono.lock);
  // The cursor stays where it is; the new top counts from the next scroll, code 11 or code 12.
  if (row >= 0 && row < MONO_ROWS)
    mono.top = row;
}

void MONO_setattr(int attr)
{
  std::lock_guard<std::recursive_mutex> lk(mono.lock);
  mono.attr = attr & 0xFF;
}

void MONO_settab(int width)
{
  std::lock_guard<std::recursive_mutex> lk(mono.lock);
  if (width >= 1)
    mono.tab = width;
}

const uint8_t *MONO_buffer() { return mono.buffer; }

int MONO_cursor()
{
  std::lock_guard<std::recursive_mutex> lk(mono.lock);
  return mono.cursor;
}

void MONO_setstate(int state)
{
  std::lock_guard<std::recursive_mutex> lk(mono.lock);
  mono.state = state;
}
