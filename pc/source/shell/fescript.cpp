// Stand-in for the front-end screens: a script drives the exit state.
#include "pc/source/shell/fescript.h"

#include "host/host_sys.h"
#include "pc/source/shell/fesys.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct ScriptState {
  bool read = false;
  bool none = false; // no script named
  std::vector<std::string> lines;
  size_t line = 0;
  int waitFrames = 0;
};

ScriptState sc;

void readScript()
{
  sc.read = true;
  const char *path = HOST_getenv("TAVO2000_SCRIPT");
  if (!path || !*path) {
    sc.none = true;
    return;
  }
  FILE *f = std::fopen(path, "r");
  if (!f)
    return;
  char text[128];
  // A script is short; a runaway file stops at 1000 lines.
  while (sc.lines.size() < 1000 && std::fgets(text, sizeof text, f)) {
    std::string s(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
      s.pop_back();
    if (!s.empty() && s[0] != '#')
      sc.lines.push_back(s);
  }
  std::fclose(f);
}

} // namespace

void FESCRIPTreset() { sc = ScriptState{}; }

void FESCRIPTtick()
{
  if (FESYSisBackEnd() || FESYSgetQuit())
    return;
  if (!sc.read)
    readScript();
  if (sc.waitFrames > 0) {
    sc.waitFrames--;
    return;
  }
  // Without a script the window shows its frames until it is closed; a
  // headless run has nothing to show and quits.
  if (sc.none && !HOST_headless())
    return;
  while (sc.line < sc.lines.size()) {
    const std::string &s = sc.lines[sc.line++];
    if (s.rfind("wait ", 0) == 0) {
      int n = std::atoi(s.c_str() + 5);
      sc.waitFrames = n < 0 ? 0 : (n > 1000000 ? 1000000 : n);
      return;
    }
    if (s == "match") {
      FESYSsetQuit(1);
      return;
    }
    if (s == "quit")
      break;
  }
  FESYSsetQuit(2);
}
