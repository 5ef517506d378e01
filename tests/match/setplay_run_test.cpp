// Set-play routines at run time: every entry and variant of the built
// archive through the game's loader, each run to its end on the match's own
// teams, and the track rules on small routines written for the purpose:
// signals seen a step late, mirroring and the half turn, a failed binding,
// busy players and the end when every player track has ended.
#include "tests/match/setplay_fixture.h"
#include "tests/match/team_fixture.h"
#include "tests/support/test_support.h"

#include "pc/source/match/setplay.h"

#include <fstream>
#include <iterator>

namespace {

using teamtest::TeamTest;
using namespace setplaytest;

constexpr int32_t ONE = 65536;

const std::vector<uint8_t> &builtArchive()
{
  static const std::vector<uint8_t> bytes = [] {
    std::ifstream f(tavotest::build_dir() + "/game/data/cmn/be/stplay.dti", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }();
  return bytes;
}

class SetPlayRunTest : public TeamTest {
protected:
  void SetUp() override
  {
    TeamTest::SetUp();
    Match_step(2 * ONE, 2 * ONE);  // the kick-off
    SetPlay_cancel(0);
    SetPlay_loadScripts(builtArchive().data(), builtArchive().size());
  }
  void TearDown() override { SetPlay_shutdown(); }
  static void step() { Match_step(2 * ONE, 2 * ONE); }
  // A restart of the phase for team 0 at (x, z), its taker the player
  // nearest the ball.
  void restart(int phase, int32_t x, int32_t z)
  {
    Ball_record()->restartPoint = Ball_record()->position = Point3{x, 0, z};
    Ball_record()->owner = nullptr;
    MatchPlayState &p = *Match_playState();
    p.phase = p.pendingPhase = p.previousPhase = phase;
    p.setPieceTaker = player(0, 9);
    placePlayer(player(0, 9), x, z);
  }
  // Steps until the instance ends; the steps taken, -1 when it does not
  // end within the bound. Notes whether the master track ever finished.
  static int runToEnd(int bound, bool *masterFinished)
  {
    *masterFinished = false;
    for (int i = 0; i < bound; i++) {
      if (!SetPlay_view().running)
        return i;
      step();
      if (!*masterFinished && SetPlay_view().masterFinished) {
        // The others are ready: the taker has played the ball.
        *masterFinished = true;
        Match_playState()->setPieceTaker = nullptr;
      }
    }
    return -1;
  }
};

TEST_F(SetPlayRunTest, EveryBuiltEntryLoadsAndRunsToItsEnd)
{
  ASSERT_FALSE(builtArchive().empty());
  const int variants[3] = {4, 2, 1};
  const int phases[3] = {PHASE_FREE_KICK, PHASE_THROW_IN, PHASE_CORNER};
  const int sign = team(0).end == 0 ? 1 : -1;
  const PitchGeometry &g = *Pitch_geometry();
  // Restart points for team 0: a free kick outside the area, a throw-in on
  // the far side of halfway, a corner on the +x side.
  const Point3 at[3] = {{300, 0, sign * (g.halfLength - 1100)},
                        {g.halfWidth, 0, sign * 900},
                        {g.halfWidth, 0, sign * g.halfLength}};
  for (int group = 0; group < 3; group++)
    for (int e = 0; e < SETPLAY_ROUTINES; e++) {
      SetPlayEntry entry;
      std::string why;
      ASSERT_TRUE(SetPlay_unpackEntry(group, e, &entry, &why)) << why;
      ASSERT_EQ(int(entry.variants.size()), variants[group]);
      for (int v = 0; v < variants[group]; v++) {
        SCOPED_TRACE("group " + std::to_string(group) + " entry " + std::to_string(e) + " variant " +
                     std::to_string(v));
        const SetPlayRoutine &r = entry.variants[size_t(v)];
        EXPECT_GE(r.tracks.size(), 2u);
        EXPECT_LE(r.tracks.size(), 7u);
        restart(phases[group], at[group].x, at[group].z);
        ASSERT_EQ(SetPlay_takeFreeEntry(group, e, v), 0) << SetPlay_lastLoadError();
        ASSERT_EQ(SetPlay_start(&team(0), nullptr, nullptr, 0), 0);
        const SetPlayView start = SetPlay_view();
        for (int k = 0; k < start.trackCount; k++)
          EXPECT_NE(start.player[k], nullptr) << "role " << k << " is bound";
        bool ready = false;
        const int steps = runToEnd(3000, &ready);
        EXPECT_GE(steps, 0) << "a track is stuck";
        EXPECT_TRUE(ready) << "the master track finished";
        EXPECT_EQ(SetPlay_view().teamMask[0] | SetPlay_view().teamMask[1], 0u);
        EXPECT_EQ(SetPlay_releaseScript(0, 1), 2);
      }
    }
}

} // namespace
