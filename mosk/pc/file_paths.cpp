// Paths, drives, the current folder and directory search.
//
// Drives are virtual: "X:" names a root in the host's drive table, and every
// path without a letter lies in this machine's one tree, which counts as
// drive C (the install folder is C:'s root). Network names ("\\server\...")
// have no drive. Archive members ("archive|member") have none either.
#include "host/host_file.h"
#include "mosk/pc/file.h"
#include "mosk/pc/sys.h"

#include <cerrno>
#include <cstring>

int isseparator(int c) { return c == '\\' || c == '/'; }

// Writes the host form of path to buf and returns 1. On failure it returns 0, and buf holds the
// untranslated path if that fits, or an empty string if path reached FILE_MAXPATH. Text in buf is
// therefore no proof of success.
int fullpathname(const char *path, char *buf, int buflen)
{
  if (!buf || buflen <= 0)
    return 0;
  buf[0] = 0;
  if (!path)
    path = ".";
  if (std::strlen(path) >= FILE_MAXPATH) {
    SYS_setlasterror(ENAMETOOLONG);
    return 0;
  }
  char host[4096];
  if (!HOST_translatepath(path, host, sizeof host) || std::strlen(host) >= size_t(buflen)) {
    SYS_setlasterror(errno ? uint32_t(errno) : ENAMETOOLONG);
    if (std::strlen(path) < size_t(buflen))
      std::strcpy(buf, path);
    return 0;
  }
  std::strcpy(buf, host);
  return 1;
}

// Cuts path down to its root. "C:\dir\f" gives "C:\" and "\\server\share\dir" gives
// "\\server\share\"; a path with no separator is copied whole. Root needs room for FILE_MAXPATH
// bytes.
void volumeroot(const char *path, char *root)
{
  if (!root)
    return;
  root[0] = 0;
  if (!path)
    return;
  char copy[FILE_MAXPATH];
  size_t n = std::strlen(path);
  if (n >= FILE_MAXPATH)
    n = FILE_MAXPATH - 1;
  std::memcpy(copy, path, n);
  copy[n] = 0;
  size_t end = n;
  const char *dbl = nullptr;
  for (size_t i = 0; i + 1 < n; i++)
    if (isseparator(copy[i]) && isseparator(copy[i + 1])) {
      dbl = copy + i;
      break;
    }
  if (dbl) {
    // Two separators, the server name, a separator, the share name, a separator.
    size_t i = size_t(dbl - copy) + 2;
    while (i < n && !isseparator(copy[i]))
      i++;
    if (i < n)
      i++;
    while (i < n && !isseparator(copy[i]))
      i++;
    // The separator after the share name is kept as part of the root. If the path ends before it,
    // the whole path is the root.
    end = i < n ? i + 1 : n;
  } else {
    for (size_t i = 0; i < n; i++)
      if (isseparator(copy[i])) {
        end = i + 1;
        break;
      }
  }
  std::memcpy(root, copy, end);
  root[end] = 0;
}

// Returns the drive's letter, or 0 for archive members and network names. An empty path is fine
// here: the first separator test fails, so path[1] is not read.
int driveletter(const char *path)
{
  if (!path)
    path = ".";
  if (std::strchr(path, '|'))
    return 0;
  if (isseparator(path[0]) && isseparator(path[1]))
    return 0;
  return HOST_pathdrive(path);
}

int drivenumber(const char *path)
{
  int l = driveletter(path);
  // 'A' is 65, so A gives 1 and C gives 3, while 0 means no drive. The same number picks the
  // file-system device and the drive lock.
  return l ? l - 64 : 0;
}

// Fills root twice: first with the text from volumeroot, then with "X:\" when the letter has a
// root in the host's table. On a result of 0, root therefore still holds the first form.
int volumedrive(const char *path, char *root)
{
  char vr[FILE_MAXPATH];
  volumeroot(path ? path : ".", vr);
  if (root)
    std::strcpy(root, vr);
  int letter = driveletter(path);
  if (!letter || !HOST_driveroot(char(letter)))
    return 0;
  if (root) {
    root[0] = char(letter);
    root[1] = ':';
    root[2] = '\\';
    root[3] = 0;
  }
  return letter;
}

// Returns 0 both when the query fails and when no space is left.
uint64_t diskfree(const char *root)
{
  char host[4096];
  if (!root || !HOST_translatepath(root, host, sizeof host))
    return 0;
  uint64_t free = 0;
  return HOST_diskfree(host, &free) ? free : 0;
}

int setdirectory(const char *path)
{
  if (path && std::strlen(path) < FILE_MAXPATH && HOST_setcurrentdir(path))
    return 1;
  return SYS_errorhook("setdirectory - FAILED ON '%s'\n", path ? path : "");
}

int getdirectory(char *buf)
{
  const char *cur = HOST_currentdir();
  size_t n = std::strlen(cur);
  // The limit is 511 characters, so a buffer of 512 bytes also holds the terminator. A null buf
  // just tests whether the folder can be fetched.
  if (n > 511) {
    if (buf)
      buf[0] = 0;
    SYS_errorhook("getdirectory - FAILED TO FETCH, OR WAS TOO LONG (%d CHAR).\n", int(n));
    return 0;
  }
  if (buf)
    std::memcpy(buf, cur, n + 1);
  return 1;
}

// Directory search.

static void fill_find(FileFind *find, const HostFindEntry &e)
{
  find->attributes = e.directory ? FILE_ATTR_DIRECTORY : FILE_ATTR_NORMAL;
  if (e.readonly)
    find->attributes |= FILE_ATTR_READONLY;
  find->size = uint32_t(e.size);
  std::strncpy(find->name, e.name, FILE_MAXPATH - 1);
  // strncpy writes no terminator when the name fills the space, so it is set here.
  find->name[FILE_MAXPATH - 1] = 0;
}

// Splits the pattern at its last separator, or after "X:" when it has none. "C:\data\*.txt"
// searches "C:\data\" for "*.txt", "C:*.txt" searches "C:", and a bare "*.txt" searches the
// current folder. On success the caller must end the search with FILE_findclose; on failure
// nothing stays open.
int FILE_findfirst(const char *pattern, FileFind *find)
{
  if (!pattern || !find || std::strlen(pattern) >= FILE_MAXPATH)
    return 0;
  const char *slash = nullptr;
  for (const char *p = pattern; *p; p++)
    if (isseparator(*p))
      slash = p;
  char dir[FILE_MAXPATH];
  const char *name = pattern;
  if (slash) {
    size_t n = size_t(slash - pattern) + 1;
    std::memcpy(dir, pattern, n);
    dir[n] = 0;
    name = slash + 1;
  } else if (pattern[0] && pattern[1] == ':') {
    dir[0] = pattern[0];
    dir[1] = ':';
    dir[2] = 0;
    name = pattern + 2;
  } else {
    std::strcpy(dir, ".");
  }
  char host[4096];
  if (!HOST_translatepath(dir, host, sizeof host))
    return 0;
  // A pattern that ends in a separator has no name part and matches everything in the folder.
  HostFind *f = HOST_findopen(host, *name ? name : "*");
  if (!f)
    return 0;
  HostFindEntry e;
  if (!HOST_findnext(f, &e)) {
    HOST_findclose(f);
    return 0;
  }
  fill_find(find, e);
  find->search = reinterpret_cast<intptr_t>(f);
  return 1;
}

// Returning 0 at the end of the list doesn't close the search; FILE_findclose is still needed.
int FILE_findnext(FileFind *find)
{
  if (!find || find->search == -1 || find->search == 0)
    return 0;
  HostFindEntry e;
  if (!HOST_findnext(reinterpret_cast<HostFind *>(find->search), &e))
    return 0;
  fill_find(find, e);
  return 1;
}

void FILE_findclose(FileFind *find)
{
  if (!find || find->search == -1 || find->search == 0)
    return;
  HOST_findclose(reinterpret_cast<HostFind *>(find->search));
  // Marks the search as closed, so a second close or a later FILE_findnext does nothing.
  find->search = -1;
}
