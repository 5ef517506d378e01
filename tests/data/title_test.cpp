// The title screen's attract round, over the real database: the movies on
// the first arrival (the first unskippable), then every 3 s of title a
// demonstration match and the movies in turn; with the option that turns
// movies off only matches.
#include "pc/source/fe/fesc91.h"

#include "mosk/pc/filesys.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/fetmdb.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/cmdline.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/hifile.h"
#include "tests/support/test_support.h"
#include "tools/kqtool/kqcamp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

uint32_t g_ms;
uint32_t clock() { return g_ms; }
std::vector<std::string> g_movies;
bool g_skip;
int play(int movie, int skippable)
{
  g_movies.push_back(std::to_string(movie) + (skippable ? "s" : ""));
  return skippable && g_skip;
}

class Title : public testing::Test {
protected:
  static void SetUpTestSuite() { KQCAMPuseDatabaseFolder(tavotest::build_dir() + "/game/data/cmn/fe"); }
  void SetUp() override
  {
    FILESYS_init(0, 0, 0);
    HIFILEinit();
    Standin_reset();
    FESCGLOB_init();
    CMDLINEclear();
    FESC91setClock(clock);
    FESC91setMoviePlayer(play);
    g_ms = 1000;
    g_movies.clear();
    g_skip = false;
  }
  void TearDown() override
  {
    FESC91setClock(nullptr);
    FESC91setMoviePlayer(nullptr);
    CMDLINEclear();
    FETMclose(1);
    FETMreset();
  }
  void tick(uint32_t ms)
  {
    g_ms += ms;
    fesc91_handler(nullptr, FEMSG_TICK_SCREEN, 0);
  }
};

TEST_F(Title, TheAttractRoundAlternatesMatchesAndMovies)
{
  fesc91_handler(nullptr, FEMSG_INIT_SCREEN, 0);
  EXPECT_EQ(FETMglobals()->gameMode, 22);
  // the first showing: movie 0 cannot be skipped, movie 1 can
  EXPECT_EQ(g_movies, (std::vector<std::string>{"0", "1s"}));
  EXPECT_EQ(FESCGLOB_get_attract_state(), 1);
  tick(3000);  // not more than 3 s yet
  EXPECT_EQ(FESCGLOB_get_attract_state(), 1);
  tick(1);  // a demonstration match between two national teams
  EXPECT_EQ(FETMglobals()->gameMode, 18);
  const uint16_t user = FESCGLOB_get_user_match_team(), other = FESCGLOB_get_opponent_match_team();
  EXPECT_NE(user, other);
  EXPECT_TRUE(user == 1318 || other == 1318) << "the language's team plays";
  EXPECT_EQ(FESCGLOB_get_attract_state(), 0);
  // back on the title after the match: the movies next, both skippable;
  // skipping the first skips the second too
  fesc91_handler(nullptr, FEMSG_INIT_SCREEN, 0);
  g_movies.clear();
  g_skip = true;
  tick(3001);
  EXPECT_EQ(g_movies, (std::vector<std::string>{"0s"}));
  EXPECT_EQ(FESCGLOB_get_attract_state(), 1);
  // start ends the round for good; back does nothing
  EXPECT_EQ(fesc91_handler(nullptr, FEMSG_BACK, 0), 1);
  fesc91_handler(nullptr, FEMSG_START_PRESSED, 0);
  EXPECT_EQ(FESCGLOB_get_attract_state(), 255);
  g_movies.clear();
  tick(10000);
  EXPECT_TRUE(g_movies.empty());
}

TEST_F(Title, WithoutMoviesOnlyMatchesFollow)
{
  CMDLINEregister(MAINoptions, CMDLINE_OPTIONS);
  CMDLINEparseArg("-VIDEO");
  ASSERT_TRUE(CMDLINEisSet(CMDLINE_VIDEO));
  fesc91_handler(nullptr, FEMSG_INIT_SCREEN, 0);
  EXPECT_TRUE(g_movies.empty());
  for (int round = 0; round < 3; round++) {
    FETMglobals()->gameMode = 22;
    tick(3001);
    EXPECT_EQ(FETMglobals()->gameMode, 18) << round;
    fesc91_handler(nullptr, FEMSG_INIT_SCREEN, 0);
  }
  EXPECT_TRUE(g_movies.empty());
}

} // namespace
