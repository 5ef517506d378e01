// Wu's variance-minimising colour quantiser over a weighted histogram of
// colours (5 bits per channel), filled from palettes rather than pixels.
// One histogram at a time.
#pragma once
#include <cstdint>

void Wu_begin();
// Whether a histogram exists (Wu_begin made one, Wu_quantise not yet run).
int Wu_active();
void Wu_addColour(int red, int green, int blue, int weight);
// At most n colours (0xFF000000 | RGB) into out (cleared first); frees the
// histogram. Returns the number of boxes made.
int Wu_quantise(int n, uint32_t *out);
