// The game started as play.sh starts it, with a front-end script that opens
// a match, waits and takes frame 600 of it on either driver: the shot shows
// the match as matchshot's frames do (grass across the lower half, the
// people on it, a picture of many colours). Headless the game runs on SDL's
// dummy driver; with TAVOTEST_MATCH_WINDOW=1 (the "fe-xvfb" run under
// xvfb-run) it opens its window on SDL's X11 driver on manual ticks.
// ctest-cost: 60
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb; // top row first
};

// The screenshot's uncompressed TGA: 8-bit with a colour map, 16-bit (5-5-5)
// or 24/32-bit.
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
    if (at + size_t(mapLength) * size_t(mapBits / 8) > b.size())
      return Image{};
    for (int i = 0; i < mapLength; i++, at += size_t(mapBits / 8))
      map.push_back(uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16));
  }
  const size_t n = size_t(im.width) * size_t(im.height);
  if (bytes < 1 || at + n * size_t(bytes) > b.size())
    return Image{};
  im.rgb.resize(n);
  for (size_t i = 0; i < n; i++) {
    const uint8_t *p = &b[at + i * size_t(bytes)];
    uint32_t c;
    if (mapType) {
      c = p[0] < map.size() ? map[p[0]] : 0;
    } else if (bytes == 2) { // 5-5-5
      const uint32_t v = uint32_t(p[0] | p[1] << 8);
      c = ((v >> 10 & 31) * 255 / 31) << 16 | ((v >> 5 & 31) * 255 / 31) << 8 | (v & 31) * 255 / 31;
    } else {
      c = uint32_t(p[0] | p[1] << 8 | p[2] << 16);
    }
    const size_t row = i / size_t(im.width), col = i % size_t(im.width);
    im.rgb[(topFirst ? row : size_t(im.height) - 1 - row) * size_t(im.width) + col] = c;
  }
  return im;
}

int red(uint32_t c) { return int(c >> 16 & 255); }
int green(uint32_t c) { return int(c >> 8 & 255); }
int blue(uint32_t c) { return int(c & 255); }
// Grass is the greenest colour of a frame even through fog or haze, which
// grey it (the match's weather comes from the date's climate).
bool grassy(uint32_t c) { return green(c) >= red(c) + 8 && green(c) >= blue(c) + 8; }
// A pitch under settled snow is near white.
bool snowy(uint32_t c)
{
  const int lo = std::min({red(c), green(c), blue(c)}), hi = std::max({red(c), green(c), blue(c)});
  return lo >= 170 && hi - lo <= 40;
}

TEST(MatchWindow, FrameSixHundredOfAScriptedMatchOnEitherDriver)
{
  const char *window = std::getenv("TAVOTEST_MATCH_WINDOW");
  const bool windowed = window && window[0] == '1';
  // The software driver's 8-bit match palette is made while the match
  // loads, on the front end's 16-bit display.
  for (const char *driver : {"plxrasterd", "plxsoftd"}) {
    const bool eightBit = std::string(driver) == "plxsoftd";
    SCOPED_TRACE(driver);
    // Kept in the build folder to be looked at.
    const std::string dir =
        tavotest::build_dir() + "/matchwindow/" + (windowed ? "window-" : "headless-") + driver;
    std::filesystem::create_directories(dir);
    const std::string shot = dir + "/frame600.tga", script = dir + "/match.scr";
    std::filesystem::remove(shot);
    std::ofstream(script) << "match\nwait 600\nshot " << shot << "\nquit\n";
    const std::string env = windowed ? "env -u TAVO2000_HEADLESS -u SDL_VIDEODRIVER TAVO2000_WINDOWED=1 "
                                       "TAVO2000_MANUALTICK=1"
                                     : "env TAVO2000_HEADLESS=1 SDL_VIDEODRIVER=dummy";
    const tavotest::CommandRun run =
        tavotest::run_command("cd " + tavotest::build_dir() + "/game && HOME=" + dir + " XDG_CONFIG_HOME=" + dir +
                              "/.config XDG_DATA_HOME=" + dir + "/.local/share timeout 500 " + env +
                              " PLOXEN_DRIVERNAME=" + driver + " PRINT_CHANNEL=system TAVO2000_SCRIPT=" + script +
                              " ./tavo2000 2>&1");
    EXPECT_EQ(run.code, 0) << run.out;
    ASSERT_NE(run.out.find("start: MAINmatch"), std::string::npos) << run.out;
    ASSERT_NE(run.out.find("fescript: shot " + shot), std::string::npos) << run.out;
    const Image im = readTga(shot);
    ASSERT_GT(im.width, 0) << shot;
    ASSERT_EQ(im.rgb.size(), size_t(im.width) * size_t(im.height));
    // The pitch across the lower half: a band of rows under the stands,
    // most of it grass (or snow).
    long grass = 0, other = 0;
    for (int y = im.height * 55 / 100; y < im.height * 75 / 100; y++)
      for (int x = im.width / 10; x < im.width * 6 / 10; x++) {
        const uint32_t c = im.rgb[size_t(y) * size_t(im.width) + size_t(x)];
        if (grassy(c) || snowy(c))
          grass++;
        else
          other++;
      }
    EXPECT_GT(grass, (grass + other) * 3 / 4) << shot;
    // Above it the stands and the sky, not grass; and a picture of many
    // colours, no flat fill.
    long top = 0;
    std::set<uint32_t> colours;
    for (size_t i = 0; i < im.rgb.size(); i++) {
      const uint32_t c = im.rgb[i];
      colours.insert(c);
      if (i < im.rgb.size() / 10 && !grassy(c))
        top++;
    }
    EXPECT_GT(top, long(im.rgb.size() / 10) * 9 / 10) << shot;
    EXPECT_GT(colours.size(), eightBit ? 100u : 500u) << shot;
  }
}

} // namespace
