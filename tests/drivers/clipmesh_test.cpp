// Clipped drawing against the project's driver: a textured mesh in
// perspective drawn through a viewport smaller than the page matches,
// inside the viewport, the same mesh drawn unclipped, but for a handful of
// pixels on texel boundaries where the cut vertices' rounding tips the
// sample; outside the viewport nothing is drawn. Both driver classes, each
// with the clip flags the engine gives it.
#include "tests/drivers/raster_util.h"

#include "mosk/pc/clipdraw.h"
#include "mosk/pc/ploxen.h"

namespace {

constexpr int kCols = 6, kRows = 4;
constexpr int kVx = 137, kVy = 101, kVw = 211, kVh = 157; // the small viewport

// A 16 x 16 texture whose every texel differs from its neighbours.
std::vector<uint32_t> texels()
{
  std::vector<uint32_t> t(256);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      t[size_t(y * 16 + x)] = 0xFF000000u | uint32_t(x * 16 + 8) << 16 | uint32_t(y * 16 + 8) << 8 |
                              uint32_t(((x + y) & 1) ? 0xE0 : 0x20);
  return t;
}

// A grid of quads leaning away from the viewer: in perspective 1/w falls
// from 1 at the bottom to 0.25 at the top, the rows foreshortened to match;
// else 1/w is the same everywhere (an affine mapping).
struct Mesh {
  std::vector<PloxenVertex> v;
  std::vector<uint32_t> quads;
  std::vector<uint8_t> codes;
  explicit Mesh(bool perspective)
  {
    for (int r = 0; r <= kRows; ++r)
      for (int c = 0; c <= kCols; ++c) {
        const float t = float(r) / kRows;           // 0 at the top
        const float rhw = perspective ? 0.25f + 0.75f * t * t : 0.5f;
        const float y = 20.0f + 340.0f * t * t;
        const float spread = 0.5f + 0.5f * t;
        const float x = 256.0f + (float(c) / kCols - 0.5f) * 460.0f * spread;
        PloxenVertex p = rt::vtx(x, y, 0xFFFFFFFF, 2.0f * float(c) / kCols, 1.5f * float(r) / kRows,
                                 0.5f + 0.4f * (1 - t), rhw);
        v.push_back(p);
      }
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        const uint32_t a = uint32_t(r * (kCols + 1) + c);
        for (uint32_t i : {a, a + 1, a + 1 + kCols + 1, a + kCols + 1})
          quads.push_back(i);
      }
  }
};

std::vector<uint32_t> drawmesh(bool software, bool perspective, int vx, int vy, int vw, int vh)
{
  PLXDRV_setclass(software ? 1 : 0);
  EXPECT_EQ(PLXDRV_init(), 1);
  const PloxenAbout *a = PLXDRV_about();
  int mode = 0;
  for (uint32_t m = 1; m <= a->nmodes; ++m)
    if (a->modes[m].bits == 16 && a->modes[m].width == rt::kW && a->modes[m].height == rt::kH)
      mode = int(m);
  EXPECT_NE(mode, 0);
  PLXDRV_setvideomode(mode, 1, 0);
  PLXDRV_window(2);
  PLXDRV_setstate(PLOXEN_STATE_CLEARCOLOUR, static_cast<intptr_t>(0xFF102030u));
  PLXDRV_clearwindow();
  rt::bind_entries();
  const uintptr_t tex = rt::texture8888(16, 16, texels());
  PLXDRV_settexture(tex);
  CLIP_reset();
  CLIP_setviewport(float(vx), float(vy), float(vw), float(vh), 1.0f, 1.0f / 16000);
  CLIP_setflags(software ? 0x10001 : 1);
  CLIP_setmode(3);
  Mesh m(perspective);
  for (const PloxenVertex &p : m.v)
    m.codes.push_back(CLIP_outcode(&p, nullptr));
  CLIP_drawquadmesh(kCols * kRows, m.v.data(), m.quads.data(), m.codes.data());
  std::vector<uint32_t> px = rt::read(0, 0, rt::kW, rt::kH);
  CLIP_reset();
  return px;
}

// Pixels inside the viewport that differ from the unclipped draw, and
// pixels outside it that were drawn at all.
void compare(bool software, bool perspective, int *inside, int *outside)
{
  const std::vector<uint32_t> whole = drawmesh(software, perspective, 0, 0, rt::kW, rt::kH);
  const std::vector<uint32_t> cut = drawmesh(software, perspective, kVx, kVy, kVw, kVh);
  const std::vector<uint32_t> empty = drawmesh(software, perspective, 0, 0, 0, 0);
  *inside = *outside = 0;
  int drawn = 0;
  for (int y = 0; y < rt::kH; ++y)
    for (int x = 0; x < rt::kW; ++x) {
      const size_t i = size_t(y) * rt::kW + x;
      if (x >= kVx && x < kVx + kVw && y >= kVy && y < kVy + kVh) {
        *inside += cut[i] != whole[i];
        drawn += whole[i] != empty[i];
      } else {
        *outside += cut[i] != empty[i];
      }
    }
  EXPECT_EQ(drawn, kVw * kVh) << "the mesh covers the viewport";
}

// Texel boundaries cut by the viewport: at most this many pixels of the
// 33,127 inside may sample the neighbouring texel.
constexpr int kBoundaryPixels = 24;

TEST(ClippedMesh, HardwareClassMatchesInsideTheViewport)
{
  for (bool perspective : {false, true}) {
    SCOPED_TRACE(perspective);
    int inside = 0, outside = 0;
    compare(false, perspective, &inside, &outside);
    EXPECT_LE(inside, kBoundaryPixels);
    EXPECT_EQ(outside, 0);
  }
}

TEST(ClippedMesh, SoftwareClassMatchesInsideTheViewport)
{
  // The software class's clip flags cut u and v without perspective
  // weighting, and its rasterizer maps them affinely in screen space too, so
  // a clipped perspective mesh shows no seam either.
  for (bool perspective : {false, true}) {
    SCOPED_TRACE(perspective);
    int inside = 0, outside = 0;
    compare(true, perspective, &inside, &outside);
    EXPECT_LE(inside, kBoundaryPixels);
    EXPECT_EQ(outside, 0);
  }
}

} // namespace
