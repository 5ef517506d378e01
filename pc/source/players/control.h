// Human control: the 20 controller slots, each steering at most one player.
// Once a step every attached slot reads its controller word through the
// host callback, remaps buttons and directions, runs its eight buttons
// through the tap/hold machine, chooses the player's control context from
// the match situation and looks the button event up in the context's
// binding table. The resulting action code (1..64) is dispatched through the
// control action table (controlaction.cpp), or waits in the slot's queue.
//
// Input word: bits 0..3 direction (0 +x, 1 -x, 2 -z, 3 +z), bits 4..11 the
// eight buttons, bit 17 the tactics button, bits 14..15 the direction remap.
// Logical button i is bit 4 + i of the processed word. Times are match time
// units of 1/60 s.
#pragma once
#include <cstdint>

struct PlayerObject;

constexpr int CONTROL_SLOTS = 20;
constexpr int CONTROL_BUTTONS = 8;
constexpr int CONTROL_CONTEXTS = 11;
constexpr int CONTROL_CONFIGURATIONS = 9;
constexpr int CONTROL_QUEUE = 4;

constexpr uint32_t CONTROL_HELD_MASK = 0x03FE2FF0u;
constexpr uint32_t CONTROL_TACTICS_BIT = 1u << 17;

// What a control action receives of the button event: event code, duration
// (timer at the event) and the tap count at the event.
struct ControlPress {
  int32_t event;
  int32_t duration;
  int32_t taps;
};

struct ButtonSlot {
  int32_t state;  // 0..12
  int32_t timer;  // time since the last transition
  int32_t tapCount;
  ControlPress press;
};

// One context entry: its binding table (16 events x 8 buttons of action
// codes) and its kind, which is the context number.
struct ControlContextEntry {
  const uint8_t *table;
  int8_t kind;
};

struct ControlState {
  int32_t slot;          // 0..19, the controller id handed to the host
  int32_t direction;     // 0..8 of the processed word
  int32_t rawDirection;  // 0..8 of the raw word
  int32_t configuration; // 0..8
  int32_t stepX, stepZ;  // the unit step of the direction
  int32_t rawStepX, rawStepZ;
  int32_t stickX, stickZ;   // analogue stick vector, length 0..80
  int32_t stickMagnitude;   // 16.16, 0 when centred
  int16_t stickRelAngle;    // stick angle minus the reference angle, -511..512
  int16_t stickBaseAngle;   // stick angle minus 256
  int32_t analogue;         // nonzero: the slot reads an analogue stick
  uint32_t holdTime;        // time any button has been held
  uint32_t processed;       // logical buttons and camera-relative directions
  uint32_t raw;             // after the button remap, directions unremapped
  uint32_t pressed, released;
  // The button record.
  uint8_t action;  // produced this step, 0 none
  ButtonSlot buttons[CONTROL_BUTTONS];
  const uint32_t *masks;  // the configuration's eight button masks
  const ControlContextEntry *context;  // null: no context
  // The pending queue.
  uint8_t queuedCodes[CONTROL_QUEUE];
  ControlPress queuedPress[CONTROL_QUEUE];
  int32_t pendingCount;
  int32_t queuedThisRound;
  PlayerObject *player;  // null when the slot is free
  uint32_t options;      // bit 3: the wing zone is on
};
using HumanControl = ControlState;

// Host callbacks. Read buttons: (slot) -> raw word. Read stick: (slot, out
// magnitude 16.16, out angle, out reference angle). Feedback: (slot,
// strength, direction, extra) -> result.
using ControlReadButtonsFn = uint32_t (*)(int slot);
using ControlReadStickFn = void (*)(int slot, int32_t *magnitude, int32_t *angle, int32_t *reference);
using ControlFeedbackFn = int (*)(int slot, int strength, int32_t direction, int32_t extra);

ControlState *Control_slot(int n);  // null outside 0..19

void Control_initSlots();
void Control_initButtons(ControlState *state, int context, int configuration);
void Control_updateAll();
void Control_update(ControlState *state, int32_t dt);
void Control_setReadButtonsCallback(ControlReadButtonsFn fn);
void Control_setReadStickCallback(ControlReadStickFn fn);
void Control_setFeedbackCallback(ControlFeedbackFn fn);
ControlReadButtonsFn Control_readButtonsCallback();
uint32_t Control_defaultReadButtons(int slot);
void Control_defaultReadStick(int slot, int32_t *magnitude, int32_t *angle, int32_t *reference);
int Control_defaultFeedback(int slot, int strength, int32_t direction, int32_t extra);
void Control_setSlotFlag(int n);
void Control_clearSlotFlag(int n);
int Control_sendFeedback(ControlState *state, int strength, int32_t direction, int32_t extra);
void Control_resetInput(ControlState *state);
void Control_stickVector(const ControlState *state, int32_t length, int32_t *x, int32_t *z);
int Control_stickAngle(const ControlState *state, int32_t *angle);
// The stick in polar form: 1 for an analogue slot, with its magnitude and
// its camera-relative angle.
int Control_stickPolar(const ControlState *state, int32_t *magnitude, int32_t *angle);
int Control_padDirection(uint32_t bits, int32_t *x, int32_t *z);
ControlState *Control_getTeamController(int n, int team);
void Control_assignNth(int n, PlayerObject *player);
void Control_assignAllNearestToBall();
void Control_giveNearestToBall(PlayerObject *player);
int Control_slotOwner(const ControlState *state);
int Control_inCrossingZone(const PlayerObject *player);
int Control_context(PlayerObject *player);
void Control_updateMapping(PlayerObject *player);
// At most one event over the eight buttons: returns the action code (0
// none) and points *press at the button's press record.
int Control_updateButtons(ControlState *state, int32_t dt, uint32_t held, ControlPress **press);
uint32_t Control_buttonMask(const ControlState *state, uint32_t bits);
// The hold time of a slot's button that is still held (the set-piece gauge),
// or -1 when the slot or button is out of range.
int32_t Control_buttonHoldTime(int slot, int button);

// The tables, for tests: a configuration's binding of a context, and the
// keep mask of a change of context.
const ControlContextEntry *Control_configEntry(int configuration, int context);
uint8_t Control_keepMask(int oldKind, int newContext);

// Control actions (controlaction.cpp).
using ControlActionFn = void (*)(PlayerObject *player, const ControlPress *press);
struct ControlActionEntry {
  ControlActionFn handler;
  uint8_t flags;  // 1 queue when blocked, 2 blocked while the animation is busy, 4 while recovering
};
const ControlActionEntry *Control_actionEntry(int code);  // null outside 1..64
void Control_dispatch(ControlState *state, int code, const ControlPress *press);
void Control_queueAction(ControlState *state, int code, const ControlPress *press);
// The queue release of the per-step pipeline: may replace this step's
// action and press record.
void Control_releaseQueue(ControlState *state, int *code, const ControlPress **press, ControlPress *scratch);
void Control_setPower(PlayerObject *player, int32_t duration);
int32_t Control_boostSpeed(PlayerObject *player);
void Control_setPieceKick(PlayerObject *player, int32_t power, int32_t heading);
int Control_specialKickSide(PlayerObject *player);
void Control_nextTactic(PlayerObject *player, const ControlPress *press);
// Every action the dispatch runs is reported here, after it ran, with the
// player it ran for (tests, tools); and every button event.
using ControlDispatchHook = void (*)(const ControlState *state, PlayerObject *player, int code,
                                     const ControlPress *press);
void Control_setDispatchHook(ControlDispatchHook hook);
using ControlEventHook = void (*)(const ControlState *state, int button, int event);
void Control_setEventHook(ControlEventHook hook);
// The set-piece gauge source: a (slot, button) whose live hold time the
// set-piece aim reads; slot -1 none. Cleared at match init and restart reset.
struct ControlGaugeSource {
  int32_t slot, button;
};
ControlGaugeSource *Control_gaugeSource();
void Control_clearGaugeSource();
