// Conversion between screen pixels and the virtual 928 x 768 space in which
// every front-end position is given, whatever the display mode. The size of
// the current mode is the one the display layer keeps (the display set-up
// records it with every mode it sets).
#pragma once
#include <cstdint>

void SCRSCALEtoVirtual(int32_t *x, int32_t *y);
void SCRSCALEtoScreen(int32_t *x, int32_t *y);
