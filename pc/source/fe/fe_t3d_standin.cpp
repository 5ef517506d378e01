// Stand-in until the 3D engine lands: see the header.
#include "pc/source/fe/fe_t3d_standin.h"

#include "mosk/pc/dyntexture.h"
#include "mosk/pc/palette.h"
#include "mosk/pc/ploxen.h"

#include <cstring>

namespace {
uint8_t shade[256];
}

// --- group: 8-bit game palette ---
const uint8_t *Pal8_getTable()
{
  SHAPE_getblendtable(shade);
  return shade;
}

const uint8_t *Pal8_getInverseTable() { return PALETTE_inverse; }

int Pal8_nearestIndex(uint32_t colour)
{
  const uint32_t a = colour >> 24;
  if (a < 0x40)
    return 255;
  if (a < 0xC0)
    return 254;
  if (PALETTE_inverse)
    return PALETTE_inverse[(colour >> 19 & 31) << 10 | (colour >> 11 & 31) << 5 | (colour >> 3 & 31)];
  return PALETTE_nearest(nullptr, colour);
}

void Pal8_copyPalette(uint32_t *destination) { std::memcpy(destination, PALETTE_library, sizeof PALETTE_library); }

uint32_t Pal8_getRemap(int index) { return PALETTE_library[index & 255]; }

// --- group: render detail ---
int Render_detailFirstSetting() { return 0; }

// --- group: render states and textures ---
namespace {
uintptr_t current_texture = 0;
int setstate(int state, int value)
{
  return PLOXEN_entries.setstate ? int(PLOXEN_entries.setstate(state, value)) : 0;
}
} // namespace

int T3D_setBlendMode(int mode) { return setstate(10, mode); }
int T3D_setRenderState2(int value) { return setstate(2, value); }
int T3D_setRenderState7(int value) { return setstate(7, value); }
int T3D_setRenderState13(int value) { return setstate(13, value); }
int T3D_setRenderState56(int value) { return setstate(56, value); }

void T3D_setTexture(uintptr_t texture)
{
  if (texture == current_texture)
    return;
  current_texture = texture;
  DTEX_select(texture);
}
