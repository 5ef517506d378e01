// Pixel row converters and pixel blends (plain C++ for every processor).
#include "mosk/cmn/convrow.h"

#include "mosk/pc/palette.h"

#include <cstring>

// Converts rows of pixels between formats and blends single pixels into 16-bit rows. Counts are in
// pixels, and most 16 and 32-bit converters hand a function for one pixel to a map template that
// does the loop. Palette rows look colours up in CONV_shared for 16-bit output or CONV_clut32 for
// 24 and 32-bit output, so those must hold the right palette before the call. Going down to 8 bits
// uses the PALETTE_inverse table when there is one and a nearest-colour search otherwise.
const uint32_t *CONV_clut32 = PALETTE_library;
uint16_t CONV_shared[512];

namespace {

// Built from single bytes, low byte first, so the address needs no alignment.
inline uint32_t ld16(const uint8_t *p) { return uint32_t(p[0] | p[1] << 8); }
inline uint32_t ld24(const uint8_t *p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16); }
inline uint32_t ld32(const uint8_t *p)
{
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void st16(uint8_t *p, uint32_t v)
{
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void st24(uint8_t *p, uint32_t v)
{
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
}
inline void st32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

// One loop for the 16-bit to 16-bit converters.
template <uint32_t (*F)(uint32_t)> void map16(void *dst, const void *src, int count)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < count; i++)
    st16(d + 2 * i, F(ld16(s + 2 * i)));
}
// The output must not lie over the source: writing pixel 1 to bytes 4 to 7 would destroy source
// pixels 2 and 3 before they are read.
template <uint32_t (*F)(uint32_t)> void map16to32(void *dst, const void *src, int count)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < count; i++)
    st32(d + 4 * i, F(ld16(s + 2 * i)));
}
// Converting in place works, since each pixel is written to bytes that have already been read.
template <uint32_t (*F)(uint32_t)> void map32to16(void *dst, const void *src, int count)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < count; i++)
    st16(d + 2 * i, F(ld32(s + 4 * i)));
}
template <uint32_t (*F)(uint32_t)> void map32(void *dst, const void *src, int count)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < count; i++)
    st32(d + 4 * i, F(ld32(s + 4 * i)));
}

// Green loses its lowest bit: 0xFFFF becomes 0x7FFF.
uint32_t f565to555(uint32_t v) { return (v >> 1 & 0x7FE0) | (v & 0x1F); }
// Only 0 stays 0; other pixels get the top bit, so 0x0001 becomes 0x8001.
uint32_t f565to1555key(uint32_t v) { return v ? (v >> 1 & 0xFFE0) | (v & 0x1F) | 0x8000 : 0; }
// Red and green move up one bit and the new low green bit is 0: 0x7FFF becomes 0xFFDF.
uint32_t f555to565(uint32_t v) { return (v >> 5) << 6 | (v & 0x1F); }
// The outer two channels change places and green stays: 0x001F becomes 0x7C00. The top bit is
// dropped.
uint32_t fswap555(uint32_t v) { return ((v << 10) & 0x7FFF) | ((v >> 10) & 0x1F) | (v & 0x3E0); }
// Pixel 0 becomes fully clear and others fully opaque. The low bits of each channel are left 0, so
// 0xFFFF becomes 0xFFF8FCF8, not full white.
uint32_t f565to8888key(uint32_t v)
{
  return v ? 0xFF000000u | (v >> 11 & 0x1F) << 19 | (v >> 5 & 0x3F) << 10 | (v & 0x1F) << 3 : 0;
}
uint32_t f555to8888key(uint32_t v)
{
  return v ? 0xFF000000u | (v >> 10 & 0x1F) << 19 | (v >> 5 & 0x1F) << 11 | (v & 0x1F) << 3 : 0;
}
uint32_t f565to4444key(uint32_t v)
{
  if (!v)
    return 0;
  // The top four bits of each channel as 8 bits: red 15-12, green 10-7, blue 4-1.
  return 0xF000 | (v >> 12 & 0xF) << 8 | (v >> 7 & 0xF) << 4 | (v >> 1 & 0xF);
}
// The source is a 32-bit word with alpha in the top byte and a 565 colour in the low half; the
// byte between is ignored.
uint32_t f565ato8888(uint32_t v)
{
  return (v & 0xFF000000u) | (v >> 11 & 0x1F) << 19 | (v >> 5 & 0x3F) << 10 | (v & 0x1F) << 3;
}
uint32_t f555ato8888(uint32_t v)
{
  return (v & 0xFF000000u) | (v >> 10 & 0x1F) << 19 | (v >> 5 & 0x1F) << 11 | (v & 0x1F) << 3;
}
uint32_t flow16(uint32_t v) { return v & 0xFFFF; }
uint32_t f8888to565key(uint32_t c)
{
  if ((c >> 24) < 0x40)
    return 0;
  const uint32_t v = PIXEL_8888to565(c);
  // A visible pixel must not turn into the key value 0, so opaque black 0xFF000000 becomes 1, the
  // darkest blue.
  return v ? v : 1;
}
// Visible black needs no special case here, as the top bit already keeps it apart from 0.
uint32_t f8888to1555key(uint32_t c) { return (c >> 24) < 0x40 ? 0 : PIXEL_8888to1555(c); }
uint32_t f8888to565a(uint32_t c) { return (c & 0xFF000000u) | PIXEL_8888to565(c); }
uint32_t f8888to4444(uint32_t c)
{
  return (c >> 28) << 12 | (c >> 20 & 0xF) << 8 | (c >> 12 & 0xF) << 4 | (c >> 4 & 0xF);
}
uint32_t f4444to8888(uint32_t v)
{
  // Times 17 repeats the four bits, so the full range is reached: 0xF gives 255 and 8 gives 0x88.
  return (v >> 12 & 0xF) * 17u << 24 | (v >> 8 & 0xF) * 17u << 16 | (v >> 4 & 0xF) * 17u << 8 | (v & 0xF) * 17u;
}

} // namespace

uint32_t PIXEL_8888to565(uint32_t c)
{
  return (c >> 19 & 0x1F) << 11 | (c >> 10 & 0x3F) << 5 | (c >> 3 & 0x1F);
}

uint32_t PIXEL_8888to1555(uint32_t c)
{
  // Only an all-zero pixel gives 0; opaque black gives 0x8000. Other alpha values make no
  // difference.
  if (!c)
    return 0;
  return (c >> 19 & 0x1F) << 10 | (c >> 11 & 0x1F) << 5 | (c >> 3 & 0x1F) | 0x8000;
}

uint32_t PIXEL_8888toindex(uint32_t c)
{
  // The table is indexed by a 15-bit colour, five bits a channel with red on top.
  if (PALETTE_inverse)
    return PALETTE_inverse[(c >> 19 & 0x1F) << 10 | (c >> 11 & 0x1F) << 5 | (c >> 3 & 0x1F)];
  return uint32_t(PALETTE_nearest(nullptr, c));
}

// Rounded up to whole bytes: 5 pixels copy 3 bytes, including the unused half of the last one.
void CONV_copy4(void *d, const void *s, int n) { std::memcpy(d, s, size_t(n + 1) / 2); }
void CONV_copy8(void *d, const void *s, int n) { std::memcpy(d, s, size_t(n)); }
void CONV_copy16(void *d, const void *s, int n) { std::memcpy(d, s, size_t(n) * 2); }
void CONV_copy24(void *d, const void *s, int n) { std::memcpy(d, s, size_t(n) * 3); }
void CONV_copy32(void *d, const void *s, int n) { std::memcpy(d, s, size_t(n) * 4); }

void CONV_4to8(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  // The low half of a byte is the first pixel: 0x21 gives 1, then 2.
  for (int i = 0; i < n; i++)
    d[i] = i & 1 ? s[i / 2] >> 4 : s[i / 2] & 15;
}

void CONV_8to4(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < n; i++) {
    uint8_t &b = d[i / 2];
    // Only this pixel's half is replaced, so an odd count keeps the upper half of the last byte.
    // Indexes above 15 lose their high bits.
    b = i & 1 ? uint8_t((b & 0x0F) | (s[i] & 15) << 4) : uint8_t((b & 0xF0) | (s[i] & 15));
  }
}

void CONV_4to16pal(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  // Four-bit indexes reach only the first 16 entries of CONV_shared.
  for (int i = 0; i < n; i++)
    st16(d + 2 * i, CONV_shared[i & 1 ? s[i / 2] >> 4 : s[i / 2] & 15]);
}

void CONV_8to16pal(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < n; i++)
    st16(d + 2 * i, CONV_shared[s[i]]);
}

void CONV_8to24pal(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < n; i++)
    st24(d + 3 * i, CONV_clut32[s[i]]);
}

void CONV_8to32pal(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < n; i++)
    st32(d + 4 * i, CONV_clut32[s[i]]);
}

void CONV_565to8(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < n; i++) {
    const uint32_t v = ld16(s + 2 * i);
    // Dropping the low green bit gives the same 15-bit index as in PIXEL_8888toindex: 0xFFFF looks
    // up entry 0x7FFF.
    if (PALETTE_inverse)
      d[i] = PALETTE_inverse[((v >> 6) << 5) | (v & 0x1F)];
    else
      d[i] = uint8_t(PALETTE_nearest(nullptr, 0xFF000000u | (v >> 11) << 19 | (v >> 5 & 0x3F) << 10 | (v & 0x1F) << 3));
  }
}

void CONV_565to555(void *d, const void *s, int n) { map16<f565to555>(d, s, n); }
void CONV_565to1555key(void *d, const void *s, int n) { map16<f565to1555key>(d, s, n); }
void CONV_555to565(void *d, const void *s, int n) { map16<f555to565>(d, s, n); }
void CONV_swap555(void *d, const void *s, int n) { map16<fswap555>(d, s, n); }

void CONV_565to24(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < n; i++) {
    const uint32_t v = ld16(s + 2 * i);
    // Bytes go out blue, green, red; 0xFFFF gives F8 FC F8.
    d[3 * i] = uint8_t(v << 3);
    d[3 * i + 1] = uint8_t((v >> 3) & 0xFC);
    d[3 * i + 2] = uint8_t((v >> 8) & 0xF8);
  }
}

void CONV_565to8888key(void *d, const void *s, int n) { map16to32<f565to8888key>(d, s, n); }
void CONV_555to8888key(void *d, const void *s, int n) { map16to32<f555to8888key>(d, s, n); }
void CONV_565to4444key(void *d, const void *s, int n) { map16<f565to4444key>(d, s, n); }
void CONV_565ato8888(void *d, const void *s, int n) { map32<f565ato8888>(d, s, n); }
void CONV_555ato8888(void *d, const void *s, int n) { map32<f555ato8888>(d, s, n); }
void CONV_low16of32(void *d, const void *s, int n) { map32to16<flow16>(d, s, n); }

void CONV_24to8888(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < n; i++)
    st32(d + 4 * i, 0xFF000000u | ld24(s + 3 * i));
}

// The source has red first, unlike CONV_24to8888, whose third byte is red.
void CONV_rgbto8888(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < n; i++)
    st32(d + 4 * i, 0xFF000000u | uint32_t(s[3 * i]) << 16 | uint32_t(s[3 * i + 1]) << 8 | s[3 * i + 2]);
}

void CONV_8888to565(void *d, const void *s, int n) { map32to16<PIXEL_8888to565>(d, s, n); }
void CONV_8888to565key(void *d, const void *s, int n) { map32to16<f8888to565key>(d, s, n); }
void CONV_8888to1555(void *d, const void *s, int n) { map32to16<PIXEL_8888to1555>(d, s, n); }
void CONV_8888to1555key(void *d, const void *s, int n) { map32to16<f8888to1555key>(d, s, n); }
void CONV_8888to565a(void *d, const void *s, int n) { map32<f8888to565a>(d, s, n); }
void CONV_8888to4444(void *d, const void *s, int n) { map32to16<f8888to4444>(d, s, n); }

void CONV_8888to24(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < n; i++)
    st24(d + 3 * i, ld32(s + 4 * i));
}

void CONV_4444to8888(void *d, const void *s, int n) { map16to32<f4444to8888>(d, s, n); }

// The colour sits in the low 16 bits of c, its alpha in the top byte, and it must already be
// scaled by that alpha: the rest of the background is simply added, and too large a sum would
// carry into the next channel. Alpha from 0xFC up replaces the pixel and below 0x10 leaves it.
// Returns the next pixel's address.
uint8_t *PIXEL_blend565(uint8_t *p, uint32_t c)
{
  const uint32_t a = c >> 24;
  if (a >= 0xFC)
    st16(p, c);
  else if (a >= 0x10) {
    // With alpha 0x80, k is 127 and a background red of 31 keeps 31 * 127 >> 8 = 15.
    const uint32_t k = 255 - a, v = ld16(p);
    st16(p, (c & 0xFFFF) + ((((v >> 11) * k) >> 8) << 11) + ((((v >> 5 & 0x3F) * k) >> 8) << 5) +
                ((((v & 0x1F) * k) >> 8)));
  }
  return p + 2;
}

uint8_t *PIXEL_blend8888to565(uint8_t *p, uint32_t c)
{
  const uint32_t a = c >> 24;
  if (a >= 0xFC)
    st16(p, PIXEL_8888to565(c));
  else if (a >= 0x10) {
    const uint32_t k = 255 - a, v = ld16(p);
    // The background is widened to 8-bit channels while it is scaled, so the sum is made at full
    // precision and then packed. With k 127, red 31 gives 31 * 127 >> 5 = 123; a scaled source red
    // of 128 makes 251, which packs to 31.
    const uint32_t sum = c + ((((v >> 11) * k) >> 5) << 16) + ((((v >> 5 & 0x3F) * k) >> 6) << 8) +
                         (((v & 0x1F) * k) >> 5);
    st16(p, PIXEL_8888to565(sum));
  }
  return p + 2;
}

uint8_t *PIXEL_blend8888to1555(uint8_t *p, uint32_t c)
{
  const uint32_t a = c >> 24;
  if (a >= 0xFC)
    st16(p, PIXEL_8888to1555(c) | 0x8000);
  else if (a >= 0x10) {
    const uint32_t k = 255 - a, v = ld16(p);
    const uint32_t sum = c + ((((v >> 10 & 0x1F) * k) >> 5) << 16) + ((((v >> 5 & 0x1F) * k) >> 5) << 8) +
                         (((v & 0x1F) * k) >> 5);
    // A blended pixel gets the top bit set even if the background had it clear; one skipped for
    // low alpha keeps its own.
    st16(p, (sum >> 19 & 0x1F) << 10 | (sum >> 11 & 0x1F) << 5 | (sum >> 3 & 0x1F) | 0x8000);
  }
  return p + 2;
}
