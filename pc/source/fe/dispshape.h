// Shape, box and model display objects: their constructors, what each owns
// and frees, and how shapes and models are drawn once the draw list hands
// them a clipping rectangle. A shape keeps a rendered copy of its picture
// (scaled to its size on the screen, tinted, mirrored, on an 8-bit display
// remapped to the palette), rebuilt only when something it depends on
// changed. Main thread only.
#pragma once
#include "pc/source/fe/dispobj.h"

struct ShapeBank;

Dispobj *DISPOBJcreateShape(const char *file, const char *shape, float x, float y);
void DISPOBJsetShape(Dispobj *object, const char *file, const char *shape);
void DISPOBJswapShape(Dispobj *object, const ShapeBank *bank, const char *file, const char *shape);
Dispobj *DISPOBJcreateBox(float x, float y, float width, float height);
Dispobj *DISPOBJcreateModelEx(const char *model, const char *bank, const char *layout, float x, float y);
Dispobj *DISPOBJcreateModel(const char *name, float x, float y);
// The front end's model colour hook (the model types colour their models).
void DISPOBJemptyHook(uint32_t colour0, uint32_t colour1);
// The pixel size a shape object is rendered at ("tit3" is always 128 wide).
void DISPOBJshapePixelSize(const Dispobj *object, int *width, int *height);
// Renders the picture again when an input changed (2D mode); for tests.
void DISPOBJrenderShape(Dispobj *object);
