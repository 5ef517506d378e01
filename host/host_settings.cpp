// The settings file, the locale and the desktop depth over POSIX and SDL2.
#include "host/host_settings.h"

#include "host/host_file.h"
#include "host/host_sys.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct SettingsState {
  std::mutex lock;
  std::string path;
  std::string error; // why the file could not be made or repaired
};

SettingsState &state()
{
  static SettingsState s;
  return s;
}

// The settings folder; "" (with the reason in why) when the user has no
// home folder.
std::string config_folder(std::string &why)
{
  const char *xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/')
    return std::string(xdg) + "/tavo2000";
  std::string home = HOST_homefolder(std::getenv("HOME"), getuid());
  if (home.empty()) {
    why = "no home folder: HOME is not set and the password database has no entry for user " +
          std::to_string(getuid());
    return std::string();
  }
  while (home.size() > 1 && home.back() == '/')
    home.pop_back();
  return (home == "/" ? "" : home) + "/.config/tavo2000";
}

using Lines = std::vector<std::pair<std::string, std::string>>;

std::string trim(const std::string &s)
{
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos)
    return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// The file holds a few short values: one larger than this is no settings
// file the program wrote. It is not read (each read would take seconds, a
// start a minute) and not repaired (a repair would replace what it holds).
constexpr size_t kMaxSettingsBytes = size_t(1) << 20;

// false when the file is absent or cannot be used; then *bad (when given)
// says why, empty for an absent file.
bool read_lines(const std::string &path, Lines &out, std::string *bad = nullptr)
{
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return false;
  std::vector<uint8_t> bytes;
  std::string why;
  if (!HOST_readwhole(path.c_str(), kMaxSettingsBytes, &bytes, &why)) {
    if (bad)
      *bad = why;
    return false;
  }
  std::string text(bytes.begin(), bytes.end()), line;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    line = text.substr(at, end - at);
    at = end + 1;
    std::string t = trim(line);
    if (t.empty() || t[0] == '#' || t[0] == ';' || t[0] == '[')
      continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos)
      continue;
    out.emplace_back(trim(t.substr(0, eq)), trim(t.substr(eq + 1)));
  }
  return true;
}

// Written to a temporary file of its own in the same folder, synced and
// renamed over the file, so a reader sees the old or the new file whole;
// false with errno set when it cannot be written.
bool write_lines(const std::string &named, const Lines &lines)
{
  std::string text = "# TAVO 2000 install settings\n";
  for (auto &l : lines)
    text += l.first + "=" + l.second + "\n";
  // A symbolic link is written through to its target and stays a link.
  char target[4096];
  int way = HOST_saveway(named.c_str(), target, sizeof target);
  if (way == HOST_SAVE_FAIL || way == HOST_SAVE_FOLDER)
    return false;
  if (way == HOST_SAVE_INPLACE)
    return HOST_writeinplace(target, text.data(), text.size());
  const std::string path = target;
  std::string tmp;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 8; tries++) {
    char suffix[48];
    HOST_tempsuffix(suffix, sizeof suffix);
    tmp = path + suffix;
    fd = HOST_fileopen(tmp.c_str(), HOST_FILE_WRITE | HOST_FILE_CREATE | HOST_FILE_EXCL);
    if (fd < 0 && errno != EEXIST)
      return false;
  }
  if (fd < 0)
    return false;
  bool ok = true;
  for (size_t done = 0; ok && done < text.size();) {
    int64_t n = HOST_filewrite(fd, text.data() + done, text.size() - done);
    if (n <= 0)
      ok = false;
    else
      done += size_t(n);
  }
  ok = ok && HOST_filesync(fd) == 0;
  int saved = errno;
  ok = HOST_fileclose(fd) == 0 && ok;
  if (!ok || HOST_filerename(tmp.c_str(), path.c_str()) != 0) {
    saved = ok ? errno : saved;
    HOST_filedelete(tmp.c_str());
    errno = saved ? saved : EIO;
    return false;
  }
  HOST_removestaletemps(path.c_str());
  return true;
}

const char *language_name(int primary)
{
  switch (primary) {
  case 12: return "french";
  case 7: return "german";
  case 16: return "italian";
  case 10: return "spanish";
  case 29: return "swedish";
  case 19: return "dutch";
  case 22: return "portbrzl";
  default: return "english";
  }
}

// Creates the file with working defaults when it does not exist yet, and
// repairs one that lacks them (empty, cut or unreadable): the missing values
// are added, the others kept. When that cannot be done, the reason is kept
// for HOST_settingserror.
void ensure_file(SettingsState &s)
{
  if (s.path.empty()) {
    std::string why;
    std::string folder = config_folder(why);
    if (folder.empty()) {
      s.error = why;
      return;
    }
    s.path = folder + "/settings.ini";
  }
  Lines lines;
  std::string bad;
  bool readable = read_lines(s.path, lines, &bad);
  if (!bad.empty()) {
    s.error = bad + " (the settings file is left as it is)";
    return;
  }
  std::string root = HOST_dataroot();
  if (!root.empty() && root.back() != '/')
    root += '/';
  const std::pair<const char *, std::string> defaults[] = {
      {"Language", language_name(HOST_systemlanguage())},
      {"CD Drive", root},
      {"Ploxen Driver", "plxsoft"},
      {"Ploxen Resolution", "640x480"},
      {"Locale", HOST_localeid()},
      {"SafeMode", "0"},
  };
  bool missing = !readable;
  for (auto &d : defaults) {
    bool found = false;
    for (auto &l : lines)
      found |= strcasecmp(l.first.c_str(), d.first) == 0;
    if (!found) {
      lines.emplace_back(d.first, d.second);
      missing = true;
    }
  }
  if (!missing) {
    s.error.clear();
    return;
  }
  std::string folder = s.path.substr(0, s.path.rfind('/'));
  if (!HOST_makefolders(folder.c_str()) || !write_lines(s.path, lines))
    s.error = "cannot write " + s.path + ": " + std::strerror(errno);
  else
    s.error.clear();
}

bool valid_text(const char *t) { return t && !std::strpbrk(t, "\r\n"); }

struct LocaleRow {
  const char *name; // language_TERRITORY
  const char *id;
};

const LocaleRow locale_rows[] = {
    {"en_GB", "00000809"}, {"en_IE", "00001809"}, {"en_US", "00000409"}, {"en_AU", "00000c09"},
    {"en_CA", "00001009"}, {"fr_FR", "0000040c"}, {"fr_BE", "0000080c"}, {"fr_CA", "00000c0c"},
    {"fr_CH", "0000100c"}, {"fr_LU", "0000140c"}, {"de_DE", "00000407"}, {"de_CH", "00000807"},
    {"de_AT", "00000c07"}, {"de_LU", "00001007"}, {"es_ES", "00000c0a"}, {"es_MX", "0000080a"},
    {"it_IT", "00000410"}, {"it_CH", "00000810"}, {"sv_SE", "0000041d"}, {"sv_FI", "0000081d"},
    {"nl_NL", "00000413"}, {"nl_BE", "00000813"}, {"pt_BR", "00000416"}, {"pt_PT", "00000816"},
};

struct LanguageRow {
  const char *code;
  int primary;
};

const LanguageRow language_rows[] = {
    {"en", 9}, {"fr", 12}, {"de", 7}, {"it", 16}, {"es", 10}, {"sv", 29}, {"nl", 19}, {"pt", 22},
};

// The user's locale name without encoding and modifier ("fr_BE").
std::string locale_name()
{
  const char *vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char *v : vars) {
    const char *value = std::getenv(v);
    if (value && value[0]) {
      std::string s(value);
      size_t cut = s.find_first_of(".@");
      if (cut != std::string::npos)
        s.erase(cut);
      return s;
    }
  }
  return "";
}

} // namespace

const char *HOST_settingspath()
{
  SettingsState &s = state();
  std::lock_guard<std::mutex> lk(s.lock);
  ensure_file(s);
  static thread_local std::string copy;
  copy = s.path;
  return copy.c_str();
}

void HOST_settingsreset()
{
  SettingsState &s = state();
  std::lock_guard<std::mutex> lk(s.lock);
  s.path.clear();
  s.error.clear();
}

const char *HOST_settingserror()
{
  SettingsState &s = state();
  std::lock_guard<std::mutex> lk(s.lock);
  static thread_local std::string copy;
  copy = s.error;
  return copy.c_str();
}

bool HOST_settingsread(const char *name, char *buf, size_t size)
{
  if (!name || !buf || size == 0)
    return false;
  SettingsState &s = state();
  std::lock_guard<std::mutex> lk(s.lock);
  ensure_file(s);
  Lines lines;
  if (!read_lines(s.path, lines))
    return false;
  for (auto &l : lines)
    if (strcasecmp(l.first.c_str(), name) == 0) {
      if (l.second.size() >= size)
        return false;
      std::memcpy(buf, l.second.c_str(), l.second.size() + 1);
      return true;
    }
  return false;
}

bool HOST_settingswrite(const char *name, const char *value)
{
  if (!name || !name[0] || std::strchr(name, '=') || !valid_text(name) || !valid_text(value))
    return false;
  SettingsState &s = state();
  std::lock_guard<std::mutex> lk(s.lock);
  ensure_file(s);
  if (s.path.empty())
    return false;
  Lines lines;
  std::string bad;
  if (!read_lines(s.path, lines, &bad) && !bad.empty())
    return false; // a file that cannot be read is not replaced
  bool found = false;
  for (auto &l : lines)
    if (strcasecmp(l.first.c_str(), name) == 0) {
      l.second = value;
      found = true;
    }
  if (!found)
    lines.emplace_back(name, value);
  return write_lines(s.path, lines);
}

const char *HOST_localeid()
{
  std::string n = locale_name();
  for (const LocaleRow &r : locale_rows)
    if (n == r.name)
      return r.id;
  return "";
}

int HOST_systemlanguage()
{
  std::string n = locale_name();
  for (const LanguageRow &r : language_rows)
    if (n.compare(0, 2, r.code) == 0 && (n.size() == 2 || n[2] == '_'))
      return r.primary;
  return 0;
}

int HOST_desktopbits()
{
  if (HOST_headless())
    return 0;
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return 0;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
    return 0;
  return int(SDL_BITSPERPIXEL(mode.format));
}
