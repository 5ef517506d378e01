// Controller sides on one machine: controllers in machine then pad order,
// at most 20; a controller's word read from the merged frame; the menu
// owner's pad; a machine's shared side; the pad-kind records and tables.
#include "pc/source/comm/comm.h"
#include "pc/source/comm/fecontrl.h"
#include "pc/source/comm/mply.h"
#include "pc/source/shell/fepad.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Attach {
  int controller, side, kind;
};
std::vector<Attach> g_attached;
void record_attach(int c, int side, int, int kind) { g_attached.push_back({c, side, kind}); }

void pad_reader(int, uint8_t *state) { state[16] = 1; }

class Sides : public ::testing::Test {
protected:
  void SetUp() override
  {
    MPLYreset();
    FEPADreset();
    MPLYcommand(MPLY_OPEN, nullptr, 0);
    MPLYaddInputDevice(MPLY_CLASS_KEYBOARD, 1, 0, pad_reader);
    MPLYaddInputDevice(MPLY_CLASS_JOYSTICK, 7, 0, pad_reader);
    for (int p = 0; p < FECONTRL_PADS; p++)
      FECONTRL_setLocalPadKind(p, -1);
    FECONTRL_reset();
    g_attached.clear();
  }
  void TearDown() override { MPLYreset(); }
  // Makes frame the merged frame the match reads.
  static void take(const uint8_t (&frame)[MPLY_FRAME])
  {
    ASSERT_EQ(COMMinjectFrame(frame, MPLY_FRAME), 1);
    ASSERT_EQ(MPLYcommand(MPLY_RECEIVE_FRAME, nullptr, 0), 1);
  }
};

TEST_F(Sides, ControllersGoInMachineThenPadOrderWithoutGaps)
{
  FECONTRL_setPadSide(13, 1); // machine 3, pad 1
  FECONTRL_setPadSide(5, 1);  // machine 1, pad 1
  FECONTRL_setPadSide(1, 0);  // this machine, pad 1: the pad of kind 7
  FECONTRL_setPadSide(2, 2);
  EXPECT_EQ(FECONTRL_assignMatchControllers(record_attach), 3);
  EXPECT_EQ(MPLYcommand(MPLY_GET_PHASE, nullptr, 0), 2);
  ASSERT_EQ(g_attached.size(), 23u);
  for (int c = 0; c < 20; c++)
    EXPECT_EQ(g_attached[size_t(c)].side, 2) << "every controller is first detached";
  EXPECT_EQ(g_attached[20].controller, 0);
  EXPECT_EQ(g_attached[20].side, 0);
  EXPECT_EQ(g_attached[20].kind, 7) << "a local joystick's kind";
  EXPECT_EQ(g_attached[21].controller, 1);
  EXPECT_EQ(g_attached[21].kind, 1) << "a remote pad keeps kind 1 until the kinds are exchanged";
  EXPECT_EQ(g_attached[22].controller, 2);
  EXPECT_EQ(FECONTRL_getControllerPad(0), 1u);
  EXPECT_EQ(FECONTRL_getControllerPad(2), 1u);
  EXPECT_EQ(FECONTRL_readController(3), 0u) << "no pad bound";
  EXPECT_EQ(MPLYreleasePad(1, 1), 1) << "the local pad was bound to its slot";
  EXPECT_EQ(FEPADgetSide(3, 1), 1) << "the front end's table shows the sides";

  // Every pad of all eight machines on a side: the match keeps 20.
  for (int n = 0; n < 32; n++)
    FECONTRL_setPadSide(n, n & 1);
  g_attached.clear();
  EXPECT_EQ(FECONTRL_assignMatchControllers(record_attach), 20);
  FECONTRL_reset();
  EXPECT_EQ(FECONTRL_assignMatchControllers(nullptr), 0) << "a reset leaves every pad without a side";
}

TEST_F(Sides, AControllersWordComesFromItsMachinesPadWord)
{
  FECONTRL_setPadSide(0, 0); // local pad 0: the keyboard (kind 1)
  FECONTRL_setPadSide(1, 1); // local pad 1: kind 7
  FECONTRL_setPadSide(6, 1); // machine 1, pad 2: kind 1 by default
  const uint8_t kinds[FECONTRL_RECORD] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 3};
  FECONTRL_setMachinePadKinds(1, kinds);
  ASSERT_EQ(FECONTRL_assignMatchControllers(nullptr), 3);
  uint8_t f[MPLY_FRAME] = {};
  f[2] = 2;    // the record callback's bits
  f[3] = 0x44; // the keyboard's extra key bits
  f[4] = 0x15; // pad 0: directions 5, button 1
  f[5] = 0x10; // button 9
  f[6] = 0x01;
  f[7] = 0x30; // pad 1: buttons 9 and 10
  uint8_t *r1 = f + MPLY_RECORD;
  r1[2] = 1;
  r1[3] = 0x55;
  r1[8] = 0x22; // pad 2: direction 2, button 2
  r1[9] = 0x20; // button 10
  take(f);
  EXPECT_EQ(FECONTRL_readController(0), 0x15u | 2u << 14 | 0x44u << 16 | 1u << 17) << "button 9 becomes bit 17";
  EXPECT_EQ(FECONTRL_readController(1), 0x01u | 2u << 14 | 1u << 17) << "kind 7 loses buttons 9 and 10";
  EXPECT_EQ(FECONTRL_readController(2), 0x2022u | 1u << 14) << "kind 3: no extra key bits";
}

TEST_F(Sides, TheMenuOwnersPadAndAMachinesSide)
{
  EXPECT_EQ(FECONTRL_findNetworkPad(0x000FFFFF), -1) << "bits 20-23 clear";
  uint8_t f[MPLY_FRAME] = {};
  uint8_t *owner = f + 2 * MPLY_RECORD;
  owner[15 + 2 * 3 + 1] = 0x20; // pad 3: button 2 (bit 13)
  take(f);
  MPLYcommand(MPLY_SET_MENU_OWNER, nullptr, 2);
  EXPECT_EQ(FECONTRL_findNetworkPad(1u << 21), 2 * 4 + 3);
  EXPECT_EQ(FECONTRL_findNetworkPad(1u << 20), -1);
  MPLYcommand(MPLY_RESET_MENU_OWNER, nullptr, 0);

  EXPECT_EQ(FECONTRL_getMachineSide(1), 2) << "no pad on a side";
  FECONTRL_setPadSide(4, 1);
  FECONTRL_setPadSide(7, 1);
  EXPECT_EQ(FECONTRL_getMachineSide(1), 1);
  FECONTRL_setPadSide(5, 0);
  EXPECT_EQ(FECONTRL_getMachineSide(1), 2) << "the pads differ";
  EXPECT_EQ(FECONTRL_getMachineSide(8), 2);
  uint8_t mine[4];
  FECONTRL_setPadSide(2, 0);
  FECONTRL_getPadSide(mine, 4);
  EXPECT_EQ(mine[2], 0);
  EXPECT_EQ(mine[0], 2);
}

TEST_F(Sides, PadKindRecordsAreLittleEndianIntegers)
{
  uint8_t rec[FECONTRL_RECORD] = {}; // machine 0: this one
  FECONTRL_getMachinePadKinds(rec);
  const uint8_t want[FECONTRL_RECORD] = {0, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(rec, want, sizeof rec));
  uint8_t table[FECONTRL_KIND_TABLE * 4] = {};
  EXPECT_EQ(FECONTRL_checkKindTable(table, sizeof table), 1);
  EXPECT_EQ(FECONTRL_checkKindTable(table, sizeof table - 1), 0);
  table[4 * 5] = FECONTRL_KIND_LAST + 1;
  EXPECT_EQ(FECONTRL_checkKindTable(table, sizeof table), 0);
  table[4 * 5] = 0;
  table[4 * 5 + 3] = 1; // a kind with its high byte set
  EXPECT_EQ(FECONTRL_checkKindTable(table, sizeof table), 0);
  EXPECT_EQ(FECONTRL_getLocalPadKind(1), 7);
  FECONTRL_setLocalPadKind(1, 3);
  EXPECT_EQ(FECONTRL_getLocalPadKind(1), 3);
}

} // namespace
