// The picture backdrop: where its layers go in the screen's list, the frames
// each layer shows over time (the ball waiting for its cue and ending at the
// end of its own script), pictures without a place, and the ball's two
// starting places in the run across.
#include "pc/source/fe/febackdrop.h"

#include "pc/source/fe/dispobj.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/hifile.h"

#include "mosk/cmn/mem.h"
#include "mosk/cmn/random.h"
#include "mosk/pc/filesys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

uint32_t gTick;
uint32_t ticks() { return gTick; }

std::string shapeName(const FEobj *o)
{
  std::string s;
  for (int i = 0; i < 4; i++)
    s += char((o->shape >> (8 * i)) & 0xFF);
  return s;
}

// a layer of alpha 0 is not drawn (the flag is cleared once its picture is attached)
bool hidden(const FEobj *o) { return o->alpha == 0; }

std::vector<uint32_t> order()
{
  std::vector<uint32_t> ids;
  for (FEobj *o = FEOBJgetListHead(); o; o = FEOBJgetNext(o))
    ids.push_back(o->id);
  return ids;
}

class Backdrop : public testing::Test {
protected:
  void SetUp() override
  {
    FILESYS_init(0, 0, 0);
    HIFILEinit();
    DISPOBJsetMappingSize(640, 480);
    DISPOBJopenLists();
    gTick = 1000;
    BACKDROPsetClockForTest(ticks);
    FEOBJopen(0);
    for (const char *id : {"BACK", "TITL", "ICNB", "CRSR"})
      FEOBJcreate(FE4CC(id), 0);
  }
  void TearDown() override
  {
    BACKDROPclear();
    FEOBJclose();
    BACKDROPsetClockForTest(nullptr);
  }
};

TEST_F(Backdrop, LayersFollowTheGivenObjectAndSequenceZeroMovesThemBeforeTheIcons)
{
  BACKDROPcreate(FE4CC("BACK"));
  ASSERT_NE(BACKDROPgetObject(), nullptr);
  EXPECT_EQ(order(), (std::vector<uint32_t>{FE4CC("BACK"), FE4CC("MBLL"), FE4CC("MASC"), FE4CC("TITL"),
                                             FE4CC("ICNB"), FE4CC("CRSR")}));
  for (int i = 0; i < 2; i++) {
    const FEobj *o = BACKDROPgetLayer(i);
    EXPECT_TRUE(hidden(o));
    EXPECT_EQ(shapeName(o), "ms00");
    EXPECT_STREQ(o->fileName, "ms00.fsh");
    EXPECT_EQ(o->width, 928);
    EXPECT_EQ(o->height, 768);
    EXPECT_NE(o->flags & FEF_PROGSIZED, 0u);
  }
  BACKDROPplaySequence(2);
  EXPECT_EQ(order()[1], FE4CC("MBLL")) << "only the first sequence re-orders";
  BACKDROPplaySequence(0);
  EXPECT_EQ(order(), (std::vector<uint32_t>{FE4CC("BACK"), FE4CC("TITL"), FE4CC("MBLL"), FE4CC("MASC"),
                                             FE4CC("ICNB"), FE4CC("CRSR")}));
  EXPECT_STREQ(BACKDROPgetLayer(0)->fileName, "MS00.fsh");
}

// The header: the mascot heads the ball; the ball layer stops itself at once
// and shows its three pictures only from the mascot's cue, then ends at its
// own last item while the mascot plays on.
TEST_F(Backdrop, HeaderSequenceTrace)
{
  BACKDROPcreate(0);
  BACKDROPplaySequence(2);
  struct Row {
    uint32_t tick; // after the start
    const char *mascot; // null: hidden
    int mx, my;
    const char *ball;
    int bx, by;
    int sequence;
  } rows[] = {
      {0, nullptr, 0, 0, nullptr, 0, 0, 2},
      {7, nullptr, 0, 0, nullptr, 0, 0, 2},
      {8, "ms00", 803, 476, nullptr, 0, 0, 2},
      {23, "ms00", 803, 476, nullptr, 0, 0, 2},
      {24, "ms01", 743, 461, nullptr, 0, 0, 2},
      {248, "ms15", 441, 389, nullptr, 0, 0, 2},
      {264, "ms16", 482, 377, "bl16", 796, 118, 2},
      {280, "ms17", 476, 344, "bl17", 739, 182, 2},
      {296, "ms18", 489, 342, "bl18", 688, 248, 2},
      {312, "ms19", 449, 302, nullptr, 0, 0, 2},
      {600, "ms37", 826, 624, nullptr, 0, 0, 2},
      {615, "ms37", 826, 624, nullptr, 0, 0, 2},
      {616, nullptr, 0, 0, nullptr, 0, 0, -1},
      {2000, nullptr, 0, 0, nullptr, 0, 0, -1},
  };
  const uint32_t start = gTick;
  for (const Row &r : rows) {
    SCOPED_TRACE(r.tick);
    // frames every 4 ticks up to the row: the due times do not drift
    while (gTick < start + r.tick) {
      gTick = std::min(gTick + 4, start + r.tick);
      BACKDROPupdate();
    }
    const FEobj *m = BACKDROPgetLayer(0), *b = BACKDROPgetLayer(1);
    EXPECT_EQ(BACKDROPlastSequence(), r.sequence);
    if (r.mascot) {
      EXPECT_FALSE(hidden(m));
      EXPECT_EQ(shapeName(m), r.mascot);
      EXPECT_EQ(m->x, r.mx);
      EXPECT_EQ(m->y, r.my);
      EXPECT_STREQ(m->fileName, "MS02.fsh");
    } else {
      EXPECT_TRUE(hidden(m));
    }
    if (r.ball) {
      EXPECT_FALSE(hidden(b));
      EXPECT_EQ(shapeName(b), r.ball);
      EXPECT_EQ(b->x, r.bx);
      EXPECT_EQ(b->y, r.by);
    } else {
      EXPECT_TRUE(hidden(b));
    }
  }
}

// A slow frame catches up in one step at a time without stretching the
// times after it: each wait is added to the due time, not to the frame's.
TEST_F(Backdrop, SlowFrameDoesNotStretchTheSequence)
{
  BACKDROPcreate(0);
  BACKDROPplaySequence(2);
  const uint32_t start = gTick;
  gTick = start + 30; // one late frame: the 8-tick wait and ms00 are due
  BACKDROPupdate();
  EXPECT_EQ(shapeName(BACKDROPgetLayer(0)), "ms00");
  BACKDROPupdate(); // ms00's 16 ticks ran out at 24
  EXPECT_EQ(shapeName(BACKDROPgetLayer(0)), "ms01");
  gTick = start + 39;
  BACKDROPupdate();
  EXPECT_EQ(shapeName(BACKDROPgetLayer(0)), "ms01");
  gTick = start + 40;
  BACKDROPupdate();
  EXPECT_EQ(shapeName(BACKDROPgetLayer(0)), "ms02");
}

// The run across: the ball starts 20 or 620 units left of its places by bit
// 6 of a random number, and both layers move with their x offsets.
TEST_F(Backdrop, RunAcrossOffsetsAndBothBallPlaces)
{
  BACKDROPcreate(0);
  bool seen[2] = {};
  for (uint32_t seed = 0; seed < 64 && !(seen[0] && seen[1]); seed++) {
    RANDOM_seed(seed);
    BACKDROPplaySequence(1);
    gTick += 8;
    BACKDROPupdate();
    const FEobj *m = BACKDROPgetLayer(0), *b = BACKDROPgetLayer(1);
    EXPECT_EQ(shapeName(m), "ms02");
    EXPECT_EQ(m->x, 18 - 500);
    EXPECT_EQ(shapeName(b), "bl03");
    ASSERT_TRUE(b->x == 7 - 20 || b->x == 7 - 620) << b->x;
    seen[b->x == 7 - 620] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1]);
  // after the mascot's first run (pictures 2..13, 0, 1) it moves 440 right
  BACKDROPplaySequence(1);
  for (int i = 0; i < 14; i++) {
    gTick += 8;
    BACKDROPupdate();
  }
  EXPECT_EQ(shapeName(BACKDROPgetLayer(0)), "ms01");
  gTick += 8;
  BACKDROPupdate();
  EXPECT_EQ(shapeName(BACKDROPgetLayer(0)), "ms02");
  EXPECT_EQ(BACKDROPgetLayer(0)->x, 18 - 500 + 440);
}

TEST_F(Backdrop, StopHidesBothLayersAndSequencesWithoutABallKeepItHidden)
{
  BACKDROPcreate(0);
  BACKDROPplaySequence(4);
  gTick += 8;
  BACKDROPupdate();
  EXPECT_EQ(shapeName(BACKDROPgetLayer(0)), "ms02");
  EXPECT_EQ(BACKDROPgetLayer(0)->x, 0);
  EXPECT_TRUE(hidden(BACKDROPgetLayer(1)));
  BACKDROPplaySequence(-1);
  EXPECT_EQ(BACKDROPlastSequence(), -1);
  EXPECT_TRUE(hidden(BACKDROPgetLayer(0)));
  gTick += 100;
  BACKDROPupdate();
  EXPECT_TRUE(hidden(BACKDROPgetLayer(0)));
}

} // namespace
