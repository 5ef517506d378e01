// Scene files: a small scene with every kind of field is read into one
// block, and damaged copies of it are refused with the file and the line.
#include "pc/source/fe/fmpfile.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Three objects: a model on a path with handles, a dummy target with string
// keys, and a camera with field-of-view keys.
const char kScene[] =
    "FMP_Sequence demo =\n"
    "{\n"
    "\t\"demo\",\n"
    "\t7,\n"
    "\t3,\n"
    "\t250,\n"
    "};\n"
    "FMP_Object * demo_objects [3] =\n"
    "{\n"
    "\t&coach,\n"
    "\t&spot,\n"
    "\t&fcam0,\n"
    "};\n"
    "FMP_Object coach =\n"
    "{\n"
    "\t\"coach\",\n"
    "\t0,\n"
    "\t-1,\n"
    "\tcoach_pos,\n"
    "\tcoach_pos_t,\n"
    "\tNULL,\n"
    "\tcoach_pos_h,\n"
    "\tcoach_path,\n"
    "\tcoach_path_t,\n"
    "\tNULL,\n"
    "\tNULL,\n"
    "\tcoach_cmd,\n"
    "\tNULL,\n"
    "\tNULL,\n"
    "\tNULL,\n"
    "};\n"
    "FMP_Object spot =\n"
    "{\n"
    "\t\"spot\",\n"
    "\t0,\n"
    "\t-1,\n"
    "\tNULL,\n"
    "\tNULL,\n"
    "\tNULL,\n"
    "\tNULL,\n"
    "\tNULL,\n"
    "\tNULL,\n"
    "\tNULL,\n"
    "\tNULL,\n"
    "\tNULL,\n"
    "\tspot_str,\n"
    "\tcoach_path_t,\n"
    "\tbogus_never_read,\n"
    "};\n"
    "FMP_Object fcam0 =\n"
    "{\n"
    "\t\"fcam0_Wide\",\n"
    "\t2,\n"
    "\t1,\n"
    "\tcoach_pos,\n"
    "\tcoach_pos_t,\n"
    "\tNULL,\n"
    "\tNULL,\n"
    "\tNULL,\n"
    "\tNULL,\n"
    "\tNULL,\n"
    "\tNULL,\n"
    "\tNULL,\n"
    "\tNULL,\n"
    "\tNULL,\n"
    "\tfcam0_cd,\n"
    "};\n"
    "FMP_Pos3 coach_pos [2] =\n"
    "{\n"
    "\t0.000000f, 150.000000f, -900.000000f,\n"
    "\t300.000000f, 120.000000f, -700.000000f,\n"
    "};\n"
    "FMP_Time coach_pos_t [3] =\n"
    "{\n"
    "\t0,\n"
    "\t250,\n"
    "\t-1,\n"
    "};\n"
    "FMP_Bezier3 coach_pos_h [2] =\n"
    "{\n"
    "\t0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 100.0f, 150.0f, -900.0f,\n"
    "\t0.0f, 0.0f, 200.0f, 120.0f, -700.0f, 0.0f, 0.0f, 0.0f,\n"
    "};\n"
    "float coach_path [2] =\n"
    "{\n"
    "\t0.000000f,\n"
    "\t1.000000f,\n"
    "};\n"
    "FMP_Time coach_path_t [3] =\n"
    "{\n"
    "\t0,\n"
    "\t250,\n"
    "\t-1,\n"
    "};\n"
    "char coach_cmd [60] =\n"
    "\"SET_MODEL_FILE(cm01,0)\\nSET_LIGHTING(ON)\"\n"
    ";\n"
    "char* spot_str [2] =\n"
    "{\n"
    "\t\"one\",\n"
    "\t\"two\",\n"
    "};\n"
    "FMP_CameraData fcam0_cd =\n"
    "{\n"
    "\tfov_k,\n"
    "\tcoach_path_t,\n"
    "\tNULL,\n"
    "\tNULL,\n"
    "};\n"
    "float fov_k [2] =\n"
    "{\n"
    "\t45.0f,\n"
    "\t30.0f,\n"
    "};\n";

// Returns a copy of the text with the first match exchanged. A pattern that is not found fails the
// test, since a damage case would otherwise run on the undamaged scene.
std::string replaced(const std::string &text, const std::string &from, const std::string &to)
{
  std::string s = text;
  size_t p = s.find(from);
  EXPECT_NE(p, std::string::npos) << from;
  if (p != std::string::npos)
    s.replace(p, from.size(), to);
  return s;
}

} // namespace

// Checks the parsed scene field by field, covering values, NULL fields, shared declarations and
// where the memory lies.
TEST(FmpFile, ReadsEveryFieldIntoOneBlock)
{
  char why[FMP_WHYMAX] = {};
  // The length leaves out the literal's closing zero, so the parser gets just the text, as it
  // would from a file. The name given here appears in its messages.
  FMP_Sequence *seq = FMPparseFile(kScene, sizeof kScene - 1, "demo.pat", why, sizeof why);
  ASSERT_NE(seq, nullptr) << why;
  EXPECT_STREQ(seq->name, "demo");
  EXPECT_EQ(seq->firstValue, 7);
  EXPECT_EQ(seq->objectCount, 3);
  EXPECT_EQ(seq->endFrame, 250);
  // The objects come in the order of the demo_objects list, which is also the order that target
  // numbers count in.
  const FMP_Object *coach = seq->objects[0], *spot = seq->objects[1], *cam = seq->objects[2];
  EXPECT_STREQ(coach->name, "coach");
  EXPECT_EQ(coach->target, -1);
  EXPECT_FLOAT_EQ(coach->positionKeys[1].z, -700.0f);
  EXPECT_EQ(coach->positionTimes[2], -1);
  EXPECT_EQ(coach->positionSpare, nullptr);
  // Handles have eight numbers to a key, and 100.0f is the sixth of the first row, index 5.
  EXPECT_FLOAT_EQ(coach->positionHandles[0].v[5], 100.0f);
  EXPECT_FLOAT_EQ(coach->scalarKeys[1], 1.0f);
  EXPECT_EQ(coach->scalarHandles, nullptr);
  // The scene text holds a backslash and the letter n as two characters, not a real line break,
  // and the parser removes both.
  EXPECT_STREQ(coach->command, "SET_MODEL_FILE(cm01,0)SET_LIGHTING(ON)");  // "\n" dropped
  EXPECT_EQ(coach->cameraData, nullptr);
  // A NULL position line skips its three lines; string keys bring their times;
  // an ordinary object never reads the camera line.
  EXPECT_EQ(spot->positionKeys, nullptr);
  EXPECT_EQ(spot->positionTimes, nullptr);
  EXPECT_EQ(spot->scalarKeys, nullptr);
  EXPECT_EQ(spot->command, nullptr);
  ASSERT_NE(spot->stringKeys, nullptr);
  EXPECT_STREQ(spot->stringKeys[1], "two");
  // Both objects name coach_path_t, so the pointers themselves must be equal, not just the times
  // they lead to.
  EXPECT_EQ(spot->stringTimes, coach->scalarTimes);  // one record per declaration
  EXPECT_EQ(cam->type, FMP_TYPE_CAMERA);
  // The target is an index into the object list: 1 is spot, and -1 on the other objects means
  // none.
  EXPECT_EQ(cam->target, 1);
  ASSERT_NE(cam->cameraData, nullptr);
  EXPECT_FLOAT_EQ(cam->cameraData->fovKeys[1], 30.0f);
  EXPECT_EQ(cam->cameraData->fovHandles, nullptr);
  // Every pointer lies in the block that starts with the sequence.
  for (const void *p : {(const void *)seq->name, (const void *)seq->objects, (const void *)coach,
                        (const void *)coach->positionHandles, (const void *)coach->command,
                        (const void *)spot->stringKeys[0], (const void *)cam->cameraData})
    EXPECT_TRUE(FMPblockHolds(seq, p));
  // One free releases the whole block, so coach, spot and cam dangle from here on.
  FMPfreeFile(seq);
}

// Each case makes one kind of damage to the good scene and expects a null result with a message
// that names the file and the trouble.
TEST(FmpFile, DamagedFilesAreRefusedWithFileAndLine)
{
  const std::string good = kScene;
  struct Case {
    const char *what;
    std::string text;
    const char *expect;  // part of the message
  };
  const Case cases[] = {
      {"truncated in an array", good.substr(0, good.find("\t300.000000f")), "demo.pat"},
      {"truncated in the sequence", good.substr(0, 30), "demo.pat"},
      {"count above its entries", replaced(good, "coach_pos [2]", "coach_pos [5]"), "lists 2 of its 5"},
      {"list count above its entries", replaced(good, "demo_objects [3]", "demo_objects [4]"), "counts 3 objects"},
      {"float out of form", replaced(good, "300.000000f, 120", "x300.0f, 120"), "line 71"},
      {"short float line", replaced(good, "\t45.0f,\n\t30.0f", "\t45.0f,\n\t"), "not a number"},
      {"integer out of form", replaced(good, "\t250,\n};\nFMP_Object *", "\tlate,\n};\nFMP_Object *"),
       "line 6: the end frame"},
      {"missing declaration", replaced(good, "FMP_Object spot =", "FMP_Object spat ="), "no declaration"},
      {"target outside the list", replaced(good, "\t2,\n\t1,\n", "\t2,\n\t9,\n"), "target 9"},
      {"time list without its end", replaced(good, "\t250,\n\t-1,\n};\nFMP_Bezier3", "\t250,\n\t260,\n};\nFMP_Bezier3"),
       "no -1"},
      {"fewer keys than times",
       replaced(replaced(good, "FMP_Time coach_pos_t [3]", "FMP_Time coach_pos_t [4]"), "\t250,\n\t-1,\n};\nFMP_Bezier3",
                "\t250,\n\t300,\n\t-1,\n};\nFMP_Bezier3"),
       "2 entries for 3 keys"},
      {"unclosed text", good.substr(0, good.find("SET_MODEL_FILE(cm01")), "closing quote"},
      {"name not quoted", replaced(good, "\t\"spot\",", "\tspot,"), "quoted name"},
      {"huge count", replaced(good, "coach_pos [2]", "coach_pos [99999999999]"), "element count"},
      {"empty", std::string(), "no FMP_Sequence"},
  };
  for (const Case &c : cases) {
    char why[FMP_WHYMAX] = {};
    FMP_Sequence *seq = FMPparseFile(c.text.data(), c.text.size(), "demo.pat", why, sizeof why);
    EXPECT_EQ(seq, nullptr) << c.what;
    // A passing case calls this with null. The scene is only real when the parser wrongly accepted
    // the text, and then it is freed before the next case.
    FMPfreeFile(seq);
    // The file name is required for all cases, the detail of the case separately, so a refusal for
    // some other reason does not pass.
    EXPECT_NE(std::strstr(why, "demo.pat"), nullptr) << c.what << ": " << why;
    EXPECT_NE(std::strstr(why, c.expect), nullptr) << c.what << ": " << why;
  }
}

// The builder's 27 scenes read back, each with a model object and a camera
// and lower-case model ids in its commands.
TEST(FmpFile, BuiltScenesReadBack)
{
  // Numbers 00 to 25 and then 83, 27 in all. The files must have been built beforehand, as they
  // are read from the build directory.
  const char *tags[] = {"bm00", "bm01", "bm02", "bm03", "bm04", "bm05", "bm06", "bm07", "bm08", "bm09",
                        "bm10", "bm11", "bm12", "bm13", "bm14", "bm15", "bm16", "bm17", "bm18", "bm19",
                        "bm20", "bm21", "bm22", "bm23", "bm24", "bm25", "bm83"};
  for (const char *tag : tags) {
    const std::string path = tavotest::build_dir() + "/game/data/cmn/fet3d/" + tag + ".pat";
    const std::vector<uint8_t> bytes = tavotest::read_file(path);
    char why[FMP_WHYMAX] = {};
    // The full path is passed as the name, so a failure message tells which scene was refused.
    FMP_Sequence *seq = FMPparseFile(reinterpret_cast<const char *>(bytes.data()), bytes.size(), path.c_str(), why,
                                     sizeof why);
    ASSERT_NE(seq, nullptr) << why;
    // The name stored inside the scene must match the file's own, which catches a scene written
    // under the wrong tag.
    EXPECT_STREQ(seq->name, tag);
    EXPECT_EQ(seq->endFrame, 250);
    int models = 0, cameras = 0;
    for (int k = 0; k < seq->objectCount; k++) {
      const FMP_Object *o = seq->objects[k];
      cameras += o->type == FMP_TYPE_CAMERA;
      // A camera needs something to look at, so -1, allowed for other objects, is refused here.
      if (o->type == FMP_TYPE_CAMERA) {
        EXPECT_GE(o->target, 0) << tag << " " << o->name;
        EXPECT_NE(o->cameraData, nullptr);
      }
      // The command may be null, so it is tested before the search. Only the first SET_MODEL_FILE
      // of an object is looked at.
      if (const char *m = o->command ? std::strstr(o->command, "SET_MODEL_FILE(") : nullptr) {
        models++;
        // "SET_MODEL_FILE(" is 15 characters long, so the four-character id starts at m[15]. The
        // cast is needed because isupper is undefined for negative char values.
        for (int c = 0; c < 4; c++)
          EXPECT_FALSE(std::isupper(static_cast<unsigned char>(m[15 + c]))) << tag << " " << o->command;
        // the day and night geometry, and the bank and layout named as written
        const std::string dir = tavotest::build_dir() + "/game/data/cmn/fet3d/", id(m + 15, 4);
        std::string night = id;
        // The second letter makes the night name: bm00 becomes bn00. Only the geometry has a night
        // file; the .fsh and .tpl are looked up under the day id alone.
        night[1] = 'n';
        for (const std::string &f : {id + ".t3d", night + ".t3d", id + ".fsh", id + ".tpl"})
          EXPECT_FALSE(tavotest::read_file(dir + f).empty()) << tag << " " << f;
      }
    }
    // These count objects, not commands or keys: at least one that loads a model and two cameras
    // in each scene.
    EXPECT_GE(models, 1) << tag;
    EXPECT_GE(cameras, 2) << tag;
    FMPfreeFile(seq);
  }
}
