// The corner flags and the water bottles on the built models: the flag's
// cloth plays the built timeline on every flag drawn (not only the first
// after a change), one frame a large step; the bottles stand beside the
// touch lines and are never drawn with the software driver.
#include <cmath>
#include <cstring>
#include <memory>

#include "pc/source/match/goal.h"
#include "pc/source/match/pitch.h"
#include "pc/source/rm/rmflags.h"
#include "pc/source/rm/rmmisc.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dxform.h"
#include "pc/source/t3d/tm.h"
#include "tests/rm/rm_fixture.h"

using namespace rmt;

namespace {

class SmallObjects : public Renderer, public testing::WithParamInterface<bool> {
protected:
  void SetUp() override
  {
    Renderer::SetUp();
    open(GetParam());
    const struct {
      int entry;
      const char *path;
    } names[] = {{12, "enviro/flag.t3d"},    {23, "enviro/bottle.t3d"}, {35, "enviro/flag.txb"},
                 {33, "enviro/misc16.fsh"}, {34, "enviro/misc16.tpl"}};
    for (const auto &n : names)
      files.push_back(std::make_unique<LoadedFile>(n.entry, built(n.path)));
    Pitch_init(0);
    Goal_init();
    Misc_open();
    CornerFlags_open();
    Bottles_open();
    // From high behind the -z goal line, looking along the pitch.
    T3D_selectCamera(0);
    T3D_setCameraViewport(640, 480, 0, 0);
    T3D_setCameraAngles(0.35f, 0.0f, 0);
    T3D_setCameraPosition(0, 1400, -5200);
    T3D_setCameraFov(0.7f);
    T3D_applyCamera();
    T3D_beginFrame();
  }
  void TearDown() override
  {
    T3D_clearQueue();
    Bottles_close();
    CornerFlags_close();
    Misc_close();
    files.clear();
    Renderer::TearDown();
  }
  // The u, v origin of the flag material of flag f.
  static void flagOrigin(int f, float *u, float *v)
  {
    T3D_selectObject(CornerFlags_slot(f));
    const T3D_Object *o = T3D_getObject();
    *u = *v = -1;
    for (int m = 0; o && m < o->materialCount; m++)
      if (!std::strncmp(o->materials[m].name, "flag", 4)) {
        *u = o->materials[m].u0;
        *v = o->materials[m].v0;
      }
  }
  static void slotOrigin(const char *name, float *u, float *v)
  {
    const TextureSlot *s = TM_getSlot(TM_findSlot(name));
    ASSERT_TRUE(s && s->page);
    *u = (float(s->uoffset) + 0.5f) / float(s->page->width);
    *v = (float(s->voffset) + 0.5f) / float(s->page->height);
  }
  std::vector<std::unique_ptr<LoadedFile>> files;
};

TEST_P(SmallObjects, EveryFlagShowsTheTimelinesFrame)
{
  for (int f = 0; f < FLAGS_CORNERS; f++)
    ASSERT_NE(CornerFlags_slot(f), 0) << f;
  Timeline *t = CornerFlags_timeline();
  TxbAnimation *a = CornerFlags_animation();
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->name, "wave");
  ASSERT_EQ(t->channels.size(), 1u);
  EXPECT_STREQ(t->channels[0].material, "flag");
  // 8 ticks at 36/256 frame a tick: frame 1.
  Timeline_advance(t, a, 8);
  CornerFlags_draw();
  const int drawn = CornerFlags_drawnLast();
  ASSERT_GE(drawn, 2);
  EXPECT_EQ(T3D_queueCount(), drawn);
  float su, sv;
  slotOrigin("flg1", &su, &sv);
  for (int f = 0; f < FLAGS_CORNERS; f++) {
    float u, v;
    flagOrigin(f, &u, &v);
    if (f < 2) { // the far flags, at +z, are in view and drawn
      EXPECT_TRUE(u == su && v == sv) << f << " " << u << " " << su;
    }
  }
  // A step of more than a whole cycle moves one frame, and every flag drawn
  // takes it.
  T3D_clearQueue();
  Timeline_advance(t, a, 100);
  CornerFlags_draw();
  slotOrigin("flg2", &su, &sv);
  int showing = 0;
  for (int f = 0; f < FLAGS_CORNERS; f++) {
    float u, v;
    flagOrigin(f, &u, &v);
    showing += u == su && v == sv;
  }
  EXPECT_EQ(showing, CornerFlags_drawnLast());
}

TEST_P(SmallObjects, BottlesStandBesideTheTouchLinesOnHardwareOnly)
{
  const PitchGeometry &g = *Pitch_geometry();
  for (int b = 0; b < 2; b++) {
    GoalVec p{};
    float h = 1, tilt = 1;
    ASSERT_EQ(Goal_getBottlePose(b, &p, &h, &tilt), 1);
    EXPECT_FLOAT_EQ(std::fabs(p.x), float(g.width) / 2 + 120);
    EXPECT_FLOAT_EQ(std::fabs(p.z), float(g.length) / 2 - 600);
    EXPECT_LT(p.x * p.z, 0.0f) << "each near the other end";
    EXPECT_EQ(p.y, 0.0f);
  }
  GoalVec p{};
  float h, tilt;
  EXPECT_EQ(Goal_getBottlePose(2, &p, &h, &tilt), 0);
  Bottles_draw();
  if (GetParam()) {
    EXPECT_EQ(Bottles_slot(), 0);
    EXPECT_EQ(Bottles_drawnLast(), 0);
  } else {
    EXPECT_NE(Bottles_slot(), 0);
    EXPECT_EQ(Bottles_drawnLast(), 2);
  }
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, SmallObjects, ::testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &i) { return i.param ? "Software" : "Hardware"; });

} // namespace
