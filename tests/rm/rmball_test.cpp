// The ball, its shadow, the trophy, the misc page and their files.
#include "tests/rm/rm_fixture.h"

#include <cmath>

#include "pc/source/data/weather.h"
#include "pc/source/rm/rmball.h"
#include "pc/source/rm/rmmisc.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/rm/rmtrophy.h"

using namespace rmt;

namespace {

// Two 16 x 16 images that the ball and the trophy tests both pack: a half-transparent black
// shadow, and a texture for the cube model. A row holds 16 pixels, an even number, so the odd and
// even test on i paints whole columns, white beside dark grey, and no checkerboard.
std::vector<TplImage> images()
{
  std::vector<TplImage> v;
  TplImage shadow{"bshd", 16, 16, {}, 1};
  for (int i = 0; i < 256; i++)
    shadow.pixels.push_back(0x80000000u);
  v.push_back(shadow);
  TplImage cube{"cube", 16, 16, {}, 0};
  for (int i = 0; i < 256; i++)
    cube.pixels.push_back(i % 2 ? 0xFFFFFFFFu : 0xFF202020u);
  v.push_back(cube);
  return v;
}

// The check is an EXPECT because googletest's fatal ASSERT macros work only in functions returning
// void. A failed write is therefore reported and out is still returned.
TplOutput pack()
{
  TplOutput out;
  std::string error;
  EXPECT_TRUE(TPL_write("ball", 64, images(), out, error)) << error;
  return out;
}

// The ball's four files, the cube standing in for the high-detail model and
// the small guest box for the low one.
struct BallFiles {
  // Members are built in the order they are declared, so tpl has to stay first: shapes and layout
  // take their bytes from it. On destruction each LoadedFile clears its own list entry.
  TplOutput tpl = pack();
  LoadedFile low{BALL_LOW_MODEL, T3W_write(T3W_guest())};
  LoadedFile high{BALL_HIGH_MODEL, T3W_write(T3W_cube())};
  LoadedFile shapes{BALL_SHAPES, tpl.bank};
  LoadedFile layout{BALL_LAYOUT, tpl.layout};
};

class Ball : public Renderer {
protected:
  // The order matters: open installs the match file list, BallFiles then puts its images into that
  // list's entries, and Ball_open reads them. The camera is set last, ready for the draws.
  void start(bool software)
  {
    open(software);
    files_ = std::make_unique<BallFiles>();
    Ball_open();
    camera();
  }
  // The ball closes before its files are freed, and the base class shuts the texture manager after
  // both. This also runs for tests that never called start, and after a test that has already
  // closed the ball itself, so Ball_close has to accept having nothing open.
  void TearDown() override
  {
    Ball_close();
    files_.reset();
    Renderer::TearDown();
  }
  // Coordinates are cut to whole units towards zero before they reach the ball, so 123.9 becomes
  // 123. Checks against the position must cut the same way.
  void at(float x, float y, float z, uint32_t orientation = 0)
  {
    const int32_t b[3] = {int32_t(x), int32_t(y), int32_t(z)};
    Ball_takeFrame(b, orientation);
  }
  std::unique_ptr<BallFiles> files_;
};

TEST_F(Ball, FrameValuesFromThePositionAndOrientationWord)
{
  // The orientation word carries two angles, 65536 above bit 12 and 256 below it, and each must
  // come out as a quarter turn, pi / 2.
  at(10, 0, 300, (65536u << 12) | 256u);
  const BallFrame &f = Ball_frame();
  EXPECT_EQ(f.pos[1], 8.0f) << "the ball's centre is its radius above the ground point";
  EXPECT_NEAR(f.rotX, 1.5707963f, 1e-6);
  EXPECT_NEAR(f.rotY, 1.5707963f, 1e-6);
}

// The distance at which the test sphere is a given number of pixels tall.
float distanceFor(float pixels)
{
  float nearZ = 10, farZ = 100000;
  // Bisection: the sphere looks smaller with distance, so a middle point still taller than the
  // wanted height becomes the new near end. A hundred halvings of the 99990 unit range go past
  // float precision, and the returned near end lies on the taller side. The camera must be set
  // before the call.
  for (int i = 0; i < 100; i++) {
    const float mid = (nearZ + farZ) / 2, c[3] = {0, 0, mid};
    if (T3D_sphereTest(14.4f, c, nullptr, nullptr) > pixels)
      nearZ = mid;
    else
      farZ = mid;
  }
  return nearZ;
}

TEST_F(Ball, ThirtyPixelsSwitchTheDetailLevel)
{
  // Each pass opens the driver, the files and the texture manager anew through start, which is why
  // it closes them by hand at its end.
  for (bool software : {false, true}) {
    SCOPED_TRACE(software);
    start(software);
    const float edge = distanceFor(30);
    // Ten percent to either side of the edge leaves room for the whole-unit rounding in at. The
    // fixed distances 60 and 3000 test well inside each level.
    struct Case {
      float z;
      int high;
    } cases[] = {{edge * 0.9f, 1}, {edge * 1.1f, 0}, {60, 1}, {3000, 0}};
    for (const Case &c : cases) {
      SCOPED_TRACE(c.z);
      T3D_clearQueue();
      // The ball's centre sits 8 above the given point, so y = -8 puts it at height 0, on the same
      // line along which distanceFor measured the sphere.
      at(0, -8, c.z, 0);
      Ball_draw();
      EXPECT_EQ(T3D_getObjectSlot(), c.high ? Ball_state().highSlot : Ball_state().lowSlot);
      EXPECT_EQ(T3D_queueCount(), 1);
      EXPECT_EQ(T3D_getLightIndex(), 0);
      // Both levels carry the frame's place, so either can be drawn.
      for (int slot : {Ball_state().lowSlot, Ball_state().highSlot})
        EXPECT_EQ(T3D_getObjectBySlot(slot)->pos[2], float(int32_t(c.z)));
    }
    T3D_clearQueue();
    at(0, -8, -500); // behind the camera
    Ball_draw();
    EXPECT_EQ(T3D_queueCount(), 0);
    Ball_close();
    files_.reset();
    TM_shutdown();
  }
}

TEST_F(Ball, PitchShadeLightsTheBallSlot)
{
  start(false);
  at(0, -8, 400);
  Ball_draw();
  ASSERT_EQ(Render_detail().ballPitchShade, 1);
  // Copied by value, because slot 23 is selected next as a scratch slot. Filling that one through
  // the ordinary setter gives the expected numbers without the test knowing how a slot stores its
  // intensities.
  const T3D_LightSlot ball = *T3D_selectLight(24);
  // 1.0 + 0.1 is above 1, so the slot gets (0.9, 0.1).
  T3D_selectLight(23);
  T3D_setLightSlotIntensity(0.9f, 0.1f);
  EXPECT_FLOAT_EQ(ball.a, T3D_getLightSlot()->a);
  EXPECT_FLOAT_EQ(ball.b, T3D_getLightSlot()->b);
}

TEST_F(Ball, AnAttachedBallIsQueuedOnce)
{
  start(true);
  const int host = t3t::load(T3W_host());
  at(0, -8, 400);
  T3D_clearQueue();
  // Ball_attach hangs the ball on whichever object is selected, so the host must be selected just
  // before it.
  T3D_selectObject(host);
  Ball_attach();
  EXPECT_EQ(T3D_getObjectBySlot(host)->attached, T3D_getObjectBySlot(Ball_state().lowSlot));
  Ball_draw();
  EXPECT_EQ(T3D_queueCount(), 0) << "drawn inside the player already";
  // The skipped draw also uses up the mark. A ball that is no longer held is therefore queued
  // again by the following draw.
  EXPECT_EQ(Ball_state().attached, 0);
  Ball_draw(); // the next frame, not held
  EXPECT_EQ(T3D_queueCount(), 1);
}

TEST_F(Ball, HardwareDriversNeverAttach)
{
  start(false);
  const int host = t3t::load(T3W_host());
  T3D_selectObject(host);
  // With the hardware driver the call must leave the host alone and set no mark, or the draw below
  // would skip a ball that nobody else draws.
  Ball_attach();
  EXPECT_EQ(T3D_getObjectBySlot(host)->attached, nullptr);
  at(0, -8, 400);
  T3D_clearQueue();
  Ball_draw();
  EXPECT_EQ(T3D_queueCount(), 1);
}

TEST_F(Ball, ShadowQuadKeepsOneTexelInsideItsSlot)
{
  start(false);
  T3D_selectCamera(0);
  // From 300 up and 300 back, the ground point (20, 0, 100) lies 300 below and 400 ahead, about
  // 0.64 radians down. A tilt of 0.7 brings the shadow close to the middle of the view.
  T3D_setCameraPosition(0, 300, -300);
  T3D_setCameraAngles(0.7f, 0, 0);
  T3D_applyCamera();
  T3D_beginFrame();
  at(20, 0, 100);
  // Dropping the states recorded so far lets the depth checks at the end count only what the
  // shadow draw sets.
  t3t::rec.states.clear();
  Ball_drawShadow();
  ASSERT_EQ(t3t::rec.quads.size(), 4u);
  const TextureSlot *s = TM_getSlot(Ball_state().shadowSlot);
  ASSERT_NE(s, nullptr);
  const float pw = float(s->page->width), ph = float(s->page->height);
  // One texel is left out at each edge so that filtering does not pull in a neighbouring image. A
  // 16 texel slot at offset 0 of a 64 texel page would run from 1/64 to 15/64.
  const float left = float(s->uoffset + 1) / pw, right = float(s->uoffset + s->width - 1) / pw;
  const float top = float(s->voffset + 1) / ph, bottom = float(s->voffset + s->height - 1) / ph;
  const float uv[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  for (int i = 0; i < 4; i++) {
    const PloxenVertex &v = t3t::rec.quads[size_t(i)];
    EXPECT_FLOAT_EQ(v.u, uv[i][0]);
    EXPECT_FLOAT_EQ(v.v, uv[i][1]);
    EXPECT_FLOAT_EQ(v.z, 1.0f / (16000.0f * v.w));
    EXPECT_EQ(v.colour, 0xFFFFFFFFu);
  }
  // The corners surround the ball's projection.
  float c[3];
  const float ground[3] = {20, 0, 100};
  T3D_projectPoint(ground, c);
  float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
  for (const PloxenVertex &v : t3t::rec.quads) {
    lo[0] = std::min(lo[0], v.x), hi[0] = std::max(hi[0], v.x);
    lo[1] = std::min(lo[1], v.y), hi[1] = std::max(hi[1], v.y);
  }
  EXPECT_TRUE(lo[0] < c[0] && c[0] < hi[0] && lo[1] < c[1] && c[1] < hi[1]);
  // Depth test off for the quad and on again after it.
  int last = -1, offDuring = 0;
  for (auto &st : t3t::rec.states)
    if (st.first == PLOXEN_STATE_DEPTHCOMPARE) {
      offDuring += st.second == 7;
      last = int(st.second);
    }
  // Value 7 must be set exactly once, and the last value written must be 3, so later draws get
  // their depth test back.
  EXPECT_EQ(offDuring, 1);
  EXPECT_EQ(last, 3);
}

TEST(BallResources, ASnowMatchKeepsTheSnowBallShapes)
{
  RESLISTinstallMatchFiles();
  MatchConditions &c = *WEATHERconditions();
  // c refers to the shared conditions, which other tests would otherwise inherit changed. The loop
  // holds only EXPECT checks, which do not return early, so the restore below is reached even
  // after a failure.
  const MatchConditions saved = c;
  struct Case {
    uint8_t first, later;
    const char *shapes;
  } cases[] = {{SKY_SNOW, SKY_CLEAR, "snowball.fsh"}, {SKY_CLEAR, SKY_SNOW, "90ball.fsh"},
               {SKY_RAIN, SKY_RAIN, "90ball.fsh"}, {SKY_SNOW, SKY_SNOW, "snowball.fsh"}};
  for (const Case &k : cases) {
    // Only the first interval decides the shapes: snow that clears later keeps the snow ball, and
    // snow that starts later does not bring it in. The two models stay the same in all cases.
    for (int i = 0; i < WEATHER_INTERVALS; i++)
      c.skyStates[i] = i == 0 ? k.first : k.later;
    Ball_setResources();
    EXPECT_STREQ(RESLISTgetEntry(BALL_SHAPES)->name, k.shapes);
    EXPECT_STREQ(RESLISTgetEntry(BALL_LOW_MODEL)->name, "lball.t3d");
    EXPECT_STREQ(RESLISTgetEntry(BALL_HIGH_MODEL)->name, "hball.t3d");
  }
  c = saved;
}

using BallDeath = Ball;

TEST_F(BallDeath, AMissingOrDamagedFileEndsTheProgramNamingIt)
{
  // In this style the child process runs the test binary again from the start instead of
  // continuing from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    int entry;
    int damage; // 0 missing, 1 cut, 2 a byte changed in the middle
    const char *name;
  } cases[] = {{BALL_HIGH_MODEL, 0, "hball.t3d"}, {BALL_LOW_MODEL, 1, "lball.t3d"},
               {BALL_SHAPES, 0, "90ball.fsh"},    {BALL_SHAPES, 1, "90ball.fsh"},
               {BALL_LAYOUT, 0, "ball.tpl"},      {BALL_LAYOUT, 2, "ball.tpl"}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // All the setup sits inside the statement, so only the child opens the engine and damages a
    // file, and every case begins clean. The file is damaged after BallFiles has filled the
    // entries and before Ball_open reads them. The child must exit with code 3 and name the file
    // on its error output.
    EXPECT_EXIT(
        {
          open(false);
          BallFiles f;
          ResFileEntry *e = RESLISTgetEntry(k.entry);
          if (k.damage == 0)
            e->loaded = nullptr;
          else if (k.damage == 1)
            e->size /= 2;
          else
            // the page's side no longer a power of two: "WIDTH=64" becomes "WIDTH=60"
            for (int32_t i = 0; i + 8 < e->size; i++)
              if (!std::memcmp(static_cast<char *>(e->loaded) + i, "WIDTH=64", 8))
                static_cast<char *>(e->loaded)[i + 7] = '0';
          Ball_open();
        },
        testing::ExitedWithCode(3), k.name);
  }
}

class Trophy : public Renderer {
protected:
  void SetUp() override
  {
    Renderer::SetUp();
    open(false);
    std::string error;
    // A failure here leaves SetUp at once; googletest then skips the test body but still runs
    // TearDown.
    ASSERT_TRUE(TPL_write("trop", 64, images(), tpl_, error));
    model_ = std::make_unique<LoadedFile>(TROPHY_MODEL, T3W_write(T3W_cube()));
    shapes_ = std::make_unique<LoadedFile>(TROPHY_SHAPES, tpl_.bank);
    layout_ = std::make_unique<LoadedFile>(TROPHY_LAYOUT, tpl_.layout);
    Trophy_open();
    camera();
  }
  void TearDown() override
  {
    // Closed while the three files are still in memory and before the base class shuts the texture
    // manager.
    Trophy_close();
    model_.reset();
    shapes_.reset();
    layout_.reset();
    Renderer::TearDown();
  }
  TplOutput tpl_;
  std::unique_ptr<LoadedFile> model_, shapes_, layout_;
};

TEST_F(Trophy, DrawnWhenShownUnlessItsHolderDrewIt)
{
  // The pose lives in the shared render state. Trophy_draw takes both the place and the decision
  // to draw from it: posed 0 adds no triangles, posed 1 draws at the matrix's translation.
  RenderTrophyPose &f = Render_state()->trophy;
  T3D_matIdentity(f.matrix);
  f.matrix[14] = 400; // 400 ahead of the camera
  f.posed = 0;
  T3D_beginFrame();
  Trophy_draw();
  EXPECT_TRUE(t3t::rec.tris.empty());
  f.posed = 1;
  Trophy_draw();
  EXPECT_FALSE(t3t::rec.tris.empty());
  EXPECT_EQ(T3D_getObjectBySlot(Trophy_state().slot)->bones[0].m[14], 400.0f);
  // Attached (software only): the next draw leaves it to the holder, once.
  T3D_useDriver(1, 640, 480, 8);
  const int host = t3t::load(T3W_host());
  T3D_selectObject(host);
  Trophy_attach();
  EXPECT_EQ(T3D_getObjectBySlot(host)->attached, T3D_getObjectBySlot(Trophy_state().slot));
  t3t::rec.tris.clear();
  // Back to the driver used for the earlier triangle checks. The mark left by Trophy_attach has to
  // outlast this switch: the first draw adds nothing and clears it, the second draws again.
  T3D_useDriver(0, 640, 480, 32);
  Trophy_draw();
  EXPECT_TRUE(t3t::rec.tris.empty());
  EXPECT_EQ(Trophy_state().attached, 0);
  Trophy_draw();
  EXPECT_FALSE(t3t::rec.tris.empty());
}

TEST(MiscPage, EightBitDisplaysTakeTheEightBitPage)
{
  RESLISTinstallMatchFiles();
  Misc_setResources(); // no 8-bit palette in use
  // Shapes and layout are chosen as a pair; without an 8-bit palette both entries name the misc16
  // files.
  EXPECT_STREQ(RESLISTgetEntry(MISC_SHAPES)->name, "misc16.fsh");
  EXPECT_STREQ(RESLISTgetEntry(MISC_LAYOUT)->name, "misc16.tpl");
}

} // namespace
