// Pixel <-> virtual coordinate conversion.
#include "pc/source/shell/scrscale.h"

#include <algorithm>

namespace {
struct {
  int32_t width = 0, height = 0;
} s_scale;

// A size of 0 (no display mode yet) would divide by zero.
double sizeW() { return double(std::max<int32_t>(s_scale.width, 1)); }
double sizeH() { return double(std::max<int32_t>(s_scale.height, 1)); }

int32_t truncToInt(double v)
{
  v = std::clamp(v, -2147483648.0, 2147483647.0);
  return int32_t(v);
}
} // namespace

void SCRSCALEsetDisplaySize(int32_t width, int32_t height)
{
  s_scale.width = width;
  s_scale.height = height;
}

void SCRSCALEtoVirtual(int32_t *x, int32_t *y)
{
  *x = truncToInt(double(*x) / sizeW() * 928.0);
  *y = truncToInt(double(*y) / sizeH() * 768.0);
}

void SCRSCALEtoScreen(int32_t *x, int32_t *y)
{
  *x = truncToInt(double(*x) / 928.0 * sizeW());
  *y = truncToInt(double(*y) / 768.0 * sizeH());
}
