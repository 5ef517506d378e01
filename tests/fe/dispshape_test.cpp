// Shape objects: loading from a bank, the natural size, the render cache
// (no copy when nothing changes it, a new one when tint, corners, mirror or
// size change), "tit3", pictureless rectangles in the modulated colour, and
// a damaged bank refused and named once.
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/feshape.h"
#include "pc/source/fe/shpblit.h"
#include "pc/source/shell/hifile.h"
#include "tests/fe/fe_fixture.h"
#include "tools/fshwrite/fshwrite.h"

#include "mosk/cmn/print.h"
#include "mosk/pc/filesys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace fefix;

namespace {

[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

std::vector<uint8_t> bank()
{
  std::vector<FshEntry> e(2);
  e[0].name = "pic0";
  e[0].type = SHAPE_TYPE_565;
  e[0].width = 8;
  e[0].height = 4;
  for (int i = 0; i < 32; i++) {
    e[0].pixels.push_back(uint8_t(i * 7));
    e[0].pixels.push_back(uint8_t(0x80 | i));
  }
  e[1] = e[0];
  e[1].name = "tit3";
  std::string error;
  return FSH_write("GIMX", e, error);
}

class DispShape : public testing::Test {
protected:
  void SetUp() override
  {
    FILESYS_init(0, 0, 0);
    HIFILEinit();
    DISPOBJsetMappingSize(640, 480);
    T3D_useDriver(1, 640, 480, 16);
    DISPOBJopenLists();
    DISPOBJsetTextureMode(0);
    const std::vector<uint8_t> b = bank();
    void *copy = MEM_alloc("test bank", int32_t(b.size()), MEM_defaultflags);
    std::memcpy(copy, b.data(), b.size());
    HIFILEregister("pics.fsh", copy, int32_t(b.size()));
  }
  void TearDown() override
  {
    DISPOBJsetDrawTarget(nullptr);
    DISPOBJcloseLists();
    WINDOW_unset();
    HIFILEinit();
    FILESYS_shutdown();
  }
};

TEST_F(DispShape, RenderCache)
{
  Dispobj *d = DISPOBJcreateShape("pics.xyz", "pic0", 0, 0);
  ASSERT_NE(d->shape.source, nullptr);
  EXPECT_STREQ(d->shape.file, "pics.xyz");
  EXPECT_FLOAT_EQ(d->width, 8 * 928.0f / 640);
  EXPECT_FLOAT_EQ(d->height, 4 * 928.0f / 640);
  // untinted, equal corners, its own size: the source itself
  DISPOBJrenderShape(d);
  EXPECT_EQ(d->shape.rendered, d->shape.source);
  // the same names again (case-blind) change nothing
  Shape *before = d->shape.rendered;
  DISPOBJsetShape(d, "PICS.XYZ", "PIC0");
  EXPECT_EQ(d->shape.rendered, before);
  EXPECT_EQ(d->shape.changed, 0);
  const struct {
    const char *what;
    void (*change)(Dispobj *);
    bool copy;
  } rows[] = {
      {"tint", [](Dispobj *o) { o->colour = 0xff808080u; }, true},
      {"alpha alone", [](Dispobj *o) { o->colour = 0x80ffffffu; }, false},
      {"corners", [](Dispobj *o) { o->shape.corners[3] = 0xff000000u; }, true},
      {"mirror", [](Dispobj *o) { o->flags |= DISPOBJ_MIRRORX; }, true},
      {"size", [](Dispobj *o) { o->width *= 2; }, true},
  };
  for (const auto &r : rows) {
    d->colour = 0xffffffffu;
    d->flags = 0x14;
    DISPOBJsetWidth(d, 0);
    for (uint32_t &c : d->shape.corners)
      c = 0xffffffffu;
    DISPOBJrenderShape(d);
    ASSERT_EQ(d->shape.rendered, d->shape.source) << r.what;
    r.change(d);
    DISPOBJrenderShape(d);
    EXPECT_EQ(d->shape.rendered != d->shape.source, r.copy) << r.what;
  }
  // a mirrored copy is the source's rows reversed; the source is untouched
  d->flags = 0x14 | DISPOBJ_MIRRORX;
  d->colour = 0xffffffffu;
  for (uint32_t &c : d->shape.corners)
    c = 0xffffffffu;
  DISPOBJsetWidth(d, 0);
  DISPOBJrenderShape(d);
  uint16_t a, b;
  std::memcpy(&a, SHAPE_pixels(d->shape.source), 2);
  std::memcpy(&b, SHAPE_pixels(d->shape.rendered) + 14, 2);
  EXPECT_EQ(a, b);
  // "tit3" is always 128 pixels wide
  Dispobj *t = DISPOBJcreateShape("pics", "tit3", 0, 0);
  int w, h;
  DISPOBJshapePixelSize(t, &w, &h);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 4);
  // another picture: the changed flag is set
  DISPOBJsetShape(d, "pics", "tit3");
  EXPECT_EQ(d->shape.changed, 1);
  EXPECT_STREQ(d->shape.name, "tit3");
}

TEST_F(DispShape, PicturelessShapesAreRectanglesInTheModulatedColour)
{
  Window *w = window(64, 48, 16, 0);
  DISPOBJsetDrawTarget(w);
  Dispobj *d = DISPOBJcreateShape(nullptr, "sl20", 0, 36.25f); // pixel row 0
  EXPECT_STREQ(d->shape.file, "NoFile");
  d->width = 20 * 928.0f / 640;
  d->height = 10 * 928.0f / 640;
  d->colour = 0xff2040ffu;
  d->shape.corners[0] = 0xff808080u; // tint
  DISPOBJbeginFrame();
  DISPOBJqueue(d);
  DISPOBJdrawFrontEnd();
  // (c * t + 255) >> 8 each channel: 0x10, 0x20, 0x80
  EXPECT_EQ(px(w, 5, 5), SHPBLIT_ARGBto565(0xff102080u));
  EXPECT_EQ(px(w, 25, 5), 0u); // outside
  WINDOW_destroy(w);
}

TEST_F(DispShape, ADamagedBankIsRefusedAndNamedOnce)
{
  std::vector<uint8_t> b = bank();
  b.resize(b.size() - 20);
  void *copy = MEM_alloc("test bank", int32_t(b.size()), MEM_defaultflags);
  std::memcpy(copy, b.data(), b.size());
  HIFILEregister("bad.fsh", copy, int32_t(b.size()));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Dispobj *d = DISPOBJcreateShape("bad.fsh", "pic0", 0, 0);
  const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_EQ(d->shape.source, nullptr);
  EXPECT_EQ(d->shape.fileData, nullptr);
  int named = 0;
  for (size_t at = log.find("bad.fsh"); at != std::string::npos; at = log.find("bad.fsh", at + 1))
    named++;
  EXPECT_EQ(named, 1);
}

} // namespace
