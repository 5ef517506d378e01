// The 4x4 colour-block decoder for 16-bit 5:6:5 images.
//
// Each 8-byte block holds two colours and a 2-bit colour number per pixel.
// Images whose width or height is not a multiple of 4 are clipped: pixels of
// a block that lie right of the row or past the unpacked size are dropped.
#include "mosk/cmn/unpack.h"

namespace {

inline unsigned red(unsigned c) { return c >> 11; }
inline unsigned green(unsigned c) { return (c >> 5) & 0x3F; }
inline unsigned blue(unsigned c) { return c & 0x1F; }
inline uint16_t rgb(unsigned r, unsigned g, unsigned b) { return uint16_t((r << 11) | (g << 5) | b); }

// Two thirds of the way from b to a, per channel.
inline unsigned third(unsigned a, unsigned b) { return (b * 21846u + a * 43690u) >> 16; }

} // namespace

void UNPACK_block4x4(const uint8_t *block, uint16_t pixels[16])
{
  const unsigned c0 = block[0] | (unsigned(block[1]) << 8);
  const unsigned c1 = block[2] | (unsigned(block[3]) << 8);
  uint16_t colour[4];
  colour[0] = uint16_t(c0);
  colour[1] = uint16_t(c1);
  if (c0 > c1) {
    colour[2] = rgb(third(red(c0), red(c1)), third(green(c0), green(c1)), third(blue(c0), blue(c1)));
    colour[3] = rgb(third(red(c1), red(c0)), third(green(c1), green(c0)), third(blue(c1), blue(c0)));
  } else {
    colour[2] = rgb((red(c0) + red(c1)) / 2, (green(c0) + green(c1)) / 2, (blue(c0) + blue(c1)) / 2);
    colour[3] = 0;
  }
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col)
      pixels[row * 4 + col] = colour[(block[4 + row] >> (2 * col)) & 3];
}

uint32_t UNPACK_blocks(const uint8_t *src, size_t srclen, uint8_t *dst, size_t dstcap)
{
  size_t hl = UNPACK_headerlen(src, srclen);
  if (hl != 8 || srclen < hl)
    return 0;
  const uint32_t size = UNPACK_size(src, srclen);
  const size_t width = (size_t(src[6]) << 8) | src[7];
  if (size > dstcap)
    return 0;
  if (size == 0)
    return 0;
  if (width == 0)
    return 0;

  const size_t rowbytes = 2 * width;
  const size_t blocksperrow = (width + 3) / 4;
  const size_t blockrows = (size + 4 * rowbytes - 1) / (4 * rowbytes);
  if ((srclen - hl) / 8 / blocksperrow < blockrows)
    return 0;

  const uint8_t *block = src + hl;
  uint16_t px[16];
  for (size_t by = 0; by < blockrows; ++by)
    for (size_t bx = 0; bx < blocksperrow; ++bx, block += 8) {
      UNPACK_block4x4(block, px);
      for (size_t row = 0; row < 4; ++row) {
        const size_t y = by * 4 + row;
        for (size_t col = 0; col < 4; ++col) {
          const size_t x = bx * 4 + col;
          if (x >= width)
            break;
          const size_t at = y * rowbytes + 2 * x;
          const uint16_t v = px[row * 4 + col];
          if (at < size)
            dst[at] = uint8_t(v);
          if (at + 1 < size)
            dst[at + 1] = uint8_t(v >> 8);
        }
      }
    }
  return size;
}
