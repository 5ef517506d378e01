// Files, folders and paths for the library's file layer.
//
// The game names files the way its original platform did: backslashes,
// drive letters, any letter case ("data\cmn\fe\text\VfeENG.loc",
// "saves\hilights", "C:\"). Every file call of the library passes its path
// through HOST_translatepath, which turns such a name into a path of this
// machine:
//   - backslashes become slashes;
//   - "X:" names the root of virtual drive X (C: is the install folder);
//   - a relative path starts at the library's current folder (the install
//     folder unless changed), except that a first component "saves" means the
//     per-user saves folder ($XDG_DATA_HOME/tavo2000/saves);
//   - a path that begins with '/' is a path of this machine as it stands;
//   - each component is matched against the real directory entries without
//     regard to letter case (an exact match wins, then the first in sorted
//     order), so a name written in another case still resolves;
//   - "." and ".." are folded; ".." never climbs above the root the path
//     started from (drive root, saves folder or current folder).
// Errors are errno values.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Folders. The install folder is the program's own folder; the data root
// defaults to it (TAVO2000_DATA overrides, HOST_setdataroot sets it).
const char *HOST_installdir();
const char *HOST_dataroot();
void HOST_setdataroot(const char *dir);
// The data tree the tools read: the folder TAVO2000_DATA names, else the
// tools' own folder when it holds data/, else <tools>/../game (the build's
// install tree beside its tools folder).
std::string HOST_tooldataroot();
// The per-user saves folder; "" when the user has no home folder.
const char *HOST_savesdir();
// The user's home folder: homeenv (the HOME variable) when it is set, else
// the password database's entry for the user id; "" when neither gives one.
// Nothing falls back to a shared folder.
std::string HOST_homefolder(const char *homeenv, unsigned uid);
// The library's current folder (a path of this machine, no trailing slash).
const char *HOST_currentdir();
bool HOST_setcurrentdir(const char *path);
// A path given on a tool's command line, made absolute against the folder
// the program was started in (the library's current folder is the install
// folder, so a relative name would land there). Absolute and empty paths and
// null come back as they are. The text lives to the end of the program.
const char *HOST_startpath(const char *path);
// The same for a command line, at the top of a tool's main: the value after
// each option named in options (space separated, "--journal --sheet") and
// every argument whose index has its bit set in positions.
void HOST_startargs(int argc, char **argv, const char *options, uint32_t positions);

// The virtual drive table: letter -> root folder (NULL unmaps). C: is mapped
// to the install folder from the start.
bool HOST_mapdrive(char letter, const char *root);
const char *HOST_driveroot(char letter);
// The drive letter a library path lives on: its own "X:" prefix, else 'C'
// (every other path lies in this machine's one tree); 0 for an empty path.
char HOST_pathdrive(const char *path);

// Translates a library path; false (errno set) when it cannot be translated,
// names an unmapped drive, climbs above its root or does not fit outlen.
bool HOST_translatepath(const char *path, char *out, size_t outlen);

// Open flags of HOST_fileopen.
enum {
  HOST_FILE_READ = 1,
  HOST_FILE_WRITE = 2,
  HOST_FILE_CREATE = 4,    // create when missing
  HOST_FILE_EXCL = 8,      // with CREATE: fail when it exists
  HOST_FILE_TRUNCATE = 16, // empty an existing file
  HOST_FILE_SEQUENTIAL = 32,
  HOST_FILE_SYNC = 64,     // write through
};

// Plain file descriptors over translated paths. Each returns -1 (errno set)
// on failure.
int HOST_fileopen(const char *hostpath, int flags);
int HOST_fileclose(int fd);
// One read or write call; EINTR is retried. Returns bytes moved or -1.
int64_t HOST_fileread(int fd, void *buffer, size_t length);
int64_t HOST_filewrite(int fd, const void *data, size_t length);
int64_t HOST_fileseek(int fd, int64_t position);
int64_t HOST_filetell(int fd);
int64_t HOST_filesize(int fd);
int HOST_filetruncate(int fd, int64_t length);
int HOST_filesync(int fd);
// A view of the first size bytes (shared, writable when asked); NULL on failure.
void *HOST_filemap(int fd, size_t size, bool writable);
void HOST_fileunmap(void *view, size_t size);

int HOST_filedelete(const char *hostpath);
int HOST_filerename(const char *from, const char *to);
bool HOST_isdirectory(const char *hostpath);
// Makes a folder and every missing parent; true when the folder exists.
bool HOST_makefolders(const char *hostpath);
// Free bytes for an unprivileged user on the file system holding the path
// (saturates rather than wrap); false when the query fails, so that a full
// disk (true, 0 bytes) and no answer differ.
bool HOST_diskfree(const char *hostpath, uint64_t *bytes);
// Test hook: answers the free-space query in place of the file system (NULL
// turns it off).
using HostDiskFreeFn = bool (*)(const char *hostpath, uint64_t *bytes);
void HOST_setdiskfreehook(HostDiskFreeFn fn);

// Temporary files for replacing a file in one step. The suffix
// ".<process id>-<random>.tmp" appended to the file's own name gives a
// temporary in the same folder that no other writer uses (create it with
// HOST_FILE_EXCL and take a new suffix when that fails).
void HOST_tempsuffix(char *out, size_t outlen);
// Removes the temporaries of hostpath that a writer no longer running left
// behind (one that was killed mid-save).
void HOST_removestaletemps(const char *hostpath);
// How a save treats what it finds at hostpath, its symbolic links followed
// to the name they lead to (written to target): nothing there or a regular
// file is replaced by a renamed temporary, a folder is refused, and any other
// node (a device, a FIFO) is written in place, never replaced.
enum HostSaveWay { HOST_SAVE_RENAME = 0, HOST_SAVE_INPLACE = 1, HOST_SAVE_FOLDER = 2, HOST_SAVE_FAIL = 3 };
int HOST_saveway(const char *hostpath, char *target, size_t targetlen);
// Writes length bytes to an existing node in place (no temporary, no
// truncation); false with errno set when it cannot.
bool HOST_writeinplace(const char *hostpath, const void *data, size_t length);

// Reads a whole file of at most cap bytes for the tools: false with the
// reason in *why (naming the path) when it is missing, a folder, unreadable,
// or longer than cap (an endless device is read only that far).
bool HOST_readwhole(const char *hostpath, size_t cap, std::vector<uint8_t> *out, std::string *why);

// Directory search: the entries of a folder whose names match a wildcard
// pattern ('*', '?'; letter case ignored; "*.*" matches every name), in
// sorted order, without "." and "..".
struct HostFindEntry {
  char name[256];
  uint64_t size;
  bool directory;
  bool readonly;
};
struct HostFind;
HostFind *HOST_findopen(const char *hostdir, const char *pattern);
bool HOST_findnext(HostFind *find, HostFindEntry *entry);
void HOST_findclose(HostFind *find);

// Test hook: the next n writes fail with the given errno (0 turns it off), so
// tests can show that an interrupted save loses nothing.
void HOST_failwrites(int n, int error);
// Test hook: after `after` more reads succeed, the next read fails once with
// the given errno (0 turns it off).
void HOST_failreads(int after, int error);
