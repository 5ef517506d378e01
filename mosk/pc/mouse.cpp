// The mouse over the cursor and the host's mouse device.
#include "mosk/pc/mouse.h"

#include "host/host_input.h"
#include "mosk/pc/cursor.h"
#include "mosk/pc/input.h"
#include "mosk/pc/sys.h"

#include <atomic>
#include <cstring>

namespace {

// Keeps one mouse state and refreshes it when MOUSE_getstate(6) is called, either from the
// window's cursor or from the input device. Wheel messages arrive separately through the handler
// that MOUSE_init installs and collect in an atomic counter until a read in window mode takes
// them. Source, axis mode, clamping and limits decide how a reading is turned into x, y and wheel.
// The pointers returned for states 2 and 6 lead into this shared module, so later calls overwrite
// what they show.
struct MouseModule {
  bool open = false;
  MOUSE_state state{};
  int source = MOUSE_SOURCE_WINDOW;
  int axismode = 2;
  int clamping = 1;
  int xmin = 0, ymin = 0, zmin = 0, xmax = 0, ymax = 0, zmax = 0;
  std::atomic<int> wheel_acc{0};
  InputDeviceInfo info;
};

MouseModule mm;

int clampv(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void wheel_handler(int delta) { MOUSE_wheelmessage(delta); }

// The exit handler is registered once however often the module starts.
void register_exit()
{
  static bool registered = false;
  if (!registered) {
    registered = true;
    SYS_atexit(MOUSE_shutdown);
  }
}

} // namespace

int MOUSE_init()
{
  CURSOR_init();
  HOST_setwheelhandler(wheel_handler);
  mm.state = MOUSE_state{};
  mm.state.type = 2;
  if (mm.open) {
    // A second start without a shutdown between is refused.
    MOUSE_shutdown();
    // The refused call has also closed the module, so the next one can start it again.
    return 0;
  }
  if (!HOST_inputinit()) {
    MOUSE_shutdown();
    return 0;
  }
  mm.open = true;
  DI_setaxismode(DI_mouse(), INPUT_AXIS_RELATIVE);
  MOUSE_setstate(8, 2);
  MOUSE_setstate(7, MOUSE_SOURCE_WINDOW);
  MOUSE_setstate(9, 1);
  MOUSE_setlimits(0, 0, 0, 640, 480, 100);
  register_exit();
  return 1;
}

void MOUSE_shutdown() { mm.open = false; }

int MOUSE_wheelmessage(int delta)
{
  // The cast keeps the sign of the low 16 bits, so 0xFF88 is -120 and counts as -1. The division
  // drops fractions of a notch.
  mm.wheel_acc.fetch_add(int16_t(delta) / 120);
  return 0;
}

int MOUSE_wheelaccumulator() { return mm.wheel_acc.load(); }

int MOUSE_setstate(int what, int value)
{
  switch (what) {
  case 3: mm.state.x = value; break;
  case 4: mm.state.y = value; break;
  case 5: mm.state.wheel = value; break;
  case 7:
    mm.source = value;
    if (value != MOUSE_SOURCE_WINDOW)
      DI_setcooperation(DI_mouse(), value);
    break;
  case 8: mm.axismode = value; break;
  case 9: mm.clamping = value; break;
  default:
    SYS_errorhook("[MOUSE] - Invalid setstate\n");
    return 0;
  }
  // In window mode each accepted call moves the cursor to the stored x and y, even when only the
  // wheel or a mode was set.
  if (mm.source == MOUSE_SOURCE_WINDOW)
    CURSOR_setpos(mm.state.x, mm.state.y);
  return 1;
}

intptr_t MOUSE_getstate(int what)
{
  switch (what) {
  case 2:
    std::memset(&mm.info, 0, sizeof mm.info);
    return DI_describe(DI_mouse(), &mm.info) == 0 ? reinterpret_cast<intptr_t>(&mm.info) : 0;
  case 6: {
    MOUSE_state &s = mm.state;
    if (mm.source == MOUSE_SOURCE_WINDOW) {
      CURSOR_latchhook();
      int b = 0;
      CURSOR_getlatched(&b, &s.x, &s.y);
      // Reading and clearing in one step keeps a notch that arrives at the same moment from being
      // lost.
      s.wheel += mm.wheel_acc.exchange(0);
      if (mm.clamping)
        s.wheel = clampv(s.wheel, mm.zmin, mm.zmax);
      s.buttons[0] = b & 1 ? 0x80 : 0;
      s.buttons[1] = b & 2 ? 0x80 : 0;
      s.buttons[2] = b & 4 ? 0x80 : 0;
      s.buttons[3] = 0;
    } else {
      uint8_t block[16] = {};
      int32_t dx = 0, dy = 0, dz = 0;
      // The block holds three little-endian 32-bit movements, then four button bytes. If the read
      // fails the movements stay 0 and the buttons keep their last values.
      if (DI_getstate(DI_mouse(), block, 16) == 0) {
        dx = int32_t(block[0] | block[1] << 8 | block[2] << 16 | uint32_t(block[3]) << 24);
        dy = int32_t(block[4] | block[5] << 8 | block[6] << 16 | uint32_t(block[7]) << 24);
        dz = int32_t(block[8] | block[9] << 8 | block[10] << 16 | uint32_t(block[11]) << 24) /
             DI_getgranularity(DI_mouse(), 8);
        std::memcpy(s.buttons, block + 12, 4);
      }
      // Mode 3 reports the bare movement since the last read. Otherwise it is added up and
      // clamped: x 630 plus 20 gives 640 with the starting limits.
      if (mm.axismode == 3) {
        s.x = dx;
        s.y = dy;
        s.wheel = dz;
      } else {
        s.x += dx;
        s.y += dy;
        s.wheel += dz;
        if (mm.clamping) {
          s.x = clampv(s.x, mm.xmin, mm.xmax);
          s.y = clampv(s.y, mm.ymin, mm.ymax);
          s.wheel = clampv(s.wheel, mm.zmin, mm.zmax);
        }
      }
    }
    return reinterpret_cast<intptr_t>(&s);
  }
  case 7: return mm.source;
  case 8: return mm.axismode;
  case 9: return mm.clamping;
  default:
    SYS_errorhook("[MOUSE] - Invalid getstate\n");
    return 0;
  }
}

void MOUSE_setlimits(int xmin, int ymin, int zmin, int xmax, int ymax, int zmax)
{
  mm.xmin = xmin;
  mm.ymin = ymin;
  mm.zmin = zmin;
  mm.xmax = xmax;
  mm.ymax = ymax;
  mm.zmax = zmax;
  // The cursor gets the x and y limits too, which is why the window branch of MOUSE_getstate
  // clamps only the wheel.
  CURSOR_setlimits(xmin, ymin, xmax, ymax);
}

void MOUSE_getlimits(int *xmin, int *ymin, int *zmin, int *xmax, int *ymax, int *zmax)
{
  if (xmin) *xmin = mm.xmin;
  if (ymin) *ymin = mm.ymin;
  if (zmin) *zmin = mm.zmin;
  if (xmax) *xmax = mm.xmax;
  if (ymax) *ymax = mm.ymax;
  if (zmax) *zmax = mm.zmax;
}
