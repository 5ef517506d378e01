// The goals and the net cloth on the built models: the cloth's links and
// seams, the goal mouth of the frame models, a shot into the net moving the
// nearest free vertices and the net settling back, the far goal mirrored,
// the ground stop, the replay bytes, the frame's step limit, and no NaN
// from two linked vertices in one place.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "mosk/pc/filesys.h"
#include "mosk/pc/thread.h"
#include "pc/source/match/event.h"
#include "pc/source/rm/rmgoals.h"
#include "pc/source/rm/rmmisc.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/tm.h"
#include "tests/rm/rm_fixture.h"
#include "tests/support/test_support.h"

using namespace rmt;

namespace {

std::vector<uint8_t> built(const std::string &path)
{
  std::ifstream in(tavotest::build_dir() + "/game/data/" + path, std::ios::binary);
  std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_GT(b.size(), 8u) << path;
  if (b.size() > 8 && !std::memcmp(&b[b.size() - 8], "\0cRC", 4))
    b.resize(b.size() - 8);
  return b;
}

constexpr float kLine = 2832.0f;

class Goals : public Renderer {
protected:
  void SetUp() override
  {
    Renderer::SetUp();
    open(false);
    const char *names[][2] = {{"13", "enviro/net.t3d"},           {"14", "enviro/netcube.t3d"},
                              {"15", "enviro/netshadow.fsh"},     {"16", "enviro/netshadow.tpl"},
                              {"17", "enviro/pcgoalf.t3d"},       {"18", "enviro/pcgoall.t3d"},
                              {"19", "enviro/pcgoalr.t3d"},       {"33", "enviro/misc16.fsh"},
                              {"34", "enviro/misc16.tpl"}};
    for (const auto &n : names)
      files.push_back(std::make_unique<LoadedFile>(std::atoi(n[0]), built(n[1])));
    Render_state()->goalPoint[0][2] = -kLine;
    Render_state()->goalPoint[1][2] = kLine;
    Event_reset();
    Misc_open();
    Goals_open();
    Goals_animate(0); // the settle at open
  }
  void TearDown() override
  {
    Goals_close();
    files.clear();
    Renderer::TearDown();
  }
  std::vector<std::unique_ptr<LoadedFile>> files;
  static NetCloth &cloth() { return *Cloth_get(); }
  static std::vector<float> positions()
  {
    std::vector<float> p;
    for (int v = 0; v < CLOTH_VERTICES; v++)
      for (int k = 0; k < 3; k++)
        p.push_back(cloth().positions[v].p1[k]);
    return p;
  }
  // The event 60 payload of a ball at (x, y, z) moving at v (pitch units a tick).
  static void shot(float x, float y, float z, const float v[3])
  {
    const int32_t payload[7] = {int32_t(v[0] * 65536), int32_t(v[1] * 65536), int32_t(v[2] * 65536),
                                int32_t(x * 65536),    int32_t(y * 65536),    int32_t(z * 65536), 3};
    Goals_onBallInNet(60, payload);
  }
  // The vertices that took the ball's velocity.
  static std::set<int> moving(const float v[3])
  {
    std::set<int> m;
    for (int i = 0; i < CLOTH_VERTICES; i++) {
      const float *s = cloth().vertices[i].velocity;
      if (s[0] == v[0] && s[1] == v[1] && s[2] == v[2])
        m.insert(i);
    }
    return m;
  }
};

TEST_F(Goals, ClothLinksAndSeamsAndTheGoalMouth)
{
  const NetCloth &c = cloth();
  EXPECT_EQ(c.vertexCount, CLOTH_VERTICES);
  std::set<int> merged;
  for (int col = 5; col < 9; col++) {
    merged.insert(Cloth_index(4, col));
    merged.insert(Cloth_index(16, col));
  }
  for (int v = 0; v < CLOTH_VERTICES; v++) {
    const ClothLinks &l = c.links[v];
    if (merged.count(v)) {
      EXPECT_EQ(l.count, 0) << v;
      continue;
    }
    EXPECT_GE(l.count, 2) << v;
    EXPECT_LE(l.count, 4) << v;
    for (int n = 0; n < l.count; n++) {
      EXPECT_FALSE(merged.count(l.neighbour[n])) << v << " links to a merged vertex";
      const float *a = c.startPoints[v].p1, *b = c.startPoints[l.neighbour[n]].p1;
      const float d = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
      EXPECT_GE(d, 10.0f) << v << "-" << l.neighbour[n];
      EXPECT_LE(d, 60.0f) << v << "-" << l.neighbour[n];
    }
  }
  const T3D_Object *net = T3D_getObjectBySlot(Goals_netSlot(0));
  ASSERT_NE(net, nullptr);
  for (int e = 0; e < net->elementCount; e++)
    for (int f = 0; f < net->elements[e].faceCount; f++)
      for (const auto &corner : net->elements[e].faces[f].c)
        ASSERT_FALSE(merged.count(corner.index)) << "a face uses merged vertex " << corner.index;
  // The mouth between the posts' inner faces and under the bar.
  const T3D_Object *front = T3D_getObjectBySlot(Goals_frameSlot(0, 0));
  ASSERT_NE(front, nullptr);
  float inner = 1e9f, bar = 1e9f;
  for (int v = 0; v < front->vertexCount; v++) {
    const float *p = front->vertices[v].p1;
    if (p[0] > 0)
      inner = std::fmin(inner, p[0]);
    if (p[1] > 100) // the bar's underside
      bar = std::fmin(bar, p[1]);
  }
  EXPECT_NEAR(2 * inner, 456.0f, 2.0f);
  EXPECT_NEAR(bar, 152.0f, 2.0f);
  // Pins: the posts, the bar and the ground edge are fixed.
  for (int i : {0, 20})
    for (int j = 0; j < 5; j++)
      EXPECT_EQ(c.vertices[Cloth_index(i, j)].pin, 1) << i << "," << j;
  for (int i = 4; i <= 16; i++) {
    EXPECT_EQ(c.vertices[Cloth_index(i, 0)].pin, 1);
    EXPECT_EQ(c.vertices[Cloth_index(i, 8)].pin, 1);
  }
}

TEST_F(Goals, AShotMovesTheSixNearestAndTheNetSettlesBack)
{
  const std::vector<float> before = positions();
  const float v[3] = {0, 0, 6};
  shot(30, 60, kLine + 150, v);
  const std::set<int> pushed = moving(v);
  EXPECT_EQ(pushed.size(), size_t(CLOTH_PUSHED));
  for (int p : pushed)
    EXPECT_NE(cloth().vertices[p].pin, 1);
  float farthest = 0;
  bool back = false;
  for (int frame = 0; frame < 300; frame++) {
    Goals_animate(2);
    const std::vector<float> now = positions();
    float worst = 0;
    for (int vtx = 0; vtx < CLOTH_VERTICES; vtx++) {
      float d2 = 0, r2 = 0;
      for (int k = 0; k < 3; k++) {
        const float x = now[size_t(vtx * 3 + k)];
        ASSERT_TRUE(std::isfinite(x)) << "vertex " << vtx << " frame " << frame;
        const float ds = x - cloth().startPoints[vtx].p1[k], db = x - before[size_t(vtx * 3 + k)];
        d2 += ds * ds;
        r2 += db * db;
      }
      farthest = std::fmax(farthest, std::sqrt(d2));
      worst = std::fmax(worst, std::sqrt(r2));
    }
    if (frame > 10 && worst <= 2.0f)
      back = true;
  }
  EXPECT_LE(farthest, 250.0f);
  EXPECT_TRUE(back) << "the net is back within 2 units of its place in 300 frames";
}

TEST_F(Goals, TheFarGoalMovesTheSameClothMirrored)
{
  const float v[3] = {2, 0, 5}, mirrored[3] = {-2, 0, -5};
  shot(-70, 50, kLine + 120, v);
  const std::set<int> near = moving(v);
  Cloth_reset();
  shot(70, 50, -(kLine + 120), mirrored);
  EXPECT_EQ(moving(v), near) << "the same vertices take the same velocity";
  EXPECT_EQ(near.size(), size_t(CLOTH_PUSHED));
}

TEST_F(Goals, GroundStopReplayBytesAndTheStepLimit)
{
  // Pushed hard downwards: the vertices stop on the ground.
  const float down[3] = {0, -80, 0};
  shot(0, 20, kLine + 200, down);
  const std::set<int> pushed = moving(down);
  ASSERT_FALSE(pushed.empty());
  Cloth_step(0);
  for (int p : pushed) {
    EXPECT_GE(cloth().positions[p].p1[1], 0.0f);
    if (cloth().positions[p].p1[1] == 0.0f) {
      EXPECT_EQ(cloth().vertices[p].velocity[1], 0.0f);
    }
  }
  // The replay bytes rebuild every position within one byte step.
  for (int i = 0; i < 5; i++)
    Cloth_step(0);
  uint8_t bytes[CLOTH_REPLAY_BYTES];
  Cloth_copyState(bytes);
  for (int vtx = 0; vtx < CLOTH_VERTICES; vtx++)
    for (int k = 0; k < 3; k++) {
      const float rebuilt = cloth().startPoints[vtx].p1[k] - float(int8_t(bytes[vtx * 3 + k])) * CLOTH_BYTE_STEP;
      ASSERT_NEAR(rebuilt, cloth().positions[vtx].p1[k], CLOTH_BYTE_STEP) << vtx << " axis " << k;
    }
  // A slow frame of 20 ticks runs 11 steps; none once the hit's time is over.
  EXPECT_EQ(Goals_animate(20), CLOTH_MAX_STEPS);
  EXPECT_EQ(Goals_animate(3), 3);
}

TEST_F(Goals, TwoLinkedVerticesInOnePlaceGiveNoNaN)
{
  NetCloth &c = cloth();
  const int a = Cloth_index(10, 3), b = Cloth_index(10, 4);
  for (int k = 0; k < 3; k++) {
    c.positions[b].p1[k] = c.positions[a].p1[k];
    c.startPoints[b].p1[k] = c.positions[a].p1[k]; // and at rest on its start point
  }
  for (int i = 0; i < 50; i++)
    Cloth_step(0);
  for (int v = 0; v < CLOTH_VERTICES; v++)
    for (int k = 0; k < 3; k++)
      ASSERT_TRUE(std::isfinite(c.positions[v].p1[k])) << v;
}

} // namespace
