// The single-machine synchronisation loopback: records built by phase come
// back as the merged frame.
#include "tests/shell/pad_rig.h"
#include "pc/source/comm/commsession.h"

#include <cstring>

namespace {

// Drives the record loopback one frame at a time and reads fields out of the merged frame by byte
// offset. Injected keys, buttons and axes stay held until changed, so a later frame picks them up
// again. What a record holds depends on the phase set beforehand: menu phases fill pad words from
// offset 15, match phase from offset 4. Phase, sides and pad bindings outlive a frame, so the
// tests put them back.
class Loopback : public PadRig {
protected:
  uint8_t frame_buf[MPLY_FRAME];
  void take()
  {
    frame();
    MPLYcommand(MPLY_GET_FRAME, frame_buf, 0);
  }
  // Joins two bytes, low byte first, so odd offsets such as 13 and 15 need no aligned read.
  int word(int offset) const { return frame_buf[offset] | frame_buf[offset + 1] << 8; }
};

TEST_F(Loopback, MenuRecordsCarryKeysPadsAndThePointer)
{
  ASSERT_EQ(FEPADenumerate(nullptr), 2);
  HOST_injectmousemove(320, 240);
  keys({HOST_KEY_F1, HOST_KEY_S}, true);
  // A pad of kind 7 reports button 9 as button 10.
  HOST_joysetvirtualbutton(joy, 8, true);
  take();
  for (int i = MPLY_RECORD; i < MPLY_FRAME; i++)
    ASSERT_EQ(frame_buf[i], 0) << "slots 1..7 stay empty";
  EXPECT_EQ(word(0), 2) << "F1's key code is the command word";
  EXPECT_EQ(MPLYcommand(MPLY_GET_FRAME_COMMAND, nullptr, 0), 2);
  EXPECT_EQ(MPLYcommand(MPLY_GET_COMMAND_MACHINE, nullptr, 0), 0);
  EXPECT_EQ(word(2), 0x3B00) << "the typed key";
  // Slot 0 the keyboard (kind 1, device 0, button 1); slot 1 the pad.
  EXPECT_EQ(word(15), 0x1001);
  EXPECT_EQ(word(17) & 0x4000, 0x4000) << "button 10";
  // In this word button n is bit n + 3, so the mask covers buttons 9 (0x1000) and 10 (0x2000);
  // 0x2000 alone shows that 9 was moved, not copied.
  EXPECT_EQ(word(13) & 0x3000, 0x2000) << "button 9 became 10";
  EXPECT_EQ(word(17) & 0xF, 7) << "a 10-button pad's kind";
  // The top byte is widened first, since shifting a promoted int by 24 could reach the sign bit.
  uint32_t pointer = frame_buf[4] | frame_buf[5] << 8 | frame_buf[6] << 16 | uint32_t(frame_buf[7]) << 24;
  EXPECT_EQ(pointer & 0x7FFF, 464u);
  // The owner's copy has the frame command in word 0.
  uint8_t owner[MPLY_RECORD];
  MPLYcommand(MPLY_GET_OWNER_INPUT, owner, 0);
  EXPECT_EQ(owner[0] | owner[1] << 8, 2);
  keys({HOST_KEY_F1, HOST_KEY_S}, false);
}

TEST_F(Loopback, OnTheSidesScreensAMachineWithoutASideHoldsBackButtonsOneAndTen)
{
  ASSERT_EQ(FEPADenumerate(nullptr), 2);
  COMMlinkOpen(); // two machines, neither with a pad on a side
  COMMlinkUse(0);
  MPLYcommand(MPLY_SET_PHASE, nullptr, 1);
  keys({HOST_KEY_S}, true);
  take();
  EXPECT_EQ(word(15) & 0x1000, 0) << "button 1 left out of the pad word";
  EXPECT_EQ(word(13) & 0x10, 0x10) << "the ORed buttons still show it";
  FEPADsetSide(0, 0, 0);
  FEPADsetSide(1, 2, 1);
  take();
  EXPECT_EQ(word(15) & 0x1000, 0x1000) << "every machine has a side";
  // With the sides gone again, only the change to phase 0 can explain button 1 coming through.
  FEPADclearSides();
  MPLYcommand(MPLY_SET_PHASE, nullptr, 0);
  take();
  EXPECT_EQ(word(15) & 0x1000, 0x1000) << "the menus always take it";
  keys({HOST_KEY_S}, false);
  COMMlinkClose();
}

TEST_F(Loopback, MatchRecordsCarryBoundPadsOnly)
{
  MPLYcommand(MPLY_SET_PHASE, nullptr, 2);
  // Static, so that the lambda needs no capture and can convert to a plain function pointer; it is
  // zeroed by hand because it outlives a run of the test.
  static int quadrant_calls;
  quadrant_calls = 0;
  MPLYcommand(MPLY_SET_CALLBACK, reinterpret_cast<void *>(+[] { return ++quadrant_calls, 3; }), 0);
  keys({HOST_KEY_ESCAPE, HOST_KEY_S}, true);
  take();
  EXPECT_EQ(word(0), 1) << "the unbound keyboard's key code";
  EXPECT_EQ(word(4), 0) << "no pad bound";
  EXPECT_EQ(frame_buf[2] & 3, 3);
  EXPECT_EQ(quadrant_calls, 1);
  keys({HOST_KEY_ESCAPE, HOST_KEY_S}, false);

  ASSERT_EQ(MPLYclaimPad(MPLYfindDevice(MPLY_CLASS_JOYSTICK, joy), 1), 1);
  EXPECT_EQ(MPLYclaimPad(0, 1), 0) << "slot already bound";
  HOST_joysetvirtualbutton(joy, 8, true);
  HOST_joysetvirtualaxis(joy, 1, -32768);
  take();
  EXPECT_EQ(word(0), 1) << "button 10 on a bound pad";
  // Slot 1's word is at 4 + 2 * 1 = 6: bit 13 is button 10, the low bit the pushed axis.
  EXPECT_EQ(word(6), 0x2000 | 0x1) << "the device word as it is";
  EXPECT_EQ(word(13), 0) << "no pointer block in match play";
  MPLYreleaseAllPads();
  MPLYcommand(MPLY_SET_CALLBACK, nullptr, 0);
}

TEST_F(Loopback, NoFrameKeepsThePreviousOne)
{
  ASSERT_EQ(FEPADenumerate(nullptr), 2);
  keys({HOST_KEY_F1}, true);
  take();
  // No new frame has been made since the last take, so nothing is received and F1's command 2
  // still stands.
  EXPECT_EQ(MPLYcommand(MPLY_RECEIVE_FRAME, nullptr, 0), 0);
  EXPECT_EQ(MPLYcommand(MPLY_GET_MY_COMMAND, nullptr, 0), 2);
  // A menu owner beyond the frame reads machine 0.
  MPLYcommand(MPLY_SET_MENU_OWNER, nullptr, 200);
  uint8_t owner[MPLY_RECORD];
  MPLYcommand(MPLY_GET_OWNER_INPUT, owner, 0);
  EXPECT_EQ(owner[0], 2);
  MPLYcommand(MPLY_RESET_MENU_OWNER, nullptr, 0);
  EXPECT_EQ(COMMsession(SESSION_IS_MENU_OWNER, nullptr, 0), 1);
  keys({HOST_KEY_F1}, false);
}

} // namespace
