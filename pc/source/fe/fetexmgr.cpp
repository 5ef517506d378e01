// The front end's texture manager.
#include "pc/source/fe/fetexmgr.h"

#include "mosk/cmn/print.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/dyntexture.h"
#include "pc/source/fe/shpblit.h"

#include <cstring>
#include <vector>

namespace {

// Copies named pictures into shared texture pages and hands out the page and texture coordinates
// of each copy. A create call first looks the name pair up: a known pair gains a reference, while
// a new one is decoded to ARGB, sorted by its alpha into a page group, packed onto the first page
// with room and written there in the page's own format. Release runs the other way and gives the
// rectangle back once the last reference goes. The state lives in tm, so FETxM_Init must supply
// the pages before a new picture can get a slot.
struct Slot {
  uint32_t file, name;
  int refs; // 0: unused record
  int group, page;
  int x, y, w, h;
  FETxMSlotInfo info;
};

// Shelves lie from the page's top downwards without gaps. The picture that opens a shelf fixes h;
// x grows as pictures are added and does not shrink when one is freed.
struct Shelf {
  int y, h, x; // x: the next free column
};

struct Hole {
  int x, y, w, h;
};

struct Page {
  DynTexture *texture = nullptr;
  std::vector<Shelf> shelves;
  std::vector<Hole> holes;
  int used = 0; // live slots
};

// Slots name their page by group and index, so the page vectors must keep their order while slots
// live.
struct {
  std::vector<Page> pages[FETXM_GROUPS];
  std::vector<Slot> slots;
  bool fullLogged[FETXM_GROUPS] = {};
  Window *window = nullptr;
} tm;

Slot *find(uint32_t file, uint32_t name)
{
  // A freed record has zero names, so refs is tested to keep a lookup of the words 0 and 0 from
  // matching it.
  for (Slot &s : tm.slots)
    if (s.refs && s.file == file && s.name == name)
      return &s;
  return nullptr;
}

uint16_t load16(const uint8_t *p)
{
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
uint32_t load32(const uint8_t *p)
{
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The ARGB colour of pixel (x, y) of a picture the blitter can read.
uint32_t pixel_argb(const Shape *s, int kind, const Shape *clut, int x, int y)
{
  const uint8_t *row = SHAPE_pixels(s) + int64_t(y) * SHAPE_rowbytes(s);
  uint32_t index;
  switch (kind) {
  case 15: return SHPBLIT_1555toARGB(load16(row + 2 * x));
  case 16: return SHPBLIT_565toARGB(load16(row + 2 * x));
  case 24: return 0xFF000000u | row[3 * x] | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16;
  case 32: return load32(row + 4 * x);
  default: break;
  }
  // Two pixels share a byte, the even column in the low four bits: from 0x3A, x = 0 gives 10 and x
  // = 1 gives 3.
  if (kind <= 8)
    index = x & 1 ? row[x / 2] >> 4 : row[x / 2] & 15u;
  else
    index = row[x];
  // An index past the colour table, or a picture without one, gives a fully clear pixel instead of
  // a read outside the table.
  if (!clut || int(index) >= clut->width)
    return 0;
  const uint8_t *e = SHAPE_pixels(clut);
  // Kinds 5 to 8 and 9 to 12 repeat the same four table formats: kind 6 and kind 10 both give 2, a
  // 565 table.
  switch ((kind - 5) % 4 + 1) {
  case 1: return SHPBLIT_1555toARGB(load16(e + 2 * index));
  case 2: return SHPBLIT_565toARGB(load16(e + 2 * index));
  case 3: return 0xFF000000u | e[3 * index] | uint32_t(e[3 * index + 1]) << 8 | uint32_t(e[3 * index + 2]) << 16;
  default: return load32(e + 4 * index);
  }
}

// 0 opaque, 1 clear-or-opaque only, 2 graded alpha.
int alpha_group(const Shape *s, int kind, const Shape *clut)
{
  int group = 0;
  for (int y = 0; y < s->height; y++)
    for (int x = 0; x < s->width; x++) {
      const uint32_t a = pixel_argb(s, kind, clut, x, y) >> 24;
      // One graded pixel settles the group, so the scan stops. A clear pixel does not, since a
      // graded one may still follow.
      if (a != 0 && a != 255)
        return 2;
      if (a == 0)
        group = 1;
    }
  return group;
}

void copy_in(const Shape *s, int kind, const Shape *clut, DynTexture *t, int px, int py)
{
  if (!t || !t->image)
    return;
  Shape *img = t->image;
  uint8_t *pixels = SHAPE_pixels(img);
  const int64_t stride = SHAPE_rowbytes(img);
  // Nothing is written outside the page's own picture.
  const int rows = py + s->height <= img->height ? s->height : img->height - py;
  const int cols = px + s->width <= img->width ? s->width : img->width - px;
  for (int y = 0; y < rows; y++)
    for (int x = 0; x < cols; x++) {
      const uint32_t c = pixel_argb(s, kind, clut, x, y);
      uint8_t *d = pixels + (py + y) * stride;
      uint16_t v16;
      switch (img->type) {
      case SHAPE_TYPE_4444:
        // Keeps the top four bits of each channel: 0xFF8040C0 becomes 0xF84C.
        v16 = uint16_t((c >> 28) << 12 | (c >> 20 & 15) << 8 | (c >> 12 & 15) << 4 | (c >> 4 & 15));
        std::memcpy(d + 2 * (px + x), &v16, 2);
        break;
      case SHAPE_TYPE_1555:
        v16 = uint16_t(SHPBLIT_ARGBto1555(c));
        std::memcpy(d + 2 * (px + x), &v16, 2);
        break;
      case SHAPE_TYPE_565:
        v16 = uint16_t(SHPBLIT_ARGBto565(c));
        std::memcpy(d + 2 * (px + x), &v16, 2);
        break;
      case SHAPE_TYPE_8888: std::memcpy(d + 4 * (px + x), &c, 4); break;
      default: return;
      }
    }
  // uploaded again at its next use: a page already on the card would keep
  // showing what it held before
  DTEX_invalidate(t);
}

// A place for w x h on the page, or false.
bool pack(Page &p, int w, int h, int &x, int &y)
{
  // Holes are tried before shelf space, first fit. A hole is consumed whole: a 20 x 20 picture
  // uses up a 64 x 64 hole, and the remainder comes back when the page empties.
  for (size_t i = 0; i < p.holes.size(); i++) {
    const Hole &hole = p.holes[i];
    if (w <= hole.w && h <= hole.h) {
      // Read before the erase, which ends the life of the hole reference.
      x = hole.x;
      y = hole.y;
      p.holes.erase(p.holes.begin() + long(i));
      return true;
    }
  }
  for (Shelf &s : p.shelves)
    if (h <= s.h && s.x + w <= FETXM_PAGESIZE) {
      x = s.x;
      y = s.y;
      s.x += w;
      return true;
    }
  // A new shelf starts where the last one ends. When a 100 x 40 and a 100 x 30 picture share the
  // first shelf, another 100 x 30 would end at column 300, so it opens a shelf at y = 40.
  const int top = p.shelves.empty() ? 0 : p.shelves.back().y + p.shelves.back().h;
  if (top + h > FETXM_PAGESIZE || w > FETXM_PAGESIZE)
    return false;
  p.shelves.push_back({top, h, w});
  x = 0;
  y = top;
  return true;
}

int create(const Shape *shape, uint32_t file, uint32_t name)
{
  if (Slot *s = find(file, name)) {
    s->refs++;
    return 1;
  }
  const int kind = SHPBLITkind(shape);
  if (!kind || shape->width > FETXM_PAGESIZE || shape->height > FETXM_PAGESIZE)
    return 0;
  size_t record = 0;
  // The record is settled before packing, because pack claims page space at once and nothing here
  // would hand it back.
  while (record < tm.slots.size() && tm.slots[record].refs)
    record++;
  if (record == tm.slots.size() && tm.slots.size() >= FETXM_MAXSLOTS)
    return 0;
  const Shape *clut = kind <= 12 ? SHAPE_clut(const_cast<Shape *>(shape)) : nullptr;
  const int group = alpha_group(shape, kind, clut);
  std::vector<Page> &pages = tm.pages[group];
  for (size_t pi = 0; pi < pages.size(); pi++) {
    int x, y;
    if (!pack(pages[pi], shape->width, shape->height, x, y))
      continue;
    Slot slot{};
    slot.file = file;
    slot.name = name;
    slot.refs = 1;
    slot.group = group;
    slot.page = int(pi);
    slot.x = x;
    slot.y = y;
    slot.w = shape->width;
    slot.h = shape->height;
    // Edges as fractions of the page: a 64 x 32 picture at (128, 64) gets 0.5, 0.25, 0.75 and
    // 0.375.
    const float k = 1.0f / float(int(FETXM_PAGESIZE));
    slot.info = {pages[pi].texture, float(x) * k, float(y) * k, float(x + slot.w) * k, float(y + slot.h) * k};
    pages[pi].used++;
    copy_in(shape, kind, clut, pages[pi].texture, x, y);
    if (record < tm.slots.size())
      tm.slots[record] = slot;
    else
      tm.slots.push_back(slot);
    return 1;
  }
  if (!tm.fullLogged[group]) {
    tm.fullLogged[group] = true;
    char f[5] = {}, n[5] = {};
    std::memcpy(f, &file, 4);
    std::memcpy(n, &name, 4);
    PRINT_alert("FETxM_CreateTexture - texture group %d is full: no slot for %.4s %.4s\n", group, f, n);
  }
  return 0;
}

void release(Slot &s)
{
  if (--s.refs > 0)
    return;
  Page &p = tm.pages[s.group][size_t(s.page)];
  // With no live slot left the page can be packed from its top again, so the holes must go along
  // with the shelves they lie in.
  if (--p.used == 0) {
    p.shelves.clear();
    p.holes.clear();
  } else {
    p.holes.push_back({s.x, s.y, s.w, s.h});
  }
  // Zero refs offers the record to a later create; it stays in the vector, so the other records
  // keep their places.
  s = Slot{};
}

} // namespace

void FETxM_Init(int groups, Window *window, const FETxMGroup *g2, const FETxMGroup *g1, const FETxMGroup *g0)
{
  FETxM_Shutdown();
  tm.window = window;
  // The parameters run from group 2 down; the array turns them round so that its index equals the
  // result of alpha_group.
  const FETxMGroup *g[FETXM_GROUPS] = {g0, g1, g2};
  for (int i = 0; i < FETXM_GROUPS && i < groups; i++) {
    if (!g[i] || !g[i]->pages)
      continue;
    for (int k = 0; k < g[i]->count; k++) {
      Page p;
      p.texture = g[i]->pages[k];
      tm.pages[i].push_back(p);
    }
  }
}

int FETxM_CreateTexture(const Shape *shape, uint32_t file, uint32_t name, int) { return create(shape, file, name); }

int FETxM_ChangeTexture(const Shape *shape, uint32_t oldfile, uint32_t oldname, uint32_t newfile, uint32_t newname,
                        int)
{
  // Made before the old one goes, so a picture changed to itself keeps its slot.
  const int made = create(shape, newfile, newname);
  // Looked up after create, which may grow the slot vector and move its records. The old reference
  // goes even when made is 0.
  if (Slot *old = find(oldfile, oldname))
    release(*old);
  return made;
}

int FETxM_SwapTexture(const Shape *shape, uint32_t oldfile, uint32_t oldname, uint32_t newfile, uint32_t newname)
{
  return FETxM_ChangeTexture(shape, oldfile, oldname, newfile, newname, 0);
}

// The pointer leads into the slot vector, so ask again after a create or a delete rather than
// keeping it.
const FETxMSlotInfo *FETxM_GetSlotInfo(uint32_t file, uint32_t name)
{
  const Slot *s = find(file, name);
  return s ? &s->info : nullptr;
}

void FETxM_DeleteTexture(uint32_t file, uint32_t name)
{
  if (Slot *s = find(file, name))
    release(*s);
}

void FETxM_Shutdown()
{
  // Drops the page records with their texture pointers; the textures themselves are not freed
  // here.
  for (auto &g : tm.pages)
    g.clear();
  tm.slots.clear();
  for (bool &b : tm.fullLogged)
    b = false;
  tm.window = nullptr;
}

int FETxM_slotDetail(uint32_t file, uint32_t name, int *group, int *page, int *rect, int *refs)
{
  const Slot *s = find(file, name);
  if (!s)
    return 0;
  *group = s->group;
  *page = s->page;
  rect[0] = s->x;
  rect[1] = s->y;
  rect[2] = s->x + s->w;
  rect[3] = s->y + s->h;
  *refs = s->refs;
  return 1;
}

uint32_t FETxM_word(const char *name)
{
  uint32_t w = 0;
  // The first character lands in the low byte, so "abcd" gives 0x64636261. Shorter names leave the
  // upper bytes zero, and null gives 0.
  for (int i = 0; i < 4 && name && name[i]; i++)
    w |= uint32_t(uint8_t(name[i])) << (8 * i);
  return w;
}
