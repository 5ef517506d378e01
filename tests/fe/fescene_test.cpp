// The backdrop chooser outside competitions: the tables, the sky and still
// choices and the fixed screens. Competitions' stories are in the campaign
// tests, which have a database.
#include "pc/source/fe/fescene.h"

#include "pc/source/data/fetm.h"
#include "mosk/cmn/shape.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

std::string still(const BackdropChoice &c) { return std::string(c.still, 4); }
std::string sceneTag(const BackdropChoice &c) { return std::string(c.sceneTag, 4); }
std::string stillId(uint32_t id) { return std::string(reinterpret_cast<const char *>(&id), 4); }

class Backdrop : public testing::Test {
protected:
  void SetUp() override { FETMreset(); }
  void TearDown() override
  {
    FESCENEsetScreenForTest(nullptr);
    FETMreset();
  }
  BackdropChoice choose(const char *screen, int mode)
  {
    FESCENEsetScreenForTest(screen);
    FETMglobals()->gameMode = mode;
    BackdropChoice c;
    FESCENEchooseCurrent(&c);
    return c;
  }
};

TEST_F(Backdrop, Tables)
{
  EXPECT_EQ(FESCENEskyCount(), 28);
  EXPECT_EQ(FESCENEsceneCount(), 27);
  for (int i = 0; i < FESCENEskyCount(); i++) {
    const SkyPreset *p = FESCENEgetSky(i);
    const std::string n = (i < 10 ? "sk0" : "sk") + std::to_string(i);
    const char *name = n.c_str();
    EXPECT_STREQ(p->name, name);
    EXPECT_EQ(p->index, i);
    EXPECT_EQ(FESCENEfindSky(name), p);
    EXPECT_EQ(FESCENEskyIndex(p), i);
    EXPECT_EQ(p->nightDiffuse[2], 75);
    EXPECT_EQ(p->nightAmbient[1], 240);
  }
  EXPECT_EQ(FESCENEfindSky("sk28"), nullptr);
  EXPECT_EQ(FESCENEfindSky("SK00"), nullptr);  // names compare exactly
  EXPECT_EQ(FESCENEgetSky(27)->minimumLevel, 2);
  EXPECT_EQ(FESCENEgetSky(16)->dayAmbient[2], 5);
  const BackdropSceneDef *d = FESCENEfindSceneDef("bm83");
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->name, "83 Classic Stadium Interior");
  EXPECT_EQ(FESCENEsceneDefIndex(d), 26);
  EXPECT_STREQ(FESCENEfindSceneDef("bm17")->name, "17 Approch to Stadium");
  EXPECT_EQ(FESCENEfindSceneDef("bm26"), nullptr);
  EXPECT_EQ(FESCENEskyColours(2, 1), 0x104F77u);
  EXPECT_FLOAT_EQ(FESCENEdefaultLightElevation(0), 1.0472f);
}

TEST_F(Backdrop, SkyChoice)
{
  const struct {
    int weather, light, level, first;
  } rows[] = {
      {0, 0, 0, 0},  {1, 0, 0, 9},  {2, 0, 0, 18}, {3, 0, 0, 18}, {4, 0, 0, 18}, {0, 1, 0, 3},
      {0, 2, 0, 3},  {1, 2, 1, 12}, {4, 1, 2, 21},
      {-1, 0, 0, 0},  // no weather from the match set-up: clear
      {9, 1, 0, 3},
  };
  for (const auto &r : rows)
    EXPECT_EQ(FESCENEchooseSky(r.weather, r.light, r.level, 1), r.first) << r.weather << " " << r.light;
  // random picks stay among the matches; sk27 only from level 2
  for (int level = 0; level < 3; level++) {
    std::set<int> seen;
    for (int i = 0; i < 400; i++)
      seen.insert(FESCENEchooseSky(0, 2, level, 0));
    const std::set<int> expected = level == 0   ? std::set<int>{3, 4, 5}
                                   : level == 1 ? std::set<int>{3, 4, 5, 6, 7, 8}
                                                : std::set<int>{3, 4, 5, 6, 7, 8, 27};
    EXPECT_EQ(seen, expected) << level;
  }
}

TEST_F(Backdrop, StillPictures)
{
  const struct {
    int position, weather;
    const char *id;
  } rows[] = {{19, 2, "S19D"}, {19, 0, "S19D"}, {81, 4, "S81D"}, {1, 0, "S01D"}, {1, 2, "S01W"},
              {1, 3, "S01W"},  {1, 1, "S01D"},  {45, 4, "S45W"}};
  for (const auto &r : rows)
    EXPECT_EQ(stillId(FESCENEstillPictureId(r.position, r.weather)), r.id) << r.position;
  std::set<std::string> either;
  for (int i = 0; i < 64; i++)
    either.insert(stillId(FESCENEstillPictureId(32, 0)));
  EXPECT_EQ(either, (std::set<std::string>{"S32D", "S32W"}));
  EXPECT_EQ(FESCENEstillFlags(0), 4);
  EXPECT_EQ(FESCENEstillFlags(70), 1);
  EXPECT_EQ(FESCENEstillFlags(71), 3);
}

TEST_F(Backdrop, FixedScreens)
{
  // the title menu: the cup at sunset, its second sky three presets on
  BackdropChoice c = choose("SC00", 22);
  EXPECT_EQ(c.size, 44);
  EXPECT_EQ(sceneTag(c), "bm00");
  EXPECT_STREQ(c.firstSky, "sk02");
  EXPECT_STREQ(c.secondSky, "sk05");
  EXPECT_EQ(c.lightPhase, 1);
  EXPECT_EQ(c.sceneFlags, 3);
  EXPECT_EQ(still(c).substr(0, 3), "S00");  // either version at random
  EXPECT_EQ(c.objectId, 0u);
  int weather = -5;
  EXPECT_EQ(FESCENEgetSkyNumber(&weather), 5);
  EXPECT_EQ(weather, 0);
  // SC95: the stadium by day, no random camera changes
  for (int mode : {22, 18}) {
    c = choose("SC95", mode);
    EXPECT_EQ(sceneTag(c), "bm01") << mode;
    EXPECT_STREQ(c.firstSky, "sk02");
    EXPECT_EQ(c.lightPhase, 0);
    EXPECT_EQ(c.sceneFlags, 1);
  }
  // the option screens: the training ground whatever the mode
  c = choose("SC03", 4);
  EXPECT_EQ(sceneTag(c), "bm08");
  EXPECT_EQ(still(c).substr(0, 3), "S30");
  // training and practice: cones and balls by day, their own sky for the match
  for (int mode : {1, 2, 25}) {
    c = choose("SC61", mode);
    EXPECT_EQ(sceneTag(c), "bm09") << mode;
    EXPECT_EQ(c.cameraVariant, 1);
    EXPECT_EQ(FESCENEgetSky(FESCENEskyIndex(FESCENEfindSky(c.firstSky)))->skyClass, 0);
    EXPECT_STREQ(c.firstSky, c.secondSky);
    EXPECT_EQ(still(c).substr(0, 3), "S32");
  }
}

TEST_F(Backdrop, TheModeFollowsTheScreenFamilyBeforeAModeIsChosen)
{
  const struct {
    const char *screen;
    int mode, expected;
  } rows[] = {{"SC10", 22, 0},  {"SC20", 22, 5},  {"SC40", 22, 23}, {"SC41", 22, 23}, {"SC50", 22, 3},
              {"SC60", 22, 25}, {"SC70", 22, 24}, {"SC21", 22, 22}, {"SC20", 4, 4},   {"OV00", 22, 22}};
  for (const auto &r : rows) {
    FETMglobals()->gameMode = r.mode;
    EXPECT_EQ(FESCENEmodeForScreen(r.screen), r.expected) << r.screen;
  }
}

TEST_F(Backdrop, TheWeatherSeed)
{
  FESCENEsetWeatherSeed(1234);
  EXPECT_EQ(FESCENEgetWeatherSeed(), 1234u);
  FETMglobals()->networkGame = 1;  // every linked machine the same
  EXPECT_EQ(FESCENEgetWeatherSeed(), 3u);
}

} // namespace

// Every still the chooser can give is built, in both folders: a shape bank
// whose bm00 covers the screen in 2D mode, and six tiles bm00..bm05 of one
// texture page each in texture mode.
TEST_F(Backdrop, EveryStillTheChooserCanGiveIsBuilt)
{
  int found = 0;
  for (int position = 0; position < FESCENE_STILLS; position++) {
    const int flags = FESCENEstillFlags(position);
    std::string letters = (flags & 4) || (flags & 3) == 3 ? "DW" : (flags & 1) ? "D" : "W";
    for (char letter : letters) {
      char id[8];
      std::snprintf(id, sizeof id, "S%02d%c", position, letter);
      const struct {
        const char *folder;
        int width, height, shapes;
      } kinds[] = {{"still", 640, 530, 1}, {"stillh", 256, 256, 6}};
      for (const auto &k : kinds) {
        const std::string path = tavotest::build_dir() + "/game/data/cmn/fe/" + k.folder + "/" + id + ".fsh";
        SCOPED_TRACE(path);
        const std::vector<uint8_t> bank = tavotest::read_file(path);
        ASSERT_GT(bank.size(), 16u);
        char why[128] = {};
        ASSERT_EQ(SHAPE_bankcheck(bank.data(), bank.size(), why), 1) << why;
        for (int t = 0; t < k.shapes; t++) {
          const char name[5] = {'b', 'm', '0', char('0' + t), 0};
          const Shape *s = SHAPE_bankfind(reinterpret_cast<const ShapeBank *>(bank.data()), name);
          ASSERT_NE(s, nullptr) << name;
          EXPECT_EQ(int(s->width), k.width);
          EXPECT_EQ(int(s->height), k.height);
        }
        found++;
      }
    }
  }
  EXPECT_EQ(found, 2 * 158);
}
