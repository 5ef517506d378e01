// Loading screens: the bar's layout and progress clip, the result screen's
// choice of picture and texts (with the flip to the user's side), the
// language letter and the result line's bound.
#include <gtest/gtest.h>

#include "mosk/pc/graph.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/match/loading.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/record.h"
#include "pc/source/match/session.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/hifile.h"
#include "tests/match/session_fixture.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Fixture for the loading-screen tests. The code under test writes each load, clip and text draw
// to a trace of plain strings, and the tests compare those lines instead of pixels.
class Loading : public ::testing::Test {
protected:
  // The match settings point at these two records, so a test that edits a name here changes what
  // the result screen prints.
  TeamInfo teams[2]{};
  static void SetUpTestSuite() { matchtest_startServices(); }
  void SetUp() override
  {
    HIFILEinit();
    Loading_reset();
    GRAPH_setdisplaysize(640, 480);
    Match_resetStandinState();
    MatchRecord_reset();
    *FETMglobals() = FetmGlobals{};
    std::strcpy(teams[0].middleName, "Rovers");
    std::strcpy(teams[1].middleName, "United");
    teams[0].teamId = 1318;
    teams[1].teamId = 1335;
    Match_settings()->teams[0].teamInfo = &teams[0];
    Match_settings()->teams[1].teamInfo = &teams[1];
    // Must follow the clearing of the globals above, which would wipe it. It makes team 0 the
    // user's side unless a test says otherwise.
    FETMglobals()->userTeams[0] = 1318;
    // With exit code 2 the match counts as finished; the result table uses 4 for one broken off.
    Match_setExitCode(2);
  }
  void TearDown() override
  {
    Loading_reset();
    HIFILEshutdown();
  }
  void score(int a, int b)
  {
    MatchRecord_get()->score[0] = a;
    MatchRecord_get()->score[1] = b;
  }
  // Counts whole trace lines equal to the given one; a partial match does not count.
  int count(const std::string &line)
  {
    const auto &t = Loading_trace();
    return int(std::count(t.begin(), t.end(), line));
  }
};

TEST_F(Loading, BarLayoutFollowsTheDisplaySize)
{
  struct Case {
    int w, h, xNumber;
    LoadingBar bar;
  } cases[] = {
      {640, 480, 477, {328, 449, 148, 5}},
      {640, 480, 432, {297, 449, 148, 5}},
      {1024, 768, 477, {526, 707, 238, 9}},
      {800, 600, 477, {411, 556, 186, 7}},
  };
  for (const Case &c : cases) {
    const LoadingBar b = Loading_barLayout(c.w, c.h, c.xNumber);
    EXPECT_EQ(std::make_tuple(b.x, b.y, b.width, b.height),
              std::make_tuple(c.bar.x, c.bar.y, c.bar.width, c.bar.height))
        << c.w << "x" << c.h << " " << c.xNumber;
  }
}

TEST_F(Loading, BarOpensOnceAndClipsToTheProgress)
{
  Loading_setProgress(500);  // not open: nothing at all
  Loading_closeBar();
  EXPECT_TRUE(Loading_trace().empty());

  Loading_openBar();
  Loading_openBar();
  EXPECT_EQ(count("load lbar.fsh"), 1);
  // Opening lays the bar out at x 328, and Loading_layoutBar moves it to 297. These are the
  // table's 640x480 rows for 477 and 432.
  EXPECT_EQ(Loading_bar().x, 328);
  Loading_layoutBar();
  EXPECT_EQ(Loading_bar().x, 297);
  Loading_openBar();
  EXPECT_EQ(Loading_bar().x, 297) << "an open bar keeps its layout";

  Loading_clearTrace();
  Loading_setProgress(0);
  Loading_setProgress(500);
  Loading_setProgress(950);
  // Progress runs in thousandths of the bar's width of 148, rounded down: 500 gives 297 + 74 =
  // 371, and 950 gives 297 + 140 = 437. The bottom edge is 449 + 5 = 454.
  const std::vector<std::string> clips = {"clip 297 449 297 454", "clip 297 449 371 454", "clip 297 449 437 454"};
  EXPECT_EQ(Loading_trace(), clips);
  Loading_clearTrace();
  Loading_closeBar();
  // Closing draws the bar full first, to 297 + 148 = 445, whatever progress was last set.
  EXPECT_EQ(Loading_trace(), std::vector<std::string>{"clip 297 449 445 454"});
  EXPECT_FALSE(Loading_isBarOpen());
  Loading_openBar();
  // The trace was cleared after the first load, so this one line comes from the reopening alone.
  EXPECT_EQ(count("load lbar.fsh"), 1) << "a closed bar loads again when opened";
}

TEST_F(Loading, LanguageLetterNamesThePictures)
{
  const char letters[] = "eefgiswdee";
  for (int language = 0; language < 10; language++) {
    // The language is the low byte of this option word; the upper bits are kept.
    FEOPTcurrent()->word[2] = (FEOPTcurrent()->word[2] & ~0xFFu) | uint32_t(language);
    EXPECT_EQ(Loading_languageLetter(), letters[language]) << language;
  }
  FEOPTcurrent()->word[2] &= ~0xFFu;
  // Language 3 has the letter g, which becomes the last letter of the picture's name, lodg.fsh.
  FEOPTcurrent()->word[2] |= 3;
  Loading_showLoadScreen(1);
  EXPECT_EQ(count("load lodg.fsh"), 1);
  FEOPTcurrent()->word[2] &= ~0xFFu;
}

TEST_F(Loading, ResultScreenByModeResultAndStage)
{
  // One row is a full set of inputs and the expected picture, title text number and second line.
  // The user's side affects only the picture: 2 - 1 with user 1335 gives the loss picture 3, yet
  // the line still names team 0 first.
  struct Case {
    int mode, a, b, exitCode, stage, kind;
    uint16_t user;
    int screen, title;
    const char *second;
  } cases[] = {
      // Tournament modes: the user's win, loss and draw.
      {5, 2, 1, 2, 0, 0, 1318, 1, 970, "Rovers  2 - 1  United"},
      {5, 1, 2, 2, 0, 0, 1318, 3, 970, "Rovers  1 - 2  United"},
      {5, 1, 1, 2, 0, 0, 1318, 2, 970, "Rovers  1 - 1  United"},
      // The user plays team 1: team 0's win is the user's loss; a draw stays.
      {5, 2, 1, 2, 0, 0, 1335, 3, 970, "Rovers  2 - 1  United"},
      {5, 0, 3, 2, 0, 0, 1335, 1, 970, "Rovers  0 - 3  United"},
      {4, 1, 1, 2, 0, 0, 1335, 2, 970, "Rovers  1 - 1  United"},
      // An unfinished match shows the draw picture and no title.
      {4, 3, 0, 4, 0, 0, 1318, 2, 0, "Rovers  3 - 0  United"},
      // The deciding match of a tournament names the winner.
      {4, 3, 0, 2, 7, 0, 1318, 4, 971, "Rovers"},
      {4, 0, 1, 2, 7, 0, 1318, 5, 971, "United"},
      {24, 0, 1, 2, 7, 0, 1318, 9, 971, "United"},
      {24, 0, 1, 2, 1, 0, 1318, 9, 970, "Rovers  0 - 1  United"},
      {2, 1, 0, 2, 0, 0, 1318, 8, 972, ""},
      {25, 1, 0, 2, 0, 0, 1318, 8, 690, ""},
      {3, 1, 0, 2, 0, 0, 1318, 7, 970, "Rovers  1 - 0  United"},
      {23, 1, 0, 2, 0, 0, 1318, 6, 970, "Rovers  1 - 0  United"},
      {26, 1, 0, 2, 0, 0, 1318, 0, 227, ""},
      {22, 1, 0, 2, 0, 0, 1318, 0, 970, "Rovers  1 - 0  United"},
      // A demonstration overrides every mode.
      {4, 3, 0, 2, 7, 2, 1318, 10, 973, ""},
  };
  // SetUp does not run between rows, so every input a row depends on is written again here.
  for (const Case &c : cases) {
    FETMglobals()->gameMode = c.mode;
    FETMglobals()->userTeams[0] = c.user;
    score(c.a, c.b);
    Match_setExitCode(c.exitCode);
    Match_settings()->matchCountCode = c.stage;
    Match_settings()->matchKind = c.kind;
    char second[80];
    const LoadingResult r = Loading_chooseMatchScreen(second, sizeof second);
    EXPECT_EQ(r.screen, c.screen) << c.mode << " " << c.a << "-" << c.b << " user " << c.user;
    EXPECT_EQ(r.title, c.title) << c.mode << " " << c.a << "-" << c.b;
    EXPECT_STREQ(second, c.second) << c.mode;
  }
  // The result-screen flag word shows mode 2's picture in any mode.
  FETMglobals()->gameMode = 5;
  FETMglobals()->resultScreenFlag = 1;
  // The last row left the kind at 2, a demonstration, which would override the flag and give
  // screen 10.
  Match_settings()->matchKind = 0;
  // The second line may be left out by passing no buffer and size 0.
  EXPECT_EQ(Loading_chooseMatchScreen(nullptr, 0).screen, 8);
}

TEST_F(Loading, ResultScreenDrawsItsLinesCentredAndBounded)
{
  // Names fill the record's 13 bytes without an end mark.
  std::memset(teams[0].middleName, 'A', sizeof teams[0].middleName);
  FETMglobals()->gameMode = 5;
  score(12, 3);
  char small[12];
  Loading_chooseMatchScreen(small, sizeof small);
  // Twelve bytes hold eleven characters and the end mark, so the line is cut inside the first
  // name.
  EXPECT_STREQ(small, "AAAAAAAAAAA");
  char line[80];
  Loading_chooseMatchScreen(line, sizeof line);
  // The name stops at its 13 bytes though no end mark follows. The line is 13 + 10 + 6 = 29
  // characters, the length used for centring below.
  EXPECT_STREQ(line, "AAAAAAAAAAAAA  12 - 3  United");

  Loading_showLoadScreen(0);
  const std::vector<std::string> &t = Loading_trace();
  ASSERT_GE(t.size(), 5u);
  // 12 - 3 is a win for the user's team 0, so the picture is number 1.
  EXPECT_EQ(t[0], "load ld01.fsh");
  // Texts are 8 pixels a character wide in the test display.
  const std::string title = "text 1 " + std::to_string((250 - 8 * 9) / 2 + 231) + " 183 NOSTRING!";
  // The three texts are checked from the end of the trace, so other lines may come before them.
  // Nine characters are 72 pixels wide, so the title starts at (250 - 72) / 2 + 231 = 320.
  EXPECT_EQ(t[t.size() - 3], title);
  EXPECT_EQ(t[t.size() - 2], "text 0 " + std::to_string((250 - 8 * 29) / 2 + 231) + " 196 " + line);
  // This text is centred in a box 165 wide starting at 160: (165 - 72) / 2 rounds down to 46,
  // giving x 206.
  EXPECT_EQ(t[t.size() - 1], "text 1 " + std::to_string((165 - 8 * 9) / 2 + 160) + " 449 NOSTRING!");
}

} // namespace
