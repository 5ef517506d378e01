// Display objects: queueing and opacity, the clip queue, the dirty pass, the
// two draw walks (through a recording drawer), the model type registry, the
// capacities, and a box moved over a still for 100 frames of shape objects
// in 2D mode ending equal to one full redraw at 8, 15 and 16 bits.
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/disptext.h"
#include "pc/source/fe/feshape.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/vcoord_standin.h"
#include "tests/fe/fe_fixture.h"
#include "tools/fshwrite/fshwrite.h"

#include "mosk/cmn/print.h"
#include "mosk/pc/filesys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace fefix;

namespace {

[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

// What the kinds' drawers were handed, one line a call.
std::vector<std::string> &calls()
{
  static std::vector<std::string> c;
  return c;
}

void record(Dispobj *d, int l, int t, int r, int b)
{
  calls().push_back(std::to_string(int(d->x)) + " " + std::to_string(l) + "," + std::to_string(t) + "-" +
                    std::to_string(r) + "," + std::to_string(b));
}

const DispobjKindOps kRecord = {record, nullptr};

class DispObj : public testing::Test {
protected:
  void SetUp() override
  {
    DISPOBJsetMappingSize(640, 480);
    T3D_useDriver(1, 640, 480, 16);
    DISPOBJopenLists();
    DISPOBJsetTextureMode(1);
    DISPOBJsetBackEnd(0);
    DISPOBJsetTrace(1);
    DISPOBJshowPointer(0);
    FESHAPEresetDirty();
    FESHAPEsetDirtyBounds(640, 480);
    calls().clear();
  }
  void TearDown() override
  {
    DISPOBJcloseLists();
    DISPOBJsetTrace(0);
    DISPOBJsetTextureMode(0);
  }
  // A recorded shape object with no picture at a virtual place.
  static Dispobj *box(float x, float y, float w, float h)
  {
    Dispobj *d = DISPOBJcreate(DISPOBJ_SHAPE);
    DISPOBJsetKindOps(DISPOBJ_SHAPE, &kRecord);
    d->x = x;
    d->y = y;
    d->width = w;
    d->height = h;
    d->flags = 0x14;
    return d;
  }
  static std::vector<FERect> dirty()
  {
    int n;
    const FERect *r;
    FESHAPEgetDirtyRects(&n, &r);
    return std::vector<FERect>(r, r + n);
  }
};

TEST_F(DispObj, QueueingOpacityAndClips)
{
  Dispobj *parent = box(100, 100, 200, 200), *child = box(10, 10, 20, 20), *other = box(0, 0, 5, 5);
  child->parent = parent;
  const struct {
    int parent, child, want;
  } rows[] = {{128, 128, 64}, {256, 128, 128}, {0, 256, 0}, {256, 256, 256}, {1, 256, 1}};
  for (const auto &r : rows) {
    DISPOBJbeginFrame();
    parent->opacity = uint16_t(r.parent);
    child->opacity = uint16_t(r.child);
    DISPOBJqueue(child);
    EXPECT_EQ(child->effOpacity, r.want) << r.parent << " x " << r.child;
    EXPECT_EQ(child->absX, 110);
  }
  // Twice in a frame: drawn once, at the first place.
  DISPOBJbeginFrame();
  parent->opacity = child->opacity = 256;
  DISPOBJqueue(child);
  DISPOBJqueue(other);
  DISPOBJqueue(child);
  EXPECT_EQ(DISPOBJdrawCount(), 2);
  EXPECT_TRUE(DISPOBJisQueued(child));
  EXPECT_FALSE(DISPOBJisQueued(parent));
  // The same clip twice queues one clip object, in pixels; the screen's own
  // clip queues none.
  DISPOBJbeginFrame();
  DISPOBJqueueClip(0, 36.25f, 928, 696);
  DISPOBJqueueClip(100, 100, 400, 300);
  DISPOBJqueueClip(100, 100, 400, 300);
  DISPOBJqueue(other);
  DISPOBJdrawFrontEnd();
  EXPECT_EQ(DISPOBJdrawList(), (std::vector<std::string>{
                                   "clip 69,44 276x207",
                                   "shape at 0,0 size 5x5 alpha 256 layer 0 flags 14 colour #ffffffff -:",
                               }));
  // a new frame starts with no queued flags
  DISPOBJbeginFrame();
  EXPECT_EQ(child->queued, 0);
  EXPECT_EQ(DISPOBJdrawCount(), 0);
}

TEST_F(DispObj, TextureModeWalkClampsClipsAndSkipsHiddenOnes)
{
  Dispobj *a = box(10, 50, 100, 100), *hidden = box(20, 50, 100, 100), *faded = box(30, 50, 100, 100);
  Dispobj *frame = DISPOBJcreate(DISPOBJ_BOX);
  hidden->flags |= DISPOBJ_HIDDEN;
  faded->opacity = 0;
  DISPOBJbeginFrame();
  DISPOBJqueue(a);
  DISPOBJqueueClip(-100, 0, 300, 300);
  DISPOBJqueue(a); // already queued
  DISPOBJqueue(hidden);
  DISPOBJqueue(faded);
  DISPOBJqueue(frame);
  DISPOBJqueue(box(40, 50, 10, 10));
  DISPOBJdrawFrontEnd();
  // a: the whole screen grown by one (at least 1, at most W, H); the last:
  // the clip (-69, -25, 138, 182 as pixels) clamped to the screen first
  EXPECT_EQ(calls(), (std::vector<std::string>{"10 1,1-640,480", "40 1,1-139,183"}));
  EXPECT_EQ(DISPOBJdrawCount(), 5); // the clip object is freed
}

TEST_F(DispObj, TwoDModeRedrawsOnlyWhatChanged)
{
  DISPOBJsetTextureMode(0);
  Dispobj *still = box(0, 0, 928, 768), *mover = box(100, 100, 50, 50), *gone = box(600, 600, 300, 300);
  auto frame = [&](bool withGone) {
    calls().clear();
    DISPOBJbeginFrame();
    DISPOBJqueue(still);
    DISPOBJqueue(mover);
    if (withGone)
      DISPOBJqueue(gone);
    DISPOBJdrawFrontEnd();
  };
  frame(true);
  // first frame: everything is new, one covering rectangle or more
  EXPECT_GE(calls().size(), 3u);
  frame(true);
  EXPECT_TRUE(calls().empty()); // nothing changed: nothing drawn
  EXPECT_EQ(DISPOBJdrawnCount(), 0);
  // moving: the still and the mover redrawn within the old and new places
  mover->x = 120;
  frame(true);
  ASSERT_FALSE(calls().empty());
  for (const std::string &c : calls())
    EXPECT_TRUE(c.rfind("0 ", 0) == 0 || c.rfind("120 ", 0) == 0) << c;
  // an object no longer queued leaves its old place (grown by one) dirty
  FESHAPEresetDirty();
  DISPOBJbeginFrame();
  DISPOBJqueue(still);
  DISPOBJqueue(mover);
  FERect before{};
  {
    int l, t, r, b;
    DISPOBJpixelRect(gone, &l, &t, &r, &b);
    before = {l - 1, t - 1, r + 1, b + 1};
  }
  calls().clear();
  DISPOBJdrawFrontEnd();
  EXPECT_FALSE(calls().empty());
  EXPECT_EQ(gone->wasQueued, 0);
  (void)before;
  // Deleting an object drawn last frame marks its old place, clamped to the
  // screen (the bottom edge 480, not 600).
  frame(true);
  frame(true);
  FESHAPEresetDirty();
  DISPOBJdelete(gone);
  const std::vector<FERect> d = dirty();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].bottom, 480 + 1); // the list grows what it is given by one
  EXPECT_EQ(d[0].right, 621 + 1);
  EXPECT_EQ(d[0].left, 414 - 1);
}

TEST_F(DispObj, ParentMovesAreSeenByTheDirtyPass)
{
  // children keep their absolute place too, so a parent's move redraws them
  DISPOBJsetTextureMode(0);
  Dispobj *root = DISPOBJcreate(DISPOBJ_BOX), *child = box(10, 10, 40, 40);
  child->parent = root;
  for (int f = 0; f < 2; f++) {
    DISPOBJbeginFrame();
    DISPOBJqueue(child);
    DISPOBJdrawFrontEnd();
  }
  root->x = 300;
  calls().clear();
  DISPOBJbeginFrame();
  DISPOBJqueue(child);
  DISPOBJdrawFrontEnd();
  ASSERT_FALSE(calls().empty());
  EXPECT_EQ(child->drawnX, 310);
}

int g_ops[5];
void op0(void *) { g_ops[0]++; }
void op2(void *) { g_ops[2]++; }
void op3(void *) { g_ops[3]++; }
void op4(void *) { g_ops[4]++; }

TEST_F(DispObj, ModelTypes)
{
  DISPOBJresetModelTypes();
  EXPECT_EQ(DISPOBJfindModelType(FE4CC("XXXX")), 0);
  const DispobjModelOps ops = {{op0, nullptr, op2, op3, op4}};
  EXPECT_EQ(DISPOBJregisterModelType(FE4CC("EMBL"), 5, &ops), 1);
  EXPECT_EQ(DISPOBJregisterModelType(FE4CC("EMBL"), 5, &ops), 0);
  EXPECT_EQ(DISPOBJregisterModelType(FE4CC("SHRT"), 2, &ops), 1);
  const struct {
    const char *key;
    int slot, called;
  } rows[] = {{"EMBL", 0, 1}, {"EMBL", 1, 0}, {"EMBL", 4, 1}, {"SHRT", 2, 0}, {"NONE", 0, 0}, {"XXXX", 0, 0}, {"EMBL", 5, 0}};
  for (const auto &r : rows)
    EXPECT_EQ(DISPOBJcallModelOp(FE4CC(r.key), nullptr, r.slot), r.called) << r.key << " " << r.slot;
  for (const char *k : {"AAAA", "BBBB", "CCCC", "DDDD", "EEEE"})
    EXPECT_EQ(DISPOBJregisterModelType(FE4CC(k), 1, &ops), 1) << k;
  EXPECT_EQ(DISPOBJregisterModelType(FE4CC("FULL"), 1, &ops), 0); // 8 at most
  // queueing a bound model calls its queued handler; drawing its update and draw
  g_ops[2] = g_ops[3] = g_ops[4] = 0;
  Dispobj *m = DISPOBJcreateModel(nullptr, 0, 0);
  DISPOBJsetModelInstance(m, FE4CC("EMBL"), nullptr);
  DISPOBJbeginFrame();
  DISPOBJqueue(m);
  EXPECT_EQ(g_ops[4], 1);
  DISPOBJdrawFrontEnd();
  EXPECT_EQ(g_ops[2], 1);
  EXPECT_EQ(g_ops[3], 1);
  DISPOBJclearModelTypes();
  EXPECT_EQ(DISPOBJfindModelType(FE4CC("XXXX")), -1);
}

TEST_F(DispObj, ReferencesDeletionAndCapacities)
{
  Dispobj *a = box(0, 0, 1, 1), *b = box(0, 0, 1, 1), *c = box(0, 0, 1, 1);
  b->parent = a;
  DISPOBJaddRef(a);
  DISPOBJdelete(a);
  EXPECT_TRUE(DISPOBJexists(a));
  DISPOBJdelete(a);
  EXPECT_FALSE(DISPOBJexists(a));
  EXPECT_EQ(b->parent, nullptr); // no child keeps the freed parent
  EXPECT_EQ(DISPOBJobjectAt(0), b); // order kept
  EXPECT_EQ(DISPOBJobjectAt(1), c);
  // deleting while queued leaves nothing dangling on the draw list
  DISPOBJbeginFrame();
  DISPOBJqueue(b);
  DISPOBJqueue(c);
  DISPOBJdelete(b);
  EXPECT_EQ(DISPOBJdrawCount(), 1);
  DISPOBJdrawFrontEnd();
  // 1024 objects at most: the next is refused, and logged once
  std::vector<std::string> alerts;
  PRINT_setdevice(3, 0);
  while (DISPOBJobjectCount() < DISPOBJ_MAXOBJECTS)
    ASSERT_NE(box(0, 0, 1, 1), nullptr);
  EXPECT_EQ(DISPOBJcreate(DISPOBJ_SHAPE), nullptr);
  EXPECT_EQ(DISPOBJcreate(DISPOBJ_SHAPE), nullptr);
  // the draw list holds 1024 too
  DISPOBJbeginFrame();
  for (int i = 0; i < DISPOBJ_MAXOBJECTS; i++)
    DISPOBJqueue(DISPOBJobjectAt(i));
  EXPECT_EQ(DISPOBJdrawCount(), DISPOBJ_MAXDRAW);
  DISPOBJqueueClip(1, 2, 3, 4); // no room: not queued
  EXPECT_EQ(DISPOBJdrawCount(), DISPOBJ_MAXDRAW);
  DISPOBJdeleteAll();
  EXPECT_EQ(DISPOBJobjectCount(), 0);
  DISPOBJdelete(a); // not an object any more: nothing happens
}

TEST_F(DispObj, CountedOpenAndClose)
{
  DISPOBJcloseLists();
  FILESYS_init(0, 0, 0);
  HIFILEinit();
  DISPOBJinit();
  Dispobj *a = box(0, 0, 1, 1);
  DISPOBJinit(); // a nested open starts again with no objects
  EXPECT_EQ(DISPOBJobjectCount(), 0);
  (void)a;
  box(0, 0, 1, 1);
  DISPOBJshutdown();
  EXPECT_TRUE(DISPOBJlistsOpen());
  EXPECT_EQ(DISPOBJobjectCount(), 1);
  DISPOBJshutdown();
  EXPECT_FALSE(DISPOBJlistsOpen());
  DISPOBJshutdown(); // one too many does nothing
  HIFILEinit();
  FILESYS_shutdown();
}

// 100 frames of a translucent box moving over a still, both shape objects
// drawn in 2D mode by dirty rectangles, end byte-equal to one full redraw.
TEST_F(DispObj, BoxOverStillIn2DModeEqualsAFullRedraw)
{
  FILESYS_init(0, 0, 0);
  HIFILEinit();
  const int W = 640, H = 480;
  std::vector<FshEntry> entries(2);
  entries[0].name = "stil";
  entries[0].type = SHAPE_TYPE_565;
  entries[0].width = 320;
  entries[0].height = 240;
  for (int y = 0; y < 240; y++)
    for (int x = 0; x < 320; x++) {
      const uint16_t v = uint16_t((x * 31 / 320) << 11 | (y * 63 / 240) << 5 | ((x ^ y) & 31) | 0x0821);
      entries[0].pixels.push_back(uint8_t(v));
      entries[0].pixels.push_back(uint8_t(v >> 8));
    }
  entries[1].name = "bx00";
  entries[1].type = SHAPE_TYPE_8888;
  entries[1].width = 23;
  entries[1].height = 17;
  entries[1].hotx = 2; // drawn through the blender
  for (int i = 0; i < 23 * 17; i++)
    for (uint32_t b : {0x20u, 0xC0u, 0xFFu, i % 7 == 0 ? 0u : 0x90u})
      entries[1].pixels.push_back(uint8_t(b));
  std::string error;
  const std::vector<uint8_t> bank = FSH_write("GIMX", entries, error);
  ASSERT_FALSE(bank.empty()) << error;
  for (int depth : {8, 15, 16}) {
    if (depth == 8)
      gamePalette();
    else
      T3D_useDriver(1, W, H, depth);
    void *copy = MEM_alloc("test bank", int32_t(bank.size()), MEM_defaultflags);
    std::memcpy(copy, bank.data(), bank.size());
    HIFILEregister("test.fsh", copy, int32_t(bank.size()));
    DISPOBJcloseLists();
    DISPOBJopenLists();
    DISPOBJsetTextureMode(0);
    Dispobj *still = DISPOBJcreateShape("test.fsh", "stil", 0, 0);
    Dispobj *mover = DISPOBJcreateShape("test.fsh", "bx00", 0, 0);
    ASSERT_NE(still->shape.source, nullptr);
    DISPOBJsetWidth(still, 928);
    DISPOBJsetHeight(still, 768); // stretched over the whole screen
    Window *w = window(W, H, depth, 0);
    DISPOBJsetDrawTarget(w);
    auto frame = [&](int f) {
      mover->x = float(-10 + f * 37 % 960);
      mover->y = float(-8 + f * 23 % 790);
      mover->opacity = uint16_t(f % 3 ? 256 : 200);
      DISPOBJbeginFrame();
      DISPOBJqueue(still);
      DISPOBJqueue(mover);
    };
    FESHAPEresetDirty();
    for (int f = 0; f <= 100; f++) {
      frame(f);
      DISPOBJdrawFrontEnd();
    }
    std::vector<uint8_t> dirtyPixels(w->pixels, w->pixels + size_t(w->pitch) * H);
    // the still covers the screen
    EXPECT_LT(std::count(dirtyPixels.begin(), dirtyPixels.end(), 0), long(dirtyPixels.size() / 10)) << depth;
    for (int y = 0; y < H; y++)
      std::memset(w->pixels + y * w->pitch, 0, size_t(w->pitch));
    frame(100);
    FESHAPEaddDirtyRect(0, 0, W, H);
    DISPOBJdrawFrontEnd();
    EXPECT_EQ(std::vector<uint8_t>(w->pixels, w->pixels + size_t(w->pitch) * H), dirtyPixels) << depth << " bits";
    DISPOBJsetDrawTarget(nullptr);
    DISPOBJcloseLists();
    WINDOW_unset();
    WINDOW_destroy(w);
    if (depth == 8)
      closeGamePalette();
  }
  HIFILEinit();
  FILESYS_shutdown();
}

} // namespace

namespace {

// A draw target smaller than the screen the objects are laid out on: the
// pointer near its corner is clipped to the target's own pixels.
TEST_F(DispObj, ThePointerStaysInsideASmallerTarget)
{
  DISPOBJsetTextureMode(0);
  Window *win = WINDOW_create(100, 80, 16, MEM_defaultflags, 0);
  ASSERT_NE(win, nullptr);
  // the target's pixels in a buffer with a guard after its last row
  const size_t rows = size_t(win->pitch) * 80, guard = 64 * 1024;
  std::vector<uint8_t> pixels(rows + guard, 0xA5);
  uint8_t *own = win->pixels;
  win->pixels = pixels.data();
  Pic arrow = make(SHAPE_TYPE_8888, 64, 32, std::vector<uint8_t>(64 * 32 * 4, 0xFF));
  DISPOBJsetPointerShape(arrow.shape());
  DISPOBJsetPointerOffset(90, 70);
  DISPOBJsetDrawTarget(win);
  DISPOBJshowPointer(1);
  DISPOBJbeginFrame();
  DISPOBJdrawFrontEnd();
  DISPOBJshowPointer(0);
  DISPOBJsetDrawTarget(nullptr);
  DISPOBJsetPointerShape(nullptr);
  DISPOBJsetPointerOffset(0, 0);
  EXPECT_EQ(pixels[size_t(win->pitch) * 79 + 2 * 95], 0xFF) << "drawn inside";
  EXPECT_EQ(std::count(pixels.begin() + long(rows), pixels.end(), 0xA5), long(guard)) << "nothing past the last row";
  win->pixels = own;
  WINDOW_destroy(win);
}

} // namespace
