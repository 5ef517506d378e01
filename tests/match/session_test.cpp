// ctest-labels: threads
// The match session: rounds by exit code (1 the next round up to round 4,
// 7 a restart from round 0 with a new seed, 4 the quit request), and a
// whole session opened, run and closed under manual ticks.
#include <gtest/gtest.h>

#include "tests/support/db_teams.h"
#include "tests/support/test_support.h"

#include "host/host_pacer.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/thread.h"
#include "mosk/pc/timer.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/mply.h"
#include "tests/match/session_fixture.h"
#include "pc/source/match/event.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/record.h"
#include "pc/source/match/session.h"
#include "pc/source/present/scenetable.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/shell/inputq.h"
#include "mosk/cmn/big.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/players/animate.h"
#include "pc/source/shell/reslist.h"
#include "tests/support/test_support.h"
#include "pc/source/players/control.h"
#include "pc/source/players/zone.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<int> codes;  // the exit code each round ends with
size_t nextCode;
std::vector<int> rounds;

class Session : public ::testing::Test {
protected:
  // The in-match menu screens have no layouts yet: their reports are kept.
  tavotest::ErrorRecorder menuReports;
  static void SetUpTestSuite() { matchtest_startServices(); }
  void SetUp() override
  {
    Event_reset();
    Match_resetLoop();
    Match_resetStandinState();
    MatchSettings &s = *Match_settings();
    s.halfLength = 1;
    ASSERT_TRUE(tavotest::use_database_teams(tavotest::build_dir() + "/game/data/cmn/fe"));
    FETMglobals()->gameMode = 0;
    COMMseedSharedRandom(7);
    Match_setResourceLoading(false);
    Match_setIdleHook([] { TIMER_advance(40); });
    rounds.clear();
    codes.clear();
    nextCode = 0;
  }
  void TearDown() override
  {
    Match_setIdleHook(nullptr);
    Match_setTickHook(nullptr);
    Match_setRoundObserver(nullptr);
  }
};

// Ends each round at its first counted tick with the next code of the list.
void scriptedTick()
{
  if (Match_getExitCode() == 0 && nextCode < codes.size())
    Match_setExitCode(codes[nextCode++]);
}

void noteRound(int round, int) { rounds.push_back(round); }

TEST_F(Session, RoundsFollowTheExitCodes)
{
  struct Case {
    std::vector<int> codes;
    std::vector<int> rounds;
    int result;
  };
  const Case cases[] = {
      {{1, 1, 1, 1, 1, 1, 3}, {0, 1, 2, 3, 4, 4, 4}, 0},  // round 4 repeats
      {{1, 7, 1, 2}, {0, 1, 0, 1}, 0},                    // a restart goes back to round 0
      {{1, 4}, {0, 1}, 1},                                // the quit request
      {{5}, {0}, 0},
  };
  Match_openSession();
  Match_setTickHook(scriptedTick);
  Match_setRoundObserver(noteRound);
  for (const Case &c : cases) {
    codes = c.codes;
    nextCode = 0;
    rounds.clear();
    EXPECT_EQ(Match_runSession(), c.result);
    EXPECT_EQ(rounds, c.rounds);
  }
  Match_closeSession();
}

TEST_F(Session, RestartDrawsANewSeedAndRefillsThePlan)
{
  Match_openSession();
  Match_playState()->phase = PHASE_THROW_IN;
  Match_resetForKickOff(1);
  // The referee's scene ends as a draw; the play state waits for the period
  // start.
  EXPECT_EQ(Match_playState()->phase, PHASE_MATCH_DRAWN);
  EXPECT_EQ(Match_periodPlan()[1].kind, 1);
  EXPECT_EQ(Match_clock()->matchTicks, 0u);
  Match_closeSession();
}

// Holds a BIG archive as a loaded entry of the match resource list.
struct LoadedArchive {
  int entry;
  std::vector<uint8_t> image;
  LoadedArchive(int e, const std::vector<std::pair<std::string, std::string>> &members) : entry(e)
  {
    std::vector<BigMember> m;
    for (const auto &mm : members)
      m.push_back({mm.first.c_str(), mm.second.data(), uint32_t(mm.second.size())});
    BIG_write(m.data(), int(m.size()), 1, image);
    RESLISTgetEntry(entry)->loaded = image.data();
    RESLISTgetEntry(entry)->size = int32_t(image.size());
  }
  ~LoadedArchive()
  {
    RESLISTgetEntry(entry)->loaded = nullptr;
    RESLISTgetEntry(entry)->size = 0;
  }
};

// A scene table of the names, each for every one-off match (mode bits 0x81).
std::string sceneTable(const std::vector<std::string> &names)
{
  std::string t(4 + SCENE_ENTRY_BYTES * names.size(), '\0');
  const uint32_t n = uint32_t(names.size());
  std::memcpy(&t[0], &n, 4);
  for (size_t i = 0; i < names.size(); i++) {
    char *e = &t[4 + SCENE_ENTRY_BYTES * i];
    std::memcpy(e, names[i].data(), std::min<size_t>(names[i].size(), 15));
    const uint32_t bits[3] = {1, 0, 0x81};
    std::memcpy(e + 16, bits, 12);
    std::memcpy(e + 28, "SCENES", 6);
  }
  return t;
}

// A scene script of the kind and sub-kind with one frame (none: `frames` 0).
std::string sceneScript(int kind, int subKind, int frames = 1)
{
  std::string b(40, '\0');
  b[0] = char(kind);
  b[2] = char(subKind);
  b[12] = 0x71;
  b[16] = char(frames);
  return b;
}

TEST_F(Session, SceneScriptsComeFromTheSceneArchive)
{
  RESLISTinstallMatchFiles();
  Match_setResourceLoading(true);
  std::vector<std::string> many;
  for (int i = 0; i < 201; i++)
    many.push_back("g" + std::to_string(i));
  struct Case {
    int kind;
    std::vector<std::string> names;
    int frames;
    int kept;
  };
  const Case cases[] = {
      {0, {"kickoff1x", "goal", "missing"}, 1, 2},  // a name counts up to 8 characters; a missing script is skipped
      {0, {"goal"}, 0, 0},                          // a refused script is not kept
      {1, {"goal"}, 1, 0},                          // a training match loads none
      {0, std::vector<std::string>(many.begin(), many.begin() + 200), 1, 176},  // the session holds 176
      {0, many, 1, 0},                              // a table over 200 entries is refused
  };
  for (const Case &c : cases) {
    std::vector<std::pair<std::string, std::string>> members{{"sctable.sti", sceneTable(c.names)}};
    for (size_t i = 0; i < c.names.size(); i++)
      if (c.names[i] != "missing")
        members.push_back({c.names[i].substr(0, 8) + ".sci", sceneScript(8, int(i % 5), c.frames)});
    LoadedArchive scenes(3, members);
    Match_settings()->matchKind = c.kind;
    Match_settings()->matchCountCode = 0;
    CutScene_init();
    Match_loadScenes();
    EXPECT_EQ(Match_sceneScriptCount(), c.kept);
    int registered = 0;
    for (int s = 0; s < 5; s++)
      registered += CutScene_get()->lists[8][s].count;
    EXPECT_EQ(registered, c.kept);
    if (c.kind != 1 && c.names.size() <= 200) {
      EXPECT_EQ(SceneTable_get().count, c.names.size());
    }
    Match_freeScenes();
    EXPECT_EQ(Match_sceneScriptCount(), 0);
    for (int s = 0; s < 5; s++)
      EXPECT_EQ(CutScene_get()->lists[8][s].count, 0);  // every kept script unregistered
    Choreo_free();
  }
  Match_setResourceLoading(false);
}

TEST_F(Session, TacticsBlocksAreReadWithinTheirMembers)
{
  RESLISTinstallMatchFiles();
  Match_setResourceLoading(true);
  LoadedArchive tactics(0, {{"abc.tbm", "0123456789"}});
  char buf[32];
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(Match_readTbmFile("abc", buf, 32), 10);  // a short member gives what it holds
  EXPECT_EQ(std::memcmp(buf, "0123456789", 10), 0);
  EXPECT_EQ(buf[10], '#');
  EXPECT_EQ(Match_readTbmFile("abc", buf, 4), 4);
  EXPECT_EQ(Match_readTbmFile("nothere", buf, 32), 0);  // missing: nothing read, reported as such
  EXPECT_EQ(Match_readTbmFile(std::string(200, 'a').c_str(), buf, 32), 0);
  EXPECT_EQ(Match_readTbmFile("abc", nullptr, 32), 0);
  Match_setResourceLoading(false);
  EXPECT_EQ(Match_readTbmFile("abc", buf, 32), 0);
}

// The simulation hands the loaded animation archive and records block, with
// their sizes, to the animation system: the built bank's records resolve.
TEST_F(Session, TheSimulationSetsUpAnimationFromTheLoadedFiles)
{
  RESLISTinstallMatchFiles();
  Match_setResourceLoading(true);
  const std::string dir = tavotest::build_dir() + "/game/data/cmn/be/";
  std::vector<uint8_t> moai = tavotest::read_file(dir + "moai.viv");
  std::vector<uint8_t> records = tavotest::read_file(dir + "aiseqs.tbi");
  ASSERT_FALSE(moai.empty());
  ASSERT_FALSE(records.empty());
  RESLISTgetEntry(1)->loaded = moai.data();
  RESLISTgetEntry(1)->size = int32_t(moai.size());
  RESLISTgetEntry(2)->loaded = records.data();
  RESLISTgetEntry(2)->size = int32_t(records.size());

  Match_openSimulation();
  EXPECT_EQ(Animate_bankLoaded(), 1);
  EXPECT_TRUE(Animate_isResident(ANIM_STAND));
  int withLength = 0;
  for (int id = 0; id < ANIM_RECORDS; id++)
    withLength += Animate_lengthOf(id) > 0;
  EXPECT_GT(withLength, ANIM_RECORDS / 2) << "records resolve to clips of the bank";
  Match_closeSimulation();
  EXPECT_EQ(Animate_bankLoaded(), 0);

  for (int e : {1, 2}) {
    RESLISTgetEntry(e)->loaded = nullptr;
    RESLISTgetEntry(e)->size = 0;
  }
  Match_setResourceLoading(false);
}

TEST_F(Session, WholeSessionPlaysBothHalves)
{
  Match_setRoundObserver(noteRound);
  Match_playState()->lastScore[0] = Match_playState()->lastScore[1] = -1;
  Match_openSession();
  // The simulation's host callbacks.
  EXPECT_EQ(Zone_callback(), &Match_readTbmFile);
  EXPECT_EQ(Control_readButtonsCallback(), &FECONTRL_readController);
  EXPECT_EQ(Match_runSession(), 0);
  EXPECT_EQ(rounds, (std::vector<int>{0, 1}));
  EXPECT_EQ(Match_clock()->periodKind, 1);
  // A half runs its length and its added time (at most a quarter), and the
  // period end waits a while for an attack.
  EXPECT_GE(Match_clock()->periodSeconds, 60);
  EXPECT_LE(Match_clock()->periodSeconds, 60 + 15 + 60);
  // The first half counts its nominal length.
  EXPECT_EQ(Match_clock()->matchSeconds, 60 + Match_clock()->periodSeconds);
  EXPECT_TRUE(Match_clock()->clockFlags & CLOCK_MATCH_DECIDED);
  Match_closeSession();
  EXPECT_EQ(Match_requestCount(), 0);
  // The final score is handed on for the competition.
  EXPECT_EQ(Match_playState()->lastScore[0], MatchRecord_get()->score[0]);
  EXPECT_EQ(Match_playState()->lastScore[1], MatchRecord_get()->score[1]);
}

} // namespace
