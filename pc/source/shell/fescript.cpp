// Stand-in for the front-end screens: a script drives the exit state.
#include "pc/source/shell/fescript.h"

#include "host/host_input.h"
#include "host/host_sys.h"
#include "mosk/pc/capture.h"
#include "mosk/pc/timer.h"
#include "mosk/pc/window.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/session.h"
#include "pc/source/shell/fescriptlink.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/system.h"
#include "pc/source/shell/text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

struct ScriptState {
  bool read = false;
  bool none = false; // no script named
  std::vector<std::string> lines;
  size_t line = 0;
  int waitFrames = 0;
  int release = 0; // a key pressed last frame, released this one
  int pad = -1;     // the script's pad (a virtual standard pad), once attached
  int padRelease = -1; // a pad button pressed last frame, released this one
  int clickX = -1, clickY = -1; // a left button pressed there, released as a key is
  uint32_t pressTick = 0; // the timer's tick when that press began
  int pressFrames = 0;    // frames it has been held
  uint32_t missesAtGoto = 0; // TEXTmissCount at the last "goto"
  char matchScreen[8] = {}; // the pre-match screen a "match" line opened
  int matchFrames = 0;      // frames shown on it so far
  bool movie = false;       // a movie's frame: only waits and input lines run
  int untilFrames = 0;      // frames an "until screen" line has held
  std::string typing;       // a "type" line's characters still to press
  bool shiftRelease = false; // shift is let go with the typed key
  bool typedGap = false;     // a frame with no key between typed characters
};

ScriptState sc;

// A short press is held until the timer has moved on kPressTicks: the pads
// are sampled into an input record 30 times a second (every 3 1/3 ticks), so
// a press let go at the next frame could fall between two records and never
// reach the screens. Five ticks give one or two records, both before a held
// direction repeats (8 ticks). Without a running timer (no records either)
// or after kPressFrames frames the press ends at the next frame.
constexpr uint32_t kPressTicks = 5;
constexpr int kPressFrames = 60;

void startPress()
{
  sc.pressTick = TIMER_gettick();
  sc.pressFrames = 0;
}

bool pressHeld()
{
  return TIMER_rate.load() > 0 && TIMER_gettick() - sc.pressTick < kPressTicks && ++sc.pressFrames < kPressFrames;
}

struct KeyName {
  const char *name;
  int code;
};
// Keys by name (letters and digits are their own names).
const KeyName kKeys[] = {
    {"escape", HOST_KEY_ESCAPE}, {"return", HOST_KEY_RETURN}, {"enter", HOST_KEY_RETURN},
    {"space", HOST_KEY_SPACE},   {"tab", HOST_KEY_TAB},       {"backspace", HOST_KEY_BACK},
    {"up", HOST_KEY_UP},         {"down", HOST_KEY_DOWN},     {"left", HOST_KEY_LEFT},
    {"right", HOST_KEY_RIGHT},   {"lshift", HOST_KEY_LSHIFT}, {"rshift", HOST_KEY_RSHIFT},
    {"lctrl", HOST_KEY_LCONTROL}, {"f1", HOST_KEY_F1},        {"f10", HOST_KEY_F10},
    {"f11", HOST_KEY_F11},       {"f12", HOST_KEY_F12},
};
// Buttons of a standard pad by name, numbered as the host numbers them.
const KeyName kPadButtons[] = {
    {"a", 0},     {"b", 1},      {"x", 2},       {"y", 3},       {"back", 4},     {"start", 6},  {"ls", 7},
    {"rs", 8},    {"lb", 9},     {"rb", 10},     {"up", 11},     {"down", 12},    {"left", 13},  {"right", 14},
};

int padButton(const char *n)
{
  for (const KeyName &k : kPadButtons)
    if (std::strcmp(n, k.name) == 0)
      return k.code;
  return -1;
}

// Set-1 codes of the letter rows and the digits.
const char kRow1[] = "qwertyuiop", kRow2[] = "asdfghjkl", kRow3[] = "zxcvbnm";

int keycode(const std::string &n)
{
  for (const KeyName &k : kKeys)
    if (n == k.name)
      return k.code;
  if (n.size() == 2 && n[0] == 'f' && n[1] >= '1' && n[1] <= '9')
    return HOST_KEY_F1 + (n[1] - '1');
  if (n.size() != 1)
    return 0;
  const char c = n[0];
  if (c >= '1' && c <= '9')
    return HOST_KEY_1 + (c - '1');
  if (c == '0')
    return HOST_KEY_0;
  if (const char *p = std::strchr(kRow1, c); p && c)
    return HOST_KEY_Q + int(p - kRow1);
  if (const char *p = std::strchr(kRow2, c); p && c)
    return HOST_KEY_A + int(p - kRow2);
  if (const char *p = std::strchr(kRow3, c); p && c)
    return HOST_KEY_Z + int(p - kRow3);
  return 0;
}

void refuse(size_t line, const std::string &text, const char *why)
{
  std::fprintf(stderr, "TAVO2000_SCRIPT line %zu: %s: %s\n", line, why, text.c_str());
}

// Presses the next typed character that has a key (capitals with shift held)
// and holds it as "key NAME" holds its key; false when none is left.
bool typeNext()
{
  while (!sc.typing.empty()) {
    const char ch = sc.typing.front();
    sc.typing.erase(0, 1);
    const bool upper = ch >= 'A' && ch <= 'Z';
    const char lower = upper ? char(ch - 'A' + 'a') : ch;
    const int code = lower == ' ' ? int(HOST_KEY_SPACE) : keycode(std::string(1, lower));
    if (!code) {
      std::fprintf(stderr, "TAVO2000_SCRIPT: a character without its key: '%c'\n", ch);
      continue;
    }
    if (upper)
      HOST_injectkey(HOST_KEY_LSHIFT, true);
    HOST_injectkey(code, true);
    sc.release = code;
    sc.shiftRelease = upper;
    startPress();
    return true;
  }
  return false;
}

// A script is short: reading stops after 64 KiB or 1000 lines, blank lines
// and comments included, so a runaway file (a device that never ends, a file
// of blank lines) cannot hold the front end up.
constexpr size_t kScriptBytes = 65536;
constexpr size_t kScriptLines = 1000;

void readScript()
{
  sc.read = true;
  const char *path = HOST_getenv("TAVO2000_SCRIPT");
  if (!path || !*path) {
    sc.none = true;
    return;
  }
  // A script that cannot be read or holds a line that is no command ends the
  // program naming the file and line: a run it was to drive must not pass.
  const auto fatal = [&](const std::string &why) {
    const std::string text = std::string("TAVO2000_SCRIPT ") + path + ": " + why;
    SYSmessageBox(nullptr, text.c_str(), SYSBOX_OK, SYSEXIT_FATAL);
  };
  struct stat st;
  if (stat(path, &st) == 0 && S_ISDIR(st.st_mode))
    return fatal("is a folder");
  FILE *f = std::fopen(path, "rb");
  if (!f)
    return fatal(std::string("cannot be read: ") + std::strerror(errno));
  std::string data;
  char buf[4096];
  while (data.size() < kScriptBytes) {
    size_t n = std::fread(buf, 1, std::min(sizeof buf, kScriptBytes - data.size()), f);
    if (n == 0)
      break;
    data.append(buf, n);
  }
  std::fclose(f);
  size_t at = 0;
  bool wantsPad = false;
  for (size_t count = 0; count < kScriptLines && at < data.size(); count++) {
    size_t end = data.find('\n', at);
    if (end == std::string::npos)
      end = data.size();
    std::string s = data.substr(at, end - at);
    at = end + 1;
    s.resize(std::strlen(s.c_str())); // a NUL ends the line
    while (!s.empty() && (s.back() == '\r' || s.back() == ' '))
      s.pop_back();
    if (s.empty() || s[0] == '#')
      continue;
    const std::string where = "line " + std::to_string(count + 1) + " \"" + s.substr(0, 40) + "\"";
    const std::string full = s;
    if (s.rfind("if screen ", 0) == 0) {
      // "if screen ID[|ID...] COMMAND": the command runs only while one of
      // those screens shows (a drawn match's end menu asks once more).
      const size_t space = s.find(' ', 10);
      if (space == std::string::npos || space == 10 || space + 1 >= s.size())
        return fatal(where + ": if screen ID COMMAND");
      s = s.substr(space + 1);
    }
    if (s.rfind("wait ", 0) == 0) {
      const char *n = s.c_str() + 5;
      char *end = nullptr;
      errno = 0;
      const long frames = std::strtol(n, &end, 10);
      if (end == n || *end || errno || frames < 0)
        return fatal(where + ": wait takes a number of frames, 0 or more");
    } else if (s.rfind("key ", 0) == 0) {
      char name[32] = {}, how[8] = {}, extra[2] = {};
      const int n = std::sscanf(s.c_str() + 4, "%31s %7s %1s", name, how, extra);
      if (n < 1 || !keycode(name))
        return fatal(where + ": unknown key");
      if (n == 3 || (n == 2 && std::strcmp(how, "down") && std::strcmp(how, "up")))
        return fatal(where + ": key NAME [down|up]");
    } else if (s.rfind("pad ", 0) == 0) {
      char name[32] = {}, how[8] = {}, extra[2] = {};
      const int n = std::sscanf(s.c_str() + 4, "%31s %7s %1s", name, how, extra);
      if (n < 1 || padButton(name) < 0)
        return fatal(where + ": unknown pad button (a b x y back start ls rs lb rb up down left right)");
      if (n == 3 || (n == 2 && std::strcmp(how, "down") && std::strcmp(how, "up")))
        return fatal(where + ": pad BUTTON [down|up]");
    } else if (s.rfind("mouse ", 0) == 0) {
      int x = 0, y = 0;
      char how[8] = {};
      const int n = std::sscanf(s.c_str() + 6, "%d %d %7s", &x, &y, how);
      if (n < 2 || (n == 3 && std::strcmp(how, "click")))
        return fatal(where + ": mouse X Y [click]");
    } else if (s.rfind("type ", 0) == 0 || s.rfind("shot ", 0) == 0 || s.rfind("expect screen ", 0) == 0 ||
               s.rfind("until screen ", 0) == 0 || s.rfind("goto ", 0) == 0) {
      if (s.size() <= s.find(' ') + 1 || (s.rfind("expect screen ", 0) == 0 && s.size() <= 14) ||
          (s.rfind("until screen ", 0) == 0 && s.size() <= 13))
        return fatal(where + ": needs its argument");
    } else if (const char *why = nullptr; FESCRIPTLINKcheck(s.c_str(), &why)) {
      if (why)
        return fatal(where + ": " + why);
    } else if (s != "match" && s != "quit") {
      return fatal(where + ": not a command (wait N, match, quit, key, type, mouse, pad, shot, expect screen, goto, "
                           "serial, modem, host, join, start, sides, chat)");
    }
    wantsPad = wantsPad || s.rfind("pad ", 0) == 0;
    sc.lines.push_back(full);
  }
  // The script's pad is plugged in before the first frame, as a pad at
  // start-up is: the pad reader finds it with the others.
  if (wantsPad) {
    sc.pad = HOST_joyattachvirtualpad("TAVO2000_SCRIPT pad");
    if (sc.pad < 0)
      std::fprintf(stderr, "TAVO2000_SCRIPT: no pad could be attached\n");
  }
}

} // namespace

void FESCRIPTreset()
{
  if (sc.pad >= 0)
    HOST_joydetachvirtual(sc.pad);
  sc = ScriptState{};
}

int FESCRIPTpad() { return sc.pad; }

void FESCRIPTload()
{
  if (!sc.read)
    readScript();
}

namespace {

// The id of the screen shown, empty when none is.
std::string shownScreen()
{
  const FEscreen *screen = FESYSgetScreen();
  return screen ? std::string(screen->id, strnlen(screen->id, sizeof screen->id)) : "";
}

// Whether one of "ID|ID|..." shows.
bool screenShows(const std::string &ids)
{
  const std::string have = shownScreen();
  if (have.empty())
    return false;
  for (size_t from = 0; from <= ids.size();) {
    const size_t bar = std::min(ids.find('|', from), ids.size());
    if (ids.compare(from, bar - from, have) == 0)
      return true;
    from = bar + 1;
  }
  return false;
}

} // namespace

void FESCRIPTtick()
{
  // In a match the render manager's frame plays the script on.
  if (FESYSgetQuit())
    return;
  if (!sc.read)
    readScript();
  if ((sc.release || sc.padRelease >= 0 || sc.clickX >= 0) && pressHeld())
    return;
  if (sc.clickX >= 0) {
    HOST_injectmousebutton(0, false, sc.clickX, sc.clickY);
    sc.clickX = sc.clickY = -1;
  }
  if (sc.release) {
    HOST_injectkey(sc.release, false);
    sc.release = 0;
    if (sc.shiftRelease)
      HOST_injectkey(HOST_KEY_LSHIFT, false);
    sc.shiftRelease = false;
    // the next typed character goes down a frame after this one went up
    if (!sc.typing.empty()) {
      sc.typedGap = true;
      return;
    }
  }
  if (sc.typedGap) {
    sc.typedGap = false;
    if (typeNext())
      return;
  }
  if (sc.padRelease >= 0) {
    HOST_joysetvirtualbutton(sc.pad, sc.padRelease, false);
    sc.padRelease = -1;
  }
  if (sc.waitFrames > 0) {
    sc.waitFrames--;
    return;
  }
  if (sc.movie && sc.none)
    return;
  if (sc.matchScreen[0] && !sc.movie) {
    // Held on the pre-match screen until its match starts; a front end
    // showing another screen has played it.
    const FEscreen *screen = FESYSgetScreen();
    if (screen && strncasecmp(screen->id, sc.matchScreen, 4) == 0) {
      if (++sc.matchFrames < 100)
        return;
      char text[160];
      std::snprintf(text, sizeof text, "TAVO2000_SCRIPT: the match did not start from %s", sc.matchScreen);
      SYSmessageBox(nullptr, text, SYSBOX_OK, SYSEXIT_FATAL);
      return;
    }
    sc.matchScreen[0] = 0;
  }
  // Without a script the window shows its frames until it is closed; a
  // headless run has nothing to show and quits.
  if (sc.none && !HOST_headless())
    return;
  // In a match the script's end waits for the match's: the front end quits.
  if (FESYSisBackEnd() && sc.line >= sc.lines.size())
    return;
  while (sc.line < sc.lines.size()) {
    if (sc.movie && sc.lines[sc.line].rfind("key ", 0) != 0 && sc.lines[sc.line].rfind("pad ", 0) != 0 &&
        sc.lines[sc.line].rfind("wait ", 0) != 0)
      return; // the rest waits for the screens' frames
    std::string line = sc.lines[sc.line++];
    const size_t number = sc.line;
    if (line.rfind("if screen ", 0) == 0) {
      const size_t space = line.find(' ', 10);
      if (!screenShows(line.substr(10, space - 10)))
        continue;
      line = line.substr(space + 1);
    }
    const std::string &s = line;
    if (s.rfind("key ", 0) == 0) {
      // "key NAME" presses now and releases once the pads have been sampled
      // with it held (startPress); "key NAME down|up" does one of them.
      char name[32] = {}, how[8] = {};
      const int n = std::sscanf(s.c_str() + 4, "%31s %7s", name, how);
      const int code = n >= 1 ? keycode(name) : 0;
      if (!code) {
        refuse(number, s, "unknown key");
        continue;
      }
      const std::string h = n == 2 ? how : "";
      if (h == "up") {
        HOST_injectkey(code, false);
        continue;
      }
      HOST_injectkey(code, true);
      if (h.empty()) {
        sc.release = code;
        startPress();
        return;
      }
      continue;
    }
    if (s.rfind("pad ", 0) == 0) {
      // "pad BUTTON" presses a button of the script's pad now and releases
      // it as "key NAME" does; "pad BUTTON down|up" does one of them.
      char name[32] = {}, how[8] = {};
      const int n = std::sscanf(s.c_str() + 4, "%31s %7s", name, how);
      const int button = n >= 1 ? padButton(name) : -1;
      if (button < 0 || sc.pad < 0) {
        refuse(number, s, sc.pad < 0 ? "no pad" : "unknown pad button");
        continue;
      }
      const std::string h = n == 2 ? how : "";
      HOST_joysetvirtualbutton(sc.pad, button, h != "up");
      if (h.empty()) {
        sc.padRelease = button;
        startPress();
        return;
      }
      continue;
    }
    if (s.rfind("type ", 0) == 0) {
      // Each character as its key, pressed and held as "key NAME" is, one
      // after another: the window turns the key-downs into character
      // messages, and the screens take one pending character at a time.
      sc.typing = s.substr(5);
      if (typeNext())
        return;
      continue;
    }
    if (s.rfind("mouse ", 0) == 0) {
      // "mouse X Y" moves the pointer (window pixels); "click" after it
      // presses the left button there and releases it as "key NAME" does.
      int x = 0, y = 0;
      char how[8] = {};
      const int n = std::sscanf(s.c_str() + 6, "%d %d %7s", &x, &y, how);
      if (n < 2) {
        refuse(number, s, "needs x and y");
        continue;
      }
      HOST_injectmousemove(x, y);
      if (n == 3 && std::strcmp(how, "click") == 0) {
        HOST_injectmousebutton(0, true, x, y);
        sc.clickX = x;
        sc.clickY = y;
        startPress();
        return;
      }
      continue;
    }
    if (s.rfind("shot ", 0) == 0) {
      // The page shown, as TGA: the display page is selected for the
      // capture (after a flip the current window is the next page to draw).
      Window saved[2];
      WINDOW_save(saved);
      WINDOW_display();
      const int captured = GRAPH_capture(1, s.c_str() + 5);
      WINDOW_restore(saved);
      if (!captured)
        refuse(number, s, "no picture of the page");
      std::printf("fescript: shot %s: %u texts missing since the last change\n", s.c_str() + 5,
                  unsigned(TEXTmissCount() - sc.missesAtGoto));
      std::fflush(stdout);
      continue;
    }
    if (s.rfind("until screen ", 0) == 0) {
      // Holds, frame by frame, until that screen shows (its first frame);
      // a run that never gets there within 3000 frames has failed.
      // "until screen A|B" holds for either (a match's end menu differs
      // for a draw).
      const std::string want = s.substr(13);
      const std::string have = shownScreen();
      if (screenShows(want)) {
        sc.untilFrames = 0;
        continue;
      }
      if (++sc.untilFrames <= 3000) {
        sc.line--;
        return;
      }
      char text[160];
      std::snprintf(text, sizeof text, "TAVO2000_SCRIPT line %zu: screen %s did not show, showing %s", number,
                    want.c_str(), have.empty() ? "none" : have.c_str());
      SYSmessageBox(nullptr, text, SYSBOX_OK, SYSEXIT_FATAL);
      break;
    }
    if (s.rfind("expect screen ", 0) == 0) {
      const std::string want = s.substr(14);
      const FEscreen *screen = FESYSgetScreen();
      const std::string have = screen ? std::string(screen->id, strnlen(screen->id, sizeof screen->id)) : "";
      if (have != want) {
        // A run that is not where its script expects it has failed.
        char text[160];
        std::snprintf(text, sizeof text, "TAVO2000_SCRIPT line %zu: expected screen %s, showing %s", number,
                      want.c_str(), have.empty() ? "none" : have.c_str());
        SYSmessageBox(nullptr, text, SYSBOX_OK, SYSEXIT_FATAL);
        break;
      }
      continue;
    }
    if (s.rfind("goto ", 0) == 0) {
      // "goto ID" changes screen as a screen's exit does, and prints the
      // screen shown after it and how long the change took (the walker
      // reads these lines).
      const std::string want = s.substr(5);
      const FEscreen *before = FESYSgetScreen();
      const std::string from = before ? std::string(before->id, strnlen(before->id, sizeof before->id)) : "";
      const auto t0 = std::chrono::steady_clock::now();
      sc.missesAtGoto = TEXTmissCount();
      FESYSgotoScreen(want.c_str());
      const auto t1 = std::chrono::steady_clock::now();
      const FEscreen *after = FESYSgetScreen();
      const std::string have = after ? std::string(after->id, strnlen(after->id, sizeof after->id)) : "";
      std::printf("fescript: goto %s from %s: showing %s after %.3f ms\n", want.c_str(),
                  from.empty() ? "none" : from.c_str(), have.empty() ? "none" : have.c_str(),
                  std::chrono::duration<double, std::milli>(t1 - t0).count());
      std::fflush(stdout);
      continue;
    }
    if (const char *why = nullptr; FESCRIPTLINKcheck(s.c_str(), &why) == 1) {
      // A run whose link did not come up has failed.
      if (!FESCRIPTLINKrun(s.c_str())) {
        char text[160];
        std::snprintf(text, sizeof text, "TAVO2000_SCRIPT line %zu: %.40s: no link", number, s.c_str());
        SYSmessageBox(nullptr, text, SYSBOX_OK, SYSEXIT_FATAL);
        break;
      }
      continue;
    }
    if (s.rfind("wait ", 0) == 0) {
      int n = std::atoi(s.c_str() + 5);
      sc.waitFrames = n < 0 ? 0 : (n > 1000000 ? 1000000 : n);
      return;
    }
    if (s == "match") {
      // The match starts as the front end starts it: the mode's pre-match
      // screen opens and starts it on its third frame; the script holds
      // until then.
      char id[8];
      std::snprintf(id, sizeof id, "SC%02d", std::clamp(FESCGLOB_get_prematch_screen(), 0, 99));
      FESYSgotoScreen(id);
      const FEscreen *screen = FESYSgetScreen();
      if (!screen || strncasecmp(screen->id, id, 4) != 0) {
        char text[160];
        std::snprintf(text, sizeof text, "TAVO2000_SCRIPT line %zu: the pre-match screen %s did not open", number, id);
        SYSmessageBox(nullptr, text, SYSBOX_OK, SYSEXIT_FATAL);
        break;
      }
      std::memcpy(sc.matchScreen, id, sizeof sc.matchScreen);
      sc.matchFrames = 0;
      return;
    }
    if (s == "quit") {
      if (FESYSisBackEnd()) {
        // The match ends with the quit request, and the program with it.
        Match_setExitCode(EXIT_QUIT);
        Match_queueRequest(REQ_RESUME);
        sc.lines.clear();
        return;
      }
      break;
    }
  }
  if (FESYSisBackEnd())
    return;
  FESYSsetQuit(2);
}

void FESCRIPTmovieFrame()
{
  sc.movie = true;
  FESCRIPTtick();
  sc.movie = false;
}
