// Key-frame channels; see the header.
#include "pc/source/fe/fmpkeys.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

// Evaluates key-frame channels at a time in frames and finds scene objects by name or camera
// number. Evaluation starts with the pair of keys around the time, then blends them along a Bezier
// curve when handles are given and linearly otherwise. An object with scalar keys takes two
// stages: its scalar channel gives a path fraction, which then serves as the time for its position
// keys. Time lists must end with -1, the only thing that stops the scans.
FMP_KeyPair FMPfindKeys(const FMP_Time *times, float t)
{
  int i = 0;
  // A key exactly at t counts as passed: times 0, 10, 20 with t = 10 stop at i = 2 and give {1, 2,
  // 0}.
  while (times[i] != -1 && !(float(times[i]) > t))
    i++;
  if (i == 0)
    return {-1, times[0] == -1 ? -1 : 0, 0.0f};
  if (times[i] == -1)
    return {i - 1, -1, 0.0f};
  // The scan leaves times[i - 1] <= t < times[i], so the divisor is above zero.
  return {i - 1, i, (t - float(times[i - 1])) / float(times[i] - times[i - 1])};
}

int FMPkeyCount(const FMP_Time *times)
{
  int n = 0;
  if (times)
    while (times[n] != -1)
      n++;
  return n;
}

namespace {

float bezier(float p0, float p1, float p2, float p3, float t)
{
  const float u = 1 - t;
  const float w0 = u * u * u, w1 = 3 * t * u * u, w2 = 3 * t * t * u;
  const float w3 = 1 - w0 - w1 - w2;
  return p0 * w0 + p1 * w1 + p2 * w2 + p3 * w3;
}

} // namespace

void FMPevalKeys1(const float *v, const FMP_Time *times, float t, float *out, const FMP_Bezier1 *h)
{
  const FMP_KeyPair k = FMPfindKeys(times, t);
  // Outside the keys the nearest one is held, without extrapolation.
  if (k.previous < 0 || k.next < 0) {
    const int one = k.previous < 0 ? k.next : k.previous;
    *out = one < 0 ? 0.0f : v[one];
    return;
  }
  // The inner control points come from different keys: the previous key's outgoing handle and the
  // next key's incoming one.
  if (h)
    *out = bezier(v[k.previous], h[k.previous].v[3], h[k.next].v[2], v[k.next], k.fraction);
  else
    *out = v[k.previous] + (v[k.next] - v[k.previous]) * k.fraction;
}

void FMPevalKeys3(const FMP_Pos3 *v, const FMP_Time *times, float t, float out[3], const FMP_Bezier3 *h)
{
  const FMP_KeyPair k = FMPfindKeys(times, t);
  if (k.previous < 0 || k.next < 0) {
    const int one = k.previous < 0 ? k.next : k.previous;
    if (one < 0)
      out[0] = out[1] = out[2] = 0.0f;
    else {
      out[0] = v[one].x;
      out[1] = v[one].y;
      out[2] = v[one].z;
    }
    return;
  }
  // Indexing a and b by c relies on x, y, z lying in this order in FMP_Pos3.
  const float *a = &v[k.previous].x, *b = &v[k.next].x;
  for (int c = 0; c < 3; c++) {
    if (h)
      out[c] = bezier(a[c], h[k.previous].v[5 + c], h[k.next].v[2 + c], b[c], k.fraction);
    else
      out[c] = a[c] + (b[c] - a[c]) * k.fraction;
  }
}

float FMPpathFraction(float s)
{
  if (s > 0)
    return s - std::trunc(s);
  // Negative whole values land on the path's end, not its start: -2 gives -2 + 2 + 1 = 1.
  if (s < 0)
    return s + std::trunc(-s) + 1;
  return 0.0f;
}

float FMPobjectPathFraction(const FMP_Object *o, float t)
{
  if (!o->scalarKeys)
    return 0.0f;
  float s = 0;
  FMPevalKeys1(o->scalarKeys, o->scalarTimes, t, &s, o->scalarHandles);
  return FMPpathFraction(s);
}

namespace {

void mergeList(const FMP_Time *times, int32_t *first, int32_t *last)
{
  const int n = FMPkeyCount(times);
  // A single key is a constant and does not widen the range.
  if (n < 2)
    return;
  if (times[0] < *first)
    *first = times[0];
  if (times[n - 1] > *last)
    *last = times[n - 1];
}

void ownRange(const FMP_Object *o, int32_t *first, int32_t *last)
{
  // With scalar keys the position times are path parameters, not frames, so they must stay out of
  // the range.
  mergeList(o->scalarKeys ? o->scalarTimes : o->positionTimes, first, last);
  if (o->type == FMP_TYPE_CAMERA && o->cameraData && o->cameraData->fovKeys)
    mergeList(o->cameraData->fovTimes, first, last);
}

} // namespace

void FMPobjectTimeRange(const FMP_Object *o, int32_t *first, int32_t *last, const FMP_Sequence *seq, int defaults)
{
  *first = INT32_MAX;
  *last = INT32_MIN;
  ownRange(o, first, last);
  // The target chain, followed until it comes back to an object seen.
  if (seq) {
    // Marking visited objects, o included, ends the walk when targets form a loop.
    std::vector<char> seen(size_t(seq->objectCount), 0);
    for (int k = 0; k < seq->objectCount; k++)
      if (seq->objects[k] == o)
        seen[size_t(k)] = 1;
    int tgt = o->target;
    while (tgt >= 0 && tgt < seq->objectCount && !seen[size_t(tgt)]) {
      seen[size_t(tgt)] = 1;
      const FMP_Object *t = seq->objects[tgt];
      ownRange(t, first, last);
      tgt = t->target;
    }
  }
  // Without defaults, INT32_MAX and INT32_MIN tell the caller that no list had two keys.
  if (defaults) {
    if (*first == INT32_MAX)
      *first = 0;
    if (*last == INT32_MIN)
      *last = 0;
  }
}

void FMPevalObject(const FMP_Object *o, float t, float *x, float *y, float *z)
{
  float p[3] = {0, 0, 0};
  if (o->positionKeys) {
    // The fraction is stretched over the key indices: five position keys at fraction 0.5 give t =
    // 2.
    if (o->scalarKeys)
      t = float(FMPkeyCount(o->positionTimes) - 1) * FMPobjectPathFraction(o, t);
    FMPevalKeys3(o->positionKeys, o->positionTimes, t, p, o->positionHandles);
  }
  *x = p[0];
  *y = p[1];
  *z = p[2];
}

int FMPfindObject(const FMP_Sequence *seq, const char *name)
{
  if (!seq || !name)
    return -1;
  for (int k = 0; k < seq->objectCount; k++)
    if (std::strcmp(seq->objects[k]->name, name) == 0)
      return k;
  return -1;
}

int FESCENEcameraObjectIndex(const FMP_Sequence *seq, int n)
{
  if (!seq || n < 0)
    return -1;
  // n drops only at cameras, because && skips the decrement for other types.
  for (int k = 0; k < seq->objectCount; k++)
    if (seq->objects[k]->type == FMP_TYPE_CAMERA && n-- == 0)
      return k;
  return -1;
}

const FMP_Object *FESCENEcameraObject(const FMP_Sequence *seq, int n)
{
  const int k = FESCENEcameraObjectIndex(seq, n);
  return k < 0 ? nullptr : seq->objects[k];
}

const char *FESCENEcameraDisplayName(const FMP_Object *camera)
{
  // "cam_front" gives "front"; a name without text after its first underscore is returned whole.
  const char *u = std::strchr(camera->name, '_');
  return u && u[1] ? u + 1 : camera->name;
}
