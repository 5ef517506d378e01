// The library's input devices: the keyboard, the mouse and every game pad as
// one numbered list (keyboard 0, mouse 1, then the joysticks in the order
// they appeared), each read as a state block of the standard layouts:
// 256 key bytes; 16 bytes of mouse motion and buttons; 80 bytes of joystick
// axes, points of view and buttons. The joysticks are the same list that
// JOY_ numbers, so device 2 + n is joystick n.
#pragma once
#include <cstdint>

enum {
  INPUT_MAXDEVICES = 32,
  INPUT_TYPE_DEVICE = 1,
  INPUT_TYPE_MOUSE = 2,
  INPUT_TYPE_KEYBOARD = 3,
  INPUT_TYPE_JOYSTICK = 4,
  // Axis modes.
  INPUT_AXIS_ABSOLUTE = 2,
  INPUT_AXIS_RELATIVE = 3,
};

struct InputDeviceInfo {
  uint32_t type;
  uint32_t flags;      // bit 0 attached
  uint32_t axismask;   // bit n: an axis at offset 4n (n 0..7)
  uint32_t buttonmask; // bit n: button n
  uint32_t povmask;    // bit n: a point of view at offset 32 + 4n (n 0..3)
  char instancename[260];
  char productname[260];
};

// One device as the library drives it.
struct DIDevice {
  uint32_t type;
  int joystick; // joystick index for type 4
  int axismode;
  int cooperation;
  int buffersize;
  int lastx, lasty; // mouse motion is reported relative to the last read
};

// A polled state: the device's type word, then its state block.
struct InputStateRecord {
  uint32_t type;
  uint8_t state[256];
};

int INPUT_init();
void INPUT_shutdown();
// what 1: device count; 2: (InputDeviceInfo *); 6: (InputStateRecord *);
// 8: axis mode. 0 for an index beyond the count.
intptr_t INPUT_getstate(int index, int what);
int INPUT_setstate(int index, int what, intptr_t value);

// Device utilities shared with the keyboard and the mouse.
DIDevice *DI_keyboard();
DIDevice *DI_mouse();
int DI_getstate(DIDevice *device, void *buffer, int size);
int DI_describe(DIDevice *device, InputDeviceInfo *record);
int DI_setaxismode(DIDevice *device, int mode);
int DI_getaxismode(DIDevice *device);
int DI_setbuffersize(DIDevice *device, int size);
int DI_setcooperation(DIDevice *device, int mode);
int DI_getgranularity(DIDevice *device, int offset);

// Application state.
struct SysScreenSize {
  int32_t width, height;
};
int SYS_appactive();
int SYS_screensize(SysScreenSize *record);
// 0 when no other copy of the program runs; 1 when one does (its window
// cannot be raised from here).
int SYS_oneinstance(const char *name);
int SYS_true();
