// Float vector helpers.
#include "mosk/cmn/vec3.h"

#include <cmath>

// Adds, scales, multiplies and measures float vectors, singly or over arrays; the larger
// operations are built from VEC3_dot, VEC3_sub and VEC3_normalize. A vector result is worked out
// in full before it is stored, which lets out be one of the inputs.
void VEC3_add(const Vec3 *a, const Vec3 *b, Vec3 *out) { *out = Vec3{a->x + b->x, a->y + b->y, a->z + b->z}; }
void VEC3_sub(const Vec3 *a, const Vec3 *b, Vec3 *out) { *out = Vec3{a->x - b->x, a->y - b->y, a->z - b->z}; }

void VEC3_addmany(int count, const Vec3 *vectors, const Vec3 *v, Vec3 *out)
{
  // Copied because out may overlap v, and the loop would otherwise go on with a changed addend.
  const Vec3 d = *v;
  for (int i = 0; i < count; i++)
    VEC3_add(&vectors[i], &d, &out[i]);
}

void VEC3_submany(int count, const Vec3 *vectors, const Vec3 *v, Vec3 *out)
{
  const Vec3 d = *v;
  for (int i = 0; i < count; i++)
    VEC3_sub(&vectors[i], &d, &out[i]);
}

void VEC3_scalemany(int count, const Vec3 *in, float factor, Vec3 *out)
{
  for (int i = 0; i < count; i++)
    out[i] = Vec3{in[i].x * factor, in[i].y * factor, in[i].z * factor};
}

float VEC3_dot(const Vec3 *a, const Vec3 *b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

void VEC3_dotmany(int count, const Vec3 *vectors, const Vec3 *v, float *out)
{
  const Vec3 d = *v;
  for (int i = 0; i < count; i++)
    out[i] = VEC3_dot(&vectors[i], &d);
}

void VEC3_cross(const Vec3 *a, const Vec3 *b, Vec3 *out)
{
  *out = Vec3{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
}

float VEC3_length(const Vec3 *v) { return std::sqrt(VEC3_dot(v, v)); }

float VEC3_distance(const Vec3 *a, const Vec3 *b)
{
  Vec3 d;
  VEC3_sub(b, a, &d);
  return VEC3_length(&d);
}

void VEC3_normalize(const Vec3 *v, Vec3 *out)
{
  float k = 1.0f / VEC3_length(v);
  *out = Vec3{v->x * k, v->y * k, v->z * k};
}

void VEC3_normalcross(const Vec3 *a, const Vec3 *b, Vec3 *out)
{
  Vec3 c;
  // Parallel inputs give a zero cross product, which VEC3_normalize does not accept, so a and b
  // must not be parallel.
  VEC3_cross(a, b, &c);
  VEC3_normalize(&c, out);
}

void VEC3_setlength(const Vec3 *v, float length, Vec3 *out)
{
  Vec3 n;
  VEC3_normalize(v, &n);
  *out = Vec3{n.x * length, n.y * length, n.z * length};
}

float VEC3_angle(const Vec3 *a, const Vec3 *b)
{
  Vec3 na, nb;
  VEC3_normalize(a, &na);
  VEC3_normalize(b, &nb);
  // Rounding can take the dot of parallel unit vectors just past 1.
  float d = VEC3_dot(&na, &nb);
  d = d > 1.0f ? 1.0f : d < -1.0f ? -1.0f : d;
  // Radians to turns: perpendicular vectors give 1.5708 x 0.159155 = 0.25, and opposite ones the
  // maximum, 0.5.
  return std::acos(d) * 0.15915495f;
}

// Each matrix row is weighted by one component, so the vector (1, 0, 0) yields m[0], m[1], m[2].
void VEC3_mulmat(const Vec3 *v, const float m[9], Vec3 *out)
{
  const Vec3 s = *v;
  *out = Vec3{s.x * m[0] + s.y * m[3] + s.z * m[6], s.x * m[1] + s.y * m[4] + s.z * m[7],
              s.x * m[2] + s.y * m[5] + s.z * m[8]};
}
