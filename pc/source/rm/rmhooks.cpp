// The fixed render hooks; see the header.
#include "pc/source/rm/rmhooks.h"

int RenderHook_chosenPerson() { return -1; }
int RenderHook_drawsPerson(int) { return 1; }
int RenderHook_ballShadowKind() { return 0; }
int RenderHook_zero() { return 0; }
void RenderHook_nothing() {}
