// matchshot: chosen frames of a headless match drawn by the match renderer.
//
//   matchshot --seed N [--home A --away B] [--half M] --driver raster|soft
//             --size WxH --frames LIST --out DIR [--camera x,y,z,yaw,pitch,fov]
//             [--weather clear|rain|snow] [--night] [--no-players] [--no-overlays]
//             [--stop] [--stadium 0-16] [--light day|sunset|night] [--after-net N]
//             [--switches BITS]
//
// --stadium and --light replace the venue's stadium number and the light of
// the match set-up (a match played into sunset fades from day to night);
// --after-net also writes the Nth frame after each ball in a net (event 60).
// --switches sets the presentation's switches as matchsim's does (0x10 goal
// replays, 0x20 all scenes: the walk-out, the breaks, full time).
// The real match session runs headless (SDL's dummy video driver, the
// library timer on manual ticks) through the install tree's rasterizer
// driver (plxrasterd, the hardware path at 32 bits) or software driver
// (plxsoftd, 8 bits), to the end of the match. The frames of LIST (1-based
// numbers of drawn frames, comma-separated) are written through the render
// manager's screenshot as DIR/frame_NNNNNN.tga, and for each one a line
// gives the tick, the camera, the objects queued, the triangles and quads
// sent and the time spent in each step of the frame, and a second line the
// information box and the overlay panels open. --camera holds the
// camera at a point (pitch units) with yaw, pitch and half field of view
// in degrees, as the camera system counts them (a negative pitch looks
// down). --weather holds the sky of the whole match, --night plays it under
// floodlights (else by day, kick-off at 15:00), --no-players hides the
// players, --no-overlays the information boxes and overlay panels, --stop
// ends the run once the last frame of LIST is written and --marks adds a
// line of where the markings and the grass cell columns land on the screen. The software path opens 512x384, 640x480, 800x600 or
// 1024x768 (the sizes of its resolution option).
//
// Exit status: 0 when the match has played to its end with every frame of
// LIST written, 2 on a bad argument, missing data or a display that does not
// open, 3 on a missing or damaged render file (named), 4 when the match did
// not end or a frame of LIST was not written.
#include "host/host_file.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/font.h"
#include "mosk/pc/fontsys.h"
#include "mosk/pc/fonttex.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/thread.h"
#include "mosk/pc/timer.h"
#include "pc/source/match/event.h"
#include "pc/source/data/weather.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/fecontrl.h"
#include "pc/source/comm/mply.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/weather.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/session.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/match/team.h"
#include "pc/source/players/control.h"
#include "pc/source/players/player.h"
#include "pc/source/present/camera.h"
#include "pc/source/rm/rmmanager.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/shell/display.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/inputq.h"
#include "pc/source/shell/mainprog.h"
#include "pc/source/shell/reslist.h"
#include "pc/source/shell/system.h"
#include "pc/source/shell/text.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dxform.h"
#include "tools/matchsim/dbteams.h"

#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

enum { STATUS_DONE = 0, STATUS_USAGE = 2, STATUS_INCOMPLETE = 4 };

struct Options {
  uint64_t seed = 7;
  int home = 0, away = 0;
  int half = 45;
  bool soft = false;
  int width = 800, height = 600;
  std::set<int> frames;
  std::string out;
  bool camera = false;
  double cam[6] = {};
  int weather = -1; // SKY_* of the whole match, -1 as the match has it
  bool night = false;
  bool noPlayers = false;
  bool noOverlays = false;
  bool stop = false;
  bool marks = false;
  int stadium = -1; // the venue's stadium number, else the set-up's
  int light = -1;   // 0 day, 1 into sunset, 2 night, else the set-up's
  int netFrames = 0; // also write the frame this many after each ball in a net
  int season = -1;   // the conditions' season 0..70 (the pitch's wear), else the set-up's
  bool human = false; // an idle pad on controller slot 0 steers a player of team 0
  bool arrow = false; // a set-play aim held all match: direction, spread, elevation, power (0..200 %)
  int aim[4] = {};
  uint32_t switches = 0; // the presentation's switches (0x10 goal replays, 0x20 all scenes)
};
Options op;

struct Run {
  int frame = 0;
  int written = 0;
  T3D_DrawCounts lastCounts{};
  uint64_t lastTimes[RT_STEPS] = {};
  bool failed = false;
};
Run run;

__attribute__((format(printf, 1, 2))) int reportAndContinue(const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  std::vfprintf(stderr, format, ap);
  va_end(ap);
  return 0;
}

void usage()
{
  std::fprintf(stderr, "usage: matchshot --seed N [--home A --away B] [--half M] --driver raster|soft --size WxH\n"
                       "                 --frames LIST --out DIR [--camera x,y,z,yaw,pitch,fov]\n"
                       "                 [--weather clear|rain|snow] [--night] [--no-players] [--no-overlays]\n"
                       "                 [--stop] [--marks] [--stadium 0-16] [--light day|sunset|night] [--after-net N]\n"
                       "                 [--season 0-70] [--arrow direction,spread,elevation,power] [--switches BITS] [--human]\n");
}

bool parseInt(const char *text, long lo, long hi, long *out)
{
  if (!text || !*text)
    return false;
  char *end;
  const long v = std::strtol(text, &end, 10);
  if (*end || v < lo || v > hi)
    return false;
  *out = v;
  return true;
}

bool parseFrames(const char *text)
{
  std::string s = text ? text : "";
  size_t at = 0;
  while (at <= s.size()) {
    const size_t comma = s.find(',', at);
    const std::string item = s.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    long v;
    if (!parseInt(item.c_str(), 1, 100000000, &v))
      return false;
    op.frames.insert(int(v));
    if (comma == std::string::npos)
      break;
    at = comma + 1;
  }
  return !op.frames.empty();
}

bool parseCamera(const char *text)
{
  if (!text)
    return false;
  char tail = 0;
  double *c = op.cam;
  if (std::sscanf(text, "%lf,%lf,%lf,%lf,%lf,%lf%c", &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &tail) != 6)
    return false;
  for (int i = 0; i < 3; i++)
    if (!(std::fabs(c[i]) <= 30000))
      return false;
  return std::fabs(c[3]) <= 360 && std::fabs(c[4]) <= 90 && c[5] > 0 && c[5] < 90;
}

int parse(int argc, char **argv)
{
  bool driver = false, size = false;
  for (int i = 1; i < argc; i++) {
    const std::string k = argv[i];
    const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
    long n;
    char *tail = nullptr;
    if (k == "--seed" && parseInt(v, 0, 0x7FFFFFFF, &n)) {
      op.seed = uint64_t(n);
    } else if (k == "--home" && parseInt(v, 1, 65535, &n)) {
      op.home = int(n);
    } else if (k == "--away" && parseInt(v, 1, 65535, &n)) {
      op.away = int(n);
    } else if (k == "--half" && parseInt(v, 1, 45, &n)) {
      op.half = int(n);
    } else if (k == "--driver" && v && (std::string(v) == "raster" || std::string(v) == "soft")) {
      op.soft = std::string(v) == "soft";
      driver = true;
    } else if (k == "--size" && v && SYSparseResolution(v, &op.width, &op.height)) {
      size = true;
    } else if (k == "--frames" && parseFrames(v)) {
    } else if (k == "--out" && v && *v) {
      // The screenshot goes through the game's own paths: a folder relative
      // to where the tool was started is made whole first.
      op.out = std::filesystem::absolute(v).string();
    } else if (k == "--camera" && parseCamera(v)) {
      op.camera = true;
    } else if (k == "--weather" && v && (!std::strcmp(v, "clear") || !std::strcmp(v, "rain") || !std::strcmp(v, "snow"))) {
      op.weather = !std::strcmp(v, "clear") ? SKY_CLEAR : !std::strcmp(v, "rain") ? SKY_RAIN : SKY_SNOW;
    } else if (k == "--no-overlays") {
      op.noOverlays = true;
      continue;
    } else if (k == "--night" || k == "--no-players" || k == "--stop" || k == "--marks") {
      (k == "--night" ? op.night : k == "--stop" ? op.stop : k == "--marks" ? op.marks : op.noPlayers) = true;
      continue;
    } else if (k == "--after-net" && parseInt(v, 1, 1000, &n)) {
      op.netFrames = int(n);
    } else if (k == "--switches" && v && *v && (n = std::strtol(v, &tail, 0), !*tail) && n >= 0 &&
               (n & ~0x31l) == 0) {
      op.switches = uint32_t(n);
    } else if (k == "--stadium" && parseInt(v, 0, 16, &n)) {
      op.stadium = int(n);
    } else if (k == "--season" && parseInt(v, 0, 70, &n)) {
      op.season = int(n);
    } else if (k == "--human") {
      op.human = true;
      continue;
    } else if (k == "--arrow" && v &&
               std::sscanf(v, "%d,%d,%d,%d", &op.aim[0], &op.aim[1], &op.aim[2], &op.aim[3]) == 4 &&
               std::abs(op.aim[0]) <= 4096 && std::abs(op.aim[1]) <= 1024 && std::abs(op.aim[2]) <= 256 &&
               op.aim[3] >= 0 && op.aim[3] <= 200) {
      op.arrow = true;
    } else if (k == "--light" && v && (std::string(v) == "day" || std::string(v) == "sunset" || std::string(v) == "night")) {
      op.light = std::string(v) == "day" ? 0 : std::string(v) == "sunset" ? 1 : 2;
    } else {
      std::fprintf(stderr, "matchshot: bad or missing value for %s\n", k.c_str());
      usage();
      return STATUS_USAGE;
    }
    i++;
  }
  if (!driver || !size || op.frames.empty() || op.out.empty()) {
    std::fprintf(stderr, "matchshot: --driver, --size, --frames and --out are needed\n");
    usage();
    return STATUS_USAGE;
  }
  if ((op.home == 0) != (op.away == 0) || (op.home && op.home == op.away)) {
    std::fprintf(stderr, "matchshot: --home and --away go together and name two teams\n");
    return STATUS_USAGE;
  }
  return STATUS_DONE;
}

// The software path's sizes are its resolution option's: the option's index.
int softResolution(int w, int h)
{
  static const int sizes[4][2] = {{512, 384}, {640, 480}, {800, 600}, {1024, 768}};
  for (int i = 0; i < 4; i++)
    if (sizes[i][0] == w && sizes[i][1] == h)
      return i;
  return -1;
}

// Each tick: the held camera, when asked for, replaces the camera system's.
// The idle pad of --human: no button held, the stick centred.
void idlePadReader(int, uint8_t *state)
{
  state[14] = state[15] = 0;
  state[16] = 1;
}

void onTick()
{
  if (op.human) {
    const ControlState *s = Control_slot(0);
    if (!(s->player && s->player->control == s && Team_get(0)->humanCount > 0))
      FECONTRL_assignMatchControllers(Match_attachController);
  }
  if (op.noPlayers)
    Render_setOption(1, 0);
  if (!op.camera)
    return;
  CamSystem &c = *Camera_state();
  c.posX = int32_t(std::lround(op.cam[0]));
  c.posY = int32_t(std::lround(op.cam[1]));
  c.posZ = int32_t(std::lround(op.cam[2]));
  const auto turn = [](double degrees) { return uint16_t(int32_t(std::lround(degrees / 360.0 * 65536.0))); };
  c.yaw = turn(op.cam[3]);
  c.pitch = turn(op.cam[4]);
  c.fov = int32_t(std::lround(op.cam[5] / 360.0 * 65536.0));
}

// The ball in a net (event 60) is named with the frame it falls in.
void onBallInNet(int, const void *)
{
  std::printf("event 60 before frame %d\n", run.frame + 1);
  if (op.netFrames)
    op.frames.insert(run.frame + op.netFrames);
}

void onFrame()
{
  run.frame++;
  const T3D_DrawCounts &counts = T3D_drawCounts();
  const uint64_t *times = Render_stepTimes();
  if (op.frames.count(run.frame)) {
    const char *shot = Render_screenshot(op.out.c_str());
    char name[600];
    std::snprintf(name, sizeof name, "%s/frame_%06d.tga", op.out.c_str(), run.frame);
    if (!shot[0] || std::rename(shot, name) != 0) {
      std::fprintf(stderr, "matchshot: frame %d could not be written in %s\n", run.frame, op.out.c_str());
      run.failed = true;
    } else {
      run.written++;
    }
    const MatchRenderState &b = *Render_state();
    // Where the ball's centre lands on the screen, through the frame's camera.
    float ball[3];
    T3D_projectPoint(b.ball, ball);
    std::printf("frame %d tick %" PRIu64 " camera %.0f,%.0f,%.0f yaw %.3f pitch %.3f fov %.3f ball %.0f,%.0f queued %d "
                "triangles %ld quads %ld file %s\n",
                run.frame, uint64_t(Match_ticksRun()), double(b.camera[0]), double(b.camera[1]), double(b.camera[2]),
                double(b.cameraYaw), double(b.cameraPitch), double(b.cameraFov), double(ball[0]), double(ball[1]),
                Render_lastQueued(), counts.triangles - run.lastCounts.triangles, counts.quads - run.lastCounts.quads,
                name);
    // The information box and the overlay panels on the screen.
    std::string shown;
    for (int i = 0; i < PANEL_COUNT; i++)
      if (Panel_get(i)->panel) {
        char id[5] = {};
        std::memcpy(id, &Panel_get(i)->id, 4);
        shown += std::string(shown.empty() ? "" : ",") + id;
      }
    std::printf("  box %s panels %s\n", InfoBox_openCount() ? InfoBox_openName() : "none",
                shown.empty() ? "none" : shown.c_str());
    if (op.marks) {
      // Where the markings and the grass cells land on the screen: the
      // centre spot, a point of the halfway line, the centre circle's two
      // points on the long axis, the penalty spots, then the middle of each
      // of the 15 cell columns a quarter of the width in from the line at
      // negative x.
      const RenderPitchSizes &ps = b.pitch;
      std::vector<std::array<float, 3>> pts = {{0, 0, 0},
                                               {ps.width / 4, 0, 0},
                                               {0, 0, ps.centreCircleRadius},
                                               {0, 0, -ps.centreCircleRadius},
                                               {ps.penaltySpot[0][0], 0, ps.penaltySpot[0][2]},
                                               {ps.penaltySpot[1][0], 0, ps.penaltySpot[1][2]}};
      const float nearX = -ps.width / 4;
      for (int c = 0; c < 15; c++)
        pts.push_back({nearX, 0, -4064.0f + (float(c) + 0.5f) * 8128.0f / 15.0f});
      std::printf("  marks");
      for (const auto &q : pts) {
        float o[3];
        T3D_projectPoint(q.data(), o);
        std::printf(" %.0f,%.0f", double(o[0]), double(o[1]));
      }
      std::printf("\n");
    }
    std::printf("  ms");
    for (int s = 0; s < RT_STEPS; s++)
      std::printf(" %s %.3f", Render_stepName(s), double(times[s] - run.lastTimes[s]) / 1e6);
    std::printf("\n");
    std::fflush(stdout);
    if (op.stop && run.frame == *op.frames.rbegin() && !run.failed) {
      std::printf("frames %d written %d stopped\n", run.frame, run.written);
      std::fflush(stdout);
      std::_Exit(STATUS_DONE);
    }
  }
  run.lastCounts = counts;
  std::memcpy(run.lastTimes, times, sizeof run.lastTimes);
}

// About one game tick a frame: a frame for every tick the match runs.
void advanceTimer() { TIMER_advance(4); }

bool openDisplay(const std::string &root)
{
  const char *driver = op.soft ? "plxsoftd" : "plxrasterd";
  PLOXEN_setfolder(root.c_str());
  if (!PLOXEN_open(driver)) {
    std::fprintf(stderr, "matchshot: the driver %s cannot be opened in %s\n", driver, root.c_str());
    return false;
  }
  GRAPH_settings.flags &= ~1;
  T3D_openEngine();
  // Both display modes are the asked one: the session's switch to the match
  // mode keeps the display the front-end mode opened.
  SYSsetSoftwareDriver(op.soft);
  const DisplayMode m{op.width, op.height, op.soft ? 8 : 32, 2, op.soft ? 0 : 16};
  SYSsetMode(0, m);
  SYSsetMode(1, m);
  FEOPTinit();
  FEOptions *o = FEOPTcurrent();
  if (op.soft)
    FEOPTset(o, FEO_RESOLUTION, uint32_t(softResolution(op.width, op.height)));
  FEOPTset(o, FEO_SCREENSIZE, 10);
  SYSsetDisplayMode(0);
  if (!T3D_isDisplayOpen() || T3D_screenWidth() != op.width || T3D_screenHeight() != op.height) {
    std::fprintf(stderr, "matchshot: the %s display cannot be opened at %dx%d\n", driver, op.width, op.height);
    return false;
  }
  return true;
}

} // namespace

int main(int argc, char **argv)
{
  if (const int bad = parse(argc, argv))
    return bad;
  if (op.soft && softResolution(op.width, op.height) < 0) {
    std::fprintf(stderr, "matchshot: the software path opens 512x384, 640x480, 800x600 or 1024x768\n");
    return STATUS_USAGE;
  }
  struct stat st;
  if (stat(op.out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "matchshot: %s is not a folder\n", op.out.c_str());
    return STATUS_USAGE;
  }
  // Headless: SDL's dummy video driver, no window shown.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("TAVO2000_HEADLESS", "1", 0);

  // the game's library start: texts are drawn through dynamic textures
  FONT_setdriver(&FONT_dtexdriver);
  SYS_installabort();
  SYS_errorhook = reportAndContinue;
  PRINT_init();
  THREAD_init(0);
  MEM_initdefault();
  FILESYS_init(0, 0, 0);
  FONT_initsystem();
  const std::string root = HOST_tooldataroot();
  if (!HOST_setcurrentdir(root.c_str())) {
    std::fprintf(stderr, "matchshot: no game data: cannot enter %s (build the data, or set TAVO2000_DATA)\n",
                 root.c_str());
    return STATUS_USAGE;
  }
  SYSinitPaths();
  // The match writes its composed faces into the saves folder, as the program does.
  MAINmakeSaveDirs();
  // the layouts of the boxes and panels, as the game's start registers them
  // (without them no box or panel is built)
  if (!op.noOverlays)
    MAINregisterLayouts();
  RESLISTinstallMatchFiles();
  char missing[SYS_PATHMAX];
  if (!RESLISTmatchFilesPresent(missing, sizeof missing)) {
    std::fprintf(stderr, "matchshot: no game data: %s is missing in %s\n", missing, root.c_str());
    return STATUS_USAGE;
  }
  TIMER_setcallingthread(true);
  TIMER_init(0);
  MPLYinit();
  MPLYcommand(MPLY_OPEN, nullptr, 0);
  COMMcommand(COMM_OPEN, nullptr, 0);
  INPUTQinit();
  if (!openDisplay(root))
    return STATUS_USAGE;

  MatchSettings &s = *Match_settings();
  s.matchKind = 0;
  s.halfLength = op.half;
  s.gameSpeed = 1;
  s.staminaOn = 1;
  s.refereeStrictness = 50;
  s.optionBits |= 3u | 4u | op.switches;
  std::vector<std::string> teamLines;
  if (op.home) {
    if (!DBTEAMS_use(op.home, op.away, uint32_t(op.seed), &teamLines)) {
      for (const std::string &l : teamLines)
        std::fprintf(stderr, "%s\n", l.c_str());
      return STATUS_USAGE;
    }
  } else if (!DBTEAMS_useDefault()) {
    std::fprintf(stderr, "matchshot: the football database of the game data cannot be loaded\n");
    return STATUS_USAGE;
  }
  if (op.stadium >= 0)
    WEATHERconditions()->stadiumCode = uint8_t(op.stadium);
  if (op.light >= 0)
    s.lightPhase = op.light;
  if (op.season >= 0)
    WEATHERconditions()->season = uint8_t(op.season);
  if (op.arrow)
    Render_setArrowSource([](SetPlayArrowAim *a) {
      *a = {1, op.aim[0], op.aim[1], op.aim[2], op.aim[3] * 65536 / 100};
      return true;
    });
  FETMglobals()->gameMode = 0;
  s.matchKind = 0;
  COMMseedSharedRandom(uint32_t(op.seed));
  if (op.weather >= 0 || op.night) {
    // The conditions of a match at 15:00 with sunset at 20:00, or at 20:45
    // after a sunset at 18:00.
    MatchConditions &c = *WEATHERconditions();
    c.kickOff = int16_t(op.night ? 525 : 180);
    c.sunsetTime = int16_t(op.night ? 360 : 480);
    c.sunsetOffset = WEATHER_NO_SUNSET;
    const int sky = op.weather >= 0 ? op.weather : SKY_CLEAR;
    c.weatherKind = uint8_t(sky);
    for (int i = 0; i < WEATHER_INTERVALS; i++) {
      c.skyStates[i] = uint8_t(sky);
      c.skyIntensity[i] = uint8_t(sky == SKY_CLEAR ? 10 : 70);
    }
    s.weatherKind = sky;
    s.lightPhase = WEATHERgetLightPhase();
  }
  Match_setResourceLoading(true);
  Match_setIdleHook(advanceTimer);
  Match_setTickHook(onTick);
  Render_setFrameHook(onFrame);
  if (op.human) {
    MPLYaddInputDevice(MPLY_CLASS_JOYSTICK, 8, 0, idlePadReader);
    FECONTRL_setPadSide(0, 0);
  }

  std::printf("matchshot seed=%" PRIu64 " driver=%s size=%dx%d half=%d\n", op.seed, op.soft ? "soft" : "raster",
              op.width, op.height, op.half);
  for (const std::string &l : teamLines)
    std::printf("%s\n", l.c_str());
  // The match runs in the back end of the screen system, as the game's own
  // does: its information boxes and panels are back-end display objects
  // (made in the front end, the first of them would open the front end's
  // texture tables over the match renderer's).
  TEXTopen(0, TEXT_MATCH);
  Match_openSession();
  FESYSopen(1);
  Event_subscribe(EV_BALL_GOAL_ZONE, 28, onBallInNet);
  const int quit = Match_runSession();
  FESYSclose();
  Match_closeSession();
  TEXTclose();
  const MatchClock &c = *Match_clock();
  const bool ended = (c.clockFlags & CLOCK_PERIOD_OVER) && !quit;
  std::printf("frames %d written %d ticks %" PRIu64 " result %s\n", run.frame, run.written,
              uint64_t(Match_ticksRun()), ended ? "complete" : "not played to its end");
  std::fflush(stdout);
  if (*op.frames.rbegin() > run.frame) {
    std::fprintf(stderr, "matchshot: the match drew %d frames; frames after it were not written\n", run.frame);
    run.failed = true;
  }
  return ended && !run.failed ? STATUS_DONE : STATUS_INCOMPLETE;
}
