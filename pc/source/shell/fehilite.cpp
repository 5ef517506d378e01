// The hilite, the cursor pictures and the curve bar.
#include "pc/source/shell/fehilite.h"

#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/disptext.h"
#include "pc/source/fe/glow.h"
#include "pc/source/fe/fe3d.h"
#include "pc/source/fe/febackdrop.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/feinput.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/fesys_standin.h"
#include "pc/source/shell/feinput_standins.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/layman.h"

#include <cstring>

namespace {
// Moves the hilite between screen objects and keeps the cursor pictures, the mouse pointer and the
// curve bar in step with it. FESYSmoveHilite only finds the target of a direction and announces it
// with FEMSG_HILITE_CHANGED; FESYSsetHilite is what applies a hilite, places the cursor and opens
// or closes the bar. FESYSbuildCurveBar first trims the curve entries and lays out their buttons,
// then leaves the bar closed. The bar's open state and return hilite are kept behind FESYS calls,
// and its entries behind LAYMAN calls.
FEscreen *scr() { return FESYSgetScreen(); }

bool isListRow(const FEobj *o)
{
  return o && o->type == FEOBJ_BUTTON && (o->subKind == FESUB_LIST_POPUP || o->subKind == FESUB_LIST_FIXED);
}

bool faded(const FEobj *o) { return (o->flags & FEF_FADED) != 0; }

// Joins two letters and a two-digit number into an id: "BC" and 3 give "BC03". Only the last two
// digits of n are used.
uint32_t withDigits(const char *two, int n)
{
  char t[5] = {two[0], two[1], char('0' + (n / 10) % 10), char('0' + n % 10), 0};
  return FE4CC(t);
}

bool onSidesScreen() { return scr()->number == FESCGLOB_get_sides_screen(); }

// Follows one kind of link from an object, passing over objects that cannot
// take the hilite; none when a link is empty or names no object first. The
// walk ends after as many steps as there are objects, so linked rings of
// hidden objects cannot hold it.
FEobj *walk(FEobj *from, uint32_t FEobj::*link, bool passFaded)
{
  int guard = FEOBJcount() + 1;
  FEobj *o = from;
  while (guard-- > 0) {
    uint32_t id = o->*link;
    FEobj *n = id ? FEOBJfindById(id) : nullptr;
    if (!n)
      return nullptr;
    // Alpha must exceed 128, so a curve button disabled at 127 is passed over. With passFaded set,
    // faded objects are passed over as well; otherwise the hilite may land on them.
    if (FEOBJgetAlpha(n) > 128 && !(passFaded && faded(n)))
      return n;
    o = n;
  }
  return nullptr;
}

uint32_t FEobj::*neighbour(int direction)
{
  switch (direction) {
  case FEHILITE_UP: return &FEobj::linkUp;
  case FEHILITE_DOWN: return &FEobj::linkDown;
  case FEHILITE_LEFT: return &FEobj::linkLeft;
  default: return &FEobj::linkRight;
  }
}

uint32_t FEobj::*inList(int direction)
{
  switch (direction) {
  case FEHILITE_UP: return &FEobj::listUp;
  case FEHILITE_DOWN: return &FEobj::listDown;
  case FEHILITE_LEFT: return &FEobj::listLeft;
  default: return &FEobj::listRight;
  }
}

Dispobj *bodyOf(const FEobj *o) { return o->display2 ? o->display2 : o->display; }

void setAlpha(uint32_t id, int alpha)
{
  if (FEobj *o = FEOBJfindById(id))
    o->alpha = uint16_t(alpha);
}

FEobj *lastObject()
{
  FEobj *o = FEOBJgetListHead();
  int guard = FEOBJcount() + 1;
  while (o && o->next && guard-- > 0)
    o = o->next;
  return o;
}

// Calling this for several objects in turn leaves them at the end of the list in call order. An
// object that is already last stays put.
void moveToEnd(FEobj *o)
{
  FEobj *last = lastObject();
  if (o && last && last != o)
    FEOBJmoveAfter(o, last->id);
}

void dropCurveEntry(int entry)
{
  int n = LAYMANgetCurveCount();
  // Later kinds shift down one place, keeping their order: removing entry 1 of 4 copies 2 to 1 and
  // 3 to 2, then the count becomes 3.
  for (int i = entry; i + 1 < n; i++)
    LAYMANsetCurveKind(i, LAYMANgetCurveKind(i + 1));
  LAYMANsetCurveCount(n - 1);
}

bool dropsOut(int kind)
{
  if (kind == 14 && !FESCGLOB_has_second_team())
    return true;
  return FESYSisLinkedGame() && (kind == 18 || kind == 4 || kind == 17);
}
} // namespace

void FESYSsetHilite(uint32_t id)
{
  FEscreen *s = scr();
  // The id that comes back is used from here on, because it need not be the one asked for.
  uint32_t r = FESCRhiliteObjById(s, id);
  FESYSplaceCursor(r);
  FEobj *o = r ? FEOBJfindById(r) : nullptr;
  // A faded object gives up the hilite to an unfaded list row directly after it in the object
  // list, or else directly before it. If neither qualifies, the faded object keeps it.
  if (o && faded(o)) {
    FEobj *n = FEOBJgetNext(o);
    FEobj *p = FEOBJfindPrevious(o);
    FEobj *take = nullptr;
    if (isListRow(n) && !faded(n))
      take = n;
    else if (isListRow(p) && !faded(p))
      take = p;
    if (take) {
      o = take;
      FESCRhiliteObjById(s, o->id);
      FESYSplaceCursor(o->id);
      FESYSmovePointerToHilite();
      FEMSGsend(s, FEMSG_HILITE_CHANGED, o->id);
    }
  }
  if (o && o->type == FEOBJ_BUTTON && o->subKind == FESUB_LIST_FIXED && !FEOBJgetOpenList() && o->list)
    FEOBJsetButtonListState(o->list, 1);
  // The bar follows the hilite: it is open while a curve button has it and closed otherwise. The
  // hilite is read again because the steps above may have changed it.
  if (LAYMANgetCurveCount() > 0 && s->objectRecords) {
    FEobj *h = FESCRgetHiliteObject(s);
    FESYSshowCurveBar(h && h->type == FEOBJ_BUTTON && h->subKind == FESUB_CURVE ? 1 : 0);
  }
}

void FESYShiliteLayoutObject(FEobj *o) { FESYSsetHilite(o ? o->id : 0); }

FEobj *FESYSgetHiliteObject() { return FESCRgetHiliteObject(scr()); }

void FESYSsetHiliteAndPointer(uint32_t id)
{
  FESYSsetHilite(id);
  FESYSplaceCursor(id);
  FESYSmovePointerToHilite();
}

// Returns the id of the object to move to, or 0 when there is none. The hilite itself is not
// changed here; the caller or the message's receiver has to do that.
uint32_t FESYSmoveHilite(FEobj *o, int direction)
{
  if (!o)
    return 0;
  FEscreen *s = scr();
  FEobj *open = FEOBJgetOpenList();
  bool curves = LAYMANgetCurveCount() > 0;
  FEobj *result = nullptr;
  bool fromBarRight = false;
  if (isListRow(o) && open) {
    if (direction == FEHILITE_UP || direction == FEHILITE_DOWN) {
      // Up and down inside an open list skip faded rows, unlike the other walks here.
      result = walk(o, inList(direction), true);
    } else if (o->subKind == FESUB_LIST_FIXED) {
      FEobj *from = o;
      // A row with no link of its own in this direction borrows that of its list object, so
      // sideways links need not be repeated on each row.
      if (!(o->*neighbour(direction)) && o->list)
        from = o->list;
      result = walk(from, neighbour(direction), false);
      // The list's state is cleared only once a target is known, so a failed sideways move leaves
      // the list as it was.
      if (result) {
        FEOBJsetButtonListState(o->list ? o->list : open, 0);
      } else if (direction == FEHILITE_LEFT && curves) {
        FEOBJsetButtonListState(o->list ? o->list : open, 0);
        result = FEOBJfindById(FE4CC("BC00"));
      }
    } else {
      result = walk(o, inList(direction), false);
    }
  } else if (direction == FEHILITE_RIGHT && FESYSisCurveBarOpen() && !onSidesScreen()) {
    fromBarRight = true;
    // Right from the open bar returns to the remembered object instead of following links. Its
    // alpha is not checked on this path.
    uint32_t back = FESYSgetCurveReturnHilite();
    result = back ? FEOBJfindById(back) : nullptr;
  } else {
    result = walk(o, neighbour(direction), false);
    // With no left neighbour, the first curve button acts as the neighbour, provided the bar has
    // entries and is closed.
    if (!result && direction == FEHILITE_LEFT && !FESYSisCurveBarOpen() && curves && !onSidesScreen())
      result = FEOBJfindById(FE4CC("BC00"));
  }
  // Leaving the bar with no object to return to still sends the message, with id 0.
  if (fromBarRight && !result) {
    DISPOBJshowPointer(0);
    FESYSqueueSound(2, 100);
    FEMSGsend(s, FEMSG_HILITE_CHANGED, 0);
    return 0;
  }
  if (result) {
    DISPOBJshowPointer(0);
    FESYSqueueSound(2, 100);
    FEMSGsend(s, FEMSG_HILITE_CHANGED, result->id);
    return result->id;
  }
  // A failed up or down move in an open list is silent; other failed moves queue sound 5.
  if (!FEOBJgetOpenList() || direction == FEHILITE_LEFT || direction == FEHILITE_RIGHT)
    FESYSqueueSound(5, 100);
  return 0;
}

void FESYSplaceCursor(uint32_t id)
{
  FEobj *crsr = FEOBJfindById(FE4CC("CRSR"));
  if (!crsr)
    return;
  FEobj *crsh = FEOBJfindById(FE4CC("CRSH"));
  int opacity = 255, variant = 0;
  FEobj *o = id ? FEOBJfindById(id) : nullptr;
  if (!o) {
    opacity = 0;
  } else {
    switch (o->subKind) {
    case FESUB_NORMAL:
      // On SC00 the variant is a letter chosen by the object's number: number 2 gives 'c'. Values
      // below 'a' are digit variants, and the code below tells the two apart by that limit.
      if (std::strcmp(scr()->id, "SC00") == 0)
        variant = 'a' + FEUTILidNumber(o->id);
      break;
    case FESUB_ICON: opacity = 0; break;
    case FESUB_SLIDER_V: variant = 3; break;
    case FESUB_LIST_POPUP:
      if (!FEOBJgetOpenList())
        variant = 1;
      break;
    case FESUB_CURVE:
      // The cursor goes to the object whose id has 'T' as its low byte, if there is one; otherwise
      // it stays with the button itself.
      if (FEobj *caption = FEOBJfindById((o->id & ~0xFFu) | 'T'))
        o = caption;
      break;
    default: break;
    }
  }
  FEobj *cursors[2] = {crsr, crsh};
  for (FEobj *c : cursors)
    if (c)
      c->alpha = uint16_t(opacity);
  if (opacity && o) {
    Dispobj *d = bodyOf(o);
    // The shape can override a digit variant but not a letter variant.
    if (variant < 'a') {
      uint32_t sh = o->shape;
      if (sh == FE4CC("sl14") || sh == FE4CC("sl15") || sh == FE4CC("sl16") || sh == FE4CC("sl17"))
        variant = 2;
      else if (sh == FE4CC("sl18") || sh == FE4CC("sl19"))
        variant = 4;
    }
    char vc = char(variant < 'a' ? '0' + variant : variant);
    for (int i = 0; i < 2; i++) {
      FEobj *c = cursors[i];
      if (!c)
        continue;
      c->flags |= FEF_PROGPLACED;
      if (d && c->display) {
        c->display->x = float(int(DISPOBJgetScreenX(d)) - 6);
        c->display->y = float(int(DISPOBJgetScreenY(d)) - 6);
      }
      // The name is edited in place and characters up to index 3 are written, so shorter names are
      // left alone.
      if (c->fileName && std::strlen(c->fileName) >= 4) {
        if (variant < 'a') {
          c->fileName[0] = 'c';
          c->fileName[2] = 's';
          c->fileName[3] = 'r';
        } else {
          c->fileName[0] = 'p';
          c->fileName[3] = '0';
          c->fileName[2] = '0';
        }
      }
      char name[5] = {'c', 'r', i == 0 ? 'h' : 's', vc, 0};
      c->shape = FE4CC(name);
    }
  }
  for (FEobj *c : cursors)
    if (c)
      c->flags |= FEF_PROGSIZED;
}

void FESYSmovePointerToHilite()
{
  FEobj *h = FESCRgetHiliteObject(scr());
  DISPOBJshowPointer(1);
  if (!h)
    return;
  Dispobj *d = bodyOf(h);
  if (!d)
    return;
  // The pointer lands inside the body, near its upper left: a display 120 wide and 30 high puts it
  // 20 across and 10 down. Both the display and input sides get the same position so that they
  // agree.
  float x = DISPOBJgetScreenX(d) + d->width / 6, y = DISPOBJgetScreenY(d) + d->height / 3;
  DISPOBJsetMousePos(x, y);
  FEINPUTsetPointer(x, y);
}

void FESYShideObject(uint32_t id, uint32_t replacement)
{
  FEobj *o = FEOBJfindById(id);
  if (!o)
    return;
  o->alpha = 0;
  if (scr()->hiliteId == o->id)
    FESYSsetHilite(replacement);
  // The remembered return object is replaced too, or leaving the bar would send the hilite back to
  // the hidden object.
  if (FESYSgetCurveReturnHilite() == o->id)
    FESYSsetCurveReturnHilite(replacement);
}

// ---------------------------------------------------------------------------
// Curve bar

void FESYSbuildCurveBar()
{
  FEscreen *s = scr();
  for (int i = 0; i < LAYMANgetCurveCount();) {
    if (dropsOut(LAYMANgetCurveKind(i))) {
      dropCurveEntry(i);
      // Removal shifts a later entry into this place, so stepping on would miss it; the scan
      // starts again instead.
      i = 0;
      continue;
    }
    i++;
  }
  if (!FESYSisBackEnd() && s->number != 0 && FETMgetGameMode() != 22 && FESYShistoryCount() > 0) {
    // This screen is taken off the history first, so that the top entry is the screen before it.
    // If that one has number 0, entries of kind 1 become kind 2.
    FESYSremoveScreenFromStack(s->id);
    int top = FESYShistoryCount() - 1;
    bool toMain = top >= 0 && FEUTILidNumber(FE4CC(FESYShistoryEntry(top))) == 0;
    for (int i = 0; toMain && i < LAYMANgetCurveCount(); i++)
      if (LAYMANgetCurveKind(i) == 1)
        LAYMANsetCurveKind(i, 2);
  }
  int n = LAYMANgetCurveCount();
  FEobj *bc00 = FEOBJfindById(FE4CC("BC00"));
  // pieces missing from the layout are skipped
  int baseY = bc00 ? bc00->y : 0;
  if (n > 0) {
    // The top button's y is read before the loop below rewrites it. With BC00 at 400 and BC02 at
    // 286, the height is 400 + 57 - 286 = 171, three steps of 57.
    FEobj *top = FEOBJfindById(withDigits("BC", n - 1));
    int y0 = top ? top->y : baseY;
    int height = baseY + 57 - y0;
    if (FEobj *b = FEOBJfindById(FE4CC("ICNB"))) {
      moveToEnd(b);
      b->y = int16_t(y0 + 3);
      b->height = uint16_t(height);
    }
    if (FEobj *b = FEOBJfindById(FE4CC("ICN1"))) {
      moveToEnd(b);
      b->y = int16_t(y0);
      b->height = uint16_t(height);
    }
    if (FEobj *b = FEOBJfindById(FE4CC("ICN0"))) {
      moveToEnd(b);
      b->y = int16_t(baseY + 57);
    }
    if (FEobj *b = FEOBJfindById(FE4CC("ICN2"))) {
      moveToEnd(b);
      b->y = int16_t(y0);
    }
  } else {
    setAlpha(FE4CC("ICNB"), 0);
    for (const char *e : {"ICN0", "ICN1", "ICN2"})
      if (FEobj *o = FEOBJfindById(FE4CC(e)))
        FEOBJdelete(o);
  }
  for (int i = 0; i < 9; i++) {
    FEobj *tc = FEOBJfindById(withDigits("TC", i));
    if (!tc)
      continue;
    if (i < n) {
      moveToEnd(tc);
      tc->textId = uint16_t(210 + LAYMANgetCurveKind(i));
      // Entries stack upwards from BC00: with it at 400, entry 2 has its button at 286 and its
      // caption at 301. Places without an entry are deleted.
      tc->y = int16_t(baseY + 15 - 57 * i);
    } else {
      FEOBJdelete(tc);
    }
  }
  for (int i = 0; i < 9; i++) {
    FEobj *bc = FEOBJfindById(withDigits("BC", i));
    if (!bc)
      continue;
    if (i < n) {
      moveToEnd(bc);
      // Picture numbers go in steps of two: kind 7 gives "ic14".
      int k = 2 * LAYMANgetCurveKind(i);
      char shape[5] = {'i', 'c', char('0' + (k / 10) % 10), char('0' + k % 10), 0};
      bc->shape = FE4CC(shape);
      bc->y = int16_t(baseY - 57 * i);
    } else {
      FEOBJdelete(bc);
    }
  }
  // FESYSshowCurveBar does nothing when the state already matches, so the bar is marked open first
  // to make the close that follows hide its pieces.
  FESYSsetCurveBarOpen(1);
  FESYSshowCurveBar(0);
}

void FESYSshowCurveBar(int show)
{
  int n = LAYMANgetCurveCount();
  if (n <= 0)
    return;
  show = show ? 1 : 0;
  if (show == FESYSisCurveBarOpen())
    return;
  int opacity;
  if (show) {
    // The hilite is already on the curve button when FESYSsetHilite opens the bar, so the previous
    // one is what must be remembered.
    FESYSsetCurveReturnHilite(scr()->previousHiliteId);
    opacity = 255;
    FESYSqueueSound(8, 100);
    FEPADfreezeSides();
  } else {
    opacity = 0;
    // No closing sound before the screen has counted a frame, which keeps the initial close in
    // FESYSbuildCurveBar quiet on a new screen.
    if (scr()->frameCount)
      FESYSqueueSound(9, 100);
    FEPADunfreezeSides();
  }
  FESYSsetCurveBarOpen(uint8_t(show));
  for (const char *e : {"ICNB", "ICN1", "ICN0", "ICN2"})
    setAlpha(FE4CC(e), opacity);
  for (int i = 0; i < n && i < LAYMAN_CURVEMAX; i++) {
    FEobj *bc = FEOBJfindById(withDigits("BC", i));
    FEobj *tc = FEOBJfindById(withDigits("TC", i));
    // A disabled button is not drawn while the bar is open, and its caption is dimmed to 127. The
    // button's own alpha is left alone here, so its disabled state survives closing and reopening.
    if (show && bc && FEOBJgetAlpha(bc) <= 128) {
      if (tc)
        tc->alpha = 127;
      bc->flags |= FEF_NOTDRAWN;
    } else {
      if (tc)
        tc->alpha = uint16_t(opacity);
      if (bc)
        bc->flags &= ~FEF_NOTDRAWN;
    }
  }
}

void FESYSsetCurveButton(int kind, int enabled)
{
  for (int i = 0; i < LAYMANgetCurveCount() && i < LAYMAN_CURVEMAX; i++) {
    if (LAYMANgetCurveKind(i) != kind)
      continue;
    int a = enabled ? 255 : 127;
    setAlpha(withDigits("BC", i), a);
    // Captions of a closed bar must stay hidden, so only the button is changed then; the next
    // opening works out the caption from the button's alpha. Only the first entry of the kind is
    // changed.
    if (FESYSisCurveBarOpen())
      setAlpha(withDigits("TC", i), a);
    return;
  }
}

void FESYSleaveCurveBar()
{
  // Only asks for the hilite to go back; the bar closes once FESYSsetHilite puts it on something
  // other than a curve button.
  if (FESYSisCurveBarOpen())
    FEMSGsend(scr(), FEMSG_HILITE_CHANGED, FESYSgetCurveReturnHilite());
}
