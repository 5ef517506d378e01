// Kit, body and face texture rules; see the header.
#include "pc/source/rm/rmkittex.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Turns a texture part, variant and texture level into the four-character names that find its
// source image and slot, and mixes skin and kit colours into palettes. This table drives the
// naming: a part's variantKind decides whether person, kit kind, skin tone or side picks the
// variant, and the name functions then rewrite the last character for the level. Palette blending
// works in place on the destination table, copying skin entries first and then ramping from them
// towards colours already there. No state is kept between calls.
const KitPart kParts[KIT_PARTS] = {
    {"shf0", 61, 11, 8, 0, 6},  {"shf2", 61, 11, 8, 1, 1},  {"shb0", 61, 23, 0, 2, 6},  {"shb2", 61, 11, 8, 1, 1},
    {"ssl0", 61, 3, 6, 5, 7},   {"ssr0", 61, 3, 6, 6, 7},   {"slg0", 62, 3, 7, 12, 7},  {"arg0", 62, 3, 7, 13, 7},
    {"sho0", 61, 10, 2, 7, 6},  {"soc0", 61, 10, 2, 8, 6},  {"boo0", 66, 10, 2, 9, 6},  {"boo2", 66, 10, 2, 10, 1},
    {"leg0", 66, 8, 3, 11, 6},  {"leg2", 61, 11, 8, 16, 1}, {"arm0", 66, 4, 4, 11, 7},  {"hdc0", 66, 4, 4, 11, 6},
    {"hdo0", 66, 4, 4, 11, 6},  {"hai0", 66, 23, 0, 15, 6}, {"f000", 68, 23, 0, 11, 4}, {"hea0", 66, 23, 0, 15, 1},
    {"mou0", 66, 1, 5, 14, 4},  {"crd0", 66, 1, 5, 17, 6},  {"crd1", 66, 1, 5, 18, 6},  {"hdg0", 66, 1, 5, 19, 6}};

// Hair images by hair colour 0..5.
const char kHairNames[6][5] = {"haba", "hafa", "hasa", "hawa", "haca", "hada"};

// Also the stride between entries. A type with no colour-table entry size is measured by its pixel
// depth instead, so 24 bits give 3.
int entryBytes(const Shape *s)
{
  const int b = SHAPE_clutentrybytes(s->type);
  return b ? b : SHAPE_depth(s->type) / 8;
}

uint8_t *entryAt(Shape *s, int e)
{
  return e >= 0 && e < s->width ? SHAPE_pixels(s) + size_t(e) * size_t(entryBytes(s)) : nullptr;
}
const uint8_t *entryAt(const Shape *s, int e) { return entryAt(const_cast<Shape *>(s), e); }

// Writes three bytes only, so the fourth byte of a 4-byte destination entry keeps its value.
void copyEntry(uint8_t *d, const uint8_t *s, bool swap)
{
  d[0] = swap ? s[2] : s[0];
  d[1] = s[1];
  d[2] = swap ? s[0] : s[2];
}

const Shape *findPalette(const ShapeBank *bank, const char *name)
{
  return bank ? SHAPE_bankfind(bank, name) : nullptr;
}

} // namespace

const KitPart &RenderPlayers_part(int part) { return kParts[std::clamp(part, 0, KIT_PARTS - 1)]; }

int RenderPlayers_textureLevel(int lod) { return lod <= 1 ? 0 : lod == 2 ? 1 : 2; }

// Kinds 0 and 2 spread over four skin tones, the others take one variant each. Kind 2 with tone 3
// gives 3 + 5 = 8, which RenderPlayers_kitBank places in bank 63; the two functions share these
// boundaries and must change together.
int RenderPlayers_kitVariant(int kitKind, int skinTone)
{
  skinTone = std::clamp(skinTone, 0, 3);
  switch (kitKind) {
  case 0: return skinTone;
  case 1: return 4;
  case 2: return skinTone + 5;
  case 3: return 9;
  default: return 10;
  }
}

int RenderPlayers_kitBank(int variant)
{
  if (variant <= 3)
    return 61;
  if (variant == 4)
    return 62;
  if (variant <= 8)
    return 63;
  return variant == 9 ? 64 : 65;
}

// Kinds 5 and 8 fall to the default 0. Parts of kind 8 have 11 variants, the range that
// RenderPlayers_kitVariant yields.
int RenderPlayers_partVariant(int part, int person, int kitKind, int skinTone, int side)
{
  switch (RenderPlayers_part(part).variantKind) {
  case 0: return std::clamp(person, 0, 22);
  case 1:
  case 2: return std::clamp(kitKind, 0, 4);
  case 3:
  case 4: return std::clamp(skinTone, 0, 3);
  case 6:
  case 7: return std::clamp(side, 0, 2);
  default: return 0;
  }
}

// A set wear bit moves the variant into the second half of the part's range: kit kind 3 on part 8
// becomes 8 of 10, skin tone 2 on part 12 becomes 6 of 8.
int RenderPlayers_wearVariant(int part, int kitKind, int skinTone, int wearBits)
{
  kitKind = std::clamp(kitKind, 0, 4);
  skinTone = std::clamp(skinTone, 0, 3);
  switch (part) {
  case 8: return wearBits & 8 ? kitKind + 5 : kitKind;
  case 9: return wearBits & 2 ? kitKind + 5 : kitKind;
  case 10: return wearBits & 1 ? kitKind + 5 : kitKind;
  case 12: return wearBits & 4 ? skinTone + 4 : skinTone;
  default: return RenderPlayers_partVariant(part, 0, kitKind, skinTone, 0);
  }
}

void RenderPlayers_partShapeName(int part, int variant, int level, char *out)
{
  level = std::clamp(level, 0, KIT_TEXTURE_LEVELS - 1);
  char name[5];
  std::memcpy(name, RenderPlayers_part(part).name, 4);
  name[4] = 0;
  switch (part) {
  case 8: std::memcpy(name, variant < 5 ? "sho0" : "shm0", 4); break;
  case 9: std::memcpy(name, variant < 5 ? "soc0" : "som0", 4); break;
  case 10: std::memcpy(name, level == 0 ? "boo2" : variant < 4 ? "boo0" : "bom0", 4); break;
  case 12: std::memcpy(name, variant < 4 ? "leg0" : "lem0", 4); break;
  // A colour outside 0..5 uses entry 1. The fourth letter is replaced below, so "hafa" becomes
  // "haf1" at level 1.
  case 17: std::memcpy(name, kHairNames[variant >= 0 && variant <= 5 ? variant : 1], 4); break;
  // Above level 0 the variant is a person: 4 gives HM04, 15 gives AW04 and 22 gives RF00.
  // Returning here keeps the level digit from overwriting the last character.
  case 18:
    if (level == 0)
      std::snprintf(out, 5, "hea2");
    else if (variant <= 10)
      std::snprintf(out, 5, "HM%.2d", std::max(variant, 0));
    else if (variant <= 21)
      std::snprintf(out, 5, "AW%.2d", variant - 11);
    else
      std::snprintf(out, 5, "RF00");
    return;
  // The last digit tells these two parts apart, so it must survive.
  case 21:
  case 22: std::snprintf(out, 5, "%s", name); return;
  default: break;
  }
  name[3] = char('2' - level);
  std::snprintf(out, 5, "%s", name);
}

void RenderPlayers_partSlotName(int part, int level, char *out)
{
  level = std::clamp(level, 0, KIT_TEXTURE_LEVELS - 1);
  char name[5];
  std::memcpy(name, RenderPlayers_part(part).name, 4);
  name[4] = 0;
  if (part == 2 && level == 0)
    std::memcpy(name, "shb1", 4);
  else if (part != 18 && part != 21 && part != 22)
    name[3] = char('2' - level);
  std::snprintf(out, 5, "%s", name);
}

void Palette_copyEntries(Shape *dst, int first, const Shape *src, int srcFirst, int count)
{
  if (!dst || !src)
    return;
  const bool swap = entryBytes(src) == 4;
  for (int i = 0; i < count; i++) {
    uint8_t *d = entryAt(dst, first + i);
    const uint8_t *s = entryAt(src, srcFirst + i);
    if (d && s)
      copyEntry(d, s, swap);
  }
}

// With 10 steps and a count of 8, a ramp from 100 to 200 writes 110 to 180 and stops short of the
// target. A count above steps would run past it and could wrap in the byte.
void Palette_ramp(Shape *dst, int first, int count, int steps, const Shape *src, int from, int to)
{
  if (!dst || !src || steps <= 0)
    return;
  // These point into the live table, so when dst is also src, neither end may lie among the
  // entries being written.
  const uint8_t *a = entryAt(src, from), *b = entryAt(src, to);
  if (!a || !b)
    return;
  for (int i = 1; i <= count; i++) {
    uint8_t *d = entryAt(dst, first + i - 1);
    if (!d)
      continue;
    for (int c = 0; c < 3; c++)
      d[c] = uint8_t(a[c] + (int(b[c]) - int(a[c])) * i / steps);
  }
}

void RenderPlayers_skinPalette(int kind, int n, Shape *dst, const ShapeBank *skins, const ShapeBank *kit)
{
  char name[8];
  std::snprintf(name, sizeof name, "skp%d", std::clamp(n, 0, 3));
  const Shape *skin = findPalette(skins, name);
  switch (kind) {
  case 1:
    Palette_copyEntries(dst, 0, skin, 0, 16);
    // Starts from the skin entry 8 just copied, so the copy must come first. Entry 30 must already
    // hold its colour; entries 16..23 are written.
    Palette_ramp(dst, 16, 8, 10, dst, 8, 30);
    break;
  case 2:
    // Skin entries 6..9 land in 0..3, so the ramp from entry 2 again starts at skin entry 8.
    Palette_copyEntries(dst, 0, skin, 6, 4);
    Palette_ramp(dst, 4, 6, 8, dst, 2, 10);
    break;
  case 3: Palette_copyEntries(dst, 0, findPalette(kit, "bop0"), 0, 8); break;
  case 4:
  case 5: Palette_copyEntries(dst, 0, skin, 10, 1); break;
  default: break;
  }
}
