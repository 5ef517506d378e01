// The texture page manager: named slots packed on a few large dynamic
// textures (pages), described by ".tpl" layouts. Game code puts shapes into
// slots by name; before a frame the engine creates the page textures,
// redraws every changed slot into its page and uploads the pages; slots are
// handed to the T3D materials of the same name.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mosk/cmn/shape.h"
#include "mosk/pc/dyntexture.h"

enum {
  TM_PAGE_REFILL = 1,
  TM_PAGE_HALF = 2,
  TM_SLOT_CLAIMED = 1,
  TM_SLOT_CHANGED = 2,
  TM_NONE = 0xFFFF,
};

struct TexturePage {
  DynTexture *texture;
  uint32_t flags;
  int32_t width, height;
  int32_t mips;
  int32_t type;
  char name[16];
};

struct SlotImage {
  Shape *shape;
  Shape *palette;
  int16_t width, height, x, y;
};

struct TextureSlot {
  TexturePage *page;
  uint32_t spare;
  SlotImage layers[3];
  uint32_t flags;
  int32_t width, height;
  int32_t uoffset, voffset;
  char name[16];
};

void TM_init(int pages, int slots, int plan);
void TM_shutdown();
// Reads a layout (a NUL-terminated text, ending at its closing "}" or at
// its end); name names it in messages. Returns the pages read.
int TM_parseLayout(const char *text, int halfSize, const char *name = nullptr);
// Whether a layout reads soundly: every page square with a power-of-two
// side, every slot inside its page. 0 with the reason in why (256 bytes).
int TM_checkLayout(const char *text, char *why);
int TM_findSlot(const char *name);
int TM_claimSlot(const char *name);
TextureSlot *TM_getSlot(int index);
void TM_setSlotShape(int slot, int layer, Shape *shape, Shape *palette, int x, int y, int width, int height);
void TM_markSlotDirty(int slot);
void TM_markAllDirty();
void TM_clearSlotUse(int slot);
void TM_releaseSlot(int slot);
void TM_selectSlot(int slot);
int TM_claimBankSlots(const ShapeBank *bank, const char *prefix);
int TM_claimBank(const ShapeBank *bank);
int TM_attachBank(const ShapeBank *bank);
int TM_applyBank(const ShapeBank *bank);
void TM_setMaterial(const char *name, int slot, int blend, int flag);
void TM_createTextures();
void CopyMipMap();
int TM_uploadAll();
void TM_tintShape(Shape *shape);
int TM_typeBits(int type);
size_t TM_pageBytes(const TexturePage *page);
void TM_bankEntryName(const ShapeBank *bank, int index, char out[5]);
// Whether the small-texture setting halves every layout (detail settings).
void TM_setSmallTextures(int on);

int TM_firstPage();
int TM_nextPage(int index);
int TM_firstSlot();
int TM_nextSlot(int index);
TexturePage *TM_getPage(int index);
int TM_pageCount();
int TM_slotCount();
