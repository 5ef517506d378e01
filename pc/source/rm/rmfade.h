// The screen fade: the match picture fades to black and back around
// cut-scenes and replays when the presentation broadcasts match events 112
// (fade out) and 113 (fade in) with a duration in 1/60 s. Each frame covers
// the picture with a black quad of changing opacity; on an 8-bit display
// the palette itself fades. After a fade-out the screen stays black until
// a fade-in.
#pragma once
#include <cstdint>

enum { FADE_OUT_EVENT = 112, FADE_IN_EVENT = 113 };

struct FadeState {
  int eightBit;
  int done;
  int hold;
  int32_t duration, elapsed; // 1/60 s
  int from, to;              // opacity 0..255
  uint32_t colour;
  uint8_t fromPalette[1024], toPalette[1024];
};

void Fade_open();
void Fade_close();
// payload: the duration (an int); a negative duration counts as 0.
void Fade_onEvent(int event, const void *payload);
// After the scene: covers the picture (or fades the palette) as far as the
// fade has got.
void Fade_draw();
void Fade_reset();
const FadeState &Fade_state();
