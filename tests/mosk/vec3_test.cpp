/*
 * Checks the VEC3 functions on small vectors whose answers can be worked out by hand, first one
 * vector at a time and then over arrays. Vector results come back through the last pointer, and
 * expect_vec compares them within 1e-5 per component. Some calls pass the same vector as input and
 * output.
 */
#include "mosk/cmn/vec3.h"

#include <gtest/gtest.h>

namespace {

void expect_vec(const Vec3 &v, float x, float y, float z)
{
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
}

TEST(Vec3, ArithmeticProductsAndLengths)
{
  const Vec3 a{1, 2, 3}, b{-2, 0.5f, 4};
  Vec3 r;
  VEC3_add(&a, &b, &r);
  expect_vec(r, -1, 2.5f, 7);
  VEC3_sub(&a, &b, &r);
  expect_vec(r, 3, 1.5f, -1);
  EXPECT_FLOAT_EQ(VEC3_dot(&a, &b), 11);
  VEC3_cross(&a, &b, &r);
  expect_vec(r, 6.5f, -10, 4.5f);
  const Vec3 x{1, 0, 0}, y{0, 1, 0};
  VEC3_normalcross(&x, &y, &r);
  expect_vec(r, 0, 0, 1);
  const Vec3 v{3, 0, 4};
  EXPECT_FLOAT_EQ(VEC3_length(&v), 5);
  EXPECT_FLOAT_EQ(VEC3_distance(&a, &a), 0);
  VEC3_normalize(&v, &r);
  expect_vec(r, 0.6f, 0, 0.8f);
  VEC3_setlength(&v, 10, &r);
  expect_vec(r, 6, 0, 8);
  // Angles are measured in turns, so a right angle is 0.25.
  EXPECT_NEAR(VEC3_angle(&x, &y), 0.25f, 1e-6f);
  // Parallel vectors give 0, never NaN from a dot just past 1.
  const Vec3 p{0.1f, 0.7f, 0.3f}, q{0.2f, 1.4f, 0.6f};
  EXPECT_NEAR(VEC3_angle(&p, &q), 0.0f, 1e-3f);
  const float m[9] = {0, 1, 0, -1, 0, 0, 0, 0, 2};
  // The vector is a row on the left of a row-major matrix: x is 1*0 + 2*-1 + 3*0 = -2, where a
  // column vector would give 2.
  VEC3_mulmat(&a, m, &r);
  expect_vec(r, -2, 1, 6);
  // Outputs may alias inputs.
  Vec3 s = a;
  VEC3_cross(&s, &b, &s);
  expect_vec(s, 6.5f, -10, 4.5f);
  s = a;
  VEC3_mulmat(&s, m, &s);
  expect_vec(s, -2, 1, 6);
}

TEST(Vec3, ManyAtOnce)
{
  const Vec3 in[3] = {{1, 1, 1}, {2, 0, -1}, {0, 0, 0}};
  const Vec3 d{1, 2, 3};
  Vec3 out[3];
  float dots[3];
  VEC3_addmany(3, in, &d, out);
  expect_vec(out[1], 3, 2, 2);
  VEC3_submany(3, in, &d, out);
  expect_vec(out[0], 0, -1, -2);
  VEC3_scalemany(3, in, -2, out);
  expect_vec(out[1], -4, 0, 2);
  VEC3_dotmany(3, in, &d, dots);
  EXPECT_FLOAT_EQ(dots[0], 6);
  EXPECT_FLOAT_EQ(dots[1], -1);
  EXPECT_FLOAT_EQ(dots[2], 0);
}

} // namespace
