// Shapes: the library's 2D images and their type codes. The type code names
// the pixel format; bit 7 marks a packed image of the same format.
#pragma once
#include <cstdint>

enum {
  SHAPE_TYPE_565 = 120,  // 16-bit 5-6-5 RGB
  SHAPE_TYPE_1BIT = 121,
  SHAPE_TYPE_4BIT = 122, // palette index, two pixels a byte
  SHAPE_TYPE_8BIT = 123, // palette index
  SHAPE_TYPE_8888 = 125, // 32-bit ARGB
  SHAPE_TYPE_1555 = 126, // 16-bit 1-5-5-5 ARGB
  SHAPE_TYPE_888 = 127,  // 24-bit RGB
  SHAPE_TYPE_4444 = 109, // 16-bit 4-4-4-4 ARGB
};

// The type code for a depth (1, 4, 8, 15, 16, 24, 32) or a format number
// (555, 1555, 565, 888, 8888, 4444); 0 for anything else.
int SHAPE_typecode(int depthorformat);
// The shape type of a texture format code (bit 31 ignored); 0 for none.
int TEXTURE_shapetype(uint32_t format);
// The depth in bits of a type code (bit 7 ignored); 0 for an invalid code.
int SHAPE_depth(int type);

// ---------------------------------------------------------------------------
// Shape headers, colour tables, attachments and shape banks
//
// A shape is a 16-byte header followed by its pixel rows; further blocks of
// the same header form (colour tables, attachments) may follow in a chain.
// Headers sit at any byte offset inside a bank, so the struct is packed and
// its fields are read by value, never through pointers to them.
// ---------------------------------------------------------------------------
#include <cstddef>

struct __attribute__((packed)) Shape {
  uint8_t type;      // pixel format; bit 7 marks a packed image
  uint8_t next[3];   // signed 24-bit distance to the next block, 0 ends the chain
  int16_t width, height;
  int16_t hotx, hoty;
  uint32_t placement; // stored x (0-11), texture flags (12-15), stored y (16-27), extra mips (28-31)
};
static_assert(sizeof(Shape) == 16);

enum {
  SHAPE_PACKED = 0x80,
  SHAPE_MAXWIDTH = 16384,
  SHAPE_MAXHEIGHT = 8192,
  SHAPE_ATTACH = 'o', // attachment blocks: caller data 8 bytes in
  SHAPE_BAR = '|',
};

// The signed next-block distance of a block; 0 ends the chain.
int32_t SHAPE_nextdistance(const Shape *block);
void SHAPE_setnext(Shape *block, int32_t distance);
// Pixel data of a shape (16 bytes past its header).
inline uint8_t *SHAPE_pixels(Shape *s) { return reinterpret_cast<uint8_t *>(s) + 16; }
inline const uint8_t *SHAPE_pixels(const Shape *s) { return reinterpret_cast<const uint8_t *>(s) + 16; }
// True for the colour-table block types (34, 35, 36, 41, 42, 44, 45, 46).
bool SHAPE_isclut(int type);
// Bytes per entry of a colour-table block type; 0 for other types.
int SHAPE_clutentrybytes(int type);

Shape *SHAPE_create(int width, int height, int depth, int memflags);
Shape *SHAPE_clut(Shape *shape);
int SHAPE_rowbytes(const Shape *shape);
int SHAPE_bytes(const Shape *shape);
uint32_t SHAPE_texturetype(const Shape *shape);
void *SHAPE_findattach(Shape *block);
void *SHAPE_findbar(Shape *block);
uint8_t *SHAPE_remapbytes(uint8_t *bytes, const uint8_t *table, int count);

// Shape banks ("SHPI"): a directory of four-character names and offsets.
struct ShapeBank {
  char magic[4];      // "SHPI"
  uint32_t size;      // whole bank in bytes
  uint32_t count;
  char directory[4];  // e.g. "GIMX"
};
static_assert(sizeof(ShapeBank) == 16);

int SHAPE_bankcount(const ShapeBank *bank);
int SHAPE_bankname(const ShapeBank *bank, int index, char *out);
Shape *SHAPE_bankfind(const ShapeBank *bank, const char *name);
Shape *SHAPE_bankfindcopy(const ShapeBank *bank, const char *name);
// Checks a bank image from outside before any other call may use it: the
// directory, every entry's header, image size and chain, packed sizes and
// colour-table counts must lie inside size bytes. Returns 1 when sound;
// else 0 with a one-line reason in why (at least 128 bytes; may be null).
int SHAPE_bankcheck(const void *bank, size_t size, char *why);
