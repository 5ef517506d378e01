// The stadium: its per-venue tables, the crowd's palette names and frames,
// the day/night vertex colour tables, and the built stadiums of every venue
// read through the stadium module: sizes, pages, the clear pitch, colour
// indices, floodlights by night only, the crowd's animation, and a damaged
// colour-set file named.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "mosk/cmn/shape.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/thread.h"
#include "pc/source/data/weather.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/data/fetm.h"
#include "pc/source/rm/rmadbord.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/rm/rmstadium.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddaynight.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/tm.h"
#include "tests/rm/rm_fixture.h"
#include "tests/support/test_support.h"
#include "tools/t3dwrite/t3dwrite.h"

using namespace rmt;

namespace {

TEST(StadiumTables, DetailFloodlightsPalettesAndFrames)
{
  // Detail and floodlights are separate properties: 13 and 14 have neither, 17 to 19 have detail
  // without lights, and the others sampled here have both.
  for (int n : {13, 14}) {
    EXPECT_FALSE(Stadium_detailAllowed(n)) << n;
    EXPECT_FALSE(Stadium_hasFloodlights(n)) << n;
  }
  for (int n : {17, 18, 19}) {
    EXPECT_TRUE(Stadium_detailAllowed(n)) << n;
    EXPECT_FALSE(Stadium_hasFloodlights(n)) << n;
  }
  for (int n : {0, 12, 15, 16})
    EXPECT_TRUE(Stadium_detailAllowed(n) && Stadium_hasFloodlights(n)) << n;
  char name[8];
  struct {
    int index;
    const char *name;
  } names[] = {{0, "cp00"}, {50, "cp50"}, {51, "cp99"}, {60, "cp99"}};
  for (const auto &c : names) {
    Crowd_paletteName(c.index, name);
    EXPECT_STREQ(name, c.name);
  }
  // The frames run up to 7 and back with a period of 14, so neither end is shown twice in a row:
  // index 9 gives 14 - 9 = 5 and index 15 gives 1 again.
  const int want[] = {0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, 1};
  for (int i = 0; i < 16; i++)
    EXPECT_EQ(Crowd_frameAt(i), want[i]) << i;
  EXPECT_EQ(FESCGLOB_get_team_index(1319), 0);
  EXPECT_EQ(FESCGLOB_get_team_index(1318), 13);
  EXPECT_EQ(FESCGLOB_get_team_index(1153), 90);
  // An id that is not known gives 0, the same index as 1319, so a result of 0 does not prove that
  // the team was found.
  EXPECT_EQ(FESCGLOB_get_team_index(9999), 0);
}

// A 16-colour set shape: header then 16 ARGB colours.
std::vector<uint8_t> colourShape(uint32_t base, uint32_t step)
{
  std::vector<uint8_t> b(16 + 64, 0);
  b[0] = SHAPE_TYPE_8888;
  b[4] = 16;
  b[6] = 1;
  for (int k = 0; k < 16; k++) {
    // Colour k is the base plus k steps with full alpha. With the two sets used below, entry 3 of
    // the first is 0xFF000030 and entry 9 of the second is 0xFF101900, so the sets can be told
    // apart.
    const uint32_t c = 0xFF000000u | (base + step * uint32_t(k));
    std::memcpy(&b[size_t(16 + 4 * k)], &c, 4);
  }
  return b;
}

class DayNightTables : public Renderer {
protected:
  void SetUp() override
  {
    Renderer::SetUp();
    open(false);
  }
  void TearDown() override
  {
    // The tables are released before the base class takes the renderer down.
    T3D_freeDayNight();
    Renderer::TearDown();
  }
  // A strip of n quads whose vertex k has red index k % 16 and green index
  // (k + 3) % 16, the first vertex's green 20.
  int strip(int quads)
  {
    T3wModel m;
    m.name = "strip";
    m.bones.push_back({});
    m.normals.push_back({{0, 1, 0}, 0});
    m.materials.push_back({"mat", 0xFFFFFF, 0, {255, 255, 255}});
    T3wElement e;
    e.name = "e";
    for (int q = 0; q < quads; q++) {
      // Quads share no vertices, so n quads give 4n of them and a vertex's number alone fixes its
      // colour indices.
      const int base = int(m.vertices.size());
      for (int c = 0; c < 4; c++) {
        T3wVertex v;
        v.p1[0] = float(q * 10 + (c == 1 || c == 2 ? 10 : 0));
        v.p1[2] = float(c >= 2 ? 10 : 0);
        const int k = base + c;
        v.rgb[0] = float(k % 16);
        // Vertex 0 gets 20, which does not fit the 4 bits of an index, to exercise the rule for
        // green above 15.
        v.rgb[1] = float(k == 0 ? 20 : (k + 3) % 16);
        v.rgb[2] = 0;
        m.vertices.push_back(v);
      }
      for (const auto &t : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
        T3wFace f;
        for (int k = 0; k < 3; k++)
          f.v[k] = base + t[size_t(k)];
        f.material = 0;
        e.faces.push_back(f);
      }
    }
    m.elements.push_back(e);
    // The written model is kept in a member, so its bytes outlast this call and stay in place
    // while a test uses the object.
    image = T3W_write(m);
    return T3D_loadObject(image.data(), image.size(), nullptr, "strip");
  }
  std::vector<uint8_t> image;
  std::vector<uint8_t> first = colourShape(0x000000, 0x000010), second = colourShape(0x101000, 0x000100);
  const Shape *a() { return reinterpret_cast<const Shape *>(first.data()); }
  const Shape *b() { return reinterpret_cast<const Shape *>(second.data()); }
  static uint32_t colourOf(const Shape *s, int k)
  {
    uint32_t c;
    std::memcpy(&c, SHAPE_pixels(s) + 4 * k, 4);
    return c;
  }
};

TEST_F(DayNightTables, LevelsZeroAndOneGiveEachSetAndGreenAbove15IsZero)
{
  Match_settings()->lightPhase = 0;
  const int slot = strip(10); // 40 vertices: under 320, updated whole
  ASSERT_TRUE(T3D_initDayNight(slot, a(), b(), 1));
  EXPECT_EQ(T3D_dayNightIndex(0), 0) << "green 20 counts as 0";
  // The index packs red in the high nibble and green in the low one: vertex 5 has red 5 and green
  // 8, giving 88. The high nibble picks from the first set, the low one from the second.
  EXPECT_EQ(T3D_dayNightIndex(5), 5 * 16 + 8);
  const T3D_Object *o = T3D_getObjectBySlot(slot);
  struct Case {
    float level;
    bool second;
  } cases[] = {{0.0f, false}, {-0.5f, false}, {1.0f, true}, {7.0f, true}};
  // Levels outside 0 to 1 must act like the nearer end, so -0.5 gives the first set and 7 the
  // second.
  for (const Case &c : cases) {
    // The first step writes everything; later steps one row and 320
    // vertices, so 16 more steps settle every row at the new level.
    for (int i = 0; i < 17; i++)
      T3D_setDayNightLevel(c.level);
    for (int v = 0; v < o->vertexCount; v++) {
      const int idx = T3D_dayNightIndex(v);
      const uint32_t want = c.second ? colourOf(b(), idx & 15) : colourOf(a(), idx >> 4);
      ASSERT_EQ(o->target[v].colour, want) << "level " << c.level << " vertex " << v;
    }
  }
  // Under 320 vertices a step wraps within itself: 320 % 40 = 0.
  EXPECT_EQ(T3D_dayNightNextVertex(), 0);
  // Half way: each channel the mean, truncated.
  for (int i = 0; i < 17; i++)
    T3D_setDayNightLevel(0.5f);
  // Worked through, the first colour is 0xFF000030 and the second 0xFF101900: blue is 48 / 2 = 24,
  // green 25 / 2 = 12 after truncation and red 16 / 2 = 8, so the low 24 bits are 0x080C18.
  const uint32_t mix = T3D_dayNightMixture(3, 9), f = colourOf(a(), 3), s = colourOf(b(), 9);
  for (int sh : {0, 8, 16})
    EXPECT_EQ(mix >> sh & 255, (128 * (f >> sh & 255) + 128 * (s >> sh & 255)) >> 8) << sh;
}

TEST_F(DayNightTables, LargeObjectsStepThreeHundredTwentyVerticesAndFailedSetUpDoesNothing)
{
  // The phase must be set before the set-up call, whose starting colours are checked below.
  Match_settings()->lightPhase = 2;
  const int slot = strip(100); // 400 vertices
  ASSERT_TRUE(T3D_initDayNight(slot, a(), b(), 1));
  const T3D_Object *o = T3D_getObjectBySlot(slot);
  // At night every vertex starts at its first-set colour of the high nibble.
  EXPECT_EQ(o->target[5].colour, colourOf(a(), 5));
  T3D_setDayNightLevel(1.0f);
  // The first step covers the whole object and leaves the position at 0. The next two move it by
  // 320 modulo 400 vertices, to 320 and then to 640 - 400 = 240.
  EXPECT_EQ(T3D_dayNightNextVertex(), 0);
  T3D_setDayNightLevel(1.0f);
  EXPECT_EQ(T3D_dayNightNextVertex(), 320);
  T3D_setDayNightLevel(1.0f);
  EXPECT_EQ(T3D_dayNightNextVertex(), 240);
  // A failed set-up (no second set) leaves the module unset: the level
  // writes nothing.
  ASSERT_FALSE(T3D_initDayNight(slot, a(), nullptr, 1));
  EXPECT_FALSE(T3D_dayNightReady());
  const uint32_t before = o->target[7].colour;
  T3D_setDayNightLevel(0.3f);
  EXPECT_EQ(o->target[7].colour, before);
  // And so does a level after the object is gone.
  ASSERT_TRUE(T3D_initDayNight(slot, a(), b(), 1));
  T3D_destroyObject(slot);
  // There is no value left to compare; the call only has to return without touching the destroyed
  // object.
  T3D_setDayNightLevel(0.3f);
  Match_settings()->lightPhase = 0;
}

// A built file without its check trailer.
class BuiltStadium : public Renderer {
protected:
  void start(bool software)
  {
    // A function-local static runs its initialiser once in the process, so the thread and file
    // modules are started by the first test that gets here and not again by later ones.
    static const bool started = [] {
      THREAD_init(0);
      FILESYS_init(0, 0, 0);
      return true;
    }();
    (void)started;
    open(software);
    HIFILEaddSearchPath((tavotest::build_dir() + "/game").c_str());
  }
  // Opens stadium n from the built folder; the files stay loaded till close.
  void openStadium(int n, bool floodlit)
  {
    // The venue, temperature and floodlight flag are global inputs that must be in place before
    // Stadium_load, which takes no arguments.
    WEATHERconditions()->stadiumCode = uint8_t(n);
    WEATHERconditions()->temperature = 18;
    Render_state()->floodlit = floodlit;
    Stadium_load();
    // Files of an earlier stadium are dropped before the new ones are loaded. The texture manager
    // is then started, and only after that is the stadium opened.
    files.clear();
    loadStadiumFiles(n, &files);
    TM_init(80, 600, 1);
    Stadium_open(STADIUM_SET_DAY, STADIUM_SET_NIGHT);
  }
  void closeStadium()
  {
    // Closing goes in the opposite order to opening: the stadium first, then the texture manager,
    // and the files it was built from last.
    Stadium_close();
    TM_shutdown();
    files.clear();
  }
  void TearDown() override
  {
    // This also runs after a test has called closeStadium, so Stadium_close must accept a second
    // call. The globals are reset because later tests in the process share them.
    Stadium_close();
    Render_state()->floodlit = 0;
    WEATHERconditions()->stadiumCode = 0;
    Renderer::TearDown();
  }
  std::vector<std::unique_ptr<LoadedFile>> files;
  // The slot a material of the stadium object is bound to (its page offset).
  static std::pair<float, float> materialPlace(const char *name)
  {
    // Material names are compared and printed as exactly four characters, without relying on a
    // terminator. A missing object or material gives (-1, -1).
    const T3D_Object *o = T3D_getObjectBySlot(Stadium_getObject());
    for (int i = 0; o && i < o->materialCount; i++)
      if (!std::strncmp(o->materials[i].name, name, 4))
        return {o->materials[i].u0, o->materials[i].v0};
    return {-1, -1};
  }
};

class EveryVenue : public BuiltStadium, public ::testing::WithParamInterface<bool> {};

TEST_P(EveryVenue, FitsItsLimitsAndKeepsThePitchClear)
{
  const bool software = GetParam();
  {
    start(software);
    for (int n = 0; n < STADIUM_COUNT; n++) {
      SCOPED_TRACE(std::to_string(n) + (software ? " soft" : " hard"));
      openStadium(n, true);
      // High limits apply only to a hardware driver with high stadium detail; the software driver
      // gets the low ones whatever the detail setting says.
      const bool hi = !software && Render_detail().stadiumHigh;
      const T3D_Object *o = T3D_getObjectBySlot(Stadium_getObject());
      ASSERT_NE(o, nullptr);
      EXPECT_LE(T3D_objectFaceCount(o), hi ? 8000 : 2500);
      EXPECT_GE(T3D_objectFaceCount(o), 150) << "a stadium, not a few walls";
      // Materials may share a texture page, so distinct texture values are counted, not materials.
      std::set<const void *> pages;
      for (int i = 0; i < o->materialCount; i++) {
        EXPECT_NE(o->materials[i].texture, 0u) << std::string(o->materials[i].name, 4);
        EXPECT_LE(o->materials[i].pageW, 256);
        pages.insert(reinterpret_cast<const void *>(o->materials[i].texture));
      }
      EXPECT_LE(pages.size(), hi ? 8u : 2u);
      // Vertex colours are colour classes for the day/night tables where a
      // detailed stadium gets them; the low-detail models (the software
      // driver's, and a hardware driver's at low stadium detail) and the
      // small grounds' high-detail models, which never get them, carry their
      // colours (classes would draw black).
      const bool classes = hi && Stadium_detailAllowed(n);
      float brightest = 0;
      for (int v = 0; v < o->vertexCount; v++) {
        const float *p = o->vertices[v].p1;
        ASSERT_FALSE(std::fabs(p[0]) < 2190 && std::fabs(p[2]) < 3082) << "vertex " << v << " on the pitch";
        ASSERT_GE(p[1], 0.0f);
        if (classes) {
          ASSERT_LE(o->vertices[v].r, 15.0f);
          ASSERT_LE(o->vertices[v].g, 15.0f);
        }
        // The sum of the three channels separates real colours from classes: 600 of a possible 765
        // is asked for, while red and green classes add up to 30 at most.
        brightest = std::max(brightest, o->vertices[v].r + o->vertices[v].g + o->vertices[v].b);
      }
      if (!classes) {
        EXPECT_GE(brightest, 3 * 200.0f);
      }
      // The stadium was opened floodlit, so whether it has lights now depends on the venue alone.
      EXPECT_EQ(Stadium_state().lights, Stadium_hasFloodlights(n));
      EXPECT_EQ(Stadium_isDetailed(), Render_detail().stadiumHigh && Stadium_detailAllowed(n));
      closeStadium();
    }
  }
}
INSTANTIATE_TEST_SUITE_P(BothDrivers, EveryVenue, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Software" : "Hardware"; });

TEST_F(BuiltStadium, NoFloodlightsByDayAndTheCrowdPingPongsEverySecondFrame)
{
  start(false);
  openStadium(0, false);
  EXPECT_EQ(Stadium_state().lightsSlot, 0);
  ASSERT_TRUE(Render_detail().stadiumHigh);
  EXPECT_TRUE(T3D_dayNightReady());
  std::vector<int> steps;
  const auto firstCws = materialPlace("cws0");
  for (int i = 0; i < 6; i++) {
    Stadium_draw();
    steps.push_back(Stadium_state().crowdStep);
  }
  // The first draw already moves the crowd to step 1, and each step then lasts two draws. After
  // six draws it stands at step 3, so the texture place must differ from the one read before
  // drawing.
  EXPECT_EQ(steps, (std::vector<int>{1, 1, 2, 2, 3, 3}));
  EXPECT_NE(materialPlace("cws0"), firstCws) << "the stand crowd moves on the hardware path";
  closeStadium();
  openStadium(0, true);
  EXPECT_NE(Stadium_state().lightsSlot, 0);
  closeStadium();
}

TEST_F(BuiltStadium, SoftwareAnimatesOnlyThePlainCrowd)
{
  start(true);
  openStadium(0, false);
  const auto cws = materialPlace("cws0");
  for (int i = 0; i < 6; i++)
    Stadium_draw();
  // Exact comparison is right here: the stand crowd's place must not have been written at all.
  EXPECT_EQ(materialPlace("cws0"), cws);
  EXPECT_FALSE(T3D_dayNightReady());
  closeStadium();
}

TEST_F(BuiltStadium, ColourSetsUnder64BytesAreRefusedNamingTheFile)
{
  start(false);
  openStadium(0, false);
  ASSERT_TRUE(T3D_dayNightReady());
  // A bank whose svc0 holds two colours only.
  std::vector<uint8_t> bank(16 + 8 + 16 + 8, 0);
  std::memcpy(bank.data(), "SHPI", 4);
  const uint32_t size = uint32_t(bank.size());
  std::memcpy(bank.data() + 4, &size, 4);
  bank[8] = 1;
  std::memcpy(bank.data() + 12, "GIMX", 4);
  std::memcpy(bank.data() + 16, "svc0", 4);
  // The shape starts right after the directory, at 16 + 8 = 24; the bank was zero-filled, so
  // writing the low byte is enough.
  bank[20] = 24;
  bank[24] = SHAPE_TYPE_8888;
  bank[28] = 2;
  bank[30] = 1;
  HIFILEregister("data\\be\\stadium\\hi\\svc0.fsh", bank.data(), int32_t(bank.size()), 0);
  // Created before the colour sets are chosen, so that the report made by that call is recorded.
  tavotest::ErrorRecorder errors;
  Stadium_setColourSets(0, 0);
  bool named = false;
  for (const std::string &r : errors.reports())
    named |= r.find("svc0.fsh: svc0 holds under 64 bytes") != std::string::npos;
  EXPECT_TRUE(named);
  EXPECT_FALSE(T3D_dayNightReady());
  Stadium_setDayNightLevel(0.5f); // nothing to write, nothing breaks
  closeStadium();
}

class Boards : public BuiltStadium {
protected:
  void openBoards()
  {
    AdBoards_load();
    // The character at index 18 of the listed directory tells the high folder from the low one, so
    // the built files come from the same folder that AdBoards_load selected.
    const std::string dir = RESLISTgetDirectory(ADBOARD_FOLDER)[18] == 'h' ? "be/adboards/hi/" : "be/adboards/lo/";
    for (int e : {ADBOARD_MODEL, ADBOARD_BANK, ADBOARD_LAYOUT})
      files.push_back(std::make_unique<LoadedFile>(e, built(dir + RESLISTgetEntry(e)->name)));
    TM_init(80, 600, 1);
    AdBoards_open();
  }
  void TearDown() override
  {
    AdBoards_close();
    FETMglobals()->oneOffMatch = 0;
    // The base class closes the stadium although these tests open none, so Stadium_close must also
    // accept that.
    BuiltStadium::TearDown();
  }
};

TEST_F(Boards, DrawnWithTheDetailedStadiumButNeverInAOneOffMatch)
{
  start(false);
  openBoards();
  ASSERT_NE(AdBoards_getObject(), 0);
  const T3D_Object *o = T3D_getObjectBySlot(AdBoards_getObject());
  for (int i = 0; i < o->materialCount; i++)
    EXPECT_NE(o->materials[i].texture, 0u) << std::string(o->materials[i].name, 4);
  for (int v = 0; v < o->vertexCount; v++)
    ASSERT_FALSE(std::fabs(o->vertices[v].p1[0]) < 2190 && std::fabs(o->vertices[v].p1[2]) < 3082);
  // The boards need three things at once: their flag on, high stadium detail and no one-off match.
  // The flag and the match kind are switched in turn, with the other put back first.
  Render_state()->adBoards = 1;
  ASSERT_TRUE(Render_detail().stadiumHigh);
  EXPECT_TRUE(AdBoards_shown());
  FETMglobals()->oneOffMatch = 1;
  EXPECT_FALSE(AdBoards_shown());
  FETMglobals()->oneOffMatch = 0;
  Render_state()->adBoards = 0;
  EXPECT_FALSE(AdBoards_shown());
}

TEST_F(Boards, AMissingBoardModelEndsTheProgramNamingIt)
{
  // In this style the child process starts the test program afresh and runs this test from its
  // beginning, instead of carrying on from a fork of a process that may have threads running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in the child only. The bank and layout are loaded and just the model is
  // missing, so exit code 3 and the name on the error output can be tied to that one entry.
  EXPECT_EXIT(
      {
        start(false);
        AdBoards_load();
        const std::string dir = "be/adboards/hi/";
        LoadedFile bank(ADBOARD_BANK, built(dir + "adbd.fsh"));
        LoadedFile layout(ADBOARD_LAYOUT, built(dir + "adbd.tpl"));
        RESLISTgetEntry(ADBOARD_MODEL)->loaded = nullptr;
        AdBoards_open();
      },
      testing::ExitedWithCode(3), "adbd0.t3d");
}

} // namespace
