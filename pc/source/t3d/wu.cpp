// Wu's colour quantiser: cumulative moments over a 33^3 table, boxes cut at
// the plane of greatest gain until n boxes exist or none can be split.
#include "pc/source/t3d/wu.h"

#include "mosk/cmn/mem.h"

#include <cstring>

namespace {

// Reduces a weighted set of colours to a small palette. Wu_begin allocates zeroed tables,
// Wu_addColour adds raw sums to them, and Wu_quantise turns those into cumulative sums, splits
// boxes of colour space and writes each box's mean colour. All three share the single hist
// pointer, so they must run in that order, and quantising consumes the histogram. Once the sums
// are cumulative, the total over a box takes eight table reads, which keeps the search for cuts
// cheap.
constexpr int N = 33;
// Each channel has 32 levels stored at 1 to 32. Index 0 stays zero, so sums can read the neighbour
// below without a bounds test.
constexpr int CELLS = N * N * N;

// The four integer tables are slices of block; only m2 and block are freed.
struct WuHistogram {
  float *m2;
  int32_t *wt, *mr, *mg, *mb;
  void *block;
};

WuHistogram *hist = nullptr;

// Lower bounds are exclusive and upper bounds inclusive: r0 = 3, r1 = 4 covers red index 4 alone.
// Neighbouring boxes can therefore share a bound without sharing a cell. vol counts cells, not
// colours.
struct Box {
  int r0, r1, g0, g1, b0, b1, vol;
};

int idx(int r, int g, int b) { return r * 1089 + g * 33 + b; }

void destroy()
{
  if (!hist)
    return;
  if (hist->m2)
    MEM_free(hist->m2);
  if (hist->block)
    MEM_free(hist->block);
  MEM_free(hist);
  hist = nullptr;
}

// Adds and subtracts the cumulative sums at the eight corners, leaving the total inside the box.
// Valid only after moments has run.
template <typename T> double vol(const Box &c, const T *t)
{
  return double(t[idx(c.r1, c.g1, c.b1)]) - double(t[idx(c.r1, c.g1, c.b0)]) - double(t[idx(c.r1, c.g0, c.b1)]) +
         double(t[idx(c.r1, c.g0, c.b0)]) - double(t[idx(c.r0, c.g1, c.b1)]) + double(t[idx(c.r0, c.g1, c.b0)]) +
         double(t[idx(c.r0, c.g0, c.b1)]) - double(t[idx(c.r0, c.g0, c.b0)]);
}

// The integer form of the volume, exact for the weights and sums.
int64_t ivol(const Box &c, const int32_t *t)
{
  return int64_t(t[idx(c.r1, c.g1, c.b1)]) - t[idx(c.r1, c.g1, c.b0)] - t[idx(c.r1, c.g0, c.b1)] +
         t[idx(c.r1, c.g0, c.b0)] - t[idx(c.r0, c.g1, c.b1)] + t[idx(c.r0, c.g1, c.b0)] + t[idx(c.r0, c.g0, c.b1)] -
         t[idx(c.r0, c.g0, c.b0)];
}

// The part of the box below its lower bound along a channel.
int64_t bottom(const Box &c, int dir, const int32_t *t)
{
  switch (dir) {
  case 0:
    return -int64_t(t[idx(c.r0, c.g1, c.b1)]) + t[idx(c.r0, c.g1, c.b0)] + t[idx(c.r0, c.g0, c.b1)] -
           t[idx(c.r0, c.g0, c.b0)];
  case 1:
    return -int64_t(t[idx(c.r1, c.g0, c.b1)]) + t[idx(c.r1, c.g0, c.b0)] + t[idx(c.r0, c.g0, c.b1)] -
           t[idx(c.r0, c.g0, c.b0)];
  default:
    return -int64_t(t[idx(c.r1, c.g1, c.b0)]) + t[idx(c.r1, c.g0, c.b0)] + t[idx(c.r0, c.g1, c.b0)] -
           t[idx(c.r0, c.g0, c.b0)];
  }
}

// The part of the box at position pos along a channel.
int64_t top(const Box &c, int dir, int pos, const int32_t *t)
{
  switch (dir) {
  case 0:
    return int64_t(t[idx(pos, c.g1, c.b1)]) - t[idx(pos, c.g1, c.b0)] - t[idx(pos, c.g0, c.b1)] +
           t[idx(pos, c.g0, c.b0)];
  case 1:
    return int64_t(t[idx(c.r1, pos, c.b1)]) - t[idx(c.r1, pos, c.b0)] - t[idx(c.r0, pos, c.b1)] +
           t[idx(c.r0, pos, c.b0)];
  default:
    return int64_t(t[idx(c.r1, c.g1, pos)]) - t[idx(c.r1, c.g0, pos)] - t[idx(c.r0, c.g1, pos)] +
           t[idx(c.r0, c.g0, pos)];
  }
}

// Weighted squared error around the box's mean: the sum of squares minus the squared sums over the
// weight. Reds 100 and 102, each of weight 1, give 20404 - 202 * 202 / 2 = 2. The weight must not
// be zero; maximise ensures this by rejecting cuts that leave a side empty.
float variance(const Box &c)
{
  const double dr = double(ivol(c, hist->mr)), dg = double(ivol(c, hist->mg)), db = double(ivol(c, hist->mb));
  const double xx = vol(c, hist->m2);
  const double w = double(ivol(c, hist->wt));
  return float(xx - (dr * dr + dg * dg + db * db) / w);
}

// Finds the cut that leaves the least total error. The sum of squares is the same for every cut,
// so it is enough to maximise squared sums over weight for the two halves. cut stays -1 when no
// position separates any weight.
double maximise(const Box &c, int dir, int first, int last, int *cut, int64_t wr, int64_t wg, int64_t wb,
                int64_t ww)
{
  // These terms do not depend on the cut position, so they are computed once; adding top at i
  // gives the sum of the lower half.
  const int64_t baser = bottom(c, dir, hist->mr), baseg = bottom(c, dir, hist->mg), baseb = bottom(c, dir, hist->mb),
                basew = bottom(c, dir, hist->wt);
  double best = 0;
  *cut = -1;
  for (int i = first; i < last; i++) {
    const int64_t hr = baser + top(c, dir, i, hist->mr), hg = baseg + top(c, dir, i, hist->mg),
                  hb = baseb + top(c, dir, i, hist->mb), hw = basew + top(c, dir, i, hist->wt);
    if (hw == 0 || hw == ww)
      continue;
    double t = (double(hr) * double(hr) + double(hg) * double(hg) + double(hb) * double(hb)) / double(hw);
    const int64_t rr = wr - hr, rg = wg - hg, rb = wb - hb, rw = ww - hw;
    t += (double(rr) * double(rr) + double(rg) * double(rg) + double(rb) * double(rb)) / double(rw);
    if (t > best) {
      best = t;
      *cut = i;
    }
  }
  return best;
}

bool cutBox(Box &a, Box &b)
{
  const int64_t wr = ivol(a, hist->mr), wg = ivol(a, hist->mg), wb = ivol(a, hist->mb), ww = ivol(a, hist->wt);
  int cr, cg, cb;
  const double maxr = maximise(a, 0, a.r0 + 1, a.r1, &cr, wr, wg, wb, ww);
  const double maxg = maximise(a, 1, a.g0 + 1, a.g1, &cg, wr, wg, wb, ww);
  const double maxb = maximise(a, 2, a.b0 + 1, a.b1, &cb, wr, wg, wb, ww);
  int dir;
  if (maxr >= maxg && maxr >= maxb) {
    // Only red needs the check for a missing cut: green or blue is reached only with a gain above
    // another channel's, hence above zero. Returning here leaves both boxes untouched.
    dir = 0;
    if (cr < 0)
      return false;
  } else if (maxg >= maxr && maxg >= maxb) {
    dir = 1;
  } else {
    dir = 2;
  }
  b.r1 = a.r1;
  b.g1 = a.g1;
  b.b1 = a.b1;
  switch (dir) {
  case 0:
    b.r0 = a.r1 = cr;
    b.g0 = a.g0;
    b.b0 = a.b0;
    break;
  case 1:
    b.g0 = a.g1 = cg;
    b.r0 = a.r0;
    b.b0 = a.b0;
    break;
  default:
    b.b0 = a.b1 = cb;
    b.r0 = a.r0;
    b.g0 = a.g0;
    break;
  }
  a.vol = (a.r1 - a.r0) * (a.g1 - a.g0) * (a.b1 - a.b0);
  b.vol = (b.r1 - b.r0) * (b.g1 - b.g0) * (b.b1 - b.b0);
  return true;
}

// Converts the raw cells to cumulative sums in place, so it may run only once per histogram. Each
// raw cell is read before it is overwritten, and the slab at r - 1 is already cumulative.
void moments()
{
  for (int r = 1; r < N; r++) {
    int64_t area[N] = {}, arear[N] = {}, areag[N] = {}, areab[N] = {};
    double area2[N] = {};
    for (int g = 1; g < N; g++) {
      int64_t line = 0, liner = 0, lineg = 0, lineb = 0;
      double line2 = 0;
      for (int b = 1; b < N; b++) {
        const int i = idx(r, g, b);
        line += hist->wt[i];
        liner += hist->mr[i];
        lineg += hist->mg[i];
        lineb += hist->mb[i];
        line2 += double(hist->m2[i]);
        area[b] += line;
        arear[b] += liner;
        areag[b] += lineg;
        areab[b] += lineb;
        area2[b] += line2;
        const int j = i - 1089; // the cell at r - 1
        hist->wt[i] = int32_t(hist->wt[j] + area[b]);
        hist->mr[i] = int32_t(hist->mr[j] + arear[b]);
        hist->mg[i] = int32_t(hist->mg[j] + areag[b]);
        hist->mb[i] = int32_t(hist->mb[j] + areab[b]);
        hist->m2[i] = float(double(hist->m2[j]) + area2[b]);
      }
    }
  }
}

} // namespace

void Wu_begin()
{
  destroy();
  hist = static_cast<WuHistogram *>(MEM_alloc("WU", sizeof(WuHistogram), 16));
  if (!hist)
    return;
  // Clears the pointers first, so that destroy can tell what was allocated if a later allocation
  // fails.
  std::memset(hist, 0, sizeof *hist);
  hist->m2 = static_cast<float *>(MEM_alloc("WUGM2", CELLS * 4, 16));
  hist->block = MEM_alloc("WUMEMORY", CELLS * 16, 16);
  if (!hist->m2 || !hist->block) {
    destroy();
    return;
  }
  std::memset(hist->m2, 0, CELLS * 4);
  std::memset(hist->block, 0, CELLS * 16);
  auto *t = static_cast<int32_t *>(hist->block);
  hist->wt = t;
  hist->mr = t + CELLS;
  hist->mg = t + 2 * CELLS;
  hist->mb = t + 3 * CELLS;
}

int Wu_active() { return hist != nullptr; }

void Wu_addColour(int red, int green, int blue, int weight)
{
  if (!hist)
    return;
  red &= 255;
  green &= 255;
  blue &= 255;
  // Drops the low three bits and shifts past the zero plane: 0 goes to 1, 200 to 26, 255 to 32.
  const int i = idx((red >> 3) + 1, (green >> 3) + 1, (blue >> 3) + 1);
  hist->wt[i] += weight;
  // Sums use the full 8-bit value, so the means are finer than the cells. Cumulative totals are
  // 32-bit, so the total weight times 255 must stay below 2^31.
  hist->mr[i] += weight * red;
  hist->mg[i] += weight * green;
  hist->mb[i] += weight * blue;
  hist->m2[i] += float(weight) * float(red * red + green * green + blue * blue);
}

int Wu_quantise(int n, uint32_t *out)
{
  if (out && n > 0)
    std::memset(out, 0, size_t(n) * 4);
  if (!hist || n <= 0) {
    destroy();
    return 0;
  }
  auto *cube = static_cast<Box *>(MEM_alloc("WUCUBE", int32_t(sizeof(Box) * size_t(n)), 16));
  auto *vv = static_cast<float *>(MEM_alloc("WUVV", int32_t(4 * size_t(n)), 16));
  if (!cube || !vv) {
    if (cube)
      MEM_free(cube);
    if (vv)
      MEM_free(vv);
    destroy();
    return 0;
  }
  std::memset(cube, 0, sizeof(Box) * size_t(n));
  std::memset(vv, 0, 4 * size_t(n));
  moments();
  cube[0] = Box{0, 32, 0, 32, 0, 32, 32 * 32 * 32};
  int next = 0, made = 1;
  for (int i = 1; i < n; i++) {
    if (cutBox(cube[next], cube[i])) {
      // A box of one cell cannot be cut, so its zero keeps it from being chosen.
      vv[next] = cube[next].vol > 1 ? variance(cube[next]) : 0;
      vv[i] = cube[i].vol > 1 ? variance(cube[i]) : 0;
      made = i + 1;
    } else {
      vv[next] = 0;
      // Nothing was made, so the same slot is tried again with another box.
      i--;
    }
    next = 0;
    float temp = vv[0];
    for (int k = 1; k <= i; k++)
      if (vv[k] > temp) {
        temp = vv[k];
        next = k;
      }
    // No remaining box has error to remove, so fewer than n boxes may result.
    if (temp <= 0)
      break;
  }
  MEM_free(hist->m2);
  // The pointer is cleared so that destroy does not free the table again.
  hist->m2 = nullptr;
  if (out)
    for (int j = 0; j < made; j++) {
      const int64_t w = ivol(cube[j], hist->wt);
      // An empty histogram still yields one box; its entry stays 0 and the return value is 1.
      if (!w)
        continue;
      const uint32_t r = uint32_t(ivol(cube[j], hist->mr) / w) & 255, g = uint32_t(ivol(cube[j], hist->mg) / w) & 255,
                     b = uint32_t(ivol(cube[j], hist->mb) / w) & 255;
      out[j] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  MEM_free(cube);
  MEM_free(vv);
  destroy();
  return made;
}
