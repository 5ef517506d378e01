// Lists and sliders.
#include "pc/source/shell/felist.h"

#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/disptext.h"
#include "pc/source/fe/glow.h"
#include "pc/source/fe/fe3d.h"
#include "pc/source/fe/febackdrop.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"

#include <algorithm>

namespace {
// Keeps lists and sliders consistent with the objects that draw them. Both rest on object order: a
// slider's knob is the object after it, and a list is followed by its further rows, with an
// optional "AU" arrow before it and an "AD" arrow after its last row. The list object is itself
// the row of the selected item. FEOBJfillList writes the items into the rows, and
// FEOBJsetButtonListState opens or closes a list around it. One open list is remembered at a time,
// together with the item to restore on cancel.
struct {
  FEobj *openList = nullptr;
  int16_t savedSelection = 0;
} s_list;

bool startsWith(uint32_t id, const char *two) { return (id & 0xFFFF) == FE4CC(two); }

bool isArrow(const FEobj *o, const char *two) { return o && o->type == FEOBJ_PICTURE && startsWith(o->id, two); }

// Index into 0..count-1 whatever the value (count > 0).
int wrap(int i, int count)
{
  // The remainder of a negative number is negative in C++: -1 with 5 items gives -1, moved up to
  // 4.
  int r = i % count;
  return r < 0 ? r + count : r;
}

uint16_t textAt(const uint16_t *ids, int count, int index)
{
  if (!ids || count <= 0)
    return 0;
  return ids[wrap(index, count)];
}

// The frame count is 0 while the screen is being opened, which keeps list messages and sounds back
// until it runs.
bool screenTicked() { return FESYSgetScreen()->frameCount != 0; }

FEscreen *scr() { return FESYSgetScreen(); }

FEobj *upArrow(FEobj *list)
{
  FEobj *p = FEOBJfindPrevious(list);
  return isArrow(p, "AU") ? p : nullptr;
}

FEobj *downArrow(FEobj *list)
{
  // Looks behind the last visible row, so a list with spare hidden rows may find one of those
  // there and report no arrow.
  FEobj *last = FEOBJgetLastRow(list);
  FEobj *n = last ? FEOBJgetNext(last) : nullptr;
  return isArrow(n, "AD") ? n : nullptr;
}

FEobj *rowShowing(FEobj *list, int value)
{
  for (int k = 0; k < list->visibleRows; k++) {
    FEobj *r = FEOBJnthAfter(list, k);
    if (!r)
      break;
    if (r->value == value)
      return r;
  }
  return nullptr;
}
} // namespace

FEobj *FEOBJnthAfter(FEobj *o, int k)
{
  for (int i = 0; o && i < k; i++)
    o = FEOBJgetNext(o);
  return o;
}

// ---------------------------------------------------------------------------
// Sliders

FEobj *FEOBJsetSliderValue(FEobj *slider, int v)
{
  if (!slider || slider->steps == 0)
    return slider;
  // values outside 0..steps-1 would place the knob off the track
  int c = int(slider->steps) - 1;
  v = std::clamp(v, 0, c);
  slider->value = int16_t(v);
  FEobj *knob = FEOBJgetNext(slider);
  if (!knob)
    return slider;
  if (slider->subKind == FESUB_SLIDER_V) {
    int span = int(slider->height) - int(knob->height) + 16;
    // The last step takes the full span, which also avoids dividing by c = 0 on a one-step slider.
    // In the horizontal case a width of 100 and a knob of 12 give a span of 100, so step 1 of 5
    // lies 25 to the right.
    knob->y = int16_t(v == c ? slider->y + span : slider->y + v * span / c);
  } else {
    int span = int(slider->width) - int(knob->width) + 12;
    knob->x = int16_t(v == c ? slider->x + span : slider->x + v * span / c);
  }
  return knob;
}

FEobj *FEOBJinitSlider(FEobj *slider, int steps, int value)
{
  if (!slider)
    return nullptr;
  slider->steps = uint16_t(std::clamp(steps, 0, 0xFFFF));
  return FEOBJsetSliderValue(slider, value);
}

void FEOBJmoveSlider(FEobj *slider, int delta)
{
  if (!slider)
    return;
  int a = slider->value + delta;
  if (a < 0) {
    a = 0;
    FESYSqueueSound(5, 100);
  } else if (a >= int(slider->steps)) {
    a = int(slider->steps) - 1;
    FESYSqueueSound(5, 100);
  } else {
    FESYSqueueSound(6, 100);
  }
  FEOBJsetSliderValue(slider, a);
  // Sent even when the value was stopped at an end and did not change.
  FEMSGsend(scr(), FEMSG_SLIDER_CHANGED, slider->id);
}

int FEOBJgetValue(const FEobj *o) { return o ? o->value : 0; }

// ---------------------------------------------------------------------------
// Lists

int FEOBJfillList(FEobj *list, int s, int count, uint16_t *ids, int quiet)
{
  if (!list)
    return FELIST_DONE;
  count = std::max(count, 0);
  int stop = FELIST_DONE;
  int visible = list->visibleRows, selRow = list->selectionRow;
  if (count == 0) {
    s = 0; // nothing to show: every row empty
  } else if ((list->flags & FELIST_CLAMPED) && !quiet) {
    // The selected item sits at selRow, so the rows stay within the items while s is from selRow
    // to count + selRow - visible. With 5 rows, selRow 2 and 10 items that is 2 to 7: 8 becomes 7
    // and reports the bottom, 1 becomes 2 and reports the top.
    if (s + visible - selRow - 1 < count) {
      if (s < selRow) {
        stop = FELIST_TOP;
        s = selRow;
      }
    } else {
      stop = FELIST_BOTTOM;
      s = count + selRow - visible;
    }
    s = std::clamp(s, 0, count - 1); // fewer items than rows

  } else {
    s = wrap(s, count);
  }
  if (!quiet && stop)
    FESYSqueueSound(5, 100);

  // Rows and values are written before the arrows, which are judged by the first and last row.
  list->value = int16_t(s);
  list->textIds = ids;
  list->itemCount = uint16_t(std::min(count, 0xFFFF));
  list->textId = textAt(ids, count, s);

  // The list shows item s itself; the rows after it take the items around it. For s = 5, selRow 2
  // and 5 rows they get 3, 4, 6 and 7.
  int i = selRow ? s - selRow : s + 1;
  FEobj *row = FEOBJgetNext(list);
  for (int j = 0; j + 1 < visible && row; j++, row = FEOBJgetNext(row)) {
    row->flags = (row->flags & ~FELIST_ROWRELEASE) | (list->flags & FELIST_ROWRELEASE);
    // Steps over the item that the list object already shows.
    if (j > 0 && j == selRow)
      i++;
    if (count) {
      row->value = int16_t(wrap(i, count));
      row->textId = textAt(ids, count, i);
    } else {
      row->value = 0;
      row->textId = 0;
    }
    i++;
  }

  bool clamped = (list->flags & FELIST_CLAMPED) != 0;
  if (FEobj *ad = downArrow(list)) {
    FEobj *last = FEOBJgetLastRow(list);
    // A clamped list hides the arrow at its end. Otherwise the arrow is lit only for the open
    // list, so filling a closed one does not reveal it.
    if (clamped && last && last->value >= count - 1)
      ad->alpha = 0;
    else if (s_list.openList == list)
      ad->alpha = 255;
  }
  if (FEobj *au = upArrow(list)) {
    FEobj *first = FEOBJgetFirstRow(list);
    if (clamped && first && first->value == 0)
      au->alpha = 0;
    else if (s_list.openList == list)
      au->alpha = 255;
  }
  if (!quiet && !stop) {
    FESYSqueueSound(2, 100);
    FEMSGsend(scr(), FEMSG_LIST_CHANGED, list->id);
  }
  return stop;
}

int FEOBJscrollList(FEobj *list, int delta)
{
  if (!list)
    return FELIST_DONE;
  // Past an end, a clamped list stops and returns which end it was; others wrap round.
  return FEOBJfillList(list, list->value + delta, list->itemCount, list->textIds, 0);
}

int FEOBJlistHasRow(FEobj *list, const FEobj *o)
{
  if (!list || !o)
    return 0;
  FEobj *r = list;
  // A list without rows still counts as its own single row.
  for (int k = 0; k < std::max<int>(list->visibleRows, 1) && r; k++, r = FEOBJgetNext(r))
    if (r == o)
      return 1;
  return 0;
}

FEobj *FEOBJgetFirstRow(FEobj *list)
{
  if (!list)
    return nullptr;
  // With selectionRow 0 the list is on top; otherwise the object after it is, since the list shows
  // the selected row further down.
  if (list->selectionRow == 0)
    return list;
  FEobj *n = FEOBJgetNext(list);
  return n ? n : list;
}

FEobj *FEOBJgetLastRow(FEobj *list)
{
  if (!list)
    return nullptr;
  if (list->visibleRows <= list->selectionRow + 1)
    return list;
  // a list near the end of the objects stops at the last one there is
  FEobj *o = list;
  for (int k = 0; k < list->visibleRows - 1 && FEOBJgetNext(o); k++)
    o = FEOBJgetNext(o);
  return o;
}

void FEOBJsetListRows(FEobj *list, int rows)
{
  // Refuses a count above maxRows or one that would cut off the selected row.
  if (!list || rows > list->maxRows || rows <= list->selectionRow)
    return;
  if (list->subKind == FESUB_LIST_FIXED) {
    FEobj *o = list;
    for (int k = 0; k < list->maxRows && o; k++, o = FEOBJgetNext(o))
      o->alpha = k < rows ? 255 : 0;
  }
  list->visibleRows = uint16_t(rows);
}

void FEOBJsetButtonListState(FEobj *list, int state)
{
  if (!list)
    return;
  FEscreen *s = scr();
  // The list points to itself too, so its rows and the list lead to the owner by the same field.
  list->list = list;
  FEobj *choose = nullptr;
  int n, b;
  int sound = -1;
  // State 0 closes and keeps the value, -1 closes and restores it, 1 opens, and other values open
  // on the hilited item.
  if (state != 0 && state != -1) {
    n = list->visibleRows;
    // Set before the refills below, which light the arrows of the open list only.
    s_list.openList = list;
    s_list.savedSelection = list->value;
    if (screenTicked()) {
      FEMSGsend(s, FEMSG_LIST_OPENED, list->id);
      if (list->subKind == FESUB_LIST_POPUP)
        sound = 8;
    }
    if (!(list->flags & FELIST_STAYSELECTED))
      FEOBJunselectButton(list->id);
    int16_t old = list->value;
    // When all items fit, they are laid out from the first and the hilite goes to the old one
    // instead. With 5 items, selectionRow 2 and old value 4, the rows show 0 to 4 and the last is
    // hilited.
    if (list->subKind == FESUB_LIST_POPUP && (list->flags & FELIST_CLAMPED) && list->visibleRows == list->itemCount) {
      FEOBJfillList(list, list->selectionRow, list->itemCount, list->textIds, 1);
      choose = rowShowing(list, old);
    } else if (!(list->flags & FELIST_HILITESELECTED)) {
      choose = nullptr;
    } else if (state == 1) {
      FEOBJfillList(list, list->value, list->itemCount, list->textIds, 1);
      choose = rowShowing(list, list->value);
    } else {
      FEobj *h = FESCRgetHiliteObject(s);
      if (screenTicked() && h && FEOBJlistHasRow(list, h) && list->textIds && h->value >= 0 &&
          h->value < list->itemCount)
        FEOBJfillList(list, 0, 1, list->textIds + h->value, 0);
    }
    if (sound >= 0)
      FESYSqueueSound(sound, 100);
    b = 255;
  } else {
    // Closing goes over maxRows, so rows that were not visible are reset as well.
    n = list->maxRows;
    if (state == -1)
      FEOBJfillList(list, s_list.savedSelection, list->itemCount, list->textIds, 1);
    s_list.openList = nullptr;
    if (screenTicked()) {
      FEMSGsend(s, FEMSG_LIST_CLOSED, list->id);
      if (list->subKind == FESUB_LIST_POPUP)
        FESYSqueueSound(state == -1 ? 4 : 9, 100);
    }
    // A closed fixed list stays on screen, while a popup hides all its rows.
    b = list->subKind == FESUB_LIST_FIXED ? 255 : 0;
  }
  bool clamped = (list->flags & FELIST_CLAMPED) != 0;
  if (FEobj *au = upArrow(list)) {
    FEobj *first = FEOBJgetFirstRow(list);
    au->alpha = uint16_t(b && clamped && first && first->value == 0 ? 0 : b);
    au->list = list;
  }
  FEobj *o = FEOBJgetNext(list);
  int k = 1;
  for (; k < n && o; k++, o = FEOBJgetNext(o)) {
    o->list = list;
    o->alpha = uint16_t(k < list->visibleRows ? b : 0);
  }
  if (k == n && isArrow(o, "AD")) {
    FEobj *last = FEOBJgetLastRow(list);
    o->list = list;
    o->alpha = uint16_t(b && clamped && last && last->value >= list->itemCount - 1 ? 0 : b);
  }
  FEMSGsend(s, FEMSG_LIST_STATE_SET, list->id);
  // Comes last, when the rows are visible and hold their final items.
  if (choose)
    FESYSsetHiliteAndPointer(choose->id);
}

void FEOBJsetOpenList(FEobj *list) { s_list.openList = list; }
FEobj *FEOBJgetOpenList() { return s_list.openList; }

// ---------------------------------------------------------------------------
// Screen open

void FEOBJpreProcessAll()
{
  FEscreen *s = scr();
  // Ends the walk after one step more than there are objects, even if the links should form a
  // loop.
  int guard = FEOBJcount() + 1;
  for (FEobj *o = FEOBJgetListHead(); o && guard-- > 0; o = FEOBJgetNext(o)) {
    if (o->type != FEOBJ_BUTTON)
      continue;
    if (o->display2 && o->display2->kind == DISPOBJ_MODEL)
      o->display2->flags |= 0x1000;
    if (o->subKind == FESUB_LIST_POPUP && o->shape == FE4CC("sl16"))
      o->flags |= FELIST_STAYSELECTED;
    if ((o->subKind == FESUB_LIST_POPUP || o->subKind == FESUB_LIST_FIXED) && o->visibleRows) {
      // The screen gets to fill the list before its state is set, because the arrows and rows
      // depend on the items. Fixed lists start open, popups closed.
      FEMSGsendDirect(s, FEMSG_INIT_LIST, o->id);
      FEOBJsetButtonListState(o, o->subKind == FESUB_LIST_FIXED ? 1 : 0);
    } else if (o->subKind == FESUB_SLIDER_H || o->subKind == FESUB_SLIDER_V) {
      // The reply 4 means the screen has set up the slider; otherwise it gets one step at value 0.
      if (FEMSGsendDirect(s, FEMSG_INIT_SLIDER, o->id) != 4)
        FEOBJinitSlider(o, 1, 0);
    }
  }
}

void FEOBJinitIcons()
{
  FEscreen *s = scr();
  int guard = FEOBJcount() + 1;
  for (FEobj *o = FEOBJgetListHead(); o && guard-- > 0; o = FEOBJgetNext(o))
    if (o->type == FEOBJ_BUTTON && o->subKind == FESUB_ICON)
      FEMSGsendDirect(s, FEMSG_INIT_ICON, o->id);
}
