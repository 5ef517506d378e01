// The movie encoder (see madenc.h).
#include "tools/madenc/madenc.h"

#include "mosk/pc/mad.h"
#include "tools/chunkw/chunkw.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdlib>

namespace {

// The default intra quantiser matrix, raster order; array position p
// = u * 8 + v holds horizontal frequency u and vertical frequency v.
const int quant_matrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83,
};

// Scan index -> array position (the zig-zag with rows and columns exchanged).
const int zigzag[64] = {
    0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40, 33, 26, 19, 12, 5,  6,
    13, 20, 27, 34, 41, 48, 56, 49, 42, 35, 28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58,
    51, 44, 37, 30, 23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63,
};

// The variable-length codes by run, then by level 1, 2, ... (each is
// followed by a sign bit, 1 for negative). Pairs beyond these take the
// escape.
const std::vector<std::vector<const char *>> codes_by_run = {
    {"11", "0100", "00101", "0000110", "00100110", "00100001", "0000001010", "000000011101",
     "000000011000", "000000010011", "000000010000", "0000000011010", "0000000011001", "0000000011000",
     "0000000010111", "00000000011111", "00000000011110", "00000000011101", "00000000011100",
     "00000000011011", "00000000011010", "00000000011001", "00000000011000", "00000000010111",
     "00000000010110", "00000000010101", "00000000010100", "00000000010011", "00000000010010",
     "00000000010001", "00000000010000", "000000000011000", "000000000010111", "000000000010110",
     "000000000010101", "000000000010100", "000000000010011", "000000000010010", "000000000010001",
     "000000000010000"},
    {"011", "000110", "00100101", "0000001100", "000000011011", "0000000010110", "0000000010101",
     "000000000011111", "000000000011110", "000000000011101", "000000000011100", "000000000011011",
     "000000000011010", "000000000011001", "0000000000010011", "0000000000010010", "0000000000010001",
     "0000000000010000"},
    {"0101", "0000100", "0000001011", "000000010100", "0000000010100"},
    {"00111", "00100100", "000000011100", "0000000010011"},
    {"00110", "0000001111", "000000010010"},
    {"000111", "0000001001", "0000000010010"},
    {"000101", "000000011110", "0000000000010100"},
    {"000100", "000000010101"},
    {"0000111", "000000010001"},
    {"0000101", "0000000010001"},
    {"00100111", "0000000010000"},
    {"00100011", "0000000000011010"},
    {"00100010", "0000000000011001"},
    {"00100000", "0000000000011000"},
    {"0000001110", "0000000000010111"},
    {"0000001101", "0000000000010110"},
    {"0000001000", "0000000000010101"},
    {"000000011111"},
    {"000000011010"},
    {"000000011001"},
    {"000000010111"},
    {"000000010110"},
    {"0000000011111"},
    {"0000000011110"},
    {"0000000011101"},
    {"0000000011100"},
    {"0000000011011"},
    {"0000000000011111"},
    {"0000000000011110"},
    {"0000000000011101"},
    {"0000000000011100"},
    {"0000000000011011"},
};

// Bits gathered from the top into 16-bit words, stored little-endian.
struct BitWriter {
  std::vector<uint8_t> bytes;
  uint32_t word = 0;
  int used = 0; // bits in word

  void put(uint32_t value, int bits)
  {
    for (int i = bits - 1; i >= 0; i--) {
      word = word << 1 | ((value >> i) & 1);
      if (++used == 16) {
        bytes.push_back(uint8_t(word));
        bytes.push_back(uint8_t(word >> 8));
        word = 0;
        used = 0;
      }
    }
  }
  void put(const char *code)
  {
    for (; *code; code++)
      put(uint32_t(*code - '0'), 1);
  }
  void finish()
  {
    if (used)
      put(0, 16 - used);
  }
};

// A small number: 0 as one 0 bit; 1 and a 5-bit field for +1..+16, -16..-1.
void put_small(BitWriter &w, int n)
{
  if (n == 0)
    w.put(0, 1);
  else
    w.put(uint32_t(32 | (n > 0 ? n - 1 : n + 32)), 6);
}

// The DCT's cosines: basis[u][x] = C(u) / 2 x cos((2x + 1) u pi / 16).
struct Basis {
  double c[8][8];
  Basis()
  {
    for (int u = 0; u < 8; u++)
      for (int x = 0; x < 8; x++)
        c[u][x] = (u ? 0.5 : std::sqrt(0.125)) * std::cos((2 * x + 1) * u * std::numbers::pi / 16);
  }
};
const Basis basis;

// Quantises one block of samples (7-bit values) at quantiser q: the DC
// and the levels by array position. The decoder reads a sample's integer
// part rounding down, so the block is coded half a step high to come back
// rounded to the nearest.
void quantise_block(const int *samples, int q, int &dc, int *levels)
{
  double f[64], mid[64], F[64];
  for (int i = 0; i < 64; i++)
    f[i] = samples[i] - 63.5;
  for (int u = 0; u < 8; u++) // mid[y * 8 + u]: along each row
    for (int y = 0; y < 8; y++) {
      double s = 0;
      for (int x = 0; x < 8; x++)
        s += basis.c[u][x] * f[y * 8 + x];
      mid[y * 8 + u] = s;
    }
  for (int u = 0; u < 8; u++)
    for (int v = 0; v < 8; v++) {
      double s = 0;
      for (int y = 0; y < 8; y++)
        s += basis.c[v][y] * mid[y * 8 + u];
      F[u * 8 + v] = s;
    }
  // The DC counts half a step a unit (F = 4 x DC); every other coefficient
  // is level x matrix x q / 16.
  dc = int(std::clamp(std::lround(F[0] / 4), -128L, 127L));
  levels[0] = 0;
  for (int p = 1; p < 64; p++)
    levels[p] = int(std::clamp(std::lround(F[p] * 16 / (quant_matrix[p] * q)), -512L, 511L));
}

// The samples a quantised block comes back as (in floating point, close
// to the decoder's fixed point): for judging a copy against coding.
void dequantised_block(int dc, const int *levels, int q, int *out)
{
  double F[64], mid[64];
  for (int p = 0; p < 64; p++)
    F[p] = p ? levels[p] * quant_matrix[p] * q / 16.0 : 4.0 * dc;
  for (int u = 0; u < 8; u++)
    for (int y = 0; y < 8; y++) {
      double s = 0;
      for (int v = 0; v < 8; v++)
        s += basis.c[v][y] * F[u * 8 + v];
      mid[y * 8 + u] = s;
    }
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      double s = 0;
      for (int u = 0; u < 8; u++)
        s += basis.c[u][x] * mid[y * 8 + u];
      out[y * 8 + x] = std::clamp(int(std::floor(s)) + 64, 0, 127);
    }
}

void put_block(BitWriter &w, int dc, const int *levels)
{
  w.put(uint32_t(dc) & 0xFF, 8);
  int run = 0;
  for (int k = 1; k < 64; k++) {
    int level = levels[zigzag[k]];
    if (level == 0) {
      run++;
      continue;
    }
    int mag = std::abs(level);
    if (run < int(codes_by_run.size()) && mag <= int(codes_by_run[size_t(run)].size())) {
      w.put(codes_by_run[size_t(run)][size_t(mag - 1)]);
      w.put(level < 0 ? 1 : 0, 1);
    } else {
      w.put("000001");
      w.put(uint32_t(level) & 0x3FF, 10);
      w.put(uint32_t(run), 6);
    }
    run = 0;
  }
  w.put("10");
}

// The reference frame unpacked into planes: luma a pixel, chroma a word of
// every row.
struct Planes {
  int width = 0, height = 0;
  std::vector<uint8_t> y, cb, cr;
  void unpack(const std::vector<uint32_t> &frame, int w, int h)
  {
    width = w;
    height = h;
    y.resize(size_t(w) * size_t(h));
    cb.resize(size_t(w / 2) * size_t(h));
    cr.resize(cb.size());
    for (size_t i = 0; i < frame.size(); i++) {
      y[2 * i] = uint8_t(frame[i] >> 24);
      y[2 * i + 1] = uint8_t(frame[i] >> 16);
      cb[i] = uint8_t(frame[i] >> 8);
      cr[i] = uint8_t(frame[i]);
    }
  }
};

struct BlockCopy {
  int offset = 0;
  int maxerror = 0;
  int sad = 0;
};

// How well a block of n x n source samples is matched by reference samples
// plus the best offset (src and ref at their strides).
BlockCopy match(const uint8_t *src, int sstride, const uint8_t *ref, int rstride)
{
  int sum = 0;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++)
      sum += int(src[y * sstride + x]) - int(ref[y * rstride + x]);
  BlockCopy c;
  c.offset = std::clamp(int(std::lround(sum / 64.0)), -16, 16);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      int v = std::clamp(int(ref[y * rstride + x]) + c.offset, 0, 127);
      int e = std::abs(int(src[y * sstride + x]) - v);
      c.sad += e;
      c.maxerror = std::max(c.maxerror, e);
    }
  return c;
}

struct MacroblockCopy {
  bool valid = false;
  BlockCopy block[6];
  int cost = 0;
};

// The six blocks of the macroblock at (x, y) copied with vector (mx, my).
MacroblockCopy try_vector(const Planes &ref, const MadPicture &pic, int x, int y, int mx, int my)
{
  MacroblockCopy m;
  int sx = x + mx, sy = y + my;
  if (mx < -16 || mx > 16 || my < -16 || my > 16 || sx < 0 || sy < 0 || sx + 16 > ref.width || sy + 16 > ref.height)
    return m;
  m.valid = true;
  for (int b = 0; b < 4; b++) {
    int bx = (b & 1) * 8, by = (b >> 1) * 8;
    m.block[b] = match(&pic.y[size_t(y + by) * size_t(pic.width) + size_t(x + bx)], pic.width,
                       &ref.y[size_t(sy + by) * size_t(ref.width) + size_t(sx + bx)], ref.width);
  }
  // Chroma: mx / 2 words over (rounded down), every second row from my down.
  int cw = ref.width / 2;
  size_t at = size_t(sy) * size_t(cw) + size_t((x >> 1) + (mx >> 1));
  size_t src = size_t(y / 2) * size_t(pic.width / 2) + size_t(x / 2);
  m.block[4] = match(&pic.cb[src], pic.width / 2, &ref.cb[at], 2 * cw);
  m.block[5] = match(&pic.cr[src], pic.width / 2, &ref.cr[at], 2 * cw);
  for (const BlockCopy &c : m.block)
    m.cost += c.sad;
  return m;
}

void block_samples(const MadPicture &pic, int x, int y, int b, int *out)
{
  if (b < 4) {
    int bx = x + (b & 1) * 8, by = y + (b >> 1) * 8;
    for (int r = 0; r < 8; r++)
      for (int c = 0; c < 8; c++)
        out[r * 8 + c] = pic.y[size_t(by + r) * size_t(pic.width) + size_t(bx + c)];
  } else {
    const std::vector<uint8_t> &plane = b == 4 ? pic.cb : pic.cr;
    for (int r = 0; r < 8; r++)
      for (int c = 0; c < 8; c++)
        out[r * 8 + c] = plane[size_t(y / 2 + r) * size_t(pic.width / 2) + size_t(x / 2 + c)];
  }
}

void code_macroblock(BitWriter &w, const MadPicture &pic, int x, int y, int q, int copied, const MacroblockCopy *m)
{
  int samples[64], dc, levels[64];
  for (int b = 0; b < 6; b++) {
    if (copied & (1 << b)) {
      put_small(w, m->block[b].offset);
    } else {
      block_samples(pic, x, y, b, samples);
      quantise_block(samples, q, dc, levels);
      put_block(w, dc, levels);
    }
  }
}

// Whether a block is better copied than coded: a copy close to the source
// always is; another one when coding would come no closer (the reference
// may carry the coding's own error, which coding again would not remove).
bool better_copied(const MadPicture &pic, int x, int y, int b, int q, const BlockCopy &copy, int copyerror)
{
  if (copy.maxerror <= copyerror)
    return true;
  int samples[64], dc, levels[64], back[64];
  block_samples(pic, x, y, b, samples);
  quantise_block(samples, q, dc, levels);
  dequantised_block(dc, levels, q, back);
  int maxerror = 0, sad = 0;
  for (int i = 0; i < 64; i++) {
    int e = std::abs(back[i] - samples[i]);
    maxerror = std::max(maxerror, e);
    sad += e;
  }
  return copy.maxerror <= maxerror && copy.sad <= sad;
}

// The best copy vector for the macroblock at (x, y): the best start among
// no motion and the neighbours' vectors, then steps of one pixel while
// they improve.
MacroblockCopy search(const Planes &ref, const MadPicture &pic, int x, int y, const std::vector<std::pair<int, int>> &starts,
                      int &bx, int &by)
{
  MacroblockCopy best;
  bx = by = 0;
  for (auto [mx, my] : starts) {
    MacroblockCopy m = try_vector(ref, pic, x, y, mx, my);
    if (m.valid && (!best.valid || m.cost < best.cost)) {
      best = m;
      bx = mx;
      by = my;
    }
  }
  static const int steps[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
  for (int round = 0; round < 16 && best.valid && best.cost > 0; round++) {
    bool moved = false;
    for (const auto &s : steps) {
      MacroblockCopy m = try_vector(ref, pic, x, y, bx + s[0], by + s[1]);
      if (m.valid && m.cost < best.cost) {
        best = m;
        bx += s[0];
        by += s[1];
        moved = true;
        break;
      }
    }
    if (!moved)
      break;
  }
  return best;
}

bool code_frame(MadEncoder &e, const MadPicture &pic, bool key, int q, std::vector<uint8_t> &data,
                std::vector<int8_t> &vectors)
{
  BitWriter w;
  Planes ref;
  if (!key)
    ref.unpack(e.reference, e.width, e.height);
  int mbw = e.width / 16;
  vectors.assign(size_t(mbw) * size_t(e.height / 16) * 2, 0);
  for (int y = 0; y < e.height; y += 16)
    for (int x = 0; x < e.width; x += 16) {
      size_t mb = size_t(y / 16) * size_t(mbw) + size_t(x / 16);
      if (key) {
        code_macroblock(w, pic, x, y, q, 0, nullptr);
        continue;
      }
      // No motion, a coarse cross of steps, and the neighbours' vectors.
      std::vector<std::pair<int, int>> starts = {{0, 0}, {0, 4}, {0, -4}, {4, 0}, {-4, 0}, {0, 8}, {0, -8}, {8, 0}, {-8, 0}};
      if (x > 0)
        starts.push_back({vectors[2 * (mb - 1)], vectors[2 * (mb - 1) + 1]});
      if (y > 0)
        starts.push_back({vectors[2 * (mb - size_t(mbw))], vectors[2 * (mb - size_t(mbw)) + 1]});
      if (e.vectors.size() == vectors.size())
        starts.push_back({e.vectors[2 * mb], e.vectors[2 * mb + 1]});
      int mx, my;
      MacroblockCopy m = search(ref, pic, x, y, starts, mx, my);
      int copied = 0;
      for (int b = 0; b < 6 && m.valid; b++)
        if (better_copied(pic, x, y, b, q, m.block[b], e.settings.copyerror))
          copied |= 1 << b;
      if (copied == 0x3F) {
        w.put(1, 1);
      } else if (copied) {
        w.put(1, 2);
        w.put(uint32_t(copied), 6);
      } else {
        w.put(0, 2);
      }
      if (copied) {
        put_small(w, mx);
        put_small(w, my);
        vectors[2 * mb] = int8_t(mx);
        vectors[2 * mb + 1] = int8_t(my);
      }
      code_macroblock(w, pic, x, y, q, copied, &m);
    }
  w.finish();
  data = std::move(w.bytes);
  return true;
}

} // namespace

void MADENC_fromrgb(const uint8_t *rgb, int width, int height, MadPicture &out)
{
  out.width = width;
  out.height = height;
  out.y.assign(size_t(width) * size_t(height), 0);
  out.cb.assign(size_t(width / 2) * size_t(height / 2), 0);
  out.cr.assign(out.cb.size(), 0);
  std::vector<double> cb8(out.y.size()), cr8(out.y.size());
  for (size_t i = 0; i < out.y.size(); i++) {
    double r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
    double y8 = 0.299 * r + 0.587 * g + 0.114 * b;
    cb8[i] = 128 + (b - y8) / 1.772;
    cr8[i] = 128 + (r - y8) / 1.402;
    out.y[i] = uint8_t(std::clamp(std::lround((y8 - 1) / 2), 0L, 127L));
  }
  for (int y = 0; y < height / 2; y++)
    for (int x = 0; x < width / 2; x++) {
      size_t a = size_t(2 * y) * size_t(width) + size_t(2 * x), b = a + size_t(width);
      double cb = (cb8[a] + cb8[a + 1] + cb8[b] + cb8[b + 1]) / 4, cr = (cr8[a] + cr8[a + 1] + cr8[b] + cr8[b + 1]) / 4;
      size_t o = size_t(y) * size_t(width / 2) + size_t(x);
      out.cb[o] = uint8_t(std::clamp(std::lround((cb - 1) / 2), 0L, 127L));
      out.cr[o] = uint8_t(std::clamp(std::lround((cr - 1) / 2), 0L, 127L));
    }
}

bool MADENC_frame(MadEncoder &e, const MadPicture &picture, bool key, std::vector<uint8_t> &data, int &quantiser,
                  std::vector<uint32_t> &recon, std::string &error)
{
  if (e.width <= 0 || e.height <= 0 || e.width % 16 || e.height % 16 ||
      int64_t(e.width) * e.height * 2 > MAD_MAXFRAMEBYTES) {
    error = "frame size " + std::to_string(e.width) + " x " + std::to_string(e.height) + " is not a movie frame";
    return false;
  }
  if (picture.width != e.width || picture.height != e.height || picture.y.size() != size_t(e.width) * size_t(e.height) ||
      picture.cb.size() != picture.y.size() / 4 || picture.cr.size() != picture.cb.size()) {
    error = "picture does not match the movie's frame size";
    return false;
  }
  if (e.reference.empty())
    key = true;
  std::vector<int8_t> vectors;
  for (int q = std::max(1, e.settings.quantiser);; q++) {
    if (q > 255) {
      error = "no quantiser keeps the frame within " + std::to_string(int(MAD_MAXFRAMEBYTES)) + " bytes";
      return false;
    }
    code_frame(e, picture, key, q, data, vectors);
    if (data.size() + 24 <= size_t(MAD_MAXFRAMEBYTES)) {
      quantiser = q;
      break;
    }
  }
  // The game's decode of the frame is the next reference.
  recon.assign(size_t(e.width / 2) * size_t(e.height), 0);
  if (MAD_beginframe(data.data(), !key, quantiser, data.size()) != MAD_OK) {
    error = "the decoder refuses the frame's start";
    return false;
  }
  size_t words = size_t(e.width / 2);
  for (int y = 0; y < e.height; y += 16)
    for (int x = 0; x < e.width; x += 16) {
      size_t at = size_t(y) * words + size_t(x / 2);
      int r = MAD_decodemacroblock(key ? nullptr : e.reference.data() + at, recon.data() + at, e.width, e.height,
                                   key ? nullptr : e.reference.data());
      if (r != MAD_OK) {
        error = "the decoder refuses the coded frame (" + std::to_string(r) + ")";
        return false;
      }
    }
  e.reference = recon;
  e.vectors = std::move(vectors);
  return true;
}

bool MADENC_movie(const MadMovie &movie, std::vector<uint8_t> &out, std::vector<std::vector<uint32_t>> *recon,
                  std::string &error)
{
  if (movie.frames < 1 || !movie.source) {
    error = "a movie needs a source and at least one frame";
    return false;
  }
  MadEncoder e;
  e.width = movie.width;
  e.height = movie.height;
  e.settings = movie.settings;
  ChunkWriter w;
  MadPicture picture;
  std::vector<uint8_t> data;
  std::vector<uint32_t> frame;
  if (recon)
    recon->clear();
  for (int i = 0; i < movie.frames; i++) {
    bool last = i == movie.frames - 1 && i > 0;
    bool key = i == 0 || (!last && movie.keyinterval > 0 && i % movie.keyinterval == 0);
    movie.source(i, picture);
    int q = 0;
    if (!MADENC_frame(e, picture, key, data, q, frame, error)) {
      error = "frame " + std::to_string(i) + ": " + error;
      return false;
    }
    std::vector<uint8_t> chunk(16, 0);
    auto put = [&](int at, uint32_t v, int n) {
      for (int k = 0; k < n; k++)
        chunk[size_t(at + k)] = uint8_t(v >> (8 * k));
    };
    put(4, movie.duration, 4);
    put(8, uint32_t(movie.width), 2);
    put(10, uint32_t(movie.height), 2);
    put(13, uint32_t(q), 1);
    chunk.insert(chunk.end(), data.begin(), data.end());
    if (!CHUNKW_put(w, CHUNKW_tag(key ? "MADk" : last ? "MADe" : "MADm"), chunk)) {
      error = "frame " + std::to_string(i) + ": " + w.error;
      return false;
    }
    if (recon)
      recon->push_back(frame);
  }
  out = std::move(w.bytes);
  return true;
}
