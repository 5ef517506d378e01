// Stand-in for the display's pointer offset.
#include "pc/source/shell/vcoord_standin.h"

#include <atomic>

namespace {
std::atomic<int> offset_x{0}, offset_y{0};
} // namespace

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
