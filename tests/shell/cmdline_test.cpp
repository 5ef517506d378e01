// The command line: option matching, values, the help box and its exits.
#include "host/host_sys.h"
#include "pc/source/shell/cmdline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Feeds arguments to the command-line parser and reads back, by option index, whether an option is
// set and with which value. The tests use the program's own MAINoptions table unless one registers
// its own. That table outlives a test, so SetUp empties its values before registering it and
// TearDown drops the registration.
class CmdLine : public testing::Test {
protected:
  void SetUp() override
  {
    // This style starts the test binary anew for an exit check instead of only forking, so SetUp
    // also runs in the child and registers the table there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (auto &o : MAINoptions)
      o.value[0] = 0;
    CMDLINEregister(MAINoptions, CMDLINE_OPTIONS);
  }
  void TearDown() override { CMDLINEclear(); }
};

TEST_F(CmdLine, ArgumentsSetOptionsWithTheirValues)
{
  struct Case {
    const char *arg;
    int index;
    const char *value;
  } cases[] = {
      {"/audio", CMDLINE_AUDIO, ""},       {"-AUDIOX", CMDLINE_AUDIO, "X"}, {"-GAMMA1.5", CMDLINE_GAMMA, "1.5"},
      {"-video", CMDLINE_VIDEO, ""},       {"-Ds3dyes", CMDLINE_DS3D, "yes"}, {"-mver", CMDLINE_MVER, ""},
  };
  for (const Case &c : cases) {
    // GoogleTest runs SetUp once per test, not per case; without this call the option set by an
    // earlier case would fail the check on the others.
    SetUp();
    CMDLINEparseArg(c.arg);
    EXPECT_EQ(CMDLINEisSet(c.index), 1) << c.arg;
    ASSERT_NE(CMDLINEgetString(c.index), nullptr) << c.arg;
    EXPECT_STREQ(CMDLINEgetString(c.index), c.value) << c.arg;
    for (int i = 0; i < CMDLINE_OPTIONS; i++) {
      if (i != c.index) {
        EXPECT_EQ(CMDLINEisSet(i), 0) << c.arg;
      }
    }
  }
}

TEST_F(CmdLine, LongestNameWinsAndTheLaterValueStays)
{
  // AB beats the shorter A, and the first of the two AB entries takes the value: -abc gives it c,
  // then -ABd replaces that with d.
  CmdLineOption table[] = {{"a", "short", "", 0}, {"ab", "long", "", 0}, {"ab", "same", "", 0}};
  CMDLINEregister(table, 3);
  EXPECT_STREQ(table[0].name, "A");
  const char *argv[] = {"prog", "-abc", "-ABd"};
  CMDLINEparse(3, const_cast<char **>(argv));
  EXPECT_EQ(CMDLINEisSet(0), 0);
  EXPECT_STREQ(CMDLINEgetString(1), "d");
  EXPECT_EQ(CMDLINEisSet(2), 0);
}

TEST_F(CmdLine, NumbersAreReadOnlyFromGivenOptions)
{
  // An option that was not given leaves the caller's variable alone, so callers can put their
  // default there first.
  int32_t n = 77;
  float f = 2.5f;
  CMDLINEgetInt(CMDLINE_GAMMA, &n);
  CMDLINEgetFloat(CMDLINE_GAMMA, &f);
  EXPECT_EQ(n, 77);
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(CMDLINEgetString(CMDLINE_GAMMA), nullptr);
  CMDLINEparseArg("-GAMMA1.5");
  CMDLINEgetFloat(CMDLINE_GAMMA, &f);
  CMDLINEgetInt(CMDLINE_GAMMA, &n);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(n, 1);
}

TEST_F(CmdLine, HelpListsOptionsWithHelpTexts)
{
  char text[3000];
  CMDLINEhelpText(nullptr, text, sizeof text);
  EXPECT_STREQ(text, "Command Line Parameters : \n"
                     " \t-GAMMA\t: Set Gamma (3DFX only)            \n"
                     " \t-DS3D\t: Disable DirecT3D Sound            \n"
                     " \t-AUDIO\t: Disable Audio            \n"
                     " \t-VIDEO\t: Disable FMV playing            \n");
  CMDLINEhelpText("ERROR: Invalid command line parameter\n", text, sizeof text);
  EXPECT_EQ(std::string(text).rfind("ERROR: Invalid command line parameter\n\nCommand Line Parameters : \n", 0), 0u);
}

TEST_F(CmdLine, ValueOfNinetyNineCharactersIsKept)
{
  // 99 is the longest value accepted; one character more ends the program, as the exit cases below
  // check.
  std::string arg = "-AUDIO" + std::string(99, 'v');
  CMDLINEparseArg(arg.c_str());
  EXPECT_EQ(std::strlen(CMDLINEgetString(CMDLINE_AUDIO)), 99u);
}

TEST_F(CmdLine, WrongArgumentsEndTheProgramWithTheList)
{
  struct Case {
    std::string arg;
    int code;
    const char *text;
  } cases[] = {
      {"audio", 2, "Command line parameters must be prefixed by '-'"},
      {"-SOUND", 2, "ERROR: Invalid command line parameter"},
      {"-AUDIO" + std::string(100, 'v'), 2, "ERROR: Command line parameters too long"},
      {"-?", 0, "Command Line Parameters :"},
      {"/?", 0, "-VIDEO"},
  };
  for (const Case &c : cases)
    EXPECT_EXIT(CMDLINEparseArg(c.arg.c_str()), testing::ExitedWithCode(c.code), c.text) << c.arg;
}

TEST_F(CmdLine, ClearForgetsTheTable)
{
  CMDLINEparseArg("-AUDIO");
  CMDLINEclear();
  EXPECT_EQ(CMDLINEisSet(CMDLINE_AUDIO), 0);
  EXPECT_EQ(CMDLINEgetString(CMDLINE_AUDIO), nullptr);
}

} // namespace
