// Stand-in for the linked-game flag and the camera state the pads read.
#include "pc/source/shell/fesys_standin.h"

#include <atomic>

namespace {
std::atomic<int> linked{0};
std::atomic<int> camera{0}, quadrant{0};
} // namespace

int FESYSisLinkedGame() { return linked.load(); }
int Camera_exists() { return camera.load(); }
int Camera_getHeadingQuadrant() { return quadrant.load(); }

void FESYSsetLinkedGame(int on) { linked.store(on); }
void Camera_setHeadingQuadrant(int exists, int q)
{
  camera.store(exists);
  quadrant.store(q & 3);
}
