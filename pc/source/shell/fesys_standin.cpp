// Stand-in for the screen-system, camera and match state the pads read.
#include "pc/source/shell/fesys_standin.h"

#include <atomic>

namespace {
std::atomic<int> back_end{0}, linked{0}, active_pad{-1};
std::atomic<int> camera{0}, quadrant{0}, paused{0};
} // namespace

int FESYSisBackEnd() { return back_end.load(); }
int FESYSisLinkedGame() { return linked.load(); }
int FESYSgetActivePad() { return active_pad.load(); }
int Camera_exists() { return camera.load(); }
int Camera_getHeadingQuadrant() { return quadrant.load(); }
int Match_isPaused() { return paused.load(); }

void FESYSsetBackEnd(int on) { back_end.store(on); }
void FESYSsetLinkedGame(int on) { linked.store(on); }
void FESYSsetActivePad(int pad) { active_pad.store(pad); }
void Camera_setHeadingQuadrant(int exists, int q)
{
  camera.store(exists);
  quadrant.store(q & 3);
}
void Match_setPaused(int on) { paused.store(on); }
