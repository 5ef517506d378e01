// Splines; see the header.
#include "pc/source/fe/spline.h"

#include "pc/source/fe/fmpfile.h"
#include "pc/source/fe/fmpkeys.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// At t = 0 the weights are 1/6, 4/6, 1/6 and 0, so the curve passes near its points, not through
// them.
void bsplineW(float t, float *w)
{
  const float u = 1 - t;
  w[0] = u * u * u / 6;
  w[1] = (3 * t * t * t - 6 * t * t + 4) / 6;
  w[2] = (-3 * t * t * t + 3 * t * t + 3 * t + 1) / 6;
  // The last weight is the remainder of the other three, which keeps the sum at one.
  w[3] = 1 - w[0] - w[1] - w[2];
}
void bsplineD(float t, float *w)
{
  const float u = 1 - t;
  w[0] = -u * u / 2;
  w[1] = 1.5f * t * t - 2 * t;
  w[2] = -1.5f * t * t + t + 0.5f;
  w[3] = 0.5f * t * t;
}
// At t = 0 the weights are 0, 1, 0, 0 and at t = 1 they are 0, 0, 1, 0: a segment runs from its
// second point to its third, and the outer two only shape it.
void catmullW(float t, float *w)
{
  w[0] = -0.5f * t * t * t + t * t - 0.5f * t;
  w[1] = 1.5f * t * t * t - 2.5f * t * t + 1;
  w[2] = -1.5f * t * t * t + 2 * t * t + 0.5f * t;
  w[3] = 0.5f * t * t * t - 0.5f * t * t;
}
void catmullD(float t, float *w)
{
  w[0] = -1.5f * t * t + 2 * t - 0.5f;
  w[1] = 4.5f * t * t - 5 * t;
  w[2] = -4.5f * t * t + 4 * t + 0.5f;
  w[3] = 1.5f * t * t - t;
}
void bezierW(float t, float *w)
{
  const float u = 1 - t;
  w[0] = u * u * u;
  w[1] = 3 * t * u * u;
  w[2] = 3 * t * t * u;
  w[3] = 1 - w[0] - w[1] - w[2];
}
void bezierD(float t, float *w)
{
  const float u = 1 - t;
  w[0] = -3 * u * u;
  w[1] = 3 - 12 * t + 9 * t * t;
  w[2] = 6 * t - 9 * t * t;
  w[3] = 3 * t * t;
}
void linearW(float t, float *w)
{
  w[0] = 1 - t;
  w[1] = t;
}
void linearD(float, float *w)
{
  w[0] = -1;
  w[1] = 1;
}

// The rows stand in the order of the SPL_ enum, because SPLbasis indexes them with it. Bezier
// steps by 3 of its 4 points, so neighbouring segments share an end point.
const SPL_Basis bases[SPL_BASES] = {
    {bsplineW, bsplineD, 4, 1},
    {catmullW, catmullD, 4, 1},
    {bezierW, bezierD, 4, 3},
    {linearW, linearD, 2, 1},
};

} // namespace

const SPL_Basis *SPLbasis(int which) { return which >= 0 && which < SPL_BASES ? &bases[which] : nullptr; }

SPL_Spline *SPLcreate(const SPL_Basis *basis, int count, const float *points)
{
  if (!basis || count < 0)
    return nullptr;
  SPL_Spline *s = static_cast<SPL_Spline *>(std::calloc(1, sizeof(SPL_Spline)));
  if (!s)
    return nullptr;
  s->basis = basis;
  s->pointCount = count;
  // The three spare floats keep the request above zero bytes when count is 0, so a null result can
  // only mean failure.
  s->points = static_cast<float *>(std::calloc(size_t(count) * 3 + 3, sizeof(float)));
  if (!s->points) {
    std::free(s);
    return nullptr;
  }
  if (points && count)
    std::memcpy(s->points, points, size_t(count) * 3 * sizeof(float));
  SPLsetMode(s, 0);
  return s;
}

void SPLfree(SPL_Spline *s)
{
  if (!s)
    return;
  std::free(s->points);
  std::free(s);
}

// The basis must be set before this is called, since the function pointer comes from it.
void SPLsetMode(SPL_Spline *s, int mode)
{
  s->mode = mode ? 1 : 0;
  s->weights = s->mode ? s->basis->derivative : s->basis->weights;
}

int SPLsegmentCount(const SPL_Spline *s)
{
  if (s->pointCount < s->basis->points)
    return 0;
  // Points that do not fill a segment are ignored: 7 Bezier points give (7 - 4) / 3 + 1 = 2
  // segments, and so do 8.
  return (s->pointCount - s->basis->points) / s->basis->step + 1;
}

void SPLevaluate(const SPL_Spline *s, float out[3], float u)
{
  const int n = SPLsegmentCount(s);
  if (n == 0) {
    // Not one whole segment: the first point (no sum over missing points).
    for (int c = 0; c < 3; c++)
      out[c] = s->pointCount > 0 && s->mode == 0 ? s->points[c] : 0.0f;
    return;
  }
  int seg = 0;
  float t = 0;
  if (u > 0) {
    if (u > float(n))
      u = float(n);
    // With two segments, u = 2 gives segment 2 and t = 0, which the test below turns into segment
    // 1 and t = 1. Otherwise the sum would read beyond the last point.
    seg = int(u);
    t = u - float(seg);
    if (t == 0.0f) {
      seg--;  // a whole number ends the previous segment
      t = 1;
    }
  }
  float w[4];
  s->weights(t, w);
  const float *p = s->points + size_t(seg) * size_t(s->basis->step) * 3;
  for (int c = 0; c < 3; c++) {
    float sum = 0;
    for (int k = 0; k < s->basis->points; k++)
      sum += p[k * 3 + c] * w[k];
    out[c] = sum;
  }
}

// Three keys with handles give 3 * 3 - 2 = 7 points: key, out, in, key, out, in, key. The first
// key's incoming and the last key's outgoing handle are left out.
SPL_Spline *SPLfromObject(const FMP_Object *o)
{
  if (!o || !o->positionKeys || !o->positionTimes)
    return nullptr;
  const int n = FMPkeyCount(o->positionTimes);
  // The keys are read as one flat float array, so they must lie packed as x, y, z.
  if (!o->positionHandles)
    return SPLcreate(SPLbasis(SPL_LINEAR), n, &o->positionKeys[0].x);
  // Without this case, 3 * n - 2 would be negative and wrap to a huge size in reserve.
  if (n == 0)
    return SPLcreate(SPLbasis(SPL_BEZIER), 0, nullptr);
  std::vector<float> pts;
  pts.reserve(size_t(3 * n - 2) * 3);
  auto put = [&](const float *p) { pts.insert(pts.end(), p, p + 3); };
  for (int k = 0; k < n; k++) {
    if (k > 0)
      put(&o->positionHandles[k].v[2]);  // incoming handle
    put(&o->positionKeys[k].x);
    if (k + 1 < n)
      put(&o->positionHandles[k].v[5]);  // outgoing handle
  }
  return SPLcreate(SPLbasis(SPL_BEZIER), 3 * n - 2, pts.data());
}
