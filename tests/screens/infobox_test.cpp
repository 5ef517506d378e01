// Information boxes: the layout of each caption kind, one ordered queue of
// shows and hides run at render (a box hidden in the frame of its show does
// not stay up; a full queue loses its oldest show), and the texts the score
// and comparison boxes are filled with.
#include "tests/screens/screen_fixture.h"

#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/present/choreo.h"
#include "pc/source/present/infobox.h"
#include "pc/source/shell/febox.h"

#include <cstring>
#include <string>

using namespace screentest;

namespace {

class InfoBoxes : public ShellTest {
protected:
  void SetUp() override
  {
    ShellTest::SetUp();
    for (const char *name : {"pp00", "pp03", "pp05"}) {
      std::string src = std::string("layout ") + name + "\n";
      for (int i = 0; i < 5; i++)
        src += "object textbox\n  id TX0" + std::to_string(i) + "\n  x 10\n  y " + std::to_string(10 + 12 * i) +
               "\n  width 200\n  height 10\n";
      addLayout(src);
    }
    Match_resetStandinState();
    InfoBox_free();
    caption() = Caption{};
  }
  void TearDown() override
  {
    InfoBox_free();
    ShellTest::TearDown();
  }
  static Caption &caption() { return Choreo_state()->caption; }
  static void show(int kind)
  {
    caption().kind = kind;
    InfoBox_onEvent(EV_INFO_BOX_SHOW, nullptr);
  }
  static void hide() { InfoBox_onEvent(EV_INFO_BOX_HIDE, nullptr); }
};

TEST_F(InfoBoxes, EachKindHasItsLayout)
{
  const struct {
    int kind, periodKind, layout;
  } cases[] = {{1, 0, -1}, {25, 0, -1}, {26, 0, -1}, {0, 0, 7},   {15, 0, 0}, {15, 3, 6},
               {18, 0, 5}, {28, 0, 5},  {9, 0, 1},   {12, 0, 2},  {20, 0, 3}, {21, 0, 4}, {30, 0, -1}};
  for (const auto &c : cases) {
    Match_clock()->periodKind = c.periodKind;
    EXPECT_EQ(InfoBox_layoutOf(c.kind), c.layout) << c.kind;
  }
}

TEST_F(InfoBoxes, ShowsAndHidesRunInOrderAtRender)
{
  // Shown and hidden in one frame: no box stays up.
  show(18);
  hide();
  InfoBox_flushQueue();
  EXPECT_EQ(InfoBox_openCount(), 0);
  // Hidden, then shown: the box is up.
  hide();
  show(3);
  InfoBox_flushQueue();
  EXPECT_EQ(InfoBox_openCount(), 1);
  EXPECT_STREQ(InfoBox_openName(), "pp00");
  // Kinds without a box queue nothing; a new box replaces the open one.
  show(25);
  EXPECT_EQ(InfoBox_queued(), 0);
  show(20);
  InfoBox_flushQueue();
  EXPECT_EQ(InfoBox_openCount(), 1);
  EXPECT_STREQ(InfoBox_openName(), "pp03");
}

TEST_F(InfoBoxes, AFullQueueLosesItsOldestShowNeverAHide)
{
  show(3);
  show(18);
  hide();
  show(20);
  show(18);  // full: the first show (pp00) goes
  EXPECT_EQ(InfoBox_queued(), INFOBOX_QUEUE);
  InfoBox_flushQueue();
  EXPECT_EQ(InfoBox_openCount(), 1);
  EXPECT_STREQ(InfoBox_openName(), "pp05");
}

TEST_F(InfoBoxes, TheScoreAndShareBoxesCarryTheirValues)
{
  Caption &c = caption();
  std::strcpy(c.rows[0].teamName, "Rovers");
  std::strcpy(c.rows[1].teamName, "Athletic");
  c.rows[0].score = 1;
  c.rows[1].score = 0;
  show(18);
  InfoBox_flushQueue();
  DISPOBJbeginFrame();
  InfoBox_queueAll();
  DISPOBJdrawFrame();
  auto drawn = [](const std::string &part) {
    for (const std::string &l : DISPOBJdrawList())
      if (l.find(part) != std::string::npos)
        return true;
    return false;
  };
  EXPECT_TRUE(drawn("\"Rovers  1 - 0  Athletic\"")) << "score";
  c.rows[0].share = 34;
  c.rows[1].share = 66;
  show(20);
  InfoBox_flushQueue();
  DISPOBJbeginFrame();
  InfoBox_queueAll();
  DISPOBJdrawFrame();
  EXPECT_TRUE(drawn("\"34%\"")) << "share A";
  EXPECT_TRUE(drawn("\"66%\"")) << "share B";
  EXPECT_TRUE(drawn("\"Athletic\"")) << "team B";
}

} // namespace
