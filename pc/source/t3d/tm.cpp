// The texture page manager and its layouts.
#include "pc/source/t3d/tm.h"

#include "mosk/cmn/mem.h"
#include "mosk/pc/blit.h"
#include "mosk/pc/palette.h"
#include "mosk/pc/window.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dpose.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Keeps a table of texture pages and the named slots on them, and fills the pages from shapes.
// TM_init makes the tables and TM_parseLayout enters pages and slots from text; claiming a slot
// and giving it a shape marks both slot and page for work. TM_createTextures, CopyMipMap and
// TM_uploadAll then make the textures, draw the changed slots and send them off, in that order.
// TM_setMaterial links a slot to the current object's materials. Slots point straight into the
// page table, so a page is freed with its last slot.
struct TmState {
  TexturePage *pages = nullptr;
  uint8_t *pageUse = nullptr;
  TextureSlot *slots = nullptr;
  uint8_t *slotUse = nullptr;
  int pageCount = 0, slotCount = 0;
  // Set when TM_createTextures makes a texture, cleared by TM_uploadAll.
  bool uploadPending = false;
  int weight = 1;
  // Not reset by TM_init or TM_shutdown, so the choice carries over to the next set of tables.
  int small = 0;
};

TmState tm;

// Zeroed memory is what makes the use lists start out as free. A refused block is fatal, so
// callers do not test the result.
void *block(const char *tag, size_t size)
{
  void *p = MEM_alloc(tag, int32_t(size), 0);
  if (!p) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "out of memory (%s, %zu bytes)", tag, size);
    T3D_fatalIn("T3D - Texture manager module\n", msg);
  }
  std::memset(p, 0, size);
  return p;
}

// The gate for slot numbers from callers: in range and in use.
bool slotOk(int i) { return i >= 0 && i < tm.slotCount && tm.slotUse[i]; }

// A power of two has a single bit set: 64 & 63 is 0, while 96 & 95 is 64.
bool isPow2(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Fits a layout's type to the screen's texture depth. Depth 8 forces indexed pages; at other
// depths an indexed page becomes a direct-colour one and the remaining types pass unchanged.
int pageType(int type)
{
  const int depth = T3D_textureDepth();
  if (depth == 8)
    return PLOXEN_TEXTURE_INDEX_8;
  if (type != PLOXEN_TEXTURE_INDEX_8)
    return type;
  if (depth == 15 || depth == 16)
    return DTEX_choosetype(PLOXEN_TEXTURE_ARGB_4444);
  if (depth == 24 || depth == 32)
    return DTEX_choosetype(PLOXEN_TEXTURE_ARGB_8888);
  return PLOXEN_TEXTURE_ARGB_8888;
}

// The index comes from the pointer's distance to the table, so p must be an entry of tm.pages.
void freePage(TexturePage *p)
{
  const int i = int(p - tm.pages);
  if (p->texture) {
    DTEX_release();
    DTEX_destroy(p->texture);
  }
  *p = TexturePage{};
  tm.pageUse[i] = 0;
}

// One line's first word, and the position of the next line.
const char *word(const char *p, char *out, size_t cap)
{
  // Newlines are skipped too, so blank lines never come back as empty words in mid-text.
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
    p++;
  size_t n = 0;
  while (*p && !std::isspace(static_cast<unsigned char>(*p))) {
    // A word too long for out is cut but still read to its end, so its tail is not taken for the
    // next word.
    if (n + 1 < cap)
      out[n++] = *p;
    p++;
  }
  out[n] = 0;
  // The rest of the line is ignored, so a brace after TPAGE or TSLOT on the same line has no
  // effect and a closing brace counts only as a line's first word.
  while (*p && *p != '\n')
    p++;
  if (*p == '\n')
    p++;
  return p;
}

// Reads digits after the equals sign: "WIDTH=128" gives 128. A missing sign or a minus gives 0.
int number(const char *w)
{
  const char *e = std::strchr(w, '=');
  if (!e)
    return 0;
  long v = 0;
  // Digits stop being added once v reaches 1000000, which keeps it at 9999999 at most and clear of
  // overflow.
  for (e++; *e >= '0' && *e <= '9'; e++)
    if (v < 1000000)
      v = v * 10 + (*e - '0');
  return int(v);
}

// Cuts the name to 15 characters and a terminator, the length the slot searches compare.
void copyName(char *dst, const char *w)
{
  const char *e = std::strchr(w, '=');
  std::snprintf(dst, 16, "%s", e ? e + 1 : "");
}

bool starts(const char *w, const char *key) { return std::strncmp(w, key, std::strlen(key)) == 0; }

// An unknown or missing type falls back to ARGB_4444.
int typeOf(const char *w)
{
  const char *e = std::strchr(w, '=');
  e = e ? e + 1 : "";
  if (!std::strcmp(e, "ARGB_1555"))
    return PLOXEN_TEXTURE_ARGB_1555;
  if (!std::strcmp(e, "INDEX_8"))
    return PLOXEN_TEXTURE_INDEX_8;
  if (!std::strcmp(e, "RGB_565"))
    return PLOXEN_TEXTURE_RGB_565;
  return PLOXEN_TEXTURE_ARGB_4444;
}

struct ParsedSlot {
  char name[16];
  int w, h, u, v;
};
// The values here stand for size, mipmap and type keys that a page's block leaves out.
struct ParsedPage {
  char name[16];
  int w = 256, h = 256, mips = 0, type = PLOXEN_TEXTURE_ARGB_4444;
};

// Walks a layout, calling page(p) at each page's end and slot(p, s) at each slot's end.
template <typename PageFn, typename SlotFn> void walk(const char *text, PageFn onPage, SlotFn onSlot)
{
  const char *p = text;
  char w[64];
  while (*p) {
    p = word(p, w, sizeof w);
    // A closing brace outside a page ends the whole walk, even with text left.
    if (!std::strcmp(w, "}"))
      return;
    if (!starts(w, "TPAGE"))
      continue;
    ParsedPage pg;
    // Slots are held back until the page's block is complete, so the page callback runs before its
    // slots and sees keys that follow a TSLOT block.
    std::vector<ParsedSlot> pageSlots;
    while (*p) {
      p = word(p, w, sizeof w);
      if (!std::strcmp(w, "}"))
        break;
      if (starts(w, "NAME="))
        copyName(pg.name, w);
      else if (starts(w, "WIDTH="))
        pg.w = number(w);
      else if (starts(w, "HEIGHT="))
        pg.h = number(w);
      else if (starts(w, "MIPMAPS="))
        pg.mips = number(w);
      else if (starts(w, "TYPE="))
        pg.type = typeOf(w);
      else if (starts(w, "TSLOT")) {
        ParsedSlot s{};
        while (*p) {
          p = word(p, w, sizeof w);
          if (!std::strcmp(w, "}"))
            break;
          if (starts(w, "NAME="))
            copyName(s.name, w);
          else if (starts(w, "WIDTH="))
            s.w = number(w);
          else if (starts(w, "HEIGHT="))
            s.h = number(w);
          else if (starts(w, "UOFFSET="))
            s.u = number(w);
          else if (starts(w, "VOFFSET="))
            s.v = number(w);
        }
        pageSlots.push_back(s);
      }
    }
    // A page the callback refuses takes its slots with it.
    if (!onPage(pg))
      continue;
    for (const ParsedSlot &s : pageSlots)
      onSlot(pg, s);
  }
}

} // namespace

// Closing first lets a second call replace the tables without leaking the old ones. The third
// argument is unused.
void TM_init(int pages, int slots, int)
{
  TM_shutdown();
  tm.pageCount = pages;
  tm.slotCount = slots;
  tm.pages = static_cast<TexturePage *>(block("TMPages", sizeof(TexturePage) * size_t(pages)));
  tm.pageUse = static_cast<uint8_t *>(block("TMPageUseList", size_t(pages)));
  tm.slots = static_cast<TextureSlot *>(block("TMSlots", sizeof(TextureSlot) * size_t(slots)));
  tm.slotUse = static_cast<uint8_t *>(block("TMSlotUseList", size_t(slots)));
  tm.weight = 1;
  tm.uploadPending = false;
  Pal8_init();
}

// Does nothing without tables, so it can be called twice. Textures are destroyed while the table
// that holds their handles still exists.
void TM_shutdown()
{
  if (!tm.pages)
    return;
  for (int i = 0; i < tm.pageCount; i++)
    if (tm.pageUse[i] && tm.pages[i].texture)
      DTEX_destroy(tm.pages[i].texture);
  DTEX_reset();
  MEM_free(tm.pages);
  MEM_free(tm.pageUse);
  MEM_free(tm.slots);
  MEM_free(tm.slotUse);
  tm.pages = nullptr;
  tm.pageUse = tm.slotUse = nullptr;
  tm.slots = nullptr;
  tm.pageCount = tm.slotCount = 0;
  Pal8_close();
}

// Affects layouts parsed from now on; pages already in the table keep their size.
void TM_setSmallTextures(int on) { tm.small = on; }

// Adds to what is already in the tables, taking the first free entries, and returns the number of
// pages entered. Pages or slots that do not fit are reported on stderr and skipped.
int TM_parseLayout(const char *text, int halfSize, const char *name)
{
  if (!tm.pages || !text)
    return 0;
  const bool half = halfSize || tm.small;
  int read = 0;
  // Carries the page just entered from the page callback to the slot callback.
  TexturePage *current = nullptr;
  walk(
      text,
      [&](const ParsedPage &pg) {
        int i = 0;
        while (i < tm.pageCount && tm.pageUse[i])
          i++;
        if (i == tm.pageCount) {
          std::fprintf(stderr, "T3D - texture manager: layout %s has more pages than the table; page %s skipped\n",
                       name ? name : "?", pg.name);
          current = nullptr;
          return false;
        }
        tm.pageUse[i] = 1;
        TexturePage &p = tm.pages[i];
        p = TexturePage{};
        std::memcpy(p.name, pg.name, 16);
        p.width = pg.w;
        p.height = pg.h;
        p.mips = pg.mips;
        p.type = pageType(pg.type);
        // Page and slot values are halved alike, so proportions hold: a 64-wide slot at 128 in a
        // 256 page becomes 32 wide at 64 in a 128 page.
        if (half) {
          p.flags |= TM_PAGE_HALF;
          p.width /= 2;
          p.height /= 2;
        }
        current = &p;
        read++;
        T3D_markTexturesChanged();
        return true;
      },
      [&](const ParsedPage &, const ParsedSlot &s) {
        int i = 0;
        while (i < tm.slotCount && tm.slotUse[i])
          i++;
        if (i == tm.slotCount) {
          std::fprintf(stderr, "T3D - texture manager: layout %s has more slots than the table; slot %s skipped\n",
                       name ? name : "?", s.name);
          return;
        }
        tm.slotUse[i] = 1;
        TextureSlot &t = tm.slots[i];
        t = TextureSlot{};
        t.page = current;
        std::memcpy(t.name, s.name, 16);
        t.width = half ? s.w / 2 : s.w;
        t.height = half ? s.h / 2 : s.h;
        t.uoffset = half ? s.u / 2 : s.u;
        t.voffset = half ? s.v / 2 : s.v;
      });
  return read;
}

// Returns 1 for a sound layout. Otherwise why, at least 256 bytes, tells of the first fault found;
// ok keeps later ones from overwriting it.
int TM_checkLayout(const char *text, char *why)
{
  bool ok = true;
  walk(
      text,
      [&](const ParsedPage &pg) {
        if (ok && (pg.w != pg.h || !isPow2(pg.w))) {
          std::snprintf(why, 256, "page %s is %d x %d, not square with a power-of-two side", pg.name, pg.w, pg.h);
          ok = false;
        }
        return true;
      },
      [&](const ParsedPage &pg, const ParsedSlot &s) {
        // A slot may end exactly on the page's edge: offset 192 plus width 64 passes in a 256
        // page.
        if (ok && (s.w <= 0 || s.h <= 0 || s.u < 0 || s.v < 0 || s.u + s.w > pg.w || s.v + s.h > pg.h)) {
          std::snprintf(why, 256, "slot %s (%d x %d at %d, %d) lies outside page %s (%d x %d)", s.name, s.w, s.h,
                        s.u, s.v, pg.name, pg.w, pg.h);
          ok = false;
        }
      });
  return ok;
}

// Returns the first match, claimed or not. Unlike T3D_nameEq, the comparison minds upper and lower
// case.
int TM_findSlot(const char *name)
{
  for (int i = 0; i < tm.slotCount; i++)
    if (tm.slotUse[i] && !std::strncmp(tm.slots[i].name, name, 15))
      return i;
  return TM_NONE;
}

// Passing over claimed slots lets several slots share a name: repeated calls hand them out one
// after another, then TM_NONE.
int TM_claimSlot(const char *name)
{
  for (int i = 0; i < tm.slotCount; i++)
    if (tm.slotUse[i] && !(tm.slots[i].flags & TM_SLOT_CLAIMED) && !std::strncmp(tm.slots[i].name, name, 15)) {
      tm.slots[i].flags |= TM_SLOT_CLAIMED;
      return i;
    }
  return TM_NONE;
}

TextureSlot *TM_getSlot(int index) { return slotOk(index) ? &tm.slots[index] : nullptr; }

// Both marks are needed: CopyMipMap looks at pages to refill, then at the changed slots on them.
void TM_markSlotDirty(int i)
{
  if (!slotOk(i))
    return;
  tm.slots[i].flags |= TM_SLOT_CHANGED;
  if (tm.slots[i].page)
    tm.slots[i].page->flags |= TM_PAGE_REFILL;
}

// Places a shape on one of three layers. A null shape empties the layer, and a width or height of
// 0 means the shape's own.
void TM_setSlotShape(int i, int layer, Shape *shape, Shape *palette, int x, int y, int width, int height)
{
  if (!slotOk(i) || layer < 0 || layer > 2)
    return;
  TextureSlot &s = tm.slots[i];
  SlotImage &l = s.layers[layer];
  l.shape = shape;
  l.palette = palette;
  TM_markSlotDirty(i);
  if (!shape)
    return;
  if (!width)
    width = shape->width;
  if (!height)
    height = shape->height;
  const bool half = s.page && (s.page->flags & TM_PAGE_HALF);
  // Scaling is worked out against the full-size slot, then halved below for half-size pages.
  const int W = half ? s.width * 2 : s.width, H = half ? s.height * 2 : s.height;
  // Layer 0's shape sets the scale for the others, so it should be set before them. With it 64
  // wide on a 128-wide slot, an overlay at x 16 and width 32 lands at 32 with width 64.
  const Shape *ref = s.layers[0].shape ? s.layers[0].shape : shape;
  const int w0 = ref->width > 0 ? ref->width : 1, h0 = ref->height > 0 ? ref->height : 1;
  int lx = x * W / w0, lw = width * W / w0, ly = y * H / h0, lh = height * H / h0;
  if (half) {
    lx /= 2;
    lw /= 2;
    ly /= 2;
    lh /= 2;
  }
  l.x = int16_t(lx);
  l.y = int16_t(ly);
  l.width = int16_t(lw);
  l.height = int16_t(lh);
  // The top four bits of placement hold the shape's mip count; 0 leaves the page's count as it is.
  const int mips = int(shape->placement >> 28);
  if (mips && s.page)
    s.page->mips = mips;
  Pal8_addShapeColours(shape, tm.weight);
}

void TM_markAllDirty()
{
  for (int i = 0; i < tm.slotCount; i++)
    if (tm.slotUse[i])
      TM_markSlotDirty(i);
}

// Gives up the claim only: the slot stays in the table with its layers and can be claimed again.
void TM_clearSlotUse(int i)
{
  if (slotOk(i))
    tm.slots[i].flags &= ~uint32_t(TM_SLOT_CLAIMED);
}

void TM_releaseSlot(int i)
{
  if (!slotOk(i))
    return;
  TextureSlot &s = tm.slots[i];
  // Remembered here because the next line wipes the slot's record.
  TexturePage *page = s.page;
  s = TextureSlot{};
  tm.slotUse[i] = 0;
  // The page goes only when no other used slot is on it.
  if (!page)
    return;
  for (int k = 0; k < tm.slotCount; k++)
    if (tm.slotUse[k] && tm.slots[k].page == page)
      return;
  freePage(page);
}

void TM_selectSlot(int i)
{
  if (slotOk(i) && tm.slots[i].page)
    T3D_setTexture(reinterpret_cast<uintptr_t>(tm.slots[i].page->texture));
}

// Four characters at most, with trailing blanks removed: "ab  " becomes "ab". The five bytes
// copied include the terminator.
void TM_bankEntryName(const ShapeBank *bank, int index, char out[5])
{
  char n[8] = {};
  SHAPE_bankname(bank, index, n);
  n[4] = 0;
  int len = int(std::strlen(n));
  while (len > 0 && n[len - 1] == ' ')
    n[--len] = 0;
  std::memcpy(out, n, 5);
}

// Goes on past an entry without a free slot and returns 0 at the end, so the slots that were found
// stay claimed and filled.
int TM_claimBankSlots(const ShapeBank *bank, const char *prefix)
{
  const int n = SHAPE_bankcount(bank);
  int all = 1;
  for (int e = 0; e < n; e++) {
    char entry[5], full[40], raw[8] = {};
    TM_bankEntryName(bank, e, entry);
    // The lookup in the bank uses the name as stored; the trimmed one serves to match the slot.
    SHAPE_bankname(bank, e, raw);
    std::snprintf(full, sizeof full, "%s%s", prefix ? prefix : "", entry);
    const int s = TM_claimSlot(full);
    if (s == TM_NONE) {
      all = 0;
      continue;
    }
    TM_setSlotShape(s, 0, SHAPE_bankfind(bank, raw), nullptr, 0, 0, 0, 0);
  }
  return all;
}

int TM_claimBank(const ShapeBank *bank) { return TM_claimBankSlots(bank, ""); }

namespace {
void bankMaterials(const ShapeBank *bank, bool fitEach)
{
  const int n = SHAPE_bankcount(bank);
  for (int e = 0; e < n; e++) {
    char entry[5], raw[8] = {};
    TM_bankEntryName(bank, e, entry);
    SHAPE_bankname(bank, e, raw);
    const Shape *s = SHAPE_bankfind(bank, raw);
    // The shape's hotx serves as a set of flag bits here. Bit 0 wins over bit 1, so 3 gives blend
    // 2; bit 2 or 3 turns on the material's alpha test.
    const int flags = s ? s->hotx : 0;
    const int blend = (flags & 1) ? 2 : (flags & 2) ? 1 : 0;
    const int flag = (flags & 12) ? 1 : 0;
    TM_setMaterial(entry, TM_findSlot(entry), blend, flag);
    if (fitEach && T3D_getObject())
      T3D_fitTexCoords();
  }
}
} // namespace

int TM_attachBank(const ShapeBank *bank)
{
  if (!TM_claimBank(bank))
    return 0;
  // Textures must exist before the materials are set, because TM_setMaterial copies the page's
  // texture handle.
  TM_createTextures();
  bankMaterials(bank, false);
  if (T3D_getObject())
    T3D_fitTexCoords();
  return 1;
}

// Claims nothing and creates no textures, so it expects the bank's slots and pages to be ready.
int TM_applyBank(const ShapeBank *bank)
{
  bankMaterials(bank, true);
  return 1;
}

// Without a usable slot, a page under it or a current object, the call is dropped silently.
void TM_setMaterial(const char *name, int i, int blend, int flag)
{
  if ((i & 0x8000) || i >= tm.slotCount || !slotOk(i) || !tm.slots[i].page || !T3D_getObject())
    return;
  const TextureSlot &s = tm.slots[i];
  T3D_SlotDesc d{};
  d.texture = reinterpret_cast<uintptr_t>(s.page->texture);
  d.pageW = s.page->width;
  d.pageH = s.page->height;
  d.pageType = s.page->type;
  d.pageMips = s.page->mips;
  d.slotW = s.width;
  d.slotH = s.height;
  d.u = s.uoffset;
  d.v = s.voffset;
  d.blend = blend;
  d.state13 = flag;
  T3D_setMaterialSlot(name, &d);
}

// Handles pages that are in use, have no texture yet and are marked for refill, so a page is not
// created before one of its slots is marked dirty.
void TM_createTextures()
{
  for (int i = 0; i < tm.pageCount; i++) {
    TexturePage &p = tm.pages[i];
    if (!tm.pageUse[i] || p.texture || !(p.flags & TM_PAGE_REFILL))
      continue;
    // A half-size page starts at the shape's first mip level, which leaves one level fewer: 3
    // becomes 2.
    if ((p.flags & TM_PAGE_HALF) && p.mips > 0)
      p.mips--;
    if (p.width != p.height || !isPow2(p.width))
      continue; // the texture layer makes only square power-of-two pages
    p.texture = DTEX_create(p.width, p.height, p.type, p.type == PLOXEN_TEXTURE_INDEX_8 ? 4 : 0, uint32_t(p.mips),
                            p.name);
    tm.uploadPending = true;
  }
}

int TM_typeBits(int type)
{
  switch (type) {
  case PLOXEN_TEXTURE_INDEX_4: return 4;
  case PLOXEN_TEXTURE_INDEX_8: return 8;
  case PLOXEN_TEXTURE_RGB_888: return 24;
  case PLOXEN_TEXTURE_ARGB_8888: return 32;
  default: return 16;
  }
}

// Adds up the levels, with sides never below 1, and returns twice the sum: a 16-bit 4 x 4 page
// with 2 mips has 32 + 8 + 2 = 42 bytes, so 84.
size_t TM_pageBytes(const TexturePage *p)
{
  size_t sum = 0;
  int w = p->width, h = p->height;
  for (int l = 0; l <= p->mips; l++) {
    sum += size_t(w) * size_t(h) * size_t(TM_typeBits(p->type)) / 8;
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  return 2 * sum;
}

namespace {

// Copies a shape's mip chain into the page's buffer at (x, y).
void copyMipChain(uint8_t *buffer, const TexturePage *page, Shape *shape, int x, int y, bool half)
{
  // The shape's pixels are copied unconverted, so they must already be in the page's format.
  const int bits = TM_typeBits(page->type);
  int sw = shape->width, sh = shape->height;
  const uint8_t *src = SHAPE_pixels(shape);
  // The shape's rows hold its own chain: the top level and its mip levels.
  size_t chain = 0;
  for (int l = 0, w = sw, h = sh; l <= int(shape->placement >> 28) && w > 0 && h > 0; l++, w /= 2, h /= 2)
    chain += size_t(w) * size_t(h) * size_t(bits) / 8;
  // Marks where the shape's own levels end, as the page may ask for more levels than the shape
  // has.
  const uint8_t *end = src + chain;
  // Skips the top level, so copying starts with the image already at half size.
  if (half) {
    src += size_t(sh) * size_t(sw) * size_t(bits) / 8;
    sw /= 2;
    sh /= 2;
  }
  int pw = page->width, ph = page->height;
  uint8_t *dst = buffer;
  for (int l = 0; l <= page->mips && sw > 0 && sh > 0; l++) {
    const size_t srow = size_t(sw) * size_t(bits) / 8, drow = size_t(pw) * size_t(bits) / 8;
    for (int r = 0; r < sh; r++) {
      if (y + r >= ph || src + srow * size_t(r + 1) > end)
        break;
      const size_t off = size_t(y + r) * drow + size_t(x) * size_t(bits) / 8;
      // Cuts a row at the page's right edge: x 224 with width 64 in a 256 page copies 32 pixels.
      const size_t n = x + sw <= pw ? srow : (pw > x ? size_t(pw - x) * size_t(bits) / 8 : 0);
      std::memcpy(dst + off, src + srow * size_t(r), n);
    }
    // Both pointers move on by a whole level, and sizes and position halve with it, so the slot
    // keeps its place in the smaller page image.
    src += srow * size_t(sh);
    dst += drow * size_t(ph);
    pw /= 2;
    ph /= 2;
    sw /= 2;
    sh /= 2;
    x /= 2;
    y /= 2;
  }
  DTEX_update(page->texture, buffer, nullptr);
}

void drawLayer(const SlotImage &l, int layer, int x, int y)
{
  Shape *s = l.shape;
  const bool eight = T3D_textureDepth() == 8;
  uint32_t saved = 0;
  if (l.palette) {
    // The shape's header is changed in place while it is drawn with a separate palette; the saved
    // four bytes are put back at the end.
    std::memcpy(&saved, s, 4);
    reinterpret_cast<uint8_t *>(s)[1] = reinterpret_cast<uint8_t *>(s)[2] = reinterpret_cast<uint8_t *>(s)[3] = 0;
    if (!eight) {
      Shape *clut = SHAPE_clut(l.palette);
      if (clut && SHAPE_clutentrybytes(clut->type) == 3)
        PALETTE_set24(0, clut->width < 256 ? clut->width : 256, SHAPE_pixels(clut));
    }
  }
  // At 8-bit depth the colours go through a remap table made for the palette given, or for the
  // shape itself if there is none.
  const uint8_t *remap = eight ? Pal8_shapeRemap(l.palette ? l.palette : s) : nullptr;
  const bool scaled = l.width != s->width || l.height != s->height;
  if (remap) {
    SHAPE_setremap(remap);
    if (scaled)
      SHAPE_stretchremap(s, x, y, l.width, l.height);
    else
      SHAPE_drawremap(s, x, y);
  } else if (layer == 0) {
    // The bottom layer is drawn plainly; the layers above it use the keyed or blended calls so
    // that it can show through.
    if (scaled)
      SHAPE_stretchxy(s, x, y, l.width, l.height);
    else
      SHAPE_draw(s, x, y);
  } else if (s->type == SHAPE_TYPE_8888) {
    SHAPE_drawblend(s, x, y);
  } else {
    if (scaled)
      SHAPE_stretchkeyed(s, x, y, l.width, l.height);
    else
      SHAPE_drawkeyed(s, x, y);
  }
  if (l.palette)
    std::memcpy(s, &saved, 4);
}

} // namespace

// Pages with mips are put together in a memory buffer; those without are drawn through a window
// over the texture's image.
void CopyMipMap()
{
  for (int i = 0; i < tm.pageCount; i++) {
    TexturePage &p = tm.pages[i];
    // A page without a texture keeps its refill mark and is picked up once TM_createTextures has
    // made one.
    if (!tm.pageUse[i] || !(p.flags & TM_PAGE_REFILL) || !p.texture)
      continue;
    uint8_t *buffer = nullptr;
    if (p.mips > 0)
      buffer = static_cast<uint8_t *>(block("CopyMipMap:Texture Mem copy", TM_pageBytes(&p)));
    DynTextureInfo info{};
    Window *w = nullptr;
    // Kept so that the caller's window can be restored after drawing into the page.
    Window *prev = WINDOW_current();
    if (!buffer && DTEX_getinfo(p.texture, &info) && info.image) {
      w = WINDOW_fromshape(info.image, 16);
      if (w)
        WINDOW_set(w);
    }
    for (int k = 0; k < tm.slotCount; k++) {
      TextureSlot &s = tm.slots[k];
      if (!tm.slotUse[k] || s.page != &p || !(s.flags & TM_SLOT_CHANGED))
        continue;
      // Clipping to the slot keeps an oversized layer from painting over its neighbours.
      if (w)
        WINDOW_setclip(s.uoffset, s.voffset, s.uoffset + s.width, s.voffset + s.height);
      for (int layer = 0; layer < 3; layer++) {
        const SlotImage &l = s.layers[layer];
        if (!l.shape)
          continue;
        if (buffer)
          copyMipChain(buffer, &p, s.layers[0].shape, l.x + s.uoffset, l.y + s.voffset, (p.flags & TM_PAGE_HALF) != 0);
        else if (w)
          drawLayer(l, layer, l.x + s.uoffset, l.y + s.voffset);
      }
      s.flags &= ~uint32_t(TM_SLOT_CHANGED);
    }
    if (w) {
      WINDOW_destroy(w);
      if (prev)
        WINDOW_set(prev);
      else
        WINDOW_unset();
    }
    DTEX_invalidate(p.texture);
    p.flags &= ~uint32_t(TM_PAGE_REFILL);
    if (buffer)
      MEM_free(buffer);
  }
}

// Returns 1 if textures were waiting for upload, 0 if there was nothing to do.
int TM_uploadAll()
{
  const bool was = tm.uploadPending;
  if (was) {
    DTEX_uploadall();
    tm.uploadPending = false;
  }
  return was;
}

void TM_tintShape(Shape *) {}

int TM_firstPage() { return TM_nextPage(-1); }
// Finds the next page in use after i. Starting from -1 gives the first, and -1 comes back at the
// end.
int TM_nextPage(int i)
{
  for (i++; i < tm.pageCount; i++)
    if (tm.pageUse[i])
      return i;
  return -1;
}
int TM_firstSlot() { return TM_nextSlot(-1); }
// Same scheme as TM_nextPage; gaps left by released slots are skipped.
int TM_nextSlot(int i)
{
  for (i++; i < tm.slotCount; i++)
    if (tm.slotUse[i])
      return i;
  return -1;
}
TexturePage *TM_getPage(int i) { return i >= 0 && i < tm.pageCount && tm.pageUse[i] ? &tm.pages[i] : nullptr; }
int TM_pageCount() { return tm.pageCount; }
int TM_slotCount() { return tm.slotCount; }
