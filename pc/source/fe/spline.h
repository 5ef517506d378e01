// Splines through a list of points, for objects of the front end's scenes
// that travel along a path and turn along its direction. Four bases:
// uniform cubic B-spline, Catmull-Rom, cubic Bezier and linear. A spline
// evaluates points (mode 0) or the derivative (mode 1).
#pragma once
#include <cstdint>

struct FMP_Object;

struct SPL_Basis {
  void (*weights)(float t, float *w);
  void (*derivative)(float t, float *w);
  int32_t points;  // points per segment
  int32_t step;    // points between segment starts
};

enum { SPL_BSPLINE = 0, SPL_CATMULLROM = 1, SPL_BEZIER = 2, SPL_LINEAR = 3, SPL_BASES = 4 };

struct SPL_Spline {
  int32_t mode;  // 0 points, 1 derivative
  const SPL_Basis *basis;
  void (*weights)(float t, float *w);
  int32_t pointCount;
  float *points;  // three floats per point
};

const SPL_Basis *SPLbasis(int which);
// A spline over count points (copied; null: all zero). Mode 0.
SPL_Spline *SPLcreate(const SPL_Basis *basis, int count, const float *points);
void SPLfree(SPL_Spline *spline);
void SPLsetMode(SPL_Spline *spline, int mode);
int SPLsegmentCount(const SPL_Spline *spline);
// The point (or derivative) at parameter u, 0 .. segment count. A spline
// without a whole segment gives its first point (zero without points).
void SPLevaluate(const SPL_Spline *spline, float out[3], float u);
// A linear spline through the object's position keys, or a Bezier spline
// through keys and handles when it has handles; null without keys.
SPL_Spline *SPLfromObject(const FMP_Object *object);
