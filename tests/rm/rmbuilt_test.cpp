// The built render files of the ball, the trophy and the misc page, read
// from the install tree through the render modules' own loaders.
#include "tests/rm/rm_fixture.h"

#include <cmath>
#include <fstream>
#include <iterator>

#include "pc/source/rm/rmball.h"
#include "pc/source/rm/rmmisc.h"
#include "pc/source/rm/rmtrophy.h"
#include "tests/support/test_support.h"

using namespace rmt;

namespace {

// A built file without its check trailer, as the game's loader hands it over.
std::vector<uint8_t> built(const std::string &path)
{
  // Within this unnamed namespace the function hides rmt::built, which accepts a file without a
  // trailer silently. Here a missing file reads as empty and fails the test by its path.
  std::ifstream in(tavotest::build_dir() + "/game/data/" + path, std::ios::binary);
  std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_GT(b.size(), 8u) << path;
  // The trailer is the last 8 bytes and is known by its first four. They begin with a zero byte,
  // so memcmp is needed where a string compare would stop at once. The size test comes first,
  // since a shorter file has no such position to index. A file of 800 bytes comes back as 792.
  if (b.size() > 8 && !std::memcmp(&b[b.size() - 8], "\0cRC", 4))
    b.resize(b.size() - 8);
  else
    ADD_FAILURE() << path << " has no check trailer";
  return b;
}

class Built : public Renderer {
protected:
  void SetUp() override
  {
    Renderer::SetUp();
    open(false);
  }
  // Every material of an object has its texture from the bank.
  static void allBound(int slot)
  {
    const T3D_Object *o = T3D_getObjectBySlot(slot);
    // This leaves only allBound, not the test that called it; it protects the loop from a null
    // object.
    ASSERT_NE(o, nullptr);
    // A texture of 0 means that no image of the bank was bound to the material. The name is
    // printed with an explicit length of four, so it needs no terminator.
    for (int i = 0; i < o->materialCount; i++)
      EXPECT_NE(o->materials[i].texture, 0u) << std::string(o->materials[i].name, 4);
  }
};

TEST_F(Built, BallsArePanelledSpheresOfRadiusEightWithinTheirTriangles)
{
  for (const char *shapes : {"enviro/90ball.fsh", "enviro/snowball.fsh"}) {
    SCOPED_TRACE(shapes);
    LoadedFile low(BALL_LOW_MODEL, built("enviro/lball.t3d")), high(BALL_HIGH_MODEL, built("enviro/hball.t3d"));
    LoadedFile bank(BALL_SHAPES, built(shapes)), layout(BALL_LAYOUT, built("enviro/ball.tpl"));
    // Each pass shuts the texture manager at its end, so the next one has to start it again before
    // Ball_open places its images.
    TM_init(80, 600, 1);
    Ball_open();
    EXPECT_NE(Ball_state().shadowSlot, TM_NONE);
    struct Level {
      int slot, most;
    } levels[] = {{Ball_state().lowSlot, 80}, {Ball_state().highSlot, 400}};
    // The lower bound is three quarters of the limit: 60 to 80 faces for the low ball and 300 to
    // 400 for the high one, where a bare icosahedron has 20.
    for (const Level &l : levels) {
      const T3D_Object *o = T3D_getObjectBySlot(l.slot);
      ASSERT_NE(o, nullptr);
      EXPECT_LE(T3D_objectFaceCount(o), l.most);
      EXPECT_GE(T3D_objectFaceCount(o), l.most * 3 / 4) << "rounder than a bare icosahedron";
      for (int v = 0; v < o->vertexCount; v++) {
        const float *p = o->vertices[v].p1;
        // Every vertex must lie 8 from the origin, the same radius by which the ball is raised
        // above its ground point. An ASSERT stops at the first bad vertex instead of reporting
        // hundreds.
        ASSERT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 8.0f, 0.01f);
      }
      allBound(l.slot);
    }
    Ball_close();
    TM_shutdown();
  }
}

TEST_F(Built, TheCupStandsOnBoneZero)
{
  LoadedFile model(TROPHY_MODEL, built("be/player/pccup.t3d")), shapes(TROPHY_SHAPES, built("be/player/trop.fsh"));
  LoadedFile layout(TROPHY_LAYOUT, built("be/player/pccup.tpl"));
  Trophy_open();
  const T3D_Object *o = T3D_getObjectBySlot(Trophy_state().slot);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->boneCount, 1);
  // With one bone and every element on it, a single matrix moves the whole cup.
  for (int e = 0; e < o->elementCount; e++) {
    EXPECT_EQ(o->elements[e].bone, 0);
    EXPECT_GE(o->elements[e].box[2], 0.0f) << "stands on y = 0";
  }
  allBound(Trophy_state().slot);
  Trophy_close();
  // The match list's first names hold the same cup.
  EXPECT_EQ(built("be/player/trfygen1.t3d"), built("be/player/pccup.t3d"));
}

TEST_F(Built, MiscPagesGiveEveryImageASlot)
{
  for (const char *base : {"misc16", "misc8"}) {
    SCOPED_TRACE(base);
    // A fresh texture manager for each bank keeps the page count below from including the previous
    // bank's page.
    TM_init(80, 600, 1);
    LoadedFile shapes(MISC_SHAPES, built(std::string("enviro/") + base + ".fsh"));
    LoadedFile layout(MISC_LAYOUT, built(std::string("enviro/") + base + ".tpl"));
    Misc_open();
    const ShapeBank *bank = Misc_getBank();
    ASSERT_NE(bank, nullptr);
    EXPECT_GT(SHAPE_bankcount(bank), 0);
    for (int i = 0; i < SHAPE_bankcount(bank); i++) {
      // Four characters and the terminator.
      char name[5];
      TM_bankEntryName(bank, i, name);
      EXPECT_NE(TM_findSlot(name), TM_NONE) << name;
    }
    // The walk ends at a negative page index. One page in total means that all images of the bank
    // fit together.
    int pages = 0;
    for (int p = TM_firstPage(); p >= 0; p = TM_nextPage(p))
      pages++;
    EXPECT_EQ(pages, 1);
    Misc_close();
    TM_shutdown();
  }
}

} // namespace
