// The serial cable link "SC84": the player picks a port (COM1..COM8) and
// presses connect; the session layer connects over the cable (the two
// machines choose their roles by their start ticks) and the host's settings
// are exchanged. A progress box shows while connecting (the attempt blocks
// until it succeeds, Escape is held or the layer gives up); once the link is
// up a box says so and its button leads to the main menu. A failed attempt
// leaves the screen as it was; connect tries again.
#pragma once
#include <cstdint>

struct FEscreen;

enum {
  FESC84_PORTS = 8,
  FESC84_STATE_IDLE = 0,
  FESC84_STATE_CONNECTING = 1,
  FESC84_STATE_CONNECTED = 2,
};

int32_t SC84_handler(FEscreen *screen, uint32_t message, uint32_t argument);

struct Fesc84State {
  int port;
  int state;
  int counter;
  int startPressed;
};
// The screen's state, null while it is not open (tests).
const Fesc84State *fesc84_state();
