// The naming and palette rules of the player models' kit, body and face
// textures: the 24 texture parts every model material refers to, the names
// of their source images and slots by variant and texture level, the shirt
// variant and kit bank of a person, wear variants, and the palette copies
// and ramps that blend kit colours with skin tones.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mosk/cmn/shape.h"

enum { KIT_PARTS = 24, KIT_TEXTURE_LEVELS = 3 };

struct KitPart {
  char name[8];
  int32_t bank;       // match resource list entry
  int16_t variants;
  int16_t variantKind;
  int16_t paletteGroup;
  int16_t levelMask;  // bit t: the part exists at texture level t
};
const KitPart &RenderPlayers_part(int part);

// Texture level (0..2) of a level of detail (0..4).
int RenderPlayers_textureLevel(int lod);
// Shirt variant 0..10 of a kit kind (0..4) and skin tone (held to 0..3).
int RenderPlayers_kitVariant(int kitKind, int skinTone);
// The kit bank (resource entry 61..65) of a shirt variant.
int RenderPlayers_kitBank(int variant);
// A part's variant by its variant kind for a person (0..22) of a kit kind,
// skin tone and side.
int RenderPlayers_partVariant(int part, int person, int kitKind, int skinTone, int side);
// The variant of a wear slot (shorts 8, socks 9, boots 10, legs 12) with the
// person's wear bits: muddy variants past the clean ones.
int RenderPlayers_wearVariant(int part, int kitKind, int skinTone, int wearBits);
// Source shape and slot names (at least 5 bytes).
void RenderPlayers_partShapeName(int part, int variant, int level, char *out);
void RenderPlayers_partSlotName(int part, int level, char *out);

// Palette shapes are 256 x 1 colour tables of 24-bit (3-byte) or 32-bit
// (4-byte) entries; a 32-bit source has its first and third bytes exchanged
// on copy. Entries outside either table are left alone.
void Palette_copyEntries(Shape *dst, int first, const Shape *src, int srcFirst, int count);
// Entries first .. first + count - 1 = from + (to - from) x i / steps, i = 1..count.
void Palette_ramp(Shape *dst, int first, int count, int steps, const Shape *src, int from, int to);
// The skin blends of palettes: kind 1 hair and head, 2 shirt fronts, 3
// boots (from the side's outfield kit bank's "bop0"), 4 and 5 low shirts and
// legs; skins is the skin and hair palette bank, kit the outfield kit bank.
void RenderPlayers_skinPalette(int kind, int n, Shape *dst, const ShapeBank *skins, const ShapeBank *kit);
