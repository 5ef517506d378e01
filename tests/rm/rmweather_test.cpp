// Pitch lines, sky, rain and snow and the match environment: the line
// width event, the near cut, the ribbon widths; the sky's files, software
// band and turn; the particles' kinds, counts, direction and camera cuts;
// the environment's weather type, sky type, day quarter, daylight fade and
// overrides.
#include <cmath>
#include <cstring>
#include <set>

#include "mosk/pc/filesys.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/thread.h"
#include "pc/source/data/weather.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/rm/rmdrops.h"
#include "pc/source/rm/rmenv.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/rm/rmlines.h"
#include "pc/source/rm/rmpitch.h"
#include "pc/source/rm/rmsky.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3dxform.h"
#include "tests/rm/rm_fixture.h"
#include "tests/support/test_support.h"

namespace {

class Outdoor : public rmt::Renderer {
protected:
  void start(bool software)
  {
    static const bool started = [] {
      THREAD_init(0);
      FILESYS_init(0, 0, 0);
      return true;
    }();
    (void)started;
    open(software);
    HIFILEaddSearchPath((tavotest::build_dir() + "/game").c_str());
    MatchRenderState &r = *Render_state();
    r = MatchRenderState{};
    r.camera[0] = -4200;
    r.camera[1] = 2400;
    r.cameraYaw = 4.712389f;
    r.cameraPitch = 0.43f; // looking down
    r.cameraFov = 0.52f;
    T3D_selectCamera(0);
    T3D_setCameraViewport(640, 480, 0, 0);
    T3D_setCameraAngles(r.cameraPitch, r.cameraYaw, 0);
    T3D_setCameraPosition(r.camera[0], r.camera[1], r.camera[2]);
    T3D_setCameraFov(r.cameraFov);
    T3D_applyCamera();
    T3D_beginFrame();
  }
  // The camera of the render state and of the engine pitched (radians).
  void aim(float pitch)
  {
    MatchRenderState &r = *Render_state();
    r.cameraPitch = pitch;
    T3D_setCameraAngles(r.cameraPitch, r.cameraYaw, 0);
    T3D_applyCamera();
  }
  void TearDown() override
  {
    PitchRender_close();
    Sky_free();
    Drops_close();
    Renderer::TearDown();
  }
};

// --- pitch lines ---------------------------------------------------------

TEST(PitchLines, WidthEventAndRibbonWidths)
{
  int32_t v = 5;
  PitchLines_onWidthEvent(EV_PITCH_LINES, &v);
  EXPECT_FLOAT_EQ(PitchLines_state().width, 5);
  v = -1;
  PitchLines_onWidthEvent(EV_PITCH_LINES, &v);
  EXPECT_FLOAT_EQ(PitchLines_state().width, 15);
  // A horizontal ribbon is f x (w / z) x W thick, a vertical one the full
  // (w / z) x W; f = camera height / z.
  const float w = 15, h = 1000, z = 4000, W = 640;
  EXPECT_NEAR(PitchLines_widthAt(w, h, z, 0, W), (h / z) * (w / z) * W, 1e-4f);
  EXPECT_NEAR(PitchLines_widthAt(w, h, z, 3.14159265f, W), (h / z) * (w / z) * W, 1e-4f);
  EXPECT_NEAR(PitchLines_widthAt(w, h, z, 1.5707963f, W), (w / z) * W, 1e-4f);
  EXPECT_FLOAT_EQ(PitchLines_widthAt(w, h, 0, 1, W), 0);
}

TEST(PitchLines, NearCutShortensTheSegment)
{
  // a lies 10 behind the camera, b 30 in front: the cut keeps 1..30, the
  // texture loses (1 + 10) / 40 of its length.
  float a[3] = {0, 0, -10};
  const float b[3] = {40, 0, 30};
  const float t = PitchLines_clipNear(a, b, 1.0f);
  EXPECT_NEAR(t, 11.0f / 40.0f, 1e-6f);
  EXPECT_FLOAT_EQ(a[2], 1.0f);
  EXPECT_NEAR(a[0], 11.0f, 1e-5f);
  float c[3] = {0, 0, 5};
  EXPECT_EQ(PitchLines_clipNear(c, b, 1.0f), 0);
}

std::vector<PloxenVertex> quads;
void recordQuad(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c, PloxenVertex *d)
{
  for (PloxenVertex *v : {a, b, c, d})
    quads.push_back(*v);
}

TEST_F(Outdoor, LinesFollowThePitchAndDrawInView)
{
  start(false);
  RenderPitchSizes &p = Render_state()->pitch;
  p.width = 3648;
  p.length = 5088;
  p.penaltyAreaWidth = 2112;
  p.penaltyAreaDepth = 864;
  p.goalAreaWidth = 960;
  p.goalAreaDepth = 288;
  p.centreCircleRadius = 384;
  p.cornerArcRadius = 48;
  p.penaltySpot[1][2] = 5088 / 2 - 576;
  p.penaltySpot[0][2] = -p.penaltySpot[1][2];
  PitchLines_setDefaults();
  PitchLines_build();
  PitchLines_measure();
  const PitchLinesState &s = PitchLines_state();
  // The circle closes, the halfway line crosses the centre, the corner
  // arcs sit on the corners, the edges lie a = 0.3 x width either side.
  EXPECT_FLOAT_EQ(s.curved[32][0][2], s.curved[0][0][2]);
  EXPECT_NEAR(s.curved[0][0][2], 384, 1e-3f);
  EXPECT_FLOAT_EQ(s.straight[24][0], 0);
  EXPECT_FLOAT_EQ(s.straight[23][0], 1824);
  EXPECT_NEAR(std::hypot(s.curved[55][0][0] + 1824, s.curved[55][0][2] + 2544), 48, 1e-2f);
  EXPECT_NEAR(std::fabs(s.outer[1][0] - s.inner[1][0]), 2 * 0.3f * s.width, 1e-3f);
  EXPECT_NEAR(s.straightLength[0], 2544, 1e-2f);
  EXPECT_FLOAT_EQ(s.spots[1][2], 1968);
  // From the side every segment in front is drawn; the far ones as
  // ribbons within the screen.
  quads.clear();
  PitchLines_setQuadHook(recordQuad);
  PitchLines_draw();
  PitchLines_setQuadHook(nullptr);
  EXPECT_GE(quads.size() / 4, 70u); // of 84 segments and 2 spots; a few far arcs are below a pixel
  for (const PloxenVertex &v : quads) {
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    EXPECT_GT(v.w, 0);
  }
  // Every quad runs counter-clockwise on the screen (y down), so a driver
  // with its culling on keeps it, from whichever side the line is seen.
  for (size_t q = 0; q + 3 < quads.size(); q += 4) {
    float twiceArea = 0;
    for (size_t i = 0; i < 4; i++) {
      const PloxenVertex &a = quads[q + i], &b = quads[q + (i + 1) % 4];
      twiceArea += a.x * b.y - b.x * a.y;
    }
    EXPECT_LE(twiceArea, 0) << "quad " << q / 4;
  }
}

// --- sky ----------------------------------------------------------------

TEST(Sky, FileNamesAndTurns)
{
  EXPECT_EQ(Sky_fileName(7), "data\\be\\sky\\sk07.fsh");
  EXPECT_EQ(Sky_fileName(12), "data\\be\\sky\\sk12.fsh");
  EXPECT_EQ(Sky_fileName(27), "data\\be\\sky\\sk27.fsh");
  // A turn of pi shows the same panorama (four textures span pi, twice).
  for (float yaw : {0.3f, 1.7f, 2.9f, -0.8f})
    EXPECT_NEAR(Sky_wrapAngle(yaw + 3.14159265f), Sky_wrapAngle(yaw), 1e-5f);
  EXPECT_GE(Sky_wrapAngle(-7.0f), 0.0f);
  EXPECT_LE(Sky_wrapAngle(7.0f), 3.1416f);
}

int locks = 0;
PloxenLock *countLock()
{
  locks++;
  return nullptr;
}

TEST_F(Outdoor, SkyLoadsColoursAndFillsAboveTheHorizonOnly)
{
  start(true);
  PitchRender_setup(1, 0, 0, 1);
  Sky_load(7);
  const uint32_t sky = Sky_colour(0);
  EXPECT_EQ(sky >> 24, 0xFFu);
  // Tints of -1 are opaque white: the background is the sky colour.
  Sky_setColours(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
  EXPECT_EQ(Sky_getColour(), sky);
  Sky_setColours(0xFF808080u, 0xFFFFFFFFu, 0xFFFFFFFFu);
  EXPECT_EQ(Sky_getColour() & 0xFF, (sky & 0xFF) * 0x80 / 255);
  PLOXEN_entries.lockwindow = countLock;
  // Looking down, the horizon lies above the view: nothing is filled.
  aim(1.5f);
  locks = 0;
  Sky_draw();
  EXPECT_EQ(locks, 0);
  aim(-0.05f);
  Sky_draw();
  EXPECT_GT(locks, 0);
  PLOXEN_entries.lockwindow = nullptr;
}

TEST_F(Outdoor, SkyTexturesOnHardwareAndDamagedFileNamed)
{
  start(false);
  Sky_load(0);
  for (int i = 0; i < 4; i++)
    EXPECT_NE(Sky_texture(i), nullptr) << i;
  tavotest::ErrorRecorder errors;
  Sky_load(99); // no sky 99
  ASSERT_EQ(errors.count(), 1u);
  EXPECT_NE(errors.reports()[0].find("sk99.fsh"), std::string::npos) << errors.reports()[0];
  // A damaged bank is refused naming the file, whatever it holds.
  const uint8_t junk[24] = {'S', 'H', 'P', 'I', 24, 0, 0, 0, 2, 0, 0, 0, 'G', 'I', 'M', 'X'};
  const Shape *image = nullptr;
  uint32_t colours[3];
  EXPECT_FALSE(Sky_readBank(junk, sizeof junk, "bad.fsh", &image, colours));
  EXPECT_FALSE(Sky_readBank(junk, 3, "bad.fsh", &image, colours));
  ASSERT_EQ(errors.count(), 3u);
  EXPECT_NE(errors.reports()[2].find("bad.fsh"), std::string::npos) << errors.reports()[2];
  EXPECT_EQ(image, nullptr);
}

// --- rain and snow --------------------------------------------------------

TEST_F(Outdoor, RainAlternatesStreaksAndRipplesOnHardwareOnly)
{
  for (bool software : {false, true}) {
    start(software);
    Drops_seed(11);
    Drops_open();
    Drops_setKind(DROP_STREAK);
    Drops_setCount(40);
    const int n = Drops_count();
    ASSERT_GE(n, 5);
    for (int i = 0; i < n; i++)
      EXPECT_EQ(Drops_drop(i)->kind, software ? DROP_STREAK : (i % 2 ? DROP_RIPPLE : DROP_STREAK)) << i;
    Drops_close();
    Renderer::TearDown();
  }
}

TEST_F(Outdoor, CountsSpreadAroundTheAmount)
{
  start(false);
  std::set<int> half, one;
  for (uint32_t seed = 1; seed < 200; seed++) {
    Drops_seed(seed);
    Drops_open();
    Drops_setKind(DROP_FLAKE);
    Drops_setAmount(0.5f);
    half.insert(Drops_count());
    Drops_seed(seed);
    Drops_open();
    Drops_setKind(DROP_FLAKE);
    Drops_setCount(1);
    one.insert(Drops_count());
  }
  EXPECT_EQ(half, (std::set<int>{192, 196, 200, 204, 208}));
  EXPECT_EQ(one, (std::set<int>{5, 9}));
  Drops_setCount(0);
  EXPECT_EQ(Drops_count(), 0);
}

TEST_F(Outdoor, BackwardsLiftsAndACutRespawnsEverything)
{
  start(false);
  Drops_seed(5);
  Drops_open();
  Drops_setKind(DROP_FLAKE);
  Drops_setCount(20);
  const float y = Drops_position(0)[1];
  Drop_move(0, -1);
  EXPECT_FLOAT_EQ(Drops_position(0)[1], y + float(Drops_drop(0)->counter));
  Drop_move(0, 1);
  EXPECT_FLOAT_EQ(Drops_position(0)[1], y);
  // A flake reaching the ground settles (hardware) and fades.
  float *p = const_cast<float *>(Drops_position(1));
  p[1] = 1;
  Drop_move(1, 1);
  EXPECT_EQ(Drops_drop(1)->kind, DROP_SETTLED);
  EXPECT_EQ(Drops_drop(1)->counter, 20);
  Drops_draw();
  EXPECT_EQ(Drops_respawnAllPending(), 0);
  Render_state()->camera[0] += 5000;
  Drops_draw();
  EXPECT_EQ(Drops_respawnAllPending(), 1);
  Drops_draw();
  EXPECT_EQ(Drops_respawnAllPending(), 0);
}

// --- environment -----------------------------------------------------------

TEST(Env, WeatherTypeSkyTypeAndDayQuarter)
{
  // {code, type}: code 5 is dry like 0.
  const int types[6][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 1}};
  for (const auto &t : types)
    EXPECT_EQ(Env_weatherType(t[0]), t[1]) << t[0];
  // {type, amount, light phase, stage, sky}
  const int skies[][5] = {{1, 10, 0, 0, 0},  {1, 50, 0, 0, 1},  {1, 80, 0, 0, 2},  {2, 10, 0, 0, 11},
                          {2, 80, 0, 0, 9},  {3, 50, 0, 0, 19}, {5, 20, 0, 0, 20}, {1, 10, 2, 1, 3},
                          {2, 80, 1, 5, 15}, {4, 90, 2, 6, 24}, {3, 10, 2, 7, 27}, {1, 0, 0, 7, 27}};
  for (const auto &s : skies)
    EXPECT_EQ(Env_skyType(s[0], s[1], s[2], s[3]), s[4]) << s[0] << " " << s[1] << " " << s[2] << " " << s[3];
  // Sunset at 480: quarters at 120, 240, 360; night or sunset 4.
  const int quarters[][3] = {{-5, 0}, {119, 0}, {120, 1}, {239, 1}, {240, 2}, {359, 2}, {360, 3}, {600, 3}};
  for (const auto &q : quarters)
    EXPECT_EQ(Env_dayQuarter(0, q[0], 480), q[1]) << q[0];
  EXPECT_EQ(Env_dayQuarter(1, 100, 480), 4);
  EXPECT_EQ(Env_dayQuarter(2, 100, 480), 4);
  // The weather entry runs to the last one in long matches.
  EXPECT_EQ(Env_entry(0), 0);
  EXPECT_EQ(Env_entry(179), 0);
  EXPECT_EQ(Env_entry(180), 1);
  EXPECT_EQ(Env_entry(5399), 29);
  EXPECT_EQ(Env_entry(9000), 29);
}

TEST(Env, SunsetFades)
{
  // Kick-off 10 minutes before sunset: full night level 10 minutes in.
  EXPECT_FLOAT_EQ(Env_daylightLevel(1, 600 + 10, 610), 1.0f);
  EXPECT_NEAR(Env_daylightLevel(1, 600 + 5, 610), 1.0f - 300.0f / 1800.0f, 1e-6f);
  // 45 minutes to sunset: 0 for 15 minutes, then linear to 1 over 30.
  const int kick = 600, sunset = 645;
  EXPECT_FLOAT_EQ(Env_daylightLevel(1, kick, sunset), 0.0f);
  EXPECT_FLOAT_EQ(Env_daylightLevel(1, kick + 15, sunset), 0.0f);
  EXPECT_NEAR(Env_daylightLevel(1, kick + 30, sunset), 0.5f, 1e-6f);
  EXPECT_FLOAT_EQ(Env_daylightLevel(1, kick + 45, sunset), 1.0f);
  EXPECT_FLOAT_EQ(Env_daylightLevel(0, kick + 45, sunset), 0.0f);
  EXPECT_FLOAT_EQ(Env_daylightLevel(2, kick, sunset), 1.0f);
}

TEST_F(Outdoor, EnvironmentOpensFromTheConditionsAndTakesOverrides)
{
  start(false);
  MatchConditions &c = *WEATHERconditions();
  c = MatchConditions{};
  c.kickOff = 180;
  c.sunsetTime = 480;
  for (int i = 0; i < 30; i++) {
    c.skyStates[i] = i < 10 ? SKY_SNOW : SKY_RAIN;
    c.skyIntensity[i] = 50;
  }
  Match_settings()->lightPhase = 0;
  Env_setMatchValues({60, 100, 0, 0});
  // The environment opens the venue's stadium with its colour sets.
  Stadium_load();
  std::vector<std::unique_ptr<rmt::LoadedFile>> files;
  rmt::loadStadiumFiles(c.stadiumCode, &files);
  Env_open();
  // Snow at kick-off: 50 % of the maximum flakes, the pitch worn 0.6.
  EXPECT_EQ(Env_currentType(), 5);
  EXPECT_TRUE(Drops_kindEnabled(DROP_FLAKE));
  EXPECT_GE(Drops_count(), 192);
  EXPECT_LE(Drops_count(), 208);
  EXPECT_FLOAT_EQ(PitchRender_grid().wear, 0.6f);
  EXPECT_EQ(PitchRender_grid().weather, 5);
  // Half an hour in, rain: streaks and ripples.
  Render_state()->clockSeconds = 1800;
  Env_update();
  EXPECT_EQ(Env_currentType(), 3);
  EXPECT_TRUE(Drops_kindEnabled(DROP_STREAK));
  EXPECT_TRUE(Drops_kindEnabled(DROP_RIPPLE));
  // Overrides are used when set, the match's value when -1.
  Env_setOverride(ENV_WEATHER_TYPE, 1);
  Env_update();
  EXPECT_EQ(Env_currentType(), 1);
  EXPECT_EQ(Drops_count(), 0);
  Env_setOverride(ENV_WEATHER_TYPE, -1);
  EXPECT_EQ(Env_currentType(), 3);
  Env_setOverride(ENV_VARIANT, 50);
  Env_refreshPitch(0);
  EXPECT_EQ(Env_override(ENV_VARIANT), 50);
  Env_close(0);
  Env_setMatchValues({});
}

// The render's match set-up hands the environment the match's values: the
// pitch wears with the season, every venue keeps its grass variant, and the
// match count code is the stage value that chooses the evening skies.
TEST_F(Outdoor, TheMatchSetUpGivesThePitchItsWearVariantAndStage)
{
  start(false);
  const struct {
    int season, stadium, countCode, light;
    float wear;
    int kind, variant, sky;
  } cases[] = {
      {0, 0, 1, 0, 0.0f, 1, 0, 0},     // August: a fresh pitch
      {35, 7, 1, 0, 0.5f, 4, 2, 0},    // the autumn: worn goalmouths
      {70, 4, 3, 2, 1.0f, 3, 4, 6},    // midwinter at night, a knock-out round
      {20, 13, 1, 1, 0.28f, 3, 3, 3},  // a group match into the evening
      {10, 16, 7, 2, 0.14f, 0, 1, 27}, // the final
  };
  for (const auto &k : cases) {
    MatchConditions &c = *WEATHERconditions();
    c = MatchConditions{};
    c.season = uint8_t(k.season);
    c.stadiumCode = uint8_t(k.stadium);
    c.kickOff = 180;
    c.sunsetTime = 480;
    MatchSettings &s = *Match_settings();
    s.matchCountCode = k.countCode;
    s.lightPhase = k.light;
    s.matchKind = 0;
    Render_setupMatch();
    Stadium_load();
    std::vector<std::unique_ptr<rmt::LoadedFile>> files;
    rmt::loadStadiumFiles(k.stadium, &files);
    Env_open();
    EXPECT_NEAR(PitchRender_grid().wear, k.wear, 0.006f) << k.season;
    EXPECT_EQ(PitchRender_kind(), k.kind) << k.season;
    EXPECT_EQ(PitchRender_variant(), k.variant) << k.stadium;
    EXPECT_EQ(Env_skyNow(), k.sky) << k.countCode;
    Env_close(0);
  }
  // A demonstration match stops the environment's clock.
  Match_settings()->matchKind = 2;
  Render_setupMatch();
  EXPECT_EQ(Env_matchValues().gameMode, 2);
  Render_state()->clockSeconds = 1200;
  Stadium_load();
  std::vector<std::unique_ptr<rmt::LoadedFile>> files;
  rmt::loadStadiumFiles(WEATHERconditions()->stadiumCode, &files);
  Env_open();
  EXPECT_EQ(Env_elapsedMinutes(), 0);
  Env_close(0);
  Match_settings()->matchKind = 0;
  Match_settings()->matchCountCode = 0;
  Env_setMatchValues({});
}

} // namespace
