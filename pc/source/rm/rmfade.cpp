// The screen fade; see the header.
#include "pc/source/rm/rmfade.h"

#include <cstring>

#include "mosk/pc/ploxen.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"

namespace {

// Fades the picture by drawing a quad over it or, on an 8-bit display, by blending the palette.
// Fade_onEvent sets the end points and restarts the timer; Fade_draw, called once a frame, draws
// the current step and then advances the time. Two flags decide whether it draws: done marks a
// finished fade, and hold keeps the end state on screen after a fade-out. Fade_open must come
// first, as it subscribes to the events and records the display type.
FadeState fade;

void gamePalette(uint8_t *out)
{
  uint32_t colours[256] = {};
  Pal8_copyPalette(colours);
  std::memcpy(out, colours, sizeof colours);
}

} // namespace

void Fade_open()
{
  // Clearing the state also makes the colour black. With done set and hold clear, Fade_draw does
  // nothing until an event arrives.
  std::memset(&fade, 0, sizeof fade);
  fade.eightBit = Pal8_inUse();
  fade.done = 1;
  Event_subscribe(FADE_OUT_EVENT, 4, Fade_onEvent);
  Event_subscribe(FADE_IN_EVENT, 4, Fade_onEvent);
}

void Fade_close() {}

void Fade_onEvent(int event, const void *payload)
{
  int32_t duration = 0;
  if (payload)
    std::memcpy(&duration, payload, 4);
  fade.elapsed = 0;
  // A negative duration would take the opacity outside 0..255.
  fade.duration = duration < 0 ? 0 : duration;
  fade.done = 0;
  if (event == FADE_IN_EVENT) {
    if (fade.eightBit) {
      gamePalette(fade.toPalette);
      std::memset(fade.fromPalette, 0, sizeof fade.fromPalette);
    }
    fade.from = 255;
    fade.to = 0;
    fade.hold = 0;
  } else {
    if (fade.eightBit) {
      gamePalette(fade.fromPalette);
      std::memset(fade.toPalette, 0, sizeof fade.toPalette);
    }
    fade.from = 0;
    fade.to = 255;
    fade.hold = 1;
  }
}

void Fade_draw()
{
  if (fade.done && !fade.hold)
    return;
  // A duration of 0 goes straight to the end state and avoids a division by zero.
  const float t = fade.duration == 0 ? 1.0f : float(fade.elapsed) / float(fade.duration);
  if (!fade.eightBit) {
    T3D_setDepthTest(0);
    T3D_setRenderState56(0);
    T3D_setBlendMode(2);
    T3D_resetViewport();
    T3D_setTexture(0);
    const int opacity = int(float(fade.from) + float(fade.to - fade.from) * t);
    const uint32_t colour = uint32_t(opacity & 255) << 24 | (fade.colour & 0xFFFFFFu);
    const float w = float(T3D_screenWidth()), h = float(T3D_screenHeight());
    PloxenVertex v[4]{};
    const float xy[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    for (int i = 0; i < 4; i++) {
      v[i].x = xy[i][0];
      v[i].y = xy[i][1];
      v[i].w = 1;
      v[i].colour = colour;
    }
    if (PLOXEN_entries.drawquad)
      PLOXEN_entries.drawquad(&v[0], &v[1], &v[2], &v[3]);
    T3D_setBlendMode(0);
    T3D_setDepthTest(1);
  } else {
    // Static because its address is handed to the renderer, so it stays valid after the return.
    static uint8_t palette[1024];
    for (int i = 0; i < 1024; i++)
      palette[i] = uint8_t(float(fade.fromPalette[i]) + float(fade.toPalette[i] - fade.fromPalette[i]) * t);
    if (PLOXEN_entries.setstate)
      PLOXEN_entries.setstate(PLOXEN_STATE_PALETTE, reinterpret_cast<intptr_t>(palette));
  }
  // Tested before the time advances, so the end state has been drawn once when done is set. The
  // clamp below makes the two equal in the end: a duration of 5 at rate 1 runs 0, 2, 4, 5.
  if (fade.elapsed == fade.duration)
    fade.done = 1;
  fade.elapsed += 2 * Clock_getPlaybackRate();
  if (fade.elapsed > fade.duration)
    fade.elapsed = fade.duration;
}

void Fade_reset()
{
  fade.done = 1;
  // Without this a finished fade-out would go on being drawn.
  fade.hold = 0;
  Pal8_activate();
}

const FadeState &Fade_state() { return fade; }
