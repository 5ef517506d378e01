// Stand-in for virtual coordinates and the front-end pointer flag.
#include "pc/source/shell/vcoord_standin.h"

#include "mosk/pc/graph_standin.h"

#include <atomic>

namespace {
std::atomic<int> shown{0};
std::atomic<int> offset_x{0}, offset_y{0};

int width()
{
  int w = GRAPH_displaywidth();
  return w > 0 ? w : 1;
}
int height()
{
  int h = GRAPH_displayheight();
  return h > 0 ? h : 1;
}
} // namespace

void SCRSCALEtoVirtual(int *x, int *y)
{
  if (x)
    *x = int(double(*x) / width() * 928.0);
  if (y)
    *y = int(double(*y) / height() * 768.0);
}

void SCRSCALEtoScreen(int *x, int *y)
{
  if (x)
    *x = int(double(*x) / 928.0 * width());
  if (y)
    *y = int(double(*y) / 768.0 * height());
}

float DISPOBJscreenToVirtualX(float x) { return x * 928.0f / float(width()); }
float DISPOBJscreenToVirtualY(float y) { return y * 768.0f / float(height()); }

int DISPOBJshowPointer(int flag) { return shown.exchange(flag ? 1 : 0); }
int DISPOBJisPointerShown() { return shown.load(); }

void DISPOBJgetPointerOffset(int *x, int *y)
{
  if (x)
    *x = offset_x.load();
  if (y)
    *y = offset_y.load();
}

void DISPOBJsetPointerOffset(int x, int y)
{
  offset_x.store(x);
  offset_y.store(y);
}
