// Drawing against the recording driver: the hardware batch and depth tree,
// the software face list with an attached object, and the draw queue.
#include "tests/t3d/t3d_fixture.h"

#include <cmath>

using namespace t3t;

namespace {

class Draw : public Engine {
protected:
  // The camera 300 units before the origin, looking along +z.
  void back()
  {
    T3D_selectCamera(0);
    T3D_setCameraPosition(0, 0, -300);
    T3D_setCameraAngles(0, 0, 0);
    T3D_setCameraViewport(640, 480, 0, 0);
    T3D_setCameraFov(0.6f);
    T3D_beginFrame();
    rec.states.clear();
    rec.tris.clear();
  }
  // The red byte of each drawn triangle's first corner.
  std::vector<int> reds() const
  {
    std::vector<int> r;
    for (size_t i = 0; i < rec.tris.size(); i += 3)
      r.push_back(int(rec.tris[i].colour >> 16 & 255));
    return r;
  }
};

TEST_F(Draw, TranslucentFacesFarthestFirstAndNotFromBehind)
{
  bindRecorder(false);
  load(T3W_quads());
  T3D_setObjectPosition(0, 0, 0);
  back();
  T3D_drawObject(nullptr);
  // Quads at z -60 (red), 0 (green), 60 (blue): blue, green, red.
  const std::vector<int> r = reds();
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0], 120);
  EXPECT_EQ(r[1], 120);
  EXPECT_EQ(r[4], 250);
  EXPECT_EQ(r[5], 250);
  EXPECT_EQ(rec.tris[0].colour >> 8 & 255, 120u); // blue's green
  T3D_setObjectRotation(0, 3.14159265f, 0);
  rec.tris.clear();
  T3D_drawObject(nullptr);
  EXPECT_TRUE(rec.tris.empty());
}

TEST_F(Draw, AttachedObjectDrawnOnceAtItsDepth)
{
  bindRecorder(true);
  const int guest = load(T3W_guest());
  T3D_setObjectPosition(0, 0, 0);
  const int host = load(T3W_host());
  T3D_setObjectPosition(0, 0, 0);
  T3D_attachObject(guest);
  back();
  T3D_drawObject(nullptr);
  // Far plate (red 90), the guest's front face, the near plate (red 220).
  const std::vector<int> r = reds();
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0], 90);
  EXPECT_EQ(r[1], 90);
  EXPECT_NE(r[2], 90);
  EXPECT_NE(r[2], 220);
  EXPECT_EQ(r[4], 220);
  EXPECT_EQ(T3D_getObject(), T3D_getObjectBySlot(host));
  EXPECT_EQ(T3D_getObject()->attached, nullptr);
  rec.tris.clear();
  T3D_drawObject(nullptr);
  EXPECT_EQ(rec.tris.size(), 4u * 3); // the plates alone
}

TEST_F(Draw, InterleavedTexturesDrawAsTwoRuns)
{
  bindRecorder(false);
  T3wModel m = T3W_many(1);
  m.materials = {{"ta", 0xFFFFFF, 0x80, {1, 1, 1}}, {"tb", 0xFFFFFF, 0x80, {1, 1, 1}}};
  T3wElement e;
  e.name = "strip";
  for (int i = 0; i < 4; i++) {
    T3wFace f = m.elements[0].faces[i % 2];
    f.material = i % 2;
    e.faces.push_back(f);
  }
  m.elements = {e};
  load(m);
  T3D_setObjectPosition(0, 0, 0);
  T3D_SlotDesc a{0x1000, 64, 64, 7, 0, 32, 32, 0, 0, 0, 0}, b{0x2000, 64, 64, 7, 0, 32, 32, 32, 0, 0, 0};
  T3D_setMaterialSlot("ta", &a);
  T3D_setMaterialSlot("tb", &b);
  back();
  T3D_resetDrawCounts();
  T3D_drawObject(nullptr);
  EXPECT_EQ(T3D_drawCounts().textureSelects, 2);
  EXPECT_EQ(rec.tris.size(), 12u);
}

TEST_F(Draw, TheQueueHolds128AndSkipsNegativeDepths)
{
  bindRecorder(false);
  load(T3W_guest());
  T3D_queueObject(-1);
  T3D_queueObject(std::nanf(""));
  for (int i = 0; i < 130; i++)
    T3D_queueObject(float(i));
  EXPECT_EQ(T3D_queueCount(), 128);
  T3D_clearQueue();
  EXPECT_EQ(T3D_queueCount(), 0);
}

TEST_F(Draw, SoftwareQueueDrawsFarToNear)
{
  bindRecorder(true);
  const int a = load(T3W_guest());
  T3D_setObjectPosition(0, 0, 0);
  const int b = load(T3W_guest());
  T3D_setObjectPosition(0, 0, 100);
  back();
  T3D_selectObject(a);
  T3D_queueObject(1.0f / 300); // near: larger depth values
  T3D_selectObject(b);
  T3D_queueObject(1.0f / 400);
  T3D_flushQueue();
  ASSERT_EQ(rec.tris.size(), 12u);
  EXPECT_GT(rec.tris[0].w, 0);
  EXPECT_LT(rec.tris[0].w, rec.tris[6].w); // the far guest first
  EXPECT_EQ(T3D_getObjectSlot(), b);
}

TEST_F(Draw, GlobalAlphaGoesIntoTheCorners)
{
  bindRecorder(false);
  load(T3W_guest());
  T3D_setObjectPosition(0, 0, 0);
  back();
  T3D_setAlpha(129);
  T3D_drawObject(nullptr);
  ASSERT_FALSE(rec.tris.empty());
  EXPECT_EQ(rec.tris[0].colour >> 24, 128u);
}

} // namespace

namespace {

class Batch : public t3t::Engine {};

// Three objects of 30,000 triangles through the queue's one batch: more than
// its 16-bit triangle numbers hold, so it is flushed on the way.
TEST_F(Batch, MoreThan65535TrianglesAllReachTheDriver)
{
  t3t::bindRecorder(false);
  T3wModel m = T3W_many(1);
  T3wElement &e = m.elements[0];
  const T3wFace f = e.faces[0];
  e.faces.assign(30000, f);
  int slots[3];
  for (int &s : slots) {
    s = t3t::load(m);
    T3D_setObjectPosition(0, 0, 0);
  }
  T3D_selectCamera(0);
  T3D_setCameraPosition(0, 0, -300);
  T3D_setCameraViewport(640, 480, 0, 0);
  T3D_beginFrame();
  t3t::rec.tris.clear();
  for (int s : slots) {
    T3D_selectObject(s);
    T3D_queueObject(1);
  }
  T3D_flushQueue();
  EXPECT_EQ(t3t::rec.tris.size(), size_t(3 * 30000 * 3));
}

// 2D quads: the corners' order and w, and an 8-bit fill turned into a palette index.
TEST_F(Batch, QuadsIn2D)
{
  t3t::bindRecorder(false);
  T3D_setViewport(0, 0, 640, 480);
  struct Case {
    float z, w;
  } cases[] = {{0, 1}, {0.5f, 1.0f / 8000}};
  for (const Case &c : cases) {
    t3t::rec.quads.clear();
    T3D_fillRect2D(10, 20, c.z, 30, 40, 0xFF112233);
    ASSERT_EQ(t3t::rec.quads.size(), 4u);
    const PloxenVertex *q = t3t::rec.quads.data();
    EXPECT_FLOAT_EQ(q[0].x, 10);
    EXPECT_FLOAT_EQ(q[1].y, 60);
    EXPECT_FLOAT_EQ(q[2].x, 40);
    EXPECT_FLOAT_EQ(q[3].y, 20);
    EXPECT_FLOAT_EQ(q[0].w, c.w);
    EXPECT_EQ(q[0].colour, 0xFF112233u);
  }
  uint32_t bits = 0x3F7FFF00u;
  float z;
  std::memcpy(&z, &bits, 4);
  t3t::rec.quads.clear();
  T3D_fillRect2D(0, 0, z, 1, 1, 0xFF000000);
  uint32_t w;
  std::memcpy(&w, &t3t::rec.quads[0].w, 4);
  EXPECT_EQ(w, 0x37800080u);
  // 8 bits: a translucent colour takes index 254.
  t3t::bindRecorder(true);
  T3D_setViewport(0, 0, 640, 480);
  t3t::rec.quads.clear();
  T3D_fillRect2D(0, 0, 0, 5, 5, 0x80FFFFFF);
  EXPECT_EQ(t3t::rec.quads[3].colour & 255, 254u);
}

} // namespace
