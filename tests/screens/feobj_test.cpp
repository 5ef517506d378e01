// ctest-labels: threads
// Front-end objects: the search table and its bounds, objects made and
// removed after the layout, and what a frame draws.
#include "tests/screens/screen_fixture.h"

#include "pc/source/shell/feobj.h"

using namespace screentest;

namespace {

class Objects : public ShellTest {};

TEST_F(Objects, SearchPagesAndTheBoundedListPage)
{
  // 300 objects outside the indexed prefixes: 256 on the list page, the
  // rest found by walking the list
  std::string src = "layout SC01\nobject button\n  id BN07\nobject textbox\n  id TXab\n";
  for (int i = 0; i < 300; i++) {
    char line[64];
    std::snprintf(line, sizeof line, "object nothing\n  id Q%c%02d\n", 'A' + i / 100, i % 100);
    src += line;
  }
  addLayout(src);
  FESYSopen(0);
  FESYSgotoScreen("SC01");
  int index = -1;
  EXPECT_EQ(FEOBJsearchPage(FEOBJfindById(FE4CC("BN07")), &index), 5);
  EXPECT_EQ(index, 7);
  EXPECT_EQ(FEOBJsearchLength(5), 8);
  EXPECT_EQ(FEOBJsearchPage(FEOBJfindById(FE4CC("TXab")), nullptr), 17); // no digits
  EXPECT_EQ(FEOBJsearchLength(17), FEOBJ_PAGESIZE);
  FEobj *last = FEOBJfindById(FE4CC("QC99"));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(FEOBJsearchPage(last, nullptr), -1);
  EXPECT_EQ(last->id, FE4CC("QC99"));
  EXPECT_EQ(FEOBJfindById(FE4CC("bn07")), FEOBJfindById(FE4CC("BN07")));
  EXPECT_EQ(FEOBJfindById(0), nullptr);
  EXPECT_EQ(FEOBJfindById(FE4CC("BN08")), nullptr);
}

TEST_F(Objects, CreateMoveAndDelete)
{
  addLayout("layout SC01\nobject button\n  id BN00\nobject button\n  id BN01\nobject button\n  id BN02\n");
  FESYSopen(0);
  FESYSgotoScreen("SC01");
  auto order = [] {
    std::string s;
    for (FEobj *o = FEOBJgetListHead(); o; o = o->next)
      s += std::string(FEUTILidToText(o->id)) + " ";
    return s;
  };
  FEobj *made = FEOBJcreate(FE4CC("MBLL"), FE4CC("BN00"));
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->flags & FEF_OWNALLOC); // the block had no free record
  EXPECT_EQ(FEOBJcount(), 4);
  EXPECT_EQ(order(), "BN00 MBLL BN01 BN02 ");
  EXPECT_EQ(FEOBJfindById(FE4CC("MBLL")), made); // added to the search table
  FEOBJmoveAfter(made, 0);
  EXPECT_EQ(order(), "BN00 BN01 BN02 MBLL ");
  FEOBJdelete(FEOBJgetListHead());
  EXPECT_EQ(order(), "BN01 BN02 MBLL ");
  EXPECT_EQ(FEOBJfindById(FE4CC("BN00")), nullptr);
  FEobj *again = FEOBJcreate(FE4CC("MASC"), FE4CC("MBLL"));
  EXPECT_FALSE(again->flags & FEF_OWNALLOC); // took the freed block record
  EXPECT_EQ(order(), "BN01 BN02 MBLL MASC ");
  FEOBJdelete(made);
  EXPECT_EQ(FEOBJcount(), 3);
  EXPECT_EQ(FEOBJallocPool(FEOBJ_POOLSIZE), nullptr);
  EXPECT_NE(FEOBJallocPool(16), nullptr);
}

TEST_F(Objects, FrameDrawList)
{
  addLayout("layout SC01\n"
            "object box\n  id SB00\n  x 100\n  y 100\n  width 400\n  height 300\n  alpha 127\n  clip 100 100 500 400\n"
            "object button\n  id BN00\n  shape bt00\n  textid 30001\n  x 120\n  y 120\n  width 100\n  height 30\n"
            "object picture\n  id TX05\n  file \"pics.fsh\"\n  shape sl10\n  x 0\n  y 0\n  layer 3\n");
  addLayout("layout SB00\nobject textbox\n  id TX00\n  textid 30000\n  x 150\n  y 200\n  width 80\n  height 20\n"
            "  align 0x22\n  textpos 2 3 0x22\n");
  FESYSopen(0);
  FESYSgotoScreen("SC01");
  ASSERT_EQ(TEXTaddString("Hello"), 30000);
  ASSERT_EQ(TEXTaddString("Go"), 30001);
  FESYSdrawScreen();
  // Clips are queued in pixels of the 640 x 480 screen (y origin -25), and
  // the whole virtual screen is not the whole pixel screen, so it is queued
  // too. Boxes are made hidden (flag 1), and models start untinted.
  const std::vector<std::string> want = {
      "clip 69,44 276x207",
      "box at 100,100 size 400x300 alpha 128 layer 0 flags 3d colour wite ",
      // a text box without a picture file still has its (empty) picture
      "shape at 150,200 size 80x20 alpha 128 layer 0 flags 14 colour wite -:",
      "text at 172,205 size 80x20 alpha 128 layer 0 flags 14 colour wite \"Hello\" font 0",
      "clip 0,-25 640x530",
      // a model body takes its colours through the model hook
      "model at 120,120 size 100x30 alpha 256 layer 0 flags 103c colour #ffffffff bt00.bin",
      "text at 120,120 size 100x30 alpha 256 layer 0 flags 14 colour wite \"Go\" font 0",
      // a picture whose bank is not there keeps the whole screen it starts with
      "shape at 0,0 size 928x768 alpha 256 layer 3 flags 14 colour wite -:sl10",
      "pointer",
  };
  EXPECT_EQ(DISPOBJdrawList(), want);
  // a selected button's caption moves 1 right and 2 down
  FEOBJselectButton(FE4CC("BN00"));
  FESYSdrawScreen();
  EXPECT_EQ(DISPOBJdrawList()[6], "text at 121,122 size 100x30 alpha 256 layer 0 flags 14 colour wite \"Go\" font 0");
  // invisible objects are skipped once the screen has ticked
  FEOBJfindById(FE4CC("TX05"))->alpha = 0;
  FESYStickScreen();
  FESYSdrawScreen();
  EXPECT_EQ(DISPOBJdrawList().size(), want.size() - 1);
}

// A button with its own picture takes the state colours: row and text
// colour by hilite and selection, the shape's fourth character odd while
// selected; a curve caption follows its curve button.
TEST_F(Objects, StateColours)
{
  addLayout("layout SC01\ncurve 0 0 0 0\n"
            "object button\n  id BN00\n  ownpicture \"btns.fsh\"\n  file \"btns.fsh\"\n  shape bt00\n"
            "object button\n  id BC03\n  ownpicture \"btns.fsh\"\n  file \"btns.fsh\"\n  shape bc00\n"
            "object textbox\n  id TC03\n  subkind 1\n  file \"capt.fsh\"\n  shape tc00\n");
  FESYSopen(0);
  FESYSgotoScreen("SC01");
  FEobj *b = FEOBJfindById(FE4CC("BN00"));
  FEobj *tc = FEOBJfindById(FE4CC("TC03"));
  const struct {
    bool selected;
    uint8_t row;
    const char *text, *shape;
  } rows[] = {{false, 1, "thil", "bt00"}, {true, 3, "thil", "bt01"}};
  for (const auto &r : rows) {
    if (r.selected)
      FEOBJselectButton(FE4CC("BN00"));
    FEOBJupdateStates();
    EXPECT_EQ(b->colourRow, r.row);
    EXPECT_EQ(b->textColour, FE4CC(r.text));
    EXPECT_EQ(b->shape, FE4CC(r.shape));
    EXPECT_STREQ(b->display2->shape.name, r.shape);
  }
  FEOBJselectButton(FE4CC("BC03"));
  FEOBJupdateStates();
  EXPECT_EQ(tc->colourRow, 2); // selected, not hilited
  EXPECT_EQ(tc->textColour, FE4CC("tgry"));
  EXPECT_EQ(tc->shape, FE4CC("tc01"));
}

} // namespace
