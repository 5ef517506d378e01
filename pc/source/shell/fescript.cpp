// Stand-in for the front-end screens: a script drives the exit state.
#include "pc/source/shell/fescript.h"

#include "host/host_sys.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
};

ScriptState sc;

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
    if (s.rfind("wait ", 0) == 0) {
      const char *n = s.c_str() + 5;
      char *end = nullptr;
      errno = 0;
      const long frames = std::strtol(n, &end, 10);
      if (end == n || *end || errno || frames < 0)
        return fatal(where + ": wait takes a number of frames, 0 or more");
    } else if (s != "match" && s != "quit") {
      return fatal(where + ": not a command (wait N, match, quit)");
    }
    sc.lines.push_back(s);
  }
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
