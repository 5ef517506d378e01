/*
 * Checks message routing by channel and device, and the mono screen's control characters and
 * scrolling. The Print tests start from restart, which sets two environment variables, rebuilds
 * the print tables and empties captured; capture, installed as device 3, then records what
 * arrives. The Mono tests read their cells back from MONO_buffer. Tables, environment and screen
 * are shared by the whole process, so restart and the fixture's SetUp keep one test's state out of
 * the next.
 */
#include "mosk/cmn/print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> captured;

int capture(int channel, const char *text)
{
  captured.push_back(std::to_string(channel) + ":" + text);
  return 42;
}

// Starts the print tables afresh under the given environment.
void restart(const char *channels, const char *devices)
{
  // Null removes the variable, so no value from an earlier case or the calling shell remains.
  if (channels)
    setenv("PRINT_CHANNEL", channels, 1);
  else
    unsetenv("PRINT_CHANNEL");
  if (devices)
    setenv("PRINT_DEVICE", devices, 1);
  else
    unsetenv("PRINT_DEVICE");
  PRINT_reinit();
  PRINT_init();
  captured.clear();
}

TEST(Print, DefaultsSendOnlyAlertToTheConsole)
{
  restart(nullptr, nullptr);
  for (int ch = 0; ch < PRINT_CHANNELS; ch++)
    EXPECT_EQ(PRINT_channelenabled(ch) != 0, ch == PRINT_CH_ALERT) << ch;
  EXPECT_TRUE(PRINT_deviceenabled(PRINT_DEV_CONSOLE));
  EXPECT_FALSE(PRINT_deviceenabled(PRINT_DEV_MONO));
  EXPECT_FALSE(PRINT_deviceenabled(PRINT_DEV_DEBUGGER));
}

struct EnvCase {
  const char *channels;
  const char *devices;
  std::vector<int> channels_on;  // checked among the first 20 slots
  std::vector<int> devices_on;
};

TEST(Print, EnvironmentListsHaveTheLastWord)
{
  // The rows pin the name matching: "g" adds channel 3 alone while "gr" adds 6, and GRAPHICSX, in
  // capitals and with an extra letter, still finds 6. The unknown word xyz changes nothing.
  const std::vector<EnvCase> cases = {
      {"all,-alert", nullptr, {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {1}},
      {nullptr, "-con debug", {2}, {2}},
      {"mosk", nullptr, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {1}},
      {"xyz", nullptr, {2}, {1}},
      {"g", nullptr, {2, 3}, {1}},
      {"gr", nullptr, {2, 6}, {1}},
      {"GRAPHICSX,-ALERT", "consoles,mono", {6}, {0, 1}},
  };
  for (const auto &c : cases) {
    restart(c.channels, c.devices);
    // A programmatic change afterwards does not override the environment.
    PRINT_setchannel(PRINT_CH_ALERT, 1);
    PRINT_setdevice(PRINT_DEV_CONSOLE, 1);
    std::string where = std::string(c.channels ? c.channels : "-") + " / " + (c.devices ? c.devices : "-");
    for (int ch = 0; ch < 20; ch++) {
      bool want = std::find(c.channels_on.begin(), c.channels_on.end(), ch) != c.channels_on.end();
      if (ch == PRINT_CH_ALERT && c.channels && std::string(c.channels).find("-") == std::string::npos)
        want = true;
      EXPECT_EQ(PRINT_channelenabled(ch) != 0, want) << where << " channel " << ch;
    }
    for (int d = 0; d < 3; d++) {
      bool want = std::find(c.devices_on.begin(), c.devices_on.end(), d) != c.devices_on.end();
      // The row "-con debug" alone contains "-con", so there the console must stay off despite the
      // PRINT_setdevice call above.
      if (d == PRINT_DEV_CONSOLE && !(c.devices && std::string(c.devices).find("-con") != std::string::npos))
        want = true;
      EXPECT_EQ(PRINT_deviceenabled(d) != 0, want) << where << " device " << d;
    }
  }
  restart("all", nullptr);
  for (int ch = 0; ch < PRINT_CHANNELS; ch++)
    EXPECT_TRUE(PRINT_channelenabled(ch)) << "all switches every one of the 64 slots: " << ch;
  restart(nullptr, nullptr);
}

TEST(Print, MessagesReachEnabledDevicesInSlotOrder)
{
  restart(nullptr, "-console");
  PRINT_adddevice(3, "capture", capture);
  PRINT_setdevice(3, 1);
  PRINT_printf(PRINT_CH_GENERAL, "silent %d\n", 1);
  PRINT_setchannel(PRINT_CH_GENERAL, 1);
  PRINT_printf(PRINT_CH_GENERAL, "loud %d\n", 2);
  PRINT_alert("100%% %s\n", "done");
  // The finished text must not serve as a format again: the "% s" inside it would be taken for a
  // conversion.
  PRINT_alert("%s", "a percent sign % stays as it is");
  ASSERT_EQ(captured.size(), 3u);
  EXPECT_EQ(captured[0], "3:loud 2\n");
  EXPECT_EQ(captured[1], "2:100% done\n");
  EXPECT_EQ(captured[2], "2:a percent sign % stays as it is");
  // The call hands back the device function's own result, 42 from capture; slot 5 has no function
  // and gives 0.
  EXPECT_EQ(PRINT_devicecall(3, 9, "x"), 42);
  EXPECT_EQ(PRINT_devicecall(5, 9, "x"), 0);
  restart(nullptr, nullptr);
}

TEST(Print, LongMessagesAreCut)
{
  restart(nullptr, "-console");
  PRINT_adddevice(3, "capture", capture);
  PRINT_setdevice(3, 1);
  PRINT_setchannel(PRINT_CH_GENERAL, 1);
  std::string big(2000, 'x');
  PRINT_printf(PRINT_CH_GENERAL, "%s", big.c_str());
  PRINT_alert("%s", big.c_str());
  ASSERT_EQ(captured.size(), 2u);
  // The 2 is the "3:" that capture puts in front; of 2000 characters PRINT_printf keeps 255 and
  // PRINT_alert 511.
  EXPECT_EQ(captured[0].size(), 2 + 255u);
  EXPECT_EQ(captured[1].size(), 2 + 511u);
  restart(nullptr, nullptr);
}

class Mono : public testing::Test {
protected:
  void SetUp() override
  {
    MONO_settop(0);
    MONO_setattr(7);
    MONO_settab(8);
    MONO_write("\x0c"); // clear, cursor to the top
  }
  // A cell is two bytes, character then attribute, with 80 cells to a row: (10, 3) starts at byte
  // 500.
  int cell_char(int x, int y) { return MONO_buffer()[2 * (y * 80 + x)]; }
  int cell_attr(int x, int y) { return MONO_buffer()[2 * (y * 80 + x) + 1]; }
};

TEST_F(Mono, AttributeEscapeSetsTheAttributeWithoutACell)
{
  // The literal is split because a hex escape takes every hex digit that follows, and A is one.
  MONO_write("\x0e\x70" "A");
  EXPECT_EQ(cell_char(0, 0), 'A');
  EXPECT_EQ(cell_attr(0, 0), 0x70);
  EXPECT_EQ(MONO_cursor(), 2);
}

TEST_F(Mono, ControlCharacters)
{
  MONO_write("ab\x08" "c\tX");
  EXPECT_EQ(cell_char(0, 0), 'a');
  EXPECT_EQ(cell_char(1, 0), 'c');
  EXPECT_EQ(cell_char(8, 0), 'X');
  MONO_printat(10, 3, "%d", 5);
  EXPECT_EQ(cell_char(10, 3), '5');
  MONO_printat(80, 0, "Z"); // out of range: written at the cursor
  EXPECT_EQ(cell_char(11, 3), 'Z');
  MONO_write("\x0b");
  EXPECT_EQ(MONO_cursor(), 0);
}

TEST_F(Mono, NewLineOnTheLastRowScrollsTheRegion)
{
  MONO_settop(2);
  MONO_printat(0, 1, "fixed");
  MONO_printat(0, 3, "second");
  MONO_printat(0, 24, "last");
  MONO_write("\n");
  // The cursor is a byte offset: 24 rows * 80 cells * 2 bytes = 3840, the start of the last row.
  EXPECT_EQ(MONO_cursor(), 3840);
  EXPECT_EQ(cell_char(0, 1), 'f') << "rows above the region stay";
  EXPECT_EQ(cell_char(0, 2), 's');
  EXPECT_EQ(cell_char(0, 23), 'l');
  EXPECT_EQ(cell_char(0, 24), 0);
  // Writing past the last cell scrolls before the write.
  MONO_printat(79, 24, "yz");
  // The y fills the last cell; the z finds no room, so the scroll lifts y to row 23 first.
  EXPECT_EQ(cell_char(79, 23), 'y');
  EXPECT_EQ(cell_char(0, 24), 'z');
}

TEST_F(Mono, NothingIsWrittenBelowState2)
{
  MONO_setstate(1);
  MONO_write("q");
  MONO_setstate(2);
  EXPECT_EQ(cell_char(0, 0), 0);
}

} // namespace
