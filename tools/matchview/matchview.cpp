// matchview: a match seen from above, for judging by eye how the simulation
// plays.
//
//   matchview --seed N [--half MINUTES]
//       simulates the match and shows it live in the game window
//   matchview --journal FILE [--from TICK]
//       plays a journal written by "matchsim --journal FILE" in the window
//   matchview --journal FILE --frames DIR [--every K]
//       writes every K-th tick (default 30) as DIR/tick_NNNNNN.tga, headless
//   matchview (--journal FILE | --seed N [--half MINUTES]) --sheet FILE
//       writes one TGA image of 16 small frames spread over the match
//
// Keys of the window: space pause, . step one tick (back with ,), + and -
// faster and slower, 0 real speed, 1..8 toggle the layers (pitch, players,
// numbers, ball, path, marks, referee, strip), Esc quit. A journal's
// playback also steps with the arrow keys.
#include "tools/matchview/view.h"

#include "host/host_file.h"
#include "host/host_input.h"
#include "host/host_sys.h"
#include "host/host_time.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/thread.h"
#include "mosk/pc/timer.h"
#include "mosk/pc/capture.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/key.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/window.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/session.h"
#include "tools/matchsim/journal_capture.h"
#include "tools/matchsim/matchrun.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

enum { STATUS_OK = 0, STATUS_FAILED = 1, STATUS_USAGE = 2 };

// Speeds as game ticks a second: real speed is 30.
const int kSpeeds[] = {3, 7, 15, 30, 60, 120, 240, 600};
constexpr int kRealSpeed = 3;

struct ViewerState {
  Journal journal;       // the journal shown, or the frames of the live match so far
  bool live = false;
  bool windowOpen = false;
  bool quit = false;
  bool paused = false;
  int speed = kRealSpeed;
  uint32_t layers = VIEW_ALL;
  size_t shown = 0;
  uint64_t nextFrameMs = 0;
  uint64_t lastPresentMs = 0;
  const char *sheet = nullptr;
};

ViewerState vw;

void usage()
{
  std::fprintf(stderr,
               "usage: matchview --seed N [--half MINUTES] [--sheet FILE]\n"
               "       matchview --journal FILE [--camera FILE] [--from TICK] [--frames DIR [--every K]] [--sheet FILE]\n");
}

bool parseCount(const char *text, uint64_t max, uint64_t *out)
{
  if (!text || !*text || text[0] == '-')
    return false;
  char *end;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (*end || errno || v > max)
    return false;
  *out = v;
  return true;
}

bool openWindow()
{
  if (HOST_headless()) {
    std::fprintf(stderr, "matchview: no display (headless); use --frames DIR or --sheet FILE\n");
    return false;
  }
  // The match session may have opened the match's own display: the view
  // takes the true-colour driver at its own size instead.
  if (GRAPH_getmode())
    GRAPH_closedisplay(0);
  {
    // The drivers live in the install tree: the folder TAVO2000_DATA names,
    // else the one beside the tools folder.
    const char *env = std::getenv("TAVO2000_DATA");
    const std::string folder = env && *env ? std::string(env) : std::string(HOST_installdir()) + "/../game";
    PLOXEN_setfolder(folder.c_str());
    if (!PLOXEN_open("plxrasterd")) {
      std::fprintf(stderr, "matchview: the rasterizer driver cannot be opened in %s\n", folder.c_str());
      return false;
    }
  }
  GRAPH_settings.flags &= ~1;
  if (GRAPH_setdisplay(VIEW_WIDTH, VIEW_HEIGHT, 32, 2, 0) != 1) {
    std::fprintf(stderr, "matchview: the game window cannot be opened at %dx%d\n", VIEW_WIDTH, VIEW_HEIGHT);
    return false;
  }
  KEY_init();
  vw.windowOpen = true;
  return true;
}

void present()
{
  if (!WINDOW_hidden())
    return;
  char speed[48];
  std::snprintf(speed, sizeof speed, "%s%d TICKS/S", vw.paused ? "PAUSED " : "", kSpeeds[vw.speed]);
  VIEW_drawFrame(vw.journal, vw.shown, vw.layers, speed);
  WINDOW_flip();
}

// One key of the window. Returns how many ticks to move (negative back).
int handleKey(int key)
{
  if (key >= '1' && key <= '8') {
    vw.layers ^= 1u << (key - '1');
    return 0;
  }
  switch (key) {
  case 27: vw.quit = true; break;
  case ' ': vw.paused = !vw.paused; break;
  case '+': case '=': vw.speed = vw.speed + 1 < int(std::size(kSpeeds)) ? vw.speed + 1 : vw.speed; break;
  case '-': vw.speed = vw.speed > 0 ? vw.speed - 1 : 0; break;
  case '0': vw.speed = kRealSpeed; break;
  case '.': case 0x4D00: vw.paused = true; return 1;
  case ',': case 0x4B00: vw.paused = true; return -1;
  default: break;
  }
  return 0;
}

// Shows frames until the view may move on by one tick; false to quit.
// Paused, the keys step through the frames recorded so far; a step past
// the last asks the caller for the next tick.
bool waitForNextTick()
{
  for (;;) {
    GRAPH_pump();
    if (HOST_inputquit())
      vw.quit = true;
    int step = 0;
    bool changed = false;
    for (int key; (key = GRAPH_getkey()) != 0; changed = true)
      step += handleKey(key);
    if (vw.quit)
      return false;
    if (step < 0) {
      vw.shown = size_t(-step) > vw.shown ? 0 : vw.shown - size_t(-step);
      step = 0;
      changed = true;
    }
    if (step > 0) {
      if (vw.shown + 1 < vw.journal.frames.size()) {
        vw.shown++;
        changed = true;
      } else {
        present();
        return true;
      }
    }
    const uint64_t now = HOST_tickms();
    if (!vw.paused && now >= vw.nextFrameMs) {
      vw.nextFrameMs = (vw.nextFrameMs && now - vw.nextFrameMs < 250 ? vw.nextFrameMs : now) +
                       uint64_t(1000 / kSpeeds[vw.speed]);
      if (vw.shown + 1 < vw.journal.frames.size()) {
        vw.shown++;
        changed = true;
      } else {
        present();
        return true;
      }
    }
    // Fast speeds skip pictures rather than slow the match down.
    if ((changed && (vw.paused || now >= vw.lastPresentMs + 15)) || now >= vw.lastPresentMs + 100) {
      present();
      vw.lastPresentMs = now;
    }
    HOST_sleepms(vw.paused ? 10 : 2);
  }
}

// After each tick of the live match: its frame, then the window.
void observeTick()
{
  Journal &j = vw.journal;
  if (j.frames.empty()) {
    JournalCapture_fillTeams(&j.header);
    JournalCapture_listen();
    if (!VIEW_init()) {
      std::fprintf(stderr, "matchview: the built-in font cannot be made\n");
      vw.quit = true;
      Match_setExitCode(EXIT_QUIT);
      return;
    }
  }
  j.frames.emplace_back();
  JournalCapture_frame(0, &j.frames.back());
  if (vw.sheet || vw.quit)
    return;
  if (!vw.windowOpen) {
    if (!openWindow()) {
      vw.quit = true;
      Match_setExitCode(EXIT_QUIT);
      return;
    }
  }
  VIEW_prepare(j);
  if (vw.shown + 2 == j.frames.size())
    vw.shown++;
  if (!waitForNextTick())
    Match_setExitCode(EXIT_QUIT);
}

bool saveWindow(const char *path)
{
  if (GRAPH_capture(GRAPH_CAPTURE_SAVE, path) <= 0) {
    std::fprintf(stderr, "matchview: cannot write %s\n", path);
    return false;
  }
  return true;
}

int writeFrames(const char *dir, uint64_t every)
{
  if (std::strlen(dir) > 1000) {
    std::fprintf(stderr, "matchview: the frames folder's name is too long\n");
    return STATUS_USAGE;
  }
  struct stat st;
  if (stat(dir, &st) != 0 && mkdir(dir, 0777) != 0) {
    std::fprintf(stderr, "matchview: cannot make the folder %s\n", dir);
    return STATUS_FAILED;
  }
  Window *w = WINDOW_new(VIEW_WIDTH, VIEW_HEIGHT, 32, 0);
  if (!w)
    return STATUS_FAILED;
  WINDOW_set(w);
  int written = 0;
  for (size_t i = 0; i < vw.journal.frames.size(); i++) {
    const uint32_t tick = vw.journal.frames[i].tick;
    if (tick % every)
      continue;
    VIEW_drawFrame(vw.journal, i, vw.layers, nullptr);
    char path[1100];
    std::snprintf(path, sizeof path, "%s/tick_%06u.tga", dir, tick);
    if (!saveWindow(path)) {
      WINDOW_destroy(w);
      return STATUS_FAILED;
    }
    written++;
  }
  WINDOW_destroy(w);
  std::printf("matchview: %d frames in %s\n", written, dir);
  return STATUS_OK;
}

int writeSheet(const char *path)
{
  Window *w = WINDOW_new(VIEW_WIDTH, VIEW_HEIGHT, 32, 0);
  if (!w)
    return STATUS_FAILED;
  WINDOW_set(w);
  VIEW_prepare(vw.journal);
  VIEW_drawSheet(vw.journal, w);
  const bool ok = saveWindow(path);
  WINDOW_destroy(w);
  return ok ? STATUS_OK : STATUS_FAILED;
}

// The journal's playback in the window.
int playJournal(uint64_t from)
{
  for (size_t i = 0; i < vw.journal.frames.size(); i++)
    if (vw.journal.frames[i].tick >= from) {
      vw.shown = i;
      break;
    }
  if (!openWindow())
    return STATUS_USAGE;
  while (waitForNextTick()) {
    // At the last frame: hold it until a key moves back or quits.
    vw.paused = true;
  }
  GRAPH_closedisplay(1);
  return STATUS_OK;
}

} // namespace

int main(int argc, char **argv)
{
  // Paths on the command line are the caller's, not the install folder's.
  HOST_startargs(argc, argv, "--journal --frames --sheet --camera", 0);
  const char *journal = nullptr, *frames = nullptr, *seedText = nullptr, *halfText = nullptr, *cameraFile = nullptr;
  std::vector<ViewCamera> cameraPath;
  uint64_t every = 30, from = 0, seed = 0, half = 0;
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i], *v = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = v != nullptr;
    if (!std::strcmp(a, "--journal"))
      journal = v;
    else if (!std::strcmp(a, "--frames"))
      frames = v;
    else if (!std::strcmp(a, "--camera"))
      cameraFile = v;
    else if (!std::strcmp(a, "--sheet"))
      vw.sheet = v;
    else if (!std::strcmp(a, "--every"))
      ok = parseCount(v, 1000000, &every) && every > 0;
    else if (!std::strcmp(a, "--from"))
      ok = parseCount(v, 0xFFFFFFFFu, &from);
    else if (!std::strcmp(a, "--seed"))
      ok = parseCount(seedText = v, 0xFFFFFFFFu, &seed);
    else if (!std::strcmp(a, "--half"))
      ok = parseCount(halfText = v, 120, &half) && half > 0;
    else
      ok = false;
    if (!ok) {
      std::fprintf(stderr, "matchview: bad argument %s%s%s\n", a, v ? " " : "", v ? v : "");
      usage();
      return STATUS_USAGE;
    }
    i++;
  }
  if (!journal == !seedText || (frames && !journal) || (cameraFile && !journal)) {
    usage();
    return STATUS_USAGE;
  }
  int status = STATUS_OK;
  if (journal) {
    // The library's start as the simulator makes it (a live match's run
    // makes its own).
    SYS_installabort();
    PRINT_init();
    THREAD_init(0);
    MEM_initdefault();
    FILESYS_init(0, 0, 0);
    TIMER_init(0);
    std::string error;
    if (!Journal_load(journal, &vw.journal, &error)) {
      std::fprintf(stderr, "matchview: %s\n", error.c_str());
      return STATUS_USAGE;
    }
    if (!VIEW_init()) {
      std::fprintf(stderr, "matchview: the built-in font cannot be made\n");
      return STATUS_FAILED;
    }
    if (cameraFile) {
      if (!VIEW_readCameraPath(cameraFile, &cameraPath, &error)) {
        std::fprintf(stderr, "matchview: %s\n", error.c_str());
        return STATUS_USAGE;
      }
      VIEW_setCameraPath(&cameraPath);
    }
    VIEW_prepare(vw.journal);
    if (frames)
      status = writeFrames(frames, every);
    if (status == STATUS_OK && vw.sheet)
      status = writeSheet(vw.sheet);
    if (!frames && !vw.sheet)
      status = playJournal(from);
  } else {
    // The simulator's own run, one frame kept after each tick.
    vw.live = true;
    std::vector<std::string> args = {"matchsim", "--seed", seedText};
    if (halfText) {
      args.push_back("--half");
      args.push_back(halfText);
    }
    std::vector<char *> av;
    for (std::string &s : args)
      av.push_back(s.data());
    matchRunObserveTicks(observeTick);
    const int run = matchRun(int(av.size()), av.data());
    if (vw.sheet)
      status = run == 0 ? writeSheet(vw.sheet) : STATUS_FAILED;
    else if (vw.windowOpen)
      GRAPH_closedisplay(1);
    if (!vw.sheet && !vw.windowOpen)
      status = STATUS_USAGE;
  }
  VIEW_close();
  return status;
}
