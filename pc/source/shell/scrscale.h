// Conversion between screen pixels and the virtual 928 x 768 space in which
// every front-end position is given, whatever the display mode.
#pragma once
#include <cstdint>

void SCRSCALEtoVirtual(int32_t *x, int32_t *y);
void SCRSCALEtoScreen(int32_t *x, int32_t *y);

// The size of the current display mode that the conversions read. Until the
// display layer sets a mode it is 0 x 0; the conversions then take 1 x 1.
void SCRSCALEsetDisplaySize(int32_t width, int32_t height);
