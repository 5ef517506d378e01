// The players' kit textures in a match; see the header.
#include "pc/source/rm/rmkitbind.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mosk/cmn/mem.h"
#include "mosk/pc/file.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/rm/rmface.h"
#include "pc/source/rm/rmfile.h"
#include "pc/source/rm/rmkittex.h"
#include "pc/source/rm/rmrecords.h"
#include "pc/source/rm/rmshirt.h"
#include "pc/source/rm/rmviewer.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dpose.h"
#include "pc/source/t3d/tm.h"

namespace {

// The second dimension of kb.slot. buildSlots caps its variant count to this number and
// RenderPlayers_slot rejects anything from it upwards, so raising a part's variants past 23 needs
// this constant raised too.
constexpr int kVariants = 23;
constexpr int kPeople = RENDER_RECORDS;
// Palette shapes per group (15: one per person).
constexpr int kGroupCount[KIT_PALETTE_GROUPS] = {11, 11, 5, 0, 0, 3, 3, 5, 5, 5, 5, 4, 3, 3, 1, 23, 11, 1, 1, 1};

// Both shapes come from overlay() and are owned by kb until RenderPlayers_freeBackShapes releases
// them.
struct BackShapes {
  Shape *number = nullptr, *name = nullptr;
};

// All state shared by the functions below. A reset leaves the slot tables at 0, which is a usable
// slot number and not the -1 for none, so the tables mean nothing until ready is set and
// buildSlots has run.
struct KitBind {
  bool ready = false;
  // Indexed by entry minus KIT_BANK_FIRST. Element 0 stays null because entry 60 is the layout,
  // not a shape bank.
  const ShapeBank *bank[KIT_BANK_LAST - KIT_BANK_FIRST + 1] = {};
  // The slot claimed for each part, variant and level, with -1 where the part has no texture at
  // that level.
  int16_t slot[KIT_PARTS][kVariants][KIT_TEXTURE_LEVELS];
  Shape *palette[KIT_PALETTE_GROUPS][kPeople] = {};
  BackShapes back[kPeople][2]; // texture levels 1 and 2
  // The slot each person wears per part and level. chooseSlots fills it, composeKit and applyWear
  // override parts of it, and bindMaterials reads it.
  int16_t use[kPeople][KIT_PARTS][KIT_TEXTURE_LEVELS];
  bool missingReported[KIT_BANK_LAST - KIT_BANK_FIRST + 1] = {};
};
KitBind kb;
// Whether this match's faces were composed (entry 68 then names them).
bool facesBuilt = false;

// Gives nullptr both for an entry outside the table and for a bank that was not loaded, so callers
// need only one test.
const ShapeBank *bankOf(int entry)
{
  return entry >= KIT_BANK_FIRST && entry <= KIT_BANK_LAST ? kb.bank[entry - KIT_BANK_FIRST] : nullptr;
}

// A palette shape: an 8-bit 1 x 1 image whose colour table (256 24-bit
// entries) follows it, as the page fill reads a slot's palette.
Shape *newPalette()
{
  // The 16-byte image header and its single pixel are padded to 32 bytes, then come a 16-byte
  // table header and 256 x 3 = 768 bytes of colours, 816 bytes in all. The zero fill makes the
  // palette black until it is loaded.
  auto *p = static_cast<uint8_t *>(std::calloc(1, 32 + 16 + 768));
  if (!p)
    return nullptr;
  auto *s = reinterpret_cast<Shape *>(p);
  s->type = SHAPE_TYPE_8BIT;
  s->width = s->height = 1;
  // Links the image to the table 32 bytes on. clutOf relies on the same offset, so the two must
  // change together.
  SHAPE_setnext(s, 32);
  auto *c = reinterpret_cast<Shape *>(p + 32);
  c->type = 36;
  c->width = 256;
  c->height = 1;
  return s;
}
// Valid only for shapes made by newPalette, because the offset is fixed rather than read from the
// shape.
Shape *clutOf(Shape *palette) { return palette ? reinterpret_cast<Shape *>(reinterpret_cast<uint8_t *>(palette) + 32) : nullptr; }

// The colour table a source shape carries (itself for a bare table).
const Shape *sourceTable(Shape *s)
{
  if (!s)
    return nullptr;
  if (SHAPE_isclut(s->type))
    return s;
  return SHAPE_clut(s);
}

// A 16-byte header followed by two bytes a pixel, zero filled. The caller owns the block and gets
// nullptr when memory runs out.
Shape *overlay(int w, int h)
{
  auto *p = static_cast<uint8_t *>(std::calloc(1, 16 + size_t(w) * size_t(h) * 2));
  if (!p)
    return nullptr;
  auto *s = reinterpret_cast<Shape *>(p);
  s->type = SHAPE_TYPE_1555;
  s->width = int16_t(w);
  s->height = int16_t(h);
  return s;
}

// The bank of a registry entry (part, variant) by the variant kind.
int registryBank(int part, int v)
{
  const KitPart &p = RenderPlayers_part(part);
  switch (p.variantKind) {
  // Variants 0, 1 and 2 give banks 61, 63 and 65.
  case 6: return v == 0 ? 61 : v == 1 ? 63 : 65;
  case 7: return v == 0 ? 62 : 64;
  case 1:
    if (p.bank == 61)
      return 61 + v;
    break;
  case 2:
    if (part == 12)
      return 66;
    // Variants run in cycles of five kits. Variant 8 gives 8 % 5 = 3 and so bank 64, but for part
    // 9 the 3 drops to 2 and the bank is 63.
    if (p.bank == 61) {
      int w = v % 5;
      if (part == 9 && (w == 1 || w == 3))
        w--; // goalkeepers take the outfield socks
      return 61 + w;
    }
    break;
  default: break;
  }
  return p.bank;
}

// Maps a variant to its index within the part's palette group, where several variants can share
// one palette. For kind 3, variant 6 gives 6 - 4 = 2; for kind 2, variant 7 gives 7 - 5 = 2. Kind
// 0 ignores the variant and uses the person's kit, clamped to the five there are.
int paletteIndex(int part, int v, int person)
{
  const KitPart &p = RenderPlayers_part(part);
  switch (p.variantKind) {
  case 0: return std::clamp(RenderPlayers_record(person)->kitKind, 0, 4);
  case 3: return v > 3 ? v - 4 : v;
  case 2: return v > 4 ? v - 5 : v;
  case 8: return 0;
  default: return v;
  }
}

// The first record of either team. Side 2 is excluded because its index 0 is not a goalkeeper.
bool keeper(const PlayerRenderRecord &r) { return r.indexInSide == 0 && r.side != 2; }

// The 16-bit pages read pure black as clear: the darkest shades of a
// palette are lifted to the darkest colour a page keeps.
void liftBlack(Shape *palette)
{
  Shape *c = clutOf(palette);
  if (!c)
    return;
  // The limits 8, 4 and 8 are the values below which a channel becomes zero when cut to 5, 6 and 5
  // bits. Entry (3, 2, 5) becomes (8, 8, 8), while (0, 0, 9) is left alone because its blue
  // survives. A lifted entry no longer meets the test, so repeated calls change nothing more.
  uint8_t *e = SHAPE_pixels(c);
  for (int i = 0; i < 256; i++, e += 3)
    if (e[0] < 8 && e[1] < 4 && e[2] < 8) {
      e[0] = std::max<uint8_t>(e[0], 8);
      e[1] = std::max<uint8_t>(e[1], 8);
      e[2] = std::max<uint8_t>(e[2], 8);
    }
}

// Does nothing without a slot or an image, so the layer then keeps what it had; callers that want
// it empty must clear it themselves. The palette is changed in place, which also affects others
// sharing that shape. The 16-bit overlays pass no palette.
void attach(int slot, int layer, Shape *image, Shape *palette, int x = 0, int y = 0)
{
  if (slot >= 0 && image) {
    if (palette)
      liftBlack(palette);
    TM_setSlotShape(slot, layer, image, palette, x, y, 0, 0);
  }
}

} // namespace

Shape *RenderPlayers_paletteShape(int group, int index)
{
  // The limit is the group's own count, not the array's width.
  if (group < 0 || group >= KIT_PALETTE_GROUPS || index < 0 || index >= kGroupCount[group])
    return nullptr;
  return kb.palette[group][index];
}

Shape *RenderPlayers_findShape(int entry, const char *name)
{
  const ShapeBank *b = bankOf(entry);
  if (!b)
    return nullptr;
  Shape *s = SHAPE_bankfind(b, name);
  // The index is in range here, since bankOf returned a bank only for an entry inside the table.
  if (!s && !kb.missingReported[entry - KIT_BANK_FIRST]) {
    // One message a bank: the parts it lacks stay untextured.
    kb.missingReported[entry - KIT_BANK_FIRST] = true;
    std::fprintf(stderr, "players: kit bank %s lacks shape %s; those parts stay untextured\n",
                 RenderFile_name(entry), name);
  }
  return s;
}

// Part, variant and level serve only to name the source shape; its whole 256-colour table replaces
// that of dst, including any skin colours blended in before.
void RenderPlayers_loadPartPalette(Shape *dst, int entry, int part, int variant, int level)
{
  char name[8];
  RenderPlayers_partShapeName(part, variant, level, name);
  Palette_copyEntries(clutOf(dst), 0, sourceTable(RenderPlayers_findShape(entry, name)), 0, 256);
}

// The ready test matters because a reset table holds zeros, which would otherwise pass for slot 0.
int RenderPlayers_slot(int part, int variant, int level)
{
  if (!kb.ready || part < 0 || part >= KIT_PARTS || variant < 0 || variant >= kVariants || level < 0 || level > 2)
    return -1;
  return kb.slot[part][variant][level];
}

// Overwrites the pointers without freeing them, so the old shapes must be released first, as
// prepareTextures does through freeTextures.
void RenderPlayers_createPaletteShapes()
{
  for (int g = 0; g < KIT_PALETTE_GROUPS; g++)
    for (int i = 0; i < kGroupCount[g]; i++)
      kb.palette[g][i] = newPalette();
}

// Walks the full array, including entries beyond a group's count; those are null and freeing them
// is harmless. Clearing each pointer allows a second call.
void RenderPlayers_freePaletteShapes()
{
  for (auto &group : kb.palette)
    for (Shape *&p : group) {
      std::free(p);
      p = nullptr;
    }
}

void RenderPlayers_createBackShapes()
{
  // Only levels 1 and 2 have overlays, stored at t - 1. Level 0 borrows the level 1 shirt back in
  // composeKit.
  for (int person = 0; person < kPeople; person++)
    for (int t = 1; t <= 2; t++) {
      const ShirtBackLevel &l = ShirtBack_level(t);
      kb.back[person][t - 1].number = overlay(l.numberW, l.numberH);
      kb.back[person][t - 1].name = overlay(l.nameW, l.nameH);
    }
}

void RenderPlayers_freeBackShapes()
{
  for (auto &person : kb.back)
    for (BackShapes &b : person) {
      std::free(b.number);
      std::free(b.name);
      b = BackShapes{};
    }
}

// Loads default palettes from the banks now in kb.bank, so those pointers must be set first. The
// kit and hair palettes are later replaced person by person in composeKit.
void RenderPlayers_bindTextures(int skipReferee)
{
  const ShapeBank *skins = bankOf(67);
  for (int k = 0; k <= 4; k++) {
    // Kit 4 is the referee's, whose bank a team kit change does not touch.
    if (k == 4 && skipReferee)
      continue;
    RenderPlayers_loadPartPalette(kb.palette[2][k], 61 + k, 2, 0, 2);
    RenderPlayers_loadPartPalette(kb.palette[7][k], 61 + k, 8, k, 2);
    // Kits 1 and 3 read the bank before their own, 61 and 63, matching the choice registryBank
    // makes for part 9.
    RenderPlayers_loadPartPalette(kb.palette[8][k], (k == 1 || k == 3) ? 60 + k : 61 + k, 9, k, 2);
    RenderPlayers_loadPartPalette(kb.palette[9][k], 66, 10, k, 2);
    // Kits 0 and 1 share bank 61, kits 2 and 3 share bank 63, and kit 4 uses 65.
    const int outfield = k <= 1 ? 61 : k <= 3 ? 63 : 65;
    RenderPlayers_skinPalette(3, k, clutOf(kb.palette[9][k]), skins, bankOf(outfield));
    RenderPlayers_loadPartPalette(kb.palette[10][k], 66, 11, k, 0);
  }
  for (int tone = 0; tone < 4; tone++) {
    char name[8];
    std::snprintf(name, sizeof name, "skp%d", tone);
    Palette_copyEntries(clutOf(kb.palette[11][tone]), 0, sourceTable(skins ? SHAPE_bankfind(skins, name) : nullptr), 0,
                        256);
  }
  // One index for each combination of kit and skin tone, as RenderPlayers_kitVariant numbers them
  // in composeKit.
  for (int s = 0; s <= 10; s++) {
    const int bank = RenderPlayers_kitBank(s);
    RenderPlayers_loadPartPalette(kb.palette[0][s], bank, 2, 0, 2);
    RenderPlayers_loadPartPalette(kb.palette[1][s], bank, 1, 0, 0);
    RenderPlayers_loadPartPalette(kb.palette[16][s], bank, 13, 0, 0);
  }
  // Everyone starts with the first hair palette; composeKit then loads the one named by the
  // person's record.
  for (int person = 0; person < kPeople; person++) {
    Palette_copyEntries(clutOf(kb.palette[15][person]), 0, sourceTable(skins ? SHAPE_bankfind(skins, "hap0") : nullptr),
                        0, 256);
  }
  for (int s = 0; s < 3; s++) {
    // The short bank runs 61, 63, 65, while the long bank is 62 for the first set and 64 for both
    // others.
    const int shortBank = s == 0 ? 61 : s == 1 ? 63 : 65, longBank = s == 0 ? 62 : 64;
    RenderPlayers_loadPartPalette(kb.palette[5][s], shortBank, 4, s, 2);
    RenderPlayers_loadPartPalette(kb.palette[6][s], shortBank, 5, s, 2);
    RenderPlayers_loadPartPalette(kb.palette[12][s], longBank, 6, s, 2);
    RenderPlayers_loadPartPalette(kb.palette[13][s], longBank, 7, s, 2);
  }
  RenderPlayers_loadPartPalette(kb.palette[14][0], 66, 20, 0, 2);
  RenderPlayers_loadPartPalette(kb.palette[17][0], 66, 21, 0, 2);
  RenderPlayers_loadPartPalette(kb.palette[18][0], 66, 22, 0, 2);
  RenderPlayers_loadPartPalette(kb.palette[19][0], 66, 23, 0, 2);
}

void RenderPlayers_buildSlots()
{
  // Levels that the loop below skips must read as -1, since 0 is a usable slot.
  for (auto &part : kb.slot)
    for (auto &variant : part)
      for (int16_t &s : variant)
        s = -1;
  for (int part = 0; part < KIT_PARTS; part++) {
    const KitPart &p = RenderPlayers_part(part);
    // A part with no variant count has one variant per person.
    const int count = std::min<int>(p.variants ? p.variants : kPeople, kVariants);
    for (int v = 0; v < count; v++) {
      const int bank = registryBank(part, v);
      for (int t = 0; t < KIT_TEXTURE_LEVELS; t++) {
        // Bit t of the mask stands for level t: a mask of 6 gives levels 1 and 2 but not 0.
        if (!(p.levelMask & (1 << t)))
          continue;
        char slotName[8], shapeName[8];
        RenderPlayers_partSlotName(part, t, slotName);
        // The name depends on part and level but not on the variant. Keeping the claimed number
        // per variant lets bindMaterials point that one material name at whichever variant a
        // person wears.
        const int slot = TM_claimSlot(slotName);
        kb.slot[part][v][t] = int16_t(slot);
        // The number is already recorded, so a slot whose bank is absent can still be filled later
        // by composeKit or a rebind.
        if (slot < 0 || !bankOf(bank))
          continue;
        RenderPlayers_partShapeName(part, v, t, shapeName);
        Shape *image = RenderPlayers_findShape(bank, shapeName);
        // For per-person parts the variant is the person; the limit keeps the record lookup in
        // range for other parts.
        const int person = std::min(v, kPeople - 1);
        attach(slot, 0, image, RenderPlayers_paletteShape(p.paletteGroup, paletteIndex(part, v, person)));
      }
    }
  }
}

bool RenderPlayers_kitsBound() { return kb.ready; }

// Slots keep their numbers and only their pictures change. The shared shirt and leg palettes
// return to their defaults here, so composeKit must run again to blend in the players' skin.
void RenderPlayers_rebindTeamKits()
{
  if (!kb.ready)
    return;
  // The new pointers must be in place before bindTextures reads palettes through them. Clearing
  // the flag lets a new bank report its own missing shape.
  for (int entry = 61; entry <= 64; entry++) {
    kb.bank[entry - KIT_BANK_FIRST] = RenderFile_bank(entry);
    kb.missingReported[entry - KIT_BANK_FIRST] = false;
  }
  RenderPlayers_bindTextures(1);
  for (int part = 0; part < KIT_PARTS; part++) {
    const KitPart &p = RenderPlayers_part(part);
    const int count = std::min<int>(p.variants ? p.variants : kPeople, kVariants);
    for (int v = 0; v < count; v++) {
      const int bank = registryBank(part, v);
      if (bank < 61 || bank > 64)
        continue;
      for (int t = 0; t < KIT_TEXTURE_LEVELS; t++) {
        const int slot = kb.slot[part][v][t];
        if (slot < 0)
          continue;
        char shapeName[8];
        RenderPlayers_partShapeName(part, v, t, shapeName);
        Shape *image = RenderPlayers_findShape(bank, shapeName);
        // attach ignores a null image, so without this explicit clearing the slot would go on
        // showing the old kit.
        if (!image) {
          TM_setSlotShape(slot, 0, nullptr, nullptr, 0, 0, 0, 0);
          continue;
        }
        const int person = std::min(v, kPeople - 1);
        attach(slot, 0, image, RenderPlayers_paletteShape(p.paletteGroup, paletteIndex(part, v, person)));
      }
    }
  }
}

// A zero result makes loadFaces return without opening the file, so faces left from an earlier
// match are not picked up.
void RenderPlayers_buildFaces() { facesBuilt = FaceBank_buildMatchFaces() != 0; }

namespace {
// The composed faces, read back from the saves folder they were written to
// (the data folders' search does not reach it); checked whole.
void *faceFile = nullptr;
const ShapeBank *loadFaces()
{
  if (!facesBuilt)
    return nullptr;
  // The block belongs to faceFile: it is freed below if the check fails, otherwise by
  // freeTextures.
  faceFile = FILE_loadquiet(FACE_BANK_FILE, 0);
  char why[128] = {};
  // The size is raised to at least 0 before the cast, since a negative one would turn into a huge
  // unsigned length.
  if (faceFile && SHAPE_bankcheck(faceFile, size_t(std::max<int32_t>(FILE_sizequiet(FACE_BANK_FILE), 0)), why))
    return static_cast<const ShapeBank *>(faceFile);
  std::fprintf(stderr, "players: %s %s; the heads stay plain\n", FACE_BANK_FILE, faceFile ? why : "cannot be read");
  if (faceFile)
    MEM_free(faceFile);
  faceFile = nullptr;
  return nullptr;
}
// The layout's first slot is in the texture tables.
bool layoutInTables(const std::string &layout)
{
  // Finds the first NAME= after the first TSLOT and takes the word behind it, up to white space or
  // the end of the text. With "TSLOT NAME=abcd X" the name looked up is "abcd". A layout lacking
  // either word counts as not loaded.
  const size_t at = layout.find("TSLOT");
  const size_t name = at == std::string::npos ? at : layout.find("NAME=", at);
  if (name == std::string::npos)
    return false;
  const size_t end = layout.find_first_of(" \t\r\n", name + 5);
  const std::string first = layout.substr(name + 5, end == std::string::npos ? std::string::npos : end - name - 5);
  const int slot = TM_findSlot(first.c_str());
  // Both a negative number and 0xFFFF count as not found.
  return slot >= 0 && slot != 0xFFFF;
}
} // namespace

// The order matters: banks are set before palettes are read from them, the layout is parsed before
// slots are claimed, and the slots get their shapes before the textures are created from them.
void RenderPlayers_prepareTextures()
{
  // Releases the previous match's shapes and faces, as the steps below overwrite those pointers.
  RenderPlayers_freeTextures();
  // Starts at 61 because entry 60 is the layout, read separately below. Entry 68 comes from the
  // saves folder instead of the data files.
  for (int entry = KIT_BANK_FIRST + 1; entry <= KIT_BANK_LAST; entry++)
    kb.bank[entry - KIT_BANK_FIRST] = entry == 68 ? loadFaces() : RenderFile_bank(entry);
  const std::string layout = RenderFile_layout(KIT_BANK_FIRST);
  // The front end's viewer finds its layout already in the front end's
  // tables (read when the front end opened): it is not read twice.
  if (!PlayerViewer_active() || !layoutInTables(layout))
    TM_parseLayout(layout.c_str(), Render_detail().kitTexture ? 1 : 0, RenderFile_name(KIT_BANK_FIRST));
  RenderPlayers_createPaletteShapes();
  RenderPlayers_createBackShapes();
  kb.ready = true;
  RenderPlayers_bindTextures(0);
  RenderPlayers_buildSlots();
  if (T3D_isSoftware())
    RenderPlayers_bindBlob();
  TM_createTextures();
}

int RenderPlayers_bindBlob()
{
  const int slot = TM_claimSlot("pblb");
  if (slot >= 0)
    attach(slot, 0, RenderPlayers_findShape(66, "pblb"), nullptr);
  return slot;
}

// Only the palettes, the overlays and the face file are freed here; other bank pointers are just
// dropped. facesBuilt stays as it is, because prepareTextures calls this first and loadFaces still
// needs it afterwards.
void RenderPlayers_freeTextures()
{
  RenderPlayers_freePaletteShapes();
  RenderPlayers_freeBackShapes();
  if (faceFile)
    MEM_free(faceFile);
  faceFile = nullptr;
  // Must come last, as it wipes the pointers the calls above free. It also clears ready, which
  // turns the slot functions off.
  kb = KitBind{};
}

// Sets the starting choice for every part and level, which composeKit then overrides. The person
// index is not checked here, so the caller must have done so.
void RenderPlayers_chooseSlots(int person)
{
  const PlayerRenderRecord &r = *RenderPlayers_record(person);
  for (int part = 0; part < KIT_PARTS; part++) {
    const int v = RenderPlayers_partVariant(part, person, r.kitKind, r.skinTone, r.side);
    for (int t = 0; t < KIT_TEXTURE_LEVELS; t++)
      kb.use[person][part][t] = int16_t(RenderPlayers_slot(part, v, t));
  }
}

void RenderPlayers_drawShirtBack(int person, int t)
{
  const PlayerRenderRecord &r = *RenderPlayers_record(person);
  if (t < 1 || t > 2 || !kb.back[person][t - 1].number)
    return;
  const ShirtBackLevel &l = ShirtBack_level(t);
  uint32_t colours[SHIRT_TEXT_COLOURS] = {};
  char shb[8];
  // Level 2's shape supplies the text colours for both levels.
  RenderPlayers_partShapeName(2, 0, 2, shb);
  if (const Shape *table = sourceTable(RenderPlayers_findShape(61 + std::clamp(r.kitKind, 0, 4), shb))) {
    const int eb = SHAPE_clutentrybytes(table->type);
    // The text colours start at entry 11 of the table. If the table ends early, the remaining
    // colours stay 0.
    for (int i = 0; i < SHIRT_TEXT_COLOURS && 11 + i < table->width; i++) {
      const uint8_t *e = SHAPE_pixels(table) + size_t(11 + i) * size_t(eb);
      // Four-byte entries are stored blue, green, red, alpha and three-byte ones red, green, blue.
      // Bytes 30 20 10 FF and bytes 10 20 30 (hex) both give 0xFF102030.
      colours[i] = eb == 4 ? (uint32_t(e[3]) << 24 | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0])
                           : (0xFF000000u | uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2]);
    }
  }
  const int digits = t == 2 ? 69 : 71, letters = t == 2 ? 70 : 72;
  auto *number = reinterpret_cast<uint16_t *>(SHAPE_pixels(kb.back[person][t - 1].number));
  auto *name = reinterpret_cast<uint16_t *>(SHAPE_pixels(kb.back[person][t - 1].name));
  // Cleared before the bank test, so a missing digit or letter bank leaves a blank back rather
  // than the previous number and name.
  ShirtText_clear(number, l.numberW, l.numberH);
  ShirtText_clear(name, l.nameW, l.nameH);
  if (!bankOf(digits) || !bankOf(letters))
    return;
  ShirtBack_compose(t, r.shirt, r.name, bankOf(digits), bankOf(letters), colours, number, name);
}

// Fills the person's slots, then binds them to his models. Shirt and leg palettes are shared by
// all who have the same kit and skin tone, while hair and shirt backs have slots of their own per
// person.
void RenderPlayers_composeKit(int person, const int objects[5])
{
  if (!kb.ready || person < 0 || person >= kPeople)
    return;
  PlayerRenderRecord &r = *RenderPlayers_record(person);
  // Records neither visible nor given a model are skipped, except person 22, who is composed
  // regardless.
  if (!r.visible && !r.object && person != 22)
    return;
  const int kit = std::clamp(r.kitKind, 0, 4), tone = std::clamp(r.skinTone, 0, 3);
  // Must run before the overrides below, since it rewrites the person's whole table.
  RenderPlayers_chooseSlots(person);
  const bool gk = keeper(r);
  for (int t = 0; t < KIT_TEXTURE_LEVELS; t++) {
    if (gk) {
      // A goalkeeper's parts 15 and 16 show part 23's slot, part 14 shows part 7's and parts 4 and
      // 5 show part 6's, the last two chosen by side. Levels where the source has no slot become
      // -1.
      kb.use[person][15][t] = kb.use[person][16][t] = int16_t(RenderPlayers_slot(23, 0, t));
      kb.use[person][14][t] = int16_t(RenderPlayers_slot(7, r.side, t));
      kb.use[person][4][t] = kb.use[person][5][t] = int16_t(RenderPlayers_slot(6, r.side, t));
    }
  }
  for (int t = 1; t <= 2; t++)
    RenderPlayers_drawShirtBack(person, t);
  char name[8];
  // This palette is the person's own, so blending his skin tone into it affects nobody else. The
  // low-level head below uses it too.
  Shape *hair = kb.palette[15][person];
  {
    char hap[8];
    std::snprintf(hap, sizeof hap, "hap%d", std::clamp(r.hairPalette, 0, 7));
    Palette_copyEntries(clutOf(hair), 0, sourceTable(bankOf(67) ? SHAPE_bankfind(bankOf(67), hap) : nullptr), 0, 256);
    RenderPlayers_skinPalette(1, tone, clutOf(hair), bankOf(67), nullptr);
  }
  const int s = RenderPlayers_kitVariant(kit, tone);
  for (int t = 1; t <= 2; t++) {
    // Hair by the person's colour.
    RenderPlayers_partShapeName(17, r.hairColour, t, name);
    kb.use[person][17][t] = int16_t(RenderPlayers_slot(17, person, t));
    attach(kb.use[person][17][t], 0, RenderPlayers_findShape(66, name), hair);
    // The face composed for this match (texture level 2 only).
    if (t == 2) {
      RenderPlayers_partShapeName(18, person, 2, name);
      kb.use[person][18][2] = int16_t(RenderPlayers_slot(18, person, 2));
      if (bankOf(68))
        attach(kb.use[person][18][2], 0, RenderPlayers_findShape(68, name), kb.palette[11][tone]);
    }
    // Shirt front: the kit's palette with the wearer's skin.
    Shape *front = kb.palette[0][s];
    // Reloaded from the bank before each blend, so skin colours never build up on those of an
    // earlier call.
    RenderPlayers_loadPartPalette(front, 61 + kit, 0, s, t);
    RenderPlayers_skinPalette(2, tone, clutOf(front), bankOf(67), nullptr);
    RenderPlayers_partShapeName(0, s, t, name);
    kb.use[person][0][t] = int16_t(RenderPlayers_slot(0, s, t));
    attach(kb.use[person][0][t], 0, RenderPlayers_findShape(61 + kit, name), front);
    // Shirt back with the number and name over it.
    Shape *back = kb.palette[2][kit];
    RenderPlayers_loadPartPalette(back, 61 + kit, 2, 0, t);
    RenderPlayers_partShapeName(2, 0, t, name);
    // The variant is the person rather than the kit, because each back carries its own number and
    // name.
    const int slot = RenderPlayers_slot(2, person, t);
    kb.use[person][2][t] = int16_t(slot);
    if (slot >= 0) {
      // Empties the overlay layers first: attach skips missing overlays and person 22 gets none,
      // so old ones would otherwise remain.
      TM_setSlotShape(slot, 1, nullptr, nullptr, 0, 0, 0, 0);
      TM_setSlotShape(slot, 2, nullptr, nullptr, 0, 0, 0, 0);
      attach(slot, 0, RenderPlayers_findShape(61 + kit, name), back);
      if (person != 22) {
        const ShirtBackLevel &l = ShirtBack_level(t);
        attach(slot, 1, kb.back[person][t - 1].number, nullptr, l.numberX, l.numberY);
        attach(slot, 2, kb.back[person][t - 1].name, nullptr, l.nameX, l.nameY);
      }
    }
  }
  // The lowest level: the head, the low shirt and the low legs.
  RenderPlayers_partShapeName(19, r.headTexture, 0, name);
  kb.use[person][19][0] = int16_t(RenderPlayers_slot(19, person, 0));
  attach(kb.use[person][19][0], 0, RenderPlayers_findShape(66, name), hair);
  // The lowest level reuses the level 1 back, so this has to follow the loop that chose it.
  kb.use[person][2][0] = kb.use[person][2][1];
  {
    Shape *low = kb.palette[1][s];
    RenderPlayers_loadPartPalette(low, 61 + kit, 1, s, 0);
    RenderPlayers_skinPalette(4, tone, clutOf(low), bankOf(67), nullptr);
    RenderPlayers_partShapeName(1, s, 0, name);
    kb.use[person][1][0] = int16_t(RenderPlayers_slot(1, s, 0));
    attach(kb.use[person][1][0], 0, RenderPlayers_findShape(61 + kit, name), low);
    Shape *legs = kb.palette[16][s];
    RenderPlayers_loadPartPalette(legs, 61 + kit, 13, s, 0);
    RenderPlayers_skinPalette(5, tone, clutOf(legs), bankOf(67), nullptr);
    RenderPlayers_partShapeName(13, s, 0, name);
    kb.use[person][13][0] = int16_t(RenderPlayers_slot(13, s, 0));
    attach(kb.use[person][13][0], 0, RenderPlayers_findShape(61 + kit, name), legs);
  }
  // Last, because it ends by binding the materials from the finished table.
  RenderPlayers_applyWear(person, objects);
}

// Rechooses only parts 8, 9, 10 and 12 at levels 1 and 2 and rebinds, so a change in the record's
// variant bits can be shown without composing the whole kit again.
void RenderPlayers_applyWear(int person, const int objects[5])
{
  if (!kb.ready || person < 0 || person >= kPeople)
    return;
  const PlayerRenderRecord &r = *RenderPlayers_record(person);
  static const int kWearParts[4] = {8, 9, 10, 12};
  for (int t = 1; t <= 2; t++)
    for (int part : kWearParts)
      kb.use[person][part][t] =
          int16_t(RenderPlayers_slot(part, RenderPlayers_wearVariant(part, r.kitKind, r.skinTone, r.variantBits), t));
  RenderPlayers_bindMaterials(person, objects);
}

void RenderPlayers_bindMaterials(int person, const int objects[5])
{
  if (!kb.ready || person < 0 || person >= kPeople || !objects)
    return;
  for (int lod = 0; lod < 5; lod++) {
    if (!objects[lod])
      continue;
    // The material calls below act on the selected object, and the last one stays selected on
    // return.
    T3D_selectObject(objects[lod]);
    const int t = RenderPlayers_textureLevel(lod);
    bool bound = false;
    for (int part = 0; part < KIT_PARTS; part++) {
      const int slot = kb.use[person][part][t];
      const TextureSlot *ts = TM_getSlot(slot);
      // A part without a slot or picture leaves the model's material as it was.
      if (slot < 0 || !ts || !ts->layers[0].shape)
        continue;
      char name[8];
      RenderPlayers_partSlotName(part, t, name);
      TM_setMaterial(name, slot, 0, 0);
      // A textured material shows its image at full light: its ambient and
      // diffuse parts add up to white.
      T3D_setMaterialColour(name, 0x7F7F7F, 0x808080);
      bound = true;
    }
    // Done once per model after all its parts, and skipped when no material was changed.
    if (bound) {
      t3d_updatematerialrgb();
      T3D_fitTexCoords();
    }
  }
}

int RenderPlayers_personSlot(int person, int part, int level)
{
  if (!kb.ready || person < 0 || person >= kPeople || part < 0 || part >= KIT_PARTS || level < 0 || level > 2)
    return -1;
  return kb.use[person][part][level];
}
