// Joysticks by number: the same list as the input devices (joystick n is
// input device 2 + n). Positions are 0..65535 with the centre at 0x8000.
#pragma once
#include <cstdint>

enum {
  JOY_AXIS_X = 0x1, JOY_AXIS_Y = 0x2, JOY_AXIS_Z = 0x4, JOY_AXIS_R = 0x8,
  JOY_AXIS_U = 0x10, JOY_AXIS_V = 0x20, JOY_AXIS_POV = 0x40,
  // Positions this close to the centre read as the centre.
  JOY_DEADZONE = 0x0800,
  JOY_POVCENTERED = 0xFFFF,
};

int JOY_init();
// name: at least 256 characters. 0 for a bad id or a joystick that is gone.
int JOY_getinfo(int id, char *name, int *buttons, int *axes);
int JOY_read(int id, uint32_t *buttons, uint32_t *x, uint32_t *y, uint32_t *z, uint32_t *r,
             uint32_t *u, uint32_t *v, uint32_t *pov);
