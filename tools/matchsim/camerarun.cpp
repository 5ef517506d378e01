// matchsim's camera path; see the header.
#include "tools/matchsim/camerarun.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "pc/source/present/replay.h"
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
  int firstMode = -1;
  // The ring check: the live figures of each recorded tick, and the rounds
  // and frames compared.
  bool replayCheck = false;
  std::vector<std::vector<int32_t>> history;
  uint64_t rounds = 0, framesChecked = 0, mismatches = 0;
  std::string firstMismatch;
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
  if (!std::strcmp(a, "--replay-check")) {
    *ok = v && (!std::strcmp(v, "on") || !std::strcmp(v, "off"));
    cr.replayCheck = *ok && !std::strcmp(v, "on");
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

namespace {

// What the recorder keeps of the live match, per figure x, y, z and the
// 16-bit heading (parked figures at 32,016), then the ball.
std::vector<int32_t> liveFigures()
{
  std::vector<int32_t> v(23 * 4 + 3, 0);
  const auto put = [&](int figure, const LocoRecord &l) {
    const bool parked = l.posX > 32000 || l.posX < -32000 || l.posZ > 32000 || l.posZ < -32000;
    v[size_t(4 * figure)] = parked ? int32_t(REPLAY_PARKED) : int16_t(l.posX);
    v[size_t(4 * figure + 1)] = int16_t(l.posY);
    v[size_t(4 * figure + 2)] = parked ? int32_t(REPLAY_PARKED) : int16_t(l.posZ);
    v[size_t(4 * figure + 3)] = int16_t(l.heading << 6);
  };
  for (int t = 0; t < 2; t++) {
    const TeamRecord *team = Team_get(t);
    for (int i = 0; team && i < team->playerCount && i < 11; i++)
      put(11 * t + i, team->players[i]->loco);
  }
  put(22, Referee_state()->figureLoco);
  const Point3 &b = Ball_record()->position;
  v[92] = int16_t(b.x);
  v[93] = int16_t(b.y);
  v[94] = int16_t(b.z);
  return v;
}

std::vector<int32_t> frameFigures(const ReplayFrame &f)
{
  std::vector<int32_t> v(23 * 4 + 3, 0);
  uint16_t n[2];
  std::memcpy(&n[0], f.bytes + RF_COUNT0, 2);
  std::memcpy(&n[1], f.bytes + RF_COUNT1, 2);
  for (int figure = 0; figure < 23; figure++) {
    if (figure < 22 && (figure % 11) >= (n[figure / 11] & 0xF))
      continue;
    ReplayPosition p;
    std::memcpy(&p, f.bytes + RF_POSITIONS + 8 * figure, 8);
    v[size_t(4 * figure)] = p.x;
    v[size_t(4 * figure + 1)] = p.y;
    v[size_t(4 * figure + 2)] = p.z;
    v[size_t(4 * figure + 3)] = p.heading;
  }
  for (int i = 0; i < 3; i++) {
    int16_t c = 0;
    std::memcpy(&c, f.bytes + RF_BALL + 2 * i, 2);
    v[size_t(92 + i)] = c;
  }
  return v;
}

void compare(const ReplayFrame &f, size_t back)
{
  cr.framesChecked++;
  if (back > cr.history.size() || frameFigures(f) != cr.history[cr.history.size() - back]) {
    if (!cr.mismatches++)
      cr.firstMismatch = "tick " + std::to_string(Match_ticksRun()) + " frame " + std::to_string(back) + " back";
  }
}

// Steps the ring back to frame 1 and forward again, comparing every frame
// with the live figures of its tick, and the newest frame byte for byte.
void checkRing()
{
  const int32_t frames = Replay_getFrameCount();
  if (frames < 2)
    return;
  ReplayFrame newest = *Replay_newestFrame();
  const int32_t n = Replay_start(nullptr, -1);
  if (n <= 0)
    return;
  cr.rounds++;
  const int32_t count = n - 1;
  compare(*Replay_shownFrame(), 1);
  while (Replay_getPosition() > 1) {
    Replay_stepBack(1 << 16);
    compare(*Replay_shownFrame(), size_t(count - Replay_getPosition() + 1));
  }
  while (Replay_getPosition() < count) {
    Replay_stepForward(1 << 16);
    compare(*Replay_shownFrame(), size_t(count - Replay_getPosition() + 1));
  }
  if (std::memcmp(Replay_shownFrame()->bytes, newest.bytes, REPLAY_FRAME_BYTES) != 0 && !cr.mismatches++)
    cr.firstMismatch = "the newest frame after the round trip";
  Replay_stop(-1);
}

} // namespace

void CameraRun_tick()
{
  if (cr.replayCheck) {
    // The hook runs after the tick was recorded: its frame is the newest.
    cr.history.push_back(liveFigures());
    if (cr.history.size() > 20000)
      cr.history.erase(cr.history.begin(), cr.history.begin() + 5000);
    if (Match_ticksRun() % 500 == 0)
      checkRing();
  }
  if (!Camera_getData())
    return;
  int32_t pos[3];
  uint16_t yaw = 0, pitch = 0;
  int32_t fov = 0;
  Camera_getView(pos, &yaw, &pitch, &fov);
  const int mode = Camera_getMode();
  if (cr.firstMode < 0)
    cr.firstMode = Camera_getUserMode();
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
  if (cr.replayCheck) {
    char text[256];
    std::snprintf(text, sizeof text, "replay_check rounds %" PRIu64 " frames %" PRIu64 " mismatches %" PRIu64 "%s%s",
                  cr.rounds, cr.framesChecked, cr.mismatches, cr.mismatches ? " first " : "",
                  cr.firstMismatch.c_str());
    lines->emplace_back(text);
  }
  if (!cr.path && cr.mode < 0)
    return;
  char text[256];
  const double share = cr.openTicks ? 100.0 * double(cr.inCone) / double(cr.openTicks) : 0.0;
  std::snprintf(text, sizeof text,
                "camera mode %d open_play_ticks %" PRIu64 " ball_in_cone %.2f%% outside_box %" PRIu64
                " yaw_steps_over_0x800 %" PRIu64 " mode_changes %" PRIu64,
                cr.firstMode, cr.openTicks, share, cr.outsideBox, cr.bigSteps, cr.modeChanges);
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
