// Install settings, the language of messages, the start-up checks and the
// system message boxes.
#include "pc/source/shell/system.h"

#include "host/host_file.h"
#include "host/host_settings.h"
#include "host/host_sys.h"
#include "mosk/cmn/big.h"
#include "mosk/cmn/cp1252.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/sys.h"
#include "pc/source/shell/standins.h"
#include "mosk/cmn/loctext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace {

// message backs the pointer SYSgetMessage returns, so the next call may overwrite a text still in
// use. pathsready decides whether SYSgetLanguage uses the stored language or reads the setting
// again.
struct InstallState {
  int pathsready = 0;
  char installfolder[SYS_PATHMAX] = "";
  char dataroot[SYS_PATHMAX] = "";
  int language = 0;
  char message[SYS_MESSAGEMAX] = "";
};
InstallState sys;

// The position is the language index, and builtin_texts is indexed by it too, so both must keep
// the same order.
const char *const language_names[SYS_LANGUAGES] = {"english", "american", "french", "german", "italian",
                                                   "spanish", "swedish", "dutch", "portbrzl"};

struct SystemLanguageRow {
  int primary;
  int language;
};
// Pairs the system's primary language number with an index into language_names: 12 gives 2,
// french. Index 1, american, has no row, so it cannot come from here.
const SystemLanguageRow system_languages[] = {{9, 0}, {12, 2}, {7, 3}, {16, 4}, {10, 5}, {29, 6}, {19, 7}, {22, 8}};

// With one of these in the Locale setting, english stays english in SYSgetLanguage; otherwise it
// becomes american. The comparison is case-sensitive, so a setting with capital hex digits does
// not match.
const char *const listed_locales[] = {"00000809", "00001809", "0000100c", "0000140c", "0000080c",
                                      "0000040c", "00000807", "0000040a", "00001007", "00000407",
                                      "0000041d", "00000c07", "00000c0a"};

// Texts are the game's single-byte Windows-1252, like the message archive's.
const char *const builtin_texts[SYS_LANGUAGES] = {
    "TAVO 2000 is not installed correctly. Please reinstall.",
    "TAVO 2000 is not installed correctly. Please reinstall.",
    "TAVO 2000 est mal install\xe9. Merci de renouveler l'op\xe9ration.",
    "TAVO 2000 ist nicht korrekt installiert. Bitte neu installieren.",
    "TAVO 2000 non \xe8 installato correttamente. Si prega di reinstallarlo.",
    "TAVO 2000 no se encuentra instalado correctamente. Inst\xe1lalo otra vez.",
    "TAVO 2000 \xe4r inte r\xe4tt installerat. Ominstallera.",
    "TAVO 2000 is niet goed geinstalleerd. Installeer het spel nogmaals.",
    "TAVO 2000 n\xe3o foi instalado corretamente. Por favor, reinstale.",
};

// Windows-1252 to UTF-8 for the host's box.
std::string to_utf8(const char *text) { return CP1252_toutf8(text); }

// Copies with a bound; false (dst empty) when the text does not fit.
bool copy_bounded(char *dst, size_t size, const char *src)
{
  // A null source counts as an empty text. n must stay below size because the NUL is copied as
  // well: 1023 characters fit into 1024 bytes.
  size_t n = src ? std::strlen(src) : 0;
  if (n >= size) {
    dst[0] = 0;
    return false;
  }
  std::memcpy(dst, src ? src : "", n + 1);
  return true;
}

// The message archive read whole through the standard library. One that
// cannot be used is named (the built-in texts then serve); why says what
// is wrong with it.
std::vector<uint8_t> load_message_file(bool &ok, std::string &file, const char *&why)
{
  std::vector<uint8_t> bytes;
  ok = false;
  // The reason is set before the step that may fail, so an early return already carries it.
  why = "its path is too long";
  file = "data\\sys\\sysmsg.big";
  char path[SYS_PATHMAX];
  if (!SYSmakeDataPath(path, sizeof path, "data\\sys\\sysmsg.big"))
    return bytes;
  char host[4096];
  file = path;
  if (!HOST_translatepath(path, host, sizeof host))
    return bytes;
  file = host;
  struct stat st;
  why = "it is missing";
  if (stat(host, &st) != 0)
    return bytes;
  // A usable file leaves why null. Exactly 16 MiB, 16777216 bytes, still passes, and the limit
  // bounds the memory taken below.
  why = S_ISDIR(st.st_mode) ? "it is a folder" : !S_ISREG(st.st_mode) ? "it is not a regular file"
        : st.st_size <= 0                     ? "it is empty"
        : st.st_size > (16 << 20)             ? "it is larger than 16 MiB"
                                              : nullptr;
  if (why)
    return bytes;
  why = "it cannot be read";
  FILE *f = std::fopen(host, "rb");
  if (!f)
    return bytes;
  bytes.resize(size_t(st.st_size));
  ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
  std::fclose(f);
  if (ok && BIG_entrycount(bytes.data(), bytes.size()) == 0) {
    ok = false;
    why = "it is damaged: no archive of message tables";
  }
  return bytes;
}

} // namespace

int SYSreadRegistry(const char *name, char *buf, int size)
{
  if (!buf || size <= 0)
    return 0;
  return HOST_settingsread(name, buf, size_t(size)) ? 1 : 0;
}

void SYSinitPaths()
{
  // Set before the settings are read: with language 0 set below, an error about the Language
  // setting is then shown in english without reading that setting again.
  sys.pathsready = 1;
  char dir[512];
  if (!FILESYS_getdir(dir))
    dir[0] = 0;
  size_t n = std::strlen(dir);
  // Two bytes are kept for the backslash and the NUL, so 254 characters is the longest folder
  // accepted in a buffer of 256.
  if (n + 2 > sizeof sys.installfolder) {
    SYS_errorhook("SYSinitPaths - INSTALL FOLDER TOO LONG %.64s\n", dir);
    n = 0;
  }
  // An install folder that could not be taken stays empty, so names are
  // found from the current folder (a lone backslash would be the root).
  std::memcpy(sys.installfolder, dir, n);
  sys.installfolder[n] = 0;
  if (n > 0 && sys.installfolder[n - 1] != '\\') {
    sys.installfolder[n] = '\\';
    sys.installfolder[n + 1] = 0;
  }
  // The data root starts as the install folder and stays so when SYSreadInstallSettings returns
  // early.
  std::memcpy(sys.dataroot, sys.installfolder, sizeof sys.dataroot);
  sys.language = 0;
  SYSreadInstallSettings();
}

void SYSfatalSetting(const char *name, const char *value, const char *why, int language)
{
  const char *cannot = HOST_settingserror();
  if (cannot && cannot[0]) {
    SYSfatalNotInstalled();
    return;
  }
  // Reinstalling keeps the settings file: the message names what to mend.
  std::string shown;
  // Bytes outside printable ASCII become '?', and at most 60 are shown: a value of 70 characters
  // gives 60 and then three dots, one of exactly 60 has no dots.
  for (const char *p = value ? value : ""; *p && shown.size() < 60; p++)
    shown += (unsigned char)*p >= 0x20 && (unsigned char)*p < 0x7F ? *p : '?';
  if (value && std::strlen(value) > 60)
    shown += "...";
  const char *file = HOST_settingspath();
  std::string text = std::string(SYSgetMessage(SYSMSG_NOT_INSTALLED, language)) + "\n\n" + name + "=" + shown +
                     " in " + (file ? file : "settings.ini") + ": " + why;
  SYSmessageBox(nullptr, text.c_str(), SYSBOX_OK, SYSEXIT_FATAL);
}

int SYSreadInstallSettings()
{
  char value[SYS_PATHMAX];
  int language = -1;
  if (!SYSreadRegistry("Language", value, sizeof value)) {
    SYSfatalSetting("Language", "", "the value is missing, unreadable or longer than a language name", -1);
    return 0;
  }
  language = SYSlanguageIndex(value);
  if (language < 0) {
    SYSfatalSetting("Language", value,
                    value[0] ? "not a language of the game (english, american, french, german, italian, spanish, "
                               "swedish, dutch, portbrzl)"
                             : "the value is empty (english, american, french, german, italian, spanish, swedish, "
                               "dutch, portbrzl)",
                    -1);
    return 0;
  }
  sys.language = language;
  // One byte is held back for the backslash added below: 254 characters, the backslash and the NUL
  // fill the 256 bytes.
  if (!SYSreadRegistry("CD Drive", value, sizeof value - 1)) {
    SYSfatalSetting("CD Drive", "", "the value is missing, unreadable or longer than a folder path may be", language);
    return 0;
  }
  if (!value[0]) {
    SYSfatalSetting("CD Drive", value, "the value is empty: it names the folder that holds the game's data",
                    language);
    return 0;
  }
  // A root without a trailing separator would run into the file names.
  size_t n = std::strlen(value);
  if (value[n - 1] != '\\' && value[n - 1] != '/') {
    value[n] = '\\';
    value[n + 1] = 0;
  }
  std::memcpy(sys.dataroot, value, std::strlen(value) + 1);
  return 1;
}

void SYSfatalNotInstalled()
{
  // A settings file that could not be written is no broken install: say
  // which file and why.
  const char *why = HOST_settingserror();
  if (why && why[0]) {
    std::string text = std::string("TAVO 2000 cannot keep its settings: ") + why;
    SYSmessageBox(nullptr, text.c_str(), SYSBOX_OK, SYSEXIT_FATAL);
    return;
  }
  SYSmessageBox(nullptr, SYSgetMessage(SYSMSG_NOT_INSTALLED, -1), SYSBOX_OK, SYSEXIT_FATAL);
}

// The folders and the language stay stored, but SYSloadFile then returns null at once and
// SYSgetLanguage goes back to the settings.
void SYSclosePaths() { sys.pathsready = 0; }
int SYSpathsReady() { return sys.pathsready; }
const char *SYSgetInstallFolder() { return sys.installfolder; }
int SYSgetInstallLanguage() { return sys.language; }
// With a buffer the root is copied, and the buffer should hold SYS_PATHMAX bytes as no size is
// passed; with null the result points to the stored root itself.
const char *SYSgetDataRoot(char *buffer)
{
  if (buffer)
    std::memcpy(buffer, sys.dataroot, std::strlen(sys.dataroot) + 1);
  return buffer ? buffer : sys.dataroot;
}

int SYSlanguageIndex(const char *name)
{
  if (!name)
    return -1;
  for (int i = 0; i < SYS_LANGUAGES; i++)
    if (strcasecmp(name, language_names[i]) == 0)
      return i;
  return -1;
}

int SYSgetLanguage()
{
  if (sys.pathsready)
    return sys.language;
  char value[SYS_PATHMAX];
  int language = -1;
  if (SYSreadRegistry("Language", value, sizeof value))
    language = SYSlanguageIndex(value);
  // english in the settings becomes american, 1, unless the locale is listed. An unknown or
  // unreadable value stays -1, which SYSgetMessage resolves further.
  if (language == 0 && !SYSisListedLocale())
    language = 1;
  return language;
}

int SYSisListedLocale()
{
  char value[64];
  if (!SYSreadRegistry("Locale", value, sizeof value))
    return 0;
  for (const char *l : listed_locales)
    if (std::strcmp(value, l) == 0)
      return 1;
  return 0;
}

int SYSsystemLanguage()
{
  // The low ten bits are the primary language: 0x080C & 0x3FF is 12, which gives 2, french.
  int primary = HOST_systemlanguage() & 0x3FF;
  for (const SystemLanguageRow &r : system_languages)
    if (r.primary == primary)
      return r.language;
  return -1;
}

const char *SYSbuiltinMessage(int language)
{
  return builtin_texts[language >= 0 && language < SYS_LANGUAGES ? language : 0];
}

// Scans from the left and stops after the first name, matched in upper or lower case, so a "30"
// behind it keeps its digits. "30 QORV" has n = 7: at i = 0 the 3 becomes 5, at i = 3 the name is
// replaced, giving "50 TAVO".
void SYSrewriteMessage(char *text)
{
  if (!text)
    return;
  long n = long(std::strlen(text));
  for (long i = 0; i < n - 3;) {
    if (text[i] == '3' && text[i + 1] == '0') {
      text[i] = '5';
      i += 2;
      // The step of two may pass the loop's bound, and four characters must remain for the
      // comparison and the copy below.
      if (i >= n - 3)
        break;
    }
    if (strncasecmp(text + i, "QORV", 4) == 0) {
      std::memcpy(text + i, "TAVO", 4);
      break;
    }
    i++;
  }
}

const char *SYSgetMessage(int index, int language)
{
  // An index out of range takes message 0. A language below 0 tries the settings, then the
  // system's language, then 0.
  if (index < 0 || index >= SYS_MESSAGES)
    index = 0;
  if (language < 0)
    language = SYSgetLanguage();
  if (language < 0)
    language = SYSsystemLanguage();
  if (language < 0)
    language = 0;
  bool ok;
  std::string file;
  const char *why = nullptr;
  std::vector<uint8_t> archive = load_message_file(ok, file, why);
  if (!ok) {
    PRINT_alert("SYSgetMessage - the message archive %s cannot be used (%s): the built-in texts are shown\n",
                file.c_str(), why);
    return SYSbuiltinMessage(language);
  }
  uint32_t count = BIG_entrycount(archive.data(), archive.size());
  // A language beyond the archive's tables falls back to the first table.
  int entry = uint32_t(language) < count ? language : 0;
  uint32_t offset = 0, size = 0;
  const char *text = nullptr;
  if (BIG_findentry(archive.data(), archive.size(), nullptr, entry, &offset, &size))
    text = MSGTABLE_get(archive.data() + offset, size, index);
  // A table without this text, or one too long for the buffer, gives the
  // built-in text rather than nothing or a cut message.
  if (!text || !copy_bounded(sys.message, sizeof sys.message, text))
    return SYSbuiltinMessage(language);
  SYSrewriteMessage(sys.message);
  // The text sits in the shared buffer, so it outlives the local archive bytes but not the next
  // call that fills the buffer.
  return sys.message;
}

int SYSmessageBox(const char *title, const char *text, int kind, int exitrule)
{
  return SYSmessageBoxExit(title, text, kind, exitrule, -1);
}

int SYSmessageBoxExit(const char *title, const char *text, int kind, int exitrule, int exitcode)
{
  // The kind picks the row in the three tables and the pressed button the column in answers, so
  // labels, counts and answers must change together.
  static const char *const buttons[6][3] = {
      {"Abort", "Retry", "Ignore"}, {"OK", nullptr, nullptr}, {"OK", "Cancel", nullptr},
      {"Retry", "Cancel", nullptr}, {"Yes", "No", nullptr},   {"Yes", "No", "Cancel"},
  };
  static const int counts[6] = {3, 1, 2, 2, 2, 3};
  static const int answers[6][3] = {
      {SYSANS_ABORT, SYSANS_RETRY, SYSANS_IGNORE}, {SYSANS_OK, 0, 0},          {SYSANS_OK, SYSANS_CANCEL, 0},
      {SYSANS_RETRY, SYSANS_CANCEL, 0},            {SYSANS_YES, SYSANS_NO, 0}, {SYSANS_YES, SYSANS_NO, SYSANS_CANCEL},
  };
  // An unknown kind would index outside the tables, so it turns into a fatal box of kind 0,
  // whatever exit rule was passed.
  if (kind < 0 || kind > 5) {
    title = "Error: Invalid message type";
    kind = 0;
    exitrule = SYSEXIT_FATAL;
  }
  if (!title)
    title = "TAVO 2000";
  if (exitrule == SYSEXIT_FATAL)
    GRAPH_closedisplay(1);
  std::string shown = to_utf8(text ? text : "");
  int pressed = HOST_messagebox(to_utf8(title).c_str(), shown.c_str(), HOST_BOX_WARNING, buttons[kind], counts[kind], 0);
  // A result that matches no button, such as a negative one, counts as cancel, even for a box
  // without a Cancel button.
  int answer = pressed >= 0 && pressed < counts[kind] ? answers[kind][pressed] : SYSANS_CANCEL;
  bool end = exitrule == SYSEXIT_FATAL || (exitrule == SYSEXIT_ON_CANCEL && answer == SYSANS_CANCEL) ||
             (exitrule == SYSEXIT_ON_ABORT && answer == SYSANS_ABORT) ||
             (exitrule == SYSEXIT_ON_NO && answer == SYSANS_NO);
  if (end) {
    // SYSmessageBox passes -1, which picks the code by the exit rule: fatal or cancelled.
    if (exitcode < 0)
      exitcode = exitrule == SYSEXIT_FATAL ? SYS_EXIT_FATAL : SYS_EXIT_CANCELLED;
    HOST_exit(exitcode);
  }
  return answer;
}

int SYScheckColourDepth(int minimum)
{
  int bits = HOST_desktopbits();
  // A depth of 0 or less is taken as no answer and shows no box.
  if (bits > 0 && bits < minimum)
    SYSmessageBox(nullptr, SYSgetMessage(SYSMSG_COLOUR_DEPTH, -1), SYSBOX_OK, SYSEXIT_FATAL);
  return bits;
}

uint64_t SYScheckDiskSpace(const char *root, uint64_t minimum)
{
  char host[4096];
  if (!root || !HOST_translatepath(root, host, sizeof host))
    return 0;
  std::string at = host;
  struct stat st;
  // Climbs to the nearest path that exists: "/a/b" becomes "/a" and then "/", where the slash at
  // position 0 is kept. A relative path runs out of slashes and gives 0.
  while (stat(at.c_str(), &st) != 0) {
    size_t slash = at.find_last_of('/');
    if (slash == std::string::npos || at.size() <= 1)
      return 0;
    at.erase(slash == 0 ? 1 : slash);
  }
  // No answer: no message. A full disk (0 bytes) warns like a nearly full one.
  uint64_t free = 0;
  if (!HOST_diskfree(at.c_str(), &free))
    return 0;
  // Cancel ends the program; Retry returns the amount measured before the box, so measuring again
  // is up to the caller.
  if (free < minimum)
    SYSmessageBox(nullptr, SYSgetMessage(SYSMSG_DISK_SPACE, -1), SYSBOX_RETRYCANCEL, SYSEXIT_ON_CANCEL);
  return free;
}
