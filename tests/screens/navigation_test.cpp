// ctest-labels: threads
// Scripted runs over the test screen SC40 with pad words and the pointer
// fed through the front end's pad callbacks and the timer ticked by hand:
// the hilite along links and list links, select with its release, the curve
// bar, lists that wrap or stop, sliders stepped and dragged.
#include "tests/screens/screen_fixture.h"

#include "host/host_input.h"
#include "host/host_pacer.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/timer.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/feinput.h"
#include "pc/source/shell/feinput_standins.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/mainprog.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys_standin.h"
#include "pc/source/shell/vcoord_standin.h"

#include <algorithm>

using namespace screentest;
using Log = std::vector<std::string>;

namespace {

struct Script {
  uint32_t pad = 0;
  PointerState pointer = {};
} g_in;

int enumerate(int *kinds)
{
  kinds[0] = 1;
  return 1;
}
uint32_t readPad(int pad) { return pad == 0 ? g_in.pad : 0; }
void readPointer(PointerState *p)
{
  *p = g_in.pointer;
  g_in.pointer.moved = 0;
}

uint16_t g_items[] = {1000, 1001, 1002, 1003, 1004};
int g_listCount = 5;
uint32_t g_listFlags = 0;

int32_t handler(FEscreen *s, uint32_t message, uint32_t argument)
{
  int32_t r = logHandler(s, message, argument);
  if (message == FEMSG_INIT_LIST) {
    FEobj *l = FEOBJfindById(argument);
    l->flags |= g_listFlags;
    FEOBJfillList(l, 0, g_listCount, g_items, 1);
    return 9;
  }
  if (message == FEMSG_INIT_SLIDER) {
    FEOBJinitSlider(FEOBJfindById(argument), 5, 2);
    return 4;
  }
  return r;
}

class Navigation : public ShellTest {
protected:
  void SetUp() override
  {
    ShellTest::SetUp();
    asked().clear();
    Audio_setFrontEndSfxObserver([](int s) { asked().push_back(std::to_string(s)); });
    addContentLayout("test/SC40");
    addContentLayout("test/SC41");
    FEMSGsetHandler(0, 40, handler);
    FEMSGsetHandler(0, 41, logHandler);
    HOST_pacersetmanual(true);
    TIMER_init(0);
    g_in = {};
    g_listCount = 5;
    g_listFlags = 0;
    FEINPUTshutdown();
    FEINPUTinit(enumerate, readPad, readPointer);
    FEINPUT_standinReset();
    FESYSopen(0);
    ASSERT_EQ(FESYSgotoScreen("SC40"), 1);
    DISPOBJshowPointer(0);
    log().clear();
    Standin_log().clear();
  }
  void TearDown() override
  {
    Audio_setFrontEndSfxObserver(nullptr);
    ShellTest::TearDown();
    FEPADstopNetTimer();
    TIMER_shutdown();
  }
  FEscreen *s() { return FESYSgetScreen(); }
  // One frame: the timer moves on a tick, the screen and the input tick run.
  void frame(uint32_t pad = 0)
  {
    g_in.pad = pad;
    TIMER_advance(1);
    FESYStimerUpdate();
    FESYStickScreen();
    FESYStickInput();
    FESYSdrawScreen();
    FESYSplayQueuedSound();
  }
  // A press: the held bits and the newly pressed bits on one frame, then the
  // buttons let go.
  void press(uint32_t held, uint32_t fresh)
  {
    frame(held | fresh);
    frame(0);
  }
  std::string hilite() { return s()->hiliteId ? FEUTILidToText(s()->hiliteId) : "none"; }
  static std::vector<std::string> &asked()
  {
    static std::vector<std::string> v;
    return v;
  }
  std::vector<std::string> sounds()
  {
    std::vector<std::string> out = asked();
    asked().clear();
    Standin_log().clear();
    return out;
  }
  FEobj *obj(const char *id) { return FEOBJfindById(FE4CC(id)); }
};

constexpr uint32_t UP = FEINPUT_UP | (1u << 16), DOWN = FEINPUT_DOWN | (1u << 17);
constexpr uint32_t LEFT = FEINPUT_LEFT | (1u << 18), RIGHT = FEINPUT_RIGHT | (1u << 19);
constexpr uint32_t SELECT = FEINPUT_BUTTON1 | FEINPUT_SELECT;

TEST_F(Navigation, AnInactiveWindowTakesNoInput)
{
  // The window's focus reaches the input tick through the activation hook.
  ASSERT_NE(GRAPH_init(64, 48, 0), nullptr);
  MAINreset();
  MAINinstallActivateHook();
  frame();
  EXPECT_EQ(MAINjustActivated(), 0) << "the input tick took the activation";
  HOST_injectfocus(false);
  GRAPH_pump();
  EXPECT_EQ(MAINgetActivation(), 0);
  press(0, DOWN);
  EXPECT_EQ(hilite(), "BN00") << "no input while inactive";
  HOST_injectfocus(true);
  GRAPH_pump();
  EXPECT_EQ(MAINjustActivated(), 1);
  // The click that activated the window is not taken as a click.
  DISPOBJshowPointer(1);
  g_in.pointer = {150, 170, FEINPUT_CANCEL, 0};
  frame();
  EXPECT_EQ(MAINjustActivated(), 0);
  EXPECT_NE(hilite(), "BC00");
  g_in.pointer = {150, 170, FEINPUT_CANCEL, 0};
  frame();
  EXPECT_EQ(hilite(), "BC00");
  GRAPH_close();
}

TEST_F(Navigation, DirectionsFollowTheLinksPastHiddenObjects)
{
  EXPECT_EQ(hilite(), "BN00");
  const struct {
    uint32_t pad;
    const char *hilite;
    const char *sound;
  } steps[] = {
      {DOWN, "BN01", "2"},
      {DOWN, "BN04", "2"}, // BN02 is hidden: the walk goes on to BN04
      {UP, "BN01", "2"},   // and back past it
      {UP, "BN00", "2"},
      {UP, "BN00", "5"}, // no link: refused
  };
  for (const auto &st : steps) {
    SCOPED_TRACE(st.hilite);
    press(0, st.pad);
    EXPECT_EQ(hilite(), st.hilite);
    EXPECT_EQ(sounds(), (std::vector<std::string>{st.sound}));
  }
  EXPECT_EQ(log(), (Log{"SC40 25 BN00", "SC40 8 BN01", "SC40 25 BN01", "SC40 8 BN04", "SC40 24 BN04",
                        "SC40 8 BN01", "SC40 24 BN01", "SC40 8 BN00", "SC40 24 BN00"}));
  // the cursor sits on the hilite
  FEobj *crsr = obj("CRSR");
  EXPECT_EQ(crsr->alpha, 255);
  EXPECT_FLOAT_EQ(crsr->display->x, 94.0f);
  EXPECT_FLOAT_EQ(crsr->display->y, 94.0f);
}

TEST_F(Navigation, AHeldDirectionRepeatsEveryEightTicks)
{
  // held down from BN00: a move on the first frame, then every 8 ticks
  std::vector<std::string> seen;
  frame(DOWN);
  seen.push_back(hilite());
  for (int i = 1; i <= 8; i++) {
    frame(FEINPUT_DOWN);
    seen.push_back(hilite());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"BN01", "BN01", "BN01", "BN01", "BN01", "BN01", "BN01", "BN01", "BN04"}));
}

TEST_F(Navigation, ALinkedGameRunsOnTheCountOfInputFrames)
{
  // linked, the clock counts pad reads (one per input frame in the front
  // end), not library ticks, so every machine times the same
  FESYSsetLinkedGame(1);
  FESYStimerUpdate();
  uint32_t start = FESYSgetTick();
  for (int i = 0; i < 3; i++)
    FEINPUTreadAllPads();
  TIMER_advance(50);
  FESYStimerUpdate();
  EXPECT_EQ(FESYSgetTick(), start + 3);
  EXPECT_EQ(FESYSgetPrevTick(), start);
  FESYSsetLinkedGame(0);
  TIMER_advance(1);
  FESYStimerUpdate();
  EXPECT_EQ(FESYSgetTick(), TIMER_gettick());
}

TEST_F(Navigation, NeighbourRingsOfHiddenObjectsEndTheWalk)
{
  // BN02 hidden and linked to itself below: the walk stops instead of
  // cycling, and refuses the move
  obj("BN02")->linkDown = FE4CC("BN02");
  obj("BN01")->linkDown = FE4CC("BN02");
  press(0, DOWN);
  press(0, DOWN);
  EXPECT_EQ(hilite(), "BN01");
  EXPECT_EQ(sounds(), (std::vector<std::string>{"2", "5"}));
}

TEST_F(Navigation, SelectPlaysItsReleaseThenChangesScreen)
{
  frame(SELECT);
  EXPECT_EQ(log(), (Log{"SC40 16 BN00"}));
  EXPECT_EQ(sounds(), (std::vector<std::string>{"7"})); // it has a destination
  EXPECT_TRUE(obj("BN00")->flags & FEF_SELECTED);
  // nothing else happens while the release is due, whatever is pressed
  for (int i = 0; i < 39; i++)
    frame(i == 5 ? DOWN : 0);
  EXPECT_STREQ(s()->id, "SC40");
  EXPECT_EQ(hilite(), "BN00");
  frame();
  EXPECT_STREQ(s()->id, "SC41");
  EXPECT_EQ(log().at(1), "SC40 18 BN00");
}

TEST_F(Navigation, TheCurveBarOpensAndCloses)
{
  FEobj *icnb = obj("ICNB");
  EXPECT_EQ(icnb->alpha, 0);
  EXPECT_EQ(obj("TC00")->alpha, 0);
  EXPECT_EQ(obj("TC01")->textId, 213); // kind 3
  EXPECT_EQ(obj("BC01")->shape, FE4CC("ic06"));
  // closed, only the icons show, drawn last
  auto tail = [](size_t n) {
    const std::vector<std::string> &d = DISPOBJdrawList();
    return std::vector<std::string>(d.end() - long(std::min(n, d.size())), d.end());
  };
  const std::vector<std::string> icons = {
      "model at 4,600 size 40x40 alpha 256 layer 0 flags 103c colour #ffffffff ic00.bin",
      "model at 4,543 size 40x40 alpha 256 layer 0 flags 103c colour #ffffffff ic02.bin"};
  frame();
  EXPECT_EQ(tail(3), (std::vector<std::string>{
                         "shape at 94,94 size 92.8x46.4 alpha 256 layer 0 flags 14 colour wite CNSR.FSH:crh0",
                         icons[0], icons[1]}));
  press(0, LEFT); // nothing to the left of BN00: into the bar
  // (the cursor's bank keeps its name as first loaded: names are compared
  // case-blind, and the test layout's pieces have no bank, so a width of 0
  // leaves them the whole screen wide)
  // open: backing and end pieces grown up from BC00 in steps of 57, the
  // captions, the cursor on the first caption, then the icons
  EXPECT_EQ(tail(12), (std::vector<std::string>{
                          "shape at 0,546 size 60x114 alpha 256 layer 0 flags 14 colour wite -:icnb",
                          "shape at 0,543 size 928x114 alpha 256 layer 0 flags 14 colour wite -:icn1",
                          "shape at 0,657 size 928x768 alpha 256 layer 0 flags 14 colour wite -:icn0",
                          "shape at 0,543 size 928x768 alpha 256 layer 0 flags 14 colour wite -:icn2",
                          "shape at 40,615 size 100x20 alpha 256 layer 0 flags 14 colour wite -:",
                          "text at 40,615 size 100x20 alpha 256 layer 0 flags 14 colour thil \"NOSTRING!\" font 0",
                          "shape at 40,558 size 100x20 alpha 256 layer 0 flags 14 colour wite -:",
                          "text at 40,558 size 100x20 alpha 256 layer 0 flags 14 colour tgry \"NOSTRING!\" font 0",
                          "shape at 34,609 size 92.8x46.4 alpha 256 layer 0 flags 14 colour wite CNSR.FSH:crs0",
                          "shape at 34,609 size 92.8x46.4 alpha 256 layer 0 flags 14 colour wite CNSR.FSH:crh0",
                          icons[0], icons[1]}));
  EXPECT_EQ(hilite(), "BC00");
  EXPECT_TRUE(FESYSisCurveBarOpen());
  EXPECT_EQ(icnb->alpha, 255);
  EXPECT_EQ(obj("TC00")->alpha, 255);
  EXPECT_EQ(FESYSgetCurveReturnHilite(), FE4CC("BN00"));
  press(0, UP);
  EXPECT_EQ(hilite(), "BC01");
  EXPECT_EQ(obj("CRSR")->display->y, obj("TC01")->display->y - 6); // on the caption
  press(0, RIGHT); // out again to where the hilite came from
  EXPECT_EQ(hilite(), "BN00");
  EXPECT_FALSE(FESYSisCurveBarOpen());
  EXPECT_EQ(icnb->alpha, 0);
  EXPECT_EQ(tail(2), icons);
  for (const std::string &l : DISPOBJdrawList())
    EXPECT_EQ(l.find("icn"), std::string::npos) << l;
  EXPECT_EQ(sounds(), (std::vector<std::string>{"8", "2", "9"}));
  // with the pointer shown, a click outside the bar's backing leaves it
  press(0, LEFT);
  DISPOBJshowPointer(1);
  g_in.pointer = {700, 700, SELECT, 1};
  frame();
  EXPECT_EQ(hilite(), "BN00");
  EXPECT_FALSE(FESYSisCurveBarOpen());
}

TEST_F(Navigation, CurvePiecesMissingFromTheLayoutAreSkipped)
{
  addLayout("layout SC42\ncurve 1 3\nobject button\n  id BN00\n  x 0\n  y 0\nobject button\n  id BC01\n"
            "  subkind 11\n  x 0\n  y 0\n");
  FEMSGsetHandler(0, 42, logHandler);
  ASSERT_EQ(FESYSgotoScreen("SC42"), 1);
  press(0, LEFT);
  EXPECT_EQ(hilite(), "BN00"); // no "BC00" to go to
  FESYSsetHilite(FE4CC("BC01"));
  EXPECT_TRUE(FESYSisCurveBarOpen());
  press(0, RIGHT);
  EXPECT_EQ(hilite(), "BN00");
}

TEST_F(Navigation, AFixedListMovesAlongItsRowsThenScrolls)
{
  FEobj *ls = obj("LS00");
  FESYSsetHilite(FE4CC("LS00"));
  EXPECT_EQ(FEOBJgetOpenList(), ls); // a fixed list opens as the hilite enters it
  log().clear();
  press(0, DOWN);
  press(0, DOWN);
  EXPECT_EQ(hilite(), "LR02");
  press(0, DOWN); // past the last row: the list scrolls (it wraps)
  EXPECT_EQ(hilite(), "LR02");
  EXPECT_EQ(ls->value, 1);
  EXPECT_EQ(obj("LR02")->textId, 1003);
  EXPECT_EQ(log(), (Log{"SC40 25 LS00", "SC40 8 LR01", "SC40 25 LR01", "SC40 8 LR02", "SC40 25 LR02",
                        "SC40 52 LS00", "SC40 8 LR02"}));
  // scrolled up from item 0 a wrapping list of 5 shows item 4
  FEOBJscrollList(ls, -2);
  EXPECT_EQ(ls->value, 4);
  EXPECT_EQ(obj("LR01")->textId, 1000);
  // left leaves the list sideways and closes it
  press(0, LEFT);
  EXPECT_EQ(hilite(), "BN01");
  EXPECT_EQ(FEOBJgetOpenList(), nullptr);
}

TEST_F(Navigation, AClampedListStopsAtItsEnds)
{
  FEobj *ls = obj("LS00");
  ls->flags |= FELIST_CLAMPED;
  FESYSsetHilite(FE4CC("LS00"));
  FEOBJfillList(ls, 0, 5, g_items, 1);
  log().clear();
  sounds();
  EXPECT_EQ(FEOBJscrollList(ls, -1), FELIST_TOP);
  EXPECT_EQ(ls->value, 0);
  EXPECT_EQ(FEOBJscrollList(ls, 5), FELIST_BOTTOM);
  EXPECT_EQ(ls->value, 2); // the window's last row shows the last item
  EXPECT_EQ(obj("LR02")->textId, 1004);
  EXPECT_EQ(obj("AD00")->alpha, 0); // nothing more below
  EXPECT_EQ(obj("AU00")->alpha, 255);
  FESYSplayQueuedSound();
  EXPECT_EQ(sounds(), (std::vector<std::string>{"5"}));
  EXPECT_TRUE(log().empty()); // no change notice when stopped
}

TEST_F(Navigation, ListFillsWithoutItemsOrFarPastTheEnd)
{
  FEobj *ls = obj("LS00");
  const struct {
    int start, count;
    int value;
    uint16_t rows[3];
  } cases[] = {
      {0, 0, 0, {0, 0, 0}},                // no items: empty rows
      {12, 5, 2, {1002, 1003, 1004}},      // far past the count
      {-7, 5, 3, {1003, 1004, 1000}},      // far below 0
      {1, 2, 1, {1001, 1000, 1001}},       // fewer items than rows
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.start);
    FEOBJfillList(ls, c.start, c.count, c.count ? g_items : nullptr, 1);
    EXPECT_EQ(ls->value, c.value);
    EXPECT_EQ(ls->textId, c.rows[0]);
    EXPECT_EQ(obj("LR01")->textId, c.rows[1]);
    EXPECT_EQ(obj("LR02")->textId, c.rows[2]);
  }
  // a list at the end of the objects: its rows stop where the objects do
  FEobj *last = obj("BC01");
  last->visibleRows = 4;
  EXPECT_EQ(FEOBJgetLastRow(last), last);
  FEOBJfillList(last, 0, 5, g_items, 1);
  FEOBJsetButtonListState(last, 1);
  FEOBJsetButtonListState(last, 0);
}

TEST_F(Navigation, APopupListOpensOnSelectAndCancelRestoresIt)
{
  FEobj *pl = obj("PL00");
  FESYSsetHilite(FE4CC("PL00"));
  EXPECT_EQ(pl->value, 0);
  frame(SELECT);
  EXPECT_EQ(FEOBJgetOpenList(), pl);
  EXPECT_EQ(obj("PR01")->alpha, 255);
  frame(0);
  press(0, DOWN);
  EXPECT_EQ(hilite(), "PR01");
  FEOBJscrollList(pl, 2);
  EXPECT_EQ(pl->value, 2);
  press(0, FEINPUT_CANCEL);
  EXPECT_EQ(FEOBJgetOpenList(), nullptr);
  EXPECT_EQ(pl->value, 0); // as it was when it opened
  EXPECT_EQ(obj("PR01")->alpha, 0);
  EXPECT_EQ(hilite(), "PL00");
}

TEST_F(Navigation, SlidersStepAndStopAtTheirEnds)
{
  FEobj *sl = obj("SL00");
  FEobj *kn = obj("KN00");
  EXPECT_EQ(sl->steps, 5);
  EXPECT_EQ(sl->value, 2);
  EXPECT_EQ(kn->x, 400 + 2 * (200 - 20 + 12) / 4);
  press(0, RIGHT);
  EXPECT_EQ(hilite(), "SL00");
  frame(SELECT);
  frame(0); // let go within the hold period: it stays selected
  EXPECT_TRUE(sl->flags & FEF_SELECTED);
  sounds();
  log().clear();
  press(0, RIGHT);
  press(0, RIGHT);
  press(0, RIGHT);
  EXPECT_EQ(sl->value, 4);
  EXPECT_EQ(kn->x, 400 + 200 - 20 + 12); // exactly at the end
  EXPECT_EQ(sounds(), (std::vector<std::string>{"6", "6", "5"}));
  EXPECT_EQ(log(), (Log{"SC40 15 SL00", "SC40 30 SL00", "SC40 15 SL00", "SC40 30 SL00", "SC40 15 SL00",
                        "SC40 30 SL00"}));
  // cancel puts back the value it had when selected
  press(0, FEINPUT_CANCEL);
  EXPECT_EQ(sl->value, 2);
  EXPECT_FALSE(sl->flags & FEF_SELECTED);
}

TEST_F(Navigation, APointerDragMovesTheSlider)
{
  FEobj *sl = obj("SL00");
  FESYSsetHilite(FE4CC("SL00"));
  DISPOBJshowPointer(1);
  g_in.pointer = {410, 105, SELECT, 1};
  frame();
  EXPECT_TRUE(sl->flags & FEF_SELECTED);
  // dragged with button 1 held: each track fifth is one step
  const struct {
    float x;
    int value;
  } drags[] = {{550, 3}, {600, 4}, {380, 0}, {450, 1}};
  for (const auto &d : drags) {
    g_in.pointer = {d.x, 105, FEINPUT_BUTTON1, 1};
    frame();
    EXPECT_EQ(sl->value, d.value) << d.x;
  }
  // let go after the hold period: unselected
  for (int i = 0; i < 30; i++)
    frame();
  g_in.pointer = {450, 105, 0, 0};
  frame();
  EXPECT_FALSE(sl->flags & FEF_SELECTED);
}

TEST_F(Navigation, OneStepSlidersNeitherDragNorDivideByZero)
{
  FEobj *sl = obj("SL00");
  FEOBJinitSlider(sl, 1, 7); // clamped to the only value
  EXPECT_EQ(sl->value, 0);
  EXPECT_EQ(FEOBJsetSliderValue(sl, 3), obj("KN00"));
  EXPECT_EQ(sl->value, 0);
  FESYSsetHilite(FE4CC("SL00"));
  DISPOBJshowPointer(1);
  g_in.pointer = {410, 105, SELECT, 1};
  frame();
  g_in.pointer = {590, 105, FEINPUT_BUTTON1, 1};
  frame();
  EXPECT_EQ(sl->value, 0);
  FEOBJinitSlider(sl, 0, 3); // no steps: nothing moves
  EXPECT_EQ(FEOBJsetSliderValue(sl, 1), sl);
}

TEST_F(Navigation, ThePointerHilitesWhatItIsOver)
{
  DISPOBJshowPointer(1);
  g_in.pointer = {150, 170, 0, 1};
  frame();
  EXPECT_EQ(hilite(), "BN01");
  g_in.pointer = {150, 230, 0, 1}; // over the hidden BN02: nothing changes
  frame();
  EXPECT_EQ(hilite(), "BN01");
  // a right click is the cancel button while the pointer shows
  log().clear();
  g_in.pointer = {150, 170, FEINPUT_CANCEL, 0};
  frame();
  EXPECT_EQ(hilite(), "BC00");
}

TEST_F(Navigation, StartBackAndNothingHilited)
{
  // start and back together, no start destination: the handler still hears
  // of the back button
  frame(FEINPUT_START | FEINPUT_BACK);
  EXPECT_EQ(log(), (Log{"SC40 11 0", "SC40 39 BN00"}));
  log().clear();
  addLayout("layout SC00\nobject button\n  id BN00\n  x 0\n  y 0\n");
  frame(FEINPUT_BACK); // back alone: the back message, whose default goes back
  ASSERT_FALSE(log().empty());
  EXPECT_EQ(log()[0], "SC40 7 0");
  EXPECT_STREQ(s()->id, "SC00");
  ASSERT_EQ(FESYSgotoScreen("SC40"), 1);
  // with nothing hilited left jumps into the curve bar, except on the
  // choose-sides screen
  // (the screen's number taken for the sides screen's, 16 outside a linked game)
  const struct {
    int number;
    const char *hilite;
  } cases[] = {{40, "BC00"}, {16, "none"}};
  for (const auto &c : cases) {
    s()->number = c.number;
    FESYSsetHilite(0);
    press(0, LEFT);
    EXPECT_EQ(hilite(), c.hilite) << c.number;
  }
  s()->number = 40;
}

TEST_F(Navigation, WhileAPopupIsOpenThePointerActsOnlyOnItsRows)
{
  FESYSsetHilite(FE4CC("PL00"));
  frame(SELECT);
  frame(0);
  ASSERT_EQ(FEOBJgetOpenList(), obj("PL00"));
  DISPOBJshowPointer(1);
  log().clear();
  g_in.pointer = {150, 110, SELECT, 1}; // over BN00
  frame();
  EXPECT_EQ(hilite(), "PL00");
  EXPECT_EQ(FEOBJgetOpenList(), obj("PL00"));
  EXPECT_TRUE(log().empty());
  g_in.pointer = {150, 435, 0, 1}; // over the row PR01
  frame();
  EXPECT_EQ(hilite(), "PR01");
}

// ---------------------------------------------------------------------------
// Message boxes over the same screen

class MessageBox : public Navigation {};

std::vector<std::pair<int, uint32_t>> g_answers;
void answer(int button, uint32_t id) { g_answers.emplace_back(button, id); }

TEST_F(MessageBox, ATwoButtonBoxAnswersOnTheFourthTickAfterTheChoice)
{
  FEBOXopen(2, FE4CC("mb01"));
  FEBOXsetLine(0, "Save the changes?");
  FEBOXsetButton(0, "Yes");
  FEBOXsetButton(1, "No");
  LayoutPanel *p = FEBOXget();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(FEPANELgetDisplay(p, FE4CC("BN00"))->opacity, 0); // the last two buttons are used
  EXPECT_EQ(FEPANELgetDisplay(p, FE4CC("BN01"))->opacity, 256);
  EXPECT_EQ(FEPANELgetDisplay(p, FE4CC("TX01"))->opacity, 0);
  frame();
  // the screen draws, then the box's elements after it
  const std::vector<std::string> &drawn = DISPOBJdrawList();
  auto has = [&](const std::string &part) {
    return std::any_of(drawn.begin(), drawn.end(), [&](const std::string &l) { return l.find(part) != std::string::npos; });
  };
  const std::vector<std::string> box = {
      "model at 4,600 size 40x40 alpha 256 layer 0 flags 103c colour #ffffffff ic00.bin",
      "model at 4,543 size 40x40 alpha 256 layer 0 flags 103c colour #ffffffff ic02.bin",
      "shape at 0,0 size 512x384 alpha 256 layer 2 flags 14 colour wite ERRO.FSH:panl",
      "shape at 24,24 size 64x64 alpha 256 layer 3 flags 14 colour wite ERRO.FSH:erro",
      "text at 222,48 size 136x16 alpha 256 layer 0 flags 0 colour wite \"Save the changes?\" font 1",
      "text at 290,84 size 0x16 alpha 0 layer 0 flags 0 colour wite \"\" font 1",
      "text at 290,120 size 0x16 alpha 0 layer 0 flags 0 colour wite \"\" font 1",
      "text at 290,156 size 0x16 alpha 0 layer 0 flags 0 colour wite \"\" font 1",
      "text at 290,192 size 0x16 alpha 0 layer 0 flags 0 colour wite \"\" font 1",
      "text at 290,228 size 0x16 alpha 0 layer 0 flags 0 colour wite \"\" font 1",
      "shape at 40,300 size 130x40 alpha 0 layer 0 flags 14 colour blue -:sl20",
      "text at 40,304 size 72x16 alpha 0 layer 0 flags 0 colour wite \"NOSTRING!\" font 0",
      "shape at 190,300 size 130x40 alpha 256 layer 0 flags 14 colour blue -:sl20",
      "text at 190,304 size 24x16 alpha 256 layer 0 flags 0 colour thil \"Yes\" font 0",
      "shape at 340,300 size 130x40 alpha 256 layer 0 flags 14 colour blue -:sl20",
      "text at 340,304 size 16x16 alpha 256 layer 0 flags 0 colour tgry \"No\" font 0",
      "shape at 184,294 size 92.8x46.4 alpha 256 layer 4 flags 14 colour wite CRSR.FSH:crh0",
      "shape at 184,294 size 92.8x46.4 alpha 256 layer 4 flags 14 colour wite CRSR.FSH:crs0"};
  ASSERT_GE(drawn.size(), box.size());
  EXPECT_EQ(std::vector<std::string>(drawn.end() - long(box.size()), drawn.end()), box);
  EXPECT_TRUE(has("ic02.bin")); // the screen's objects come first
  sounds();
  log().clear();
  press(0, RIGHT); // to "BN02"
  press(0, RIGHT); // already on the last: nothing
  EXPECT_EQ(FEBOXgetSelection(), 1);
  EXPECT_EQ(hilite(), "BN00"); // the screen got nothing
  frame(SELECT);
  EXPECT_STREQ(FEPANELgetDisplay(p, FE4CC("BN02"))->shape.name, "sl27"); // pressed look
  for (int i = 0; i < 3; i++) {
    frame();
    EXPECT_TRUE(log().empty()) << i;
  }
  frame();
  EXPECT_EQ(log(), (Log{"SC40 41 mb01"}));
  EXPECT_EQ(FEBOXget(), nullptr); // removed before the answer
  EXPECT_EQ(sounds(), (std::vector<std::string>{"2", "3"}));
}

TEST_F(MessageBox, ACallbackTakesTheAnswerUntilTheBoxGoes)
{
  g_answers.clear();
  FEBOXopen(3, FE4CC("mb02"));
  FEBOXsetCallback(answer);
  frame(SELECT);
  for (int i = 0; i < 5; i++)
    frame();
  EXPECT_EQ(g_answers, (std::vector<std::pair<int, uint32_t>>{{0, FE4CC("mb02")}, {0, FE4CC("mb02")}}));
  EXPECT_TRUE(log().empty());
  FEBOXremove();
  frame();
  EXPECT_EQ(g_answers.size(), 2u);
}

TEST_F(MessageBox, ButtonCountsSelectionLockAndPointer)
{
  // counts outside 0..3 are clamped
  FEBOXopen(7, FE4CC("mb03"));
  EXPECT_EQ(FEPANELgetDisplay(FEBOXget(), FE4CC("BN00"))->opacity, 256);
  FEBOXopen(-4, FE4CC("mb03"));
  press(0, DOWN); // a box without buttons leaves the input to the screen
  EXPECT_EQ(hilite(), "BN01");
  FEBOXopen(3, FE4CC("mb04"));
  FEBOXlockSelection();
  press(0, RIGHT);
  EXPECT_EQ(FEBOXgetSelection(), 0);
  FEBOXunlockSelection();
  press(0, RIGHT);
  press(0, LEFT);
  press(0, LEFT);
  EXPECT_EQ(FEBOXgetSelection(), 0);
  // the pointer over a button selects it, button 1 chooses it
  DISPOBJshowPointer(1);
  Dispobj *b2 = FEPANELgetDisplay(FEBOXget(), FE4CC("BN02"));
  float x = DISPOBJgetScreenX(b2) + 5, y = DISPOBJgetScreenY(b2) + 5;
  g_in.pointer = {x, y, 0, 1};
  frame();
  EXPECT_EQ(FEBOXgetSelection(), 2);
  g_in.pointer = {x, y, FEINPUT_BUTTON1 | FEINPUT_SELECT, 0};
  frame();
  EXPECT_TRUE(FEBOXgetFlags() & FEBOX_ANSWERED);
}

TEST_F(MessageBox, LongLinesAreKeptWhole)
{
  FEBOXopen(1, FE4CC("mb05"));
  std::string a(100, 'a'), b(130, 'b');
  FEBOXsetLine(0, a.c_str());
  EXPECT_EQ(FEBOXgetLine(0), a);
  FEBOXsetLine(1, b.c_str()); // the box's buffer keeps 119 characters
  EXPECT_EQ(FEBOXgetLine(1), b.substr(0, 119));
  FEBOXsetLine(2, "short");
  EXPECT_STREQ(FEBOXgetLine(2), "short");
  EXPECT_EQ(FEPANELsetText(FEBOXget(), FE4CC("ZZ00"), "x"), 0);
}

TEST_F(MessageBox, PanelsTakeAnElementOnlyForWhatTheyMake)
{
  addLayout("layout PN00\n"
            "object picture\n  id MODL\n  model ball\n  x 0\n  y 0\n"   // 3D: no element
            "object button\n  id BN00\n  x 0\n  y 0\n"                  // nothing to show
            "object textbox\n  id TX00\n  textid 5\n  x 10\n  y 20\n  width 50\n  height 10\n"
            "object picture\n  id PICT\n  shape pc00\n  x 4\n  y 8\n  width 16\n  height 16\n");
  LayoutPanel *p = FEPANELcreate("PN00");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->count, 3u); // the root, the text and the picture
  EXPECT_EQ(p->elements[0].id, FE4CC("BASE"));
  EXPECT_EQ(p->elements[1].id, FE4CC("TX00"));
  EXPECT_EQ(p->elements[2].id, FE4CC("PICT"));
  EXPECT_EQ(FEPANELfind(p, FE4CC("MODL")), nullptr);
  EXPECT_EQ(FEPANELsetTextId(p, FE4CC("TX00"), 6), 1);
  FEPANELdestroy(p);
}

} // namespace
