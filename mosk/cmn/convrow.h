// Pixel row converters, single-colour packers and the blends of one
// premultiplied colour into a 16-bit pixel.
//
// ARGB colours are 32-bit words, alpha on top and blue lowest. 5-6-5: red
// 11-15, green 5-10, blue 0-4; 5-5-5 and 1-5-5-5: red 10-14, green 5-9, blue
// 0-4, bit 15 alpha; 4-4-4-4: alpha 12-15, red 8-11, green 4-7, blue 0-3;
// 3-byte pixels are blue, green, red in memory; 4-bit pixels go two a byte,
// the even one in the low nibble. The keyed converters keep the colour key,
// the 16-bit value 0, distinct: an opaque black becomes 1.
#pragma once
#include <cstdint>

using ConvRowFn = void (*)(void *dst, const void *src, int count);

// The current 32-bit colour table read by the 8-bit to 24/32-bit
// converters (the library palette unless a conversion sets one).
extern const uint32_t *CONV_clut32;
// The shared colour table: 16-bit entries read by the 4/8-bit to 16-bit
// converters; conversions put converted palettes here.
extern uint16_t CONV_shared[512];

void CONV_copy4(void *dst, const void *src, int count);
void CONV_copy8(void *dst, const void *src, int count);
void CONV_copy16(void *dst, const void *src, int count);
void CONV_copy24(void *dst, const void *src, int count);
void CONV_copy32(void *dst, const void *src, int count);
void CONV_4to8(void *dst, const void *src, int count);
void CONV_8to4(void *dst, const void *src, int count);
void CONV_4to16pal(void *dst, const void *src, int count);
void CONV_8to16pal(void *dst, const void *src, int count);
void CONV_8to24pal(void *dst, const void *src, int count);
void CONV_8to32pal(void *dst, const void *src, int count);
void CONV_565to8(void *dst, const void *src, int count);
void CONV_565to555(void *dst, const void *src, int count);
void CONV_565to1555key(void *dst, const void *src, int count);
void CONV_555to565(void *dst, const void *src, int count);
void CONV_swap555(void *dst, const void *src, int count);
void CONV_565to24(void *dst, const void *src, int count);
void CONV_565to8888key(void *dst, const void *src, int count);
void CONV_555to8888key(void *dst, const void *src, int count);
void CONV_565to4444key(void *dst, const void *src, int count);
void CONV_565ato8888(void *dst, const void *src, int count);
void CONV_555ato8888(void *dst, const void *src, int count);
void CONV_low16of32(void *dst, const void *src, int count);
void CONV_24to8888(void *dst, const void *src, int count);
void CONV_rgbto8888(void *dst, const void *src, int count);
void CONV_8888to565(void *dst, const void *src, int count);
void CONV_8888to565key(void *dst, const void *src, int count);
void CONV_8888to1555(void *dst, const void *src, int count);
void CONV_8888to1555key(void *dst, const void *src, int count);
void CONV_8888to565a(void *dst, const void *src, int count);
void CONV_8888to4444(void *dst, const void *src, int count);
void CONV_8888to24(void *dst, const void *src, int count);
void CONV_4444to8888(void *dst, const void *src, int count);

uint32_t PIXEL_8888to565(uint32_t colour);
uint32_t PIXEL_8888to1555(uint32_t colour);
// The inverse map's entry when one is built, else the nearest colour of the
// library palette.
uint32_t PIXEL_8888toindex(uint32_t colour);

// Blends a premultiplied colour into the 16-bit pixel at p; returns p + 2.
// Alpha below 0x10 leaves the pixel, 0xFC and more replaces it.
uint8_t *PIXEL_blend565(uint8_t *p, uint32_t colour);       // colour: 5-6-5 below, alpha on top
uint8_t *PIXEL_blend8888to565(uint8_t *p, uint32_t colour);
uint8_t *PIXEL_blend8888to1555(uint8_t *p, uint32_t colour);
