// Stand-in for the screen-system, camera and match state the pads read.
#include "pc/source/shell/fesys_standin.h"

#include "host/host_sys.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

namespace {

struct FrontEndStandin {
  uint8_t quit = 0;
  char screen[8] = {};
  int sound = -1;
  bool scriptRead = false;
  std::vector<std::string> script;
  size_t line = 0;
  int waitFrames = 0;
};

FrontEndStandin fe;

void readScript()
{
  fe.scriptRead = true;
  const char *path = HOST_getenv("TAVO2000_SCRIPT");
  if (!path || !*path)
    return;
  FILE *f = std::fopen(path, "r");
  if (!f)
    return;
  char text[128];
  // A script is short; a runaway file stops at 1000 lines.
  while (fe.script.size() < 1000 && std::fgets(text, sizeof text, f)) {
    std::string s(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
      s.pop_back();
    if (!s.empty() && s[0] != '#')
      fe.script.push_back(s);
  }
  std::fclose(f);
}

} // namespace

void FESYSopen(uint8_t mode)
{
  back_end.store(mode ? 1 : 0);
  fe.quit = 0;
}

void FESYSclose() { back_end.store(0); }

int FESYSgotoScreen(const char *destination)
{
  std::snprintf(fe.screen, sizeof fe.screen, "%.4s", destination ? destination : "");
  return 1;
}

void FESYStimerUpdate() {}

void FESYStickScreen()
{
  if (back_end.load() || fe.quit)
    return;
  if (!fe.scriptRead)
    readScript();
  if (fe.waitFrames > 0) {
    fe.waitFrames--;
    return;
  }
  while (fe.line < fe.script.size()) {
    const std::string &s = fe.script[fe.line++];
    if (s.rfind("wait ", 0) == 0) {
      int n = std::atoi(s.c_str() + 5);
      fe.waitFrames = n < 0 ? 0 : (n > 1000000 ? 1000000 : n);
      return;
    }
    if (s == "match") {
      fe.quit = 1;
      return;
    }
    if (s == "quit")
      break;
  }
  fe.quit = 2;
}

void FESYSprocessInput() {}
void FESYSdrawScreen() {}
void FESYSplayQueuedSound() { fe.sound = -1; }
void FESYSqueueSound(int sound, int) { fe.sound = sound; }
void FESYSsetVolumes() {}
void FESYShistoryInit() {}
uint8_t FESYSgetQuit() { return fe.quit; }
void FESYSsetQuit(uint8_t state) { fe.quit = state; }
const char *FESYScurrentScreen() { return fe.screen; }
int FESYSpendingSound() { return fe.sound; }
