// Joysticks over the host's pad snapshot (safe on the timer thread).
#include "mosk/pc/joy.h"

#include "host/host_input.h"

#include <cstdio>

namespace {
uint32_t centred(uint16_t v)
{
  int d = int(v) - 0x8000;
  return d > -JOY_DEADZONE && d < JOY_DEADZONE ? 0x8000u : v;
}
} // namespace

int JOY_init()
{
  if (!HOST_inputinit())
    return 0;
  return HOST_joycount();
}

int JOY_getinfo(int id, char *name, int *buttons, int *axes)
{
  HostJoyInfo info;
  if (!HOST_joyinfo(id, &info) || !HOST_joystate(id, nullptr))
    return 0;
  if (name) {
    std::snprintf(name, 256, "%.255s", info.name);
  }
  if (buttons)
    *buttons = info.buttons;
  if (axes) {
    static const int bits[6] = {JOY_AXIS_X, JOY_AXIS_Y, JOY_AXIS_Z,
                                JOY_AXIS_R, JOY_AXIS_U, JOY_AXIS_V};
    int a = 0;
    for (int i = 0; i < info.axes && i < 6; i++)
      a |= bits[i];
    if (info.hats > 0)
      a |= JOY_AXIS_POV;
    *axes = a;
  }
  return 1;
}

int JOY_read(int id, uint32_t *buttons, uint32_t *x, uint32_t *y, uint32_t *z, uint32_t *r,
             uint32_t *u, uint32_t *v, uint32_t *pov)
{
  HostJoyState s;
  if (!HOST_joystate(id, &s))
    return 0;
  if (buttons)
    *buttons = s.buttons;
  uint32_t values[6];
  for (int i = 0; i < 6; i++)
    values[i] = centred(s.axis[i]);
  // A d-pad on a hat steers like the stick while the stick is centred: game
  // pads of this kind report their d-pad on the x and y axes.
  int hat = s.hat[0];
  if (values[0] == 0x8000 && (hat & (2 | 8)))
    values[0] = hat & 8 ? 0 : 0xFFFF;
  if (values[1] == 0x8000 && (hat & (1 | 4)))
    values[1] = hat & 1 ? 0 : 0xFFFF;
  uint32_t *axes[6] = {x, y, z, r, u, v};
  for (int i = 0; i < 6; i++)
    if (axes[i])
      *axes[i] = values[i];
  if (pov) {
    static const int angle[16] = {JOY_POVCENTERED, 0, 9000, 4500, 18000, JOY_POVCENTERED,
                                  13500, JOY_POVCENTERED, 27000, 31500, JOY_POVCENTERED,
                                  JOY_POVCENTERED, 22500, JOY_POVCENTERED, JOY_POVCENTERED,
                                  JOY_POVCENTERED};
    *pov = uint32_t(angle[s.hat[0] & 15]);
  }
  return 1;
}
