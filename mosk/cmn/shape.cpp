// Shape type codes and their depths.
#include "mosk/cmn/shape.h"

namespace {

// Depth by type code (without bit 7); 0 marks an invalid code.
struct DepthTable {
  // Codes not listed below keep 0 and so count as invalid. The 128 entries match the 0x7F mask in
  // SHAPE_depth, which keeps any int in range.
  uint8_t depth[128] = {};
  constexpr DepthTable()
  {
    const int pairs[][2] = {{120, 16}, {121, 1},  {122, 4},  {123, 8},  {125, 32}, {126, 15}, {127, 24},
                            {109, 16}, {64, 4},   {65, 8},   {66, 15},  {67, 24},  {68, 1},   {1, 4},
                            {2, 8},    {3, 15},   {4, 24},   {5, 32},   {16, 15},  {17, 32},  {34, 24},
                            {35, 0},   {36, 24},  {41, 16},  {42, 32},  {44, 32},  {45, 15},  {46, 32}};
    for (const auto &p : pairs)
      depth[p[0]] = uint8_t(p[1]);
  }
};
constexpr DepthTable depths;

} // namespace

int SHAPE_typecode(int d)
{
  // Not a full inverse of SHAPE_depth: 4444 gives code 109, whose depth is 16, but 16 gives code
  // 120.
  switch (d) {
  case 1: return SHAPE_TYPE_1BIT;
  case 4: return SHAPE_TYPE_4BIT;
  case 8: return SHAPE_TYPE_8BIT;
  case 15:
  case 555:
  case 1555: return SHAPE_TYPE_1555;
  case 16:
  case 565: return SHAPE_TYPE_565;
  case 24:
  case 888:
  case 8888: return SHAPE_TYPE_888;
  case 32: return SHAPE_TYPE_8888;
  case 4444: return SHAPE_TYPE_4444;
  default: return 0;
  }
}

int TEXTURE_shapetype(uint32_t format)
{
  // Bit 31 is the flag SHAPE_texturetype may add, so 0x80000003 is read as 3 and gives
  // SHAPE_TYPE_1555.
  switch (format & 0x7FFFFFFFu) {
  case 1: return SHAPE_TYPE_4BIT;
  case 2: return SHAPE_TYPE_8BIT;
  case 3:
  case 11: return SHAPE_TYPE_1555;
  case 4: return SHAPE_TYPE_565;
  case 5: return SHAPE_TYPE_888;
  case 6: return SHAPE_TYPE_8888;
  case 7: return SHAPE_TYPE_4444;
  default: return 0;
  }
}

// A packed code gives its plain format's depth: 0xFD & 0x7F is 125, so 32.
int SHAPE_depth(int type) { return depths.depth[type & 0x7F]; }
