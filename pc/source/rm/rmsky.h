// The sky behind the stadium: a panorama of 1024 x 256 pixels cut into four
// 256 x 256 dynamic textures. With a hardware driver it is drawn as eight
// textured bands around the horizon (the four textures twice), drifting
// slowly with time, over a flat background quad in the sky colour; with a
// small texture memory only the flat background is drawn. With the software
// driver the area above the horizon is filled row by row. Skies are chosen
// by a two-digit number: data\be\sky\skNN.fsh, shape 0 the panorama, shape 1
// three ARGB colours (sky, second gradient, the bands' lower colour).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct DynTexture;
struct Shape;

void Sky_load(int number);
void Sky_select(int number);
void Sky_free();
void Sky_draw();
uint32_t Sky_getColour();
void Sky_setColours(uint32_t top, uint32_t middle, uint32_t bottom);
void Sky_setGradient(uint32_t first, uint32_t second, uint32_t third);
void Sky_prepareTextures();

// Checks a sky file's bank: a 1024-pixel-wide unpacked 32-bit panorama and
// three 32-bit colours; false (reported naming file) otherwise.
bool Sky_readBank(const void *data, size_t size, const char *file, const Shape **image, uint32_t colours[3]);
// The file of a sky number.
std::string Sky_fileName(int number);
// Folds an angle into 0..pi.
float Sky_wrapAngle(float angle);
// The drift angle (radians) and the sky's colours (tests).
float Sky_drift();
uint32_t Sky_colour(int which); // 0 sky, 1..3 tint top, middle, bottom, 4..6 gradient
DynTexture *Sky_texture(int index);
// Fills rows y0 .. lastRow - 1 from x0 for width pixels with a gradient
// from colour a over gradientRows rows towards b, in the locked page's
// pixel format (8-bit: the palette index).
void Sky_fillRows(int x0, int y0, int width, int gradientRows, int lastRow, uint32_t a, uint32_t b);
