// The backdrop scenes' logic without models: commands, day and night ids,
// hide lists, the clock and its camera cuts, the camera rules, the light
// and distant objects; and the render detail's flags the front end reads.
#include "pc/source/fe/fescene3d.h"

#include "pc/source/fe/fmpkeys.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/shell/display.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/t3d/t3d.h"
#include "mosk/pc/filesys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the backdrop scenes on a small invented scene that is written out as text, parsed and
// then built. A test lists its objects as ObjSpec rows, sceneText turns them into the file form,
// and the fixture's open parses that text and builds a scene for a given light phase, camera
// variant and flags. The clock, the random source and the screen id are shared hooks: SetUp
// installs test versions and TearDown takes them out again, so one test cannot disturb the next.
// The command test and the render detail test need no scene.
struct ObjSpec {
  std::string name;
  int type, target;
  std::vector<std::vector<float>> keys;  // {t, x, y, z}
  std::string command;
};

// A scene file in the form the builder writes.
std::string sceneText(const std::vector<ObjSpec> &objs, int end = 250)
{
  // The object count is written both in the header and as the array size, and both come from objs,
  // so adding an object needs no other change here.
  std::string o = "FMP_Sequence demo =\n{\n\t\"demo\",\n\t0,\n\t" + std::to_string(objs.size()) + ",\n\t" +
                  std::to_string(end) + ",\n};\nFMP_Object * demo_objects [" + std::to_string(objs.size()) + "] =\n{\n";
  for (const ObjSpec &s : objs)
    o += "\t&" + s.name + ",\n";
  o += "};\n";
  for (const ObjSpec &s : objs) {
    const bool keys = !s.keys.empty(), cmd = !s.command.empty();
    // An object refers to its arrays by name (its own name with _p, _t or _c), and the arrays
    // follow the record. A slot without data says NULL, so an object with no keys or no command
    // gets no array either.
    o += "FMP_Object " + s.name + " =\n{\n\t\"" + s.name + "\",\n\t" + std::to_string(s.type) + ",\n\t" +
         std::to_string(s.target) + ",\n";
    o += keys ? "\t" + s.name + "_p,\n\t" + s.name + "_t,\n\tNULL,\n\tNULL,\n" : "\tNULL,\n\tNULL,\n\tNULL,\n\tNULL,\n";
    o += "\tNULL,\n\tNULL,\n\tNULL,\n\tNULL,\n";
    o += cmd ? "\t" + s.name + "_c,\n" : "\tNULL,\n";
    o += "\tNULL,\n\tNULL,\n\tNULL,\n};\n";
    if (keys) {
      o += "FMP_Pos3 " + s.name + "_p [" + std::to_string(s.keys.size()) + "] =\n{\n";
      for (const auto &k : s.keys)
        o += "\t" + std::to_string(k[1]) + "f, " + std::to_string(k[2]) + "f, " + std::to_string(k[3]) + "f,\n";
      // The time list has one entry more than the positions, because -1 ends it. Keys at 0 and 100
      // give the three entries 0, 100, -1.
      o += "};\nFMP_Time " + s.name + "_t [" + std::to_string(s.keys.size() + 1) + "] =\n{\n";
      for (const auto &k : s.keys)
        o += "\t" + std::to_string(int(k[0])) + ",\n";
      o += "\t-1,\n};\n";
    }
    if (cmd)
      o += "char " + s.name + "_c [" + std::to_string(s.command.size() + 1) + "] =\n\"" + s.command + "\"\n;\n";
  }
  return o;
}

// Objects: 0 ground (sm05), 1 glow (om05, night only), 2 sky (distant),
// 3 spot (dummy), cameras 4 fcam0, 5 fcam3, 6 rcam0 (hides the glow at
// night), 7 rcam1. Camera ranges: fcam0 0..100, the others 0..250.
std::vector<ObjSpec> demoScene()
{
  return {
      {"ground", 0, -1, {}, "SET_MODEL_FILE(sm05,0)"},
      {"glow", 0, -1, {}, "SET_MODEL_FILE(om05,1,NIGHT)SET_LIGHTING(OFF)"},
      {"sky", 0, -1, {{0, 5, 7, 9}}, "SET_MODEL_FILE(gm22,0)SET_DISTANT(ON)"},
      {"spot", 0, -1, {{0, 0, 40, 0}}, ""},
      {"fcam0_Wide", 2, 3, {{0, 0, 300, -900}, {100, 300, 300, -900}}, ""},
      {"fcam3_High", 2, 3, {{0, 0, 900, -100}, {250, 0, 900, 100}}, ""},
      {"rcam0_Low", 2, 3, {{0, -600, 50, 0}, {250, -600, 50, 300}}, "HIDE_MODEL(om05,NIGHT)HIDE_MODEL(sm05,DAY)"},
      {"rcam1_Close", 2, 3, {{0, 100, 60, 100}, {250, 120, 60, 100}}, ""},
  };
}

// The scene reads this value through fakeTicks, so scene time moves only when a test adds to
// gTick.
uint32_t gTick;
uint32_t fakeTicks() { return gTick; }
int gSeq;
// Gives 0, 1, 2 and so on, which makes the camera picks repeatable. zero below is the opposite
// case, a source that never moves on.
int counting() { return gSeq++; }
int zero() { return 0; }

class Scene : public testing::Test {
protected:
  void SetUp() override
  {
    FILESYS_init(0, 0, 0);
    HIFILEinit();
    // The software engine: the sky's pictures are not loaded.
    static const bool engine = [] {
      // The initialiser of a function's static runs once per process, so the engine is opened once
      // although SetUp runs before each test.
      T3D_openEngine();
      T3D_useDriver(1, 640, 480, 8);
      return true;
    }();
    (void)engine;
    gTick = 1000;
    gSeq = 0;
    // The rate of 100 ticks a second makes a step of 25 ticks a quarter of a second.
    FESCENEsetClockForTest(fakeTicks, 100);
    FESCENEsetRandomForTest(counting);
    FESCENEsetScreenIdForTest("SC01");
  }
  void TearDown() override
  {
    FESCENEfree(scene);
    FESCENEsetClockForTest(nullptr, 0);
    FESCENEsetRandomForTest(nullptr);
    FESCENEsetScreenIdForTest(nullptr);
  }
  // Builds a fresh scene and makes it the fixture's current one. The last scene is freed before
  // the pointer is replaced, so a test may call this repeatedly and TearDown has just the last one
  // to free.
  FESCENE_SCENE_DYN_DEF *open(int phase, int variant, int flags, const std::vector<ObjSpec> &objs = demoScene())
  {
    const std::string text = sceneText(objs);
    char why[FMP_WHYMAX] = {};
    FMP_Sequence *seq = FMPparseFile(text.data(), text.size(), "demo.pat", why, sizeof why);
    EXPECT_NE(seq, nullptr) << why;
    BackdropChoice c{};
    c.size = sizeof c;
    // Five bytes take the terminator along with the sky's name, while the scene tag below is
    // copied as four bare letters.
    std::memcpy(c.firstSky, "sk02", 5);
    std::memcpy(c.sceneTag, "bm05", 4);
    c.lightPhase = phase;
    c.cameraVariant = variant;
    c.sceneFlags = flags;
    FESCENEfree(scene);
    scene = FESCENEbuild(&c, seq, 0);
    return scene;
  }
  // Finds the first object whose model id matches in four letters, or null. The pointer leads into
  // the current scene, so look it up again after another open.
  const FESceneObject *byId(const char *id)
  {
    for (int k = 0; k < scene->objectCount; k++)
      if (std::strncmp(scene->objects[k].modelId, id, 4) == 0)
        return &scene->objects[k];
    return nullptr;
  }
  // scene->camera counts cameras only, not objects: in the demo scene 0 is fcam0, 1 is fcam3, 2 is
  // rcam0 and 3 is rcam1.
  std::string cameraName() { return FESCENEcameraObject(scene->sequence, scene->camera)->name; }
  FESCENE_SCENE_DYN_DEF *scene = nullptr;
};

} // namespace

TEST(SceneCommands, ArgumentsAndPhaseIds)
{
  struct Case {
    const char *command, *name;
    int count;
    const char *a0, *a1, *a2;
  };
  // The count is -1 when the command is absent and 0 when it has no arguments, even if its bracket
  // is never closed. Unused arguments read as empty strings in both cases.
  const Case cases[] = {
      {"SET_MODEL_FILE(sm05,2,NIGHT)", "SET_MODEL_FILE", 3, "sm05", "2", "NIGHT"},
      {"SET_FSH(xx01)SET_MODEL_FILE(km00-km07,1)", "SET_MODEL_FILE", 2, "km00-km07", "1", ""},
      {"SET_LIGHTING(ON)", "SET_ZBUFFER", -1, "", "", ""},
      {"SET_MODEL_ANIM_RATE(12.5)", "SET_MODEL_ANIM_RATE", 1, "12.5", "", ""},
      {"HIDE_MODEL(averyveryverylongmodelname,DAY)", "HIDE_MODEL", 2, "averyveryverylo", "DAY", ""},
      {"SET_DISTANT(", "SET_DISTANT", 0, "", "", ""},
  };
  for (const Case &c : cases) {
    // Each argument has 16 bytes, so a longer one is cut to 15 characters and a terminator, as the
    // long model name shows.
    char a[4][16];
    EXPECT_EQ(FESCENEcommandArgs(c.command, c.name, a), c.count) << c.command;
    EXPECT_STREQ(a[0], c.a0) << c.command;
    EXPECT_STREQ(a[1], c.a1) << c.command;
    EXPECT_STREQ(a[2], c.a2) << c.command;
  }
  struct Id {
    const char *id;
    int phase;
    const char *out;
  };
  // Phase 2 turns the second letter from m to n and keeps its case. The last row shows the way
  // back: a night id asked for in phase 1 becomes the m form.
  for (const Id &c : {Id{"sm05", 0, "sm05"}, Id{"sm05", 2, "sn05"}, Id{"SM05", 2, "SN05"}, Id{"sn05", 1, "sm05"}}) {
    char out[5];
    FESCENEphaseModelId(c.id, c.phase, out);
    EXPECT_STREQ(out, c.out) << c.id << " " << c.phase;
  }
}

TEST_F(Scene, DayAndNightModelsAndHideLists)
{
  open(0, 0, 3);
  EXPECT_NE(byId("sm05"), nullptr);
  // The glow is looked for under both its night and its day id, so it cannot slip in by keeping
  // the name from its command.
  EXPECT_EQ(byId("on05"), nullptr);  // night only
  EXPECT_EQ(byId("om05"), nullptr);
  // rcam0 hides the ground by day only.
  FESCENEselectCamera(scene, 2);
  EXPECT_TRUE(byId("sm05")->flags & FESCENE_HIDDEN);

  open(2, 0, 3);
  ASSERT_NE(byId("sn05"), nullptr);
  ASSERT_NE(byId("on05"), nullptr);
  EXPECT_TRUE(byId("on05")->flags & FESCENE_UNLIT);
  FESCENEselectCamera(scene, 2);
  // The hide list says om05, but the object is on05 by now, so the names in a hide list must go
  // through the same phase change as the models.
  EXPECT_TRUE(byId("on05")->flags & FESCENE_HIDDEN);
  EXPECT_FALSE(byId("sn05")->flags & FESCENE_HIDDEN);
  FESCENEselectCamera(scene, 3);
  // rcam1 has no hide list, so selecting it must clear the flag that rcam0 set.
  EXPECT_FALSE(byId("on05")->flags & FESCENE_HIDDEN);
}

TEST_F(Scene, FirstCameraByVariantAndCutsAtTheRangeEnd)
{
  open(0, 3, 3);
  // The variant is matched to the digit in the fcam name, not to the camera's index: variant 3
  // gives fcam3, which is camera 1.
  EXPECT_EQ(cameraName(), "fcam3_High");
  open(0, 0, 3);
  EXPECT_EQ(cameraName(), "fcam0_Wide");
  EXPECT_EQ(scene->time, 0.0f);
  // 2 s at 25 frames a second reach fcam0's last frame (100): a next camera
  // from the rcam list, not the current one, with the clock at its start.
  std::vector<std::string> trace;
  for (int step = 0; step < 60 * 4; step++) {  // 60 s of scene time
    gTick += 25;
    const int before = scene->camera;
    FESCENEupdate(scene);
    // The first step is recorded even without a cut, so trace[0] is the opening camera and
    // trace[1] the first one cut to.
    if (scene->camera != before || trace.empty())
      trace.push_back(cameraName());
  }
  ASSERT_GE(trace.size(), 5u);
  EXPECT_EQ(trace[1].substr(0, 4), "rcam");
  for (size_t k = 1; k < trace.size(); k++)
    EXPECT_NE(trace[k], trace[k - 1]) << k;
  EXPECT_LT(scene->time, 250.0f);
}

TEST_F(Scene, CameraRules)
{
  // A next-camera list of one gives its entry (rcam1 alone: camera 3).
  std::vector<ObjSpec> objs = demoScene();
  // The renamed object is still a camera and keeps its place, so rcam1 stays number 3 while the
  // rcam list shrinks to one.
  objs[6].name = "xcam_Low";
  open(0, 0, 3, objs);
  FESCENEchooseCamera(scene);
  EXPECT_EQ(cameraName(), "rcam1_Close");
  // A random source that always repeats the current camera still ends.
  FESCENEsetRandomForTest(zero);
  open(0, 0, 3);
  // Camera 2 is rcam0, the first in the rcam list, and a source stuck at 0 picks it again each
  // time. Retrying until the camera differs would never return.
  FESCENEselectCamera(scene, 2);
  scene->cameraChanges = 1;
  FESCENEchooseCamera(scene);
  EXPECT_EQ(scene->camera, 2);
  // Without bit 1 the camera stays; -1 keeps it; SC07 holds camera 0.
  FESCENEsetRandomForTest(counting);
  // Flags 1 lack the bit of value 2, which allows camera changes. The flags 3 used elsewhere
  // contain it.
  open(0, 1, 1);
  const int cam = scene->camera;
  EXPECT_EQ(FESCENEchooseCamera(scene), 0);
  EXPECT_EQ(FESCENEselectCamera(scene, -1), cam);
  FESCENEsetScreenIdForTest("SC07");
  open(0, 2, 3);
  for (int k = 0; k < 5; k++)
    FESCENEchooseCamera(scene);
  EXPECT_EQ(scene->camera, 0);
}

TEST_F(Scene, ClockBeforeItsRangeJumpsToTheEndAndCuts)
{
  open(0, 0, 3);
  FESCENEenableManualCamera(scene, 1);
  // Manual mode runs the clock over the whole sequence, 0 to 250, so 200 is valid there but lies
  // beyond fcam0's 100 once manual mode ends.
  scene->time = 200;  // the whole sequence's clock ran past fcam0's range
  FESCENEenableManualCamera(scene, 0);
  int32_t first, last;
  FESCENEclockRange(scene, &first, &last);
  EXPECT_EQ(last, 100);
  scene->time = -5;
  // gTick has not moved since the scene was opened, so the cut comes from the clock being below
  // its range and not from time passing.
  FESCENEupdate(scene);
  EXPECT_NE(cameraName(), "fcam0_Wide");
}

TEST_F(Scene, LightAndDistantObjects)
{
  open(0, 0, 3);
  for (float e : {1.5707963f, 2.0f, -1.5707963f}) {
    FESCENEsetLight(scene, 0.3f, e);
    // The limit is 89 degrees, about 1.553 radians, so all three inputs must be pulled in: 1.571
    // and 2.0 from above, -1.571 from below. It keeps the tangent away from its pole at 90
    // degrees.
    EXPECT_LE(std::fabs(scene->lightElevation), 89.0f * 3.14159265f / 180.0f + 1e-6f);
    EXPECT_TRUE(std::isfinite(std::tan(scene->lightElevation)));
  }
  FESCENEsetManualCamera(scene, 123, 456, 789, 0, 0, 0);
  FESCENEupdate(scene);
  const FESceneObject *sky = byId("gm22");
  ASSERT_NE(sky, nullptr);
  // A distant object follows the camera in x and z, which replaces its own key of 5, 7, 9, but it
  // does not follow the height of 456.
  EXPECT_EQ(sky->position[0], 123.0f);
  EXPECT_EQ(sky->position[1], 0.0f);
  EXPECT_EQ(sky->position[2], 789.0f);
  float h, el;
  FESCENEdirectionAngles(0, 0, 1, &h, &el);  // straight along z
  EXPECT_FLOAT_EQ(el, 0.0f);
  // Straight up has no horizontal part, so only the elevation is checked, and it comes back in
  // degrees.
  FESCENEdirectionAngles(0, 1, 0, &h, &el);
  EXPECT_FLOAT_EQ(el, 90.0f);
}

TEST(FrontEndDetail, FlagsFromTheRenderDetail)
{
  struct Case {
    int software, mhz, physKb;
    int backdrop, high;
  };
  // The two flags are independent: the first row has high detail without a backdrop, the last a
  // backdrop without high detail.
  const Case cases[] = {
      {1, 500, 131072, 0, 1},  // the software driver keeps the stills
      {0, 400, 131072, 1, 1},
      {0, 300, 131072, 0, 0},  // below 350 MHz
      {0, 400, 32768, 1, 0},   // too little memory for the high-detail layout
  };
  for (const Case &c : cases) {
    RenderDetailInput in{};
    in.software = c.software;
    in.mhz = c.mhz;
    in.physKb = c.physKb;
    in.textureKb = 16384;
    in.detailOption = 100;
    in.screenWidth = 640;
    in.screenHeight = 480;
    // The getters below take no input and report the latest decision, so this call must come
    // before them in each round.
    Render_decideDetail(in);
    EXPECT_EQ(FE3DbackdropDetail(), c.backdrop) << c.software << " " << c.mhz << " " << c.physKb;
    EXPECT_EQ(FE3DhighDetail(), c.high) << c.software << " " << c.mhz << " " << c.physKb;
    EXPECT_EQ(FE3DhighPlayerLevel(), c.high);
  }
}
