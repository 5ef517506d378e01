// Human control: the 20 controller slots, each steering at most one player,
// the host callbacks that read a controller's buttons and stick, and the
// services the match engine calls on them.
#pragma once
#include <cstdint>

struct PlayerObject;

constexpr int CONTROL_SLOTS = 20;

// A human controller slot: the fields the match engine reads.
struct ControlState {
  int32_t slot;
  PlayerObject *player;    // the attached player, null when free
  int32_t stickX, stickZ;  // the digital direction: -1, 0 or 1 each
  uint32_t buttons;
  int32_t analogue;   // 1: the slot reads an analogue stick
  int32_t magnitude;  // 16.16, 0 when centred
  int32_t angle;      // the stick angle
};
using HumanControl = ControlState;

// Clears the 20 slots and binds each one's buttons (match init).
void Control_initSlots();
// Binds a slot's eight buttons to a configuration; clears their states.
void Control_initButtons(ControlState *control, int configuration);
// Per step: updates every attached slot.
void Control_updateAll();
// Clears a slot's button and stick state.
void Control_resetInput(ControlState *control);
// The host's readers of a slot's button word and analogue stick; a null
// argument keeps the current one.
using ControlReadButtonsFn = uint32_t (*)(int slot);
using ControlReadStickFn = int (*)(int slot, int32_t *x, int32_t *y);
void Control_setReadButtonsCallback(ControlReadButtonsFn fn);
void Control_setReadStickCallback(ControlReadStickFn fn);
// Each slot steering a player hands over to the nearest team mate to the
// ball; one player's controller does so.
void Control_assignAllNearestToBall();
void Control_giveNearestToBall(PlayerObject *player);
// The team's next tactics preset of three (a control action).
void Control_nextTactic(PlayerObject *player, const int32_t *press);
// Force feedback through the host: the direction is mapped to
// ((direction - 257) & 1023) - 511. Answers the host's result.
int Control_sendFeedback(ControlState *control, int effect, int32_t direction, int32_t amount);
// The stick as a vector: zero when centred, else the unit vector at the
// stick's angle times magnitude x length (16.16).
void Control_stickVector(const ControlState *control, int32_t length, int32_t *x, int32_t *z);
// The stick in polar form: 1 for an analogue stick, with its magnitude
// (16.16) and angle.
int Control_stickPolar(const ControlState *control, int32_t *magnitude, int32_t *angle);

// What the provisional control module holds (tests).
ControlReadButtonsFn ControlStandin_readButtons();
