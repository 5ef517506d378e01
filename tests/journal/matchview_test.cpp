// The match viewer's frames of a short journal, read back from the TGA
// files it writes headless: the pitch's marks, the players' kit colours and
// the ball land where the pitch geometry and the journal put them.
#include <gtest/gtest.h>

#include "pc/source/match/pitch.h"
#include "tests/support/test_support.h"
#include "tools/matchsim/journal.h"
#include "tools/matchview/view.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;
  // ARGB of a pixel; rows are stored top to bottom, blue first.
  uint32_t at(float x, float y) const
  {
    const int px = int(std::floor(x)), py = int(std::floor(y));
    if (px < 0 || py < 0 || px >= width || py >= height)
      return 0;
    const uint8_t *p = bytes.data() + 18 + (size_t(py) * size_t(width) + size_t(px)) * 4;
    return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
};

Image readTga(const std::string &path)
{
  Image im;
  im.bytes = tavotest::read_file(path);
  if (im.bytes.size() < 18 || im.bytes[2] != 2 || im.bytes[16] != 32 || im.bytes[17] != 0x20)
    return Image{};
  im.width = im.bytes[12] | im.bytes[13] << 8;
  im.height = im.bytes[14] | im.bytes[15] << 8;
  if (im.bytes.size() != 18 + size_t(im.width) * size_t(im.height) * 4)
    return Image{};
  return im;
}

float distance(float ax, float ay, float bx, float by) { return std::hypot(ax - bx, ay - by); }

TEST(MatchView, FramesShowThePitchPlayersAndBallWhereTheJournalPutsThem)
{
  const std::string dir = tavotest::temp_root(), journal = dir + "/short.jnl", frames = dir + "/frames";
  tavotest::CommandRun sim = tavotest::run_command(tavotest::build_dir() + "/tools/matchsim --seed 4 --max-ticks 600 "
                                                   "--journal " + journal + " 2>&1");
  ASSERT_EQ(sim.code, 4) << sim.out;  // stopped at the tick limit, journal complete
  tavotest::CommandRun view = tavotest::run_command("SDL_VIDEODRIVER=dummy TAVO2000_HEADLESS=1 " +
                                                    tavotest::build_dir() + "/tools/matchview --journal " + journal +
                                                    " --frames " + frames + " --every 100 2>&1");
  ASSERT_EQ(view.code, 0) << view.out;
  EXPECT_NE(view.out.find("6 frames"), std::string::npos) << view.out;

  Journal j;
  std::string error;
  ASSERT_TRUE(Journal_load(journal.c_str(), &j, &error)) << error;
  Pitch_clear();
  Pitch_init(j.header.pitchType);
  const PitchGeometry &g = *Pitch_geometry();
  const ViewLayout l = VIEW_layout(g.width, g.length, g.netDepth);
  int playersChecked = 0, ballsChecked = 0;
  for (const JournalFrame &f : j.frames) {
    if (f.tick % 100)
      continue;
    SCOPED_TRACE(f.tick);
    char name[32];
    std::snprintf(name, sizeof name, "/tick_%06u.tga", f.tick);
    const Image im = readTga(frames + name);
    ASSERT_EQ(im.width, VIEW_WIDTH);
    ASSERT_EQ(im.height, VIEW_HEIGHT);
    float sx, sy;
    // Marks of the geometry: a touch line, a goal's net, the penalty spot.
    VIEW_toScreen(l, g.halfWidth, g.halfLength / 2, 0, &sx, &sy);
    EXPECT_EQ(im.at(sx, sy), VIEW_LINE);
    VIEW_toScreen(l, 19, -(g.halfLength + g.netDepth / 2), 0, &sx, &sy);  // between the mesh lines
    EXPECT_EQ(im.at(sx, sy), VIEW_NET);
    VIEW_toScreen(l, 0, g.penaltySpot[1].z, 0, &sx, &sy);
    EXPECT_EQ(im.at(sx, sy), VIEW_LINE);
    // The home kit's swatch in the strip.
    EXPECT_EQ(im.at(10, 8), VIEW_kitColour(j.header.kitColour[0][0]));

    // Everything drawn on the pitch, to keep to players standing alone.
    std::vector<std::pair<float, float>> things;
    float bx, by;
    VIEW_toScreen(l, f.ballX, f.ballZ, f.ballY, &bx, &by);
    things.push_back({bx, by});
    VIEW_toScreen(l, f.refereeX, f.refereeZ, 0, &sx, &sy);
    things.push_back({sx, sy});
    for (const JournalPlayer &q : f.players) {
      VIEW_toScreen(l, q.x, q.z, 0, &sx, &sy);
      things.push_back({sx, sy});
    }
    auto alone = [&](size_t self, float x, float y, float room) {
      for (size_t k = 0; k < things.size(); k++)
        if (k != self && distance(x, y, things[k].first, things[k].second) < room)
          return false;
      return x > room && y > VIEW_STRIP + room && x < VIEW_WIDTH - room && y < VIEW_HEIGHT - room;
    };
    for (int i = 0; i < JOURNAL_PLAYERS; i++) {
      const JournalPlayer &q = f.players[i];
      VIEW_toScreen(l, q.x, q.z, 0, &sx, &sy);
      if (!(q.status & JP_ON_PITCH) || (q.status & JP_CONTROLLED) || i == f.owner ||
          !alone(size_t(i) + 2, sx, sy, 3.0f * VIEW_PLAYER_RADIUS))
        continue;
      const int kit = (q.status & JP_KEEPER) ? 1 : 0;
      // Above the shirt number, inside the disc's trim.
      EXPECT_EQ(im.at(sx, sy - 5), VIEW_kitColour(j.header.kitColour[i / 11][kit])) << "player " << i;
      playersChecked++;
    }
    if (alone(0, bx, by, 2.5f * VIEW_PLAYER_RADIUS)) {
      EXPECT_EQ(im.at(bx, by), VIEW_BALL_COLOUR);
      ballsChecked++;
    }
  }
  EXPECT_GE(playersChecked, 10);
  EXPECT_GE(ballsChecked, 1);

  // The contact sheet: 16 small frames, each labelled with its clock.
  const std::string sheet = dir + "/sheet.tga";
  view = tavotest::run_command("SDL_VIDEODRIVER=dummy TAVO2000_HEADLESS=1 " + tavotest::build_dir() +
                               "/tools/matchview --journal " + journal + " --sheet " + sheet + " 2>&1");
  ASSERT_EQ(view.code, 0) << view.out;
  const Image im = readTga(sheet);
  EXPECT_EQ(im.width, VIEW_WIDTH);
  EXPECT_EQ(im.height, VIEW_HEIGHT);
  // The last small frame's touch line, a quarter of the picture's scale.
  float sx, sy;
  VIEW_toScreen(l, g.halfWidth, g.halfLength / 2, 0, &sx, &sy);
  const uint32_t c = im.at(3 * VIEW_WIDTH / 4 + sx / 4, 3 * VIEW_HEIGHT / 4 + sy / 4);
  EXPECT_GT(c & 0xFF, 0x60u) << std::hex << c;  // the line lightens the grass (blue 0x34)
}

// The numbers the captions print: no two players of a side share one.
TEST(MatchView, EachSideWearsDistinctShirtNumbers)
{
  const std::string dir = tavotest::temp_root(), journal = dir + "/shirts.jnl";
  {
    tavotest::CommandRun sim = tavotest::run_command(tavotest::build_dir() + "/tools/matchsim --seed 3 --max-ticks 10 "
                                                     "--journal " + journal + " 2>&1");
    ASSERT_EQ(sim.code, 4) << sim.out;
    Journal j;
    std::string error;
    ASSERT_TRUE(Journal_load(journal.c_str(), &j, &error)) << error;
    for (int t = 0; t < 2; t++)
      for (int a = 0; a < 11; a++) {
        EXPECT_GE(j.header.shirt[11 * t + a], 1);
        for (int b = a + 1; b < 11; b++)
          EXPECT_NE(j.header.shirt[11 * t + a], j.header.shirt[11 * t + b]) << "side " << t << ", players " << a << " and " << b;
      }
  }
}

} // namespace
