// Device registration, joystick typing and the three device readers.
#include "tests/shell/pad_rig.h"

#include <string>

namespace {

// The name decides first and the button count is the fallback: "Gravis GamePad Pro" gives 6 with
// 10 or 8 buttons, while the unlisted "Unknown Pad" gives 3, 8, 5 and 7 for 2, 6, 9 and 10
// buttons.
TEST(PadTypes, ByNameThenByButtons)
{
  struct Row {
    const char *name;
    int buttons, type;
  } rows[] = {
      {"Gravis GamePad Pro", 10, 6},
      {"gravis gamepad pro", 8, 6}, // names compare without case
      {"Gravis Gamepad", 10, 4},
      {"PSX", 4, 9},
      {"psx", 10, 9},
      {"N64", 6, 10},
      {"Gravis GrIP", 4, 5},
      {"Microsoft Sidewinder game pad", 6, 7},
      {"Creative Labs Blaster Gamepad", 10, 8},
      {"HID Game Controller: 2 axis 10 button gamepad", 10, 6},
      {"Gravis Grip Pad", 4, 6},
      {"GamePad Pro USB ", 4, 6},
      {"GamePad Pro USB", 4, 4}, // without its trailing blank: by buttons
      {"Microsoft Sidewinder Gamepad", 6, 7},
      {"Wireless Controller", 10, 7}, // a name of no row: by buttons
      {"Unknown Pad", 6, 8},
      {"Unknown Pad", 10, 7},
      {"Unknown Pad", 2, 3},
      {"Unknown Pad", 9, 5},
      {"", 4, 4},
  };
  for (const Row &r : rows)
    EXPECT_EQ(INPUTpadType(r.name, r.buttons), r.type) << r.name << " " << r.buttons;
}

// Adds nothing to PadRig, which supplies joy and keys(); it only gives these tests their own suite
// name.
class Devices : public PadRig {};

TEST_F(Devices, JoysticksAreTypedAndOneButtonPadsSkipped)
{
  int one = HOST_joyattachvirtual("One Button", 2, 1, 0);
  int pro = HOST_joyattachvirtual("Gravis GamePad Pro", 2, 14, 0);
  ASSERT_GE(one, 0);
  ASSERT_GE(pro, 0);
  // The resets come after both pads are attached and before registration, so the device list is
  // built afresh with the new pads present.
  MPLYreset();
  INPUTreset();
  INPUTregisterDevices();
  EXPECT_EQ(MPLYgetDeviceKind(MPLYfindDevice(MPLY_CLASS_KEYBOARD, 0)), 1);
  EXPECT_EQ(MPLYgetDeviceKind(MPLYfindDevice(MPLY_CLASS_MOUSE, 0)), 2);
  EXPECT_EQ(MPLYgetDeviceKind(MPLYfindDevice(MPLY_CLASS_JOYSTICK, joy)), 7) << "10 buttons";
  EXPECT_EQ(MPLYfindDevice(MPLY_CLASS_JOYSTICK, one), -1);
  EXPECT_EQ(MPLYgetDeviceKind(MPLYfindDevice(MPLY_CLASS_JOYSTICK, pro)), 6) << "14 taken as 10";
  // Registration runs once.
  INPUTregisterDevices();
  // Index 3 fits four registered devices counted from 0: keyboard, mouse, the rig's pad and this
  // one. The one-button pad uses up no index.
  EXPECT_EQ(MPLYfindDevice(MPLY_CLASS_JOYSTICK, pro), 3);

  // The front-end pads: the one-button pad gets no slot, and never the
  // synchronisation device of the pad after it.
  int kinds[4] = {};
  ASSERT_EQ(FEPADenumerate(kinds), 3);
  EXPECT_STREQ(FEPADpadName(1), "Test Pad");
  EXPECT_STREQ(FEPADpadName(2), "Gravis GamePad Pro");
  EXPECT_EQ(FEPADdeviceSlot(MPLYfindDevice(MPLY_CLASS_JOYSTICK, joy)), 1);
  EXPECT_EQ(FEPADdeviceSlot(MPLYfindDevice(MPLY_CLASS_JOYSTICK, pro)), 2);
}

// One keyboard case: the keys held together, the input mode, and the three results expected from a
// single read.
struct KeyRow {
  const char *name;
  std::initializer_list<int> held;
  int mode;
  int word;   // directions and buttons (word 14)
  int code;   // special key code
  int system; // system key bits
};

// The mode changes the mapping. Mode 1 swaps left and right (0x4 and 0x8); in mode 2 A moves from
// 0x40 to 0x10, and Return and Escape lose their button bits, though Escape still reports code 1.
TEST_F(Devices, KeyboardReaderByInputMode)
{
  const KeyRow rows[] = {
      {"up", {HOST_KEY_UP}, 0, 0x1, 0, 0},
      {"keypad 2", {HOST_KEY_NUMPAD2}, 0, 0x2, 0, 0},
      {"left", {HOST_KEY_LEFT}, 0, 0x4, 0, 0},
      {"left in mode 1", {HOST_KEY_LEFT}, 1, 0x8, 0, 0},
      {"right in mode 1", {HOST_KEY_NUMPAD6}, 1, 0x4, 0, 0},
      {"A is button 3", {HOST_KEY_A}, 0, 0x40, 0, 0},
      {"S is button 1", {HOST_KEY_S}, 0, 0x10, 0, 0},
      {"D is button 2", {HOST_KEY_D}, 0, 0x20, 0, 0},
      {"A in match play", {HOST_KEY_A}, 2, 0x10, 0, 0},
      {"Ctrl keys", {HOST_KEY_RCONTROL}, 2, 0x400, 0, 0},
      {"Return", {HOST_KEY_RETURN}, 0, 0x2000, 0, 0},
      {"Return not in match play", {HOST_KEY_RETURN}, 2, 0, 0, 0},
      {"Escape", {HOST_KEY_ESCAPE}, 0, 0x80, 1, 0},
      {"Escape in match play", {HOST_KEY_ESCAPE}, 2, 0, 1, 0},
      {"last code in table order", {HOST_KEY_1, HOST_KEY_F1}, 0, 0, 14, 0},
      {"Tab", {HOST_KEY_TAB}, 0, 0, 31, 0},
      {"system keys", {HOST_KEY_Z, HOST_KEY_R}, 0, 0, 0, 0x84},
  };
  for (const KeyRow &r : rows) {
    MPLYcommand(MPLY_SET_PHASE, nullptr, r.mode);
    keys(r.held, true);
    // Drops the queued key presses but leaves the keys held, which the checks below rely on. The
    // block after the loop skips this flush so that its typed 'a' is still waiting.
    KEY_flush();
    uint8_t st[MPLY_PADSTATE] = {};
    INPUTreaderKeyboard(0, st);
    EXPECT_EQ(st[16], 1) << r.name;
    // The word is stored low byte first: Return's 0x2000 is 0x00 in st[14] and 0x20 in st[15].
    EXPECT_EQ(st[14] | st[15] << 8, r.word) << r.name;
    EXPECT_EQ(st[2] | st[3] << 8, r.code) << r.name;
    EXPECT_EQ(st[4], r.system) << r.name;
    // Without the release, this row's keys would still be down in the next row's read.
    keys(r.held, false);
    KEY_flush();
  }
  // The typed key goes into word 0 outside match play.
  MPLYcommand(MPLY_SET_PHASE, nullptr, 0);
  keys({HOST_KEY_A}, true);
  uint8_t st[MPLY_PADSTATE] = {};
  INPUTreaderKeyboard(0, st);
  EXPECT_EQ(st[0] | st[1] << 8, 'a');
}

TEST_F(Devices, JoystickReaderByInputMode)
{
  struct Row {
    int16_t x, y;
    int mode, word;
  } rows[] = {
      {-32768, 0, 0, 0x4}, {32767, 0, 0, 0x8}, {-32768, 0, 1, 0x8},
      {32767, 0, 1, 0x4},  {0, -32768, 0, 0x1}, {0, 32767, 2, 0x2},
  };
  for (const Row &r : rows) {
    MPLYcommand(MPLY_SET_PHASE, nullptr, r.mode);
    HOST_joysetvirtualaxis(joy, 0, r.x);
    HOST_joysetvirtualaxis(joy, 1, r.y);
    HOST_joysetvirtualbutton(joy, 9, true);
    // The new axis and button values are pumped through before the reader looks at the pad.
    HOST_inputpump();
    uint8_t st[MPLY_PADSTATE] = {};
    st[15] = 0xC0; // bits 14-15 stay as they were
    INPUTreaderJoystick(joy, st);
    // Button index 9 sets bit 13 in every mode. For the first row the sum is 0x4 | 0x2000 | 0xC000
    // = 0xE004, so st[15] goes from 0xC0 to 0xE0.
    EXPECT_EQ(st[14] | st[15] << 8, r.word | 0x2000 | 0xC000);
    EXPECT_EQ(st[16], 1);
  }
  uint8_t st[MPLY_PADSTATE] = {};
  INPUTreaderJoystick(HOST_JOY_MAX, st);
  EXPECT_EQ(st[16], 1) << "marked updated even when the read fails";
  EXPECT_EQ(st[14], 0);
}

TEST_F(Devices, MouseReaderGivesVirtualPositionAndFlags)
{
  HOST_injectmousemove(320, 240);
  HOST_injectmousebutton(0, true, 320, 240);
  HOST_inputpump();
  DISPOBJshowPointer(1);
  FEPADfreezeSides();
  uint8_t st[MPLY_PADSTATE] = {};
  INPUTreaderMouse(0, st);
  // Four bytes, low first, hold x in bits 0-14 and y in bits 15-28. With x 464 and y 384 those
  // bits make 0x00C001D0. The cast keeps the top byte's shift out of the sign bit of int.
  uint32_t w = st[5] | st[6] << 8 | st[7] << 16 | uint32_t(st[8]) << 24;
  EXPECT_EQ(w & 0x7FFF, 464u);
  EXPECT_EQ(w >> 15 & 0x3FFF, 384u);
  EXPECT_EQ(st[9], 3);
  EXPECT_EQ(st[10], 1);
  EXPECT_EQ(st[16], 1);
  // Pointer and frozen sides outlive the test, so both are undone here. The checks above are
  // EXPECTs, so a failed one still reaches this point.
  DISPOBJshowPointer(0);
  FEPADunfreezeSides();
}

} // namespace
