// Stamina and detours through the real teams: the cost of running and
// effort by the period's length, the exhaustion injury at 5 or less, and
// when a runner steers round another player.
#include "tests/match/behaviour_fixture.h"

#include "pc/source/match/record.h"
#include "pc/source/players/stamina.h"

namespace {

using behaviourtest::BehaviourTest;

class Stamina : public BehaviourTest {};

TEST_F(Stamina, CostAndExhaustion)
{
  // At level 6 running costs (35 - 0.83 x 7) / (length x 120) a unit: for a
  // one-second period 0.2432, so 5 units cost 1 point and 4 cost none.
  struct Case {
    int32_t periodLength, elapsed, effort, stamina, want;
    bool injured;
  } cases[] = {
      {1, 5, 0, 6, 5, true},        {1, 4, 0, 6, 6, false},   {1, 100, 0, 3, 0, true},
      {0, 100000, 5000, 50, 50, false},  // no period length: no cost
      {10, 0, 600, 80, 62, false},      // effort: (55 - 2.5 x 7) / 1200 x 600 = 18.75
      {1, 0, 0, 100, 100, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stamina);
    SetUp();
    Match_settings()->optionBits = 4;  // injuries on
    PlayerObject *p = player(0, 6);
    const_cast<uint8_t *>(p->attributes)[2] = 6;
    Match_clock()->periodLength = c.periodLength;
    Match_clock()->staminaCounter = c.elapsed;
    p->boostEffort = c.effort;
    p->playerData->stamina = uint16_t(c.stamina);
    EXPECT_EQ(Player_computeStamina(p), c.want);
    EXPECT_EQ((p->playerData->entryFlags & PD_INJURED) != 0, c.injured);
    EXPECT_EQ(p->action == ACTION_INJURED, c.injured);
  }
  Match_clock()->periodLength = 0;
  EXPECT_EQ(Kick_runEnergy(player(0, 6)), 0);
  EXPECT_EQ(Kick_effortEnergy(player(0, 6)), 0);
}

TEST_F(Stamina, RunnersSteerRoundPlayersOnTheirWay)
{
  struct Case {
    const char *name;
    void (*prepare)(PlayerObject *runner, PlayerObject *other);
    int detour;
  } cases[] = {
      {"a player on the way", [](PlayerObject *, PlayerObject *) {}, 1},
      {"contesting the ball", [](PlayerObject *r, PlayerObject *) { r->flags |= PF_CONTESTING; }, 0},
      {"far from the ball", [](PlayerObject *r, PlayerObject *) { r->loco.toBall.length = 801; }, 0},
      {"near the ball", [](PlayerObject *r, PlayerObject *) { r->loco.toBall.length = 800; }, 1},
      {"owning the ball", [](PlayerObject *r, PlayerObject *) { Ball_setOwner(r, 0); }, 0},
      {"pressing", [](PlayerObject *r, PlayerObject *) { r->action = ACTION_PRESS; }, 0},
      {"nobody within 240", [](PlayerObject *, PlayerObject *o) { place(o, 0, 245); }, 0},
      {"nobody on the way", [](PlayerObject *, PlayerObject *o) { place(o, -200, -50); }, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (int t = 0; t < 2; t++)
      for (int i = 0; i < 11; i++)
        place(player(t, i), -1500 + 300 * i, t ? 1800 : -1800);
    placeBall(0, 0, 300);
    PlayerObject *r = player(0, 6), *o = player(1, 6);
    place(r, 0, 0);
    place(o, 0, 150);
    Player_runTo(r, Point3{0, 0, 600});
    r->loco.velocity = PlaneVector{0x40000, 0, 0x40000, 0};  // running at 4.0 along +z
    c.prepare(r, o);
    Point3 out = Player_runTarget(r);
    EXPECT_EQ(Player_detourPlayers(r, &out), c.detour);
    if (c.detour) {
      EXPECT_NE(out.x, 0);  // round him, not through him
      EXPECT_LT(out.z, 600);
    }
  }
  // Standing exactly on another player: a step aside.
  SetUp();
  PlayerObject *r = player(0, 6), *o = player(1, 6);
  place(r, 40, 40);
  place(o, 40, 40);
  placeBall(0, 0, 0);
  Player_runTo(r, Point3{40, 0, 400});
  Point3 out = Player_runTarget(r);
  EXPECT_EQ(Player_detourPlayers(r, &out), 1);
  EXPECT_EQ(out.x, 41);
  EXPECT_EQ(out.z, 400);
}

} // namespace
