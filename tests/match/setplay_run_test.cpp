// Set-play routines at run time: every entry and variant of the built
// archive through the game's loader, each run to its end on the match's own
// teams, and the track rules on small routines written for the purpose:
// signals seen a step late, mirroring and the half turn, a failed binding,
// busy players and the end when every player track has ended.
#include "tests/match/setplay_fixture.h"
#include "tests/match/team_fixture.h"
#include "tests/support/test_support.h"

#include "pc/source/match/setplay.h"
#include "pc/source/players/action.h"
#include "pc/source/players/teamai.h"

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

// A routine written for a test, parsed as the loader parses entries.
SetPlayRoutine parsed(const Routine &r)
{
  SetPlayEntry e;
  std::string why;
  EXPECT_TRUE(SetPlay_parseEntry(writeEntry({r}), &e, &why)) << why;
  return e.variants.empty() ? SetPlayRoutine{} : e.variants[0];
}

bool startRoutine(const SetPlayRoutine &r, int team = 0)
{
  SetPlay_releaseScript(0, 1);
  return SetPlay_takeRoutine(r) == 0 && SetPlay_start(Team_get(team), nullptr, nullptr, 0) == 0;
}

TEST_F(SetPlayRunTest, ASignalIsSeenTheNextStepAndTheEndComesWithTheLastPlayerTrack)
{
  restart(PHASE_CORNER, 2000, 2800);
  Routine r;
  r.master = {{1, {0x1}}, {5, {}}};               // raise 1, release
  r.roles = {{1, 11, {{2, {0x1}}, {6, {}}, {2, {0x4}}}}};  // wait 1, done, wait 4
  ASSERT_TRUE(startRoutine(parsed(r)));
  SetPlay_tickAll();
  EXPECT_TRUE(SetPlay_view().masterFinished);
  EXPECT_TRUE(SetPlay_isReadyFlag(0));
  EXPECT_EQ(SetPlay_view().step[0], 0) << "not seen in the step it was raised";
  SetPlay_tickAll();
  EXPECT_EQ(SetPlay_view().step[0], 2) << "seen in the next";
  EXPECT_TRUE(SetPlay_view().running);

  // The player track ends while the master still waits: the routine ends.
  r.master = {{2, {0x8}}};
  r.roles = {{1, 11, {{5, {}}}}};
  ASSERT_TRUE(startRoutine(parsed(r)));
  SetPlay_tickAll();
  EXPECT_FALSE(SetPlay_view().running) << "though the master waits for a signal nobody raises";
  EXPECT_EQ(SetPlay_view().teamMask[0], 0u);
}

TEST_F(SetPlayRunTest, MirroredInXForTheOtherSideAndTurnedForTheOtherEnd)
{
  Routine r;
  r.master = {{2, {0x1}}};
  r.roles = {{1, 11, {{2, {0x1}}}}};
  SetPlayRoutine routine = parsed(r);
  routine.sideFlags = 1;  // drawn for +x, own-goal end 0
  routine.referenceTarget = 12;  // the restart point
  struct Case {
    const char *name;
    int team;
    int32_t x;
    int mirror;
  } cases[] = {
      {"own-goal end 0 on its +x side", 0, 1500, 0},
      {"own-goal end 0 on its -x side", 0, -1500, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    restart(PHASE_CORNER, c.x, 2000);
    ASSERT_TRUE(startRoutine(routine, c.team));
    EXPECT_EQ(SetPlay_view().mirror, team(0).end == 0 ? c.mirror : (c.mirror ^ 2) | 1);
  }
  // The other team's end: a half turn, x mirrored for the same side.
  Match_playState()->setPieceTaker = player(1, 9);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Ball_record()->restartPoint = Point3{c.x, 0, 2000};
    ASSERT_TRUE(startRoutine(routine, 1));
    const int expected = team(1).end == 0 ? c.mirror : (c.mirror ^ 2) | 1;
    EXPECT_EQ(SetPlay_view().mirror, expected);
    EXPECT_NE(SetPlay_view().mirror & 1, team(0).end == team(1).end ? 1 : 0);
  }
}

TEST_F(SetPlayRunTest, AFailedBindingKeepsTheRolesBoundSoFar)
{
  restart(PHASE_CORNER, 2000, 2800);
  Routine r;
  r.master = {{7, {0x7}}, {5, {}}};
  // The taker, then the ball's owner (nobody), then a position.
  r.roles = {{1, 11, {{2, {0x1}}}}, {1, 9, {{5, {}}}}, {0, 0, {{5, {}}}}};
  r.waypoints = {{0, 12, 0, 0, -300, 0, -1}};
  ASSERT_TRUE(startRoutine(parsed(r)));
  const SetPlayView v = SetPlay_view();
  EXPECT_EQ(v.player[0], player(0, 9));
  EXPECT_EQ(v.player[1], nullptr);
  EXPECT_EQ(v.player[2], nullptr) << "binding stops at the first failure";
  EXPECT_EQ(v.teamMask[0], 1u << player(0, 9)->indexInTeam);
  EXPECT_EQ(v.doneMask & 7u, 6u) << "the unbound roles count as done";
  SetPlay_tickAll();
  EXPECT_TRUE(SetPlay_view().running) << "the bound role still runs";
  EXPECT_FALSE(SetPlay_view().finished[0]);
  EXPECT_FALSE(SetPlay_view().masterFinished) << "the master waits for the bound role";
}

TEST_F(SetPlayRunTest, ABusyPlayerLeavesUnlessHisTrackMayActBusy)
{
  Routine r;
  r.master = {{2, {0x1}}};
  r.roles = {{1, 11, {{2, {0x1}}}}, {0, 0, {{2, {0x1}}}}};
  r.waypoints = {{0, 12, 0, 0, -300, 0, -1}};
  for (uint16_t flags : {uint16_t(0), uint16_t(1)}) {
    SCOPED_TRACE(flags ? "may act busy" : "may not");
    restart(PHASE_CORNER, 2000, 2800);
    SetPlayRoutine routine = parsed(r);
    routine.tracks[0].initialFlags = flags;
    ASSERT_TRUE(startRoutine(routine));
    SetPlay_tickAll();
    ASSERT_FALSE(SetPlay_view().finished[0]);
    Ball_record()->owner = player(0, 9);  // the taker takes the ball
    SetPlay_tickAll();
    EXPECT_EQ(SetPlay_view().finished[0], flags == 0);
    EXPECT_EQ((SetPlay_view().teamMask[0] >> player(0, 9)->indexInTeam) & 1, flags ? 1u : 0u);
    EXPECT_TRUE(SetPlay_view().running);
    Ball_record()->owner = nullptr;
  }
}

TEST_F(SetPlayRunTest, TheTrackDrivesAFreePlayerAndABusyOneKeepsHisOwnBehaviour)
{
  restart(PHASE_CORNER, 2000, 2800);
  Routine r;
  r.master = {{2, {0x1}}};
  r.roles = {{1, 11, {{2, {0x1}}}}};
  SetPlayRoutine routine = parsed(r);
  routine.tracks[0].initialFlags = 1;  // may act busy
  ASSERT_TRUE(startRoutine(routine));
  PlayerObject *p = player(0, 9);
  auto hookState = [p] { return (p->flags & PF_HOOK_STATE) >> 4; };
  // A new interruptible state hands him to the track: his handler would
  // set its own run target every step and the track's runs would stall.
  Player_setAction(p, ACTION_PLAY, 1, 1, 0, 0);
  SetPlay_tickAll();
  EXPECT_EQ(hookState(), 2u);
  const Point3 far{-1500, 0, -600};
  Player_runTo(p, far);
  Player_update(p);
  EXPECT_EQ(Player_runTarget(p).x, far.x);
  EXPECT_EQ(Player_runTarget(p).z, far.z);
  Player_setAction(p, ACTION_PLAY, 1, 1, 0, 0);
  EXPECT_EQ(hookState(), 2u) << "an action change keeps the track driving";

  Ball_record()->owner = p;  // busy: his own behaviour plays the ball
  SetPlay_tickAll();
  EXPECT_EQ(hookState(), 1u);
  Ball_record()->owner = nullptr;
  SetPlay_tickAll();
  EXPECT_EQ(hookState(), 2u);
}

} // namespace

namespace {

TEST_F(SetPlayRunTest, TheCallBackSetsASetPieceMemberAndGivesItBack)
{
  restart(PHASE_CORNER, 2000, 2800);
  Routine r;
  r.master = {{1, {0x1}}, {5, {}}};
  r.roles = {{0, 0, {{8, {1, 1}}, {2, {0x1}}, {8, {1, 0}}, {2, {0x8}}}}};
  r.waypoints = {{0, 12, 0, 0, -300, 0, -1}};
  PlayerObject *before = player(0, 5);
  TeamAi_setSetPieceMember(0, before, 1);
  SetPlay_releaseScript(0, 1);
  ASSERT_EQ(SetPlay_takeRoutine(parsed(r)), 0);
  ASSERT_EQ(SetPlay_start(&team(0), SetPlay_onTrack, nullptr, 0), 0);
  PlayerObject *runner = SetPlay_view().player[0];
  ASSERT_NE(runner, nullptr);
  ASSERT_NE(runner, before);
  SetPlay_tickAll();
  EXPECT_EQ(team(0).setPieceMembers[1], runner);
  SetPlay_tickAll();
  EXPECT_EQ(team(0).setPieceMembers[1], before) << "given back";
}

} // namespace
