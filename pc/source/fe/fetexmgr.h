// The front end's texture manager: pictures of at most 256 x 256 pixels,
// named by two words (the first four characters of their file and their
// four-character shape name), are copied into slots of 256 x 256 texture
// pages. Pages come in three groups by the picture's alpha: 0 opaque, 1 only
// fully clear or opaque pixels, 2 graded alpha. Each page is packed in
// shelves (rows of slots as tall as their first slot); a freed slot's
// rectangle is reused by a picture that fits it, and a page whose slots are
// all freed starts empty. A slot holds a reference count: creating a picture
// that already has a slot adds a reference. A full group gives no slot and is
// logged once. Main thread only.
#pragma once
#include <cstdint>

struct DynTexture;
struct Shape;
struct Window;

enum { FETXM_PAGESIZE = 256, FETXM_GROUPS = 3, FETXM_MAXSLOTS = 1024 };

// A group's pages (their images: 4444, 8888, 1555 or 565, 256 x 256).
struct FETxMGroup {
  int32_t count;
  DynTexture **pages;
};

// Where a picture lives: its page and its rectangle in texture units.
struct FETxMSlotInfo {
  DynTexture *page;
  float left, top, right, bottom;
};

void FETxM_Init(int groups, Window *window, const FETxMGroup *group2, const FETxMGroup *group1,
                const FETxMGroup *group0);
// 1 when the picture has a slot (a new one or one more reference), 0 when not.
int FETxM_CreateTexture(const Shape *shape, uint32_t file, uint32_t name, int backend);
// The old picture's reference moves to the new one (which is copied in).
int FETxM_ChangeTexture(const Shape *shape, uint32_t oldfile, uint32_t oldname, uint32_t newfile, uint32_t newname,
                        int backend);
int FETxM_SwapTexture(const Shape *shape, uint32_t oldfile, uint32_t oldname, uint32_t newfile, uint32_t newname);
const FETxMSlotInfo *FETxM_GetSlotInfo(uint32_t file, uint32_t name);
// One reference less; the slot is free when none is left.
void FETxM_DeleteTexture(uint32_t file, uint32_t name);

// Forgets every page and slot (the display set-up's close; tests).
void FETxM_Shutdown();
// Tests: a slot's page group, page index and pixel rectangle (right and
// bottom exclusive) and its references; 0 when there is none.
int FETxM_slotDetail(uint32_t file, uint32_t name, int *group, int *page, int *rect, int *refs);
// The word of four characters (a file or shape name), as the callers build it.
uint32_t FETxM_word(const char *name);
