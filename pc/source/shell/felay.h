// The layout builder: turns the records the layout manager read, in place,
// into the screen's front-end objects with their display objects.
#pragma once
#include <cstdint>

struct FEscreen;
struct FEobj;

// Builds the screen's objects from the layout of that id. A missing or
// rejected layout gives a screen without objects (the manager reports it).
int FELAYbuildScreenFromLay(FEscreen *screen, const char *id);
int FELAYcreateScreenFromLayman(FEscreen *screen, FEobj *first);
void FELAYinitFEobjFromLAYMANobj(FEobj *object, FEobj *layoutObject);
void FELAYcreatePicture(FEobj *object, FEobj *layoutObject);
