// The hilite: the one object of a screen that select acts on. It moves by id
// or along the neighbour links of the layout; the cursor pictures "CRSR" and
// "CRSH" sit on it and the pointer can be moved onto it. The curve bar is a
// column of up to nine icon buttons "BC00".."BC08" with captions "TC00"..
// "TC08" on a backing "ICNB" with end pieces "ICN0".."ICN2", closed until
// the hilite enters it.
#pragma once
#include <cstdint>

struct FEobj;

enum { FEHILITE_UP = 0, FEHILITE_DOWN = 1, FEHILITE_LEFT = 2, FEHILITE_RIGHT = 3 };

void FESYSsetHilite(uint32_t id);
void FESYShiliteLayoutObject(FEobj *object);
FEobj *FESYSgetHiliteObject();
void FESYSsetHiliteAndPointer(uint32_t id);
uint32_t FESYSmoveHilite(FEobj *object, int direction);
void FESYSplaceCursor(uint32_t id);
void FESYSmovePointerToHilite();
void FESYShideObject(uint32_t id, uint32_t replacement);

void FESYSbuildCurveBar();
void FESYSshowCurveBar(int show);
void FESYSsetCurveButton(int kind, int enabled);
void FESYSleaveCurveBar();
