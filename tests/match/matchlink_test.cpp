// ctest-labels: threads
// The match's link glue over the in-process two-machine link: the side and
// pad-kind exchange (with the guest's own row copied over row 0), the
// demonstration that exchanges nothing, the notices of a machine that left
// and of the ended session, the controller-state queue made once, and the
// checks on what a peer sends.
#include <gtest/gtest.h>

#include "pc/source/comm/comm.h"
#include "pc/source/comm/mply.h"
#include "pc/source/comm/fecontrl.h"
#include "pc/source/match/matchlink.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/inputq.h"
#include "pc/source/shell/text.h"
#include "tests/match/session_fixture.h"

#include <cstring>
#include <string>

namespace {

class MatchLink : public ::testing::Test {
protected:
  static void SetUpTestSuite() { matchtest_startServices(); }
  void SetUp() override
  {
    COMMlinkClose();
    Match_closeLink();
    Match_resetStandinState();
    FEPADreset();
    BEMENU_clearLeaverName();
    MPLYcommand(MPLY_RESET_MENU_OWNER, nullptr, 0);
    for (int p = 0; p < 4; p++)
      FECONTRL_setLocalPadKind(p, 0);
  }
  void TearDown() override
  {
    COMMlinkClose();
    Match_closeLink();
    FEBOXclose();
  }
  static void setTable(const uint8_t (&t)[20])
  {
    for (int i = 0; i < 20; i++)
      FECONTRL_setPadSide(i, t[i]);
  }
  static std::string matchSides()
  {
    std::string s;
    for (int i = 0; i < 20; i++)
      s += char('0' + FEPADgetMatchSide(i));
    return s;
  }
  static std::string table()
  {
    std::string s;
    for (int i = 0; i < 20; i++)
      s += char('0' + FEPADgetSide(i / 4, i % 4));
    return s;
  }
};

TEST_F(MatchLink, TwoMachinesShareSidesAndPadKinds)
{
  const uint8_t host[20] = {0, 2, 2, 2, 2, 2, 2, 2, 1, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  COMMlinkOpen();
  COMMlinkSetGuestMachine(2);
  // The guest's record is on the link by the time the host waits for it.
  COMMlinkUse(1);
  FECONTRL_setLocalPadKind(0, 2);
  FECONTRL_setLocalPadKind(1, 1);
  uint8_t record[FECONTRL_RECORD] = {2};
  FECONTRL_getMachinePadKinds(record);
  ASSERT_EQ(COMMcommand(COMM_SEND_WAIT, record, sizeof record), 1);

  COMMlinkUse(0);
  FECONTRL_setLocalPadKind(0, 1);
  FECONTRL_setLocalPadKind(1, 0);
  setTable(host);
  Match_syncControllerSides();
  EXPECT_EQ(matchSides(), "02222222102222222222");
  EXPECT_EQ(FECONTRL_getPadKind(2, 0), 2);
  EXPECT_EQ(FECONTRL_getPadKind(2, 1), 1);
  EXPECT_EQ(Match_allMachinesHavePlayers(), 0) << "machine 1's row has no pad on a side";
  FECONTRL_setPadSide(7, 1);
  EXPECT_EQ(Match_allMachinesHavePlayers(), 1);
  FECONTRL_setPadSide(7, 2);

  // The guest starts from sides of its own; it takes the host's table and
  // its row 2 becomes its own pads' row 0 for the match.
  COMMlinkUse(1);
  FEPADclearSides();
  const uint8_t none[FECONTRL_RECORD] = {};
  FECONTRL_setMachinePadKinds(0, none);
  FECONTRL_setLocalPadKind(0, 2);
  FECONTRL_setLocalPadKind(1, 1);
  Match_syncControllerSides();
  EXPECT_EQ(table(), "02222222102222222222");
  EXPECT_EQ(matchSides(), "10222222102222222222");
  EXPECT_EQ(FECONTRL_getPadKind(0, 0), 1) << "the host's kinds reached the guest";
  EXPECT_EQ(FECONTRL_getPadKind(2, 0), 2);
}

TEST_F(MatchLink, PeerMessagesAreChecked)
{
  const uint8_t good[20] = {0, 1, 2, 2};
  uint8_t bad[20] = {0, 1, 3};
  uint8_t out[20];
  std::memset(out, 9, sizeof out);
  struct SideCase {
    const uint8_t *m;
    int length, sender, ok;
  } sides[] = {
      {good, 20, 0, 1}, {good, 20, 1, 0}, {good, 19, 0, 0}, {good, 21, 0, 0}, {bad, 20, 0, 0}, {nullptr, 20, 0, 0},
  };
  for (const SideCase &c : sides) {
    std::memset(out, 9, sizeof out);
    const uint32_t before = COMMrefusals();
    EXPECT_EQ(Match_readSideTable(c.m, c.length, c.sender, 0, out), c.ok) << c.length << " " << c.sender;
    EXPECT_EQ(out[1], c.ok ? 1 : 9) << "a refused table changed the sides";
    EXPECT_EQ(COMMrefusals() - before, c.ok || !c.m ? 0u : 1u) << "a refusal is counted";
  }
  // Five 32-bit little-endian integers: the machine, its four pads' kinds.
  uint8_t record[20] = {3, 0, 0, 0, 1, 0, 0, 0, 2};
  uint8_t unknown[20] = {3, 0, 0, 0, 1, 0, 0, 0, 11};
  uint8_t high[20] = {3, 0, 0, 0, 1, 0, 0, 1};
  uint8_t other[20] = {3, 0, 0, 1};
  struct KindCase {
    const uint8_t *m;
    int length, sender, ok;
  } kinds[] = {
      {record, 20, 3, 1},  {record, 20, 2, 0},  {record, 19, 3, 0}, {unknown, 20, 3, 0},
      {high, 20, 3, 0},    {other, 20, 3, 0},
      {record, 20, 0, 0},  // the host's own machine
  };
  for (const KindCase &c : kinds) {
    int machine = -1;
    EXPECT_EQ(Match_readPadKindRecord(c.m, c.length, c.sender, 0, &machine), c.ok) << c.sender;
    EXPECT_EQ(machine, c.ok ? 3 : -1);
  }
  // Over the link: a guest refuses a table that a non-host sent and keeps
  // its own; the host stores no record that names another machine.
  COMMlinkOpen();
  COMMlinkSetGuestMachine(2);
  COMMlinkUse(1);
  uint8_t forged[20] = {1, 0, 0, 0, 2, 0, 0, 0, 2};
  COMMcommand(COMM_SEND_WAIT, forged, 20);
  COMMlinkUse(0);
  const uint8_t five[20] = {1, 0, 0, 0, 5, 0, 0, 0, 5};
  FECONTRL_setMachinePadKinds(1, five);
  FECONTRL_setLocalPadKind(0, 2);
  Match_syncControllerSides();
  EXPECT_EQ(FECONTRL_getPadKind(1, 0), 5);
  COMMlinkUse(1);
  FEPADclearSides();
  FECONTRL_setPadSide(0, 1);
  uint8_t drop[COMM_PACKET];
  while (COMMcommand(COMM_RECEIVE_WAIT, drop, sizeof drop)) {
  }
  COMMlinkUse(0);
  COMMcommand(COMM_SEND_WAIT, bad, 20);             // a table with side 3
  COMMlinkUse(1);
  Match_syncControllerSides();
  EXPECT_EQ(FEPADgetSide(0, 0), 1);
  // An empty message is taken off the link (length 0) and refused as a
  // side table; the guest keeps its sides.
  while (COMMcommand(COMM_RECEIVE_WAIT, drop, sizeof drop)) {
  }
  COMMlinkUse(0);
  COMMcommand(COMM_SEND_WAIT, bad, 0);
  COMMlinkUse(1);
  Match_syncControllerSides();
  EXPECT_EQ(FEPADgetSide(0, 0), 1);
  EXPECT_EQ(COMMcommand(COMM_RECEIVE_WAIT, drop, sizeof drop), 0) << "the empty message was taken";
}

TEST_F(MatchLink, UnlinkedOrDemonstrationExchangesNothing)
{
  const uint8_t t[20] = {1, 0, 2, 2, 0};
  setTable(t);
  Match_syncControllerSides();  // returns at once
  EXPECT_EQ(table(), "10220000000000000000");
  EXPECT_EQ(matchSides(), "10220000000000000000");

  COMMlinkOpen();
  COMMlinkUse(0);
  Match_settings()->matchKind = 2;
  Match_openLink();
  uint8_t buf[COMM_PACKET];
  COMMlinkUse(1);
  EXPECT_EQ(COMMcommand(COMM_RECEIVE_WAIT, buf, sizeof buf), 0) << "a demonstration sent its sides";
  EXPECT_EQ(MPLYcommand(MPLY_GET_PHASE, nullptr, 0), 2);
}

TEST_F(MatchLink, TheQueueIsMadeOncePerSession)
{
  Match_settings()->matchKind = 2;
  Match_openLink();
  ASSERT_TRUE(Match_linkQueueCreated());
  uint8_t state[INPUTQ_STATE] = {7};
  ASSERT_EQ(INPUTQpushstate(state), 1);
  Match_openLink();
  EXPECT_EQ(INPUTQcount(), 1) << "a second open made a new queue";
  Match_flushLinkMessages();
  EXPECT_EQ(INPUTQcount(), 0);
  Match_closeLink();
  EXPECT_FALSE(Match_linkQueueCreated());
  EXPECT_EQ(INPUTQcount(), -1);
}

TEST_F(MatchLink, NoticesOfALeaverAndOfTheEnd)
{
  Match_pollLinkEvents();  // unlinked: nothing taken, nothing stamped
  COMMlinkOpen();
  COMMlinkSetGuestMachine(2);
  COMMlinkUse(1);
  // A peer's name with a line break and a format directive in it.
  BEMENU_setLeaverName("Ann\n%n%s ");
  EXPECT_STREQ(BEMENU_getLeaverName(), "Ann?%n%s ");
  std::string longName(200, 'x');
  BEMENU_setLeaverName(longName.c_str());
  EXPECT_EQ(std::strlen(BEMENU_getLeaverName()), size_t(MATCHLINK_NAME - 1));
  BEMENU_setLeaverName("Ann");
  SESSIONdeliver(uint32_t(MATCHLINK_NOTICE_LEFT) << 16 | 0x33);
  MPLYcommand(MPLY_SET_MENU_OWNER, nullptr, 2);
  Match_pollLinkEvents();
  EXPECT_EQ(FEBOXgetOpenId(), uint32_t(MATCHLINK_BOX_ID));
  EXPECT_EQ(MPLYcommand(MPLY_GET_MENU_OWNER, nullptr, 0), 0) << "the host owns the menus";
  EXPECT_EQ(COMMcommand(COMM_IS_LINK_OPEN, nullptr, 0), 0);
  EXPECT_EQ(uint32_t(SESSIONstamp()), Match_getLastRandom() & 0xFF);
  FEBOXclose();

  FECONTRL_setPadSide(5, 1);
  MPLYcommand(MPLY_SET_MENU_OWNER, nullptr, 2);
  SESSIONdeliver(uint32_t(MATCHLINK_NOTICE_ENDED) << 16);
  Match_pollLinkEvents();
  EXPECT_EQ(MPLYcommand(MPLY_GET_MENU_OWNER, nullptr, 0), 0);
  EXPECT_EQ(FEPADgetSide(1, 1), FEPAD_SIDE_NONE) << "every pad loses its side";
  BEMENU_clearLeaverName();
  EXPECT_STREQ(BEMENU_getLeaverName(), "");

  // The name is only ever the argument of the text, never its format.
  const int32_t id = TEXTaddString("%s has left the game (100%%).");
  EXPECT_STREQ(BESC60_formatText(id, "Ann%n%s"), "Ann%n%s has left the game (100%).");
  TEXTremoveString(id);
}

} // namespace
