// Pixel <-> virtual coordinate conversion.
#include "pc/source/shell/scrscale.h"

#include "mosk/pc/graph.h"

#include <algorithm>

namespace {
// A size of 0 (no display mode yet) would divide by zero.
double sizeW() { return double(std::max(GRAPH_displaywidth(), 1)); }
double sizeH() { return double(std::max(GRAPH_displayheight(), 1)); }

int32_t truncToInt(double v)
{
  v = std::clamp(v, -2147483648.0, 2147483647.0);
  return int32_t(v);
}
} // namespace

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
