// The library palette: 256 ARGB entries (0xAARRGGBB) for 8-bit pictures and
// displays, the usable-colour mask that keeps colour matching off indices 254
// and 255, the inverse colour map (15-bit colour to nearest usable index),
// the shade table, and the palette format conversions. Main thread only.
#pragma once
#include <cstdint>

struct DisplayContext;

extern uint32_t PALETTE_library[256];
extern const uint8_t PALETTE_usable[256];
// The current inverse map (32768 bytes), null until one is built.
extern uint8_t *PALETTE_inverse;

void PALETTE_set24(int index, int count, const uint8_t *triples);
void PALETTE_set32(int index, int count, const uint32_t *entries);
void PALETTE_setvga(int index, int count, const uint8_t *triples);
uint8_t *PALETTE_get24(int index, int count, uint8_t *buffer);
void PALETTE_get32(int index, int count, uint32_t *buffer);
void PALETTE_setrange(DisplayContext *context, int index, int count);
void getvgapalette();

int PALETTE_buildinverse();
void PALETTE_freeinverse();
// New inverse maps for 256 given colours; the caller frees them (MEM_free).
uint8_t *PALETTE_makeinverse(const uint32_t *entries);
uint8_t *PALETTE_makeinverse6(const uint8_t *triples);
uint8_t *PALETTE_makeinverse8(const uint8_t *triples);
// The incremental inverse-map builder over a 32 x 32 x 32 cube (bits 5).
void INVCMAP_build(int count, const uint32_t *colours, int bits, uint32_t *distances, uint8_t *map);

// The shade table (palette index to a darker index).
void SHAPE_setblendtable(const uint8_t *table);
void SHAPE_getblendtable(uint8_t *buffer);
void SHAPE_setblendrange(int offset, int count, const uint8_t *source);

// Conversions of count colours: 6-bit and 8-bit RGB triples, 32-bit entries.
void PALETTE_6to8(uint8_t *dst, const uint8_t *src, int count);
void PALETTE_6to32(uint32_t *dst, const uint8_t *src, int count);
void PALETTE_8to6(uint8_t *dst, const uint8_t *src, int count);
void PALETTE_8to32(uint32_t *dst, const uint8_t *src, int count);
void PALETTE_32to6(uint8_t *dst, const uint32_t *src, int count);
void PALETTE_32to8(uint8_t *dst, const uint32_t *src, int count);

// Index 0..255 of the usable entry nearest to colour (null: the library
// palette); the lowest index wins ties; 0 when none is usable.
int PALETTE_nearest(const uint32_t *palette, uint32_t colour);
// Tests: the palette to black, no inverse map, shade table identity.
void PALETTE_reset();
