// Dynamic textures: groups, driver memory circulation, format choice.
#include "mosk/pc/dyntexture.h"

#include "mosk/cmn/depthconv.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/sys.h"

#include <cstdlib>
#include <cstring>

namespace {

// Bytes per texel by format number, in the order of kFormatNames. INDEX_4 counts a whole byte, so
// group sizes for it are twice what a packed image needs.
const int kTexelBytes[13] = {0, 1, 1, 2, 2, 3, 4, 2, 1, 2, 2, 2, 2};
const uint8_t kShapeType[13] = {0x2A, 122, 123, 126, 120, 127, 125, 109, 108, 107, 0x2A, 126, 0x2A};
const char *const kFormatNames[13] = {"NA",       "INDEX_4",  "INDEX_8",        "ARGB_1555", "RGB_565",
                                      "RGB_888",  "ARGB_8888", "ARGB_4444",     "AI_44",     "AI_88",
                                      "YUV_8888", "RGB_555",  "TEX_565"};

TextureGroup g_groups[DTEX_GROUPS];
int g_ngroups;
int g_ntextures;
// Goes up with each DTEX_reset. A caller that keeps texture pointers can compare it to learn that
// the arena holding those records has been given back.
uint32_t g_generation;
// Set by DTEX_uploadall, even when memory ran out part way. Until then DTEX_select binds texture 0
// for any dynamic texture.
bool g_uploaded;
bool g_capture;
int g_heap = -1;
void *g_arena;
DtexUploadFn g_callback;
DtexScoreFn g_scorer;
int g_prefs[16][16];    // per requested type, zero-terminated
int g_palprefs[8][8];   // per requested palette kind, zero-terminated
bool g_hasprefs[16], g_haspalprefs[8];

bool indexed(int t) { return t == 1 || t == 2 || t == 9; }
bool formathasalpha(int t) { return t == 3 || t == 6 || t == 7 || t == 8 || t == 9; }
bool palhasalpha(int k) { return k == 4 || k == 5 || k == 6; }
int texelbytes(int f) { return f >= 0 && f <= 12 ? kTexelBytes[f] : 0; }
bool pow2(int n) { return n > 0 && (n & (n - 1)) == 0; }
// The bytes of an indexed format's palette in a palette kind: 16 or 256
// entries of 2, 3 or 4 bytes; 0 for a direct-colour format.
int palettebytes(int format, int kind)
{
  static const int kEntryBytes[7] = {0, 2, 2, 3, 4, 2, 2};
  if (!indexed(format) || kind < 1 || kind > 6)
    return 0;
  // INDEX_4 with kind 4 takes 16 * 4 = 64 bytes; INDEX_8 with kind 1 takes 256 * 2 = 512.
  return (format == 1 ? 16 : 256) * kEntryBytes[kind];
}

const PloxenAbout *about() { return PLOXEN_entries.about ? PLOXEN_entries.about() : nullptr; }

uint32_t formatcap(const PloxenAbout *a, int f)
{
  // The capability table is indexed by the format number itself, from 1 to nformats inclusive. A
  // result of 0 makes DTEX_choosetypeclut pass over the format.
  return a && f >= 1 && uint32_t(f) <= a->nformats && a->formatcaps ? a->formatcaps[f] : 0;
}
uint32_t palcap(const PloxenAbout *a, int k)
{
  return a && k >= 1 && uint32_t(k) <= a->npalettes && a->palettecaps ? a->palettecaps[k] : 0;
}

// Without a list a request prefers its own format or palette kind.
int position(const int *list, bool has, int v, int self)
{
  // The result is a penalty: the place in the list, so 0 for the first choice, or 20 for a value
  // that is not listed.
  if (!has)
    return v == self ? 0 : 20;
  for (int i = 0; list[i]; ++i)
    if (list[i] == v)
      return i;
  return 20;
}

// Rates driver format c with palette kind d for a request; lower is better. For an INDEX_8 request
// with palette kind 4, no preference lists and fully capable formats, INDEX_8 with kind 4 scores
// 0, while ARGB_8888 scores 20 for not being the requested format and 10 for giving up the
// palette, 30 in all.
int defaultscore(int type, int palkind, int c, int d)
{
  const int t = type & 0xFF;
  // Bit 0x100 in the requested type waives the alpha penalties for both the texels and the
  // palette.
  const bool alphaneeded = !(type & 0x100);
  const PloxenAbout *a = about();
  // Pairs that cannot carry the image: an indexed request without a palette kind, an indexed
  // target without one, or direct colour into an indexed target. They are not ruled out, only
  // outscored, so such a pair still wins if nothing better is on offer.
  if ((indexed(t) && palkind == 0) || (indexed(t) && indexed(c) && d == 0) || (!indexed(t) && indexed(c)))
    return 10000;
  int h = position(t < 16 ? g_prefs[t] : g_prefs[0], t < 16 && g_hasprefs[t], c, t);
  const uint32_t cc = formatcap(a, c);
  if (formathasalpha(t) && alphaneeded && (!formathasalpha(c) || (cc & PLOXEN_CAP_NOALPHA)))
    h += 20;
  if (!(cc & PLOXEN_CAP_DIRECT))
    h += 20;
  if (!indexed(c))
    return indexed(t) ? h + 10 : h;
  const int k = palkind & 0xFF;
  int l = h + position(k < 8 ? g_palprefs[k] : g_palprefs[0], k < 8 && g_haspalprefs[k], d, k);
  const uint32_t dc = palcap(a, d);
  if (palhasalpha(k) && alphaneeded && (!palhasalpha(d) || (dc & PLOXEN_CAP_NOALPHA)))
    l += 20;
  if (!(dc & PLOXEN_CAP_DIRECT))
    l += 20;
  return l;
}

bool makearena(int32_t size)
{
  int32_t got = size;
  void *mem = MEM_allocpages(&got);
  if (!mem)
    return false;
  const int id = MEM_freeheapid();
  // The heap is laid over the size left in got, not the size asked for. If no heap number is free
  // or the heap cannot be made, the pages go back and the globals stay as they were.
  if (id >= MEM_HEAPS || MEM_createheap(id, "DTEX", mem, got, 16, 16, 0, 0, 1, 0) <= 0) {
    MEM_freepages(mem);
    return false;
  }
  g_heap = id;
  g_arena = mem;
  return true;
}

void freearena()
{
  if (g_heap >= 0) {
    // The heap goes before the pages it lies in.
    MEM_destroyheap(g_heap);
    MEM_freepages(g_arena);
  }
  g_heap = -1;
  g_arena = nullptr;
}

bool ensurearena()
{
  if (g_heap >= 0)
    return true;
  // Tries 12 MB first and then 256 KB less each time, down to 512 KB, and keeps the first size
  // that works.
  for (int32_t size = 12 << 20; size >= 512 << 10; size -= 256 << 10)
    if (makearena(size))
      return true;
  return false;
}

DynTextureNote note(const DynTexture *t)
{
  return DynTextureNote{g_groups[t->group].width, t->reqtype, t->name};
}

// Also harmless for a texture that is on no list: its links are null and it is neither head nor
// tail, so nothing changes. The tests against head and tail are what make that hold.
void unlink(TextureGroup &g, DynTexture *t)
{
  if (t->lruprev)
    t->lruprev->lrunext = t->lrunext;
  else if (g.lruhead == t)
    g.lruhead = t->lrunext;
  if (t->lrunext)
    t->lrunext->lruprev = t->lruprev;
  else if (g.lrutail == t)
    g.lrutail = t->lruprev;
  t->lrunext = t->lruprev = nullptr;
}

// The head is the most recently used texture; DTEX_select takes driver memory from the tail.
void pushhead(TextureGroup &g, DynTexture *t)
{
  t->lruprev = nullptr;
  t->lrunext = g.lruhead;
  if (g.lruhead)
    g.lruhead->lruprev = t;
  g.lruhead = t;
  if (!g.lrutail)
    g.lrutail = t;
}

void load(DynTexture *t)
{
  // The palette is passed only once an update has supplied one; an allocated but unfilled palette
  // is withheld.
  if (PLOXEN_entries.tupdate)
    PLOXEN_entries.tupdate(t->handle, t->pixels, (t->flags & DTEX_PALETTE) ? t->palette : nullptr);
  t->flags |= DTEX_LOADED;
}

bool uploadone(DynTexture *t)
{
  if (t->handle) {
    // Reported but counted as success, so the sweep in DTEX_uploadall moves on instead of stopping
    // as if memory were full.
    SYS_errorhook("[DTEX] Error - trying to upload a texture thats already uploaded.\n Texture %s.\n", t->name);
    return true;
  }
  TextureGroup &g = g_groups[t->group];
  // The request uses only the group's properties, so every handle in a group fits every texture of
  // that group. DTEX_select relies on this when it passes a handle from one texture to another.
  const uintptr_t h =
      PLOXEN_entries.talloc ? PLOXEN_entries.talloc(g.width, g.width, g.format, g.palette, int32_t(g.mips)) : 0;
  if (!h)
    return false;
  t->handle = h;
  // A null second note tells the callback that no other texture lost its driver memory.
  if (g_callback) {
    const DynTextureNote in = note(t);
    g_callback(&in, nullptr);
  }
  load(t);
  pushhead(g, t);
  return true;
}

// Direct conversions for the pairs the general converter does not make.
bool directconvert(DynTexture *t, const TextureGroup &g, const void *src, const void *pal, int count)
{
  const int from = t->reqtype & 0xFF, to = g.format;
  uint16_t *d = reinterpret_cast<uint16_t *>(t->pixels);
  const uint8_t *s8 = static_cast<const uint8_t *>(src);
  const uint16_t *s16 = static_cast<const uint16_t *>(src);
  const uint8_t *p = static_cast<const uint8_t *>(pal);
  if (from == to && (t->reqpalette & 0xFF) == g.palette) {
    // The group keeps a byte a texel for 4-bit textures, whose images hold two.
    std::memcpy(t->pixels, src, size_t(to == 1 ? g.bytes / 2 : g.bytes));
    if (pal && t->palette) {
      std::memcpy(t->palette, pal, size_t(palettebytes(g.format, g.palette)));
      t->flags |= DTEX_PALETTE;
    }
    return true;
  }
  // Palette entries are read as four bytes with blue first, then green and red; without a palette
  // the index serves as a grey level. Grey 128 becomes 0x8410 in RGB_565, and 0xC210 in the 1555
  // layout, where the top bit is set for every texel.
  if (from == 2 && (to == 11 || to == 3 || to == 4)) {
    for (int i = 0; i < count; ++i) {
      int r, gr, b;
      if (p) {
        b = p[s8[i] * 4], gr = p[s8[i] * 4 + 1], r = p[s8[i] * 4 + 2];
      } else {
        r = gr = b = s8[i];
      }
      d[i] = to == 4 ? uint16_t((r >> 3) << 11 | (gr >> 2) << 5 | b >> 3)
                     : uint16_t(0x8000 | (r >> 3) << 10 | (gr >> 3) << 5 | b >> 3);
    }
    return true;
  }
  // The pair is tested for each texel, so an unsupported one returns false at the first texel with
  // nothing written. Narrowing keeps the high bits: opaque red 0xFC00 in ARGB_1555 becomes 0xFF00
  // in ARGB_4444. AI_44 repeats its low nibble in all three colours, so 0xA5 becomes 0xA555. Going
  // to RGB_565, the five green bits are shifted up and the lowest green bit stays 0, so 0x7FFF
  // becomes 0xFFDF.
  for (int i = 0; i < count; ++i) {
    const uint16_t s = s16 ? s16[i] : 0;
    if (from == 3 && to == 7)
      d[i] = uint16_t((s & 0x8000 ? 0xF000 : 0) | ((s >> 11) & 0xF) << 8 | ((s >> 6) & 0xF) << 4 | ((s >> 1) & 0xF));
    else if (from == 4 && (to == 11 || to == 3))
      d[i] = uint16_t(0x8000 | (s >> 11) << 10 | ((s >> 6) & 0x1F) << 5 | (s & 0x1F));
    else if (from == 8 && to == 7)
      d[i] = uint16_t((s8[i] >> 4) << 12 | (s8[i] & 0xF) * 0x111);
    else if ((from == 11 || from == 3) && to == 4)
      d[i] = uint16_t(((s >> 10) & 0x1F) << 11 | ((s >> 5) & 0x1F) << 6 | (s & 0x1F));
    else
      return false;
  }
  return true;
}

TextureGroup *findgroup(int width, int format, int palette, uint32_t mips, int *number)
{
  for (int i = 0; i < g_ngroups; ++i) {
    TextureGroup &g = g_groups[i];
    // The whole mips word must match, not just the level count in its low byte.
    if (g.width == width && g.format == format && g.palette == palette && g.mips == mips) {
      *number = i;
      return &g;
    }
  }
  return nullptr;
}

TextureGroup *makegroup(int width, int format, int palette, uint32_t mips, int *number)
{
  if (g_ngroups >= DTEX_GROUPS) {
    PRINT_printf(PRINT_CH_GRAPHICS, "[DTEXTURE] dtexture.c Error too many different texture types used\n Try using "
                                    "more textures of the same width/mipmap levels/ pixel format\n");
    // Name the combination that overflowed, so that content can be mended.
    PRINT_alert("[DTEXTURE] 17th texture group: width %d format %d palette kind %d mips %u\n", width, format,
                palette, unsigned(mips));
    // Running out of groups ends the program, so callers need no null test on the result.
    std::exit(-1);
  }
  TextureGroup &g = g_groups[g_ngroups];
  g = TextureGroup{};
  g.width = width;
  g.format = format;
  g.palette = palette;
  g.mips = mips;
  int32_t bytes = width * width * texelbytes(format);
  int32_t level = bytes;
  // The low byte of mips counts the levels below the full-size one, each a quarter of the one
  // before. Width 64 in RGB_565 with two such levels gives 8192 + 2048 + 512 = 10752 bytes.
  for (uint32_t m = 0; m < (mips & 0xFF); ++m) {
    level /= 4;
    bytes += level;
  }
  g.bytes = bytes;
  *number = g_ngroups++;
  return &g;
}

} // namespace

int DTEX_init(int32_t size)
{
  // Starting again drops every texture and group; pointers from before are dead.
  if (g_heap >= 0)
    DTEX_reset();
  return makearena(size) ? 1 : 0;
}

DynTexture *DTEX_create(int width, int height, int type, int palkind, uint32_t mips, const char *name)
{
  if (width != height || !pow2(width) || width > 4096)
    return nullptr;
  if (!ensurearena())
    return nullptr;
  const char *nm = name ? name : "";
  auto *t = static_cast<DynTexture *>(MEM_alloc(nm, int32_t(sizeof(DynTexture)), g_heap | MEM_FROMTOP));
  if (!t)
    return nullptr;
  std::memset(t, 0, sizeof *t);
  std::strncpy(t->name, nm, 8);
  // The request is kept beside the group's chosen format because DTEX_update converts from the one
  // to the other.
  t->reqtype = type;
  t->reqpalette = palkind;
  int format = type, pal = palkind;
  DTEX_choosetypeclut(&format, &pal);
  format &= ~0xF00;
  pal &= ~0xF00;
  int number;
  TextureGroup *g = findgroup(width, format, pal, mips, &number);
  if (!g)
    g = makegroup(width, format, pal, mips, &number);
  t->group = number;
  // One block holds the 16-byte shape header and the texels of all levels.
  t->image = static_cast<Shape *>(MEM_alloc(nm, 16 + g->bytes, g_heap));
  if (!t->image) {
    MEM_free(t);
    return nullptr;
  }
  std::memset(t->image, 0, 16);
  t->image->type = format >= 0 && format <= 12 ? kShapeType[format] : 0x2A;
  t->image->width = int16_t(width);
  t->image->height = int16_t(height);
  // The low four bits of mips go into the top four of placement: 3 becomes 0x30000000.
  t->image->placement = (mips & 0xF) << 28;
  t->pixels = SHAPE_pixels(t->image);
  // Every indexed format keeps its palette, whatever its kind: a 16-colour
  // texture in 32-bit entries would otherwise load without one.
  if (palettebytes(format, pal)) {
    // 1024 bytes fit the largest palette, 256 entries of four bytes, so the size need not depend
    // on the kind.
    t->palette = static_cast<uint8_t *>(MEM_alloc(nm, 1024, g_heap));
    if (!t->palette) {
      MEM_free(t->image);
      MEM_free(t);
      return nullptr;
    }
  }
  // The texture joins its group only after all allocations have succeeded, so the failure paths
  // above just free memory. Being put in front, the newest texture is uploaded first.
  t->next = g->all;
  g->all = t;
  t->number = g->count++;
  ++g_ntextures;
  return t;
}

void DTEX_update(DynTexture *t, const void *pixels, const void *palette)
{
  if (!t)
    return;
  // With null pixels nothing is copied, and the call does the same as DTEX_invalidate.
  if (pixels) {
    const TextureGroup &g = g_groups[t->group];
    const int bpt = texelbytes(g.format);
    // The count spans all mip levels, since g.bytes does: 10752 bytes of RGB_565 are 5376 texels.
    // The caller's image must therefore hold the whole chain.
    const int count = bpt ? g.bytes / bpt : 0;
    bool done = false;
    // A request that already matches the group skips the general converter and is copied by
    // directconvert, which also takes the pairs that the converter turns down.
    if (!((t->reqtype & 0xFF) == g.format && (t->reqpalette & 0xFF) == g.palette))
      done = TEXTURE_converttype(t->reqtype & 0xFF, t->reqpalette & 0xFF, g.format, g.palette, pixels, t->pixels,
                                 palette, t->palette, count) != 0;
    if (!done)
      directconvert(t, g, pixels, palette, count);
    else if (palette && t->palette)
      t->flags |= DTEX_PALETTE;
  }
  // The driver memory is kept but its contents are stale; the next DTEX_select sends the texels
  // again.
  t->flags = (t->flags & ~uint32_t(DTEX_LOADED)) | DTEX_CHANGED;
}

void DTEX_invalidate(DynTexture *t)
{
  if (t)
    t->flags = (t->flags & ~uint32_t(DTEX_LOADED)) | DTEX_CHANGED;
}

int DTEX_getinfo(const DynTexture *t, DynTextureInfo *info)
{
  if (!t)
    return 0;
  info->number = t->number;
  info->image = t->image;
  info->pixels = t->pixels;
  info->palette = (t->flags & DTEX_PALETTE) ? t->palette : nullptr;
  info->format = g_groups[t->group].format;
  info->reqtype = t->reqtype;
  return 1;
}

void DTEX_destroy(DynTexture *t)
{
  if (!t)
    return;
  TextureGroup &g = g_groups[t->group];
  // Walks the links themselves rather than the records, so the first texture in the list needs no
  // special case.
  DynTexture **p = &g.all;
  while (*p && *p != t)
    p = &(*p)->next;
  if (!*p) {
    // A texture that its group does not list is reported and left alone, with nothing freed.
    SYS_errorhook("DTEX - DTEX_destroy error, texture not in list\n");
    return;
  }
  *p = t->next;
  // A texture still holding driver memory gives it back, so that no list
  // keeps a pointer to the freed record.
  if (t->handle) {
    unlink(g, t);
    if (PLOXEN_entries.tfree)
      PLOXEN_entries.tfree(t->handle);
    t->handle = 0;
  }
  --g.count;
  --g_ntextures;
  if (t->palette)
    MEM_free(t->palette);
  MEM_free(t->image);
  MEM_free(t);
}

// Shares driver memory out among the groups in turn. The first pass gives each group one texture;
// passes 0 to 2 give each up to its weight for that pass, one per sweep; later passes give one
// each again until every list is done or an allocation fails. With weights 2 and 1 in pass 0, two
// long lists have received 3 and 2 textures by its end. The result is the pass reached, -1 if the
// first one was enough.
int DTEX_uploadall()
{
  DynTexture *cursor[DTEX_GROUPS];
  for (int i = 0; i < g_ngroups; ++i)
    cursor[i] = g_groups[i].all;
  int pass = -1, sweep = 0;
  bool failed = false;
  for (;;) {
    int done = 0, uploads = 0;
    for (int i = 0; i < g_ngroups && !failed; ++i) {
      if (!cursor[i]) {
        ++done;
        continue;
      }
      const int weight = pass >= 0 && pass <= 2 ? g_groups[i].weight[pass] : 1;
      if (sweep < weight) {
        DynTexture *t = cursor[i];
        if (t->handle) {
          uploadone(t); // reported: already uploaded
        } else if (!uploadone(t)) {
          failed = true;
          break;
        }
        cursor[i] = t->next;
        ++uploads;
      }
    }
    // done counts the groups whose lists have run out. A single failed allocation ends the upload
    // for all groups, even those with smaller textures.
    if (failed || done == g_ngroups)
      break;
    // A sweep without uploads means every weight of this pass is used up. Zero weights only lead
    // on to the next pass, and past pass 2 the weight is 1, so the loop ends.
    if (uploads == 0) {
      ++pass;
      sweep = 0;
    } else {
      ++sweep;
    }
  }
  // Set after a failure as well: textures left without driver memory can still take it over in
  // DTEX_select.
  g_uploaded = true;
  // Only groups with nothing uploaded are reported, because there DTEX_select has no handle to
  // take over and binds 0.
  if (failed)
    for (int i = 0; i < g_ngroups; ++i)
      if (!g_groups[i].lruhead)
        SYS_errorhook("D3D Error - Not enough texture memory.\n");
  return pass;
}

void DTEX_select(uintptr_t value)
{
  // Values up to DTEX_SPECIAL are not record addresses and go to the driver as they are.
  if (value <= DTEX_SPECIAL) {
    if (PLOXEN_entries.settexture)
      PLOXEN_entries.settexture(value);
    return;
  }
  if (!g_uploaded) {
    if (PLOXEN_entries.settexture)
      PLOXEN_entries.settexture(0);
    return;
  }
  auto *t = reinterpret_cast<DynTexture *>(value);
  TextureGroup &g = g_groups[t->group];
  if (t->handle) {
    unlink(g, t);
    pushhead(g, t);
  } else {
    // The least recently used texture of the same group gives up its handle, so no driver memory
    // is allocated here.
    DynTexture *old = g.lrutail;
    if (!old) {
      // No driver texture in the group to take over.
      if (PLOXEN_entries.settexture)
        PLOXEN_entries.settexture(0);
      return;
    }
    if (g_callback) {
      const DynTextureNote in = note(t), out = note(old);
      g_callback(&in, &out);
    }
    // A texture is on the recency list exactly while it has a handle, so the handle and the list
    // place must change hands together. Both lose the loaded mark: the old one has no copy left,
    // and the new one's memory still holds the old texels.
    t->handle = old->handle;
    old->handle = 0;
    old->flags &= ~uint32_t(DTEX_LOADED);
    unlink(g, old);
    pushhead(g, t);
    t->flags &= ~uint32_t(DTEX_LOADED);
  }
  if (!(t->flags & DTEX_LOADED)) {
    // Texture 0 is bound first, so the memory is not the current texture while its texels are
    // replaced.
    if (PLOXEN_entries.settexture)
      PLOXEN_entries.settexture(0);
    load(t);
  }
  if (PLOXEN_entries.settexture)
    PLOXEN_entries.settexture(t->handle);
}

// Moves a texture to the tail, the opposite end from DTEX_select, which makes it the next in its
// group to lose its driver memory.
void DTEX_touch(DynTexture *t)
{
  if (!t || !t->handle)
    return;
  TextureGroup &g = g_groups[t->group];
  unlink(g, t);
  t->lrunext = nullptr;
  t->lruprev = g.lrutail;
  if (g.lrutail)
    g.lrutail->lrunext = t;
  g.lrutail = t;
  if (!g.lruhead)
    g.lruhead = t;
}

void DTEX_release()
{
  // The driver drops its textures in one call, so the handles are just forgotten, not freed
  // singly. Records and texels stay in the arena, and DTEX_uploadall can send them again.
  if (PLOXEN_entries.treset)
    PLOXEN_entries.treset();
  for (int i = 0; i < g_ngroups; ++i) {
    TextureGroup &g = g_groups[i];
    for (DynTexture *t = g.all; t; t = t->next) {
      t->handle = 0;
      t->lrunext = t->lruprev = nullptr;
      t->flags &= ~uint32_t(DTEX_LOADED);
    }
    g.lruhead = g.lrutail = nullptr;
  }
  g_uploaded = false;
}

void DTEX_reset()
{
  // Must come before freearena, since it walks records that lie in the arena.
  DTEX_release();
  ++g_generation;
  // Upload weights are lost with the groups; preference lists, scorer and callback stay.
  for (TextureGroup &g : g_groups)
    g = TextureGroup{};
  g_ngroups = 0;
  g_ntextures = 0;
  freearena();
}

void DTEX_choosetypeclut(int *type, int *palkind)
{
  if ((*type & 0xFF) == 0) {
    *type = 0;
    *palkind = 0;
    return;
  }
  const PloxenAbout *a = about();
  DtexScoreFn score = g_scorer ? g_scorer : defaultscore;
  // A negative best means that there is no candidate yet, so a scorer has to return 0 or more. On
  // equal scores the lower format number wins, then the lower palette kind. If the driver offers
  // nothing, both results are 0.
  int best = -1, bestf = 0, bestp = 0;
  const int nf = a ? int(a->nformats) : 0;
  const int np = a ? int(a->npalettes) : 0;
  for (int i = 1; i <= nf; ++i) {
    if (!formatcap(a, i))
      continue;
    if (indexed(i)) {
      for (int j = 1; j <= np; ++j) {
        if (!palcap(a, j))
          continue;
        const int s = score(*type, *palkind, i, j);
        if (best < 0 || s < best)
          best = s, bestf = i, bestp = j;
      }
    } else {
      const int s = score(*type, *palkind, i, 0);
      if (best < 0 || s < best)
        best = s, bestf = i, bestp = 0;
    }
  }
  *type = bestf;
  *palkind = bestp;
}

int DTEX_choosetype(int type)
{
  int pal = 0;
  DTEX_choosetypeclut(&type, &pal);
  return type;
}

void DTEX_setpreference(int type, const int *list)
{
  type &= 0xFF;
  if (type >= 16)
    return;
  int n = 0;
  // Stops at 15 entries to leave room for the closing zero. A null list restores the preference
  // for the type itself, whereas an empty one makes every format cost 20.
  for (; list && list[n] && n < 15; ++n)
    g_prefs[type][n] = list[n];
  g_prefs[type][n] = 0;
  g_hasprefs[type] = list != nullptr;
}

void DTEX_setpalpreference(int palkind, const int *list)
{
  palkind &= 0xFF;
  if (palkind >= 8)
    return;
  int n = 0;
  for (; list && list[n] && n < 7; ++n)
    g_palprefs[palkind][n] = list[n];
  g_palprefs[palkind][n] = 0;
  g_haspalprefs[palkind] = list != nullptr;
}

void DTEX_setweight(int pass, int weight, int width, int height, int type, int palkind, uint32_t mips)
{
  if (pass < 0 || pass > 2 || width != height || !pow2(width))
    return;
  DTEX_choosetypeclut(&type, &palkind);
  type &= ~0xF00;
  palkind &= ~0xF00;
  int number;
  // Groups are keyed by the chosen format, so the request is resolved first. A missing group is
  // made here, which lets weights be set before the first texture exists, but it uses up one of
  // the DTEX_GROUPS places.
  TextureGroup *g = findgroup(width, type, palkind, mips, &number);
  if (!g)
    g = makegroup(width, type, palkind, mips, &number);
  g->weight[pass] = weight;
}

void DTEX_setuploadcallback(DtexUploadFn fn) { g_callback = fn; }
void DTEX_setscorer(DtexScoreFn fn) { g_scorer = fn; }
uint32_t DTEX_generation() { return g_generation; }
int DTEX_groupcount() { return g_ngroups; }
const TextureGroup *DTEX_group(int n) { return n >= 0 && n < g_ngroups ? &g_groups[n] : nullptr; }
int DTEX_uploaded() { return g_uploaded ? 1 : 0; }

void DTEX_dump()
{
  const char *rule = "----------------------------------------------------------------\n";
  PRINT_printf(PRINT_CH_GRAPHICS, "Dynamic Texture manager current info\n");
  PRINT_printf(PRINT_CH_GRAPHICS, "%s", rule);
  int64_t total = 0, loaded = 0;
  for (int i = 0; i < g_ngroups; ++i) {
    const TextureGroup &g = g_groups[i];
    PRINT_printf(PRINT_CH_GRAPHICS, "Texture Slot Type %d Info \n", i);
    PRINT_printf(PRINT_CH_GRAPHICS, "Number textures in this list %d \n", g.count);
    PRINT_printf(PRINT_CH_GRAPHICS, "Width %d Format %s ClutType %d Bytes %d Mips %d Stage %d\n", g.width,
                 g.format >= 0 && g.format <= 12 ? kFormatNames[g.format] : "?", g.palette, g.bytes,
                 int(g.mips & 0xFF), int((g.mips >> 16) & 0xFF));
    PRINT_printf(PRINT_CH_GRAPHICS, "%s", rule);
    int slots = 0;
    for (const DynTexture *t = g.all; t; t = t->next) {
      PRINT_printf(PRINT_CH_GRAPHICS, "Texture number %d name %s currently %s", t->number, t->name,
                   t->handle ? "In VRAM\n" : "Not In VRAM\n");
      slots += t->handle ? 1 : 0;
    }
    PRINT_printf(PRINT_CH_GRAPHICS, "Total VRAM Slots of this type %d\n", slots);
    PRINT_printf(PRINT_CH_GRAPHICS, "Total RAM for this type %d currently loaded in video mem %d\n",
                 g.bytes * g.count, g.bytes * slots);
    PRINT_printf(PRINT_CH_GRAPHICS, "%s", rule);
    // Summed in 64 bits from the texel bytes alone; headers and palettes are not included.
    total += int64_t(g.bytes) * g.count;
    loaded += int64_t(g.bytes) * slots;
  }
  PRINT_printf(PRINT_CH_GRAPHICS, "Total RAM overall %d currently loaded in video mem %d\n", int(total), int(loaded));
}

// While capture is on, the hooks below take texture values as DynTexture addresses; otherwise they
// are driver handles. A texture must be used under the setting it was made in.
void DTEX_begincapture() { g_capture = true; }
void DTEX_endcapture() { g_capture = false; }

uintptr_t DTEX_tallochook(int32_t width, int32_t height, int32_t format, int32_t palkind, int32_t mips)
{
  if (g_capture)
    return reinterpret_cast<uintptr_t>(DTEX_create(width, height, format, palkind, uint32_t(mips), "PLOXEN"));
  return PLOXEN_entries.talloc ? PLOXEN_entries.talloc(width, height, format, palkind, mips) : 0;
}

void DTEX_tupdatehook(uintptr_t texture, const void *pixels, const void *palette)
{
  if (g_capture)
    DTEX_update(reinterpret_cast<DynTexture *>(texture), pixels, palette);
  else if (PLOXEN_entries.tupdate)
    PLOXEN_entries.tupdate(texture, pixels, palette);
}

void DTEX_settexturehook(uintptr_t texture)
{
  if (g_capture) {
    // The first bind uploads everything created so far; textures made later get driver memory by
    // takeover.
    if (!g_uploaded)
      DTEX_uploadall();
    DTEX_select(texture);
  } else if (PLOXEN_entries.settexture) {
    PLOXEN_entries.settexture(texture);
  }
}

void DTEX_treshook()
{
  // Under capture this discards every dynamic texture, including those made directly through
  // DTEX_create.
  if (g_capture)
    DTEX_reset();
  else if (PLOXEN_entries.treset)
    PLOXEN_entries.treset();
}

void DTEX_nop(uintptr_t) {}
