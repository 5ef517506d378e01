// The scene stage of the data builder: the shipped scenes build the scene
// archive the game reads (its table loads, every script registers and plays
// a camera stream); a source the player could not play is refused with the
// file and line named, and no archive is written.
#include "tests/support/test_support.h"

#include "mosk/cmn/big.h"
#include "pc/source/present/cutscene.h"
#include "pc/source/present/scenetable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path source_root = fs::path(__FILE__).parent_path().parent_path().parent_path();

const char *kGood = R"(# a goal
group GOAL
kind 8
sub-kind 2
frames 20
team 3
anim jog a181
actors
frame 0
  play 0:1 45 jog
  walk 0:1 100 200
frame 5
  all 1 play 180 jog
camera
frame 0
  place 0 300 2000
  look-at 0:1
)";

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

tavotest::CommandRun build(const std::string &text, const std::string &name)
{
  const std::string content = tavotest::temp_root() + "/scenes-" + name, out = content + "-out";
  fs::create_directories(content + "/present/scenes");
  std::ofstream(content + "/present/scenes/goal01.txt") << text;
  return tavotest::run_command(tavotest::build_dir() + "/tools/databuild run scenes --content " + content +
                               " --out " + out + " 2>&1");
}

std::string archivePath(const std::string &name)
{
  return tavotest::temp_root() + "/scenes-" + name + "-out/data/cmn/be/aiscript.viv";
}

} // namespace

TEST(ScenesBuild, TheShippedScenesBuildAnArchiveTheGameReads)
{
  const std::vector<uint8_t> a = tavotest::read_file(tavotest::build_dir() + "/game/data/cmn/be/aiscript.viv");
  ASSERT_FALSE(a.empty());
  uint32_t offset = 0, size = 0;
  ASSERT_NE(BIG_findentry(a.data(), a.size(), "sctable.sti", 0, &offset, &size), nullptr);
  std::string why;
  ASSERT_TRUE(SceneTable_check({a.data() + offset, size}, &why)) << why;
  SceneTable_load({a.data() + offset, size});
  const SceneTable &t = SceneTable_get();
  EXPECT_GE(t.count, 40u);
  // Every entry's script is in the archive and registers; the kinds the
  // choice asks for in a normal match have scripts.
  CutScene_init();
  bool kinds[SCENE_KINDS] = {};
  for (uint32_t i = 0; i < t.count; i++) {
    const std::string file = std::string(Choreo_getSceneFileName(int(i)), strnlen(Choreo_getSceneFileName(int(i)), 8)) + ".sci";
    ASSERT_NE(BIG_findentry(a.data(), a.size(), file.c_str(), 0, &offset, &size), nullptr) << file;
    ASSERT_EQ(CutScene_addScript(-1, a.data() + offset, size), 2) << file;
    kinds[a[offset]] = true;
  }
  for (int k : {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 17})
    EXPECT_TRUE(kinds[k]) << "kind " << k;
  // Every goal sub-kind the choice can give has a script.
  for (int s = 0; s < SCENE_SUBKINDS; s++)
    EXPECT_GT(CutScene_get()->lists[8][s].count, 0) << "goal sub-kind " << s;
  CutScene_init();
}

TEST(ScenesBuild, ASceneThatCannotPlayIsRefusedWithItsLine)
{
  const tavotest::CommandRun good = build(kGood, "good");
  ASSERT_EQ(good.code, 0) << good.out;
  ASSERT_TRUE(fs::exists(archivePath("good")));
  const struct {
    const char *name;
    std::string text;
    const char *message;
  } cases[] = {
      {"kind", replaced(kGood, "kind 8", "kind 19"), "goal01.txt:3"},
      {"subkind", replaced(kGood, "sub-kind 2", "sub-kind 11"), "goal01.txt:4"},
      {"noframes", replaced(kGood, "frames 20", "frames 0"), "goal01.txt:5"},
      {"order", replaced(kGood, "frame 5", "frame 0"), "goal01.txt:12"},
      {"actor", replaced(kGood, "walk 0:1 100 200", "walk 2:1 100 200"), "goal01.txt:11"},
      {"clip", replaced(kGood, "anim jog a181", "anim jog a437"), "goal01.txt:7"},
      {"anim", replaced(kGood, "play 0:1 45 jog", "play 0:1 45 run"), "goal01.txt:10"},
      {"camera", replaced(kGood, "camera\nframe 0\n  place 0 300 2000\n  look-at 0:1\n", ""), "no camera"},
      {"before", replaced(kGood, "actors\nframe 0\n", "actors\n"), "goal01.txt:9"},
  };
  for (const auto &c : cases) {
    const tavotest::CommandRun r = build(c.text, c.name);
    EXPECT_NE(r.code, 0) << c.name;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << ": " << r.out;
    EXPECT_FALSE(fs::exists(archivePath(c.name))) << c.name;
  }
}
