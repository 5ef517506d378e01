// Stand-in for virtual coordinates and the front-end pointer flag.
#include "pc/source/shell/vcoord_standin.h"

#include "mosk/pc/graph.h"

#include <atomic>

namespace {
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

float DISPOBJscreenToVirtualX(float x) { return x * 928.0f / float(width()); }
float DISPOBJscreenToVirtualY(float y) { return y * 768.0f / float(height()); }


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
