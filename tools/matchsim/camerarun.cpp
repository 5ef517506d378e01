// matchsim's camera path; see the header.
#include "tools/matchsim/camerarun.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/present/camera.h"
#include "pc/source/present/matchpresent.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

struct CameraRun {
  const char *path = nullptr;
  int mode = -1;
  bool recorderOff = false;
  std::FILE *file = nullptr;
  uint64_t openTicks = 0, inCone = 0, outsideBox = 0, bigSteps = 0, modeChanges = 0;
  int lastMode = -1;
  uint16_t lastYaw = 0;
  bool havePrevious = false;
};
CameraRun cr;

constexpr double kTurn = 6.283185307179586 / 65536.0;

bool isFolder(const char *p)
{
  struct stat st{};
  return p && stat(p, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string pathFile(const std::string &dir, unsigned long long seed, bool threaded)
{
  return dir + "/camera_seed" + std::to_string(seed) + (threaded ? "_threaded" : "_fast") + ".txt";
}

} // namespace

bool CameraRun_option(const char *a, const char *v, bool *ok)
{
  if (!std::strcmp(a, "--camera")) {
    *ok = v != nullptr;
    cr.path = v;
    return true;
  }
  if (!std::strcmp(a, "--camera-mode")) {
    *ok = v && v[0] >= '0' && v[0] <= '3' && !v[1];
    if (*ok)
      cr.mode = v[0] - '0';
    return true;
  }
  if (!std::strcmp(a, "--recorder")) {
    *ok = v && (!std::strcmp(v, "on") || !std::strcmp(v, "off"));
    cr.recorderOff = *ok && !std::strcmp(v, "off");
    return true;
  }
  return false;
}

bool CameraRun_recorderOff() { return cr.recorderOff; }

bool CameraRun_begin(unsigned long long seed, bool threaded)
{
  Match_setCameraModeOverride(cr.mode);
  if (!cr.path)
    return true;
  const std::string file = isFolder(cr.path) ? pathFile(cr.path, seed, threaded) : std::string(cr.path);
  cr.file = std::fopen(file.c_str(), "w");
  if (!cr.file) {
    std::fprintf(stderr, "matchsim: cannot write the camera path %s\n", file.c_str());
    return false;
  }
  std::fprintf(cr.file, "# tick phase mode x y z yaw pitch fov ball_x ball_y ball_z\n");
  return true;
}

void CameraRun_tick()
{
  if (!Camera_getData())
    return;
  int32_t pos[3];
  uint16_t yaw = 0, pitch = 0;
  int32_t fov = 0;
  Camera_getView(pos, &yaw, &pitch, &fov);
  const int mode = Camera_getMode();
  const Point3 &b = Ball_record()->position;
  const int phase = Match_playState()->phase;
  if (cr.file)
    std::fprintf(cr.file, "%" PRIu64 " %d %d %d %d %d %u %u %d %d %d %d\n", Match_ticksRun(), phase, mode, pos[0],
                 pos[1], pos[2], yaw, pitch, fov, b.x, b.y, b.z);
  const bool changed = mode != cr.lastMode;
  if (changed && cr.havePrevious)
    cr.modeChanges++;
  if (phase == 9 && mode < 4) {
    cr.openTicks++;
    // The view direction from yaw and pitch, against the direction to the
    // ball; the field of view is the cone's half angle.
    const double y = yaw * kTurn, p = int16_t(pitch) * kTurn;
    const double d[3] = {-std::sin(y) * std::cos(p), std::sin(p), std::cos(y) * std::cos(p)};
    const double v[3] = {double(b.x - pos[0]), double(b.y - pos[1]), double(b.z - pos[2])};
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const double c = len > 0 ? (d[0] * v[0] + d[1] * v[1] + d[2] * v[2]) / len : 1.0;
    if (std::acos(std::fmax(-1.0, std::fmin(1.0, c))) <= fov * kTurn)
      cr.inCone++;
    const CameraModeRecord &r = Camera_getData()->records[mode];
    const int32_t hw = r.boxWidth >> 1, hd = r.boxDepth >> 1;
    if (pos[0] < r.boxCentreX - hw || pos[0] > r.boxCentreX + hw || pos[2] < r.boxCentreZ - hd ||
        pos[2] > r.boxCentreZ + hd)
      cr.outsideBox++;
    if (cr.havePrevious && !changed && std::abs(int(int16_t(uint16_t(yaw - cr.lastYaw)))) > 0x800)
      cr.bigSteps++;
  }
  cr.lastMode = mode;
  cr.lastYaw = yaw;
  cr.havePrevious = true;
}

void CameraRun_report(std::vector<std::string> *lines)
{
  if (!cr.path && cr.mode < 0)
    return;
  char text[256];
  const double share = cr.openTicks ? 100.0 * double(cr.inCone) / double(cr.openTicks) : 0.0;
  std::snprintf(text, sizeof text,
                "camera mode %d open_play_ticks %" PRIu64 " ball_in_cone %.2f%% outside_box %" PRIu64
                " yaw_steps_over_0x800 %" PRIu64 " mode_changes %" PRIu64,
                cr.mode, cr.openTicks, share, cr.outsideBox, cr.bigSteps, cr.modeChanges);
  lines->emplace_back(text);
  if (cr.file) {
    std::fprintf(cr.file, "# %s\n", text);
    std::fclose(cr.file);
    cr.file = nullptr;
  }
}

bool CameraRun_batchSummary(const std::string &dir, unsigned first, unsigned last)
{
  uint64_t open = 0, cone = 0, box = 0, steps = 0;
  bool ok = true;
  for (unsigned s = first; s <= last; s++) {
    std::ifstream f(pathFile(dir, s, false));
    std::string line, summary;
    while (std::getline(f, line))
      if (line.rfind("# camera ", 0) == 0)
        summary = line;
    int mode = 0;
    uint64_t o = 0, x = 0, st = 0, changes = 0;
    double share = 0;
    if (summary.empty() || std::sscanf(summary.c_str(),
                                       "# camera mode %d open_play_ticks %" SCNu64 " ball_in_cone %lf%% outside_box %" SCNu64
                                       " yaw_steps_over_0x800 %" SCNu64 " mode_changes %" SCNu64,
                                       &mode, &o, &share, &x, &st, &changes) != 6) {
      std::printf("camera seed %u no path summary\n", s);
      ok = false;
      continue;
    }
    const uint64_t c = uint64_t(std::llround(share * double(o) / 100.0));
    open += o;
    cone += c;
    box += x;
    steps += st;
    const bool good = share >= 98.0 && x == 0 && st == 0;
    ok = ok && good;
    std::printf("camera seed %u mode %d ball_in_cone %.2f%% outside_box %" PRIu64 " yaw_steps %" PRIu64
                " mode_changes %" PRIu64 " %s\n",
                s, mode, share, x, st, changes, good ? "ok" : "FAILED");
  }
  std::printf("camera batch ball_in_cone %.2f%% outside_box %" PRIu64 " yaw_steps %" PRIu64 " %s\n",
              open ? 100.0 * double(cone) / double(open) : 0.0, box, steps, ok ? "ok" : "FAILED");
  return ok;
}
