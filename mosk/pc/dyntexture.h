// The dynamic texture manager: every texture's image lives in main memory (a
// heap of its own, "DTEX"); textures of one size, format, palette kind and
// mip count form a group whose driver textures are handed from the least
// recently selected texture to the one being selected. Main thread only.
#pragma once
#include <cstdint>

#include "mosk/cmn/shape.h"

enum { DTEX_GROUPS = 16, DTEX_SPECIAL = 16 };

enum {
  DTEX_CHANGED = 1, // image changed since the last load into the driver
  DTEX_LOADED = 2,  // image present in the driver texture
  DTEX_PALETTE = 8, // palette valid
};

struct DynTexture {
  DynTexture *next; // the group's list of all its textures
  int32_t group;
  DynTexture *lrunext, *lruprev; // the group's driver-memory list
  uintptr_t handle;              // driver texture, 0 when none
  Shape *image;
  uint8_t *pixels;
  uint8_t *palette; // 1024 bytes for palette kinds 1 and 2, else null
  int32_t number;
  int32_t reqtype, reqpalette;
  uint32_t flags;
  char name[9];
};

struct TextureGroup {
  int32_t count;
  uint32_t mips; // bits 0-7 levels below the full image, 16-23 stage
  int32_t format, palette;
  int32_t width;
  int32_t bytes;
  int32_t weight[3];
  DynTexture *all;
  DynTexture *lruhead, *lrutail;
};

struct DynTextureInfo {
  int32_t number;
  Shape *image;
  uint8_t *pixels;
  uint8_t *palette;
  int32_t format;
  int32_t reqtype;
};

// Called when a texture receives driver memory: the record of each side.
struct DynTextureNote {
  int32_t width;
  int32_t reqtype;
  const char *name;
};
using DtexUploadFn = void (*)(const DynTextureNote *incoming, const DynTextureNote *outgoing);
using DtexScoreFn = int (*)(int type, int palkind, int format, int candidatepal);

int DTEX_init(int32_t size);
DynTexture *DTEX_create(int width, int height, int type, int palkind, uint32_t mips, const char *name);
void DTEX_update(DynTexture *texture, const void *pixels, const void *palette);
void DTEX_invalidate(DynTexture *texture);
int DTEX_getinfo(const DynTexture *texture, DynTextureInfo *info);
void DTEX_destroy(DynTexture *texture);
int DTEX_uploadall();
void DTEX_select(uintptr_t texture);
void DTEX_touch(DynTexture *texture);
void DTEX_release();
void DTEX_reset();
int DTEX_choosetype(int type);
void DTEX_choosetypeclut(int *type, int *palkind);
void DTEX_setpreference(int type, const int *list);
void DTEX_setpalpreference(int palkind, const int *list);
void DTEX_setweight(int pass, int weight, int width, int height, int type, int palkind, uint32_t mips);
void DTEX_setuploadcallback(DtexUploadFn fn);
void DTEX_setscorer(DtexScoreFn fn);
void DTEX_dump();
// Increases at every reset: users keep it to notice that textures are gone.
uint32_t DTEX_generation();
int DTEX_groupcount();
const TextureGroup *DTEX_group(int n);
int DTEX_uploaded();

// Capture of the driver's texture entries.
void DTEX_begincapture();
void DTEX_endcapture();
uintptr_t DTEX_tallochook(int32_t width, int32_t height, int32_t format, int32_t palkind, int32_t mips);
void DTEX_tupdatehook(uintptr_t texture, const void *pixels, const void *palette);
void DTEX_settexturehook(uintptr_t texture);
void DTEX_treshook();
void DTEX_nop(uintptr_t texture);
