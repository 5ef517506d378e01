// The player object in a set-up match: boost and stamina, the stick's speed
// and easing, the special-kick sway, default actions, the kick contact and
// the rules of offside and restart distance.
#include "tests/match/team_fixture.h"
#include "pc/source/players/control.h"

namespace {

using teamtest::TeamTest;
// 1.0 in 16.16 fixed point, the format of the speeds here.
constexpr int32_t ONE = 0x10000;

// Open play with a loose ball, advanced two ticks per update. The tick counts expected below
// depend on that step. Some tests call SetUp() again for each row to get back to this state.
class Players : public TeamTest {
protected:
  void SetUp() override
  {
    TeamTest::SetUp();
    Match_clock()->stepTicks = 2;
    Match_playState()->phase = PHASE_OPEN_PLAY;
    BallRecord &b = *Ball_record();
    b.owner = b.dribbler = nullptr;
    b.flags = 0;
  }
};

TEST_F(Players, BoostAndStamina)
{
  PlayerObject *p = player(0, 5);
  // Fatigue off: a boost lasts 15 ticks and the meter stays 0.
  Match_settings()->staminaOn = 0;
  Player_boost(p, 7 * ONE);
  int boosting = 0;
  // Each update takes 2 of the 15 ticks, so the boost is seen at 15, 13 and so on down to 1: eight
  // updates, and the remaining twelve add nothing.
  for (int i = 0; i < 20; i++) boosting += Player_updateBoost(p);
  EXPECT_EQ(boosting, 8);
  EXPECT_EQ(p->boostMeter, 0);

  // Fatigue on: the meter climbs while boosting; at 240 the boost stops and
  // the player stays exhausted until the meter is back at 0.
  Match_settings()->staminaOn = 1;
  int steps = 0;
  while (!p->boostExhausted && steps < 500) {
    // Refilled before each update so that only the meter can end the boost. At 2 a step, 240 takes
    // 120 steps; the count of 121 includes one more before the loop sees the exhausted flag.
    p->boostTicks = 15;  // kept boosting
    Player_updateBoost(p);
    steps++;
  }
  EXPECT_EQ(p->boostMeter, 240);
  EXPECT_EQ(steps, 121);
  EXPECT_GT(p->boostEffort, 0);
  int falling = 0;
  // Recovery is twice as fast as the climb: 240 / 60 = 4 a step. The flag may drop only together
  // with the meter reaching 0, which the second check allows for in the last step.
  while (p->boostMeter > 0) {
    p->boostTicks = 0;
    EXPECT_EQ(Player_updateBoost(p), 0);
    EXPECT_TRUE(p->boostExhausted || p->boostMeter == 0);
    falling++;
  }
  EXPECT_EQ(falling, 60);
  EXPECT_EQ(p->boostExhausted, 0);

  // A computer player boosts only with the meter at 180 or less.
  struct {
    int32_t meter;
    bool boosts;
  } meters[] = {{180, true}, {181, false}};
  for (auto m : meters) {
    // Cleared so that a non-zero value after Player_boost can only come from a boost granted in
    // this row.
    p->boostTicks = 0;
    p->boostMeter = m.meter;
    Player_boost(p, 7 * ONE);
    EXPECT_EQ(p->boostTicks != 0, m.boosts) << m.meter;
  }
  // The stamina pass stores a changed stamina and clears the effort: 600
  // units of effort at level 6 in a 10-second period cost
  // (55 - 2.5 x 7) / 1200 x 600 = 18.75, 18 whole points.
  p->playerData->stamina = 80;
  p->boostEffort = 600;
  // The level enters the formula as 6 + 1 = 7, so the cost per unit is 37.5 / 1200. The fraction
  // of 18.75 is dropped, which leaves 80 - 18 = 62.
  const_cast<uint8_t *>(p->attributes)[2] = 6;
  Match_clock()->periodLength = 10;
  Match_clock()->staminaCounter = 0;
  EXPECT_TRUE(Player_updateStamina(p));
  EXPECT_EQ(p->playerData->stamina, 62);
  EXPECT_EQ(p->boostEffort, 0);
  // The first pass has cleared the effort, so the same running is not charged a second time.
  EXPECT_FALSE(Player_updateStamina(p));
  Match_settings()->staminaOn = 0;
}

TEST_F(Players, StickSpeedAndEasing)
{
  PlayerObject *p = player(0, 6);
  HumanControl hc{};
  hc.analogue = 1;
  p->control = &hc;
  p->loco.runSpeed = 6 * ONE;
  struct {
    // Rows sit on both sides of each threshold. From 0x6666 (0.4) the cap is 0x48000, a speed of
    // 4.5; from 0xA666 (0.65) it is the magnitude times the run speed, 0.65 x 6 = 3.9. Just below
    // 0.4 it is 0x19999, about 1.6, and a centred stick gives 0.
    int32_t magnitude, cap;
  } sticks[] = {{0x6666, 0x48000}, {0x6665, 0x19999}, {0, 0}, {0xA665, 0x48000}, {0xA666, Fix_mul(0xA666, 6 * ONE)}};
  for (auto s : sticks) {
    hc.stickMagnitude = s.magnitude;
    // The call uses up the request, so it has to be set again for each row.
    p->flags |= PF_STICK_SPEED;
    EXPECT_EQ(Control_stickSpeed(p), s.cap) << s.magnitude;
    EXPECT_FALSE(p->flags & PF_STICK_SPEED);
  }
  EXPECT_EQ(Control_stickSpeed(p), 6 * ONE) << "without the stick-speed request: the run speed";
  // hc is a local of this test, so the player must not keep pointing to it.
  p->control = nullptr;

  struct {
    // Without input the value falls towards 0 by the step and stops there: 100 - 64 = 36, but 30
    // becomes 0 and not -34. Input of the same sign is added, 10 + 3 = 13. Input of the opposite
    // sign drops the old value first, so -20 with 50 gives 50 and not 30.
    int32_t input, value, step, eased;
  } ease[] = {{0, 100, 64, 36}, {0, 30, 64, 0}, {50, -20, 64, 50}, {0, -100, 64, -36},
              {-5, -20, 64, -25}, {7, 0, 64, 7},  {3, 10, 64, 13}};
  for (auto e : ease) EXPECT_EQ(Control_ease(e.input, e.value, e.step), e.eased) << e.input << " " << e.value;
}

TEST_F(Players, SpecialKickSway)
{
  PlayerObject *p = player(0, 7);
  Ball_record()->owner = p;
  struct {
    // The rate is the ticks shifted left by 12, held between 0x20000 and 0x40000, which are 32 and
    // 64 ticks. So 10 is raised to the lower limit, 100 cut to the upper, and 48 passes as
    // 0x30000. It is taken from the ticks before the update subtracts its 2.
    int32_t ticks, rate;
  } cases[] = {{10, 0x20000}, {100, 0x40000}, {48, 48 << 12}};
  for (auto c : cases) {
    p->trickTicks = c.ticks;
    Player_update(p);
    EXPECT_EQ(p->anim.swayRate, c.rate) << c.ticks;
    EXPECT_EQ(p->trickTicks, c.ticks - 2);
  }
  // Without the ball the movement ends.
  Ball_record()->owner = nullptr;
  // The last row left 46 ticks, so 0 here comes from losing the ball and not from running out.
  Player_update(p);
  EXPECT_EQ(p->trickTicks, 0);
}

// Each row arranges one situation and compares the action number chosen. An action of 777 set by a
// row beforehand shows whether the choice replaces a running action or leaves it; in the
// designated receiver rows 777 is itself the choice, reached from 100.
TEST_F(Players, DefaultActions)
{
  PlayerObject *mate = player(0, 4), *owner = player(0, 9), *rival = player(1, 6), *keeper = player(1, 0);
  struct Case {
    const char *what;
    // The arguments are mate, owner, rival and keeper, in that order. They are passed in because a
    // lambda converts to a plain function pointer only when it captures nothing.
    void (*prepare)(PlayerObject *, PlayerObject *, PlayerObject *, PlayerObject *);
    PlayerObject *const *who;
    int expect;
  };
  PlayerObject *const pm = mate, *const pr = rival;
  const Case cases[] = {
      {"team mate of the owner", [](PlayerObject *, PlayerObject *o, PlayerObject *, PlayerObject *) {
         Ball_record()->owner = o; }, &pm, 4},
      {"designated receiver", [](PlayerObject *m, PlayerObject *o, PlayerObject *, PlayerObject *) {
         Ball_record()->owner = o; m->team->designatedReceiver = m; }, &pm, 777},
      {"against a keeper holding the ball", [](PlayerObject *m, PlayerObject *, PlayerObject *, PlayerObject *k) {
         Ball_record()->owner = k; Ball_record()->flags |= BF_HELD; m->action = 777; }, &pm, 4},
      {"ball-side player against the owner", [](PlayerObject *m, PlayerObject *, PlayerObject *r, PlayerObject *) {
         Ball_record()->owner = m; r->team->ballSidePlayer = r; }, &pr, 640},
      {"other player against the owner keeps his action", [](PlayerObject *m, PlayerObject *, PlayerObject *r,
                                                               PlayerObject *) {
         Ball_record()->owner = m; r->action = 777; }, &pr, 777},
      {"loose ball: the chaser", [](PlayerObject *m, PlayerObject *, PlayerObject *, PlayerObject *) {
         m->team->chaser = m; }, &pm, 775},
      {"loose ball: the receiver of the last kick", [](PlayerObject *m, PlayerObject *, PlayerObject *,
                                                        PlayerObject *) {
         // The chaser is deliberately another player, so 775 can only come from being the receiver
         // of the last kick.
         Match_playState()->lastKickReceiver = m; m->team->chaser = m->team->players[2]; }, &pm, 775},
      {"loose ball: the chaser after a pass to a mate, ball rolling", [](PlayerObject *m, PlayerObject *o,
                                                                           PlayerObject *, PlayerObject *) {
         // Here the last kick was meant for someone else and the ball is still rolling, so even
         // the chaser gets the ordinary action 4 instead of 775.
         Match_playState()->lastKickReceiver = o; m->team->chaser = m; Ball_record()->speed = 3 * ONE; }, &pm, 4},
      {"loose ball: the designated receiver", [](PlayerObject *m, PlayerObject *, PlayerObject *, PlayerObject *) {
         m->team->designatedReceiver = m; m->team->chaser = m->team->players[2]; }, &pm, 777},
      {"kick-off", [](PlayerObject *m, PlayerObject *o, PlayerObject *, PlayerObject *) {
         Match_playState()->phase = PHASE_KICK_OFF; Ball_record()->owner = o; m->action = 777; }, &pm, 4},
      {"locked action", [](PlayerObject *m, PlayerObject *, PlayerObject *, PlayerObject *) {
         m->action = 777; m->flags |= PF_ACTION_LOCKED; }, &pm, 777},
      {"never replaced", [](PlayerObject *m, PlayerObject *, PlayerObject *, PlayerObject *) {
         m->action = 398; }, &pm, 398},
  };
  for (const Case &c : cases) {
    // Undoes the phase, ball owner and held flag left by the row before. The player pointers
    // fetched above are used again afterwards, so SetUp() has to keep the same player objects.
    SetUp();
    for (PlayerObject *p : {mate, rival}) {
      // A start value that no row expects, so an unchanged action cannot pass for a choice. It
      // must be set before prepare, which may put its own action in place.
      p->action = 100;
      p->flags &= ~PF_ACTION_LOCKED;
    }
    team(0).chaser = team(1).chaser = nullptr;
    team(0).designatedReceiver = team(1).designatedReceiver = nullptr;
    team(0).ballSidePlayer = team(1).ballSidePlayer = nullptr;
    Match_playState()->lastKickReceiver = nullptr;
    Ball_record()->speed = 0;
    c.prepare(mate, owner, rival, keeper);
    Player_chooseDefaultAction(*c.who);
    EXPECT_EQ((*c.who)->action, c.expect) << c.what;
  }
}

// Sets up the simplest offence: the line is at z 1000 and the receiver at 1010, ten beyond it,
// free, and both the most advanced player and the designated receiver. The rows below each change
// one part of this. The incident is emptied so that an offender found later belongs to the test.
class Offside : public Players {
protected:
  void SetUp() override
  {
    Players::SetUp();
    Match_settings()->optionBits |= 2u;
    Match_settings()->matchKind = 0;
    Match_clock()->offsideFreeTicks = 0;
    TeamRecord &t = team(0);
    t.end = 0;
    t.offsideLine = 1000;
    team(1).end = 1;
    team(1).deepestPlayer = player(1, 3);
    kicker = player(0, 6);
    receiver = player(0, 9);
    placePlayer(kicker, 0, 200);
    placePlayer(receiver, 100, 1010);
    t.mostAdvancedPlayer = receiver;
    t.designatedReceiver = receiver;
    receiver->anim.ctrlFlags &= ~AC_BUSY;
    Match_playState()->setPieceTaker = nullptr;
    *Referee_incident() = RefereeIncident{};
  }
  // A call fills the referee's incident with the offside player.
  int calls() { return Referee_incident()->offender ? 1 : 0; }
  PlayerObject *kicker = nullptr, *receiver = nullptr;
};

// The sign of the kick's z component decides whether anyone is checked: forward and square kicks
// are, backward ones are not. A free receiver beyond the line is called at once, with the depth
// 1010 - 1000 = 10 in the incident. A busy one only has the depth stored, for when he receives the
// ball. Standing level with the line is no offence.
TEST_F(Offside, MarkedOrCalledAtTheKick)
{
  struct Case {
    const char *what;
    int32_t dz, receiverZ;
    bool busy;
    int receiverAction;
    bool called;
    int32_t recorded;
  } cases[] = {
      {"free receiver 10 beyond", 500, 1010, false, 777, true, 0},
      {"square pass is checked", 0, 1010, false, 777, true, 0},
      {"backward pass marks nobody", -500, 1010, false, 777, false, 0},
      {"busy receiver is recorded", 500, 1010, true, 777, false, 10},
      {"on the line", 500, 1000, false, 777, false, 0},
      {"receiver heading the ball on", 500, 1010, false, 386, false, 0},
  };
  for (const Case &c : cases) {
    SetUp();
    placePlayer(receiver, 100, c.receiverZ);
    if (c.busy)
      receiver->anim.ctrlFlags |= AC_BUSY;
    receiver->action = c.receiverAction;
    receiver->offsideDepth = 0;
    // calls() answers 0 or 1 and is no running count. The difference works because SetUp() has
    // just emptied the incident.
    const int before = calls();
    Player_markOffsideAtKick(kicker, PlaneVector{500, 0, c.dz, 0});
    EXPECT_EQ(calls() - before, c.called ? 1 : 0) << c.what;
    if (c.called) {
      EXPECT_EQ(Referee_incident()->offender, receiver) << c.what;
      EXPECT_EQ(Referee_incident()->extra, 10) << c.what;
    }
    EXPECT_EQ(receiver->offsideDepth, c.recorded) << c.what;
    if (c.busy) {
      // The call comes when he receives the ball.
      Player_offsideOnReceive(receiver);
      // Receiving spends the record: the stored 10 goes into the incident, and both the depth and
      // the team's flag are cleared, so it cannot lead to a second call.
      EXPECT_EQ(calls() - before, 1);
      EXPECT_EQ(Referee_incident()->extra, 10);
      EXPECT_EQ(receiver->offsideDepth, 0);
      EXPECT_FALSE(team(0).teamFlags & TF_OFFSIDE_RECORDED);
    }
  }
}

TEST_F(Offside, KickContactFiresOnceMarksOffsideAndSetsTheReceiver)
{
  // The callback is handed only the animation, so the kicker is also named here as the player
  // being updated.
  Match_playState()->updatingPlayer = kicker;
  BallRecord &b = *Ball_record();
  b.position = Point3{0, 0, 210};
  b.dribbler = b.owner = kicker;
  kicker->kick.kind = 3;
  kicker->kick.vector = PlaneVector{500, 0, 500, 0};
  kicker->kick.flags = 4;
  const int fires = Kick_stats().fired, before = calls();
  Kick_contactCallback(&kicker->anim);
  // The repeated call is the point: the first has used up bit 4 of the kick flags, so the second
  // must neither fire nor call offside again.
  Kick_contactCallback(&kicker->anim);
  EXPECT_EQ(Kick_stats().fired - fires, 1);
  EXPECT_EQ(calls() - before, 1) << "the free receiver beyond the line is called";
  EXPECT_EQ(Match_playState()->lastKickReceiver, receiver);
  EXPECT_EQ(b.dribbler, nullptr);
  // Kinds of 15 and more are cancelled.
  kicker->kick.kind = 15;
  // The bit is set again, otherwise the callback would have nothing to do and the cancelling would
  // go untested. Afterwards the count is still 1 and the bit is gone, so the cancelled kick does
  // not stay pending.
  kicker->kick.flags = 4;
  Kick_contactCallback(&kicker->anim);
  EXPECT_EQ(Kick_stats().fired - fires, 1);
  EXPECT_FALSE(kicker->kick.flags & 4u);
}

// The player belongs to team 0 while team 1 takes the throw. Two distances from the restart point
// matter: where he stands, which must be under 368 for the rule to apply, and where he runs, which
// must not lie inside the circle. In the first row he stands 300 away with a target at 100, and
// the target is moved out to 240, which is 16 beyond the circle of 224.
TEST_F(Players, ThrowInDistance)
{
  MatchPlayState &s = *Match_playState();
  s.phase = PHASE_THROW_IN;
  s.restartTeam = 1;
  s.matchFlags |= 0x22u;  // distance enforced, 32 more
  BallRecord &b = *Ball_record();
  b.restartPoint = b.position = Point3{0, 0, 500};
  struct Case {
    int32_t z;          // where he stands, in line with the ball
    int32_t targetZ;    // where he runs
    bool moved;
  } cases[] = {
      {800, 600, true},    // runs into the 224 circle
      {867, 867, false},   // standing 367 away, outside the circle, running nowhere
      {868, 600, false},   // 368 away: not handled
  };
  for (const Case &c : cases) {
    PlayerObject *p = player(0, 5);
    placePlayer(p, 0, c.z);
    Player_applyAbilities(p);
    Player_runTo(p, Point3{0, 0, c.targetZ});
    Player_keepRestartDistance(p);
    const Point3 &t = Player_runTarget(p);
    if (c.moved) {
      PlaneVector v;
      Fix_vectorExact(b.restartPoint, t, &v);
      EXPECT_NEAR(v.length, 240, 1) << c.z;
    } else {
      // In the last row the target does lie inside the circle, but his own distance, 868 - 500 =
      // 368, already leaves him out.
      EXPECT_EQ(t.z, c.targetZ) << c.z;
    }
  }
}

// A candidate's cost is the gap between his distance and the preferred one, shifted right by 4,
// and the lowest wins. For kind 0 the player at 600 costs 88 >> 4 = 5 and the one at 2000 costs
// 1488 >> 4 = 93. Directions count 1024 to a full turn, so 512 looks straight back, where nobody
// stands.
TEST_F(Players, ReceiverSearch)
{
  TeamRecord &t = team(0);
  PlayerObject *passer = player(0, 6);
  placePlayer(passer, 0, 0);
  t.end = 0;
  // Everybody else far away, out of every band.
  for (int i = 0; i < 11; i++)
    if (t.players[i] != passer)
      placePlayer(t.players[i], 9000, 9000);
  PlayerObject *near = player(0, 7), *mid = player(0, 8), *far = player(0, 9);
  placePlayer(near, 0, 600);
  placePlayer(mid, 0, 2000);
  placePlayer(far, 0, 4000);
  const Point3 from = Player_position(passer);
  // Kind 6 with distance 500 looks for 2000 within row 1's band 560..4800.
  EXPECT_EQ(Player_findReceiverInDirection(from, passer, 0, &t, 6, 500), mid);
  // Kind 0 prefers 512 forward.
  EXPECT_EQ(Player_findReceiverInDirection(from, passer, 0, &t, 0, 0), near);
  // Outside the angle limit nobody.
  EXPECT_EQ(Player_findReceiverInDirection(from, passer, 512, &t, 2, 0), nullptr);
  // Kinds the table does not have find nobody.
  for (int kind : {5, 7, -1, 100}) EXPECT_EQ(Player_findReceiverInDirection(from, passer, 0, &t, kind, 500), nullptr);
  // The goalkeeper only for kind 0, at half as much again the cost.
  PlayerObject *keeper = Team_getGoalkeeper(0);
  // Stops the test here, since the keeper is used directly below.
  ASSERT_NE(keeper, nullptr);
  placePlayer(keeper, 0, 512);
  placePlayer(near, 0, 540);  // cost 28 >> 4 = 1 against the keeper's 0
  EXPECT_EQ(Player_findReceiverInDirection(from, passer, 0, &t, 0, 0), keeper);
  placePlayer(near, 0, 560);  // 3 against 0: still the keeper
  placePlayer(keeper, 0, 640);  // 8 x 1.5 = 12 against 3
  EXPECT_EQ(Player_findReceiverInDirection(from, passer, 0, &t, 0, 0), near);
  EXPECT_EQ(Player_findReceiverInDirection(from, passer, 0, &t, 1, 3200), far) << "the keeper is no candidate";
}

// Hook A adds 1 and hook B adds 100, so the total tells which of them ran and how often.
int g_hookCalls;
int g_hookResult;
int hookA(PlayerObject *, void *, int32_t, void **next, void **context);
int hookB(PlayerObject *, void *, int32_t, void **, void **)
{
  g_hookCalls += 100;
  return 2;
}
// Offers B as the next handler whatever it answers; the answer decides what becomes of it. As the
// rows below show, 1 continues with B in slot 1, 2 finishes, 3 goes on in slot 2, and 7 changes
// nothing.
int hookA(PlayerObject *, void *, int32_t, void **next, void **context)
{
  g_hookCalls++;
  *next = reinterpret_cast<void *>(&hookB);
  *context = &g_hookResult;
  return g_hookResult;
}

TEST_F(Players, BehaviourHooks)
{
  PlayerObject *p = player(0, 3);
  struct Case {
    uint32_t interruptible;
    int result;        // what hook A answers
    // The return value does not match the slot number: 2 means slot 1 was filled and 1 means slot
    // 2, while 0 is a refusal. The stored state does match, 1 or 2 for the slot and 0 for no hook.
    int installed;     // what the install returns
    int runResult;     // what running it returns
    uint32_t state;    // hook state afterwards
  } cases[] = {
      {0, 2, 2, 1, 0},                     // slot 1: finished
      {0, 1, 2, 1, 1},                     // slot 1: continues with B
      {PF_ACTION_INTERRUPTIBLE, 3, 1, 0, 2},  // slot 2: continues in slot 2, no handler now
      {PF_ACTION_INTERRUPTIBLE, 7, 1, 1, 2},  // any other answer changes nothing
  };
  for (const Case &c : cases) {
    // A row may leave its hook in place, and installing is refused while one is there.
    Player_removeHook(p);
    p->flags = (p->flags & ~PF_ACTION_INTERRUPTIBLE) | c.interruptible;
    g_hookCalls = 0;
    g_hookResult = c.result;
    EXPECT_EQ(Player_installHook(p, hookA, hookA, nullptr, 0), c.installed);
    EXPECT_EQ(Player_installHook(p, hookA, hookA, nullptr, 0), 0) << "one hook at a time";
    // Must follow the install, which reads this flag to choose the slot.
    p->flags |= PF_ACTION_INTERRUPTIBLE;  // slot 1 waits for an interruptible action
    EXPECT_EQ(Player_runHook(p), c.runResult) << c.result;
    EXPECT_EQ(g_hookCalls, 1);
    EXPECT_EQ((p->flags & PF_HOOK_STATE) >> 4, c.state) << c.result;
  }
  // Slot 1 is not run during an uninterruptible action; then it continues
  // with B, which finishes.
  Player_removeHook(p);
  p->flags &= ~PF_ACTION_INTERRUPTIBLE;
  g_hookResult = 1;
  g_hookCalls = 0;
  Player_installHook(p, hookA, hookA, nullptr, 0);
  // The run still answers 1 while the hook waits; only the call count shows that A was not run.
  EXPECT_EQ(Player_runHook(p), 1);
  EXPECT_EQ(g_hookCalls, 0);
  p->flags |= PF_ACTION_INTERRUPTIBLE;
  Player_runHook(p);
  EXPECT_EQ(g_hookCalls, 1);
  g_hookCalls = 0;
  EXPECT_EQ(Player_runHook(p), 1);
  // Exactly 100 means B ran alone. Its answer 2 finishes the hook, so the state is clear and the
  // removal below finds nothing and returns 0.
  EXPECT_EQ(g_hookCalls, 100);
  EXPECT_EQ(p->flags & PF_HOOK_STATE, 0u);
  EXPECT_EQ(Player_removeHook(p), 0);
}

} // namespace
