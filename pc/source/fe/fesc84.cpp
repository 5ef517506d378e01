// The serial cable link; see the header.
#include "pc/source/fe/fesc84.h"

#include "mosk/cmn/mem.h"
#include "pc/source/comm/comm.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/main_standin.h"

#include <algorithm>
#include <cstring>

namespace {

// Drives the cable link through a small state machine: choosing BN00 sets the connecting state,
// and SC84_handler passes ticks to step, which opens a box, connects and then reports success. The
// port list sets s_data->port, which connect hands to the session layer. s_data exists from the
// init message to the destroy message, and other messages are ignored without it.
constexpr uint32_t kList = FE4CC("BF00");
constexpr uint32_t kProgressBox = FE4CC("MP84");
constexpr uint32_t kConnectedBox = FE4CC("MC84");

struct Sc84Data {
  int16_t port;
  uint8_t spare[2];
  int32_t startPressed;
  int16_t state;
  int16_t counter;
};

Sc84Data *s_data = nullptr;
// Static because the filled list refers to these ids; they are fixed text numbers 901 to 908, so
// there is nothing to release.
uint16_t s_portTexts[FESC84_PORTS];
Fesc84State s_view;

// The row button i (BF00..BF03) of the port list, or -1 for another object.
int rowButton(uint32_t id)
{
  for (int i = 0; i < 4; i++)
    if (FEUTILnormaliseId(id) == FEUTILnormaliseId(FEUTILmakeId("BF", i)))
      return i;
  return -1;
}

void showSelection()
{
  const FEobj *list = FEOBJfindById(kList);
  if (!list)
    return;
  // the list object is its first visible row
  const int first = list->value;
  // Row i shows port first + i: with first at 3 and port 5 chosen, row 2 is marked and the other
  // three are unmarked.
  for (int i = 0; i < 4; i++) {
    const uint32_t id = FEUTILmakeId("BF", i);
    if ((first + i) % FESC84_PORTS == s_data->port)
      FEOBJselectButton(id);
    else
      FEOBJunselectButton(id);
  }
}

// Runs on screen init and again when the list itself is initialised; it scrolls back to the first
// port but keeps the chosen one.
void fillPorts()
{
  FEobj *list = FEOBJfindById(kList);
  if (!list)
    return;
  for (int i = 0; i < FESC84_PORTS; i++)
    s_portTexts[i] = uint16_t(901 + i);
  list->flags |= FELIST_CLAMPED;
  FEOBJfillList(list, 0, FESC84_PORTS, s_portTexts, 1);
  FEOBJunselectButton(kList);
  showSelection();
}

void connect()
{
  // Link type and port are set before the state is reset and the connection tried, so the attempt
  // uses the port chosen now.
  COMMcommand(COMM_SET_LINK_TYPE, nullptr, COMM_LINK_SERIAL);
  COMMcommand(COMM_SET_SERIAL_PORT, nullptr, s_data->port);
  COMMresetState();
  if (COMMcommand(COMM_CONNECT, nullptr, 0) == 1) {
    FEPADsetNetworkGame(1);
    fesc82_syncHostSettings();
    s_data->state = FESC84_STATE_CONNECTED;
    // From 0 the next tick counts to 1 and opens the connected box.
    s_data->counter = 0;
  }
  // a failed attempt keeps the state with the counter at its limit: nothing
  // more happens until connect is pressed again
  FEBOXremove();
}

// Press connect and the counter is 0; tick 1 opens the progress box, tick 5 calls connect. After
// success the same count runs again with the connected box and ends idle at tick 5.
void step()
{
  // Held at 10, so the count cannot come round to 1 or 5 again by itself.
  s_data->counter = int16_t(std::min(s_data->counter + 1, 10));
  if (s_data->counter == 1) {
    const bool connecting = s_data->state == FESC84_STATE_CONNECTING;
    FEBOXopen(1, connecting ? kProgressBox : kConnectedBox);
    FEBOXsetLineId(0, connecting ? 888 : 887);
    FEBOXsetButtonId(0, connecting ? 25 : 72);
  } else if (s_data->counter == 5) {
    if (s_data->state == FESC84_STATE_CONNECTING) {
      connect();
    } else {
      s_data->counter = 20;
      s_data->state = FESC84_STATE_IDLE;
    }
  }
}

} // namespace

const Fesc84State *fesc84_state()
{
  if (!s_data)
    return nullptr;
  // Overwritten on each call; a caller that wants to compare two moments must copy it.
  s_view = {s_data->port, s_data->state, s_data->counter, s_data->startPressed};
  return &s_view;
}

int32_t SC84_handler(FEscreen *, uint32_t message, uint32_t argument)
{
  // The init message creates s_data; the other cases use it unchecked.
  if (message != FEMSG_INIT_SCREEN && !s_data)
    return 0;
  switch (message) {
  case FEMSG_INIT_SCREEN:
    if (!s_data)
      s_data = static_cast<Sc84Data *>(MEM_alloc("SC84data", int32_t(sizeof(Sc84Data)), MEM_defaultflags));
    if (!s_data)
      return 0;
    std::memset(s_data, 0, sizeof *s_data);
    fillPorts();
    return 0;
  case FEMSG_INIT_LIST:
    if (FEUTILnormaliseId(argument) == FEUTILnormaliseId(kList)) {
      fillPorts();
      return 9;
    }
    return 0;
  case FEMSG_TICK_SCREEN:
    if (s_data->state != FESC84_STATE_IDLE)
      step();
    return 0;
  case FEMSG_PRE_EXIT:
    // Gives 1 when start was pressed but no network game is up.
    return s_data->startPressed && !FEPADisNetworkGame() ? 1 : 0;
  case FEMSG_DESTROY_SCREEN:
    MEM_free(s_data);
    s_data = nullptr;
    return 0;
  case FEMSG_BACK:
    COMMcommand(COMM_DISCONNECT, nullptr, 0);
    FEPADsetNetworkGame(0);
    s_data->startPressed = 0;
    return 0;
  case FEMSG_SELECT:
    if (FEUTILnormaliseId(argument) == FEUTILnormaliseId(FE4CC("BN00"))) {
      s_data->state = FESC84_STATE_CONNECTING;
      s_data->counter = 0;
    }
    return 0;
  case FEMSG_BOX_BUTTON0:
    if (argument == kConnectedBox)
      FESYSgotoScreen("SC00");
    return 0;
  case FEMSG_LIST_PICK:
    if (rowButton(argument) >= 0) {
      // The row's value is the port index, limited to 0 to 7 before it is stored.
      if (const FEobj *row = FEOBJfindById(argument))
        s_data->port = int16_t(std::clamp<int>(row->value, 0, FESC84_PORTS - 1));
      showSelection();
    }
    return 0;
  case FEMSG_LIST_OPENED:
  case FEMSG_LIST_CHANGED:
    showSelection();
    return 0;
  case FEMSG_START_GOTO:
    s_data->startPressed = 1;
    fesc82_syncHostSettings();
    return 0;
  default:
    return 0;
  }
}
