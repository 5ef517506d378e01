// Stand-in until the 3D engine lands: the 8-bit game palette calls the front
// end uses, over the library's own palette state (the display palette, its
// inverse map and the shade table), so that the real module replaces this
// group whole. Main thread only.
#pragma once
#include <cstdint>

// --- group: 8-bit game palette (replaced by the 3D engine's palette module) ---
// The shade table (256 palette indices).
const uint8_t *Pal8_getTable();
// The display's inverse colour table (RGB 5:5:5 -> index), null when absent.
const uint8_t *Pal8_getInverseTable();
// Alpha below 0x40 gives 255 (transparent), below 0xC0 254 (translucent),
// else the nearest entry among 0..253.
int Pal8_nearestIndex(uint32_t colour);
// Copies the 256 ARGB entries (1024 bytes).
void Pal8_copyPalette(uint32_t *destination);
// The palette colour of an index.
uint32_t Pal8_getRemap(int index);

// --- group: render detail (replaced by the 3D engine's detail settings) ---
// The render-detail block's first setting (the 8-bit back-end fill reads it).
int Render_detailFirstSetting();

// --- group: render states and textures (replaced by the 3D engine's cached
// state setters): each passes its value to the rasterizer driver ---
int T3D_setBlendMode(int mode); // 0 opaque, 1 tint, 2 per-pixel alpha
int T3D_setRenderState2(int value);
int T3D_setRenderState7(int value);
int T3D_setRenderState13(int value);
int T3D_setRenderState56(int value);
// Selects a texture (a dynamic texture's handle, 0 none) when it differs from
// the current one.
void T3D_setTexture(uintptr_t texture);
