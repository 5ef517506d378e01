// ctest-cost: 250
// matchshot on both drivers: a short match played to its end through the
// match renderer, its first frame all black, later frames cleared to the
// render parameters' sky colour to the top row, the same on both paths and
// the same bytes when run again; bad arguments refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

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

// The sky of the built sky files: blue above red and green, by day and by
// night.
bool skyLike(uint32_t c)
{
  const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return c != 0 && b > r && b > g;
}

TEST(MatchShot, FramesOfAShortMatchOnBothDrivers)
{
  const fs::path dir = fs::temp_directory_path() / ("matchshot_" + std::to_string(::getpid()));
  std::vector<std::vector<uint8_t>> frame300;
  for (const char *run : {"raster", "soft", "raster-again"}) {
    SCOPED_TRACE(run);
    const std::string driver = std::string(run).substr(0, std::string(run).find('-'));
    const fs::path out = dir / run;
    fs::create_directories(out);
    // The software run plays the match to its end through the renderer; the
    // rasterizer's runs stop after the last frame asked for (every frame of
    // a whole match is drawn, and the CPU rasterizer under a sanitizer is
    // slow).
    const bool whole = std::string(run) == "soft";
    const tavotest::CommandRun r = tavotest::run_command(
        tool() + "--seed 7 --half 1 --stadium 13 --driver " + driver + " --size 640x480 --frames 1,300,900 --out " +
        out.string() + (whole ? "" : " --stop") + " 2>&1");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find(whole ? "result complete" : "frames 900 written 3 stopped"), std::string::npos) << r.out;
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
      // The small ground's low stands leave the sky in the top row between
      // them: the panorama (hardware) or the sky band's one colour (software).
      std::set<uint32_t> sky;
      int skyPixels = 0;
      for (int x = 0; x < im.width; x++)
        if (skyLike(im.rgb[size_t(x)])) {
          skyPixels++;
          sky.insert(im.rgb[size_t(x)]);
        }
      EXPECT_GT(skyPixels, im.width / 4) << name << " the sky in the top row";
      if (driver == "soft") {
        EXPECT_EQ(sky.size(), 1u) << name << " the sky band is one colour";
      }
    }
    frame300.push_back(tavotest::read_file((out / "frame_000300.tga").string()));
  }
  EXPECT_EQ(frame300[0], frame300[2]) << "two runs give the same bytes";
  fs::remove_all(dir);
}

// The first information box of the match and the score and player panels
// are drawn over the scene on both drivers (a box built in the match's frame
// once made the texture tables anew under the renderer, which then crashed).
TEST(MatchShot, TheFirstBoxAndThePanelsAreDrawnOnBothDrivers)
{
  const fs::path dir = fs::temp_directory_path() / ("matchshot_box_" + std::to_string(::getpid()));
  for (const char *driver : {"raster", "soft"}) {
    SCOPED_TRACE(driver);
    const fs::path out = dir / driver;
    fs::create_directories(out);
    const tavotest::CommandRun r = tavotest::run_command(tool() + "--seed 7 --half 1 --driver " + driver +
                                                         " --size 640x480 --frames 40 --stop --out " + out.string() +
                                                         " 2>&1");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("box pp05 panels OL00,OL02"), std::string::npos) << r.out;
    const Image im = readTga((out / "frame_000040.tga").string());
    ASSERT_EQ(im.width, 640);
    // the box's frame at the screen's middle and the score strip at the top
    // left are the panels' dark blue
    for (const auto &at : {std::pair{320, 300}, std::pair{395, 40}}) {
      const uint32_t c = im.rgb[size_t(at.second) * 640 + size_t(at.first)];
      const uint32_t r8 = (c >> 16) & 0xFF, g8 = (c >> 8) & 0xFF, b8 = c & 0xFF;
      EXPECT_TRUE(b8 > r8 && b8 > g8 && b8 < 0xC0) << at.first << "," << at.second << " " << std::hex << c;
    }
  }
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

namespace {

struct Shot {
  Image image;
  std::vector<std::array<int, 2>> marks; // see matchshot --marks
};

// One frame of a match with the players hidden and the camera held.
Shot shoot(const fs::path &out, const std::string &args)
{
  fs::create_directories(out);
  const tavotest::CommandRun r =
      tavotest::run_command(tool() + "--seed 3 --half 1 --frames 40 --no-players --no-overlays --stop --marks " + args + " --out " +
                            out.string() + " 2>&1");
  Shot s;
  EXPECT_EQ(r.code, 0) << args << "\n" << r.out;
  s.image = readTga((out / "frame_000040.tga").string());
  const size_t at = r.out.find("  marks");
  if (at == std::string::npos) {
    ADD_FAILURE() << "no marks line: " << r.out;
    return s;
  }
  std::istringstream in(r.out.substr(at + 7, r.out.find('\n', at) - at - 7));
  std::string word;
  while (in >> word) {
    std::array<int, 2> p{};
    if (std::sscanf(word.c_str(), "%d,%d", &p[0], &p[1]) == 2)
      s.marks.push_back(p);
  }
  EXPECT_EQ(s.marks.size(), 21u) << r.out;
  return s;
}

uint32_t pixel(const Image &im, int x, int y)
{
  x = std::clamp(x, 0, im.width - 1);
  y = std::clamp(y, 0, im.height - 1);
  return im.rgb[size_t(y) * size_t(im.width) + size_t(x)];
}
double luminance(uint32_t c)
{
  return 0.299 * double((c >> 16) & 255) + 0.587 * double((c >> 8) & 255) + 0.114 * double(c & 255);
}
double brightestNear(const Image &im, std::array<int, 2> p)
{
  double best = 0;
  for (int dy = -2; dy <= 2; dy++)
    for (int dx = -2; dx <= 2; dx++)
      best = std::max(best, luminance(pixel(im, p[0] + dx, p[1] + dy)));
  return best;
}
double meanNear(const Image &im, std::array<int, 2> p)
{
  double sum = 0;
  for (int dy = -3; dy <= 3; dy++)
    for (int dx = -3; dx <= 3; dx++)
      sum += luminance(pixel(im, p[0] + dx, p[1] + dy));
  return sum / 49;
}

// The cell columns' mean luminance from left to right on the screen, for
// the columns whose middle is well inside it.
std::vector<double> columnLuminance(const Shot &s)
{
  std::vector<double> out;
  for (size_t c = 6; c < s.marks.size(); c++)
    if (s.marks[c][0] > 12 && s.marks[c][0] < s.image.width - 12)
      out.push_back(meanNear(s.image, s.marks[c]));
  return out;
}

std::string goldenPath(const std::string &name)
{
  const std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/golden/" + name + ".tga";
}

} // namespace

TEST(MatchShot, PitchLinesSkyAndWeatherFrames)
{
  const fs::path dir = fs::temp_directory_path() / ("matchshot_pitch_" + std::to_string(::getpid()));
  const std::string side = "--camera -4200,2400,0,270,-25,30";
  const bool update = std::getenv("TAVO2000_UPDATE_GOLDEN") != nullptr;
  struct Case {
    const char *name, *driver, *size, *weather;
    bool night, golden;
  };
  // Rain and snow move with the frame's wall-clock time: only their
  // properties are checked, the clear frames also against goldens.
  const Case cases[] = {
      {"pitch_day_clear", "raster", "512x384", "clear", false, true},
      {"pitch_night_clear", "raster", "512x384", "clear", true, true},
      {"pitch_day_rain", "raster", "512x384", "rain", false, false},
      {"pitch_night_rain", "raster", "512x384", "rain", true, false},
      {"pitch_day_snow", "raster", "512x384", "snow", false, false},
      {"pitch_night_snow", "raster", "512x384", "snow", true, false},
      {"soft_day_clear", "soft", "512x384", "clear", false, true},
      {"soft_night_clear", "soft", "512x384", "clear", true, true},
      {"soft_day_rain", "soft", "512x384", "rain", false, false},
      {"soft_day_snow", "soft", "512x384", "snow", false, false},
  };
  const auto golden = [&](const std::string &name) {
    const std::string path = goldenPath(name);
    const std::vector<uint8_t> got = tavotest::read_file((dir / name / "frame_000040.tga").string());
    if (update)
      tavotest::write_file(path, got);
    EXPECT_TRUE(tavotest::read_file(path) == got) << path << " differs (TAVO2000_UPDATE_GOLDEN=1 rewrites it)";
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Shot s = shoot(dir / c.name, std::string("--driver ") + c.driver + " --size " + c.size + " --weather " +
                                           c.weather + (c.night ? " --night " : " ") + side);
    ASSERT_EQ(s.marks.size(), 21u);
    const Image &im = s.image;
    ASSERT_GT(im.width, 0);
    // The grass inside the centre circle is green.
    const std::array<int, 2> inside = {(s.marks[0][0] + s.marks[2][0]) / 2, (s.marks[0][1] + s.marks[2][1]) / 2};
    const uint32_t g = pixel(im, inside[0], inside[1]);
    const int r = int((g >> 16) & 255), gr = int((g >> 8) & 255), b = int(g & 255);
    // Snow whitens the grass: green still leads, by less.
    const int lead = std::string(c.weather) == "snow" ? 5 : 20;
    EXPECT_GT(gr, r + lead) << std::hex << g;
    EXPECT_GT(gr, b + lead) << std::hex << g;
    // By day the penalty spots are bright within 2 pixels of where they
    // project; the halfway line and the centre circle, a pixel or two wide
    // at this distance and translucent (alpha 0x40) on a fast machine,
    // stand out from the grass around them (not on snow).
    if (!c.night) {
      for (int m = 4; m <= 5; m++) {
        EXPECT_GE(brightestNear(im, s.marks[size_t(m)]), 170.0) << "mark " << m;
      }
      for (int m = 1; m <= 3 && std::string(c.weather) != "snow"; m++) {
        EXPECT_GE(brightestNear(im, s.marks[size_t(m)]), meanNear(im, inside) + 12) << "mark " << m;
      }
    }
    // Sky above the stands: the far stand fills the middle of the top row,
    // the sky shows at both ends beside its roof; the panorama is blue above
    // all, the software band one colour.
    const int skyEnd = im.width / 10;
    for (int x = 0; x < im.width; x = x + 1 == skyEnd ? im.width - skyEnd : x + 1) {
      const uint32_t p = pixel(im, x, 0);
      ASSERT_GT(p & 255, (p >> 16) & 255) << x << " " << std::hex << p;
      ASSERT_GT(p & 255, (p >> 8) & 255) << x << " " << std::hex << p;
      if (std::string(c.driver) == "soft") {
        ASSERT_EQ(p, pixel(im, 0, 0)) << x;
      }
    }
    if (c.golden)
      golden(c.name);
  }
  // Mowing stripes: from the side neighbouring cell columns alternate in
  // brightness by 3 % or more, and swap seen from the other side.
  const std::string other = " --camera 4200,2400,0,90,-25,30";
  const Shot a = shoot(dir / "stripes_a", "--driver raster --size 512x384 --weather clear " + side);
  const Shot b = shoot(dir / "pitch_other_side", "--driver raster --size 512x384 --weather clear" + other);
  golden("pitch_other_side");
  shoot(dir / "soft_other_side", "--driver soft --size 512x384 --weather clear" + other);
  golden("soft_other_side");
  const std::vector<double> la = columnLuminance(a), lb = columnLuminance(b);
  ASSERT_GE(la.size(), 4u);
  for (size_t i = 0; i + 1 < la.size(); i++) {
    EXPECT_GE(std::fabs(la[i] - la[i + 1]) / std::max(la[i], la[i + 1]), 0.03) << i;
    if (i + 2 < la.size()) {
      EXPECT_EQ(la[i] > la[i + 1], la[i + 2] > la[i + 1]) << i;
    }
  }
  // The other side sees the columns mirrored on the screen; the cell
  // column in the middle of both views is light in one and dark in the other.
  ASSERT_GE(lb.size(), 4u);
  const size_t mid = 6 + 7;
  const double aMid = meanNear(a.image, a.marks[mid]), aNext = meanNear(a.image, a.marks[mid + 1]);
  const double bMid = meanNear(b.image, b.marks[mid]), bNext = meanNear(b.image, b.marks[mid + 1]);
  EXPECT_NE(aMid > aNext, bMid > bNext) << aMid << " " << aNext << " / " << bMid << " " << bNext;
  fs::remove_all(dir);
}
