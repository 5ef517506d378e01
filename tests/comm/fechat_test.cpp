// Chat lines over the in-process two-machine link: a line typed on one
// machine reaches the other as "name: line", Enter on an empty line sends
// nothing, twelve lines are kept (the thirteenth drops the oldest), a line
// leaves the small box 1,000 ticks after it came, and a peer's line is cut
// to its buffer with anything unprintable shown as "?".
#include "host/host_pacer.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/thread.h"
#include "mosk/pc/timer.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/fechat.h"
#include "pc/source/shell/feedit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

int cmd(int command, intptr_t value = 0, void *pointer = nullptr) { return COMMcommand(command, pointer, value); }

void type(int c) { FEEDIThook(nullptr, nullptr, 258, uintptr_t(c), 0, nullptr); }

class Chat : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    MEM_initdefault();
    THREAD_init(0);
    FILESYS_init(0, 0, 0);
    HOST_pacersetmanual(true);
    TIMER_setcallingthread(true);
    TIMER_init(0);
  }
  void SetUp() override
  {
    COMMlinkOpen();
    COMMlinkUse(0);
    FECHATopen();
    TIMER_advance(10);
  }
  void TearDown() override
  {
    FECHATclose();
    COMMlinkClose();
  }
  // A line sent by the other machine (the guest), then the host's tick.
  static void fromGuest(const std::string &text, int length = -1)
  {
    COMMlinkUse(1);
    cmd(COMM_SEND_ALL, length < 0 ? intptr_t(text.size() + 1) : length, const_cast<char *>(text.data()));
    COMMlinkUse(0);
    FECHATtick();
  }
};

TEST_F(Chat, ATypedLineReachesTheOtherMachineWithTheName)
{
  FECHATsetEntryOpen(1);
  ASSERT_EQ(FECHATisEntryOpen(), 1);
  type(13); // Enter on an empty line
  FECHATtick();
  FECHATtick();
  COMMlinkUse(1);
  char in[256] = {};
  EXPECT_EQ(cmd(COMM_RECEIVE_ALL, sizeof in, in), 0) << "nothing sent";
  COMMlinkUse(0);
  for (char c : std::string("hi!")) {
    type(c);
    FECHATtick();
  }
  EXPECT_STREQ(FECHATeditLine(), "hi") << "a character names do not take is left out";
  type(13);
  FECHATtick();
  FECHATtick(); // the waiting line goes out
  COMMlinkUse(1);
  ASSERT_EQ(cmd(COMM_RECEIVE_ALL, sizeof in, in), 1);
  EXPECT_STREQ(in, "Tavo2000: hi");
  COMMlinkUse(0);
  FECHATsetEntryOpen(0);
  EXPECT_EQ(FECHATisEntryOpen(), 0);
}

TEST_F(Chat, TwelveLinesAreKeptAndTheSmallBoxLetsThemGo)
{
  for (int i = 0; i < 13; i++)
    fromGuest("line " + std::to_string(i));
  EXPECT_EQ(FECHATisEntryOpen(), 1) << "a line opens the entry";
  ASSERT_EQ(FECHATlineCount(), FECHAT_LINES);
  EXPECT_STREQ(FECHATline(0), "line 1") << "the thirteenth dropped the oldest";
  EXPECT_STREQ(FECHATline(11), "line 12");
  TIMER_advance(FECHAT_EXPIRE + 1);
  FECHATtick();
  EXPECT_EQ(FECHATlineCount(), FECHAT_LINES - 1) << "one line a tick leaves the small box";
  FECHATclearLines();
  EXPECT_STREQ(FECHATline(0), "");
}

TEST_F(Chat, APeersLineIsCutAndCleaned)
{
  fromGuest("Ann: a\nb\x07");
  ASSERT_EQ(FECHATlineCount(), 1);
  EXPECT_STREQ(FECHATline(0), "Ann: a?b?");
  const std::string lng(300, 'x');
  fromGuest(lng, 300); // no terminator
  ASSERT_EQ(FECHATlineCount(), 2);
  EXPECT_EQ(std::strlen(FECHATline(1)), size_t(FECHAT_LINE - 1));
}

} // namespace
