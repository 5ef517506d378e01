// Conversion of shapes and texture images between pixel formats, the
// palette readers, and the two in-place flips.
//
// Every convertible format belongs to one of eight classes (4-bit, 8-bit,
// 1-5-5-5, 5-6-5, 8-8-8, 8-8-8-8, 4-4-4-4, 5-5-5 with red and blue
// exchanged); one step table gives, for a pair of classes, the row converter
// of one step and the type it makes. A conversion with no direct converter
// runs several steps (at most 10). When an indexed image becomes a
// direct-colour one, its palette is first converted into the shared colour
// table that the row converter reads.
#pragma once
#include "mosk/cmn/convrow.h"
#include "mosk/cmn/shape.h"

#include <cstdint>

enum { CONV_NOCLASS = -1, CONV_MAXSTEPS = 10 };

// The remap table of the remapped blits (null: no remapping); with the
// remap flag, an indexed source's palette entry i is the library palette's
// entry at remap[i].
extern const uint8_t *SHAPE_remaptable;

int SHAPE_convertclass(int type);
Shape *SHAPE_converttype(Shape *shape, int target, int remap, int keyed);
Shape *SHAPE_convertdepth(Shape *shape, int depth);
// The converter of one step from the shape's type to exactly target, or
// null; prepares the shared colour table for an indexed-to-direct step.
ConvRowFn SHAPE_findconverter(Shape *shape, int target, int keyed);
// The type one step from type towards target makes (0 when none), and its
// converter.
int CONV_step(int type, int target, int keyed, ConvRowFn *fn);

int TEXTURE_typeclass(int code);
int TEXTURE_classtype(int cls);
// The texture code of a palette kind's entries (0 for none).
int TEXTURE_palettecode(int kind);
// Bits per texel of a texture format code (0 for an unknown code).
int TEXTURE_bits(int code);
int TEXTURE_converttype(int srccode, int srcpalkind, int dstcode, int dstpalkind, const void *src, void *dst,
                        const void *srcpal, void *dstpal, int count);

// A shape's palette as 32-bit ARGB, 16-bit (5-6-5, or 5-5-5 from a type-35
// table) or 5-6-5 with alpha on top; buffers hold 256 entries. The result
// may be the table itself or the library palette rather than the buffer.
const uint32_t *getclutptr(Shape *shape, uint32_t *buffer);
const uint16_t *getclut16ptr(Shape *shape, uint16_t *buffer);
const uint32_t *getclut16aptr(Shape *shape, uint32_t *buffer);

void SHAPE_vertflip(Shape *shape);
void SHAPE_horizflip(Shape *shape);
