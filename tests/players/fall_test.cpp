// Falls, dives, injuries and the script-driven states through the real
// teams: two runners who meet are knocked down and get up again, the injury
// kinds, the referee's view of a dive, the injured state's way back up and
// the drill's holding and ball-dropping players.
#include "tests/match/behaviour_fixture.h"
#include "tests/players/anim_fixture.h"

#include "pc/source/match/record.h"
#include "pc/source/match/training.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/contact.h"
#include "pc/source/players/fall.h"
#include "pc/source/players/player_rules.h"
#include "pc/source/players/variant.h"

#include <vector>

namespace {

using behaviourtest::BehaviourTest;

struct Heard {
  int code;
  const PlayerObject *a, *b;
};
std::vector<Heard> heard;
void record(int code, const void *payload)
{
  const PlayerObject *const *p = static_cast<const PlayerObject *const *>(payload);
  heard.push_back({code, p[0], p[1]});
}
int count(int code)
{
  int n = 0;
  for (const Heard &h : heard)
    n += h.code == code;
  return n;
}

class Falls : public BehaviourTest {
protected:
  void SetUp() override
  {
    BehaviourTest::SetUp();
    heard.clear();
    for (int code : {EV_PLAYER_CONTACT, EV_PLAYER_FALLS, EV_PLAYER_INJURED, EV_PLAYER_INJURED_OUT,
                     EV_PLAYER_DIVES, EV_TACKLE, EV_PLAYER_KNOCKED_DOWN})
      Event_subscribe(code, 24, record);
    setPhase(PHASE_OPEN_PLAY);
  }
  void TearDown() override
  {
    Animate_shutdown();
    BehaviourTest::TearDown();
  }
  // One simulation step of the animation clock and the given players.
  static void step(std::initializer_list<PlayerObject *> players)
  {
    Match_clock()->stepTicks = 2;
    Match_clock()->matchTicks += 2;
    Animate_tick(2 << 16);
    for (PlayerObject *p : players)
      Player_update(p);
  }
};

// A bank whose every cycle is one 48-frame running clip (long enough to
// push) and whose falls are one 60-frame clip that is busy and chains back
// into the cycle; the body's root is 80 high in both.
struct FallBank {
  std::vector<uint8_t> base, records;
  FallBank()
  {
    animbuild::ClipSpec ref = animtest::simpleClip(1, 0, 0xFFFF, 0xFFFF);
    ref.whole = true;
    // The root 80 high: raised 23, still below the second stage.
    animbuild::ClipSpec run = animtest::simpleClip(24, 0), fall = animtest::simpleClip(30, 4);
    for (animbuild::ClipSpec *c : {&run, &fall})
      for (animbuild::KeyFrame &k : c->keys)
        k.root[1] = 80 * 16;
    base = animbuild::writeBig({{"AAAAAA", animbuild::encodeClip(ref)},
                                {"run", animbuild::encodeClip(run)},
                                {"fall", animbuild::encodeClip(fall)}});
    std::vector<animbuild::RecordSpec> recs = animtest::blankRecords();
    recs[321].clip = "run";
    recs[321].flags = AR_CYCLE | AR_TURNING | AR_LOCO_POSITION | AR_CHAINED_LOOP;
    for (int32_t id : FallVariantTable) {
      recs[size_t(id)].clip = "fall";
      recs[size_t(id)].nextId = 321;
      recs[size_t(id)].flags = AR_BUSY;
    }
    records = animbuild::encodeRecords(recs, {{"AAAAAA"}, {"run"}, {"fall"}});
  }
};

TEST_F(Falls, RunnersWhoMeetFallThenGetUpAndReset)
{
  FallBank bank;
  Match_reloadAnimations(bank.records.data(), uint32_t(bank.records.size()), bank.base.data(),
                         uint32_t(bank.base.size()), nullptr, 0);
  ASSERT_GT(Animate_lengthOf(321), 32);
  // The ball far away, so that computer players do not steer round each
  // other; everybody else far from the two.
  placeBall(0, 0, 2400);
  for (int t = 0; t < 2; t++)
    for (int i = 0; i < 11; i++)
      place(player(t, i), -1800 + 300 * i, t == 0 ? -2000 : 2000);
  PlayerObject *a = player(0, 5), *b = player(1, 5);
  place(a, -300, 0);
  place(b, 300, 0);
  for (PlayerObject *p : {a, b}) {
    Player_setAction(p, ACTION_NONE, 0, 0, 0, 0);  // a handler that leaves the running alone
    Player_applyAbilities(p);
  }
  Player_runTo(a, Point3{600, 0, 0});
  Player_runTo(b, Point3{-600, 0, 0});
  step({a, b});
  EXPECT_EQ(Player_rootHeight(a), 80);
  int met = 0;
  for (int i = 0; i < 200 && !met; i++) {
    step({a, b});
    met = Player_touchesAnyOpponent(a, 0);
  }
  ASSERT_EQ(met, 1);
  ASSERT_EQ(count(EV_PLAYER_CONTACT), 1);
  for (const Heard &h : heard)
    if (h.code == EV_PLAYER_CONTACT) {
      EXPECT_EQ(h.a, a);
      EXPECT_EQ(h.b, b);
    }
  // Head-on at running speed: a hard push (the velocity change is above
  // 12.0). Each looks at the ball (+z) as he runs across, so he is thrown
  // back along x from his side, standing and low: stage 1, a side class,
  // the low timing band. A goes to his left (class 2, side bit 9), B to his
  // right (class 6, side bit 8); the flags leave one fall each.
  const struct {
    PlayerObject *p;
    int32_t fall;
  } falls[] = {{a, 407}, {b, 408}};
  for (const auto &f : falls) {
    EXPECT_EQ(f.p->action, ACTION_FALL);
    EXPECT_EQ(f.p->actionArg1, f.fall);
    EXPECT_EQ(f.p->actionStep, 1);
    EXPECT_EQ(f.p->anim.record->id, f.fall);
  }
  EXPECT_EQ(count(EV_PLAYER_FALLS), 2);

  // A second push mid-fall changes nothing.
  step({a, b});
  const int32_t timer = a->actionTimer;
  EXPECT_EQ(Contact_applyImpulse(a, 2, 0, 100), 0);
  EXPECT_EQ(Player_touchesAnyOpponent(b, 0), 0);  // lying in a busy fall, neither falls again
  EXPECT_EQ(a->action, ACTION_FALL);
  EXPECT_EQ(a->actionStep, 1);
  EXPECT_EQ(a->actionTimer, timer);
  EXPECT_EQ(count(EV_PLAYER_FALLS), 2);

  // The fall ends in the cycle: he stands and is reset.
  int steps = 0;
  while (a->action == ACTION_FALL && steps < 300) {
    step({a, b});
    steps++;
  }
  EXPECT_EQ(a->action, ACTION_IDLE);
  EXPECT_EQ(a->previousAction, ACTION_FALL);
  EXPECT_GT(steps, 20);  // the 60-frame fall played out
  EXPECT_NE(a->anim.mode, ANIM_MODE_REQUESTED);
}

TEST_F(Falls, InjuryKinds)
{
  struct Case {
    const char *name;
    int kind;
    uint32_t options;
    int matchKind;
    int result;
    bool down;
    int32_t action;
  } cases[] = {
      {"injuries off", 2, 0, 0, 0, false, ACTION_NONE},
      {"kind 0 does nothing", 0, 4, 0, 0, false, ACTION_NONE},
      {"kind 5 does nothing", 5, 4, 0, 0, false, ACTION_NONE},
      {"a knock only clears the down bit", 1, 4, 0, 1, false, ACTION_NONE},
      {"a short injury", 2, 4, 0, 1, true, ACTION_INJURED},
      {"a short injury, kind 3", 3, 4, 0, 1, true, ACTION_INJURED},
      {"training has none", 2, 4, 1, 0, false, ACTION_NONE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PlayerObject *p = player(0, 6);
    Player_setAction(p, ACTION_NONE, 0, 1, 0, 0);
    p->flags &= ~PF_DOWN;
    if (c.kind == 1)
      p->flags |= PF_DOWN;
    Match_settings()->optionBits = c.options;
    Match_settings()->matchKind = c.matchKind;
    heard.clear();
    EXPECT_EQ(Player_injure(c.kind, p), c.result);
    EXPECT_EQ((p->flags & PF_DOWN) != 0, c.down);
    EXPECT_EQ(p->action, c.action);
    EXPECT_EQ(count(EV_PLAYER_INJURED), c.action == ACTION_INJURED ? 1 : 0);
    EXPECT_EQ(count(EV_PLAYER_INJURED_OUT), 0);
    if (c.action == ACTION_INJURED) {
      EXPECT_EQ(p->actionArg1, c.kind);
    }
  }
  Match_settings()->matchKind = 0;
}

TEST_F(Falls, SeriousInjuryReplacesAComputerTeamsPlayer)
{
  Match_settings()->optionBits = 4;
  for (int humans : {0, 1}) {
    SCOPED_TRACE(humans);
    SetUp();
    Match_settings()->optionBits = 4;
    TeamRecord &t = *Team_get(0);
    t.humanCount = humans;
    PlayerObject *p = player(0, 6);
    const int squad = p->squadIndex;
    EXPECT_EQ(Player_injure(4, p), 1);
    EXPECT_TRUE(p->playerData->entryFlags & PD_INJURED);
    for (int i = 0; i < 12; i++)
      EXPECT_EQ(p->attributes[i], 1);
    EXPECT_EQ(t.injuredOnPitch, 1);
    EXPECT_EQ(count(EV_PLAYER_INJURED_OUT), 1);
    EXPECT_EQ(count(EV_PLAYER_INJURED), 1);
    EXPECT_EQ(p->action, ACTION_INJURED);
    // A computer team has a substitute committed for the next stoppage.
    const LineupMap &m = *Team_lineupMap(0);
    EXPECT_EQ(m.committed[6] != squad, humans == 0);
    EXPECT_EQ(m.current[6], squad);
    // Already injured: left alone.
    EXPECT_EQ(Player_injure(2, p), 0);
    t.humanCount = 0;
  }
}

TEST_F(Falls, TheRefereeJudgesADive)
{
  // The diver of team 0 near team 1's sticky nearest player. Team 0 defends
  // the goal at negative z.
  struct Case {
    const char *name;
    int32_t z;            // the diver's place
    bool opponentTackles;
    uint32_t draw;        // the judgement's random value (mod 100)
    int incident;         // 0: nothing given
    bool diverOffends;
  } cases[] = {
      {"own half: punished one time in five", -600, false, 19, 11, true},
      {"own half: else play on", -600, false, 20, 0, false},
      {"their penalty area: nine in ten", 2400, false, 89, 11, true},
      {"their penalty area: else play on", 2400, false, 90, 0, false},
      {"a tackle in their area: a foul one time in two", 2400, true, 49, 8, false},
      {"a tackle in their area: else nothing", 2400, true, 50, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    PlayerObject *d = player(0, 9), *o = player(1, 4);
    place(d, 0, c.z);
    place(o, 100, c.z);
    placeBall(0, 0, c.z + 300);
    Team_get(1)->chaser = o;
    o->action = c.opponentTackles ? ACTION_TACKLE : ACTION_PLAY;
    *Referee_incident() = RefereeIncident{};
    const uint32_t values[] = {c.draw};
    Match_scriptRandom(values);
    Player_setAction(d, ACTION_DIVE, 1, 0, 0, 0);
    EXPECT_EQ(Match_scriptedRemaining(), 0);
    const RefereeIncident &n = *Referee_incident();
    if (c.incident == 0) {
      EXPECT_EQ(n.offender, nullptr);
      EXPECT_EQ(count(EV_PLAYER_DIVES), 0);
    } else {
      EXPECT_EQ(n.kind, c.incident);
      EXPECT_EQ(n.offender, c.diverOffends ? d : o);
      EXPECT_EQ(count(EV_PLAYER_DIVES), 1);
      EXPECT_EQ(count(EV_TACKLE), 1);
    }
    EXPECT_EQ(d->actionStep, 1);
    step({d});  // the dive (no bank: it ends at once) gets him up
    EXPECT_EQ(d->action, ACTION_IDLE);
  }
}

TEST_F(Falls, AShortInjuryGetsUpAgain)
{
  Match_settings()->optionBits = 4;
  PlayerObject *p = player(0, 6);
  place(p, 0, -800);
  ASSERT_EQ(Player_injure(2, p), 1);
  // Without a bank his animation has ended at once: he looks up (step 3),
  // a kind-2 injury goes straight to step 5, which gets him up.
  int updates = 0;
  while (p->action == ACTION_INJURED && updates < 10) {
    step({p});
    updates++;
  }
  EXPECT_EQ(updates, 3);
  EXPECT_EQ(p->action, ACTION_IDLE);
  EXPECT_FALSE(p->flags & PF_DOWN);
}

TEST_F(Falls, InjuredPlayersAnimationsChainThroughTheCallback)
{
  PlayerObject *p = player(0, 6);
  Match_playState()->updatingPlayer = p;
  struct Case {
    bool injured;
    int32_t action, id, next;
    bool staysOn;
  } cases[] = {
      {true, ACTION_FALL, 403, 30, true},  {true, ACTION_FALL, 422, 30, true}, {true, ACTION_INJURED, 30, 26, false},
      {true, ACTION_INJURED, 407, 26, false}, {true, ACTION_FALL, 30, 12, false}, {true, ACTION_FALL, 500, 99, false},
      {false, ACTION_FALL, 403, 99, false},
  };
  for (const Case &c : cases) {
    p->playerData->entryFlags = c.injured ? PD_INJURED : 0;
    p->action = c.action;
    AnimChooserFn next = nullptr;
    EXPECT_EQ(Action_injuredEvent(c.id, 99, reinterpret_cast<void **>(&next)), c.next) << c.id;
    EXPECT_EQ(next == Action_injuredEvent, c.staysOn) << c.id;
  }
  p->playerData->entryFlags = 0;
}

TEST_F(Falls, DrillPlayersHoldUntilAnEventAndDropTheBall)
{
  TrainingState &t = *Training_state();
  t = TrainingState{};
  PlayerObject *holder = player(1, 3), *dropper = player(1, 4);
  Player_setAction(holder, ACTION_SCRIPT_HOLD, 0, 0, 0, 0);
  for (int i = 0; i < 5; i++)
    step({holder});
  EXPECT_EQ(holder->action, ACTION_SCRIPT_HOLD);

  Player_runTo(dropper, Point3{120, 0, 340});
  t.eventCode = 68;
  Player_setAction(dropper, ACTION_SCRIPT_DROP_BALL, 1, 0, 0, 0);
  EXPECT_EQ(dropper->action, ACTION_CHASE_BALL);
  EXPECT_EQ(t.drillFlags & 1, 1);
  EXPECT_EQ(t.eventCode, 0);
  EXPECT_EQ(Ball_record()->position.x, 120);
  EXPECT_EQ(Ball_record()->position.z, 340);
  step({holder});
  EXPECT_EQ(holder->action, ACTION_SCRIPT_HOLD);  // the word is 0 again
  t.eventCode = 68;
  step({holder});
  EXPECT_EQ(holder->action, ACTION_WAIT);

  // ScriptMove runs to the target the script sets, every update.
  PlayerObject *mover = player(1, 5);
  place(mover, 0, 0);
  Player_setAction(mover, ACTION_SCRIPT_MOVE, 0, 0, 0, 0);
  Player_runTo(mover, Point3{0, 0, 400});
  for (int i = 0; i < 30; i++)
    step({mover});
  EXPECT_GT(mover->loco.posZ, 40);
  EXPECT_EQ(mover->action, ACTION_SCRIPT_MOVE);
}

} // namespace
