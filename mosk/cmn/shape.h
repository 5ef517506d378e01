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
