// t3dview on the builder's test models: info's counts and box, a sheet of
// 16 views on both paths, and the refusal of a damaged model.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Runs t3dview as a separate program on the models of the build folder and judges it by exit code,
// printed text and the size of the files it writes. Both helpers end in a separator, so a command
// or a file name can be appended directly.
std::string tool() { return tavotest::build_dir() + "/tools/t3dview "; }
std::string models() { return tavotest::build_dir() + "/game/data/test/t3d/"; }

TEST(T3dView, InfoOfTheCube)
{
  const tavotest::CommandRun r = tavotest::run_command(tool() + "info " + models() + "cube.t3d");
  EXPECT_EQ(r.code, 0);
  // A cube has 6 faces of 2 triangles, hence 12; its 24 vertices are 4 for each face and its 6
  // normals one for each.
  EXPECT_NE(r.out.find("triangles 12"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("box x -50..50, y -50..50, z -50..50"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("VERT(24) NORM(6) SKEL(1) MATR(1) OBJT(1)"), std::string::npos) << r.out;
}

TEST(T3dView, SheetsOnBothPaths)
{
  // The process id in the name keeps test processes running side by side out of each other's
  // files.
  const fs::path dir = fs::temp_directory_path() / ("t3dview_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const char *driver : {"raster", "soft"}) {
    const std::string out = (dir / (std::string(driver) + ".tga")).string();
    const tavotest::CommandRun r =
        tavotest::run_command(tool() + "sheet " + models() + "bar.t3d --layout " + models() + "test.tpl --bank " +
                              models() + "test.fsh --driver " + driver + " --out " + out);
    EXPECT_EQ(r.code, 0) << r.out;
    // An 18 byte header and 1280 x 240 pixels of 3 bytes: 921618 bytes, the same for both drivers.
    EXPECT_EQ(fs::file_size(out), 18u + 1280u * 240u * 3u);
  }
}

TEST(T3dView, RefusesADamagedModel)
{
  const fs::path dir = fs::temp_directory_path() / ("t3dview_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ifstream in(models() + "cube.t3d", std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  b.resize(b.size() - 100);
  const std::string cut = (dir / "cut.t3d").string();
  // The unnamed stream closes at the end of this statement, so the cut file is complete before the
  // tool opens it.
  std::ofstream(cut, std::ios::binary).write(b.data(), std::streamsize(b.size()));
  const tavotest::CommandRun r = tavotest::run_command(tool() + "info " + cut + " 2>&1");
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.out.find("T3D - Object creation module\nERROR - corrupt file\nin " + cut), std::string::npos)
      << r.out;
}

} // namespace
