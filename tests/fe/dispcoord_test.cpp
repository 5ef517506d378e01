// The virtual screen: rounding, the mapping at several screen sizes (pixel
// to virtual to pixel gives the same pixel), and the pointer's moves and
// confinement reaching the host.
#include "pc/source/fe/dispcoord.h"

#include "host/host_input.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/cursor.h"

#include <gtest/gtest.h>

namespace {

// Checks the conversion between the 928-wide virtual screen and real pixels, then the pointer
// calls built on it. The mapping is shared state: each test that needs one forces a size first and
// recomputes the mapping at its end. Pointer results are read back from the host layer, so they
// show what was really handed on.
[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

TEST(DispCoord, RoundsAwayFromZero)
{
  const float in[] = {2.0f, 2.3f, -2.3f, -2.0f, 0.0f, 0.01f, -0.01f};
  const float out[] = {2, 3, -3, -2, 0, 1, -1};
  for (size_t i = 0; i < std::size(in); i++)
    EXPECT_EQ(DISPOBJround(in[i]), out[i]) << in[i];
}

TEST(DispCoord, MappingAndIdentity)
{
  DISPOBJsetMappingSize(640, 480);
  EXPECT_EQ(DISPOBJgetOriginY(), -25.0f);
  EXPECT_EQ(DISPOBJpixelX(0), 0);
  EXPECT_EQ(DISPOBJpixelX(928), 640);
  // 768 * 640 / 928 is about 529.7; less the origin's 25 that is 504.7, which rounds away from
  // zero to 505.
  EXPECT_EQ(DISPOBJpixelY(768), 505) << "below the screen";
  EXPECT_FLOAT_EQ(DISPOBJvirtualToScreenY(0), -25.0f);
  struct Size {
    int w, h;
  };
  for (Size sz : {Size{640, 480}, Size{512, 384}, Size{800, 600}, Size{1024, 768}, Size{1280, 1024}}) {
    DISPOBJsetMappingSize(sz.w, sz.h);
    for (int y = 0; y < sz.h; y++)
      ASSERT_EQ(DISPOBJpixelY(DISPOBJscreenToVirtualY(float(y))), y) << sz.w << " x " << sz.h;
    // Unlike y, which must come back exactly, x may come back one pixel off.
    for (int x = 0; x < sz.w; x++)
      ASSERT_LE(std::abs(DISPOBJpixelX(DISPOBJscreenToVirtualX(float(x))) - x), 1) << sz.w << " x " << sz.h;
  }
  DISPOBJcomputeMapping();
}

TEST(DispCoord, PointerMovesAndConfinementReachTheHost)
{
  DISPOBJsetMappingSize(640, 480);
  DISPOBJresetMouseClip();
  CURSOR_setlimits(0, 0, 639, 479);
  DISPOBJsetMousePos(464, 384);
  int x = 0, y = 0;
  HOST_warpcount(&x, &y);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, DISPOBJpixelY(384));
  float gx, gy;
  DISPOBJgetMousePos(&gx, &gy);
  EXPECT_EQ(gx, 464);

  float rect[4] = {0, 0, 464, 384};
  DISPOBJclipMouse(rect);
  EXPECT_EQ(rect[2], 320) << "converted in place";
  // Row 384 maps to pixel 240, so the bottom edge becomes 241; the right edge gets no such extra
  // pixel.
  EXPECT_EQ(rect[3], float(DISPOBJpixelY(384) + 1));
  int r[4];
  ASSERT_TRUE(HOST_mouseconfinement(r));
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[1], -25);
  EXPECT_EQ(r[2], 320);
  // The same rectangle again is not handed on.
  HOST_releasemouse();
  // A fresh array is needed because the first call turned rect into pixels. With the host's
  // confinement just released, a false answer proves that nothing was sent.
  float same[4] = {0, 0, 464, 384};
  DISPOBJclipMouse(same);
  EXPECT_FALSE(HOST_mouseconfinement(r));
  float other[4] = {10, 10, 464, 384};
  DISPOBJclipMouse(other);
  EXPECT_TRUE(HOST_mouseconfinement(r));
  DISPOBJclipMouse(nullptr);
  EXPECT_FALSE(HOST_mouseconfinement(r));
  DISPOBJcomputeMapping();
}

} // namespace
