// Input devices: one list over the host's keyboard, mouse and joysticks.
#include "mosk/pc/input.h"

#include "host/host_input.h"
#include "host/host_instance.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/sys.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Presents keyboard, mouse and joysticks as one indexed list and turns host readings into fixed
// byte layouts. INPUT_init fills the list and must come first, since an index is checked against
// the count; INPUT_getstate and INPUT_setstate then pass the chosen entry to the DI_ functions.
// Descriptions and states are returned as pointers into this one shared record, so the next
// request of the same kind overwrites them. The list holds copies of keyboard_device and
// mouse_device, so axis mode and last position set through DI_keyboard or DI_mouse are separate
// from the list's.
struct InputModule {
  bool open = false;
  DIDevice devices[INPUT_MAXDEVICES] = {};
  int count = 0;
  InputDeviceInfo info;
  InputStateRecord state;
};

InputModule &im()
{
  static InputModule m;
  return m;
}

DIDevice keyboard_device{INPUT_TYPE_KEYBOARD, -1, INPUT_AXIS_ABSOLUTE, 0, 0, 0, 0};
DIDevice mouse_device{INPUT_TYPE_MOUSE, -1, INPUT_AXIS_RELATIVE, 0, 0, 0, 0};

// Stores the low byte first whatever the machine's byte order: 0x12345678 becomes 78 56 34 12.
void put32(uint8_t *p, uint32_t v)
{
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Hat bits to an angle in 1/100 degree, 0xFFFFFFFF when centred.
uint32_t hat_angle(int hat)
{
  // Up is 1, right 2, down 4 and left 8, and diagonals are sums: 3 is up and right, 4500.
  // Impossible pairs such as 5 count as centred.
  switch (hat) {
  case 1: return 0;
  case 3: return 4500;
  case 2: return 9000;
  case 6: return 13500;
  case 4: return 18000;
  case 12: return 22500;
  case 8: return 27000;
  case 9: return 31500;
  default: return 0xFFFFFFFFu;
  }
}

bool valid(int index) { return index >= 0 && index < im().count; }

// The exit handler is registered once however often the module starts.
void register_exit()
{
  static bool registered = false;
  if (!registered) {
    registered = true;
    SYS_atexit(INPUT_shutdown);
  }
}

} // namespace

int INPUT_init()
{
  InputModule &m = im();
  for (DIDevice &d : m.devices)
    d = DIDevice{};
  if (m.open) {
    m.count = 0;
    return 1;
  }
  if (!HOST_inputinit()) {
    INPUT_shutdown();
    return 0;
  }
  m.open = true;
  m.devices[0] = keyboard_device;
  m.devices[1] = mouse_device;
  m.count = 2;
  int joys = HOST_joycount();
  // With the keyboard and mouse in place at most 30 joysticks fit; further ones are left out.
  for (int j = 0; j < joys && m.count < INPUT_MAXDEVICES; j++)
    m.devices[m.count++] = DIDevice{INPUT_TYPE_JOYSTICK, j, INPUT_AXIS_ABSOLUTE, 0, 0, 0, 0};
  register_exit();
  return 1;
}

void INPUT_shutdown()
{
  InputModule &m = im();
  m.open = false;
  m.count = 0;
}

intptr_t INPUT_getstate(int index, int what)
{
  InputModule &m = im();
  if (!valid(index))
    return 0;
  DIDevice *d = &m.devices[index];
  switch (what) {
  case 1:
    // Even the count needs a valid index, so an empty list answers 0 here too.
    return m.count;
  case 2:
    // DI_describe only adds bits to the masks, so the last device's bits have to go first.
    std::memset(&m.info, 0, sizeof m.info);
    return DI_describe(d, &m.info) == 0 ? reinterpret_cast<intptr_t>(&m.info) : 0;
  case 6: {
    int size = 0;
    switch (d->type) {
    case INPUT_TYPE_MOUSE: size = 16; break;
    case INPUT_TYPE_KEYBOARD: size = 256; break;
    case INPUT_TYPE_DEVICE:
    case INPUT_TYPE_JOYSTICK: size = 80; break;
    default:
      SYS_errorhook("[INPUT] _getstate, Internal error in devicetype\n");
      return 0;
    }
    m.state.type = d->type;
    DI_getstate(d, m.state.state, size);
    return reinterpret_cast<intptr_t>(&m.state);
  }
  case 8:
    return DI_getaxismode(d);
  default:
    SYS_errorhook("[INPUT] - Invalid getstate (%d)\n", what);
    return 0;
  }
}

int INPUT_setstate(int index, int what, intptr_t value)
{
  if (!valid(index))
    return 0;
  if (what == 8)
    return DI_setaxismode(&im().devices[index], int(value)) == 0 ? 1 : 0;
  SYS_errorhook("[INPUT] - Invalid setstate (%d)\n", what);
  return 0;
}

DIDevice *DI_keyboard() { return &keyboard_device; }
DIDevice *DI_mouse() { return &mouse_device; }

int DI_getstate(DIDevice *device, void *buffer, int size)
{
  if (!device || !buffer || size <= 0)
    return -1;
  // Bytes that a device doesn't fill, such as the last mouse button byte, read as zero.
  uint8_t block[256] = {};
  int need = 0;
  switch (device->type) {
  case INPUT_TYPE_KEYBOARD:
    HOST_keystate(block);
    need = 256;
    break;
  case INPUT_TYPE_MOUSE: {
    int x = 0, y = 0, b = 0;
    HOST_mousestate(&x, &y, &b);
    bool absolute = device->axismode == INPUT_AXIS_ABSOLUTE;
    // Relative motion is the distance from the last read: from 100 to 97 gives -3, stored as FD FF
    // FF FF.
    put32(block + 0, uint32_t(absolute ? x : x - device->lastx));
    put32(block + 4, uint32_t(absolute ? y : y - device->lasty));
    put32(block + 8, 0);
    // Remembered in absolute mode too, so a switch to relative doesn't report one big jump.
    device->lastx = x;
    device->lasty = y;
    block[12] = b & 1 ? 0x80 : 0;
    block[13] = b & 2 ? 0x80 : 0;
    block[14] = b & 4 ? 0x80 : 0;
    need = 16;
    break;
  }
  default: {
    HostJoyState js;
    // A joystick that can't be read fails before the copy, leaving the caller's buffer untouched.
    if (!HOST_joystate(device->joystick, &js))
      return -1;
    for (int a = 0; a < 8; a++)
      put32(block + 4 * a, js.axis[a]);
    for (int h = 0; h < 4; h++)
      put32(block + 32 + 4 * h, hat_angle(js.hat[h]));
    // Buttons follow the eight axes (bytes 0 to 31) and four hats (32 to 47), one byte each with
    // the top bit set when pressed.
    for (int k = 0; k < 32; k++)
      block[48 + k] = js.buttons >> k & 1 ? 0x80 : 0;
    need = 80;
    break;
  }
  }
  // A short buffer gets the start of the block; in a longer one the rest is not written.
  std::memcpy(buffer, block, size < need ? size : need);
  return 0;
}

// The caller must zero the record first, because flags and masks are only ever added to.
int DI_describe(DIDevice *device, InputDeviceInfo *record)
{
  if (!device || !record)
    return -1;
  record->type = device->type;
  int axes = 0, buttons = 0, povs = 0;
  switch (device->type) {
  case INPUT_TYPE_KEYBOARD:
    std::snprintf(record->instancename, sizeof record->instancename, "Keyboard");
    std::snprintf(record->productname, sizeof record->productname, "Keyboard");
    record->flags |= 1;
    record->buttonmask = 0xFFFFFFFFu;
    return 0;
  case INPUT_TYPE_MOUSE:
    std::snprintf(record->instancename, sizeof record->instancename, "Mouse");
    std::snprintf(record->productname, sizeof record->productname, "Mouse");
    record->flags |= 1;
    axes = 3;
    buttons = 3;
    break;
  default: {
    HostJoyInfo ji;
    if (!HOST_joyinfo(device->joystick, &ji))
      return -1;
    // Cut to 259 characters, which with the ending zero fills the 260-byte field.
    std::snprintf(record->instancename, sizeof record->instancename, "%.259s", ji.name);
    std::snprintf(record->productname, sizeof record->productname, "%.259s", ji.name);
    if (ji.attached)
      record->flags |= 1;
    axes = ji.axes;
    buttons = ji.buttons;
    povs = ji.hats;
    break;
  }
  }
  // One bit per button, so 3 buttons give 7. The limit of 32 keeps the shift within the word.
  for (int j = 0; j < buttons && j < 32; j++)
    record->buttonmask |= 1u << j;
  for (int n = 0; n < axes && n < 8; n++)
    record->axismask |= 1u << n;
  for (int n = 0; n < povs && n < 4; n++)
    record->povmask |= 1u << n;
  return 0;
}

int DI_setaxismode(DIDevice *device, int mode)
{
  if (!device)
    return -1;
  // Any value other than absolute selects relative.
  device->axismode = mode == INPUT_AXIS_ABSOLUTE ? INPUT_AXIS_ABSOLUTE : INPUT_AXIS_RELATIVE;
  return 0;
}

int DI_getaxismode(DIDevice *device) { return device ? device->axismode : 0; }

int DI_setbuffersize(DIDevice *device, int size)
{
  if (!device)
    return -1;
  device->buffersize = size;
  return 0;
}

int DI_setcooperation(DIDevice *device, int mode)
{
  if (!device)
    return -1;
  device->cooperation = mode;
  return 0;
}

// Wheel and axis motion arrive in whole steps here.
int DI_getgranularity(DIDevice *, int) { return 1; }

// The active flag can outlast the window, so a window is required as well.
int SYS_appactive() { return GRAPH_gethwnd() && GRAPH_appactive() ? 1 : 0; }

int SYS_screensize(SysScreenSize *record)
{
  int w = 0, h = 0;
  HOST_desktopsize(&w, &h);
  if (record) {
    record->width = w;
    record->height = h;
  }
  return 0;
}

int SYS_oneinstance(const char *name)
{
  static std::string stored;
  // The name is kept for later calls with null; the default serves only while none is stored.
  if (name)
    stored = name;
  else if (stored.empty())
    stored = "Tavo2000";
  // Just the host's answer 1 counts as another copy running; other results give 0.
  return HOST_instancelock(stored.c_str()) == 1 ? 1 : 0;
}

int SYS_true() { return 1; }
