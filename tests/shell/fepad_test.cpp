// Front-end pads driven by injected key events and a virtual pad: new-press
// detection, held buttons, input modes, the pointer and the side choice.
#include "pc/source/shell/feopt.h"
#include "tests/shell/pad_rig.h"

#include <cstring>

namespace {

class Pads : public PadRig {
protected:
  void SetUp() override
  {
    PadRig::SetUp();
    int kinds[4] = {-1, -1, -1, -1};
    ASSERT_EQ(FEPADenumerate(kinds), 2);
    EXPECT_EQ(kinds[0], FEPAD_KIND_KEYBOARD);
    EXPECT_EQ(kinds[1], FEPAD_KIND_JOYSTICK);
  }
  uint32_t read(int pad)
  {
    frame();
    return FEPADreadPad(pad);
  }
};

TEST_F(Pads, EnumerationRunsOnceAndNamesThePads)
{
  EXPECT_EQ(FEPADenumerate(nullptr), 2);
  EXPECT_STREQ(FEPADpadName(0), "Keyboard");
  EXPECT_STREQ(FEPADpadName(1), "Test Pad");
  EXPECT_EQ(FEPADdeviceType(0), FEPAD_KIND_KEYBOARD);
  EXPECT_EQ(FEPADdeviceType(1), FEPAD_KIND_KEYBOARD) << "the mouse";
  EXPECT_EQ(FEPADdeviceType(2 + joy), FEPAD_KIND_JOYSTICK);
  EXPECT_EQ(FEPADdeviceType(40), -1);
}

TEST_F(Pads, NewPressesOnlyOnTheFirstRead)
{
  keys({HOST_KEY_S}, true); // button 1
  EXPECT_EQ(read(0), 0x10u | 0x10u << 16);
  EXPECT_EQ(read(0), 0x10u) << "held: no new press";
  keys({HOST_KEY_S}, false);
  EXPECT_EQ(read(0), 0u);
  keys({HOST_KEY_S}, true);
  EXPECT_EQ(read(0), 0x10u | 0x10u << 16);
  keys({HOST_KEY_S}, false);

  // The pad: right, and its first button.
  HOST_joysetvirtualaxis(joy, 0, 32767);
  HOST_joysetvirtualbutton(joy, 0, true);
  EXPECT_EQ(read(1), 0x18u | 0x18u << 16);
  HOST_joysetvirtualbutton(joy, 0, false);
  EXPECT_EQ(read(1), 0x08u);

  // The frame record keeps the camera quadrant in bits 14-15.
  Camera_setHeadingQuadrant(1, 3);
  read(1);
  const FEPadFrame *f = FEPADgetFrame(1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->word, 0x08u | 3u << 14);
  EXPECT_GE(f->count, 3u);
  Camera_setHeadingQuadrant(0, 0);
}

TEST_F(Pads, SuppressedButtonsCountOnlyAfterARelease)
{
  keys({HOST_KEY_D}, true); // button 2
  frame();
  FEPADsuppressHeldButtons();
  EXPECT_EQ(FEPADreadPad(0), 0x20u);
  EXPECT_EQ(read(0), 0x20u);
  keys({HOST_KEY_D}, false);
  read(0);
  keys({HOST_KEY_D}, true);
  EXPECT_EQ(read(0), 0x20u | 0x20u << 16);
}

TEST_F(Pads, InputModeOneKeepsOnlyUpAndDown)
{
  struct Row {
    int key, mode;
    uint32_t word;
  } rows[] = {{HOST_KEY_LEFT, 0, 0x4}, {HOST_KEY_LEFT, 1, 0}, {HOST_KEY_UP, 1, 0x1},
              {HOST_KEY_DOWN, 1, 0x2}, {HOST_KEY_UP, 2, 0}};
  for (const Row &r : rows) {
    MPLYcommand(MPLY_SET_PHASE, nullptr, r.mode);
    keys({r.key}, true);
    EXPECT_EQ(read(0) & 0xFF, r.word) << r.key << " mode " << r.mode;
    keys({r.key}, false);
    read(0);
  }
}

TEST_F(Pads, HeldNetInputDropsPadZeroDirections)
{
  keys({HOST_KEY_UP}, true);
  FEPADholdNetInput();
  EXPECT_EQ(read(0) & 0xF, 0u);
  FEPADreleaseNetInput();
  EXPECT_EQ(read(0) & 0xF, 1u);
  keys({HOST_KEY_UP}, false);
}

TEST_F(Pads, PadNumbersOutsideTheTablesReadNothing)
{
  keys({HOST_KEY_S}, true);
  frame();
  for (int pad : {-1, 9, 31, 1000})
    EXPECT_EQ(FEPADreadPad(pad), 0u) << pad;
  // Pads 4..8 have no word in the record but keep their own state.
  EXPECT_EQ(FEPADreadPad(8), 0u);
  EXPECT_EQ(FEPADgetFrame(8), nullptr);
  EXPECT_EQ(FEPADgetMatchSide(32), FEPAD_SIDE_NONE);
  EXPECT_EQ(FEPADcountSide(2, 7), 0);
  keys({HOST_KEY_S}, false);
}

TEST_F(Pads, PointerAndMouseButtons)
{
  HOST_injectmousemove(320, 240);
  read(0);
  PointerState p{};
  FEPADreadPointer(&p);
  // 640 x 480: one unit is 640 / 928 pixels both ways, the 768 units high
  // screen centred (y origin -25).
  EXPECT_FLOAT_EQ(p.x, 464.0f);
  EXPECT_FLOAT_EQ(p.y, (240.0f + 25.0f) * 928.0f / 640.0f);
  EXPECT_EQ(p.moved, 1);
  FEPADreadPointer(&p);
  EXPECT_EQ(p.moved, 0);
  HOST_injectmousebutton(0, true, 320, 240);
  read(0);
  FEPADreadPointer(&p);
  EXPECT_EQ(p.buttons, 0x10u | 0x10u << 16);
  FEPADreadPointer(&p);
  EXPECT_EQ(p.buttons, 0x10u);
  int x = 0, y = 0;
  FEPADgetPointerPos(&x, &y);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 240);
}

TEST_F(Pads, SidesMoveOnePushAtATime)
{
  // In the side choice left is direction 8 and right 4.
  MPLYcommand(MPLY_SET_PHASE, nullptr, 1);
  auto push = [&](int16_t x) {
    HOST_joysetvirtualaxis(joy, 0, x);
    read(0);
    HOST_joysetvirtualaxis(joy, 0, 0);
    read(0);
  };
  EXPECT_EQ(FEPADgetSide(0, 1), 2);
  HOST_joysetvirtualaxis(joy, 0, -32768);
  read(0);
  EXPECT_EQ(FEPADgetSide(0, 1), 0) << "left (8 in this mode) from the middle";
  read(0);
  read(0);
  EXPECT_EQ(FEPADgetSide(0, 1), 0) << "holding moves nothing";
  HOST_joysetvirtualaxis(joy, 0, 0);
  read(0);
  push(-32768);
  EXPECT_EQ(FEPADgetSide(0, 1), 0) << "side 0 goes back only on a change of 4";
  push(32767);
  EXPECT_EQ(FEPADgetSide(0, 1), 2);
  push(32767);
  EXPECT_EQ(FEPADgetSide(0, 1), 1);
  push(-32768);
  EXPECT_EQ(FEPADgetSide(0, 1), 2);
  EXPECT_EQ(FEPADcountSide(2, 0), 4);

  FEPADfreezeSides();
  push(-32768);
  EXPECT_EQ(FEPADgetSide(0, 1), 2) << "frozen";
  FEPADunfreezeSides();
  push(-32768);
  EXPECT_EQ(FEPADgetSide(0, 1), 0);
  EXPECT_EQ(FEPADcountSide(0, 0), 1);
  // The screen system reads this machine's pads in row 0.
  EXPECT_EQ(FEPADgetLocalSide(1), 0);
  EXPECT_EQ(FEPADgetLocalSide(5), FEPAD_SIDE_NONE);

  FEPADresetSides();
  EXPECT_EQ(FEPADgetSide(0, 1), 2);
}

TEST_F(Pads, OnlyMachinesWithARowTakePartInTheSides)
{
  // Every machine's four pads push right in one frame.
  uint8_t frame[MPLY_FRAME] = {};
  for (int m = 0; m < MPLY_MACHINES; m++)
    for (int l = 0; l < 4; l++) {
      frame[m * MPLY_RECORD + 15 + 2 * l] = 0x01;     // an active pad
      frame[m * MPLY_RECORD + 15 + 2 * l + 1] = 0x08; // pushed right
    }
  ASSERT_EQ(COMMinjectFrame(frame, MPLY_FRAME), 1);
  ASSERT_EQ(MPLYcommand(MPLY_RECEIVE_FRAME, nullptr, 0), 1);
  FEPADupdateSides();
  for (int row = 0; row < 4; row++)
    for (int l = 0; l < 4; l++)
      EXPECT_EQ(FEPADgetSide(row, l), 0) << row << " " << l;
  for (int l = 0; l < 4; l++)
    EXPECT_EQ(FEPADgetSide(4, l), 2) << "the spare row stays untouched";
  // Making the user's options current puts every pad back in the middle.
  FEOPTuseUserCopy();
  for (int row = 0; row < FEPAD_ROWS; row++)
    for (int l = 0; l < 4; l++)
      EXPECT_EQ(FEPADgetSide(row, l), FEPAD_SIDE_NONE) << row << " " << l;
}

} // namespace

TEST_F(Pads, KeyboardWordMatchesTheFramesWord)
{
  // Read straight from the keys, the keyboard gives the word the frame gives
  // pad 0 (the same key to bit mapping, the same new-press tracking).
  const auto press = [](int a, int b, bool down) {
    HOST_injectkey(a, down);
    if (b)
      HOST_injectkey(b, down);
    HOST_inputpump();
  };
  const int keys_down[][2] = {{HOST_KEY_S, 0}, {HOST_KEY_UP, HOST_KEY_D}, {HOST_KEY_RETURN, 0},
                              {HOST_KEY_LEFT, HOST_KEY_A}};
  for (const auto &k : keys_down) {
    press(k[0], k[1], true);
    uint32_t framed = read(0);
    EXPECT_NE(framed, 0u) << k[0];
    EXPECT_EQ(FEPADreadKeyboard(3), framed) << k[0];
    EXPECT_EQ(FEPADreadKeyboard(3), framed & 0xFF) << "held: no new press";
    press(k[0], k[1], false);
    read(0);
    EXPECT_EQ(FEPADreadKeyboard(3), 0u);
  }
  EXPECT_EQ(FEPADreadKeyboard(-1), 0u);
  EXPECT_EQ(FEPADreadKeyboard(9), 0u);
}
