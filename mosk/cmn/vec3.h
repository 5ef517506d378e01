// Single-precision 3-vectors and 3x3 matrices (nine floats, row by row).
// Angles are in turns. Output vectors may be the same as inputs.
#pragma once

struct Vec3 {
  float x, y, z;
};

void VEC3_add(const Vec3 *a, const Vec3 *b, Vec3 *out);
void VEC3_sub(const Vec3 *a, const Vec3 *b, Vec3 *out);
// out[i] = vectors[i] + v / - v.
void VEC3_addmany(int count, const Vec3 *vectors, const Vec3 *v, Vec3 *out);
void VEC3_submany(int count, const Vec3 *vectors, const Vec3 *v, Vec3 *out);
// out[i] = in[i] * factor.
void VEC3_scalemany(int count, const Vec3 *in, float factor, Vec3 *out);
float VEC3_dot(const Vec3 *a, const Vec3 *b);
// out[i] = dot(vectors[i], v).
void VEC3_dotmany(int count, const Vec3 *vectors, const Vec3 *v, float *out);
void VEC3_cross(const Vec3 *a, const Vec3 *b, Vec3 *out);
float VEC3_length(const Vec3 *v);
float VEC3_distance(const Vec3 *a, const Vec3 *b);
// v scaled to length 1; v must not be the zero vector.
void VEC3_normalize(const Vec3 *v, Vec3 *out);
void VEC3_normalcross(const Vec3 *a, const Vec3 *b, Vec3 *out);
void VEC3_setlength(const Vec3 *v, float length, Vec3 *out);
// The angle between a and b in turns.
float VEC3_angle(const Vec3 *a, const Vec3 *b);
// Row vector times a 3x3 matrix.
void VEC3_mulmat(const Vec3 *v, const float m[9], Vec3 *out);
