// Lists and sliders: the buttons that carry a value. A slider is a button
// followed by its knob; its value runs over 0..steps-1 and moves the knob
// along the track. A list is a button followed by its rows (the list object
// is one of them) and an optional down arrow "AD..", with an optional up
// arrow "AU.." just before it; its rows show a window of item texts around
// the selected item. One list or slider at a time is open (takes the input).
#pragma once
#include <cstdint>

struct FEobj;

// List flags.
enum : uint32_t {
  FELIST_CLAMPED = 0x80,
  FELIST_STAYSELECTED = 0x100,
  FELIST_ROWRELEASE = 0x4000,
  FELIST_HILITESELECTED = 0x8000,
};

// Fill and scroll results.
enum { FELIST_DONE = 0, FELIST_BOTTOM = 1, FELIST_TOP = 2 };

FEobj *FEOBJinitSlider(FEobj *slider, int steps, int value);
FEobj *FEOBJsetSliderValue(FEobj *slider, int value);
void FEOBJmoveSlider(FEobj *slider, int delta);
int FEOBJgetValue(const FEobj *object);

int FEOBJfillList(FEobj *list, int selection, int count, uint16_t *textIds, int quiet);
int FEOBJscrollList(FEobj *list, int delta);
int FEOBJlistHasRow(FEobj *list, const FEobj *object);
FEobj *FEOBJgetFirstRow(FEobj *list);
FEobj *FEOBJgetLastRow(FEobj *list);
void FEOBJsetListRows(FEobj *list, int rows);
void FEOBJsetButtonListState(FEobj *list, int state);
void FEOBJsetOpenList(FEobj *list);
FEobj *FEOBJgetOpenList();

void FEOBJpreProcessAll();
void FEOBJinitIcons();

// The k-th object after an object in the drawing list (0: the object), none
// when the list ends first.
FEobj *FEOBJnthAfter(FEobj *object, int k);
