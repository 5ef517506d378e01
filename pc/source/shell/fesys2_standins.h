// Stand-ins for the parts of the screen system still to come: input
// processing, message boxes and panels, hilite, cursor and curve bar, lists
// and sliders. They keep the least state their callers need (the hilite is
// set through the screen record, a message box records what it shows) and
// note box calls in the service log. Their own modules replace them.
#pragma once
#include <cstdint>

struct FEobj;

// Hilite, cursor and curve bar.
void FESYSsetHilite(uint32_t id);
void FESYSleaveCurveBar();
void FESYSbuildCurveBar();
void FESYSplaceCursor(uint32_t id);
void FESYSmovePointerToHilite();

// Input processing: one input tick.
void FESYStickInput();

// Message boxes and panels.
void FEBOXinit();
void FEBOXopen(int buttons, uint32_t boxId);
void FEBOXsetLine(int line, const char *text);
void FEBOXsetButtonText(int button, int textId);
void FEBOXclose();
void FEBOXdraw();
uint32_t FEBOXgetOpenId();
const char *FEBOXgetLine(int line);
void FEPANELinitSlots();
void FEPANELfreeSlots();

// Lists and sliders.
FEobj *FEOBJgetOpenList();
void FEOBJsetOpenList(FEobj *list);
void FEOBJ_standinListReset();
void FEOBJpreProcessAll();
void FEOBJinitIcons();
void FEOBJmoveSlider(FEobj *slider, int delta);
