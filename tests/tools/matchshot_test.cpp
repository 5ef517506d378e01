// matchshot on both drivers: a short match played to its end through the
// match renderer, its first frame all black, later frames cleared to the
// render parameters' sky colour to the top row, the same on both paths and
// the same bytes when run again; bad arguments refused.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "pc/source/rm/rparms.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string tool() { return tavotest::build_dir() + "/tools/matchshot "; }

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // top row first
};

// The screenshot's uncompressed TGA: 8-bit with a colour map, or 24/32-bit.
Image readTga(const std::string &path)
{
  const std::vector<uint8_t> b = tavotest::read_file(path);
  Image im;
  if (b.size() < 18)
    return im;
  const int idLength = b[0], mapType = b[1], mapLength = b[5] | b[6] << 8, mapBits = b[7];
  im.width = b[12] | b[13] << 8;
  im.height = b[14] | b[15] << 8;
  const int bytes = b[16] / 8;
  const bool topFirst = (b[17] & 0x20) != 0;
  size_t at = 18 + size_t(idLength);
  std::vector<uint32_t> map;
  if (mapType) {
    for (int i = 0; i < mapLength; i++, at += size_t(mapBits / 8))
      map.push_back(uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16));
  }
  const size_t n = size_t(im.width) * size_t(im.height);
  if (at + n * size_t(bytes) > b.size())
    return Image{};
  im.rgb.resize(n);
  for (size_t i = 0; i < n; i++) {
    const uint8_t *p = &b[at + i * size_t(bytes)];
    const uint32_t c = mapType ? map[p[0]] : uint32_t(p[0] | p[1] << 8 | p[2] << 16);
    const size_t row = i / size_t(im.width), col = i % size_t(im.width);
    im.rgb[(topFirst ? row : size_t(im.height) - 1 - row) * size_t(im.width) + col] = c;
  }
  return im;
}

std::set<uint32_t> skyTops()
{
  const std::vector<uint8_t> b = tavotest::read_file(tavotest::build_dir() + "/game/data/enviro/rparms.txt");
  RParams_parse(reinterpret_cast<const char *>(b.data()), b.size(), "rparms.txt");
  std::set<uint32_t> tops;
  for (int w = 0; w < RP_WEATHERS; w++)
    for (int t = 0; t < RP_TIMES; t++)
      tops.insert(RParams_stored(w, t).value[RP_SKY_TOP] & 0xFFFFFF);
  return tops;
}

TEST(MatchShot, FramesOfAShortMatchOnBothDrivers)
{
  const fs::path dir = fs::temp_directory_path() / ("matchshot_" + std::to_string(::getpid()));
  const std::set<uint32_t> tops = skyTops();
  std::vector<std::vector<uint8_t>> frame300;
  for (const char *run : {"raster", "soft", "raster-again"}) {
    SCOPED_TRACE(run);
    const std::string driver = std::string(run).substr(0, std::string(run).find('-'));
    const fs::path out = dir / run;
    fs::create_directories(out);
    const tavotest::CommandRun r = tavotest::run_command(
        tool() + "--seed 7 --half 1 --stadium 13 --driver " + driver + " --size 640x480 --frames 1,300,900 --out " +
        out.string() + " 2>&1");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("result complete"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("frame 900 tick "), std::string::npos) << r.out;
    const Image first = readTga((out / "frame_000001.tga").string());
    ASSERT_EQ(first.width, 640);
    for (uint32_t c : first.rgb)
      ASSERT_EQ(c, 0u) << "frame 1 is all black";
    for (const char *name : {"frame_000300.tga", "frame_000900.tga"}) {
      const Image im = readTga((out / name).string());
      ASSERT_EQ(im.height, 480) << name;
      // The ball where the frame's line says it was projected: within 2
      // pixels of that point something other than the sky is drawn.
      const size_t at = r.out.find(" ball ", r.out.find("frame " + std::to_string(std::stoi(std::string(name).substr(6, 6))) + " tick"));
      ASSERT_NE(at, std::string::npos) << name;
      int bx = -1, by = -1;
      ASSERT_EQ(std::sscanf(r.out.c_str() + at, " ball %d,%d", &bx, &by), 2) << name;
      bool drawn = false;
      for (int y = std::max(0, by - 2); y <= std::min(im.height - 1, by + 2); y++)
        for (int x = std::max(0, bx - 2); x <= std::min(im.width - 1, bx + 2); x++)
          drawn |= im.rgb[size_t(y) * size_t(im.width) + size_t(x)] != im.rgb[0];
      EXPECT_TRUE(drawn) << name << " ball at " << bx << "," << by;
      // The small ground's low stands leave the sky in the top row (the
      // render parameters' sky, one colour) between them.
      std::set<uint32_t> sky;
      for (int x = 0; x < im.width; x++)
        if (tops.count(im.rgb[size_t(x)]))
          sky.insert(im.rgb[size_t(x)]);
      EXPECT_EQ(sky.size(), 1u) << name << " the sky in the top row";
    }
    frame300.push_back(tavotest::read_file((out / "frame_000300.tga").string()));
  }
  EXPECT_EQ(frame300[0], frame300[2]) << "two runs give the same bytes";
  fs::remove_all(dir);
}

TEST(MatchShot, RefusesBadArguments)
{
  for (const char *args : {"--seed 7 --driver glide --size 640x480 --frames 1 --out /tmp",
                           "--seed 7 --driver soft --size 700x500 --frames 1 --out /tmp",
                           "--seed 7 --driver raster --size 640x480 --frames 0 --out /tmp",
                           "--seed 7 --driver raster --size 640x480 --frames 1 --out /nonexistent/folder",
                           "--seed 7 --driver raster --size 640x480 --frames 1"}) {
    const tavotest::CommandRun r = tavotest::run_command(tool() + args + " 2>&1");
    EXPECT_EQ(r.code, 2) << args << "\n" << r.out;
  }
}

} // namespace
