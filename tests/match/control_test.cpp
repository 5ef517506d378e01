// Human control: the tap/hold machine, the remap and directions, the
// contexts with their keep table, the binding tables through the per-step
// pipeline, the action queue and the action formulas.
#include "pc/source/match/flow.h"
#include "pc/source/match/setpiece.h"
#include "pc/source/match/training.h"
#include "pc/source/players/action.h"
#include "pc/source/players/control.h"
#include "pc/source/players/keeper.h"
#include "pc/source/players/playerpair.h"
#include "tests/match/team_fixture.h"

#include <vector>

namespace {

// One in 16.16 fixed point, the scale of the speeds, the kick power factors and the stick
// magnitude below.
constexpr int32_t ONE = 65536;

// One reported press event. The step indexes the input sequence and the duration is in time units,
// two to a step. The defaulted comparison lets a table row be checked whole.
struct Fired {
  int step, button, event, duration, taps;
  bool operator==(const Fired &) const = default;
};

// Runs the machine over a sequence of held button masks (bit b = logical
// button b), two units a step, and lists the events.
std::vector<Fired> runMachine(const std::vector<uint32_t> &held, ControlState *s = nullptr)
{
  // Without a slot from the caller, this one is wiped and set up again on each call. A slot passed
  // in keeps its button states, so successive calls continue one press history.
  static ControlState local;
  if (!s) {
    local = ControlState{};
    // Besides the mapping this gives the zeroed slot a context; with a null context the machine
    // reports nothing.
    Control_initButtons(&local, 0, 0);
    s = &local;
  }
  std::vector<Fired> out;
  for (size_t i = 0; i < held.size(); i++) {
    ControlPress *press = nullptr;
    // The buttons start at bit 4 of the controller word, above the four direction bits, hence the
    // shift. The machine hands back at most one press record a step, so two buttons due together
    // come out in different steps.
    Control_updateButtons(s, 2, held[i] << 4, &press);
    if (press) {
      // The press record is a member of its ButtonSlot. Stepping back by the member's offset gives
      // the slot, and the distance from the start of the array gives the button number. This holds
      // only while the record lies inside s->buttons.
      const int b = int(reinterpret_cast<ButtonSlot *>(reinterpret_cast<char *>(press) - offsetof(ButtonSlot, press)) -
                        s->buttons);
      out.push_back({int(i), b, press->event, press->duration, press->taps});
    }
  }
  return out;
}

// One mask for a number of steps, to be joined by cat into a sequence. At two units a step,
// hold(1, 3) keeps button 0 down for six units.
std::vector<uint32_t> hold(uint32_t mask, int steps)
{
  return std::vector<uint32_t>(size_t(steps), mask);
}
std::vector<uint32_t> cat(std::initializer_list<std::vector<uint32_t>> parts)
{
  std::vector<uint32_t> v;
  for (const auto &p : parts)
    v.insert(v.end(), p.begin(), p.end());
  return v;
}

// The event numbers as the rows show them: 0, 7, 8 and 9 are the first to fourth press, 3 the
// release of a first or second tap, 6 that of a later one. Events 4 and 5 follow one or two taps
// once the button has stayed up. Events 1 and 10 are holds on the first and second press, 2 and 13
// their releases. After a third or fourth tap no closing event comes.
TEST(ControlButtons, TapHoldAndRepeatedTaps)
{
  // A press reports the 2 units of its own step, and the count then starts afresh: down at step 0,
  // the hold comes at step 6 with 6 * 2 = 12, and a release at step 9 reports 18. The count
  // restarts at a release too, so a tap let go at step 3 closes as a single tap at step 9.
  struct Case {
    const char *name;
    std::vector<uint32_t> held;
    std::vector<Fired> events;
  } cases[] = {
      // Press at step 0, released at step 3 (6 units), single tap 12 units later.
      {"tap", cat({hold(1, 3), hold(0, 8)}), {{0, 0, 0, 2, 0}, {3, 0, 3, 6, 1}, {9, 0, 4, 12, 1}}},
      // Twelve units held: the hold event while down, the release with no taps.
      {"hold", cat({hold(1, 9), hold(0, 2)}), {{0, 0, 0, 2, 0}, {6, 0, 1, 12, 0}, {9, 0, 2, 18, 0}}},
      {"double tap",
       cat({hold(1, 2), hold(0, 2), hold(1, 2), hold(0, 8)}),
       {{0, 0, 0, 2, 0}, {2, 0, 3, 4, 1}, {4, 0, 7, 4, 1}, {6, 0, 3, 4, 2}, {12, 0, 5, 12, 2}}},
      {"hold on the second press",
       cat({hold(1, 2), hold(0, 2), hold(1, 8), hold(0, 1)}),
       {{0, 0, 0, 2, 0}, {2, 0, 3, 4, 1}, {4, 0, 7, 4, 1}, {10, 0, 10, 12, 1}, {12, 0, 13, 16, 1}}},
      {"later taps",
       cat({hold(1, 2), hold(0, 2), hold(1, 2), hold(0, 2), hold(1, 2), hold(0, 2), hold(1, 2), hold(0, 8)}),
       {{0, 0, 0, 2, 0},
        {2, 0, 3, 4, 1},
        {4, 0, 7, 4, 1},
        {6, 0, 3, 4, 2},
        {8, 0, 8, 4, 2},
        {10, 0, 6, 4, 3},
        {12, 0, 9, 4, 3},
        {14, 0, 6, 4, 4}}},
      // Both pressed together: button 0 first, button 1 a step later with
      // its timer a step behind.
      {"two buttons", cat({hold(3, 10), hold(0, 1)}),
       {{0, 0, 0, 2, 0}, {1, 1, 0, 2, 0}, {6, 0, 1, 12, 0}, {8, 1, 1, 12, 0}, {10, 0, 2, 20, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Fired> got = runMachine(c.held);
    // The sizes must agree before the loop, which indexes the expected events by the position of
    // the actual ones.
    ASSERT_EQ(got.size(), c.events.size());
    for (size_t i = 0; i < got.size(); i++)
      EXPECT_EQ(got[i], c.events[i]) << "event " << i << ": step " << got[i].step << " button " << got[i].button
                                     << " event " << got[i].event << " duration " << got[i].duration << " taps "
                                     << got[i].taps;
  }
}

// State 12 means waiting for release. Holding the button does nothing there, letting go returns it
// to state 0 without an event, and a later press counts as new.
TEST(ControlButtons, WaitForReleaseAndNoContext)
{
  ControlState s{};
  Control_initButtons(&s, 0, 0);
  s.buttons[0].state = 12;
  EXPECT_TRUE(runMachine(hold(1, 10), &s).empty()) << "a button held over a change does nothing";
  EXPECT_TRUE(runMachine(hold(0, 1), &s).empty());
  EXPECT_EQ(s.buttons[0].state, 0);
  EXPECT_EQ(runMachine(hold(1, 1), &s).size(), 1u) << "pressed again after the release";
  // Button 0 is still down from the line before. The next run lets it go and presses button 1, and
  // without a context neither change is reported.
  s.context = nullptr;
  EXPECT_TRUE(runMachine(hold(2, 10), &s).empty());
}

TEST(ControlInput, ButtonMasksAndDirections)
{
  // Entry b is the logical mask for physical button b, at bit 4 + b of the word. In configuration
  // 2, physical button 0 gives 64, bit 6, so it acts as logical button 2. Configuration 5 has the
  // same masks as 0; it differs in its binding tables.
  struct MaskCase {
    int configuration;
    uint32_t masks[8];
  } masks[] = {{0, {16, 32, 64, 128, 256, 512, 1024, 2048}}, {2, {64, 16, 32, 128, 256, 512, 1024, 2048}},
               {3, {32, 64, 16, 128, 256, 512, 1024, 2048}}, {4, {16, 256, 32, 64, 128, 512, 1024, 2048}},
               {5, {16, 32, 64, 128, 256, 512, 1024, 2048}}, {6, {16, 32, 64, 256, 128, 512, 1024, 2048}}};
  for (const MaskCase &c : masks) {
    ControlState s{};
    Control_initButtons(&s, 0, c.configuration);
    for (int b = 0; b < 8; b++)
      EXPECT_EQ(Control_buttonMask(&s, 1u << (4 + b)), c.masks[b]) << c.configuration << " button " << b;
    EXPECT_EQ(Control_buttonMask(&s, (1u << 13) | (1u << 17) | (1u << 20) | 0xF), (1u << 13) | (1u << 17))
        << "bits 13 and 17 pass, 18..25 and the directions do not";
  }
  // Bit 1 is +x, 2 is -x, 4 is -z and 8 is +z. Directions run from 1 at +x through -z, -x and +z
  // to 8. Opposite bits held together give no direction, even with a third: 7 is 1 + 2 + 4 and
  // yields 0.
  struct Dir {
    uint32_t bits;
    int d, x, z;
  } dirs[] = {{0, 0, 0, 0},  {1, 1, 1, 0},   {5, 2, 1, -1}, {4, 3, 0, -1}, {6, 4, -1, -1},
              {2, 5, -1, 0}, {10, 6, -1, 1}, {8, 7, 0, 1},  {9, 8, 1, 1},  {3, 0, 0, 0},
              {12, 0, 0, 0}, {15, 0, 0, 0},  {7, 0, 0, 0}};
  for (const Dir &d : dirs) {
    // Starting from 9 shows that both outputs are written even when there is no direction.
    int32_t x = 9, z = 9;
    EXPECT_EQ(Control_padDirection(d.bits, &x, &z), d.d) << d.bits;
    EXPECT_EQ(x, d.x) << d.bits;
    EXPECT_EQ(z, d.z) << d.bits;
  }
}

// The controller word that step() sets and the read callback returns. The callback ignores its
// slot argument, so any slot updated in a test would read the same word.
uint32_t g_word;
uint32_t readWord(int) { return g_word; }
int32_t g_magnitude, g_angle, g_reference;
void readStick(int, int32_t *m, int32_t *a, int32_t *r)
{
  *m = g_magnitude;
  *a = g_angle;
  *r = g_reference;
}

std::vector<int> g_codes;
std::vector<ControlPress> g_presses;
// Stores a code and a copy of its press record at the same index in the two vectors. A null record
// is stored as zeros, so the indices stay in line.
void recordDispatch(const ControlState *, PlayerObject *, int code, const ControlPress *press)
{
  g_codes.push_back(code);
  g_presses.push_back(press ? *press : ControlPress{});
}

// Team fixture with controller slot 0 attached to team 0 in configuration 0 and its input and
// dispatch replaced by the stubs above. The tests use s for the slot and me for the player it was
// given. A test that attaches the slot again must read s->player again, as the pipeline test does.
class Control : public teamtest::TeamTest {
protected:
  ControlState *s = nullptr;
  PlayerObject *me = nullptr;
  void SetUp() override
  {
    TeamTest::SetUp();
    g_word = 0;
    g_codes.clear();
    g_presses.clear();
    Control_setReadButtonsCallback(readWord);
    Control_setReadStickCallback(readStick);
    Control_setDispatchHook(recordDispatch);
    // The phase is set before the attachment so that the tests begin in open play; those that need
    // a restart or a stoppage change it themselves.
    Match_playState()->phase = PHASE_OPEN_PLAY;
    Match_attachController(0, 0, 0, 0);
    s = Control_slot(0);
    me = s->player;
    ASSERT_NE(me, nullptr);
  }
  void TearDown() override
  {
    Control_setDispatchHook(nullptr);
    Control_setReadButtonsCallback(Control_defaultReadButtons);
    Control_setReadStickCallback(Control_defaultReadStick);
  }
  // Holds one word for n updates of two units each. A tap therefore takes two calls, one with the
  // button's bit and one with zero.
  void step(uint32_t word, int n = 1)
  {
    g_word = word;
    for (int i = 0; i < n; i++)
      Control_update(s, 2);
  }
  // Writes the owner directly. Ball_setOwner also makes him his team's ballSidePlayer, which the
  // special kick test needs and these tests do not.
  void give(PlayerObject *p)
  {
    Ball_record()->owner = p;
    Ball_record()->flags &= ~BF_HELD;
  }
};

TEST_F(Control, AttachTakesTheNearestComputerPlayer)
{
  EXPECT_EQ(me->control, s);
  EXPECT_EQ(team(0).humanCount, 1);
  // 0x1B sets bits 0, 1, 3 and 4. Bit 5 stays clear, and a slot with that bit set would not count
  // as a human.
  EXPECT_EQ(s->options & 0x3F, 0x1Bu);
  // The owner is reported as an index into the array of all players, not as a shirt or team
  // position.
  EXPECT_EQ(Control_slotOwner(s), int(me - Team_allPlayers()));
  // Attached again to no side: the player is released, and the incident
  // forgets its controllers.
  Referee_incident()->offenderControl = s;
  // Side 2 is no side, yet the configuration in the last argument is still stored.
  Match_attachController(0, 2, 0, 5);
  EXPECT_EQ(Referee_incident()->offenderControl, nullptr);
  EXPECT_EQ(me->control, nullptr);
  EXPECT_EQ(s->player, nullptr);
  EXPECT_EQ(team(0).humanCount, 0);
  EXPECT_EQ(s->configuration, 5);
  Match_attachController(20, 0, 0, 0);  // out of range: ignored
  EXPECT_EQ(team(0).humanCount, 0);
}

// Raw bits keep what the pad or stick says, while processed bits are turned for the camera. Both
// input paths have to keep the two apart.
TEST_F(Control, RemapTablesAndTheStick)
{
  give(me);
  const uint8_t remap[4][16] = {
      {0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15},
      {0, 2, 1, 3, 8, 10, 9, 11, 4, 6, 5, 7, 12, 14, 13, 15},
      {0, 4, 8, 12, 2, 6, 10, 14, 1, 5, 9, 13, 3, 7, 11, 15},
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
  };
  // Bits 14 and 15 of the word choose the table and the low four bits are the direction. Diagonals
  // turn bit by bit: in table 0, 1 becomes 8 and 2 becomes 4, so 3 becomes 12. Table 3 changes
  // nothing.
  for (uint32_t t = 0; t < 4; t++)
    for (uint32_t d = 0; d < 16; d++) {
      step((t << 14) | d);
      EXPECT_EQ(s->processed & 15, remap[t][d]) << t << " " << d;
      EXPECT_EQ(s->raw & 15, d);
    }
  // The analogue path: 8192 counts as centred.
  Control_setSlotFlag(0);
  // Angles have 1024 units to a turn, with 0 at +z and 256 at +x. The processed bits come from the
  // angle less the reference, the raw bits from the angle alone: 256 - 256 = 0 gives bit 8
  // processed, while raw stays 1. An angle of 128 lies between two axes and sets both, 8 + 1 = 9.
  struct Stick {
    int32_t magnitude, angle, reference;
    uint32_t dirBits, rawBits;
  } sticks[] = {{8192, 0, 0, 0, 0},          {8193, 0, 0, 8, 8},          {ONE, 256, 0, 1, 1},
                {ONE, 512, 0, 4, 4},         {ONE, -256, 0, 2, 2},        {ONE, 256, 256, 8, 1},
                {ONE, 128, 0, 9, 9},         {ONE, 0, 512, 4, 8}};
  for (const Stick &c : sticks) {
    g_magnitude = c.magnitude;
    g_angle = c.angle;
    g_reference = c.reference;
    // The word is zero, so any direction seen afterwards came from the stick.
    step(0);
    EXPECT_EQ(s->processed & 15, c.dirBits) << c.magnitude << " " << c.angle << " " << c.reference;
    EXPECT_EQ(s->raw & 15, c.rawBits) << c.magnitude << " " << c.angle << " " << c.reference;
    if (c.magnitude <= 8192) {
      EXPECT_EQ(s->stickMagnitude, 0);
    }
  }
  // Clearing the flag drops the analogue state at once, with no update in between.
  Control_clearSlotFlag(0);
  EXPECT_EQ(s->analogue, 0);
}

// Each case sets up one situation and asks for the context directly; -1 means that none applies.
// Neighbouring cases pin the limits: a flight time of 20 since his own kick still gives -1 while
// 21 gives 4, and a throw-in gives 6 or 10 according to which team owns the ball.
TEST_F(Control, ContextMatrix)
{
  // The mate must be someone other than me, so index 8 stands in when the attached player is
  // number 9 himself.
  PlayerObject *mate = team(0).players[me->indexInTeam == 9 ? 8 : 9];
  PlayerObject *opponent = team(1).players[6];
  PlayerObject *keeper = team(0).players[0];
  struct Case {
    const char *name;
    // The setups are plain function pointers and cannot capture, so the players they may need come
    // in as arguments.
    void (*setup)(PlayerObject *me, PlayerObject *mate, PlayerObject *opponent, PlayerObject *keeper);
    uint32_t word;
    int context;
  } cases[] = {
      {"on the ball", [](PlayerObject *m, PlayerObject *, PlayerObject *, PlayerObject *) { Ball_record()->owner = m; },
       0, 0},
      {"on the ball, button 5", [](PlayerObject *m, PlayerObject *, PlayerObject *, PlayerObject *) {
         Ball_record()->owner = m;
       }, 1u << 9, 9},
      {"opponent owns", [](PlayerObject *, PlayerObject *, PlayerObject *o, PlayerObject *) {
         Ball_record()->owner = o;
       }, 0, 2},
      {"ball in the air", [](PlayerObject *, PlayerObject *, PlayerObject *, PlayerObject *) {
         Ball_record()->position.y = 120;
       }, 0, 1},
      {"off the ball", [](PlayerObject *, PlayerObject *, PlayerObject *, PlayerObject *) {}, 0, 4},
      {"receiving", [](PlayerObject *m, PlayerObject *, PlayerObject *, PlayerObject *) {
         m->team->designatedReceiver = m;
       }, 0, 3},
      {"kicked it just now", [](PlayerObject *m, PlayerObject *, PlayerObject *, PlayerObject *) {
         Ball_record()->lastKicker = m;
         Ball_record()->flightTime = 20;
       }, 0, -1},
      {"kicked it a while ago", [](PlayerObject *m, PlayerObject *, PlayerObject *, PlayerObject *) {
         Ball_record()->lastKicker = m;
         Ball_record()->flightTime = 21;
       }, 0, 4},
      {"stoppage", [](PlayerObject *, PlayerObject *, PlayerObject *, PlayerObject *) {
         Match_playState()->phase = PHASE_CELEBRATION;
       }, 0, 5},
      {"own set piece", [](PlayerObject *, PlayerObject *t, PlayerObject *, PlayerObject *) {
         Match_playState()->phase = PHASE_THROW_IN;
         Match_playState()->aimWords[0] = 1;
         Ball_record()->owner = t;
       }, 0, 6},
      {"other restart", [](PlayerObject *, PlayerObject *, PlayerObject *o, PlayerObject *) {
         Match_playState()->phase = PHASE_THROW_IN;
         Match_playState()->aimWords[0] = 1;
         Ball_record()->owner = o;
       }, 0, 10},
      {"keeper holding", [](PlayerObject *m, PlayerObject *, PlayerObject *, PlayerObject *) {
         m->action = ACTION_KEEPER_HOLD_BALL;
       }, 0, 7},
      {"penalty taker aiming", [](PlayerObject *m, PlayerObject *, PlayerObject *, PlayerObject *) {
         m->action = ACTION_PENALTY_TAKER;
         Match_playState()->aimWords[0] = 1;
       }, 0, 8},
      {"penalty taker waiting", [](PlayerObject *m, PlayerObject *, PlayerObject *, PlayerObject *) {
         m->action = ACTION_PENALTY_TAKER;
       }, 0, -1},
      {"kick-off taker", [](PlayerObject *m, PlayerObject *, PlayerObject *, PlayerObject *) {
         m->action = ACTION_KICK_OFF_TAKER;
       }, 0, -1},
      {"kick under way", [](PlayerObject *m, PlayerObject *, PlayerObject *, PlayerObject *) {
         m->kick.flags |= KICK_PENDING;
       }, 0, -1},
      {"steering the keeper", [](PlayerObject *, PlayerObject *, PlayerObject *o, PlayerObject *) {
         Ball_record()->owner = o;
       }, 1u << 7, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The cases write to shared match, ball and player records. All the fields they touch that
    // decide the context are put back here, or a case would inherit the one before it.
    Match_playState()->phase = PHASE_OPEN_PLAY;
    Match_playState()->aimWords[0] = 0;
    BallRecord &b = *Ball_record();
    b.owner = nullptr;
    b.position = Point3{0, 0, 0};
    b.nextApexHeight = 0;
    b.lastKicker = nullptr;
    team(0).designatedReceiver = nullptr;
    team(0).chaser = team(1).chaser = nullptr;
    Keeper_setHumanController(keeper, nullptr);
    me->action = ACTION_PLAY;
    me->kick.flags = 0;
    me->flags &= ~PF_CONTEXT_MARK;
    c.setup(me, mate, opponent, keeper);
    g_word = c.word;
    // Control_update does not run here, so the processed word that the context choice reads is
    // worked out by hand.
    s->processed = Control_buttonMask(s, c.word);
    EXPECT_EQ(Control_context(me), c.context);
    if (c.context == 9) {
      EXPECT_TRUE(me->flags & PF_CONTEXT_MARK);
    }
  }
  // This reads what the last case left behind. Each case starts by clearing the keeper's
  // controller, so the steering case has to stay at the end of the table.
  EXPECT_EQ(Keeper_getHumanController(keeper), s) << "button 3 held while the opponents own the ball";
}

TEST_F(Control, KeepTableAcrossAChange)
{
  // Off the ball with every button held; then he owns the ball: buttons
  // 0..2 keep their state, the others wait for release.
  team(0).chaser = team(1).chaser = nullptr;
  step(0);
  ASSERT_EQ(s->context->kind, 4);
  // State 2 is written directly as a button held down, so all eight start alike without going
  // through the press events.
  for (ButtonSlot &b : s->buttons)
    b.state = 2;
  give(me);
  // The mapping is updated on its own, without a button pass that could move the states on before
  // they are compared.
  Control_updateMapping(me);
  EXPECT_EQ(s->context->kind, 0);
  for (int b = 0; b < 8; b++)
    EXPECT_EQ(s->buttons[b].state, b < 3 ? 2 : 12) << b;
  // Bit b of the mask lets button b keep its state over the change. From 4 to 0 the mask is 0x07,
  // which is why buttons 0 to 2 stayed at 2 above while the rest went to 12. The last row shows
  // that even an unchanged context can keep nothing.
  struct Row {
    int oldKind, ctx;
    uint8_t keep;
  } rows[] = {{0, 0, 0xFF}, {1, 4, 0xFF}, {2, 4, 0x02}, {3, 0, 0xFF}, {4, 2, 0x0F}, {4, 0, 0x07},
              {7, 7, 0xFF}, {0, 4, 0x00}, {9, 0, 0x00}, {10, 10, 0x00}};
  for (const Row &r : rows)
    EXPECT_EQ(Control_keepMask(r.oldKind, r.ctx), r.keep) << r.oldKind << " -> " << r.ctx;
  // Leaving context 9 clears the context mark.
  step(0);
  step(1u << 9);
  ASSERT_EQ(s->context->kind, 9);
  EXPECT_TRUE(me->flags & PF_CONTEXT_MARK);
  Ball_record()->owner = team(1).players[5];
  step(0);
  EXPECT_EQ(s->context->kind, 2);
  EXPECT_FALSE(me->flags & PF_CONTEXT_MARK);
}

// Every table against its rows; presses are events 0, 7, 8 and 9.
TEST(ControlTables, BindingTables)
{
  // One row gives the codes of the eight buttons for all the events it lists; 0 means that the
  // button is not bound.
  struct Row {
    int configuration, context;
    std::vector<int> events;
    uint8_t codes[8];
  };
  const std::vector<int> P = {0, 7, 8, 9};
  const Row rows[] = {
      {0, 0, P, {1, 2, 3, 8, 4, 0, 0, 0}},         {0, 0, {1, 10, 11, 12}, {0, 0, 0, 0, 0, 0, 34, 39}},
      {0, 0, {3}, {0, 0, 0, 0, 0, 0, 38, 35}},    {0, 1, {0}, {0, 0, 0, 0, 4, 0, 43, 42}},
      {0, 1, {1, 4}, {10, 11, 12, 0, 0, 0, 0, 0}}, {0, 1, {7, 8, 9}, {16, 17, 18, 0, 4, 0, 43, 42}},
      {0, 2, P, {19, 14, 20, 0, 4, 21, 43, 42}},   {5, 2, P, {19, 14, 20, 21, 4, 0, 43, 42}},
      {0, 3, P, {23, 24, 25, 28, 4, 0, 43, 42}},   {0, 4, P, {23, 24, 25, 28, 4, 0, 43, 42}},
      {0, 5, {1, 3, 6}, {30, 31, 32, 0, 33, 0, 0, 0}}, {5, 5, {1, 3, 6}, {30, 31, 0, 0, 32, 33, 0, 0}},
      {0, 6, {0}, {59, 52, 61, 0, 60, 0, 0, 0}},   {0, 6, {1}, {0, 14, 0, 0, 0, 0, 0, 0}},
      {0, 6, {2, 3}, {59, 51, 61, 0, 60, 0, 0, 0}}, {0, 6, {6}, {59, 51, 61, 0, 0, 0, 0, 0}},
      {0, 6, {7, 8, 9}, {0, 0, 0, 0, 4, 0, 0, 0}}, {0, 7, P, {44, 46, 46, 50, 0, 0, 0, 0}},
      {0, 8, P, {57, 56, 53, 0, 0, 0, 0, 0}},      {0, 9, P, {1, 2, 3, 8, 0, 0, 34, 36}},
      {0, 9, {2, 3}, {1, 0, 0, 0, 0, 0, 0, 0}},    {0, 10, P, {62, 14, 64, 0, 63, 0, 0, 0}},
  };
  int nonzero = 0;
  for (int cfg : {0, 5}) {
    for (int ctx = 0; ctx < CONTROL_CONTEXTS; ctx++) {
      const ControlContextEntry *e = Control_configEntry(cfg, ctx);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->kind, ctx);
      // The table has 16 events of 8 buttons, indexed event * 8 + button: on the ball, event 3 of
      // button 6 is entry 30 and holds code 38. Entries that no row names stay 0, so a binding too
      // many fails as well as a missing one.
      uint8_t want[128] = {};
      // Rows of configuration 0 also serve configuration 5, except in contexts 2 and 5, where it
      // has rows of its own. A new difference between the two needs both a row and a change to
      // this condition.
      for (const Row &r : rows)
        if (r.context == ctx && (r.configuration == cfg || (r.configuration == 0 && cfg != 5) ||
                                 (r.configuration == 0 && ctx != 2 && ctx != 5)))
          for (int ev : r.events)
            for (int b = 0; b < 8; b++)
              want[ev * 8 + b] = r.codes[b];
      for (int i = 0; i < 128; i++) {
        EXPECT_EQ(e->table[i], want[i]) << "configuration " << cfg << " context " << ctx << " event " << i / 8
                                        << " button " << i % 8;
        nonzero += e->table[i] != 0;
      }
    }
  }
  // Counts the bound entries over both configurations, so the test cannot pass on tables that are
  // nearly empty.
  EXPECT_GT(nonzero, 100);
  // Every other configuration binds like configuration 0.
  for (int cfg : {1, 2, 3, 4, 6, 7, 8})
    for (int ctx = 0; ctx < CONTROL_CONTEXTS; ctx++)
      EXPECT_EQ(Control_configEntry(cfg, ctx)->table, Control_configEntry(0, ctx)->table);
}

// Taps through the whole pipeline: the recorder sees each button's codes
// (press, tap, single tap) in each situation, in configurations 0 and 5.
TEST_F(Control, TapsThroughThePipeline)
{
  using Setup = void (*)(PlayerObject *me);
  // Entry b of the codes lists what one tap of button b should dispatch. The code may belong to
  // the press, the release or the single tap, depending on the context's table: on the ball,
  // buttons 6 and 7 answer the release with 38 and 35.
  struct Case {
    const char *name;
    int configuration;
    Setup setup;
    int context;
    std::vector<int> codes[8];
  } cases[] = {
      {"on the ball", 0, [](PlayerObject *m) { Ball_record()->owner = m; }, 0,
       {{1}, {2}, {3}, {8}, {4}, {}, {38}, {35}}},
      {"defending", 0, [](PlayerObject *) { Ball_record()->owner = Team_get(1)->players[4]; }, 2,
       {{19}, {14}, {20}, {}, {4}, {21}, {43}, {42}}},
      {"defending, configuration 5", 5, [](PlayerObject *) { Ball_record()->owner = Team_get(1)->players[4]; }, 2,
       {{19}, {14}, {20}, {21}, {4}, {}, {43}, {42}}},
      {"off the ball", 0, [](PlayerObject *) {}, 4, {{23}, {24}, {25}, {28}, {4}, {}, {43}, {42}}},
      {"ball in the air", 0, [](PlayerObject *) { Ball_record()->position.y = 120; }, 1,
       {{10}, {11}, {12}, {}, {4}, {}, {43}, {42}}},
      {"other restart", 0, [](PlayerObject *) { Match_playState()->phase = PHASE_THROW_IN; }, 10,
       {{62}, {14}, {64}, {}, {63}, {}, {}, {}}},
      {"keeper holding", 0, [](PlayerObject *m) { m->action = ACTION_KEEPER_HOLD_BALL; }, 7,
       {{44}, {46}, {46}, {50}, {}, {}, {}, {}}},
      {"stoppage", 0, [](PlayerObject *) { Match_playState()->phase = PHASE_CELEBRATION; }, 5,
       {{30}, {31}, {32}, {}, {33}, {}, {}, {}}},  // taps only
  };
  for (const Case &c : cases) {
    for (int b = 0; b < 8; b++) {
      SCOPED_TRACE(testing::Message() << c.name << " button " << b);
      // Attaching again applies the case's configuration, and the player is read back because the
      // slot may be given a different one.
      Match_attachController(0, 0, 0, c.configuration);
      me = s->player;
      Match_playState()->phase = PHASE_OPEN_PLAY;
      Ball_record()->owner = nullptr;
      Ball_record()->position = Point3{0, 0, 0};
      // These team roles can change the context: a designated receiver, for one, would turn
      // context 4 into 3.
      team(0).chaser = team(1).chaser = team(0).calledPlayer = team(0).designatedReceiver = nullptr;
      // With no busy animation and an interruptible action the code is dispatched at once;
      // otherwise it would sit in the queue and the recorder would see nothing.
      me->anim.ctrlFlags &= ~AC_BUSY;
      me->flags |= PF_ACTION_INTERRUPTIBLE;
      me->action = ACTION_PLAY;
      s->pendingCount = 0;
      c.setup(me);
      step(0, 2);  // the new context's buttons wait for release
      ASSERT_NE(s->context, nullptr);
      ASSERT_EQ(s->context->kind, c.context);
      g_codes.clear();
      step(1u << (4 + b));
      // The first of these steps is the release, and the single tap comes 12 units, six steps,
      // after it. Eight steps cover that, which the ball in the air needs: its codes 10 to 12 are
      // bound to the single tap.
      step(0, 8);
      EXPECT_EQ(g_codes, c.codes[b]);
    }
  }
}

// While the animation is busy a code goes into the queue and the dispatch hook stays silent. The
// queue takes one action a round and holds four, each with a copy of its press record.
TEST_F(Control, QueueWaitsForTheAnimation)
{
  give(me);
  me->flags |= PF_ACTION_INTERRUPTIBLE;
  me->anim.ctrlFlags |= AC_BUSY;
  step(0, 2);
  step(1u << 4, 3);   // button 0: code 1 (flags 3) queued with its press record
  step(0, 1);         // tap
  EXPECT_EQ(s->pendingCount, 1);
  EXPECT_EQ(s->queuedCodes[0], 1);
  EXPECT_EQ(s->queuedPress[0].event, 0);
  EXPECT_TRUE(g_codes.empty());
  step(1u << 5, 1);   // button 1 pressed in the same round: dropped
  EXPECT_EQ(s->pendingCount, 1);
  step(0, 1);
  // The animation ends: the queued action runs with its own record.
  me->anim.ctrlFlags &= ~AC_BUSY;
  step(0, 1);
  ASSERT_EQ(g_codes.size(), 1u);
  EXPECT_EQ(g_codes[0], 1);
  // The button has long been released, yet the record still says event 0, because the copy was
  // made when the action was queued.
  EXPECT_EQ(g_presses[0].event, 0);
  EXPECT_EQ(s->pendingCount, 0);
  EXPECT_EQ(s->queuedThisRound, 0);

  // A direct queue without a record gets zeros; at most four wait.
  for (int i = 0; i < 6; i++) {
    // Clearing the mark by hand makes each call a new round; left set, the calls after the first
    // would be dropped. Six calls then fill the four places and the last two are lost.
    s->queuedThisRound = 0;
    Control_queueAction(s, 9, nullptr);
  }
  EXPECT_EQ(s->pendingCount, 4);
  EXPECT_EQ(s->queuedPress[3].event, 0);
  EXPECT_EQ(s->queuedPress[3].duration, 0);
  // Losing the ball empties the queue.
  Ball_record()->owner = team(1).players[2];
  step(0, 1);
  EXPECT_EQ(s->pendingCount, 0);
  EXPECT_EQ(s->queuedThisRound, 0);
}

TEST_F(Control, PowerBoostAndSetPieceKick)
{
  // The rows fit 1.3 less duration / 40, with the subtracted part kept between 0.4 and 1.0. A
  // duration of 20 takes off 0.5 and leaves 0.8, and from 40 on the factor stays at 0.3, so a
  // longer hold gives a smaller factor.
  struct Power {
    int32_t duration, factor;
  } powers[] = {{0, 0x14CCC - 0x6666}, {16, 0x14CCC - 0x6666}, {20, 0x14CCC - 0x8000},
                {40, 0x14CCC - ONE},   {400, 0x14CCC - ONE}};
  for (const Power &p : powers) {
    Control_setPower(me, p.duration);
    EXPECT_EQ(me->kickPower, p.factor) << p.duration;
  }
  me->loco.sprintSpeed = 8 * ONE;
  me->loco.runSpeed = 6 * ONE;
  // The rows build on each other, since each call stores its time and the next measures from it.
  // The rows with an exact c fit the elapsed time less 8: at 1024, 16 after 1008, c = 8. The
  // target is then 8 - 8 * 2 / 16 = 7 and the speed (3 * 7 + 7) / 4 = 7. Past 24 the previous
  // speed is replaced by the normal one, and so it is when the clock has gone back.
  struct Boost {
    uint32_t now;
    int32_t previous, speed;
  } boosts[] = {
      {1000, 0, (3 * 6 * ONE + 6 * ONE) / 4},             // long ago: c = 16, previous = normal
      {1008, 7 * ONE, (3 * 8 * ONE + 7 * ONE) / 4},       // 8 later: c = 0, sprint
      {1024, 7 * ONE, (3 * (8 * ONE - 8 * (2 * ONE) / 16) + 7 * ONE) / 4},  // c = 8
      {1048, 7 * ONE, (3 * 6 * ONE + 7 * ONE) / 4},       // c = 16 exactly keeps previous
      {1073, 7 * ONE, (3 * 6 * ONE + 6 * ONE) / 4},       // beyond: previous = normal
      {10, 7 * ONE, (3 * 6 * ONE + 6 * ONE) / 4},         // after a restart reset: long ago
  };
  for (const Boost &b : boosts) {
    me->lastBoostSpeed = b.previous;
    Match_clock()->matchTicks = b.now;
    // The first row needs a known earlier press; the later rows use the time stored by the call
    // before them.
    if (&b == &boosts[0])
      me->lastBoostPressTime = 0;
    EXPECT_EQ(Control_boostSpeed(me), b.speed) << b.now;
    EXPECT_EQ(me->lastBoostPressTime, int32_t(b.now));
  }
  // Power is limited to 192..1600 before use, so 100 acts as 192. The apex is p / 64 + p / 8 + 90,
  // for 192 that is 3 + 24 + 90 = 117. Angle 256 points along +x, so the whole length shows in dx,
  // give or take rounding.
  struct Kick {
    int32_t power, apex, length;
  } kicks[] = {{100, (192 >> 6) + (192 >> 3) + 90, 192}, {800, 12 + 100 + 90, 800}, {5000, 25 + 200 + 90, 1600}};
  for (const Kick &k : kicks) {
    Control_setPieceKick(me, k.power, 256);
    EXPECT_EQ(me->kick.launchA, k.apex) << k.power;
    EXPECT_NEAR(me->kick.vector.dx, k.length, 2) << k.power;
  }
}

TEST_F(Control, ActionsThatDoNothing)
{
  const Point3 ball = Ball_record()->position;
  // Codes 30 to 33 are bound in the stoppage context and still reach the dispatcher, so they must
  // be accepted there without touching the player's action or the ball.
  for (int code : {30, 31, 32, 33, 54}) {
    const int action = me->action;
    Control_dispatch(s, code, nullptr);
    EXPECT_EQ(me->action, action) << code;
    EXPECT_EQ(Ball_record()->position.x, ball.x) << code;
    EXPECT_EQ(Ball_record()->position.z, ball.z) << code;
  }
  // Code 13 has an effect in some actions only: play and ball chasing stay as they are, while a
  // first-time action is ended.
  for (int action : {int(ACTION_PLAY), int(ACTION_CHASE_BALL), int(ACTION_FIRST_TIME)}) {
    me->action = action;
    Control_dispatch(s, 13, nullptr);
    if (action == ACTION_PLAY || action == ACTION_CHASE_BALL)
      EXPECT_EQ(me->action, action) << "code 13 leaves " << action;
    else
      EXPECT_NE(me->action, ACTION_FIRST_TIME);
  }
  // Both ends of the code range: 0 marks an unbound button and has no entry, and 65 is one past
  // the highest code in the tables.
  EXPECT_EQ(Control_actionEntry(0), nullptr);
  EXPECT_EQ(Control_actionEntry(65), nullptr);
}

// The gauge source names a slot and a button, not a stored time, so the hold time is read live
// from the button. Slot -1 means that no button feeds the gauge.
TEST_F(Control, GaugeSourceFollowsTheHeldButton)
{
  give(me);
  Match_playState()->phase = PHASE_FREE_KICK;
  Match_playState()->aimMode = AIM_COMPUTER;
  Match_playState()->aimWords[0] = 1;
  Control_clearGaugeSource();
  step(0, 2);
  ASSERT_EQ(s->context->kind, 6);
  step(1u << 5, 1);  // button 1 press: code 52
  EXPECT_EQ(Control_gaugeSource()->slot, 0);
  EXPECT_EQ(Control_gaugeSource()->button, 1);
  // The press step does not count towards the hold, so five more steps of two units make 10.
  step(1u << 5, 5);
  EXPECT_EQ(Control_buttonHoldTime(0, 1), 10) << "the live hold time of the button";
  Match_resetForRestart(3);
  EXPECT_EQ(Control_gaugeSource()->slot, -1);
  *Control_gaugeSource() = {0, 1};
  // The source was set by hand just before, because the restart reset had already cleared it and
  // Match_init would have had nothing to undo.
  Match_init({}, nullptr, 0, {}, nullptr, nullptr, 0);
  EXPECT_EQ(Control_gaugeSource()->slot, -1);
}

} // namespace

namespace {

TEST_F(Control, SpecialKickSideNearTheLines)
{
  const PitchGeometry &g = *Pitch_geometry();
  PlayerObject *key = team(1).players[7];
  Ball_setOwner(key, 0);  // the owner is his team's key player
  ASSERT_EQ(team(1).ballSidePlayer, key);
  // In the open the side follows the key player: 1 with him at +300 and 0 at -300. Within 100 of a
  // line the facing can decide instead. With him at -300 by the touch line, facing 0 gives 1, but
  // side on, direction 256, it is 0 as in the open.
  struct Case {
    const char *name;
    int32_t x, z, direction, keyX, keyZ;
    int first;
  } cases[] = {
      {"open pitch, key player to the right", 0, 0, 0, 300, 0, 1},
      {"open pitch, key player to the left", 0, 0, 0, -300, 0, 0},
      {"touch line, facing along", g.halfWidth - 100, 0, 0, -300, 0, 1},
      {"touch line, facing back", g.halfWidth - 100, 0, 512, 300, 0, 0},
      {"touch line, side on keeps the plain side", g.halfWidth - 100, 0, 256, -300, 0, 0},
      {"goal line, running right", 0, g.halfLength - 100, 256, -300, g.halfLength - 100, 0},
      {"goal line, running left", 0, g.halfLength - 100, 768, 300, g.halfLength - 100, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    placePlayer(me, c.x, c.z);
    placePlayer(key, c.x + c.keyX, c.z + c.keyZ);
    me->loco.direction = c.direction;
    Ball_record()->position = Point3{c.x, 0, c.z + 100};
    PlayerPair_reset();
    EXPECT_EQ(Control_specialKickSide(me), c.first);
  }
}

} // namespace

namespace {

int32_t g_feedbackDirection;
// Packs three arguments into the return value, so one comparison shows that they arrived and that
// the result is passed back: slot 0, strength 4 and extra 7 make 47. The direction is kept apart
// because it is converted on the way.
int feedback(int slot, int strength, int32_t direction, int32_t extra)
{
  g_feedbackDirection = direction;
  return slot * 1000 + strength * 10 + extra;
}

TEST_F(Control, TeamControllersFeedbackAndTheHumanFlag)
{
  Match_attachController(2, 0, 0, 0);
  Match_attachController(1, 1, 0, 0);
  EXPECT_EQ(team(0).humanCount, 2);
  EXPECT_EQ(Match_settings()->teams[0].noHuman, 0);
  // Controllers of a team are counted in slot order and the number wraps around in both
  // directions. Team 0 has slots 0 and 2, so 2 gives slot 0 again and -1 gives slot 2; with a
  // single human any number finds him.
  struct Case {
    int n, team, slot;
  } cases[] = {{0, 0, 0}, {1, 0, 2}, {2, 0, 0}, {-1, 0, 2}, {0, 1, 1}, {5, 1, 1}};
  for (const Case &c : cases) {
    const ControlState *got = Control_getTeamController(c.n, c.team);
    ASSERT_NE(got, nullptr) << c.n << " " << c.team;
    EXPECT_EQ(got->slot, c.slot) << c.n << " " << c.team;
  }
  Match_attachController(1, 2, 0, 0);
  EXPECT_EQ(Control_getTeamController(0, 1), nullptr) << "no human on team 1";
  EXPECT_EQ(Match_settings()->teams[1].noHuman, 1);
  // A slot whose option bit 5 is set does not count as a human.
  Control_slot(0)->options |= 1u << 5;
  Control_slot(2)->options |= 1u << 5;
  // Changing the option bits does not refresh the team's flag by itself, so the update is called
  // here.
  Match_updateSideHumanFlag(0);
  EXPECT_EQ(Match_settings()->teams[0].noHuman, 1);

  Control_setFeedbackCallback(feedback);
  // The direction sent is turned by a quarter, 256, and wrapped to a signed half turn: 257 + 256 =
  // 513 lies past 512 and becomes -511. Whole turns drop out, so 1024 + 257 sends the same value.
  struct Dir {
    int32_t direction, sent;
  } dirs[] = {{257, -511}, {768, 0}, {0, 256}, {1024 + 257, -511}};
  for (const Dir &d : dirs) {
    EXPECT_EQ(Control_sendFeedback(s, 4, d.direction, 7), 47);
    EXPECT_EQ(g_feedbackDirection, d.sent) << d.direction;
  }
  // The fixture's TearDown does not restore this callback, so the test does it itself.
  Control_setFeedbackCallback(Control_defaultFeedback);
}

} // namespace
