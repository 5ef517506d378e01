// Front-end pads, pointer and the screen system's input tick.
#include "pc/source/shell/feinput.h"

#include "mosk/pc/timer.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/disptext.h"
#include "pc/source/fe/glow.h"
#include "pc/source/fe/fe3d.h"
#include "pc/source/fe/febackdrop.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/feinput_standins.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/fesys_standin.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/layman.h"
#include "pc/source/shell/mainprog.h"
#include "pc/source/shell/vcoord_standin.h"

#include <cstring>

namespace {
// Turns what the pad and pointer callbacks deliver into one button word per tick, and that word
// into messages to the current screen. FESYStickInput reads the pads through the auto-repeat
// filter, lets the pointer move the hilite and add its buttons, then passes the word to the
// select, start, cancel or direction handler. Messages and list calls can move the hilite, so it
// is fetched again between these steps. The state here is shared with the query functions, which
// answer from the last read. FEINPUTinit has to install the callbacks first; without them pads
// read as zero and the pointer stays where it was put.
struct {
  FEinputEnumerate enumerate = nullptr;
  FEinputReadPad readPad = nullptr;
  FEinputReadPointer readPointer = nullptr;
  uint32_t lastWord[FEINPUT_PADS] = {};
  int32_t padType[FEINPUT_PADS] = {};
  int32_t padCount = 0;
  uint32_t pressTime[FEINPUT_PADS][4] = {};
  uint32_t repeatClock = 0;
  uint8_t initialised = 0;
  PointerState pointer = {};
} s_in;

FEscreen *scr() { return FESYSgetScreen(); }

bool isButton(const FEobj *o, int sub) { return o && o->type == FEOBJ_BUTTON && o->subKind == sub; }
bool isSlider(const FEobj *o) { return isButton(o, FESUB_SLIDER_H) || isButton(o, FESUB_SLIDER_V); }
bool selected(const FEobj *o) { return o && (o->flags & FEF_SELECTED); }
bool selectedSlider(const FEobj *o) { return isSlider(o) && selected(o); }
bool popupOpen()
{
  FEobj *l = FEOBJgetOpenList();
  return l && l->subKind == FESUB_LIST_POPUP;
}
bool curveEntries() { return LAYMANgetCurveCount() > 0; }

void send(uint32_t message, uint32_t argument) { FEMSGsend(scr(), message, argument); }
void sound(int n) { FESYSqueueSound(n, 100); }

// A button keeps its picture or model in display2 and its caption in display, so display2 is the
// one to measure; display serves when there is no display2.
Dispobj *bodyOf(const FEobj *o) { return o->display2 ? o->display2 : o->display; }

bool inside(const Dispobj *d, float px, float py)
{
  if (!d)
    return false;
  float x = DISPOBJgetScreenX(d), y = DISPOBJgetScreenY(d);
  // The right and bottom edges count as outside, so two objects that merely touch do not both
  // claim the pointer.
  return x <= px && px < x + d->width && y <= py && py < y + d->height;
}

uint32_t hiliteId()
{
  FEobj *h = FESCRgetHiliteObject(scr());
  // 0 stands for no hilite; cancelPressed relies on it when it compares the hilite before and
  // after.
  return h ? h->id : 0;
}

// The last argument makes the refill quiet: the rows change without a sound and without a
// LIST_CHANGED message.
void refillAt(FEobj *list, int value) { FEOBJfillList(list, value, list->itemCount, list->textIds, 1); }

void placePointer(float mx, float my, float px, float py)
{
  // The mouse and the stored state move together, because FEINPUTreadPointer hands out the stored
  // one and would give the old place until the callback writes a new one.
  DISPOBJsetMousePos(mx, my);
  FEINPUTsetPointer(px, py);
}

// Pointer clip and slider drag while an object is hilited.
void clipPointer(FEobj *h, float px, float py)
{
  // An open list decides the clip before a selected slider does; with neither, the pointer is
  // freed.
  FEobj *list = FEOBJgetOpenList();
  if (list) {
    FEobj *first = FEOBJgetFirstRow(list), *last = FEOBJgetLastRow(list);
    Dispobj *fd = first ? bodyOf(first) : nullptr, *ld = last ? bodyOf(last) : nullptr, *dd = bodyOf(list);
    if (!fd || !ld || !dd) {
      DISPOBJclipMouse(nullptr);
      return;
    }
    float rect[4];
    // The rectangle is left, top, right, bottom. It reaches 10 above the first row and one past
    // the last, which leaves the pointer room to go beyond the rows, where scrollAtEdges scrolls.
    rect[1] = float(int(DISPOBJgetScreenY(fd)) - 10);
    rect[3] = float(int(DISPOBJgetScreenY(ld) + list->height + 1.0f));
    float lx = DISPOBJgetScreenX(dd);
    if (list->subKind == FESUB_LIST_POPUP) {
      rect[0] = float(int(lx) - 10);
      rect[2] = float(int(lx + dd->width));
    } else {
      // A popup holds the pointer sideways as well. A fixed list lets it out, and leaving its
      // width closes the list and lifts the vertical limits in the same tick.
      if (!(lx <= px && px < lx + dd->width)) {
        FEOBJsetButtonListState(list, 0);
        rect[1] = 0;
        rect[3] = 768;
      }
      rect[0] = 0;
      rect[2] = 928;
    }
    DISPOBJclipMouse(rect);
    return;
  }
  Dispobj *d = bodyOf(h);
  if (selectedSlider(h) && d) {
    int x = int(DISPOBJgetScreenX(d)), y = int(DISPOBJgetScreenY(d));
    int w = int(d->width), hh = int(d->height);
    float rect[4] = {float(x - 4), float(y - 6), float(int(DISPOBJgetScreenX(d) + d->width) - 2),
                     float(int(DISPOBJgetScreenY(d) + d->height + 1) - 4)};
    DISPOBJclipMouse(rect);
    // a slider of one step has nowhere to go (and a zero track width)
    if (h->steps < 2)
      return;
    // The span is the whole pixels between two steps. With a width of 100 and 5 steps it is 25,
    // and a pointer 40 right of the slider gives (40 + 12) / 25 = step 2. More gaps than pixels
    // make it 0, which must not reach the division.
    int span = h->subKind == FESUB_SLIDER_H ? w / (h->steps - 1) : hh / (h->steps - 1);
    if (span == 0)
      return;
    int step = h->subKind == FESUB_SLIDER_H ? (int(px + 12) - x) / span : (int(py + 6) - y) / span;
    if (step < 0)
      step = 0;
    // The span is rounded down, so the far end can compute a step past the last one; that is
    // ignored. The move goes through FEOBJmoveSlider as a difference, which brings the sound and
    // the SLIDER_CHANGED message with it.
    if (step < h->steps && step != h->value)
      FEOBJmoveSlider(h, step - h->value);
    return;
  }
  DISPOBJclipMouse(nullptr);
}

// The hit test; returns true when the pointer is over an object.
bool hitTest(FEobj *h, const PointerState &p, float px, float py, uint32_t &word)
{
  // The objects are linked forwards, so they are collected first and then tested from the back:
  // where two overlap, the later one takes the pointer.
  FEobj *objects[FEINPUT_MAXHIT];
  int n = 0;
  for (FEobj *o = FEOBJgetListHead(); o && n < FEINPUT_MAXHIT; o = FEOBJgetNext(o))
    objects[n++] = o;
  bool barOpen = FESYSisCurveBarOpen();
  for (int i = n - 1; i >= 0; i--) {
    FEobj *o = objects[i];
    // Half transparent or fainter objects cannot be hit, which also excludes the list rows hidden
    // with alpha 0.
    if (FEOBJgetAlpha(o) <= 128)
      continue;
    bool button = o->type == FEOBJ_BUTTON;
    bool caption = barOpen && o->type == FEOBJ_TEXTBOX && o->subKind == 1;
    if (!button && !caption)
      continue;
    if (!inside(bodyOf(o), px, py))
      continue;
    // While a slider is selected, the object under the pointer only lets the buttons through, so a
    // drag that strays over a neighbour does not move the hilite.
    if (selectedSlider(h)) {
      word |= p.buttons;
      return true;
    }
    if (caption) {
      // The low 16 bits of an id are its first two characters, so swapping them turns caption
      // "TC03" into its button "BC03".
      FEobj *bc = FEOBJfindById((o->id & 0xFFFF0000u) | FE4CC("BC"));
      if (!bc)
        continue;
      o = bc;
    }
    // The pointer resting on the hilited object passes its buttons on without repeating the
    // message and the sound.
    if (o == h) {
      word |= p.buttons;
      return true;
    }
    FEobj *list = FEOBJgetOpenList();
    // An object outside the open list is blocked by a popup: the hit is reported but the buttons
    // are dropped. A fixed list is unselected and closed instead, and the object then takes the
    // hilite.
    if (list && !FEOBJlistHasRow(list, o)) {
      if (list->subKind == FESUB_LIST_POPUP)
        return true;
      send(FEMSG_UNSELECT, list->id);
      FEOBJsetButtonListState(list, 0);
      FESYSplaceCursor(list->id);
    }
    if (!(o->flags & FEF_FADED)) {
      send(FEMSG_HILITE_CHANGED, o->id);
      sound(2);
    }
    // A row of a closed fixed list opens its list as soon as the pointer reaches it, so that a
    // following select or scroll finds it open.
    if (o->subKind == FESUB_LIST_FIXED && !FEOBJgetOpenList() && o->list)
      FEOBJsetButtonListState(o->list, 1);
    word |= p.buttons;
    return true;
  }
  return false;
}

void scrollAtEdges(float px, float py)
{
  FEobj *list = FEOBJgetOpenList();
  Dispobj *ld = list ? bodyOf(list) : nullptr;
  if (!ld)
    return;
  float lx = DISPOBJgetScreenX(ld);
  if (!(lx <= px && px < lx + ld->width))
    return;
  FEobj *first = FEOBJgetFirstRow(list), *last = FEOBJgetLastRow(list);
  Dispobj *fd = first ? bodyOf(first) : nullptr, *lastd = last ? bodyOf(last) : nullptr;
  if (fd && py < DISPOBJgetScreenY(fd)) {
    // Shape "sl17" reverses the scroll direction. The hilite goes to the edge row only if the list
    // really moved.
    if (FEOBJscrollList(list, first->shape == FE4CC("sl17") ? 1 : -1) == FELIST_DONE)
      send(FEMSG_HILITE_CHANGED, first->id);
    // The pointer is put back 12 inside the row, so each further step needs another push past the
    // edge. A row top at 200 sends it to 212.
    float y = DISPOBJgetScreenY(fd) + 4 + 8;
    placePointer(px, y, px, y);
  } else if (lastd && py >= DISPOBJgetScreenY(lastd) + lastd->height - 1) {
    if (FEOBJscrollList(list, last->shape == FE4CC("sl17") ? -1 : 1) == FELIST_DONE)
      send(FEMSG_HILITE_CHANGED, last->id);
    float y = DISPOBJgetScreenY(lastd) + lastd->height - 1 - 4 - 8;
    placePointer(px, y, px, y);
  }
}

// The tick tests for END alone, which stops it at once. GO_ON and STEP18 both let it run on, down
// to the BACK_PRESSED message.
enum Flow { GO_ON, END, STEP18 };

Flow selectPressed(FEobj *h, const PointerState &p)
{
  FEscreen *s = scr();
  bool fromPointer = (p.buttons & FEINPUT_SELECT) != 0;
  // A select that came from a pad hides the pointer, so the two do not compete for the hilite.
  if (DISPOBJisPointerShown() && !fromPointer)
    DISPOBJshowPointer(0);
  if (!h) {
    send(FEMSG_SELECT_NO_OBJECT, 0);
    return GO_ON;
  }
  uint32_t id = h->id;
  // A second select on a selected object ends the selection. It returns GO_ON, so other buttons in
  // the same word are still handled this tick.
  if (selected(h)) {
    switch (h->subKind) {
    case FESUB_ICON:
    case FESUB_SWITCH: send(FEMSG_UNSELECT, id); break;
    case FESUB_SLIDER_H:
    case FESUB_SLIDER_V:
      // Clearing the hold keeps the later release of button 1 from ending the selection a second
      // time.
      FESYSsetHoldUntil(0);
      sound(9);
      send(FEMSG_UNSELECT, id);
      break;
    case FESUB_LIST_POPUP:
      FESYSsetHoldUntil(0);
      send(FEMSG_UNSELECT, id);
      if (FEobj *l = FEOBJgetOpenList())
        FEOBJsetButtonListState(l, 0);
      FESYSplaceCursor(id);
      break;
    case FESUB_LIST_FIXED: {
      if (!FEOBJgetOpenList() && h->list)
        FEOBJsetButtonListState(h->list, 1);
      // The reply 11 leaves the row selected; other replies unselect it.
      int32_t r = FEMSGsend(s, FEMSG_LIST_PICK, id);
      if (r != 11)
        send(FEMSG_UNSELECT, id);
      break;
    }
    default: break;
    }
    return GO_ON;
  }
  switch (h->subKind) {
  case FESUB_NORMAL: {
    if (h->flags & FEF_NOTSELECTABLE)
      return GO_ON;
    // The reply 6 means that no release is to be started for this button.
    int32_t r = FEMSGsend(s, FEMSG_SELECT, id);
    if (r != 6) {
      FESYSinitRelease(40, id);
      FESYSstoreInputDeviceIndex(0x100000);
    }
    return END;
  }
  case FESUB_ICON:
  case FESUB_SWITCH:
    send(FEMSG_SELECT, id);
    // The sound is left out when the message handler has already started a release.
    if (!FESYSgetReleaseAtTick())
      sound(3);
    return END;
  case FESUB_SLIDER_H:
  case FESUB_SLIDER_V:
    // The hold starts before the message, so a press held long enough is confirmed by letting go;
    // see the hold handling in FESYStickInput.
    FESYSsetHoldTimer(1);
    sound(8);
    send(FEMSG_SELECT, id);
    return END;
  case FESUB_LIST_POPUP: {
    FEobj *ol = FEOBJgetOpenList();
    if (ol) {
      // A select on a row picks its item. The list is refilled around the row's value and hilited
      // while still open, then closed with state 0, which keeps the new value where -1 would
      // restore the old one.
      FEobj *owner = ol->list ? ol->list : ol;
      send(FEMSG_UNSELECT, owner->id);
      if (ol->subKind == FESUB_LIST_POPUP) {
        refillAt(ol, h->value);
        send(FEMSG_HILITE_CHANGED, ol->id);
      }
      FESYSsetHoldUntil(0);
      FEOBJsetButtonListState(owner, 0);
      FESYSplaceCursor(ol->id);
      if (fromPointer)
        FESYSmovePointerToHilite();
    } else {
      FEobj *list = h->list ? h->list : h;
      FESYSsetHoldTimer(1);
      send(FEMSG_SELECT, list->id);
      FEOBJsetButtonListState(list, 1);
      FESYSplaceCursor(id);
    }
    return END;
  }
  case FESUB_LIST_FIXED: {
    if (!FEOBJgetOpenList() && h->list)
      FEOBJsetButtonListState(h->list, 1);
    int32_t r = FEMSGsend(s, FEMSG_LIST_PICK, id);
    // The reply 10 turns the pick into a real select. FELIST_ROWRELEASE can be tested on the row
    // because FEOBJfillList copies it there from the list.
    if (r == 10) {
      if (h->flags & FELIST_ROWRELEASE)
        FESYSinitRelease(40, id);
      send(FEMSG_SELECT, id);
    }
    if (!FESYSgetReleaseAtTick())
      sound(3);
    return END;
  }
  case FESUB_CURVE: {
    FESYSinitRelease(40, id);
    send(FEMSG_SELECT, id);
    // The caption with the matching number is flagged along with the button, "BC02" taking "TC02".
    if (FEobj *c = FEOBJfindById((id & 0xFFFF0000u) | FE4CC("TC")))
      c->flags |= FEF_SELECTED;
    FESYSstoreInputDeviceIndex(0x100000);
    return END;
  }
  default: return GO_ON;
  }
}

Flow startPressed(FEobj *h)
{
  FEscreen *s = scr();
  DISPOBJshowPointer(0);
  // Start is refused while a popup is open or a slider is selected, so a value is not left half
  // changed.
  if (popupOpen() || selectedSlider(h)) {
    sound(5);
    return END;
  }
  if (FEMSGsend(s, FEMSG_START_PRESSED, 0) == 1)
    return STEP18;
  // "RTRN" and "BTNA" are special destinations; another value that is not 0 is a screen id. In the
  // goto cases the reply 1 to START_GOTO means the screen has dealt with it, and the default move
  // is skipped.
  uint32_t dest = s->startDest;
  if (dest == FE4CC("RTRN")) {
    FESYSsetHistoryPush(1);
    if (FEMSGsend(s, FEMSG_START_GOTO, dest) != 1)
      send(FEMSG_BACK, 0);
    return END;
  }
  if (dest == FE4CC("BTNA")) {
    FESYSsetHistoryPush(1);
    // The hilite is noted before the curve button message so that cancel can bring it back. If the
    // bar is already open, the noted value must stay, and the bar is left instead.
    if (!FESYSisCurveBarOpen())
      FESYSsetCurveReturnHilite(hiliteId());
    else
      FESYSleaveCurveBar();
    send(FEMSG_CURVE_BUTTON, 0);
    return END;
  }
  if (dest) {
    FESYSsetHistoryPush(1);
    if (FEMSGsend(s, FEMSG_START_GOTO, dest) != 1) {
      sound(7);
      FESYSgotoScreen(FEUTILidToText(dest));
      FESYSstoreInputDeviceIndex(0x400000);
    }
    return END;
  }
  // With no destination, the back end goes to the overlay menu, or queues a match request when
  // that menu is already the current screen.
  if (FESYSisBackEnd()) {
    uint32_t overlay = FESCGLOB_get_menu_overlay();
    if (overlay != FE4CC(s->id)) {
      if (FEMSGsend(s, FEMSG_START_GOTO, overlay) != 1) {
        sound(7);
        BEMENU_gotoMenu(1, 0);
      }
    } else if (FEMSGsend(s, FEMSG_START_GOTO, 0) != 1) {
      sound(4);
      Match_queueRequest(2);
    }
  }
  return STEP18;
}

Flow cancelPressed(FEobj *h, const PointerState &p)
{
  // Taken before the messages below, which may move the hilite; the end of the function needs the
  // difference.
  uint32_t before = hiliteId();
  FEobj *list = FEOBJgetOpenList();
  if (isButton(h, FESUB_CURVE)) {
    uint32_t back = FESYSgetCurveReturnHilite();
    send(FEMSG_HILITE_CHANGED, back);
    // A return hilite of 0 means nothing was hilited when the bar was entered, so the pointer gets
    // a fixed place instead.
    if (back == 0)
      placePointer(23.0f, 705.0f, 26.1f, 710.25f);
  } else if (selectedSlider(h)) {
    FESYSsetHoldUntil(0);
    sound(4);
    send(FEMSG_UNSELECT, h->id);
    // The value from before the selection is put back without a message by this call, so
    // SLIDER_CHANGED is sent separately to make the screen follow.
    FEOBJsetSliderValue(h, h->savedValue);
    sound(5);
    send(FEMSG_SLIDER_CHANGED, h->id);
    return END;
  } else if (h) {
    if (list && list->subKind == FESUB_LIST_POPUP) {
      send(FEMSG_UNSELECT, list->id);
      FESYSsetHoldUntil(0);
      // State -1 closes the popup and restores the item it had when it was opened.
      FEOBJsetButtonListState(list, -1);
      send(FEMSG_HILITE_CHANGED, list->id);
    } else if (list && curveEntries()) {
      FEOBJsetButtonListState(list, 0);
      send(FEMSG_HILITE_CHANGED, FE4CC("BC00"));
    } else if (!list && curveEntries()) {
      send(FEMSG_HILITE_CHANGED, FE4CC("BC00"));
    }
  } else if (curveEntries()) {
    send(FEMSG_HILITE_CHANGED, FE4CC("BC00"));
  }
  if (DISPOBJisPointerShown() && hiliteId() != before) {
    // The pointer follows the hilite if the cancel was its own; a cancel from a pad hides it.
    if (p.buttons & FEINPUT_CANCEL)
      FESYSmovePointerToHilite();
    else
      DISPOBJshowPointer(0);
  }
  return STEP18;
}

// Scrolls the open list when a move up or down found nothing.
void scrollInstead(FEobj *h, bool up)
{
  // The caller has checked that a list is open, and a list has at least itself as first and last
  // row.
  FEobj *list = FEOBJgetOpenList();
  bool sl17 = h->shape == FE4CC("sl17");
  int delta = up ? (sl17 ? 1 : -1) : (sl17 ? -1 : 1);
  if (FEOBJscrollList(list, delta) != FELIST_DONE) {
    sound(5);
  } else {
    FEobj *edge = up ? FEOBJgetFirstRow(list) : FEOBJgetLastRow(list);
    bool atEnd = up ? edge->value == 0 : edge->value >= list->itemCount - 1;
    bool row = edge->type == FEOBJ_BUTTON && (edge->subKind == FESUB_LIST_POPUP || edge->subKind == FESUB_LIST_FIXED);
    // If the row that scrolled into the edge is faded and more items follow, one more scroll is
    // tried to get past it.
    if (!atEnd && row && (edge->flags & FEF_FADED)) {
      if (FEOBJscrollList(list, up ? -1 : 1) != FELIST_DONE)
        sound(5);
      else
        send(FEMSG_HILITE_CHANGED, edge->id);
    } else {
      // The row object is the same but shows another item now, so the hilite message is sent again
      // for it.
      send(FEMSG_HILITE_CHANGED, h->id);
    }
  }
  DISPOBJshowPointer(0);
}

void directions(FEobj *h, uint32_t word)
{
  FEscreen *s = scr();
  if (!h) {
    // Without a hilite, left is the one direction that acts: it enters the curve bar.
    if ((word & FEINPUT_LEFT) && s->number != FESCGLOB_get_sides_screen())
      send(FEMSG_HILITE_CHANGED, FE4CC("BC00"));
    return;
  }
  if (selected(h)) {
    if (h->subKind == FESUB_NORMAL)
      return;
    if (h->subKind == FESUB_ICON || isSlider(h)) {
      // A selected icon or slider takes one direction per tick, left before right, up and down.
      // While the pointer is shown they are ignored, as the pointer does the dragging.
      if (!DISPOBJisPointerShown()) {
        if (word & FEINPUT_LEFT)
          send(FEMSG_ADJUST_LEFT, h->id);
        else if (word & FEINPUT_RIGHT)
          send(FEMSG_ADJUST_RIGHT, h->id);
        else if (word & FEINPUT_UP)
          send(FEMSG_ADJUST_UP, h->id);
        else if (word & FEINPUT_DOWN)
          send(FEMSG_ADJUST_DOWN, h->id);
      }
      return;
    }
  }
  uint32_t id = h->id;
  if (word & (FEINPUT_UP | FEINPUT_DOWN)) {
    bool up = (word & FEINPUT_UP) != 0;
    // The reply 3 means the screen moved by itself. Otherwise the hilite is read again, since the
    // handler may have changed it.
    if (FEMSGsend(s, up ? FEMSG_NAV_UP : FEMSG_NAV_DOWN, id) == 3)
      return;
    h = FESCRgetHiliteObject(s);
    if (!h)
      return;
    // The list is opened before the move, so that a failed move at its edge can scroll it.
    if (h->subKind == FESUB_LIST_FIXED && !FEOBJgetOpenList() && h->list)
      FEOBJsetButtonListState(h->list, 1);
    uint32_t moved = FESYSmoveHilite(h, up ? FEHILITE_UP : FEHILITE_DOWN);
    if (!moved && FEOBJgetOpenList())
      scrollInstead(h, up);
  } else if (word & (FEINPUT_LEFT | FEINPUT_RIGHT)) {
    bool left = (word & FEINPUT_LEFT) != 0;
    if (FEMSGsend(s, left ? FEMSG_NAV_LEFT : FEMSG_NAV_RIGHT, id) == 3)
      return;
    if ((h = FESCRgetHiliteObject(s)) != nullptr)
      FESYSmoveHilite(h, left ? FEHILITE_LEFT : FEHILITE_RIGHT);
  }
}

void holdEnds(FEobj *h)
{
  // The end of a long press does what a second select would: it confirms the slider, or puts the
  // row's item into the list and closes it.
  FESYSsetHoldUntil(0);
  FEobj *list = FEOBJgetOpenList();
  if (selectedSlider(h)) {
    sound(9);
    send(FEMSG_UNSELECT, h->id);
  } else if (isButton(h, FESUB_LIST_POPUP) && list && FEOBJlistHasRow(list, h)) {
    send(FEMSG_UNSELECT, h->id);
    FEOBJfillList(list, h->value, list->itemCount, list->textIds, 1);
    FEOBJsetButtonListState(list, 0);
    send(FEMSG_HILITE_CHANGED, list->id);
    FESYSmovePointerToHilite();
  }
}
} // namespace

// ---------------------------------------------------------------------------
// Pads

void FEINPUTinit(FEinputEnumerate enumerate, FEinputReadPad readPad, FEinputReadPointer readPointer)
{
  FEPADstartNetTimer();
  // The net timer is started on every call, the rest is done once; callbacks passed later are
  // ignored until FEINPUTshutdown.
  if (s_in.initialised)
    return;
  s_in.initialised = 1;
  s_in.enumerate = enumerate;
  s_in.readPad = readPad;
  s_in.readPointer = readPointer;
  FEINPUTenumeratePads();
  FEINPUTsetPointer(0, 0);
  FEINPUTreset();
}

void FEINPUTshutdown() { s_in = {}; }

void FEINPUTenumeratePads()
{
  std::memset(s_in.padType, 0, sizeof s_in.padType);
  // The callback fills an array of FEINPUT_PADS entries; its count is forced into 0..8, so a
  // negative result means no pads.
  int n = s_in.enumerate ? s_in.enumerate(s_in.padType) : 0;
  s_in.padCount = n < 0 ? 0 : (n > FEINPUT_PADS ? FEINPUT_PADS : n);
}

int FEINPUTgetPadCount() { return s_in.padCount; }

uint32_t FEINPUTautoRepeat(int pad, uint32_t word)
{
  if (pad < 0 || pad >= FEINPUT_PADS)
    return word;
  // Outside a linked game the clock is real ticks. In one it counts calls: one for pad 0, plus one
  // per pad read in the back end.
  if (!FESYSisLinkedGame()) {
    s_in.repeatClock = TIMER_gettick();
  } else {
    if (FESYSisBackEnd())
      s_in.repeatClock++;
    if (pad == 0)
      s_in.repeatClock++;
  }
  uint32_t clock = s_in.repeatClock;
  for (int i = 0; i < 4; i++) {
    // Holds the clock of the last press let through, 0 for not held. Pressed at 100, a direction
    // passes, is masked from 101 to 107 and passes again at 108, which becomes the new start.
    uint32_t &t = s_in.pressTime[pad][i];
    if (word & (1u << i)) {
      if (t) {
        if (clock < t + FEINPUT_REPEAT)
          word &= ~(1u << i);
        else
          t = 0;
      }
      // A clock of 0 is stored as 1, because 0 would read as not held.
      if (t == 0)
        t = clock ? clock : 1;
    } else {
      t = 0;
    }
  }
  return word;
}

uint32_t FEINPUTreadPad(int pad)
{
  if (pad < 0 || pad >= FEINPUT_PADS)
    return 0;
  uint32_t word = s_in.readPad ? s_in.readPad(pad) : 0;
  // The directions are copied to bits 8-11 before the filter can clear them: up held between
  // repeats goes from 0x1 to 0x101 and ends as 0x100.
  word |= (word & 0xF) << 8;
  word = FEINPUTautoRepeat(pad, word);
  s_in.lastWord[pad] = word;
  return word;
}

uint32_t FEINPUTreadAllPads()
{
  // A linked game reads four pads whatever is attached here. Reading also advances the repeat
  // state, so use the query functions to look at the buttons again.
  int n = FESYSisLinkedGame() ? 4 : s_in.padCount;
  uint32_t word = 0;
  for (int i = 0; i < n; i++)
    word |= FEINPUTreadPad(i);
  return word;
}

const PointerState *FEINPUTreadPointer()
{
  if (s_in.readPointer)
    s_in.readPointer(&s_in.pointer);
  return &s_in.pointer;
}

void FEINPUTsetPointer(float x, float y)
{
  s_in.pointer.x = x;
  s_in.pointer.y = y;
}

uint32_t FEINPUTgetRepeatClock() { return s_in.repeatClock; }

int FEINPUTgetPadType(int pad) { return pad >= 0 && pad < s_in.padCount ? s_in.padType[pad] : 0; }
// Checked against the array size, not the pad count, since a linked game can read pads beyond that
// count.
uint32_t FEINPUTgetPadButtons(int pad) { return pad >= 0 && pad < FEINPUT_PADS ? s_in.lastWord[pad] : 0; }

uint32_t FEINPUTheldButtons()
{
  uint32_t w = 0;
  for (int i = 0; i < s_in.padCount; i++)
    w |= s_in.lastWord[i];
  return w;
}

void FEINPUTreset()
{
  // Positions and pad types survive. A direction held through the reset counts as a new press and
  // passes at once.
  std::memset(s_in.lastWord, 0, sizeof s_in.lastWord);
  std::memset(s_in.pressTime, 0, sizeof s_in.pressTime);
  s_in.pointer.buttons = 0;
  s_in.pointer.moved = 0;
}

int FEINPUTfindPad(uint32_t mask)
{
  if (FESYSisLinkedGame())
    return FECONTRL_findNetworkPad(mask);
  for (int i = 0; i < s_in.padCount; i++)
    if (s_in.lastWord[i] & mask)
      return i;
  // A pointer select counts as pad 0; -1 means that nobody pressed.
  return (s_in.pointer.buttons & FEINPUT_SELECT) ? 0 : -1;
}

void FESYSsetHoldTimer(int flag)
{
  if (flag) {
    uint32_t t = FESYSgetTick() + FEINPUT_HOLD;
    // 0 means no hold is running, so an end tick that comes out as 0 is stored as 1.
    FESYSsetHoldUntil(t ? t : 1);
  } else {
    FESYSsetHoldUntil(0);
  }
}

// ---------------------------------------------------------------------------
// The input tick

void FESYStickInput()
{
  FEscreen *s = scr();
  // A message box that takes the tick stops it before the pads are read.
  if (FEBOXtick())
    return;
  if (MAINgetActivation() == 0)
    return;
  int active = FESYSgetActivePad();
  uint32_t padWord;
  if (active == -1)
    padWord = FEINPUTreadAllPads();
  else
    padWord = FEINPUTreadPad(FESYSisLinkedGame() ? active % 4 : active);
  // Stored before the enabled check, so it stays current while input is disabled.
  FESYSsetLastPadButtons(padWord);
  if (!FESYSinputEnabled()) {
    FESYSsetIdleSince(0);
    return;
  }
  uint32_t word = padWord;
  bool releasePending = FESYSgetReleaseAtTick() != 0;
  PointerState p = {};
  FEobj *h = FESCRgetHiliteObject(s);
  if (!releasePending) {
    // Works on a copy; adding the offset to the stored state would shift it further each tick.
    p = *FEINPUTreadPointer();
    int ox = 0, oy = 0;
    DISPOBJgetPointerOffset(&ox, &oy);
    p.x += float(ox);
    p.y += float(oy);
    // The pointer buttons are dropped on the tick of activation, so the click that activates does
    // not select.
    if (MAINjustActivated())
      p.buttons = 0;
    if (DISPOBJisPointerShown()) {
      bool over = false;
      if (!MAINjustActivated()) {
        FEobj *icnb = FESYSisCurveBarOpen() ? FEOBJfindById(FE4CC("ICNB")) : nullptr;
        if (icnb && icnb->display && (p.buttons & FEINPUT_SELECT)) {
          Dispobj *d = icnb->display;
          float x = DISPOBJgetScreenX(d), y = DISPOBJgetScreenY(d);
          bool in = x - 29 <= p.x && p.x < x + d->width + 3 && y - 3 <= p.y && p.y < y + d->height + 3;
          // A select outside the widened backing closes the curve bar by sending the hilite back
          // to where it was, and does nothing else this tick.
          if (!in) {
            send(FEMSG_HILITE_CHANGED, FESYSgetCurveReturnHilite());
            return;
          }
        }
        if (h)
          clipPointer(h, p.x, p.y);
        h = FESCRgetHiliteObject(s);
      }
      over = hitTest(h, p, p.x, p.y, word);
      if (!over && FEOBJgetOpenList())
        scrollAtEdges(p.x, p.y);
    } else if (p.moved || p.buttons) {
      // A hidden pointer that stirs is first put on the hilite. Its select is not merged into the
      // word, so this click only wakes it.
      if (!selectedSlider(FESCRgetHiliteObject(s))) {
        FESYSmovePointerToHilite();
        sound(2);
      }
    }
  }
  MAINclearJustActivated();
  if (word || p.buttons || p.moved)
    FESYSsetIdleSince(0);
  else if (FESYSgetIdleSince() == 0)
    FESYSsetIdleSince(FESYSgetTick() ? FESYSgetTick() : 1);
  if (releasePending)
    return;
  // Cancel counts wherever the pointer is, while select needs an object under it, which hitTest
  // checks.
  if (DISPOBJisPointerShown())
    word |= p.buttons & FEINPUT_CANCEL;

  h = FESCRgetHiliteObject(s);
  if (uint32_t hold = FESYSgetHoldUntil()) {
    uint32_t now = FESYSgetTick();
    if (now > hold) {
      FESYSsetHoldUntil(now);
      hold = now;
    }
    // Decides between tap and hold on release. Pressed at tick 100 the limit is 130: released at
    // 120, the object stays selected for further input; released at 130 or later, a slider or
    // popup row is confirmed.
    if (!(word & FEINPUT_BUTTON1) && !(p.buttons & FEINPUT_BUTTON1)) {
      if (now < hold) {
        FESYSsetHoldUntil(0);
        return;
      }
      FESYSsetHoldUntil(0);
      if (selectedSlider(h) || (isButton(h, FESUB_LIST_POPUP) && FEOBJgetOpenList() &&
                                FEOBJlistHasRow(FEOBJgetOpenList(), h))) {
        holdEnds(h);
        return;
      }
    }
  }

  Flow flow = GO_ON;
  if (word & FEINPUT_SELECT) {
    flow = selectPressed(h, p);
    if (flow == END)
      return;
  }
  h = FESCRgetHiliteObject(s);
  bool start = (word & FEINPUT_START) != 0, cancel = (word & FEINPUT_CANCEL) != 0;
  if (start) {
    flow = startPressed(h);
  } else if (cancel) {
    flow = cancelPressed(h, p);
  } else if (word & FEINPUT_BACK) {
    DISPOBJshowPointer(0);
    if (popupOpen() || selectedSlider(h))
      sound(5);
    else
      send(FEMSG_BACK, 0);
    return;
  } else {
    directions(h, word);
  }
  if (flow == END)
    return;
  // Back alone has returned above, so this is reached with back set when start or cancel was
  // pressed along with it. It looks at the pads, not the pointer.
  if (padWord & FEINPUT_BACK)
    FEMSGsendDirect(s, FEMSG_BACK_PRESSED, hiliteId());
}
