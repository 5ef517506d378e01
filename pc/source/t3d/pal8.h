// The 8-bit game palette of the software driver's 8-bit display: colours of
// the textures put into slots collected into a weighted histogram, fixed
// colours reserved at its start, the rest chosen by Wu's quantiser; nearest
// colour lookups, remaps, the HSV shade table and the weather-tint hooks
// (no tint is ever selected in a match, so they change nothing).
#pragma once
#include <cstdint>

#include "mosk/cmn/shape.h"

enum { PAL8_TRANSPARENT = 255, PAL8_TRANSLUCENT = 254 };

struct GamePalette {
  int32_t built;
  uint32_t colours[256];
  uint8_t shade[256];
  void *spare;
  int32_t reserved;
};

void Pal8_init();
void Pal8_close();
int Pal8_isBuilt();
// Whether the palette is in use: the software driver on an 8-bit display.
int Pal8_inUse();
int Pal8_addColours(int n, const uint32_t *colours);
void Pal8_addShapeColours(Shape *shape, int weight);
void Pal8_addBankColours(const ShapeBank *bank);
void Pal8_build();
void Pal8_activate();
void Pal8_copyPalette(uint32_t *out);
uint32_t Pal8_getColour(int index);
int Pal8_nearestIndex(uint32_t argb);
const uint8_t *Pal8_getInverseTable();
const uint8_t *Pal8_getShadeTable();
const uint8_t *Pal8_shapeRemap(Shape *shape);
void Pal8_remapPalette(const uint8_t *colours, int entryBytes, uint8_t *out);
void Pal8_buildShadeTable(float factor, float cap, uint8_t *out);
void Pal8_setShadeTable(const uint8_t *table);
void Pal8_clearShade();
const GamePalette &Pal8_palette();

void Colour_rgbToHsv(int r, int g, int b, int *h, int *s, int *v);
void Colour_hsvToRgb(int h, int s, int v, int *r, int *g, int *b);

void Tint_select();
int Tint_get();
uint32_t Tint_apply(uint32_t argb);
void Tint_applyFloat(float *red, float *green, float *blue);

// The names the front end's display objects use: the shade table and the
// colour of a palette index.
const uint8_t *Pal8_getTable();
uint32_t Pal8_getRemap(int index);
