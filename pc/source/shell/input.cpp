// Input devices: registration, joystick typing and the device readers.
#include "pc/source/shell/input.h"

#include "host/host_input.h"
#include "mosk/pc/cursor.h"
#include "mosk/pc/joy.h"
#include "mosk/pc/key.h"
#include "pc/source/comm/mply.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/fesys_standin.h"
#include "pc/source/shell/vcoord_standin.h"

#include <atomic>
#include <cstring>
#include <strings.h>

namespace {

// Turns the keyboard, mouse and joysticks into bytes of one common device state.
// INPUTregisterDevices passes each device's reader to MPLYaddInputDevice as a callback, with the
// type and number it is registered under. The keyboard and joystick readers OR directions (bits
// 0-3) and buttons (from bit 4) into the 16-bit word at offset 14, so bits already set there
// survive; the mouse fills bytes 5 to 13. The phase from MPLY_GET_PHASE changes which keys count
// and how some bits are ordered. The registered flag is the only state kept here.
std::atomic<bool> registered{false};

struct KnownPad {
  const char *name; // null: a row that never matches
  int type;
};

// Known game pads in table order; the unnamed rows never match. A pad whose
// name is none of these is typed by its button count.
const KnownPad known_pads[] = {
    {nullptr, 0},
    {nullptr, 1},
    {nullptr, 2},
    {"PSX", 9},
    {"N64", 10},
    {"Gravis GrIP", 5},
    {nullptr, 3},
    {"Gravis Gamepad", 4},
    {"Gravis GamePad Pro", 6},
    {"Microsoft Sidewinder game pad", 7},
    {"Creative Labs Blaster Gamepad", 8},
};

// Indexed by button count, so a caller must keep the count within 0 to 10.
const int type_by_buttons[11] = {0, 0, 3, 3, 4, 4, 8, 8, 5, 5, 7};

// Set-1 codes.
enum {
  // Each arrow code is its keypad twin plus 0x80 (0xC8 = 0x48 + 0x80), so both fit one 256-entry
  // key array.
  K_UP = 0xC8, K_DOWN = 0xD0, K_LEFT = 0xCB, K_RIGHT = 0xCD,
  K_NP8 = 0x48, K_NP2 = 0x50, K_NP4 = 0x4B, K_NP6 = 0x4D, K_NP0 = 0x52,
};

// The bit is a shift count, not a mask, and several keys may share one.
struct KeyBit {
  int key, bit;
};

// Button keys: the first 12 count in every input mode, the last 3 not in
// match play.
const KeyBit button_keys[15] = {
    {0x1E, 0}, {0x1F, 1}, {0x20, 2}, {0x10, 3}, {0x11, 4}, {0x12, 5},
    {0x1D, 6}, {0x2A, 6}, {0x9D, 6}, {0x38, 7}, {K_NP0, 7}, {0x39, 8},
    {0x1C, 9}, {0x0E, 3}, {0x01, 3},
};

// Key-code table: entry n is the key of code n.
const uint8_t code_keys[32] = {
    0,    0x01, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43,
    0x44, 0x57, 0x58, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
    0x0A, 0x0B, 0x14, 0x15, 0x4E, 0x0C, 0x0D, 0x4A, 0x46, 0x0F,
};

const KeyBit system_keys[6] = {{0x2C, 2}, {0x2D, 3}, {0x2E, 4}, {0x2F, 5}, {0x21, 6}, {0x13, 7}};

int get16(const uint8_t *p) { return p[0] | p[1] << 8; }
void put16(uint8_t *p, int v)
{
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t *p, uint32_t v)
{
  for (int i = 0; i < 4; i++)
    p[i] = uint8_t(v >> 8 * i);
}

// Directions: bit 0 up, bit 1 down, then left and right (swapped in mode 1).
int directions(bool up, bool down, bool left, bool right, int mode)
{
  int d = (up ? 1 : 0) | (down ? 2 : 0);
  // Up with left gives 1 | 4 = 5, but 1 | 8 = 9 in mode 1.
  if (mode == 1)
    d |= (left ? 8 : 0) | (right ? 4 : 0);
  else
    d |= (left ? 4 : 0) | (right ? 8 : 0);
  return d;
}

} // namespace

int INPUTpadType(const char *name, int buttons)
{
  if (!name)
    name = "";
  int type = 0;
  for (const KnownPad &row : known_pads) {
    if (!row.name)
      continue;
    if (strcasecmp(name, row.name) == 0) {
      type = row.type;
      if (buttons == 10)
        break;
    }
    // These names are compared exactly, case and trailing space included, while the table rows
    // ignore case.
    if (row.type == 6 && std::strcmp(name, "HID Game Controller: 2 axis 10 button gamepad") == 0) {
      type = 6;
      break;
    }
    if (std::strcmp(name, "Gravis Grip Pad") == 0 || std::strcmp(name, "GamePad Pro USB ") == 0) {
      type = 6;
      break;
    }
    if (std::strcmp(name, "Microsoft Sidewinder Gamepad") == 0)
      type = 7;
  }
  // Type 0 doubles as "no name matched": an unknown pad with 6 buttons becomes type 8, and a count
  // outside the table stays 0.
  if (type == 0 && buttons >= 0 && buttons <= 10)
    type = type_by_buttons[buttons];
  return type;
}

void INPUTregisterDevices()
{
  // The exchange tests and sets in one step, so of two threads calling at once only one registers.
  if (registered.exchange(true))
    return;
  MPLYaddInputDevice(MPLY_CLASS_KEYBOARD, 1, 0, INPUTreaderKeyboard);
  if (CURSOR_init())
    MPLYaddInputDevice(MPLY_CLASS_MOUSE, 2, 0, INPUTreaderMouse);
  int joys = JOY_init();
  for (int j = 0; j < joys; j++) {
    char name[256] = {};
    int buttons = 0, axes = 0;
    JOY_getinfo(j, nullptr, nullptr, &axes);
    JOY_read(j, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // A skipped joystick does not renumber the others, since the reader gets j itself.
    if (!JOY_getinfo(j, name, &buttons, nullptr) || buttons < 2)
      continue;
    // The cap keeps the count inside the type table and lets larger pads meet the 10-button test.
    if (buttons > 10)
      buttons = 10;
    MPLYaddInputDevice(MPLY_CLASS_JOYSTICK, INPUTpadType(name, buttons), j, INPUTreaderJoystick);
  }
}

void INPUTreaderKeyboard(int, uint8_t *state)
{
  if (!state)
    return;
  const uint8_t *keys = static_cast<KeyStateRecord *>(KEY_getstate(6))->keys;
  auto held = [keys](int k) { return (keys[k & 255] & 0x80) != 0; };
  int mode = MPLYcommand(MPLY_GET_PHASE, nullptr, 0);
  state[16] = 1;
  int w = get16(state + 14);
  w |= directions(held(K_UP) || held(K_NP8), held(K_DOWN) || held(K_NP2),
                  held(K_LEFT) || held(K_NP4), held(K_RIGHT) || held(K_NP6), mode);
  int buttons = 0;
  int nkeys = mode == 2 ? 12 : 15;
  for (int i = 0; i < nkeys; i++)
    if (held(button_keys[i].key))
      buttons |= 1 << button_keys[i].bit;
  int code = 0;
  // The highest held entry wins: with codes 1 and 2 both down, 2 is reported. 0 means none.
  for (int c = 1; c < 32; c++)
    if (held(code_keys[c]))
      code = c;
  put16(state + 2, code);
  if (mode != 2) {
    // Bits 0-2 rotate: the keys A, S, D give buttons 3, 1, 2.
    buttons = (buttons & ~7) | (buttons >> 1 & 3) | (buttons & 1) << 2;
    put16(state + 0, KEY_read());
  }
  w |= buttons << 4;
  put16(state + 14, w);
  for (const KeyBit &s : system_keys)
    if (held(s.key))
      state[4] |= uint8_t(1 << s.bit);
}

void INPUTreaderMouse(int, uint8_t *state)
{
  if (!state)
    return;
  int buttons = 0, x = 0, y = 0;
  CURSOR_read(&buttons, &x, &y);
  SCRSCALEtoVirtual(&x, &y);
  // x takes bits 0-14 and y bits 15-28, so x = 100, y = 2 packs to 65636. The masks drop the sign
  // of a negative position.
  put32(state + 5, uint32_t(x & 0x7FFF) | uint32_t(y & 0x3FFF) << 15);
  state[9] = uint8_t((DISPOBJisPointerShown() ? 1 : 0) | (FEPADsidesFrozen() ? 2 : 0));
  put32(state + 10, uint32_t(buttons & 7));
  state[16] = 1;
}

void INPUTreaderJoystick(int joystick, uint8_t *state)
{
  if (!state)
    return;
  // Centred start values give no direction if JOY_read leaves an axis unset.
  uint32_t buttons = 0, x = 0x8000, y = 0x8000;
  if (JOY_read(joystick, &buttons, &x, &y, nullptr, nullptr, nullptr, nullptr, nullptr)) {
    int mode = MPLYcommand(MPLY_GET_PHASE, nullptr, 0);
    int w = get16(state + 14);
    // Only the outer quarters of the 16-bit range count; exactly 0x4000 or 0xC000 is still
    // neutral.
    w |= directions(y < 0x4000, y > 0xC000, x < 0x4000, x > 0xC000, mode);
    w |= int(buttons & 0x3FF) << 4;
    put16(state + 14, w);
  }
  state[16] = 1;
}

int INPUTcameraQuadrant() { return Camera_exists() ? Camera_getHeadingQuadrant() : 0; }

// Only the flag is cleared; devices already added are not withdrawn from the layer.
void INPUTreset() { registered.store(false); }
