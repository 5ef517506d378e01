// The waving emblem: its mesh from the built model, where it rests, how it
// slides back and fades on the main menu and comes forward on leaving it,
// the frame cap of its moves, and the wave's random walk and depths.
#include "pc/source/fe/feemblem.h"

#include "pc/source/fe/dispcoord.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/fe3d.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3dlight.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/tm.h"
#include "tests/support/test_support.h"

#include "mosk/cmn/mem.h"
#include "mosk/cmn/random.h"
#include "mosk/pc/clipdraw.h"
#include "mosk/pc/dyntexture.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/ploxen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

void registerData(const char *name)
{
  const std::vector<uint8_t> bytes =
      tavotest::read_file(tavotest::build_dir() + "/game/data/cmn/fet3d/" + name);
  ASSERT_FALSE(bytes.empty()) << name;
  void *copy = MEM_alloc("test emblem", int32_t(bytes.size()), MEM_defaultflags);
  std::memcpy(copy, bytes.data(), bytes.size());
  HIFILEregister(name, copy, int32_t(bytes.size()));
}

PloxenAbout g_about{};
uint32_t g_caps[13] = {};
const PloxenAbout *about() { return &g_about; }
uintptr_t g_handle = 0;
uintptr_t talloc(int32_t, int32_t, int32_t, int32_t, int32_t) { return ++g_handle; }

// The driver's states and the triangles it is sent.
intptr_t g_states[PLOXEN_STATE_COUNT];
int32_t setstate(int32_t st, intptr_t v)
{
  g_states[st] = v;
  return 1;
}
intptr_t getstate(int32_t st) { return g_states[st]; }
std::vector<PloxenVertex> g_tris;
void tri(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c)
{
  for (PloxenVertex *v : {a, b, c})
    g_tris.push_back(*v);
}

uint32_t gTick;
uint32_t ticks() { return gTick; }
const char *gScreen = "SC03";

class Emblem : public testing::Test {
protected:
  void SetUp() override
  {
    FILESYS_init(0, 0, 0);
    HIFILEinit();
    DISPOBJsetMappingSize(640, 480);
    std::fill(std::begin(g_caps), std::end(g_caps), 1u);
    g_about = PloxenAbout{};
    g_about.nformats = 12;
    g_about.formatcaps = g_caps;
    PLOXEN_entries = PloxenEntryTable{};
    PLOXEN_entries.about = about;
    PLOXEN_entries.talloc = talloc;
    PLOXEN_entries.setstate = setstate;
    PLOXEN_entries.getstate = getstate;
    std::fill(std::begin(g_states), std::end(g_states), 0);
    g_tris.clear();
    T3D_openEngine();
    T3D_useDriver(0, 640, 480, 16);
    TM_init(100, 512, 0);
    DISPOBJopenLists();
    DISPOBJsetTextureMode(1);
    for (const char *f : {"embl.t3d", "embl.fsh", "embl.tpl"})
      registerData(f);
    gTick = 1000;
    gScreen = "SC03";
    EMBLEMsetClockForTest(ticks, 100);
    EMBLEMsetScreenIdForTest(gScreen);
    RANDOM_seed(7);
  }
  void TearDown() override
  {
    if (manager)
      EMBLEMfreeManager(manager);
    EMBLEMsetClockForTest(nullptr, 0);
    EMBLEMsetScreenIdForTest(nullptr);
    FE3DsetBackdrops(0);
    DISPOBJsetTextureMode(0);
    DISPOBJcloseLists();
    TM_shutdown();
    T3D_closeEngine();
    PLOXEN_entries = PloxenEntryTable{};
    HIFILEinit();
    FILESYS_shutdown();
  }
  TAVO_WAVE_DEF *open()
  {
    manager = EMBLEMcreateManager();
    Dispobj *d = EMBLEMopen(manager, 8, FE4CC("EMBL"));
    EXPECT_NE(d, nullptr);
    return EMBLEMcurrent();
  }
  void screen(const char *id)
  {
    gScreen = id;
    EMBLEMsetScreenIdForTest(gScreen);
  }
  // One update after ms milliseconds of the 100 Hz timer.
  void frame(TAVO_WAVE_DEF *e, int ms)
  {
    gTick += uint32_t(ms / 10);
    EMBLEMupdate(e);
  }
  void *manager = nullptr;
};

TEST_F(Emblem, TheMeshIsAGridOfTheModelsVectors)
{
  TAVO_WAVE_DEF *e = open();
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e->grid, nullptr);
  EXPECT_GE(e->grid->vectorCount, 2 * 20 * 14) << "at least 20 x 14 vertices";
  EXPECT_EQ(e->grid->vectorCount, FE3DgetVertexCount(e->display));
  EXPECT_GT(e->bounds[6], e->bounds[7]) << "wider than high";
  EXPECT_FLOAT_EQ(e->bounds[8], 0) << "flat at rest";
  // packed as x, depth, y times 40
  const float *v = e->grid->vectors;
  EXPECT_EQ(e->grid->packed[0], int16_t(v[0] * 40));
  EXPECT_EQ(e->grid->packed[2], int16_t(v[1] * 40));
  EXPECT_EQ(e->grid->waveA.speed, 128);
  EXPECT_EQ(e->grid->waveB.amplitudeBias, 96);
  EXPECT_EQ(e->display->model.type, FE4CC("WAVE"));
}

TEST_F(Emblem, SlidesBackAndFadesOnTheMainMenuAndComesBackOnLeaving)
{
  TAVO_WAVE_DEF *e = open();
  ASSERT_NE(e, nullptr);
  const float d = (e->bounds[7] * 0.5f) / std::tan(1.0471976f) * 1.25f + 50;
  EXPECT_FLOAT_EQ(e->position[2], -(d + 175)) << "made at the away position";
  EXPECT_FLOAT_EQ(e->strength, 0);
  EMBLEMupdate(e);  // first update on another screen: home at once
  EXPECT_FLOAT_EQ(e->position[0], 0);
  EXPECT_FLOAT_EQ(e->position[2], -d);
  EXPECT_FLOAT_EQ(e->strength, 1);

  screen("SC00");
  frame(e, 0);
  for (int k = 0; k < 5; k++)
    frame(e, 50);
  EXPECT_NEAR(e->position[0], -125, 0.01);
  EXPECT_NEAR(e->position[1], -50, 0.01);
  EXPECT_NEAR(e->strength, 0.5, 0.001);
  EXPECT_FLOAT_EQ(e->grid->strengthMultiplier, e->strength);
  for (int k = 0; k < 3; k++)
    frame(e, 100);
  EXPECT_FLOAT_EQ(e->position[0], -250);
  EXPECT_FLOAT_EQ(e->position[1], -100);
  EXPECT_FLOAT_EQ(e->position[2], -(d + 175));
  EXPECT_FLOAT_EQ(e->strength, 0);
  EXPECT_FLOAT_EQ(e->moveDuration, 0);

  // Leaving: a 2 s frame moves it only 0.1 s of the way.
  screen("SC01");
  frame(e, 0);
  frame(e, 2000);
  EXPECT_NEAR(e->position[0], -250 + 250 * 0.2f, 0.01);
  EXPECT_NEAR(e->strength, 0.2, 0.001);
  for (int k = 0; k < 5; k++)
    frame(e, 100);
  EXPECT_FLOAT_EQ(e->position[0], 0);
  EXPECT_FLOAT_EQ(e->position[2], -d);
  EXPECT_FLOAT_EQ(e->strength, 1);
}

// The emblem's page as the driver gets it: the crest's blue half stays
// blue, its white half white, and the clear corner around the shield clear.
TEST_F(Emblem, ThePageKeepsTheCrestsColoursAndItsClearCorners)
{
  TAVO_WAVE_DEF *e = open();
  ASSERT_NE(e, nullptr);
  CopyMipMap();
  const int slot = TM_findSlot("embl");
  ASSERT_GE(slot, 0);
  const TextureSlot *s = TM_getSlot(slot);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->page, nullptr);
  DynTextureInfo info{};
  ASSERT_EQ(DTEX_getinfo(s->page->texture, &info), 1);
  ASSERT_EQ(info.format, PLOXEN_TEXTURE_ARGB_4444);
  const auto *px = reinterpret_cast<const uint16_t *>(info.pixels);
  auto at = [&](int x, int y) { return px[(s->voffset + y) * s->page->width + s->uoffset + x]; };
  EXPECT_EQ(at(30, 40), 0xF139) << "blue 1c3c9c";
  EXPECT_EQ(at(98, 40), 0xFFFE) << "white f2f2ee";
  EXPECT_EQ(at(0, 0) >> 12, 0) << "clear outside the shield";
}

// Drawn at home through the front-end camera: the crest is centred on the
// screen, laid over it at the global alpha 40, and the driver's culling
// and state 36 are as they were before the draw.
TEST_F(Emblem, IsDrawnFaintlyInTheMiddleAndLeavesTheDriversStates)
{
  TAVO_WAVE_DEF *e = open();
  ASSERT_NE(e, nullptr);
  EMBLEMupdate(e);
  ASSERT_FLOAT_EQ(e->position[0], 0);
  GRAPH_setdisplaysize(640, 480);
  T3D_selectCamera(0);  // the frame's camera: the whole screen
  T3D_setCameraViewport(640, 480, 0, 0);
  T3D_beginFrame();
  ClipDrawHooks h{};
  h.tri = tri;
  CLIP_sethooks(&h);
  g_states[36] = 3;
  g_states[PLOXEN_STATE_CULL] = 0;
  EMBLEMdraw(e);
  CLIP_sethooks(nullptr);
  ASSERT_FALSE(g_tris.empty());
  float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
  for (const PloxenVertex &v : g_tris) {
    lo[0] = std::min(lo[0], v.x);
    lo[1] = std::min(lo[1], v.y);
    hi[0] = std::max(hi[0], v.x);
    hi[1] = std::max(hi[1], v.y);
    ASSERT_EQ(v.colour >> 24, 39u) << "global alpha 40";
  }
  EXPECT_NEAR((lo[0] + hi[0]) / 2, 320, 2) << lo[0] << ".." << hi[0];
  EXPECT_NEAR((lo[1] + hi[1]) / 2, 240, 2) << lo[1] << ".." << hi[1];
  EXPECT_GT(hi[0] - lo[0], 200) << "as wide as the mesh at its distance";
  EXPECT_EQ(g_states[PLOXEN_STATE_CULL], 0) << "culling as it was";
  EXPECT_EQ(g_states[36], 3);
  EXPECT_EQ(g_states[PLOXEN_STATE_BLEND], 2);
}

TEST_F(Emblem, NearerAndFlatWithBackdrops)
{
  FE3DsetBackdrops(1);
  TAVO_WAVE_DEF *e = open();
  ASSERT_NE(e, nullptr);
  const float d = (e->bounds[7] * 0.5f) / std::tan(1.0471976f) * 1.25f + 50;
  EXPECT_FLOAT_EQ(e->home[2], -d + 75);
  EXPECT_EQ(e->grid->wavingOn, 0);
  EMBLEMupdate(e);
  for (int k = 0; k < 10; k++)
    frame(e, 40);
  std::vector<float> v(size_t(e->grid->vectorCount) * 3);
  FE3DgetVertices(e->display, v.data());
  for (size_t i = 0; i < v.size(); i += 6)
    ASSERT_FLOAT_EQ(v[i + 2], 0) << "no ripple";
}

TEST_F(Emblem, WavesAtMostOneStepAFrameAndRipplesByStrength)
{
  TAVO_WAVE_DEF *e = open();
  ASSERT_NE(e, nullptr);
  EMBLEMupdate(e);
  const int32_t phase0 = e->grid->waveA.phase;
  frame(e, 20);  // 0.02 s: carried, no step
  EXPECT_EQ(e->grid->waveA.phase, phase0);
  EXPECT_NEAR(e->waveCarry, 0.02, 1e-5);
  frame(e, 20);  // reaches 0.04: one step
  EXPECT_EQ(e->grid->waveA.phase, phase0 + 128);
  EXPECT_FLOAT_EQ(e->waveCarry, 0);
  const int32_t phase1 = e->grid->waveA.phase;
  frame(e, 500);  // a long frame still runs one step
  EXPECT_NE(e->grid->waveA.phase, phase1);
  for (int k = 0; k < 200; k++)
    frame(e, 40);
  // the depths written back are the packed ones scaled by the strength
  std::vector<float> v(size_t(e->grid->vectorCount) * 3);
  FE3DgetVertices(e->display, v.data());
  float most = 0;
  for (int i = 0; i < e->grid->vectorCount; i += 2) {
    const float want = float(e->grid->packed[4 * i + 1]) / 40 * e->strength * 0.53333336f;
    ASSERT_NEAR(v[3 * size_t(i) + 2], want, 1e-3);
    most = std::max(most, std::fabs(v[3 * size_t(i) + 2]));
  }
  EXPECT_GT(most, 0.5f) << "it ripples";
  EXPECT_LE(most, 10000 / 40.0f * 0.53333336f + 0.01f);
  EMBLEMsetWaving(e->grid, 0);
  FE3DgetVertices(e->display, v.data());
  for (size_t i = 0; i < v.size(); i += 6)
    ASSERT_FLOAT_EQ(v[i + 2], 0) << "switched off: flat";
}

TEST(EmblemWave, SpeedAndAmplitudeBounceBackIntoRange)
{
  PSX_WAVING_EMBLEM g{};
  int16_t packed[8] = {};
  int16_t rest[2] = {};
  float vectors[6] = {};
  g.packed = packed;
  g.restDepths = rest;
  g.vectors = vectors;
  g.vectorCount = 0;  // no vertices: only the walk runs
  g.wavingOn = 1;
  RANDOM_seed(3);
  struct Case {
    EmblemWave start;
    int32_t speed, speedBias, amplitude, amplitudeBias;
  };
  const Case cases[] = {
      {{0, 100, 400, 200, 96}, 576, 16, -1, -1},      // speed below 512
      {{0, 100, 2100, 0, 96}, 1984, 112, -1, -1},     // speed above 2048
      {{0, 10, 1000, 48, 400}, -1, -1, 0, 48},        // amplitude below 0
      {{0, 15990, 1000, 48, -200}, -1, -1, 15872, 208}, // amplitude above 16000
  };
  for (const Case &c : cases) {
    g.waveA = g.waveB = c.start;
    EMBLEMwaveStep(&g);
    EXPECT_EQ(g.waveA.phase, c.start.speed);
    if (c.speed >= 0) {
      EXPECT_EQ(g.waveA.speed, c.speed);
      EXPECT_EQ(g.waveA.speedBias, c.speedBias);
    }
    if (c.amplitude >= 0) {
      EXPECT_EQ(g.waveA.amplitude, c.amplitude);
      EXPECT_EQ(g.waveA.amplitudeBias, c.amplitudeBias);
    }
  }
  // from the bounce at 576 the speed tends upwards (bias 16 against a mean
  // step of 63.5)
  g.waveA = {0, 0, 576, 16, 48};
  for (int k = 0; k < 10; k++)
    EMBLEMwaveStep(&g);
  EXPECT_GT(g.waveA.speed, 576 + 200);
}

} // namespace
