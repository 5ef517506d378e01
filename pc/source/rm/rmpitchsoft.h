// The software driver's pitch: painted straight into the locked 8-bit back
// page, row by row from the horizon down to the bottom of the view, as a
// perspective-correct floor. Each row's two ends are met with the ground
// and the texture is stepped linearly along the row; one 128 x 128 grass
// texture with its smaller versions tiles the ground, and rows far from the
// camera sample a smaller version at half the horizontal resolution.
#pragma once
#include <cstdint>

enum { PITCHSOFT_STRIDE = 256, PITCHSOFT_ROWS = 128 };

// Bands of rows, nearest the horizon first.
enum { PITCHSOFT_LEVEL2, PITCHSOFT_LEVEL1, PITCHSOFT_PACKED, PITCHSOFT_FULL, PITCHSOFT_BANDS };

struct PitchScanline {
  int32_t a, b, c, d; // full rows: Z, X, dZ, dX (16.16 texels); packed rows: b = P, d = S
  int32_t band;
};

// From the pitch set-up with the software driver: the blocks, the grass
// image "gmn0" as the texture source and the 16 lit pitch colours.
void PitchSoft_setup();
void PitchSoft_close();
void PitchSoft_draw();
// Pitch mode 2, never chosen: draws nothing.
void PitchSoft_drawRemapped();

// The frame's rows for a view (top, left, width, height) and horizon, into
// an 8-bit page of the given pitch whose first byte is screen (0, 0).
// Returns the rows drawn.
int PitchSoft_drawRows(int horizon, int top, int left, int width, int height, uint8_t *page, int pitch);
// The texture block (256 x 128) once built, the palette base and the
// records of the last frame (indexed by screen row).
const uint8_t *PitchSoft_texture();
int PitchSoft_base();
const PitchScanline *PitchSoft_record(int row);
// The band of a row from its largest step, and whether the nearest row
// sends every row to full precision.
int PitchSoft_band(int32_t step);
