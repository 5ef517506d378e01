// Front-end objects.
//
// The records of a screen live in the layout reader's block ("LAYMANobjs":
// records followed by a 3072-byte string pool); objects made later take a
// free record of the block or a record of their own ("FEobj"). The drawing
// list runs through the records' next fields in layout order. The search
// table ("FEOBJ SEARCH") indexes the 17 common id prefixes directly by the
// id's two digits; every other object sits on page 17, a bounded list.
#include "pc/source/shell/feobj.h"

#include "mosk/cmn/mem.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/disptext.h"
#include "pc/source/fe/glow.h"
#include "pc/source/fe/fe3d.h"
#include "pc/source/fe/febackdrop.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/layman.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// Owns the objects of the open screen, from taking over the layout records to freeing them, and
// turns them into queued display objects. FEOBJfindById tries the search table and then walks the
// drawing list, so an object missing from the table is still found. FEOBJupdateStates derives
// colours and shapes from the hilite and selection, and the draw functions pass the results
// through FEOBJplace. The list head and object count live in the screen record while the block,
// pool and table live in s_obj, so opening, creating and deleting must keep both in step.
FEobj s_freeMark;

// The position in this array is the page number, so "TX" ids sit on page 0 and "AU" ids on page 6.
const char *const kPrefixes[17] = {"TX", "TY", "BP", "BF", "BC", "BN", "AU", "AD", "SL",
                                   "SB", "TU", "TV", "TW", "TZ", "TR", "TC", "CE"};

struct {
  FEobj *block = nullptr;
  int blockCount = 0;
  char *pool = nullptr;
  int poolUsed = 0;
  FEobj **search = nullptr; // FEOBJ_SEARCHPAGES pages of FEOBJ_PAGESIZE
  // Highest used index plus one on the prefix pages, number of appended entries on page 17;
  // deletion leaves null holes and does not shorten a page.
  int pageLength[FEOBJ_SEARCHPAGES] = {};
  bool open = false;
} s_obj;

constexpr int kOwnFlags = 16;

FEscreen &screen() { return *FESYSgetScreen(); }

// Tells FEOBJdelete whether a record is recycled inside the block or freed on its own.
bool inBlock(const FEobj *o) { return s_obj.block && o >= s_obj.block && o < s_obj.block + s_obj.blockCount; }

// The page of a known prefix with two digits, else -1.
int prefixPage(uint32_t id, int *index)
{
  // The first character is in the lowest byte. "AU12" gives page 6 and index 12; index is written
  // only on a match.
  char c[4];
  for (int i = 0; i < 4; i++)
    c[i] = char((id >> (8 * i)) & 0xFF);
  if (c[2] < '0' || c[2] > '9' || c[3] < '0' || c[3] > '9')
    return -1;
  for (int p = 0; p < 17; p++)
    if (c[0] == kPrefixes[p][0] && c[1] == kPrefixes[p][1]) {
      *index = (c[2] - '0') * 10 + (c[3] - '0');
      return p;
    }
  return -1;
}

FEobj **page(int p) { return s_obj.search + p * FEOBJ_PAGESIZE; }

void appendToListPage(FEobj *o)
{
  int &len = s_obj.pageLength[17];
  if (len >= FEOBJ_PAGESIZE)
    return; // found by the list walk instead
  page(17)[len++] = o;
}

const char *shapeText(uint32_t shape)
{
  // Shared by all calls, so a result holds only until the next one.
  static char text[5];
  for (int i = 0; i < 4; i++)
    text[i] = char((shape >> (8 * i)) & 0xFF);
  text[4] = 0;
  return text;
}

// A shape named "sl" whose fourth character is even is a selected-only
// picture: no file is loaded for it.
bool shapeWithoutFile(uint32_t shape)
{
  // Bit 24 is the lowest bit of the fourth character, which FEOBJsetStateColour sets on selection:
  // '0' (0x30) has no file, '1' (0x31) has one.
  return (shape & 0xFFFF) == FE4CC("sl") && ((shape >> 24) & 1) == 0;
}
} // namespace

// Stored in a block record's next field to mark it as reusable; null could not serve, since it
// ends the drawing list.
FEobj *const FEOBJ_FREE = &s_freeMark;

FEobj *FEOBJopen(int count)
{
  if (s_obj.open)
    FEOBJclose();
  FEOBJsetOpenList(nullptr);
  FEobj *records = nullptr;
  int blockCount = 0;
  char *pool = nullptr;
  int poolUsed = 0;
  // From here on the block belongs to this module and is released in FEOBJclose.
  LAYMANhandOver(&records, &blockCount, &pool, &poolUsed);
  s_obj.block = records;
  s_obj.blockCount = blockCount;
  s_obj.pool = pool;
  s_obj.poolUsed = poolUsed;
  s_obj.open = true;
  // Only the first count records are linked: 3 of 5 gives 0, 1, 2 and the end of the list, while
  // objectCount is still 5.
  count = std::clamp(count, 0, blockCount);
  FEscreen &s = screen();
  s.objectCount = blockCount;
  s.objectRecords = records;
  s.objects = count > 0 ? records : nullptr;
  for (int i = 0; i < count; i++)
    records[i].next = i + 1 < count ? &records[i + 1] : nullptr;
  return s.objects;
}

void FEOBJclose()
{
  if (!s_obj.open)
    return;
  // Freed first so that the deletes below need not scan the table.
  FEOBJfreeSearch();
  for (int i = 0; i < s_obj.blockCount; i++)
    FEOBJdelete(&s_obj.block[i]);
  // What is left are records allocated on their own; each delete removes the head, which ends the
  // loop. The block itself can go only after this.
  while (screen().objects)
    FEOBJdelete(screen().objects);
  if (s_obj.block)
    MEM_free(s_obj.block);
  s_obj = {};
  FEscreen &s = screen();
  s.objectRecords = nullptr;
  s.objects = nullptr;
  s.objectCount = 0;
}

void *FEOBJallocPool(int size)
{
  // The last byte is never given out: with 3000 of 3072 bytes used, 71 fit and 72 are refused.
  // Sizes are not rounded, so the result has no particular alignment.
  if (!s_obj.pool || size < 0 || s_obj.poolUsed + size >= FEOBJ_POOLSIZE)
    return nullptr;
  void *p = s_obj.pool + s_obj.poolUsed;
  s_obj.poolUsed += size;
  return p;
}

FEobj *FEOBJfindFree()
{
  // Reusing a block record leaves objectCount alone, since the whole block was counted at opening;
  // only a separate allocation raises it.
  for (int i = 0; i < s_obj.blockCount; i++)
    if (s_obj.block[i].next == FEOBJ_FREE)
      return &s_obj.block[i];
  FEobj *o = static_cast<FEobj *>(MEM_alloc("FEobj", int32_t(sizeof(FEobj)), kOwnFlags));
  if (!o)
    return nullptr;
  std::memset(static_cast<void *>(o), 0, sizeof *o);
  screen().objectCount++;
  return o;
}

void FEOBJinitHook(FEobj *) {}

FEobj *FEOBJcreate(uint32_t id, uint32_t afterId)
{
  if (!s_obj.open)
    return nullptr;
  int n = screen().objectCount;
  FEobj *o = FEOBJfindFree();
  if (!o)
    return nullptr;
  std::memset(static_cast<void *>(o), 0, sizeof *o);
  FEOBJinitHook(o);
  // A higher count is the sign that FEOBJfindFree made a separate allocation.
  if (screen().objectCount != n)
    o->flags |= FEF_OWNALLOC;
  o->id = id;
  o->next = nullptr;
  FEOBJinsertAfter(o, afterId);
  if (s_obj.search)
    FEOBJaddToSearch(o);
  return o;
}

void FEOBJinsertAfter(FEobj *o, uint32_t id)
{
  FEscreen &s = screen();
  o->next = nullptr;
  if (!s.objects) {
    s.objects = o;
    return;
  }
  for (FEobj *p = s.objects; p; p = p->next) {
    // An id of 0 or one that is not in the list puts the object at the end. Nothing is ever placed
    // before an existing head.
    if ((id != 0 && p->id == id) || !p->next) {
      o->next = p->next;
      p->next = o;
      return;
    }
  }
}

FEobj *FEOBJfindPrevious(FEobj *o)
{
  // The head and an object outside the list both give null, which is why FEOBJmoveAfter and
  // FEOBJdelete test for the head first.
  for (FEobj *p = screen().objects; p; p = p->next)
    if (p->next == o)
      return p;
  return nullptr;
}

void FEOBJmoveAfter(FEobj *o, uint32_t id)
{
  if (!o)
    return;
  FEscreen &s = screen();
  // Taken out before it is inserted again, or the list would loop. Moving an object after its own
  // id therefore puts it at the end.
  if (s.objects == o)
    s.objects = o->next;
  else if (FEobj *prev = FEOBJfindPrevious(o))
    prev->next = o->next;
  else
    return; // not in the list
  FEOBJinsertAfter(o, id);
}

FEobj *FEOBJgetListHead() { return screen().objects; }
FEobj *FEOBJgetNext(FEobj *o) { return o ? o->next : nullptr; }

void FEOBJdelete(FEobj *o)
{
  // The free mark makes a second delete of a block record do nothing.
  if (!s_obj.open || !o || o->next == FEOBJ_FREE)
    return;
  if (o->display)
    DISPOBJdelete(o->display);
  // Both fields may hold the same display object, which must be deleted once only.
  if (o->display2 && o->display2 != o->display)
    DISPOBJdelete(o->display2);
  o->display = o->display2 = nullptr;
  FEscreen &s = screen();
  if (s.objects == o)
    s.objects = o->next;
  else if (FEobj *prev = FEOBJfindPrevious(o))
    prev->next = o->next;
  // Slots are emptied in place, so the other entries keep their index.
  if (s_obj.search)
    for (int p = 0; p < FEOBJ_SEARCHPAGES; p++)
      for (int i = 0; i < s_obj.pageLength[p]; i++)
        if (page(p)[i] == o)
          page(p)[i] = nullptr;
  // hiliteId is kept; FESCRgetHiliteObject looks that id up again and finds nothing once the
  // object is gone.
  if (s.hiliteObject == o)
    s.hiliteObject = nullptr;
  if (inBlock(o)) {
    std::memset(static_cast<void *>(o), 0, sizeof *o);
    o->next = FEOBJ_FREE;
  } else {
    MEM_free(o);
    s.objectCount--;
  }
}

void FEOBJbuildSearch()
{
  FEOBJfreeSearch();
  int32_t bytes = int32_t(sizeof(FEobj *) * FEOBJ_SEARCHPAGES * FEOBJ_PAGESIZE);
  s_obj.search = static_cast<FEobj **>(MEM_alloc("FEOBJ SEARCH", bytes, kOwnFlags));
  // Without a table lookups still work by walking the list.
  if (!s_obj.search)
    return;
  std::memset(static_cast<void *>(s_obj.search), 0, size_t(bytes));
  for (FEobj *o = screen().objects; o; o = o->next) {
    int index = 0;
    int p = prefixPage(o->id, &index);
    if (p >= 0) {
      page(p)[index] = o;
      // A page holding only "TX07" has length 8, so lookups of lower numbers must allow for null
      // slots.
      s_obj.pageLength[p] = std::max(s_obj.pageLength[p], index + 1);
    } else {
      appendToListPage(o);
    }
  }
}

void FEOBJaddToSearch(FEobj *o)
{
  // Goes to the list page even for a known prefix, so it never displaces an object from its direct
  // slot; a rebuild sorts it in by prefix.
  if (s_obj.search && o)
    appendToListPage(o);
}

void FEOBJfreeSearch()
{
  if (s_obj.search)
    MEM_free(s_obj.search);
  s_obj.search = nullptr;
  for (int &l : s_obj.pageLength)
    l = 0;
}

FEobj *FEOBJfindById(uint32_t id)
{
  if (id == 0)
    return nullptr;
  id = FEUTILnormaliseId(id);
  if (s_obj.search) {
    int index = 0;
    int p = prefixPage(id, &index);
    // The id is compared again because a slot shows only where the object was when the table was
    // built.
    if (p >= 0 && index < s_obj.pageLength[p] && page(p)[index] && page(p)[index]->id == id)
      return page(p)[index];
    for (int i = 0; i < s_obj.pageLength[17]; i++)
      if (page(17)[i] && page(17)[i]->id == id)
        return page(17)[i];
  }
  // Bounds the walk so that a list linked into a ring cannot hang the lookup.
  int guard = 0;
  for (FEobj *o = screen().objects; o && guard <= 100000; o = o->next, guard++)
    if (o->id == id)
      return o;
  return nullptr;
}

FEobj *FEOBJgetById(uint32_t id) { return FEOBJfindById(id); }

int FEOBJcount() { return screen().objectCount; }

int FEOBJsearchPage(const FEobj *o, int *index)
{
  if (!s_obj.search || !o)
    return -1;
  for (int p = 0; p < FEOBJ_SEARCHPAGES; p++)
    for (int i = 0; i < s_obj.pageLength[p]; i++)
      if (page(p)[i] == o) {
        if (index)
          *index = i;
        return p;
      }
  return -1;
}

int FEOBJsearchLength(int p) { return p >= 0 && p < FEOBJ_SEARCHPAGES ? s_obj.pageLength[p] : 0; }

// ---------------------------------------------------------------------------
// Drawing

void FEOBJdrawList(FEobj *first)
{
  for (FEobj *o = first; o && o != FEOBJ_FREE; o = o->next)
    FEOBJdraw(o);
}

void FEOBJdraw(FEobj *o)
{
  // On frame 0 objects are drawn whatever their alpha. Later a zero alpha, of the object or its
  // direct parent, hides it unless FEF_DRAWINVISIBLE is set.
  if (screen().frameCount != 0 && !(o->flags & FEF_DRAWINVISIBLE)) {
    if (o->alpha == 0 || (o->parent && o->parent->alpha == 0))
      return;
  }
  switch (o->type) {
  case FEOBJ_TEXTBOX:
    FEOBJdrawTextBox(o);
    break;
  case FEOBJ_PICTURE:
    FEOBJdrawPicture(o);
    break;
  case FEOBJ_BOX:
    FEOBJdrawBox(o);
    break;
  case FEOBJ_BUTTON:
    FEOBJdrawButton(o);
    break;
  default:
    break;
  }
}

void FEOBJdrawPicture(FEobj *o) { FEOBJupdateDisplay(o, o->display); }

void FEOBJdrawTextBox(FEobj *o)
{
  if (o->display) {
    uint8_t align = o->align;
    // The alignment is meant for the text; left in place, FEOBJplace would also shift the anchor
    // of the background.
    o->align = 0;
    FEOBJupdateDisplay(o, o->display);
    o->align = align;
  }
  // In a text box the second display object carries the text; in a button it is the first one, and
  // the second is the picture.
  FEOBJsetupText(o, o->display2);
}

void FEOBJdrawBox(FEobj *o)
{
  if (o->display && o->display->kind == DISPOBJ_BOX && !(o->flags & FEF_NOTDRAWN)) {
    o->display->colour = GLOWgetColour(o->colour, o->colourRow, 0);
    FEOBJplace(o, o->display, o->x, o->y, o->width, o->height);
  }
}

// FEF_NUMBER counts by itself so that a value of 0 is still shown.
static bool hasCaption(const FEobj *o) { return o->textId || o->text || (o->flags & FEF_NUMBER); }

void FEOBJdrawButton(FEobj *o)
{
  bool own = (o->layoutFlags & FELF_OWNPICTURE) != 0;
  if (!own)
    FEOBJcolourModel(o, o->display2);
  uint8_t align = o->align;
  if (hasCaption(o) && o->display)
    o->align = 0;
  if (own)
    FEOBJupdateDisplay(o, o->display2);
  else
    FEOBJplace(o, o->display2, o->x, o->y, o->width, o->height);
  o->align = align;
  if (hasCaption(o))
    FEOBJsetupText(o, o->display);
}

void FEOBJupdateDisplay(FEobj *o, Dispobj *d)
{
  if (!d)
    return;
  if (o->flags & FEF_3D) {
    FEOBJcolourModel(o, d);
  } else {
    d->colour = GLOWgetColour(o->colour, o->colourRow, 0);
    if (o->cornerColour)
      FEOBJsetCornerColours(d, o->cornerColour);
  }
  FEOBJplace(o, d, o->x, o->y, o->width, o->height);
}

void FEOBJsetCornerColours(Dispobj *d, uint32_t tag)
{
  static const int cr[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  // Display objects of other kinds are left as they are.
  uint32_t *corners = d->kind == DISPOBJ_SHAPE ? d->shape.corners : d->kind == DISPOBJ_BOX ? d->box.corners : nullptr;
  if (!corners)
    return;
  for (int i = 0; i < 4; i++)
    corners[i] = GLOWgetColour(tag, cr[i][0], cr[i][1]);
}

void FEOBJcolourModel(FEobj *o, Dispobj *)
{
  DISPOBJemptyHook(GLOWgetColour(o->colour, o->colourRow, 0), GLOWgetColour(o->colour, o->colourRow, 1));
}

void FEOBJsetupText(FEobj *o, Dispobj *d)
{
  char number[16];
  const char *text = nullptr;
  // A text of its own wins over a number, a number over a percentage, and that over a text id. For
  // both number forms textId is the value itself: 42 shows as "42" or "42%".
  if (o->text)
    text = o->text;
  else if (o->flags & FEF_NUMBER) {
    std::snprintf(number, sizeof number, "%d", int(o->textId));
    text = number;
  } else if (o->flags & FEF_PERCENT) {
    std::snprintf(number, sizeof number, "%d%%", int(o->textId));
    text = number;
  } else if (o->textId)
    text = TEXTget(o->textId);
  if (!text || !d)
    return;
  d->text.font = int16_t(o->font);
  DISPOBJsetText(d, text);
  int x = o->x, y = o->y;
  if (o->align)
    FEUTILalignText(d, &x, &y, o->width, o->height, o->align);
  x += o->textDx;
  y += o->textDy;
  // Selected text moves 1 right and 2 down, on top of alignment and offsets.
  if (o->flags & FEF_SELECTED) {
    x += 1;
    y += 2;
  }
  d->colour = GLOWgetColour(o->textColour, o->textColourRow, 0);
  FEOBJplace(o, d, x, y, o->width, o->height);
}

void FEOBJplace(FEobj *o, Dispobj *d, int x, int y, int width, int height)
{
  if (!d)
    return;
  if (o->flags & FEF_ALIGNINBOX) {
    FEOBJalignInBox(&x, &y, width, height, o->layoutWidth, o->layoutHeight, o->align);
    FEOBJsetAlignFlags(0, d);
  } else {
    FEOBJsetAlignFlags(o->align, d);
  }
  d->parent = o->parent ? o->parent->display : nullptr;
  // An object can share its parent's display object, which must not become its own parent.
  if (d->parent == d)
    d->parent = nullptr;
  // FEF_PROGPLACED keeps both coordinates already in the display object, FEF_PROGPLACEDY only the
  // y.
  if (!(o->flags & FEF_PROGPLACED)) {
    d->x = float(x);
    if (!(o->flags & FEF_PROGPLACEDY))
      d->y = float(y);
  }
  if (!(o->flags & FEF_PROGSIZED)) {
    // 0 keeps a picture's own size
    DISPOBJsetWidth(d, float(width));
    DISPOBJsetHeight(d, float(height));
  }
  // Maps 1..255 to 2..256 and keeps 0, so full alpha 255 becomes 256.
  d->opacity = o->alpha ? o->alpha + 1 : 0;
  if (d->kind == DISPOBJ_SHAPE) {
    d->flags &= ~0x600u;
    if (o->shapeFlags & 0x02)
      d->flags |= 0x200;
    if (o->shapeFlags & 0x04)
      d->flags |= 0x400;
  }
  // The display object has been brought up to date by now; it is just not queued.
  if (o->flags & FEF_NOTDRAWN)
    return;
  // The clip is stored as edges and passed on as a size: left 10 and right 110 give width 100.
  const FEobj *c = (o->layoutFlags & FELF_CLIPPARENT) && o->parent ? o->parent : o;
  DISPOBJqueueClip(c->clipLeft, c->clipTop, float(c->clipRight - c->clipLeft), float(c->clipBottom - c->clipTop));
  d->layer = o->layer;
  DISPOBJqueue(d);
}

void FEOBJsetAlignFlags(int alignment, Dispobj *d)
{
  // The low digit of the alignment sets bits 0x0C and the high digit bits 0x30. For a shape, 0x22
  // gives 0x0C + 0x30 = 0x3C and 0x44 gives 0x08 + 0x20 = 0x28.
  uint32_t anchor = 0;
  bool boxy = d->kind == DISPOBJ_BOX || d->kind == DISPOBJ_MODEL;
  if (d->kind == DISPOBJ_TEXT) {
    anchor = 0x14;
  } else {
    switch (alignment & 0x0F) {
    case 0:
      anchor = boxy ? 0x0C : 0x04;
      break;
    case 1:
      anchor = 0x04;
      break;
    case 2:
      anchor = 0x0C;
      break;
    case 4:
      anchor = 0x08;
      break;
    default:
      anchor = 0;
      break;
    }
    // From 0x50 up no vertical bits are added.
    if (alignment < 0x50) {
      switch (alignment & 0xF0) {
      case 0x00:
        anchor += boxy ? 0x30 : 0x10;
        break;
      case 0x10:
        anchor += 0x10;
        break;
      case 0x20:
        anchor += 0x30;
        break;
      case 0x40:
        anchor += 0x20;
        break;
      default:
        break;
      }
    }
  }
  d->flags = (d->flags & ~0x3Cu) | (anchor & 0x3C);
}

void FEOBJalignInBox(int *x, int *y, int width, int height, int boxWidth, int boxHeight, int alignment)
{
  // For a width of 40 in a box of 100, low digit 2 shifts by 50 - 20 = 30 and 4 by 60; other
  // digits leave x alone.
  int dx = 0, dy = 0;
  if ((alignment & 0x0F) == 2)
    dx = boxWidth / 2 - width / 2;
  else if ((alignment & 0x0F) == 4)
    dx = boxWidth - width;
  if (alignment >= 0x20 && alignment <= 0x2F)
    dy = boxHeight / 2 - height / 2;
  else if (alignment >= 0x40 && alignment <= 0x4F)
    dy = boxHeight - height;
  *x += dx;
  *y += dy;
}

void FEOBJsetParent(FEobj *o, FEobj *parent)
{
  if (!o || o->parent == parent)
    return;
  int guard = 0;
  // Makes the position relative by taking off each ancestor's own offset: (100, 80) under a
  // top-level parent at (30, 20) becomes (70, 60). The limit of 64 ends the walk if parents form a
  // ring.
  for (FEobj *p = parent; p && guard < 64; p = p->parent, guard++) {
    o->x = int16_t(o->x - p->x);
    o->y = int16_t(o->y - p->y);
  }
  o->parent = parent;
}

int FEOBJgetAlpha(const FEobj *o)
{
  int a = o->alpha;
  // Only a box fades its children: 128 inside a box at 128 gives 128 * 128 / 255 = 64.
  if (o->parent && o->parent->type == FEOBJ_BOX)
    a = std::min(255, a * o->parent->alpha / 255);
  return a;
}

void FEOBJsetStateColour(FEobj *owner, FEobj *o)
{
  // The state is read from o and the look written to owner, so one object can follow another. Rows
  // are 0 plain, 1 hilited, 2 selected and 3 both.
  bool selected = (o->flags & FEF_SELECTED) != 0;
  if (!(o->flags & FEF_NOSTATECOLOUR)) {
    bool hilited = o->id != 0 && screen().hiliteId == o->id;
    if (hilited) {
      owner->colourRow = selected ? 3 : 1;
      owner->textColour = FE4CC("thil");
    } else {
      owner->colourRow = selected ? 2 : 0;
      owner->textColour = FE4CC("tgry");
    }
  }
  // Changed even with FEF_NOSTATECOLOUR, which protects the colours only. A fourth character '0'
  // becomes '1' while selected and goes back afterwards.
  owner->shape &= ~(1u << 24);
  if (selected)
    owner->shape |= 1u << 24;
}

void FEOBJupdateStates()
{
  for (FEobj *o = screen().objects; o; o = o->next) {
    Dispobj *d = nullptr;
    if (o->display && o->display->kind == DISPOBJ_SHAPE)
      d = o->display;
    else if (o->display2 && o->display2->kind == DISPOBJ_SHAPE)
      d = o->display2;
    if (!d)
      continue;
    if (o->type == FEOBJ_BUTTON) {
      FEOBJsetStateColour(o, o);
    } else if (o->type == FEOBJ_TEXTBOX && o->subKind == 1) {
      // Keeps the two digits and swaps the prefix, so a text box "TX05" follows the button "BC05".
      uint32_t bc = FE4CC("BC") | (o->id & 0xFFFF0000u);
      if (FEobj *b = FEOBJfindById(bc))
        FEOBJsetStateColour(o, b);
    } else if (o->type == FEOBJ_PICTURE && o->subKind == 33) {
      // Such a picture follows whatever stands just before it in the drawing list, so moving
      // either one changes its look.
      if (FEobj *prev = FEOBJfindPrevious(o))
        FEOBJsetStateColour(o, prev);
    }
    DISPOBJsetShape(d, shapeWithoutFile(o->shape) ? nullptr : o->fileName, shapeText(o->shape));
  }
}

void FEOBJselectButton(uint32_t id)
{
  FEobj *o = FEOBJfindById(id);
  if (!o || (o->flags & FEF_NOTSELECTABLE))
    return;
  o->flags |= FEF_SELECTED;
  // Keeps the value the slider had when it was selected, before any adjustment.
  if (o->subKind == FESUB_SLIDER_H || o->subKind == FESUB_SLIDER_V)
    o->savedValue = uint16_t(o->value);
}

void FEOBJunselectButton(uint32_t id)
{
  FEobj *o = FEOBJfindById(id);
  if (!o || (o->flags & FEF_STAYSELECTED))
    return;
  o->flags &= ~FEF_SELECTED;
  DISPOBJclearStyle(o->display2);
}

void FEOBJclearText(FEobj *o)
{
  // The flags must go too: with FEF_NUMBER left set, the zeroed textId would show as "0".
  o->flags &= ~(FEF_NUMBER | FEF_PERCENT);
  o->textId = 0;
  o->text = nullptr;
}
