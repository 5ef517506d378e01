// The movie frame decoder (see mad.h).
//
// Key frames code each macroblock as four 8 x 8 luma blocks and two 8 x 8
// chroma blocks (Cb, Cr at quarter resolution): an 8-bit DC value, then AC
// coefficients in the MPEG-1 intra variable-length code with a 16-bit
// escape, dequantised with the default intra matrix and turned back into
// samples by a scaled (Arai-Agui-Nakajima) inverse DCT. Other frames may
// copy blocks from the previous frame, shifted by a motion vector and
// raised or lowered by a small offset.
//
// Arithmetic inside a block is 32-bit with 16 fractional bits and wraps
// like the machine's registers (unsigned words), so any bit stream gives
// defined samples; a sample's integer part is read as a signed byte and
// limited to the 7-bit range.
#include "mosk/pc/mad.h"

#include <cmath>
#include <numbers>

namespace {

// ---- Tables made by the first MAD_beginframe ----

// The default intra quantiser matrix, raster order.
const uint8_t intra_matrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, //
    16, 16, 22, 24, 27, 29, 34, 37, //
    19, 22, 26, 27, 29, 34, 34, 38, //
    22, 22, 26, 27, 29, 34, 37, 40, //
    22, 26, 27, 29, 32, 35, 40, 48, //
    26, 27, 29, 32, 35, 40, 48, 58, //
    26, 27, 29, 34, 38, 46, 56, 69, //
    27, 29, 35, 38, 46, 56, 69, 83,
};

// Scan index -> array position: the zig-zag order with rows and columns
// exchanged, so that array row r holds horizontal frequency r.
const uint8_t scan_order[64] = {
    0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40, 33, 26, 19, 12, 5,  6,
    13, 20, 27, 34, 41, 48, 56, 49, 42, 35, 28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58,
    51, 44, 37, 30, 23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63,
};

// The AC codes (run, level, bits without the sign bit that follows each).
struct AcCode {
  uint8_t run;
  uint8_t level;
  const char *bits;
};

const AcCode ac_codes[] = {
    {0, 1, "11"}, {1, 1, "011"}, {0, 2, "0100"}, {2, 1, "0101"}, {0, 3, "00101"}, {3, 1, "00111"},
    {4, 1, "00110"}, {1, 2, "000110"}, {5, 1, "000111"}, {6, 1, "000101"}, {7, 1, "000100"},
    {0, 4, "0000110"}, {2, 2, "0000100"}, {8, 1, "0000111"}, {9, 1, "0000101"},
    {0, 5, "00100110"}, {0, 6, "00100001"}, {1, 3, "00100101"}, {3, 2, "00100100"},
    {10, 1, "00100111"}, {11, 1, "00100011"}, {12, 1, "00100010"}, {13, 1, "00100000"},
    {0, 7, "0000001010"}, {1, 4, "0000001100"}, {2, 3, "0000001011"}, {4, 2, "0000001111"},
    {5, 2, "0000001001"}, {14, 1, "0000001110"}, {15, 1, "0000001101"}, {16, 1, "0000001000"},
    {0, 8, "000000011101"}, {0, 9, "000000011000"}, {0, 10, "000000010011"},
    {0, 11, "000000010000"}, {1, 5, "000000011011"}, {2, 4, "000000010100"},
    {3, 3, "000000011100"}, {4, 3, "000000010010"}, {6, 2, "000000011110"},
    {7, 2, "000000010101"}, {8, 2, "000000010001"}, {17, 1, "000000011111"},
    {18, 1, "000000011010"}, {19, 1, "000000011001"}, {20, 1, "000000010111"},
    {21, 1, "000000010110"}, {0, 12, "0000000011010"}, {0, 13, "0000000011001"},
    {0, 14, "0000000011000"}, {0, 15, "0000000010111"}, {1, 6, "0000000010110"},
    {1, 7, "0000000010101"}, {2, 5, "0000000010100"}, {3, 4, "0000000010011"},
    {5, 3, "0000000010010"}, {9, 2, "0000000010001"}, {10, 2, "0000000010000"},
    {22, 1, "0000000011111"}, {23, 1, "0000000011110"}, {24, 1, "0000000011101"},
    {25, 1, "0000000011100"}, {26, 1, "0000000011011"}, {0, 16, "00000000011111"},
    {0, 17, "00000000011110"}, {0, 18, "00000000011101"}, {0, 19, "00000000011100"},
    {0, 20, "00000000011011"}, {0, 21, "00000000011010"}, {0, 22, "00000000011001"},
    {0, 23, "00000000011000"}, {0, 24, "00000000010111"}, {0, 25, "00000000010110"},
    {0, 26, "00000000010101"}, {0, 27, "00000000010100"}, {0, 28, "00000000010011"},
    {0, 29, "00000000010010"}, {0, 30, "00000000010001"}, {0, 31, "00000000010000"},
    {0, 32, "000000000011000"}, {0, 33, "000000000010111"}, {0, 34, "000000000010110"},
    {0, 35, "000000000010101"}, {0, 36, "000000000010100"}, {0, 37, "000000000010011"},
    {0, 38, "000000000010010"}, {0, 39, "000000000010001"}, {0, 40, "000000000010000"},
    {1, 8, "000000000011111"}, {1, 9, "000000000011110"}, {1, 10, "000000000011101"},
    {1, 11, "000000000011100"}, {1, 12, "000000000011011"}, {1, 13, "000000000011010"},
    {1, 14, "000000000011001"}, {1, 15, "0000000000010011"}, {1, 16, "0000000000010010"},
    {1, 17, "0000000000010001"}, {1, 18, "0000000000010000"}, {6, 3, "0000000000010100"},
    {11, 2, "0000000000011010"}, {12, 2, "0000000000011001"}, {13, 2, "0000000000011000"},
    {14, 2, "0000000000010111"}, {15, 2, "0000000000010110"}, {16, 2, "0000000000010101"},
    {27, 1, "0000000000011111"}, {28, 1, "0000000000011110"}, {29, 1, "0000000000011101"},
    {30, 1, "0000000000011100"}, {31, 1, "0000000000011011"},
};

enum : uint8_t {
  CODE_NONE = 0, // no code starts with these bits
  CODE_AC,       // run and level resolved
  CODE_END,      // end of block "10"
  CODE_ESCAPE,   // "000001", then 16 bits
  CODE_LONG6,    // after the prefix "000000": the second table of 6
  CODE_LONG9,    // after the prefix "000000000": the second table of 9
};

struct CodeEntry {
  int16_t level; // signed
  uint8_t run;
  uint8_t length; // bits this table consumes (the sign bit included)
  uint8_t kind;
};

CodeEntry first_table[512]; // the next 9 bits
CodeEntry long6_table[256]; // 8 bits after "000000"
CodeEntry long9_table[256]; // 8 bits after "000000000"

// Small numbers (0, or 1 and a 5-bit field) by their next 6 bits.
struct SmallEntry {
  int8_t value;
  uint8_t length;
};
SmallEntry small_table[64];

uint8_t limit_table[256]; // signed sample byte -> 0..127

bool tables_built = false;

// Fills every entry of a table of 2^bits entries that begins with code.
void fill(CodeEntry *table, int bits, uint32_t code, int codelen, CodeEntry e)
{
  int spare = bits - codelen;
  for (uint32_t i = 0; i < (1u << spare); i++)
    table[(code << spare) | i] = e;
}

void build_tables()
{
  fill(first_table, 9, 0b10, 2, {0, 0, 2, CODE_END});
  fill(first_table, 9, 0b000001, 6, {0, 0, 6, CODE_ESCAPE});
  for (uint32_t i = 1; i < 8; i++) // "000000" and not three more zeros
    first_table[i] = {0, 0, 6, CODE_LONG6};
  first_table[0] = {0, 0, 9, CODE_LONG9};
  for (const AcCode &c : ac_codes) {
    uint32_t code = 0;
    int len = 0;
    for (const char *p = c.bits; *p; p++, len++)
      code = code << 1 | uint32_t(*p - '0');
    for (uint32_t sign = 0; sign < 2; sign++) {
      uint32_t full = code << 1 | sign;
      int flen = len + 1;
      int16_t level = int16_t(sign ? -c.level : c.level);
      if (flen <= 9)
        fill(first_table, 9, full, flen, {level, c.run, uint8_t(flen), CODE_AC});
      else if ((full >> (flen - 9)) != 0) // not nine zeros first
        fill(long6_table, 8, full & ((1u << (flen - 6)) - 1), flen - 6, {level, c.run, uint8_t(flen - 6), CODE_AC});
      else
        fill(long9_table, 8, full & ((1u << (flen - 9)) - 1), flen - 9, {level, c.run, uint8_t(flen - 9), CODE_AC});
    }
  }
  for (uint32_t i = 0; i < 64; i++) {
    if (!(i & 32))
      small_table[i] = {0, 1};
    else {
      int f = int(i & 31);
      small_table[i] = {int8_t(f < 16 ? f + 1 : f - 32), 6};
    }
  }
  for (int i = 0; i < 256; i++) {
    int v = int(int8_t(uint8_t(i)));
    limit_table[i] = uint8_t((v < -64 ? -64 : v > 63 ? 63 : v) + 64);
  }
  tables_built = true;
}

// ---- Frame state ----

struct BitReader {
  const uint8_t *data = nullptr;
  size_t size = 0;   // bytes of frame data
  size_t next = 0;   // byte offset of the next word to load
  uint32_t bits = 0; // read from the most significant bit
  int avail = 0;     // bits held in bits
  uint64_t used = 0; // bits consumed since the frame began
};

BitReader reader;
int frame_inter = 0;
int frame_status = MAD_ENOFRAME; // MAD_OK while the frame decodes
uint32_t dequant[64];

// The next 16-bit word; past the end of the data the words are zeros.
uint32_t next_word()
{
  uint32_t w = 0;
  if (reader.next < reader.size) {
    w = reader.data[reader.next];
    if (reader.next + 1 < reader.size)
      w |= uint32_t(reader.data[reader.next + 1]) << 8;
  }
  reader.next += 2;
  return w;
}

void refill()
{
  while (reader.avail < 16) {
    reader.bits |= next_word() << (16 - reader.avail);
    reader.avail += 16;
  }
}

// The next n bits (1..16) without consuming them.
inline uint32_t peek(int n) { return reader.bits >> (32 - n); }

inline void skip(int n)
{
  reader.bits <<= n;
  reader.avail -= n;
  reader.used += uint64_t(n);
  refill();
}

inline uint32_t take(int n)
{
  uint32_t v = peek(n);
  skip(n);
  return v;
}

int small_number()
{
  SmallEntry e = small_table[peek(6)];
  skip(e.length);
  return e.value;
}

// ---- The inverse transform ----

// Products with fractions of 2^32, rounded to the nearest.
constexpr int64_t K_0_7071068 = 3037000500; // sqrt(2) / 2
constexpr int64_t K_0_5411961 = 2324419550;
constexpr int64_t K_0_3065630 = 1316678059; // 1.3065630 - 1
constexpr int64_t K_0_3826834 = 1643612688;

inline uint32_t mul(uint32_t a, int64_t k)
{
  return uint32_t((int64_t(int32_t(a)) * k + (int64_t(1) << 31)) >> 32);
}

// One 8-point inverse: frequencies in[0..7] at stride instep to samples
// out[0..7] at stride outstep.
inline void idct8(const uint32_t *in, int instep, uint32_t *out, int outstep)
{
  uint32_t y0 = in[0], y1 = in[instep], y2 = in[2 * instep], y3 = in[3 * instep];
  uint32_t y4 = in[4 * instep], y5 = in[5 * instep], y6 = in[6 * instep], y7 = in[7 * instep];
  // Odd part.
  uint32_t z11 = y1 + y7, z4 = y1 - y7, z13 = y5 + y3, z2 = y5 - y3;
  uint32_t z5 = mul(z2 + z4, K_0_3826834);
  uint32_t t11 = mul(z11 - z13, K_0_7071068);
  uint32_t t12 = z4 + mul(z4, K_0_3065630) - z5;
  uint32_t t10 = mul(z2, K_0_5411961) + z5;
  uint32_t t4 = t10, t5 = t10 + t11, t6 = t11 + t12, t7 = z11 + z13 + t12;
  // Even part.
  uint32_t z1 = mul(y2 - y6, K_0_7071068);
  uint32_t e10 = y0 + y4, e11 = y0 - y4, e13 = y2 + y6 + z1;
  uint32_t t0 = e10 + e13, t3 = e10 - e13, t1 = e11 + z1, t2 = e11 - z1;
  out[0] = t0 + t7;
  out[outstep] = t1 + t6;
  out[2 * outstep] = t2 + t5;
  out[3 * outstep] = t3 + t4;
  out[4 * outstep] = t3 - t4;
  out[5 * outstep] = t2 - t5;
  out[6 * outstep] = t1 - t6;
  out[7 * outstep] = t0 - t7;
}

// coef (array row r = horizontal frequency r) to 8 x 8 samples at out.
void idct(const uint32_t *coef, uint32_t *out, int stride)
{
  uint32_t mid[64]; // mid[y * 8 + r]: vertical pass done
  for (int r = 0; r < 8; r++) {
    const uint32_t *row = coef + r * 8;
    if ((row[1] | row[2] | row[3] | row[4] | row[5] | row[6] | row[7]) == 0) {
      for (int y = 0; y < 8; y++)
        mid[y * 8 + r] = row[0];
    } else {
      idct8(row, 1, mid + r, 8);
    }
  }
  for (int y = 0; y < 8; y++)
    idct8(mid + y * 8, 1, out + y * stride, 1);
}

// ---- Blocks ----

// Work area of one macroblock: samples minus 64, 16 fractional bits.
uint32_t luma[16 * 16];
uint32_t chroma[2][8 * 8];

// Decodes a coded block into out (stride in samples).
int coded_block(uint32_t *out, int stride)
{
  uint32_t coef[64] = {};
  coef[0] = uint32_t(int64_t(int8_t(uint8_t(take(8)))) * int32_t(dequant[0]));
  int pos = 1;
  for (;;) {
    CodeEntry e = first_table[peek(9)];
    int run, level;
    if (e.kind == CODE_END) {
      skip(2);
      break;
    }
    if (e.kind == CODE_ESCAPE) {
      skip(6);
      uint32_t v = take(16);
      level = int(v >> 6);
      if (level & 0x200)
        level -= 0x400;
      run = int(v & 63);
    } else {
      if (e.kind == CODE_LONG6 || e.kind == CODE_LONG9) {
        skip(e.length);
        e = (e.kind == CODE_LONG6 ? long6_table : long9_table)[peek(8)];
      }
      if (e.kind != CODE_AC) // twelve zeros begin no code: past the data's end, it has ended
        return reader.used + 12 > uint64_t(reader.size) * 8 ? MAD_EEND : MAD_ECODE;
      skip(e.length);
      run = e.run;
      level = e.level;
    }
    pos += run;
    if (pos > 63)
      return MAD_ERUN;
    int p = scan_order[pos];
    coef[p] = uint32_t(int64_t(level) * int32_t(dequant[p]));
    pos++;
  }
  if (pos == 1) {
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++)
        out[y * stride + x] = coef[0];
  } else {
    idct(coef, out, stride);
  }
  return MAD_OK;
}

struct Copy {
  const uint32_t *frame; // the reference frame's first word
  int words;             // words a row
  int height;            // rows
  int x, y;              // the macroblock's top-left pixel
  int mx, my;
};

// Whether the rectangle of pixels [x0, x0 + w) x [y0, y0 + h) lies inside.
bool inside(const Copy &c, int x0, int y0, int w, int h)
{
  return x0 >= 0 && y0 >= 0 && x0 + w <= c.words * 2 && y0 + h <= c.height;
}

// Luma block at (bx, by) of the macroblock from the shifted reference.
int copy_luma(const Copy &c, int bx, int by)
{
  int d = small_number();
  int x0 = c.x + bx + c.mx, y0 = c.y + by + c.my;
  if (!inside(c, x0, y0, 8, 8))
    return MAD_EREFERENCE;
  for (int y = 0; y < 8; y++) {
    const uint32_t *row = c.frame + size_t(y0 + y) * size_t(c.words);
    for (int x = 0; x < 8; x++) {
      int sx = x0 + x;
      uint32_t w = row[sx >> 1];
      int v = int((sx & 1) ? (w >> 16) & 0xFF : w >> 24);
      luma[(by + y) * 16 + bx + x] = uint32_t(v + d - 64) << 16;
    }
  }
  return MAD_OK;
}

// Chroma block (shift 8 for Cb, 0 for Cr) from every second reference row.
int copy_chroma(const Copy &c, uint32_t *out, int shift)
{
  int d = small_number();
  int w0 = (c.x >> 1) + (c.mx >> 1), y0 = c.y + c.my;
  if (!inside(c, w0 * 2, y0, 16, 15))
    return MAD_EREFERENCE;
  for (int y = 0; y < 8; y++) {
    const uint32_t *row = c.frame + size_t(y0 + 2 * y) * size_t(c.words) + w0;
    for (int x = 0; x < 8; x++)
      out[y * 8 + x] = uint32_t(int((row[x] >> shift) & 0xFF) + d - 64) << 16;
  }
  return MAD_OK;
}

void put_output(uint32_t *output, int words)
{
  for (int y = 0; y < 16; y++) {
    uint32_t *row = output + size_t(y) * size_t(words);
    const uint32_t *l = luma + y * 16;
    const uint32_t *cb = chroma[0] + (y >> 1) * 8, *cr = chroma[1] + (y >> 1) * 8;
    for (int x = 0; x < 8; x++)
      row[x] = uint32_t(limit_table[(l[2 * x] >> 16) & 0xFF]) << 24 |
               uint32_t(limit_table[(l[2 * x + 1] >> 16) & 0xFF]) << 16 |
               uint32_t(limit_table[(cb[x] >> 16) & 0xFF]) << 8 | limit_table[(cr[x] >> 16) & 0xFF];
  }
}

int decode(const uint32_t *reference, uint32_t *output, int width, int height, const uint32_t *refframe)
{
  if (width <= 0 || height <= 0 || width % 16 || height % 16 ||
      int64_t(width) * height * 2 > MAD_MAXFRAMEBYTES)
    return MAD_EDIMENSIONS;
  int copied = 0; // bit 0 top-left luma .. bit 3 bottom-right, bit 4 Cb, bit 5 Cr
  Copy c{refframe, width / 2, height, 0, 0, 0, 0};
  if (frame_inter) {
    bool vector = true;
    if (take(1))
      copied = 0x3F;
    else if (take(1))
      copied = int(take(6)); // even with no flag set, a vector follows
    else
      vector = false;
    if (vector) {
      c.mx = small_number();
      c.my = small_number();
    }
  }
  if (copied) {
    // The macroblock's place, from where reference lies in its frame.
    uintptr_t base = uintptr_t(refframe), at = uintptr_t(reference);
    size_t words = size_t(c.words) * size_t(height);
    if (!refframe || !reference || at < base || (at - base) % 4 || (at - base) / 4 >= words)
      return MAD_EREFERENCE;
    size_t off = (at - base) / 4;
    c.x = int(off % size_t(c.words)) * 2;
    c.y = int(off / size_t(c.words));
    if (c.x % 16 || c.y % 16)
      return MAD_EREFERENCE;
  }
  static const int block_x[4] = {0, 8, 0, 8}, block_y[4] = {0, 0, 8, 8};
  for (int b = 0; b < 6; b++) {
    int r;
    if (copied & (1 << b))
      r = b < 4 ? copy_luma(c, block_x[b], block_y[b]) : copy_chroma(c, chroma[b - 4], b == 4 ? 8 : 0);
    else if (b < 4)
      r = coded_block(luma + block_y[b] * 16 + block_x[b], 16);
    else
      r = coded_block(chroma[b - 4], 8);
    if (r != MAD_OK)
      return r;
    if (reader.used > uint64_t(reader.size) * 8)
      return MAD_EEND;
  }
  put_output(output, width / 2);
  return MAD_OK;
}

} // namespace

int MAD_beginframe(const void *data, int inter, int quantiser, size_t size)
{
  if (!tables_built)
    build_tables();
  frame_status = MAD_ENOFRAME;
  if (quantiser < 0 || quantiser > 255 || (!data && size))
    return MAD_ENOFRAME;
  reader = BitReader{};
  reader.data = static_cast<const uint8_t *>(data);
  reader.size = size;
  reader.bits = next_word() << 16;
  reader.bits |= next_word();
  reader.avail = 32;
  frame_inter = inter != 0;
  // Entries with 16 fractional bits: matrix x scale x the transform's
  // factor for the position; the DC's is independent of the scale.
  for (int p = 0; p < 64; p++) {
    auto s = [](int k) { return k == 0 ? 1.0 : 1.0 / (std::sqrt(2.0) * std::cos(k * std::numbers::pi / 16.0)); };
    double sp = std::round(8192.0 * s(p / 8) * s(p % 8));
    double e = p == 0 ? intra_matrix[0] * 32768.0 * sp / 65536.0
                      : intra_matrix[p] * double(quantiser) * 4096.0 * sp / 65536.0;
    dequant[p] = uint32_t(int64_t(std::llround(e)));
  }
  frame_status = MAD_OK;
  return MAD_OK;
}

int MAD_decodemacroblock(const uint32_t *reference, uint32_t *output, int width, int height,
                         const uint32_t *refframe)
{
  if (frame_status != MAD_OK)
    return frame_status;
  if (!output)
    return frame_status = MAD_EDIMENSIONS;
  return frame_status = decode(reference, output, width, height, refframe);
}
