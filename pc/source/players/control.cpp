// Human control slots, the input pipeline and the control contexts; see
// the header. The control actions are in controlaction.cpp.
#include "pc/source/match/calltrace.h"
#include "pc/source/players/control.h"

#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/matchtype.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/keeper.h"
#include "pc/source/players/player.h"
#include "pc/source/players/player_rules.h"

#include <cstdlib>
#include <cstring>

namespace {

// One state per human slot. A slot whose player is null is skipped by Control_updateAll and by the
// team searches below.
ControlState g_slots[CONTROL_SLOTS];
// The three device callbacks are called without a null test. That holds because they start at the
// defaults and their setters ignore null.
ControlReadButtonsFn g_readButtons = Control_defaultReadButtons;
ControlReadStickFn g_readStick = Control_defaultReadStick;
ControlFeedbackFn g_feedback = Control_defaultFeedback;
ControlEventHook g_eventHook;

// Events 0, 7, 8 and 9 are the presses.
constexpr int kPresses[] = {0, 7, 8, 9};

struct BindingRow {
  // Unused places must be written as -1. A place left out would become 0, which is the real event
  // "first press".
  int events[4];  // -1 ends the list
  uint8_t codes[8];
};

// A binding table is 16 events x 8 buttons of action codes.
struct BindingTable {
  // Indexed as event * 8 + button. The events are those fired by Control_updateButtons, 0 to 15,
  // and code 0 means no action.
  uint8_t codes[16 * 8];
};

// A code row is copied to each event its row names, so the row {1, 10, 11, 12} in kOnBall gives
// button 6 code 34 for a hold after one, two, three or more presses. Events that no row names stay
// 0.
constexpr BindingTable build(std::initializer_list<BindingRow> rows)
{
  BindingTable t{};
  for (const BindingRow &r : rows)
    for (int e : r.events)
      if (e >= 0)
        for (int b = 0; b < 8; b++)
          t.codes[e * 8 + b] = r.codes[b];
  return t;
}

#define PRESSES {0, 7, 8, 9}

// Buttons 0 to 4 act at once on a press. Buttons 6 and 7 have no press code here because a tap
// (event 3) and a hold (event 1) mean different actions, so nothing can start until the press is
// told apart.
constexpr BindingTable kOnBall = build({
    {PRESSES, {1, 2, 3, 8, 4, 0, 0, 0}},
    {{1, 10, 11, 12}, {0, 0, 0, 0, 0, 0, 34, 39}},
    {{3, -1, -1, -1}, {0, 0, 0, 0, 0, 0, 38, 35}},
});
// Buttons 0 to 2 wait for event 1 (held) or event 4 (a single tap with no second press in time),
// because a second press, event 7, has its own codes 16 to 18. Putting a code on event 0 would
// fire before that is decided.
constexpr BindingTable kInAir = build({
    {{0, -1, -1, -1}, {0, 0, 0, 0, 4, 0, 43, 42}},
    {{1, 4, -1, -1}, {10, 11, 12, 0, 0, 0, 0, 0}},
    {{7, 8, 9, -1}, {16, 17, 18, 0, 4, 0, 43, 42}},
});
constexpr BindingTable kDefending = build({{PRESSES, {19, 14, 20, 0, 4, 21, 43, 42}}});
// Configuration 5 steers the goalkeeper with button 5 instead of button 3, so code 21 moves to
// button 3 to stay clear of it.
constexpr BindingTable kDefending5 = build({{PRESSES, {19, 14, 20, 21, 4, 0, 43, 42}}});
constexpr BindingTable kReceiving = build({{PRESSES, {23, 24, 25, 28, 4, 0, 43, 42}}});
constexpr BindingTable kOffBall = build({{PRESSES, {23, 24, 25, 28, 4, 0, 43, 42}}});
constexpr BindingTable kStoppage = build({{{1, 3, 6, -1}, {30, 31, 32, 0, 33, 0, 0, 0}}});
constexpr BindingTable kStoppage5 = build({{{1, 3, 6, -1}, {30, 31, 0, 0, 32, 33, 0, 0}}});
constexpr BindingTable kOwnSetPiece = build({
    {{0, -1, -1, -1}, {59, 52, 61, 0, 60, 0, 0, 0}},
    {{1, -1, -1, -1}, {0, 14, 0, 0, 0, 0, 0, 0}},
    {{2, 3, -1, -1}, {59, 51, 61, 0, 60, 0, 0, 0}},
    {{6, -1, -1, -1}, {59, 51, 61, 0, 0, 0, 0, 0}},
    {{7, 8, 9, -1}, {0, 0, 0, 0, 4, 0, 0, 0}},
});
constexpr BindingTable kKeeperHolding = build({{PRESSES, {44, 46, 46, 50, 0, 0, 0, 0}}});
constexpr BindingTable kPenaltyTaker = build({{PRESSES, {57, 56, 53, 0, 0, 0, 0, 0}}});
constexpr BindingTable kButtonFive = build({
    {PRESSES, {1, 2, 3, 8, 0, 0, 34, 36}},
    {{2, 3, -1, -1}, {1, 0, 0, 0, 0, 0, 0, 0}},
});
constexpr BindingTable kOtherRestart = build({{PRESSES, {62, 14, 64, 0, 63, 0, 0, 0}}});

#undef PRESSES
static_assert(sizeof kPresses / sizeof kPresses[0] == 4);

// The position in this list is the context number that Control_context returns, so the two must be
// kept in the same order.
const BindingTable *const kContextTables[CONTROL_CONTEXTS] = {
    &kOnBall, &kInAir, &kDefending, &kReceiving, &kOffBall, &kStoppage,
    &kOwnSetPiece, &kKeeperHolding, &kPenaltyTaker, &kButtonFive, &kOtherRestart};

// The address of an entry serves as the identity of a context: Control_updateMapping compares
// pointers to see whether the context changed. Only configuration 5 has tables of its own, and the
// kind stays the context number there too.
struct ConfigTable {
  ControlContextEntry entries[CONTROL_CONFIGURATIONS][CONTROL_CONTEXTS];
  ConfigTable()
  {
    for (int c = 0; c < CONTROL_CONFIGURATIONS; c++)
      for (int k = 0; k < CONTROL_CONTEXTS; k++)
        entries[c][k] = {kContextTables[k]->codes, int8_t(k)};
    entries[5][2].table = kDefending5.codes;
    entries[5][5].table = kStoppage5.codes;
  }
};
const ConfigTable kConfig;

// Entry i is the logical bit that physical button i (bit 4 + i) sets. Each table must be a
// permutation of the same eight bits, or two buttons would merge into one.
constexpr uint32_t kMaskDefault[8] = {16, 32, 64, 128, 256, 512, 1024, 2048};
constexpr uint32_t kMask2[8] = {64, 16, 32, 128, 256, 512, 1024, 2048};
constexpr uint32_t kMask3[8] = {32, 64, 16, 128, 256, 512, 1024, 2048};
constexpr uint32_t kMask4[8] = {16, 256, 32, 64, 128, 512, 1024, 2048};
constexpr uint32_t kMask6[8] = {16, 32, 64, 256, 128, 512, 1024, 2048};
const uint32_t *const kMasks[CONTROL_CONFIGURATIONS] = {kMaskDefault, kMaskDefault, kMask2, kMask3, kMask4,
                                                        kMaskDefault, kMask6, kMaskDefault, kMaskDefault};

// Turns the four direction bits by the setting in bits 14 and 15 of the button word. Row 0 is a
// quarter turn (+x, bit 1, becomes +z, bit 8), row 1 a half turn (1 becomes 2), row 2 the opposite
// quarter turn (1 becomes 4) and row 3 changes nothing.
constexpr uint8_t kRemap[4][16] = {
    {0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15},
    {0, 2, 1, 3, 8, 10, 9, 11, 4, 6, 5, 7, 12, 14, 13, 15},
    {0, 4, 8, 12, 2, 6, 10, 14, 1, 5, 9, 13, 3, 7, 11, 15},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
};

// Indexed by old, then new context. A set bit b lets button b carry its state across the change; a
// clear bit makes it wait for release. From off the ball (4) to defending (2), 0x0F keeps buttons
// 0 to 3, so a tap or hold already begun goes on counting.
struct KeepTable {
  uint8_t keep[CONTROL_CONTEXTS][CONTROL_CONTEXTS] = {};
  KeepTable()
  {
    keep[0][0] = 0xFF;
    keep[1][1] = keep[1][4] = 0xFF;
    keep[2][2] = 0xFF;
    keep[2][4] = 0x02;
    keep[3][0] = keep[3][3] = keep[3][4] = 0xFF;
    keep[4][0] = 0x07;
    keep[4][2] = 0x0F;
    keep[4][4] = 0xFF;
    for (int k = 5; k <= 8; k++)
      keep[k][k] = 0xFF;
  }
};
const KeepTable kKeep;

// Leaving the button-five context clears the player's context mark.
void releaseHold(ControlState *state, int, int)
{
  if (state && state->player)
    state->player->flags &= ~PF_CONTEXT_MARK;
}
using LeaveHookFn = void (*)(ControlState *, int, int);
// Indexed by the context being left; 9 is the button-five context.
const LeaveHookFn kLeaveHooks[CONTROL_CONTEXTS] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, nullptr, releaseHold, nullptr};

// Indexed by the direction number of Control_padDirection: 1 is +x, 3 is -z, 5 is -x, 7 is +z, the
// even ones are the diagonals and 0 is no direction.
constexpr int8_t kDirSteps[9][2] = {{0, 0}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}};

MatchPlayState &play() { return *Match_playState(); }
const BallRecord &ball() { return *Ball_record(); }
// Brings an angle of 1024 units a turn into -512..511: 600 becomes -424.
int32_t fold(int32_t a) { return ((a + 512) & 1023) - 512; }

// Reads the processed word, so b is the logical button after the configuration's masks, not the
// physical one.
bool buttonHeld(const ControlState *s, int b) { return (s->processed & (1u << (4 + b))) != 0; }
bool isKeeper(const PlayerObject *p) { return p->formationSlot == 0; }
bool animBusy(const PlayerObject *p) { return (p->anim.ctrlFlags & AC_BUSY) != 0; }
bool penaltyPlay()
{
  const MatchSettings &s = *Match_settings();
  return (s.matchKind == 1 && Match_typeState()->type == 3) || Match_clock()->periodKind == PERIOD_SHOOTOUT;
}
// The sign of the direction the team attacks along z.
int32_t attackSign(const PlayerObject *p) { return p->team && p->team->end == 1 ? -1 : 1; }

// An opposing chaser closes on the ball while he runs towards it.
bool closingOnBall(const PlayerObject *p)
{
  // The sign of the dot product of his velocity and the way to the ball: positive when he runs
  // within a quarter turn of it. The products are 64-bit because velocities are 16.16.
  const Point3 &b = ball().position;
  const int64_t dx = b.x - p->loco.posX, dz = b.z - p->loco.posZ;
  const int64_t vx = p->loco.velocity.dx, vz = p->loco.velocity.dz;
  return p->loco.velocity.length > 0 && dx * vx + dz * vz > 0;
}

// The receiver a pass along the step vector (or the heading) would find.
void chooseReceiver(ControlState *s, PlayerObject *p, const Point3 &from, int kind)
{
  // The steered direction wins over the way he faces. The result goes into the match-wide play
  // state, so a later call for another player overwrites it.
  int32_t heading = p->loco.heading;
  if (s->stepX || s->stepZ)
    heading = MATH_atan2(s->stepX, s->stepZ);
  play().passSource = p;
  play().passTarget = Player_findReceiverInDirection(from, p, heading, p->team, kind, 0);
}

void toWaitForRelease(ControlState *s, uint8_t keep)
{
  // State 12 swallows a button until it is up. Without it, a button held through a context change
  // would fire an action of the new context. A button that is already up returns to idle in the
  // Control_updateButtons pass that follows.
  for (int b = 0; b < CONTROL_BUTTONS; b++)
    if (!(keep & (1u << b)))
      s->buttons[b].state = 12;
}

} // namespace

ControlState *Control_slot(int n) { return n >= 0 && n < CONTROL_SLOTS ? &g_slots[n] : nullptr; }

const ControlContextEntry *Control_configEntry(int configuration, int context)
{
  if (configuration < 0 || configuration >= CONTROL_CONFIGURATIONS || context < 0 || context >= CONTROL_CONTEXTS)
    return nullptr;
  return &kConfig.entries[configuration][context];
}

uint8_t Control_keepMask(int oldKind, int newContext)
{
  if (oldKind < 0 || oldKind >= CONTROL_CONTEXTS || newContext < 0 || newContext >= CONTROL_CONTEXTS)
    return 0;
  return kKeep.keep[oldKind][newContext];
}

void Control_initSlots()
{
  Match_traceCall("Control_initSlots");
  // This also drops the player pointers, so players must be attached again afterwards. The slot
  // numbers are wiped too and are restored in the loop.
  std::memset(g_slots, 0, sizeof g_slots);
  for (int n = 0; n < CONTROL_SLOTS; n++) {
    g_slots[n].slot = n;
    Control_initButtons(&g_slots[n], 0, 0);
  }
  Control_clearGaugeSource();
}

void Control_initButtons(ControlState *s, int context, int configuration)
{
  if (!s)
    return;
  // An index out of range falls back to 0 here, so the table lookups below stay in bounds.
  if (configuration < 0 || configuration >= CONTROL_CONFIGURATIONS)
    configuration = 0;
  if (context < 0 || context >= CONTROL_CONTEXTS)
    context = 0;
  s->configuration = configuration;
  s->context = &kConfig.entries[configuration][context];
  s->masks = kMasks[configuration];
  s->action = 0;
  for (ButtonSlot &b : s->buttons)
    b = ButtonSlot{0, 0, 0, {-1, 0, 0}};
}

void Control_updateAll()
{
  Match_traceCall("Control_updateAll");
  const int32_t dt = Match_clock()->stepTicks;
  for (ControlState &s : g_slots)
    if (s.player)
      Control_update(&s, dt);
}

uint32_t Control_buttonMask(const ControlState *s, uint32_t bits)
{
  const uint32_t r = bits & CONTROL_HELD_MASK;
  // Bits 13 and 17 pass unchanged and the eight button bits are renumbered; other bits are
  // dropped. In configuration 2 physical button 0 (16) comes out as 64, logical button 2.
  uint32_t out = r & ((1u << 13) | (1u << 17));
  const uint32_t *masks = s && s->masks ? s->masks : kMaskDefault;
  for (int i = 0; i < CONTROL_BUTTONS; i++)
    if (r & (1u << (4 + i)))
      out |= masks[i];
  return out;
}

int Control_padDirection(uint32_t bits, int32_t *x, int32_t *z)
{
  const bool px = bits & 1, mx = bits & 2, mz = bits & 4, pz = bits & 8;
  int d = 0;
  // Opposite directions held together cancel the whole direction, not just their own axis: +x, -x
  // and +z together give 0.
  if (!(px && mx) && !(pz && mz)) {
    if (px)
      d = mz ? 2 : pz ? 8 : 1;
    else if (mx)
      d = mz ? 4 : pz ? 6 : 5;
    else
      d = mz ? 3 : pz ? 7 : 0;
  }
  if (x)
    *x = kDirSteps[d][0];
  if (z)
    *z = kDirSteps[d][1];
  return d;
}

void Control_update(ControlState *s, int32_t dt)
{
  if (!s || !s->player)
    return;
  const uint32_t raw = g_readButtons(s->slot);
  // The constant clears bits 4 to 11, so button bits reach the word only through the
  // configuration's masks.
  const uint32_t word = (raw & 0xFC01D00Fu) | Control_buttonMask(s, raw);
  s->raw = word;
  uint32_t processed;
  if (!s->analogue) {
    // In pad mode only the processed word gets the turned direction; s->raw keeps the direction as
    // pressed.
    processed = (word & CONTROL_HELD_MASK) | kRemap[(word >> 14) & 3][word & 15];
  } else {
    processed = word & CONTROL_HELD_MASK;
    s->raw = processed;
    int32_t magnitude = 0, angle = 0, reference = 0;
    g_readStick(s->slot, &magnitude, &angle, &reference);
    // The dead zone is an eighth of full deflection in 16.16. The angles keep their last values
    // inside it, so readers must test stickMagnitude first.
    if (magnitude <= 8192) {
      s->stickX = s->stickZ = 0;
      s->stickMagnitude = 0;
    } else {
      s->stickMagnitude = magnitude;
      s->stickBaseAngle = int16_t(angle - 256);
      // Scales full deflection, 65536, to 80. Just outside the dead zone this gives 10, so the
      // threshold of 5 below asks for about half the deflection on an axis, while at full
      // deflection a slight slant already makes a diagonal.
      const int32_t m = int32_t((int64_t(magnitude) * 80) >> 16);
      int32_t rel = (angle - reference) & 1023;
      if (rel > 512)
        rel -= 1024;
      // Angle against the reference, in -511..512. It drives the processed direction, while the
      // raw direction further down uses the angle without the reference.
      s->stickRelAngle = int16_t(rel);
      s->stickX = Fix_mul(MATH_sin(rel), m);
      s->stickZ = Fix_mul(MATH_cos(rel), m);
      if (s->stickX > 5)
        processed |= 1;
      if (s->stickX < -5)
        processed |= 2;
      if (s->stickZ > 5)
        processed |= 8;
      if (s->stickZ < -5)
        processed |= 4;
      // Overlapping sectors make the diagonals: up to 85 is +z alone, 86 to 170 is +z with +x, 171
      // to 341 is +x alone. An angle of 100 sets both bits and so reads as direction 8.
      const int32_t a = fold(angle);
      uint32_t rawDir = 0;
      if (std::abs(a) <= 170)
        rawDir |= 8;
      if (a < -341 || a > 341)
        rawDir |= 4;
      if (a > 85 && a < 427)
        rawDir |= 1;
      if (a >= -426 && a < -85)
        rawDir |= 2;
      s->raw |= rawDir;
    }
  }
  const uint32_t held = processed & CONTROL_HELD_MASK;
  const uint32_t before = s->processed & CONTROL_HELD_MASK;
  s->processed = processed;
  // Edges come from comparing with the previous word, so the old value must be taken before
  // s->processed is overwritten.
  s->pressed = held & ~before;
  s->released = before & ~held;
  // The count stops once it reaches 250. It survives the update in which the last button is
  // released, so that update can still read how long the hold was, and it is cleared on the next
  // one.
  if (held) {
    if (s->holdTime < 250)
      s->holdTime += uint32_t(dt);
  } else if (!s->released) {
    s->holdTime = 0;
  }
  s->direction = Control_padDirection(s->processed, &s->stepX, &s->stepZ);
  s->rawDirection = Control_padDirection(s->raw, &s->rawStepX, &s->rawStepZ);
  // The context must be settled before the buttons are stepped, since their codes are looked up in
  // it. Choosing it can dispatch an action, which is why the player is tested again.
  Control_updateMapping(s->player);
  if (!s->player)
    return;
  ControlPress *press = nullptr;
  int code = Control_updateButtons(s, dt, held, &press);
  const ControlPress *given = press;
  // Declared at this level so that a press pointing to it stays valid through the dispatch.
  ControlPress scratch{};
  Control_releaseQueue(s, &code, &given, &scratch);
  if (code)
    Control_dispatch(s, code, given);
}

int Control_updateButtons(ControlState *s, int32_t dt, uint32_t held, ControlPress **press)
{
  if (press)
    *press = nullptr;
  if (!s)
    return 0;
  s->action = 0;
  if (!s->context)
    return 0;
  // Each button runs its own state machine. States 1, 4, 6 and 8 are down for less than 12 ticks
  // (first, second, third, later press); 2, 9, 10 and 11 are the matching holds; 3, 5 and 7 are
  // the gaps after a tap; 0 is idle and 12 waits for release.
  for (int i = 0; i < CONTROL_BUTTONS; i++) {
    ButtonSlot &b = s->buttons[i];
    b.timer += dt;
    // The same limit of 12 ticks parts a tap from a hold and ends the wait for another tap.
    // Example: down, up after 6, down again after 4 and held for 12 gives events 0, 3, 7, 10, then
    // 13 on release.
    const bool quick = b.timer < 12;
    const bool down = (held & (1u << (4 + i))) != 0;
    int event = -1;
    // The duration is taken before the caller resets the timer, so it is the time spent in the
    // state being left. For a first press that is the idle time before it.
    auto fire = [&](int e) {
      event = e;
      b.press.event = e;
      b.press.duration = b.timer;
      b.press.taps = b.tapCount;
    };
    switch (b.state) {
    case 0:
      if (down) {
        fire(0);
        b.timer = 0;
        b.state = 1;
      } else {
        b.press.duration = b.timer;
      }
      break;
    case 2:
    case 9:
    case 10:
    case 11:
      if (down) {
        b.press.duration = b.timer;
      } else {
        // Release after a hold: event 2 for the first press, 13, 14 and 15 for states 9, 10 and
        // 11.
        fire(b.state == 2 ? 2 : b.state + 4);
        b.tapCount = 0;
        b.timer = 0;
        b.state = 0;
      }
      break;
    case 12:
      if (!down) {
        b.tapCount = 0;
        b.timer = 0;
        b.state = 0;
      }
      break;
    case 1:
    case 4:
    case 6:
    case 8:
      // The time limit is tested before the button itself. A button let go just as it reaches 12
      // ticks still fires the hold, and its release event follows on the next update.
      if (!quick) {
        static const int kHoldEvent[9] = {0, 1, 0, 0, 10, 0, 11, 0, 12};
        static const int kHoldState[9] = {0, 2, 0, 0, 9, 0, 10, 0, 11};
        fire(kHoldEvent[b.state]);
        b.state = kHoldState[b.state];
      } else if (down) {
        b.press.duration = b.timer;
      } else {
        b.tapCount++;
        // Event 3 is the release of the first or second tap, 6 that of the third and later ones.
        // From the third tap on the machine circles between states 7 and 8.
        fire(b.state == 1 || b.state == 4 ? 3 : 6);
        b.timer = 0;
        b.state = b.state == 1 ? 3 : b.state == 4 ? 5 : 7;
      }
      break;
    case 3:
    case 5:
    case 7:
      if (!quick) {
        // The pause after a single tap fires event 4 and after a double tap event 5. After three
        // or more nothing is fired.
        if (b.state != 7)
          fire(b.state == 3 ? 4 : 5);
        b.tapCount = 0;
        b.timer = 0;
        b.state = 0;
      } else if (down) {
        fire(b.state == 3 ? 7 : b.state == 5 ? 8 : 9);
        b.timer = 0;
        b.state = b.state == 3 ? 4 : b.state == 5 ? 6 : 8;
      }
      break;
    default:
      b.state = 0;
      break;
    }
    // One event ends the pass, even when its code is 0, so lower buttons have priority. The
    // buttons after it are not stepped in this update and their timers stand still.
    if (event >= 0) {
      if (g_eventHook)
        g_eventHook(s, i, event);
      const int code = s->context->table[event * 8 + i];
      s->action = uint8_t(code);
      if (press)
        *press = &b.press;
      return code;
    }
  }
  return 0;
}

int Control_inCrossingZone(const PlayerObject *p)
{
  if (!p || !p->team || play().phase != PHASE_OPEN_PLAY)
    return 0;
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t x = p->loco.posX, z = p->loco.posZ;
  // The edge of the zone slopes: in the middle it lies 864 from the goal line, and at x = 400 it
  // lies 1064 from it. Wide players therefore qualify from farther out.
  if (!(std::abs(z) > (g.halfLength - 864) - std::abs(x) / 2))
    return 0;
  // Only the half his team attacks counts.
  if (z * attackSign(p) <= 0)
    return 0;
  if (p->team->committedPlayer)
    return 0;
  // A player without a human slot qualifies outright; a human one needs option bit 3.
  return !p->control || (p->control->options & (1u << 3)) ? 1 : 0;
}

// Returns the context number, or -1 when the buttons shall do nothing. The rules are tried in
// order and the first match wins, so moving one changes the outcome. It is no pure query: it can
// dispatch the tactics action, hand over the goalkeeper, set the pass target and mark the player.
int Control_context(PlayerObject *p)
{
  ControlState *s = p ? p->control : nullptr;
  if (!s)
    return -1;
  MatchPlayState &pl = play();
  const BallRecord &b = ball();
  PlayerObject *owner = b.owner;
  const bool five = s->configuration == 5;
  // Rule 1: the passing kind of receiver searches.
  int kind = 0;
  // The kind of receiver search follows button 0: 4 in the crossing zone, 1 elsewhere, 0 when it
  // is not held.
  if (buttonHeld(s, 0))
    kind = Control_inCrossingZone(p) ? 4 : 1;
  // Rule 2: penalty play.
  if (penaltyPlay()) {
    if (!owner)
      return -1;
    // While a goalkeeper who is not himself the taker owns the ball in penalty play, nobody has a
    // context.
    if (isKeeper(owner) && owner->action != ACTION_PENALTY_TAKER && owner->action != ACTION_SHOOTOUT_TAKER)
      return -1;
  }
  // Rule 3: the tactics button.
  const bool tactics = (s->pressed & CONTROL_TACTICS_BIT) || (five && s->buttons[5].state == 4);
  // In configuration 5 there is a second way: a double press of button 5, whose second press puts
  // it in state 4.
  if (tactics) {
    const int ph = pl.phase;
    Control_dispatch(s, ph == 1 || ph == 2 || ph == 5 ? 58 : 41, nullptr);
    // State 4 lasts several updates, so without this the double press would dispatch again on the
    // next one.
    if (five)
      s->buttons[5].state = 12;
    // The dispatch may have moved the slot to another player, and the rules below would then judge
    // the wrong one.
    if (p->control != s)
      return -1;
  } else {
    // Rule 4: steering the goalkeeper.
    const int steer = five ? 5 : 3;
    PlayerObject *keeper = p->team ? p->team->goalkeeper : nullptr;
    // The goalkeeper is taken over only while the other team owns the ball and he has no human
    // controller yet. Letting go frees him only if this slot holds him, so one human cannot end
    // another's control.
    if (buttonHeld(s, steer)) {
      if (owner && owner->team && owner->team != p->team && keeper && keeper != p) {
        if (!Keeper_getHumanController(keeper)) {
          Keeper_setHumanController(keeper, s);
          return -1;
        }
      }
    } else if (keeper && Keeper_getHumanController(keeper) == s) {
      Keeper_setHumanController(keeper, nullptr);
    }
  }
  // Rule 5.
  if (p->action == ACTION_STOPPAGE_WALK_A || p->action == ACTION_KICK_OFF_TAKER || p->action == ACTION_KICK_OFF_PARTNER ||
      (p->kick.flags & KICK_PENDING))
    return -1;
  // Rules 6, 7: goalkeepers.
  if (isKeeper(p) && (pl.phase == PHASE_PENALTY || pl.phase == PHASE_SHOOTOUT_KICK) && p->team &&
      p->team->index != pl.restartTeam)
    return -1;
  // The goalkeeper has the ball in his hands but has not reached his holding action, so input
  // waits until rule 10 can apply.
  if (isKeeper(p) && owner == p && (b.flags & BF_HELD) && p->action != ACTION_KEEPER_HOLD_BALL)
    return -1;
  // Rule 8: stoppages.
  if (pl.phase == 10 || pl.phase == 13 || pl.phase == 19 || (Match_clock()->clockFlags & CLOCK_MATCH_DECIDED))
    return 5;
  // Rule 9: the penalty taker.
  if (p->action == ACTION_PENALTY_TAKER || p->action == ACTION_SHOOTOUT_TAKER)
    return pl.aimWords[0] ? 8 : -1;
  // Rule 10: the goalkeeper holding the ball.
  if (p->action == ACTION_KEEPER_HOLD_BALL) {
    chooseReceiver(s, p, b.position, kind);
    return 7;
  }
  // Rule 11: other restarts.
  if (pl.phase != PHASE_OPEN_PLAY)
    return pl.aimWords[0] && owner && owner->team == p->team ? 6 : 10;
  // Rule 12: on the ball.
  if (owner == p) {
    // The mark set here is cleared by the leave hook of context 9, so the two belong together.
    if (buttonHeld(s, 5)) {
      p->flags |= PF_CONTEXT_MARK;
      return 9;
    }
    chooseReceiver(s, p, b.position, kind);
    return 0;
  }
  // Rule 13.
  if (owner && owner->team != p->team)
    return 2;
  // Rule 14: a ball in the air.
  const int32_t height = b.position.y > b.nextApexHeight ? b.position.y : b.nextApexHeight;
  // The higher of the present height and the coming apex counts, so a ball that is still low but
  // about to rise past 90 is already in the air.
  if (height >= 90 && !(p->action == 772 && animBusy(p)))
    return 1;
  // Rule 15: an opponent chases the ball without closing on it.
  const TeamRecord *other = p->team ? p->team->otherTeam : nullptr;
  if (other && other->chaser && !closingOnBall(other->chaser))
    return 2;
  // Rule 16: receiving.
  if ((p->team && (p->team->designatedReceiver == p || p->team->chaser == p)) || p->action == 777 ||
      p->action == 773) {
    // The search starts where the ball is going, not where it is, so that a pass can be aimed
    // before it arrives. With an owner on the ball, the receiver already chosen is left alone.
    if (!owner)
      chooseReceiver(s, p, b.targetPoint, kind);
    return 3;
  }
  // Rule 17: just kicked.
  if (b.lastKicker == p && b.flightTime <= 20) {
    // For the first 20 ticks after his kick he has no context, so the buttons of that kick do not
    // start something else. In the penalty area he attacks he goes straight to the off-ball
    // context.
    const PitchGeometry &g = *Pitch_geometry();
    const int32_t z = p->loco.posZ * attackSign(p);
    const bool inArea = z > 0 && std::abs(p->loco.posX) < g.halfPenaltyAreaWidth &&
                        std::abs(p->loco.posZ) > g.halfLength - g.penaltyAreaDepth;
    return inArea ? 4 : -1;
  }
  return 4;
}

void Control_updateMapping(PlayerObject *p)
{
  if (!p || !p->control)
    return;
  const int ctx = Control_context(p);
  // Read only after Control_context, which may have taken the slot away from this player.
  ControlState *s = p->control;
  if (!s)
    return;
  if (ctx < 0) {
    s->context = nullptr;
    return;
  }
  const ControlContextEntry *entry = &kConfig.entries[s->configuration][ctx];
  const bool five = s->configuration == 5;
  // Coming back from no context, a button still held from before must be released first.
  if (!s->context) {
    s->context = entry;
    toWaitForRelease(s, five ? 0x20 : 0);
    return;
  }
  if (s->context == entry)
    return;
  // The hook has to run before the context is replaced and gets both the old and the new number.
  const int oldKind = s->context->kind;
  if (LeaveHookFn hook = kLeaveHooks[oldKind])
    hook(s, oldKind, ctx);
  s->context = entry;
  uint8_t keep = kKeep.keep[oldKind][ctx];
  if (keep != 0xFF) {
    // Button 5 keeps its state in configuration 5, or a context change between its two presses
    // would lose the double press.
    if (five)
      keep |= 0x20;
    toWaitForRelease(s, keep);
  }
}

void Control_setEventHook(ControlEventHook hook) { g_eventHook = hook; }

void Control_setReadButtonsCallback(ControlReadButtonsFn fn)
{
  if (fn)
    g_readButtons = fn;
}
void Control_setReadStickCallback(ControlReadStickFn fn)
{
  if (fn)
    g_readStick = fn;
}
void Control_setFeedbackCallback(ControlFeedbackFn fn)
{
  if (fn)
    g_feedback = fn;
}
ControlReadButtonsFn Control_readButtonsCallback() { return g_readButtons; }
uint32_t Control_defaultReadButtons(int) { return 0; }
void Control_defaultReadStick(int, int32_t *magnitude, int32_t *angle, int32_t *reference)
{
  if (magnitude)
    *magnitude = 0;
  if (angle)
    *angle = 0;
  if (reference)
    *reference = 0;
}
int Control_defaultFeedback(int, int, int32_t, int32_t) { return 0; }

void Control_setSlotFlag(int n)
{
  if (ControlState *s = Control_slot(n))
    s->analogue = 1;
}
void Control_clearSlotFlag(int n)
{
  if (ControlState *s = Control_slot(n))
    s->analogue = 0;
}

int Control_sendFeedback(ControlState *s, int strength, int32_t direction, int32_t extra)
{
  if (!s)
    return 0;
  // Adds a quarter turn, the reverse of the 256 taken off for stickBaseAngle, and folds into
  // -511..512: 0 becomes 256 and 768 becomes 0.
  return g_feedback(s->slot, strength, ((direction - 257) & 1023) - 511, extra);
}

void Control_resetInput(ControlState *s)
{
  if (!s)
    return;
  // The button states are left alone. With the processed word cleared, a button still held shows
  // up as newly pressed in the next update.
  s->pressed = s->released = 0;
  s->processed = s->raw = 0;
}

void Control_stickVector(const ControlState *s, int32_t length, int32_t *x, int32_t *z)
{
  *x = *z = 0;
  if (!s || s->stickMagnitude == 0)
    return;
  // The magnitude is a 16.16 fraction, so full deflection gives the whole length. The base angle
  // is used here, not the one against the reference.
  const int32_t m = Fix_mul(s->stickMagnitude, length);
  *x = Fix_mul(MATH_sin(s->stickBaseAngle), m);
  *z = Fix_mul(MATH_cos(s->stickBaseAngle), m);
}

int Control_stickAngle(const ControlState *s, int32_t *angle)
{
  // Without a direction *angle is left untouched, so the caller must test the result. The angle
  // comes from the eight-way step, not from the exact stick.
  if (!s || (s->stepX == 0 && s->stepZ == 0))
    return 0;
  *angle = MATH_atan2(s->stepX, s->stepZ);
  return 1;
}

int Control_stickPolar(const ControlState *s, int32_t *magnitude, int32_t *angle)
{
  *magnitude = s ? s->stickMagnitude : 0;
  *angle = s ? s->stickRelAngle : 0;
  // The outputs are written either way; the result tells whether the slot is in analogue mode.
  return s && s->analogue;
}

ControlState *Control_getTeamController(int n, int team)
{
  const TeamRecord *t = Team_get(team & 1);
  const int count = t ? t->humanCount : 0;
  if (count <= 0)
    return nullptr;
  // Wraps n into 0..count - 1, negative numbers too: -1 of 3 gives 2. The loop then counts only
  // this team's slots, in slot order.
  int want = ((n % count) + count) % count;
  for (ControlState &s : g_slots)
    if (s.player && s.player->team == t && want-- == 0)
      return &s;
  return nullptr;
}

void Control_assignNth(int n, PlayerObject *p)
{
  if (!p || !p->team)
    return;
  ControlState *s = Control_getTeamController(n, p->team->index);
  if (s && s->player && s->player != p)
    Team_switchControl(s->player, p);
}

void Control_assignAllNearestToBall()
{
  for (ControlState &s : g_slots) {
    // Read afresh for each slot, so a switch made for an earlier slot is seen by the later ones.
    PlayerObject *p = s.player;
    if (!p || !p->team)
      continue;
    PlayerObject *q = Team_nearestEligible(ball().position, p->team, p->currentSlot, 1);
    if (q && q != p)
      Team_switchControl(p, q);
  }
}

void Control_giveNearestToBall(PlayerObject *p)
{
  if (!p || !p->control || !p->team)
    return;
  // Measured from the aim point of the play, unlike Control_assignAllNearestToBall, which uses the
  // ball.
  PlayerObject *q = Team_nearestPlayer(play().aimPoint, p->team, p->currentSlot, nullptr);
  if (q && q != p)
    Team_switchControl(p, q);
}

int Control_slotOwner(const ControlState *s)
{
  if (!s || !s->player)
    return -1;
  const PlayerObject *all = Team_allPlayers();
  // The index in the array of all players, which holds only because s->player points into that
  // array.
  return int(s->player - all);
}

int32_t Control_buttonHoldTime(int slot, int button)
{
  const ControlState *s = Control_slot(slot);
  if (!s || button < 0 || button >= CONTROL_BUTTONS)
    return -1;
  // The duration grows while the button is down. In the idle state it is the time since that state
  // began, and in the gap after a tap it stays at the length of that tap.
  return s->buttons[button].press.duration;
}
