// The goalkeeper tests' set-up: the behaviour fixture's teams in a match
// whose animation system runs the built bank (the save, dive and claim
// clips the goalkeeper's tables measure), with helpers to shoot at his goal.
#pragma once
#include "tests/match/behaviour_fixture.h"

#include "mosk/cmn/mem.h"
#include "pc/source/match/clock.h"
#include "pc/source/match/pitch.h"
#include "pc/source/players/keeper.h"
#include "pc/source/players/playerpair.h"
#include "tools/animbuild/clip_encode.h"

#include <string>
#include <vector>

namespace keepertest {

// The built bank, loaded once; the records block is written by the set-up.
struct BuiltBank {
  std::vector<uint8_t> moai, records, recordsCopy;
};
inline BuiltBank &bank()
{
  static BuiltBank b;
  if (b.moai.empty()) {
    const std::string dir = tavotest::build_dir() + "/game/data/cmn/be/";
    std::vector<uint8_t> m = tavotest::read_file(dir + "moai.viv");
    std::vector<uint8_t> r = tavotest::read_file(dir + "aiseqs.tbi");
    if (!m.empty() && !r.empty()) {
      b.moai.assign(m.begin(), m.begin() + long(animbuild::sizeWithoutTrailer(m)));
      b.records.assign(r.begin(), r.begin() + long(animbuild::sizeWithoutTrailer(r)));
    }
  }
  return b;
}

class KeeperTest : public behaviourtest::BehaviourTest {
protected:
  void SetUp() override
  {
    BuiltBank &b = bank();
    ASSERT_FALSE(b.moai.empty()) << "the built animation bank is missing";
    if (!MEM_heaps[0])
      MEM_initdefault();  // the bank's loaders take their blocks from the library heap
    Event_reset();
    Match_resetStandinState();
    ASSERT_TRUE(tavotest::use_database_teams(tavotest::build_dir() + "/game/data/cmn/fe"));
    b.recordsCopy = b.records;
    Match_init(b.moai, nullptr, 0, b.recordsCopy, nullptr, nullptr, 0);
    Match_resetForRestart(5);
    Match_setPeriodPlan(0, 0);
    Match_startPeriod(0);
    Match_step(2 << 16, 2 << 16);
    Match_scriptRandom({});
    Action_resetStats();
    reports.clear();
    hl = Pitch_geometry()->halfLength;
    keeper = player(0, 0);
    setPhase(PHASE_OPEN_PLAY);
    Team_get(0)->inPossession = Team_get(1)->inPossession = 0;
  }
  void TearDown() override
  {
    BehaviourTest::TearDown();
    Match_shutdown();
  }
  // Everybody else far away in the other half, so that only the keeper
  // meets the ball.
  void clearTheArea()
  {
    for (int t = 0; t < 2; t++)
      for (int i = 0; i < Team_get(t)->playerCount; i++) {
        PlayerObject *p = player(t, i);
        if (p != keeper)
          place(p, -1500 + 150 * i, 800 + 300 * t);
      }
  }
  // The keeper of team 0 (goal at -z) standing at (x, z) facing up the
  // pitch, guarding.
  void keeperAt(int32_t x, int32_t z)
  {
    place(keeper, x, z);
    keeper->loco.heading = keeper->loco.facing = 0;
    Player_setAction(keeper, ACTION_KEEPER_GUARD, 0, 1, 0, 0);
    Team_get(0)->lastReleasingKeeper = keeper;
    Keeper_resetAll();
    PlayerPair_reset();
  }
  // A shot by player 9 of team 1 from `from` (whole units) to `to`, taking
  // `ticks` to get there.
  void shoot(const Point3 &from, const Point3 &to, int32_t ticks)
  {
    PlayerObject *shooter = player(1, 9);
    place(shooter, from.x, from.z + 30);
    Ball_placeAt(from, 0, 0);
    Ball_kickToPoint(shooter, to, ticks, 0, 3);
  }
  int32_t hl = 0;
  PlayerObject *keeper = nullptr;
};

} // namespace keepertest
