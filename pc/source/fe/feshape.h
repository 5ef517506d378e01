// Front-end picture operations: copies, scaled copies, in-place tints and
// four-corner gradients, translucent and flat fills in the current window,
// 8-bit conversions for the 8-bit display, and the dirty-rectangle list the
// 2D front end redraws. Main thread only.
#pragma once
#include <cstdint>

struct Shape;

// Edges inclusive.
struct FERect {
  int32_t left, top, right, bottom;
};

enum { FESHAPE_MAXDIRTY = 256 };

// Copy of the image with its colour table after it ("TestShape"); null for a
// packed or empty shape or when memory runs out.
Shape *FESHAPEduplicate(const Shape *shape);
// A width x height copy drawn stretched from the source.
Shape *FESHAPEstretch(Shape *shape, int width, int height);
// Multiplies the colours (or an indexed picture's colour table) by colour.
void FESHAPEtint(Shape *shape, uint32_t colour);
// Multiplies 1555, 565 and 4444 pictures by a bilinear blend of four colours.
void FESHAPEgradient(Shape *shape, uint32_t topleft, uint32_t topright, uint32_t bottomleft, uint32_t bottomright);
// Translucent fill by the colour's alpha; on an 8-bit display through the
// shade table.
void FESHAPEfillRect(int x, int y, int width, int height, uint32_t colour);
// 8-bit flat fill with the colour's palette index.
void FESHAPEfillRectTinted(int x, int y, int width, int height, uint32_t colour);
// 8-bit indexed copies ("8-bit remap shape") with a colour table.
Shape *FESHAPEremapTo8(const Shape *shape);
Shape *FESHAPEexpand4To8(const Shape *shape);

void FESHAPEresetDirty();
void FESHAPEaddDirtyRect(int left, int top, int right, int bottom);
void FESHAPEgetDirtyRects(int *count, const FERect **list);
int FESHAPEintersectRect(const FERect *a, const FERect *b, FERect *out);
// The size a full dirty list falls back to (one rectangle over it all); the
// display size until set.
void FESHAPEsetDirtyBounds(int width, int height);

// Back-end mode: the 8-bit translucent fill of a large rectangle may fill
// with index 0 instead (the render-detail setting says when).
void FESHAPEsetBackEnd(int on);
