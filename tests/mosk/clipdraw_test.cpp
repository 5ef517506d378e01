// Clipped drawing: outcodes, rejection, the clippers of every mode, meshes,
// batching and lines, all seen through the draw hooks.
#include "mosk/cmn/print.h"
#include "mosk/pc/clipdraw.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Prim {
  char kind; // 't' triangle, 'q' quad, 'm' triangle mesh, 'l' line
  std::vector<PloxenVertex> v;
};

std::vector<Prim> g_prims;
std::vector<std::string> g_alerts;

void hookTri(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c) { g_prims.push_back({'t', {*a, *b, *c}}); }
void hookQuad(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c, PloxenVertex *d)
{
  g_prims.push_back({'q', {*a, *b, *c, *d}});
}
void hookTriMesh(int32_t count, PloxenVertex *v, const uint32_t *idx)
{
  Prim p{'m', {}};
  for (int32_t i = 0; i < count * 3; ++i)
    p.v.push_back(v[idx[i]]);
  g_prims.push_back(p);
}
void hookLine(PloxenVertex *a, PloxenVertex *b) { g_prims.push_back({'l', {*a, *b}}); }

int captureAlert(int channel, const char *text)
{
  if (channel == PRINT_CH_ALERT)
    g_alerts.emplace_back(text);
  return 1;
}

PloxenVertex V(float x, float y, float w = 0.5f, uint32_t colour = 0xFFFFFFFF, float u = 0, float v = 0, float z = 0.5f)
{
  return PloxenVertex{x, y, z, w, colour, 0, u, v};
}

class ClipDraw : public testing::Test {
protected:
  void SetUp() override
  {
    CLIP_reset();
    CLIP_setviewport(0, 0, 640, 480, 1.0f, 1.0f / 16000);
    CLIP_setmode(0);
    static const ClipDrawHooks hooks{hookQuad, nullptr, hookTri, hookTriMesh, hookLine};
    CLIP_sethooks(&hooks);
    g_prims.clear();
  }
  void TearDown() override { CLIP_reset(); }
};

bool inside(const PloxenVertex &v)
{
  return v.x >= 0 && v.x <= 640 && v.y >= 0 && v.y <= 480 && v.w <= 1.0f;
}

TEST_F(ClipDraw, Outcodes)
{
  struct Case {
    PloxenVertex v;
    int code;
  } cases[] = {
      {V(320, 240), 0},
      {V(-1, 240), CLIP_LEFT},
      {V(641, 240), CLIP_RIGHT},
      {V(320, -1), CLIP_ABOVE},
      {V(320, 481), CLIP_BELOW},
      {V(-5, 500), CLIP_LEFT | CLIP_BELOW},
      {V(320, 240, 2.0f), CLIP_NEAR},
      {V(320, 240, 0.5f, 0, 0, 0, 1.0f), CLIP_FAR},
      {V(320, 240, -0.5f), 0x3D}, // behind the eye: edge bits inverted, near set
      {V(-1, 240, -0.5f), CLIP_NEAR | CLIP_RIGHT | CLIP_ABOVE | CLIP_BELOW},
      {V(640, 480), 0}, // the right and bottom edges are inside
  };
  for (const Case &c : cases) {
    uint8_t out = 0xFF;
    EXPECT_EQ(CLIP_outcode(&c.v, &out), c.code) << c.v.x << "," << c.v.y << " w " << c.v.w;
    EXPECT_EQ(out, c.code);
  }
  PloxenVertex behind = V(320, 240, 0.5f, 0, 0, 0, -0.1f);
  EXPECT_EQ(CLIP_outcodez(&behind, nullptr), CLIP_NEAR);
  EXPECT_EQ(CLIP_outcodenear(&behind, nullptr), CLIP_NEAR);
  PloxenVertex far = V(-3, 240, 0.5f, 0, 0, 0, 1.0f);
  EXPECT_EQ(CLIP_outcodez(&far, nullptr), CLIP_FAR | CLIP_LEFT);
  EXPECT_EQ(CLIP_outcodexy(&far, nullptr), CLIP_LEFT);
  EXPECT_EQ(CLIP_outcodenear(&far, nullptr), 0);
}

// Triangles and quads: what reaches the driver, primitive by primitive.
TEST_F(ClipDraw, TrianglesAndQuads)
{
  struct Case {
    const char *name;
    std::vector<PloxenVertex> v;
    std::string kinds; // the primitives drawn, in order
    std::vector<int> counts; // vertices of each
  } cases[] = {
      {"inside", {V(10, 10), V(100, 10), V(10, 100)}, "t", {3}},
      {"one left two right", {V(-10, 100), V(700, 50), V(700, 200)}, "m", {6}},
      {"all below", {V(10, 500), V(100, 500), V(10, 600)}, "", {}},
      {"all left", {V(-10, 10), V(-100, 10), V(-10, 100)}, "", {}},
      {"both x edges", {V(-50, 100), V(700, 100), V(320, 300)}, "m", {9}},
      {"quad inside", {V(10, 10), V(100, 10), V(100, 100), V(10, 100)}, "q", {4}},
      {"quad over the left edge", {V(-10, 10), V(100, 10), V(100, 100), V(-10, 100)}, "mm", {6, 3}},
      {"quad with one clipped half", {V(10, 10), V(700, 10), V(100, 100), V(10, 100)}, "mt", {6, 3}},
      {"quad wholly right", {V(700, 10), V(800, 10), V(800, 100), V(700, 100)}, "", {}},
  };
  for (const Case &c : cases) {
    g_prims.clear();
    std::vector<PloxenVertex> v = c.v;
    if (v.size() == 3)
      CLIP_drawtri(&v[0], &v[1], &v[2]);
    else
      CLIP_drawquad(&v[0], &v[1], &v[2], &v[3]);
    std::string kinds;
    for (const Prim &p : g_prims)
      kinds += p.kind;
    EXPECT_EQ(kinds, c.kinds) << c.name;
    for (size_t i = 0; i < g_prims.size() && i < c.counts.size(); ++i) {
      EXPECT_EQ(int(g_prims[i].v.size()), c.counts[i]) << c.name << " " << i;
      for (const PloxenVertex &p : g_prims[i].v)
        EXPECT_TRUE(inside(p)) << c.name << " " << p.x << "," << p.y;
    }
  }
  // The first half (A, B, C) reaches the driver before (A, C, D).
  PloxenVertex q[4] = {V(-10, 10), V(100, 10), V(100, 100), V(-10, 100)};
  g_prims.clear();
  CLIP_drawquad(&q[0], &q[1], &q[2], &q[3]);
  ASSERT_EQ(g_prims.size(), 2u);
  bool hasB = false;
  for (const PloxenVertex &p : g_prims[0].v)
    hasB = hasB || (p.x == 100 && p.y == 10);
  EXPECT_TRUE(hasB);
}

// A near cut of a triangle with one vertex behind the near limit: a quad as
// a fan of two whose first vertex is the last input, z recomputed from w so
// that the cut vertices lie at depth 0, u and v perspective-weighted.
TEST_F(ClipDraw, NearCutFan)
{
  CLIP_setflags(1);
  PloxenVertex v[3] = {V(100, 100, 2.0f, 0xFFFFFFFF, 0, 0), V(200, 100, 0.5f, 0xFFFFFFFF, 1, 0),
                       V(100, 200, 0.5f, 0xFFFFFFFF, 0, 1)};
  CLIP_drawtri(&v[0], &v[1], &v[2]);
  ASSERT_EQ(g_prims.size(), 1u);
  const Prim &p = g_prims[0];
  ASSERT_EQ(p.v.size(), 6u); // two triangles
  EXPECT_EQ(p.v[0].x, 100);
  EXPECT_EQ(p.v[0].y, 200); // the last input leads the fan
  EXPECT_EQ(p.v[3].x, p.v[0].x);
  int atnear = 0;
  for (const PloxenVertex &q : p.v) {
    EXPECT_LE(q.w, 1.0f);
    if (q.w == 1.0f) {
      ++atnear;
      EXPECT_NEAR(q.z, 0.0f, 1e-6f);
      // t = (2 - 1) / (2 - 0.5) = 2/3 along the edge from the cut vertex.
      EXPECT_NEAR(q.u + q.v, 2.0f / 3 * 0.5f / 1.0f, 1e-5f);
    } else {
      EXPECT_NEAR(q.z, (2.0f - 1.0f) / (16000.0f - 1.0f), 1e-6f);
    }
  }
  EXPECT_EQ(atnear, 3); // two cut vertices, one shared by both triangles

  // With the software rasterizer marked, u and v are cut in screen space.
  CLIP_setflags(0x10001);
  g_prims.clear();
  CLIP_drawtri(&v[0], &v[1], &v[2]);
  ASSERT_EQ(g_prims.size(), 1u);
  for (const PloxenVertex &q : g_prims[0].v) {
    if (q.w == 1.0f) {
      EXPECT_NEAR(q.u + q.v, 2.0f / 3, 1e-5f);
    }
  }
}

// Colours of created vertices, by mode: a cut halfway along an edge.
TEST_F(ClipDraw, ColourOfCutVerticesByMode)
{
  struct Case {
    int mode;
    uint32_t a, b, expected;
  } cases[] = {
      {0, 0xFF000000, 0x00FFFFFF, 0xFF000000},
      {3, 0xFF000000, 0x00FFFFFF, 0x807F7F7F},
      {2, 0x00000000, 0x12FFFFFF, 0xFF7F7F7F}, // opaque grey whatever the alpha
      {4, 0xFF123456, 0x00FFFFFF, 0x80123456},
      {6, 0xFF1234FF, 0x00000000, 0x80808080},
  };
  for (const Case &c : cases) {
    CLIP_setmode(c.mode);
    g_prims.clear();
    // The edge from the third vertex to the first crosses the left edge
    // halfway, at (0, 150).
    PloxenVertex v[3] = {V(-100, 100, 0.5f, c.b), V(100, 100, 0.5f, c.a), V(100, 200, 0.5f, c.a)};
    CLIP_drawtri(&v[0], &v[1], &v[2]);
    ASSERT_EQ(g_prims.size(), 1u) << c.mode;
    bool found = false;
    for (const PloxenVertex &q : g_prims[0].v)
      if (q.x == 0 && q.y == 150) {
        found = true;
        EXPECT_EQ(q.colour, c.expected) << "mode " << c.mode;
        EXPECT_EQ(q.colour2, 0u);
      }
    EXPECT_TRUE(found) << c.mode;
  }
}

TEST_F(ClipDraw, NearOnlyModeAndUnsupportedModes)
{
  CLIP_setmode(5);
  PloxenVertex edge[3] = {V(-10, 100), V(100, 100), V(100, 200)};
  CLIP_drawtri(&edge[0], &edge[1], &edge[2]);
  ASSERT_EQ(g_prims.size(), 1u);
  EXPECT_EQ(g_prims[0].kind, 't'); // a screen edge alone does not clip

  // Behind the near limit, the rest wholly above the top: cut, then dropped.
  g_prims.clear();
  PloxenVertex above[3] = {V(100, -10, 2.0f), V(200, -10, 0.5f), V(100, -20, 0.5f)};
  PloxenVertex *p[3] = {&above[0], &above[1], &above[2]};
  uint8_t codes[3] = {CLIP_NEAR | CLIP_ABOVE, CLIP_ABOVE, CLIP_ABOVE};
  EXPECT_EQ(CLIP_clippoly(p, codes, CLIP_NEAR, 3), 0);
  EXPECT_TRUE(g_prims.empty());
  // A near cut inside the screen is drawn, u and v restored after the cut.
  PloxenVertex in[3] = {V(100, 100, 2.0f, 0, 0.5f, 0.5f), V(200, 100, 0.5f, 0, 0.5f, 0.5f),
                        V(100, 200, 0.5f, 0, 0.5f, 0.5f)};
  CLIP_drawtri(&in[0], &in[1], &in[2]);
  ASSERT_EQ(g_prims.size(), 1u);
  for (const PloxenVertex &q : g_prims[0].v)
    EXPECT_NEAR(q.u, 0.5f, 1e-6f);

  g_alerts.clear();
  PRINT_adddevice(3, "capture", captureAlert);
  PRINT_setdevice(3, 1);
  for (int mode : {1, 7}) {
    CLIP_setmode(mode);
    g_prims.clear();
    CLIP_drawtri(&edge[0], &edge[1], &edge[2]);
    EXPECT_TRUE(g_prims.empty());
    CLIP_drawtri(&edge[0], &edge[1], &edge[2]);
  }
  PRINT_setdevice(3, 0);
  ASSERT_EQ(g_alerts.size(), 4u); // once per triangle
  EXPECT_EQ(g_alerts[0], "[MOSKGRAPH] unsupported clip mode selected\n");
}

TEST_F(ClipDraw, SuppliedOutcodesAreChecked)
{
  tavotest::ErrorRecorder errors;
  PloxenVertex v[3] = {V(-10, 100), V(100, 100), V(100, 200)};
  PloxenVertex *p[3] = {&v[0], &v[1], &v[2]};
  uint8_t codes[3] = {CLIP_LEFT, CLIP_BELOW, 0};
  EXPECT_EQ(CLIP_clippoly(p, codes, CLIP_LEFT, 3), 0);
  ASSERT_EQ(errors.count(), 1u);
  EXPECT_TRUE(errors.has(" Vertex 1: debug and supplied flags do not match!\n debug flags: 0 != supplied flags: 8\n"));
}

// Meshes take the caller's outcodes; the batching draws send unclipped
// triangles in groups of up to 666 and flush before clipping.
TEST_F(ClipDraw, MeshesStripsAndBatches)
{
  std::vector<PloxenVertex> v = {V(10, 10), V(100, 10), V(10, 100), V(100, 100), V(-50, 50), V(20, 600)};
  std::vector<uint8_t> codes;
  for (const PloxenVertex &q : v)
    codes.push_back(CLIP_outcode(&q, nullptr));

  const uint32_t tris[] = {0, 1, 2, 4, 0, 2, 5, 5, 5};
  CLIP_drawtrimesh(3, v.data(), tris, codes.data());
  std::string kinds;
  for (const Prim &p : g_prims)
    kinds += p.kind;
  EXPECT_EQ(kinds, "tm");

  g_prims.clear();
  const uint32_t strip[] = {0, 1, 2, 3};
  CLIP_drawtristrip(2, v.data(), strip, codes.data());
  ASSERT_EQ(g_prims.size(), 2u);
  EXPECT_EQ(g_prims[1].v[0].x, v[3].x); // odd triangles run k+2, k+1, k
  EXPECT_EQ(g_prims[1].v[2].x, v[1].x);
  g_prims.clear();
  CLIP_drawtristrip(0, v.data(), strip, codes.data());
  EXPECT_TRUE(g_prims.empty());

  // 700 inside triangles, one clipped one, 10 more: 666, the clipped one
  // (only more than 200 waiting are drawn first), then the other 44.
  std::vector<uint32_t> many;
  for (int i = 0; i < 700; ++i)
    many.insert(many.end(), {0, 1, 2});
  many.insert(many.end(), {4, 0, 2});
  for (int i = 0; i < 10; ++i)
    many.insert(many.end(), {0, 1, 2});
  g_prims.clear();
  CLIP_drawtrimeshbatched(711, v.data(), many.data(), codes.data());
  std::vector<size_t> sizes;
  for (const Prim &p : g_prims)
    sizes.push_back(p.v.size());
  EXPECT_EQ(sizes, (std::vector<size_t>{666 * 3, 6, 44 * 3}));

  // Quads: whole ones at once; waiting triangles flushed only above 4.
  const uint32_t quads[] = {0, 1, 3, 2, 4, 0, 2, 2, 4, 0, 2, 2};
  g_prims.clear();
  CLIP_drawquadmeshbatched(3, v.data(), quads, codes.data());
  kinds.clear();
  for (const Prim &p : g_prims)
    kinds += p.kind;
  // The whole quad at once, then the clipped half of the second.
  ASSERT_GE(kinds.size(), 2u);
  EXPECT_EQ(kinds.substr(0, 2), "qm");

  g_prims.clear();
  CLIP_drawquadmesh(1, v.data(), quads, codes.data());
  ASSERT_EQ(g_prims.size(), 1u);
  EXPECT_EQ(g_prims[0].kind, 'q');
}

TEST_F(ClipDraw, Lines)
{
  struct Case {
    PloxenVertex a, b;
    bool drawn;
    float ax, ay, bx, by;
  } cases[] = {
      {V(10, 10), V(100, 100), true, 10, 10, 100, 100},
      {V(-100, 100), V(100, 100), true, 0, 100, 100, 100},
      {V(100, 100), V(100, 600), true, 100, 100, 100, 480},
      {V(-100, -100), V(100, 100), true, 0, 0, 100, 100},
      {V(-100, 10), V(10, -100), false, 0, 0, 0, 0},
      {V(100, 100, 2.0f), V(100, 200, 0.5f), true, 100, 100 + 100 * (1.0f / 1.5f), 100, 200},
  };
  for (const Case &c : cases) {
    g_prims.clear();
    PloxenVertex a = c.a, b = c.b;
    CLIP_drawline(&a, &b, CLIP_outcode(&a, nullptr), CLIP_outcode(&b, nullptr));
    ASSERT_EQ(g_prims.size(), c.drawn ? 1u : 0u) << c.a.x << "," << c.a.y;
    if (!c.drawn)
      continue;
    EXPECT_NEAR(g_prims[0].v[0].x, c.ax, 1e-3f);
    EXPECT_NEAR(g_prims[0].v[0].y, c.ay, 1e-3f);
    EXPECT_NEAR(g_prims[0].v[1].x, c.bx, 1e-3f);
    EXPECT_NEAR(g_prims[0].v[1].y, c.by, 1e-3f);
  }
  // The line list skips lines whose ends share an outcode bit.
  std::vector<PloxenVertex> v = {V(10, 10), V(100, 100), V(-10, 10), V(-20, 30)};
  std::vector<uint8_t> codes;
  for (const PloxenVertex &q : v)
    codes.push_back(CLIP_outcode(&q, nullptr));
  const uint32_t lines[] = {0, 1, 2, 3, 1, 2};
  g_prims.clear();
  CLIP_drawlinelist(3, v.data(), lines, codes.data());
  EXPECT_EQ(g_prims.size(), 2u);
}

} // namespace
