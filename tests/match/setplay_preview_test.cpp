// The set-play previews the data build writes for the set-pieces screens:
// every play file's layout read back, its tracks those of the routine the
// preview table names (as the game's loader reads the built archive), and
// the diagram's places: the taker at the corner flag, a wall runner by the
// wall.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

#include "pc/source/match/setplay.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Track {
  int leg, step, x, y;
  std::vector<std::pair<int, int>> waypoints;  // up to the first x of -1
};

int s16(const std::vector<uint8_t> &b, size_t at) { return int16_t(uint16_t(b[at] | b[at + 1] << 8)); }

std::vector<uint8_t> readAll(const std::string &path)
{
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// A play file read as the screens read it; false when its size does not
// match its track count.
bool readPlay(int n, std::vector<Track> *out)
{
  const std::vector<uint8_t> b =
      readAll(tavotest::build_dir() + "/game/data/cmn/fe/stp/play" + std::to_string(n) + ".stp");
  out->clear();
  if (b.empty() || b[0] > 7 || b.size() != 1 + 38 * size_t(b[0]))
    return false;
  for (size_t t = 0; t < b[0]; t++) {
    const size_t at = 1 + 38 * t;
    Track k{b[at], b[at + 1], s16(b, at + 3), s16(b, at + 5), {}};
    for (size_t w = 0; w < 5 && s16(b, at + 7 + 6 * w) != -1; w++)
      k.waypoints.push_back({s16(b, at + 7 + 6 * w), s16(b, at + 9 + 6 * w)});
    out->push_back(k);
  }
  return true;
}

class SetPlayPreviewTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    archive = readAll(tavotest::build_dir() + "/game/data/cmn/be/stplay.dti");
    ASSERT_FALSE(archive.empty());
    SetPlay_loadScripts(archive.data(), archive.size());
  }
  void TearDown() override { SetPlay_shutdown(); }
  std::vector<uint8_t> archive;
};

TEST_F(SetPlayPreviewTest, EveryPlayDrawsTheTracksOfItsRoutine)
{
  // The source tree from this file's path.
  const std::string self = __FILE__;
  std::ifstream table(self.substr(0, self.rfind("/tests/")) + "/content/setplays/previews.txt");
  ASSERT_TRUE(table);
  std::vector<bool> seen(46);
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream in(line);
    std::string word;
    int n = -1, entry = -1, variant = -1;
    if (!(in >> word) || word != "play" || !(in >> n >> entry >> variant))
      continue;
    SCOPED_TRACE("play " + std::to_string(n));
    ASSERT_TRUE(n >= 0 && n < 46 && !seen[size_t(n)]);
    seen[size_t(n)] = true;
    std::vector<Track> tracks;
    ASSERT_TRUE(readPlay(n, &tracks)) << "the size matches the track count";
    SetPlayEntry e;
    std::string why;
    ASSERT_TRUE(SetPlay_unpackEntry(entry / 6, entry % 6, &e, &why)) << why;
    ASSERT_LT(size_t(variant), e.variants.size());
    EXPECT_EQ(tracks.size(), e.variants[size_t(variant)].tracks.size());
    bool moves = false;
    for (const Track &t : tracks) {
      ASSERT_FALSE(t.waypoints.empty());
      EXPECT_EQ(t.leg, 0);
      EXPECT_EQ(t.step, 0);
      EXPECT_EQ(t.x, t.waypoints[0].first);
      EXPECT_EQ(t.y, t.waypoints[0].second);
      for (const auto &[x, y] : t.waypoints) {
        EXPECT_TRUE(x >= 0 && x < 800 && y >= 0 && y < 600) << x << "," << y;
        EXPECT_LE(y, 560) << "nobody runs far behind the goal line";
      }
      moves |= t.waypoints.size() > 1;
    }
    EXPECT_TRUE(moves) << "somebody walks";
  }
  for (int n = 0; n < 46; n++)
    EXPECT_TRUE(seen[size_t(n)]) << "play " << n << " named by the table";
}

TEST_F(SetPlayPreviewTest, TheTakerStandsAtTheBallAndTheWallRunnerByTheWall)
{
  // Play 16 draws the short corner: its taker's track waits at the flag,
  // where the diagram puts the ball.
  std::vector<Track> tracks;
  ASSERT_TRUE(readPlay(16, &tracks));
  bool taker = false;
  for (const Track &t : tracks)
    taker |= t.waypoints.size() == 1 && t.x == 565 && t.y == 541;
  EXPECT_TRUE(taker);
  // Play 45 is a wall variant: its first runner starts on the wall's end
  // (the diagram's wall runs from (405, 470) to (456, 476)), beside the ball
  // at (450, 430) rather than by the corner flag.
  ASSERT_TRUE(readPlay(45, &tracks));
  ASSERT_FALSE(tracks.empty());
  EXPECT_LT(std::hypot(tracks[0].x - 405, tracks[0].y - 470), 30.0) << tracks[0].x << "," << tracks[0].y;
}

} // namespace
