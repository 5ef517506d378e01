// Files, folders and the path translator over POSIX.
#include "host/host_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pwd.h>
#include <mutex>
#include <string>
#include <strings.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// Folders behind the path translator, shared by all threads under the lock. An empty saves means
// no home folder was found, and an empty entry in drives, where index 0 is A, means the letter is
// not mapped.
struct PathState {
  std::mutex lock;
  bool ready = false;
  std::string install;
  std::string dataroot;
  std::string saves;
  std::string current;
  std::string drives[26];
};

PathState &paths()
{
  static PathState *state = new PathState; // never destroyed: worker threads may outlive statics
  return *state;
}

// A lone "/" is kept, so the root folder never becomes an empty string.
std::string strip_slash(std::string s)
{
  while (s.size() > 1 && s.back() == '/')
    s.pop_back();
  return s;
}

std::string exe_folder()
{
  std::vector<char> buf(4096);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  // Without a readable /proc the working folder stands in for the program's own.
  if (n <= 0) {
    char *cwd = getcwd(nullptr, 0);
    std::string s = cwd ? cwd : "/";
    std::free(cwd);
    return s;
  }
  std::string s(buf.data(), size_t(n));
  size_t slash = s.rfind('/');
  return slash == 0 ? std::string("/") : s.substr(0, slash);
}

// Fills the folders on first use; callers hold the lock.
void ensure_ready(PathState &p)
{
  // The environment is read just once, so later changes to it have no effect. At the start only
  // drive C is mapped, to the install folder.
  if (p.ready)
    return;
  p.install = exe_folder();
  const char *data = std::getenv("TAVO2000_DATA");
  p.dataroot = data && *data ? strip_slash(data) : p.install;
  const char *xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules ask.
  if (xdg && *xdg == '/') {
    p.saves = strip_slash(xdg) + "/tavo2000/saves";
  } else {
    std::string home = HOST_homefolder(std::getenv("HOME"), getuid());
    p.saves = home.empty() ? std::string() : strip_slash(home) + "/.local/share/tavo2000/saves";
  }
  p.current = p.install;
  p.drives['C' - 'A'] = p.install;
  p.ready = true;
}

// The entry of folder dir matching name without regard to case: exact first,
// else the first in byte order. Empty when none.
std::string match_component(const std::string &dir, const std::string &name)
{
  std::string full = dir == "/" ? "/" + name : dir + "/" + name;
  struct stat st;
  // lstat also finds a link whose target is missing, so such a name still matches.
  if (lstat(full.c_str(), &st) == 0)
    return name;
  DIR *d = opendir(dir.c_str());
  if (!d)
    return std::string();
  std::string best;
  while (dirent *e = readdir(d)) {
    // Keeping the smallest name makes the result independent of the order readdir gives: for
    // "readme", with "Readme" and "README" in the folder, it is "README".
    if (strcasecmp(e->d_name, name.c_str()) == 0 && (best.empty() || best > e->d_name))
      best = e->d_name;
  }
  closedir(d);
  return best;
}

} // namespace

const char *HOST_installdir()
{
  PathState &p = paths();
  std::lock_guard<std::mutex> lk(p.lock);
  ensure_ready(p);
  return p.install.c_str();
}

const char *HOST_dataroot()
{
  PathState &p = paths();
  std::lock_guard<std::mutex> lk(p.lock);
  ensure_ready(p);
  return p.dataroot.c_str();
}

// The environment wins, exactly as written. Next comes the install folder if it has a data folder
// inside, and otherwise the game folder beside it.
std::string HOST_tooldataroot()
{
  const char *env = std::getenv("TAVO2000_DATA");
  if (env && *env)
    return env;
  std::string root = HOST_installdir();
  struct stat st;
  if (stat((root + "/data").c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    root += "/../game";
  return root;
}

// Null or empty leaves the root as it is. A pointer from HOST_dataroot points into the string
// replaced here, so fetch it again after a change.
void HOST_setdataroot(const char *dir)
{
  PathState &p = paths();
  std::lock_guard<std::mutex> lk(p.lock);
  ensure_ready(p);
  if (dir && *dir)
    p.dataroot = strip_slash(dir);
}

// Takes HOME if it is absolute, else the user's entry in the password database. An empty result
// means neither gave an absolute folder; ensure_ready then leaves saves empty, and paths into
// saves fail.
std::string HOST_homefolder(const char *homeenv, unsigned uid)
{
  if (homeenv && homeenv[0] == '/')
    return homeenv;
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size_t(hint > 0 ? hint : 4096));
  for (;;) {
    passwd pw;
    passwd *found = nullptr;
    int rc = getpwuid_r(uid_t(uid), &pw, buf.data(), buf.size(), &found);
    // The entry did not fit: double the buffer and ask again, from 4096 bytes up to 1 MiB, then
    // give up.
    if (rc == ERANGE && buf.size() < (1u << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    if (rc != 0 || !found || !pw.pw_dir || pw.pw_dir[0] != '/')
      return std::string();
    return pw.pw_dir;
  }
}

const char *HOST_savesdir()
{
  PathState &p = paths();
  std::lock_guard<std::mutex> lk(p.lock);
  ensure_ready(p);
  return p.saves.c_str();
}

const char *HOST_currentdir()
{
  PathState &p = paths();
  std::lock_guard<std::mutex> lk(p.lock);
  ensure_ready(p);
  return p.current.c_str();
}

const char *HOST_startpath(const char *path)
{
  if (!path || !*path || path[0] == '/')
    return path;
  // The process's own working folder: the library's current folder is kept
  // apart from it, so it stays the folder the program was started in.
  static std::mutex lock;
  static std::vector<std::string> *kept = new std::vector<std::string>; // pointers handed out stay valid
  static std::string start;
  std::lock_guard<std::mutex> lk(lock);
  if (start.empty()) {
    char *cwd = getcwd(nullptr, 0);
    start = cwd ? strip_slash(cwd) : std::string();
    std::free(cwd);
  }
  if (start.empty())
    return path;
  // The list must never grow past this reserve: a short string keeps its text inside the string
  // object, so moving the objects would break pointers already handed out.
  kept->reserve(64);
  if (kept->size() == kept->capacity())
    return path; // more path arguments than any tool takes
  kept->push_back(start == "/" ? "/" + std::string(path) : start + "/" + path);
  return kept->back().c_str();
}

void HOST_startargs(int argc, char **argv, const char *options, uint32_t positions)
{
  // Spaces around the list and the argument make only whole options match, so "-o" is not found in
  // "-out".
  const std::string opts = std::string(" ") + (options ? options : "") + " ";
  for (int i = 1; i < argc; i++) {
    // Bit i of positions marks argv[i] as a path: 6 marks the first and second arguments. A path
    // already rewritten starts with "/", so a second pass over it changes nothing.
    if (i < 32 && (positions >> i & 1))
      argv[i] = const_cast<char *>(HOST_startpath(argv[i]));
    else if (argv[i][0] == '-' && i + 1 < argc && opts.find(" " + std::string(argv[i]) + " ") != std::string::npos)
      argv[i + 1] = const_cast<char *>(HOST_startpath(argv[i + 1]));
  }
}

bool HOST_setcurrentdir(const char *path)
{
  char host[4096];
  // The translator takes the path lock itself, and the mutex is not recursive, so the lock is
  // taken only afterwards. The translation has also made the path state ready by then.
  if (!HOST_translatepath(path, host, sizeof host))
    return false;
  if (!HOST_isdirectory(host)) {
    errno = ENOTDIR;
    return false;
  }
  PathState &p = paths();
  std::lock_guard<std::mutex> lk(p.lock);
  p.current = strip_slash(host);
  return true;
}

bool HOST_mapdrive(char letter, const char *root)
{
  if (letter >= 'a' && letter <= 'z')
    letter = char(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z')
    return false;
  PathState &p = paths();
  std::lock_guard<std::mutex> lk(p.lock);
  ensure_ready(p);
  // A null or empty root removes the mapping, after which paths on that letter fail with ENOENT.
  p.drives[letter - 'A'] = root && *root ? strip_slash(root) : std::string();
  return true;
}

const char *HOST_driveroot(char letter)
{
  if (letter >= 'a' && letter <= 'z')
    letter = char(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z')
    return nullptr;
  PathState &p = paths();
  std::lock_guard<std::mutex> lk(p.lock);
  ensure_ready(p);
  const std::string &r = p.drives[letter - 'A'];
  return r.empty() ? nullptr : r.c_str();
}

static bool has_drive(const char *path)
{
  return path && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
         path[1] == ':';
}

char HOST_pathdrive(const char *path)
{
  if (!path || !*path)
    return 0;
  // Clearing bit 0x20 turns a lower-case letter into its capital, 0x63 'c' into 0x43 'C'. A path
  // with no letter counts as drive C.
  if (has_drive(path))
    return char(path[0] & ~0x20);
  return 'C';
}

// Turns a path with either kind of slash into a host path: picks a root, folds the dots, then
// matches each component against the disk without regard to case. With the current folder /g
// holding Data, "data\new.txt" gives /g/Data/new.txt. The result need not exist, so it also serves
// for files about to be made.
bool HOST_translatepath(const char *path, char *out, size_t outlen)
{
  if (!path || !out || outlen == 0) {
    errno = EINVAL;
    return false;
  }
  std::string rest(path);
  std::replace(rest.begin(), rest.end(), '\\', '/');
  std::string root;
  {
    PathState &p = paths();
    std::lock_guard<std::mutex> lk(p.lock);
    ensure_ready(p);
    if (has_drive(rest.c_str())) {
      const std::string &r = p.drives[(rest[0] & ~0x20) - 'A'];
      if (r.empty()) {
        errno = ENOENT;
        return false;
      }
      root = r;
      // The rest is taken from the drive's root with or without a slash: "C:a" and "C:\a" are the
      // same, as drives have no current folder of their own.
      rest.erase(0, 2);
    } else if (!rest.empty() && rest[0] == '/') {
      root = "/";
    } else {
      root = p.current;
      size_t end = rest.find('/');
      std::string first = rest.substr(0, end);
      // Only the first component of a relative path can mean the saves folder, in any case.
      // "Saves\one.dat" leaves "/one.dat", whose empty first component is dropped below.
      if (strcasecmp(first.c_str(), "saves") == 0) {
        if (p.saves.empty()) {
          errno = ENOENT; // no home folder to keep saves in
          return false;
        }
        root = p.saves;
        rest.erase(0, end == std::string::npos ? rest.size() : end);
      }
    }
  }
  // Split into components, folding "." and "..".
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = rest.find('/', i);
    if (j == std::string::npos)
      j = rest.size();
    std::string c = rest.substr(i, j - i);
    // Dots are folded on the text before the disk is looked at, so "a/../b" is "b" even if there
    // is no a. Climbing above the chosen root fails with EACCES.
    if (c == "..") {
      if (parts.empty()) {
        errno = EACCES;
        return false;
      }
      parts.pop_back();
    } else if (!c.empty() && c != ".") {
      parts.push_back(c);
    }
    i = j + 1;
  }
  std::string result = strip_slash(root);
  bool resolving = true;
  for (const std::string &c : parts) {
    if (resolving) {
      std::string m = match_component(result, c);
      if (m.empty())
        resolving = false; // a new name: keep it and the rest as written
      else {
        result += (result == "/" ? "" : "/") + m;
        continue;
      }
    }
    result += (result == "/" ? "" : "/") + c;
  }
  if (result.size() + 1 > outlen) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(out, result.c_str(), result.size() + 1);
  return true;
}

int HOST_fileopen(const char *hostpath, int flags)
{
  // O_CLOEXEC keeps the descriptor out of programs started later.
  int o = O_CLOEXEC;
  if ((flags & HOST_FILE_READ) && (flags & HOST_FILE_WRITE))
    o |= O_RDWR;
  else if (flags & HOST_FILE_WRITE)
    o |= O_WRONLY;
  else
    o |= O_RDONLY;
  if (flags & HOST_FILE_CREATE)
    o |= O_CREAT;
  if (flags & HOST_FILE_EXCL)
    o |= O_EXCL;
  if (flags & HOST_FILE_TRUNCATE)
    o |= O_TRUNC;
  if (flags & HOST_FILE_SYNC)
    o |= O_DSYNC;
  int fd;
  do {
    fd = open(hostpath, o, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return -1;
  struct stat st;
  // POSIX lets a folder be opened for reading, so it is turned away here with EISDIR.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    errno = EISDIR;
    return -1;
  }
  if (flags & HOST_FILE_SEQUENTIAL)
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

int HOST_fileclose(int fd) { return close(fd); }

static std::atomic<int> fail_writes{0};
static std::atomic<int> fail_errno{0};

// Makes the next n calls of HOST_filewrite fail with error; an error of 0 turns this off. The
// error is stored before the count, so a writer that sees the count finds its error.
void HOST_failwrites(int n, int error)
{
  fail_errno.store(error);
  fail_writes.store(error ? n : 0);
}

static std::atomic<int> reads_before_failure{-1};
static std::atomic<int> read_errno{0};

// Lets after reads through and then fails one. With after 2 the counter goes 2, 1, 0, and the read
// that finds 0 fails and leaves -1, which means off.
void HOST_failreads(int after, int error)
{
  read_errno.store(error);
  reads_before_failure.store(error ? after : -1);
}

int64_t HOST_fileread(int fd, void *buffer, size_t length)
{
  if (reads_before_failure.load() >= 0 && reads_before_failure.fetch_sub(1) == 0) {
    errno = read_errno.load();
    return -1;
  }
  ssize_t n;
  do {
    n = read(fd, buffer, length);
  } while (n < 0 && errno == EINTR);
  return n;
}

// May write less than length, as write itself may; the caller must check the count and go on from
// there.
int64_t HOST_filewrite(int fd, const void *data, size_t length)
{
  if (fail_writes.load() > 0) {
    fail_writes.fetch_sub(1);
    errno = fail_errno.load();
    return -1;
  }
  ssize_t n;
  do {
    n = write(fd, data, length);
  } while (n < 0 && errno == EINTR);
  return n;
}

int64_t HOST_fileseek(int fd, int64_t position) { return lseek(fd, off_t(position), SEEK_SET); }
int64_t HOST_filetell(int fd) { return lseek(fd, 0, SEEK_CUR); }

int64_t HOST_filesize(int fd)
{
  struct stat st;
  if (fstat(fd, &st) != 0)
    return -1;
  return st.st_size;
}

int HOST_filetruncate(int fd, int64_t length) { return ftruncate(fd, off_t(length)); }
int HOST_filesync(int fd) { return fsync(fd); }

// The mapping is shared, so writes through a writable view reach the file. mmap refuses a size of
// 0, hence null for an empty file. HOST_fileunmap needs the same size again.
void *HOST_filemap(int fd, size_t size, bool writable)
{
  if (size == 0)
    return nullptr;
  void *v = mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
  return v == MAP_FAILED ? nullptr : v;
}

void HOST_fileunmap(void *view, size_t size)
{
  if (view && size)
    munmap(view, size);
}

int HOST_filedelete(const char *hostpath) { return unlink(hostpath); }
int HOST_filerename(const char *from, const char *to) { return rename(from, to); }

bool HOST_isdirectory(const char *hostpath)
{
  struct stat st;
  return stat(hostpath, &st) == 0 && S_ISDIR(st.st_mode);
}

bool HOST_makefolders(const char *hostpath)
{
  if (!hostpath || !*hostpath)
    return false;
  std::string folder = hostpath;
  // Makes each parent in turn: "/a/b" makes "/a", then "/a/b". EEXIST is passed over even where a
  // plain file has the name, so the last check must confirm a folder.
  for (size_t i = 1; i <= folder.size(); i++)
    if (i == folder.size() || folder[i] == '/') {
      std::string part = folder.substr(0, i);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
        return false;
    }
  return HOST_isdirectory(hostpath);
}

static std::atomic<HostDiskFreeFn> diskfree_hook{nullptr};

void HOST_setdiskfreehook(HostDiskFreeFn fn) { diskfree_hook.store(fn); }

bool HOST_diskfree(const char *hostpath, uint64_t *bytes)
{
  if (bytes)
    *bytes = 0;
  if (HostDiskFreeFn hook = diskfree_hook.load())
    return hook(hostpath, bytes);
  struct statvfs s;
  if (!hostpath || statvfs(hostpath, &s) != 0)
    return false;
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
  // give 4096000 bytes. A product past 64 bits becomes the largest value.
  uint64_t unit = s.f_frsize ? s.f_frsize : s.f_bsize;
  uint64_t blocks = s.f_bavail;
  uint64_t free = unit && blocks > UINT64_MAX / unit ? UINT64_MAX : unit * blocks;
  if (bytes)
    *bytes = free;
  return true;
}

// Gives a suffix such as ".1234-0000beef.tmp". temp_owner reads this shape back, so the two must
// change together. Without random bytes the time is used, and the counter sets apart calls made in
// the same second.
void HOST_tempsuffix(char *out, size_t outlen)
{
  static std::atomic<uint32_t> counter{0};
  uint32_t r = 0;
  if (getrandom(&r, sizeof r, GRND_NONBLOCK) != ssize_t(sizeof r))
    r = uint32_t(time(nullptr)) * 2654435761u;
  r ^= counter.fetch_add(1) * 0x9E3779B9u;
  std::snprintf(out, outlen, ".%ld-%08x.tmp", long(getpid()), unsigned(r));
}

// "<name>.<pid>-<8 hex>.tmp" or the older fixed "<name>.tmp": the pid of
// the writer, 0 for the fixed name, -1 for any other name.
static long temp_owner(const std::string &entry, const std::string &name)
{
  if (entry.size() < name.size() + 4 || entry.compare(0, name.size(), name) != 0 ||
      entry.compare(entry.size() - 4, 4, ".tmp") != 0)
    return -1;
  std::string mid = entry.substr(name.size(), entry.size() - name.size() - 4);
  if (mid.empty())
    return 0;
  if (mid[0] != '.')
    return -1;
  size_t dash = mid.find('-');
  // For "a.dat.1234-0000beef.tmp" and name "a.dat", mid is ".1234-0000beef": the dash is at 5 and
  // 8 characters follow. A dash before index 2 would leave no digit for the pid.
  if (dash == std::string::npos || dash < 2 || mid.size() - dash - 1 != 8)
    return -1;
  long pid = 0;
  for (size_t i = 1; i < dash; i++) {
    // The limit is tested before the next digit goes in, so pid stays at or below 999999999 and
    // fits pid_t.
    if (mid[i] < '0' || mid[i] > '9' || pid > 99999999)
      return -1;
    pid = pid * 10 + (mid[i] - '0');
  }
  for (size_t i = dash + 1; i < mid.size(); i++)
    if (!std::isxdigit(static_cast<unsigned char>(mid[i])))
      return -1;
  // A written pid of 0 is refused, since 0 already stands for the fixed name.
  return pid > 0 ? pid : -1;
}

void HOST_removestaletemps(const char *hostpath)
{
  if (!hostpath)
    return;
  std::string path = hostpath;
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty())
    return;
  DIR *d = opendir(dir.c_str());
  if (!d)
    return;
  // Names are gathered first and deleted after closedir, so the folder does not change while it is
  // read.
  std::vector<std::string> stale;
  while (dirent *e = readdir(d)) {
    long pid = temp_owner(e->d_name, name);
    // Temporaries of this process are kept, as another thread may be writing one. For other
    // writers, signal 0 below only asks whether the pid exists; a refusal for lack of rights means
    // it does, so only ESRCH counts as gone.
    if (pid < 0 || pid == long(getpid()))
      continue;
    // A writer that still runs keeps its temporary.
    if (pid == 0 || (kill(pid_t(pid), 0) != 0 && errno == ESRCH))
      stale.push_back(dir + "/" + e->d_name);
  }
  closedir(d);
  for (const std::string &f : stale)
    unlink(f.c_str());
}

// Chooses how to save: by rename for a regular file or a new name, in place for other things such
// as devices. target receives the name at the end of the links, so a rename there replaces the
// file and leaves the links standing.
int HOST_saveway(const char *hostpath, char *target, size_t targetlen)
{
  if (!hostpath || !target || targetlen == 0)
    return HOST_SAVE_FAIL;
  std::string path = hostpath;
  // Follow the links one at a time, so that a link to a name not yet made
  // still leads to that name.
  for (int hops = 0;; hops++) {
    struct stat ls;
    if (lstat(path.c_str(), &ls) != 0 || !S_ISLNK(ls.st_mode))
      break;
    // Forty links are followed; one more is taken for a loop.
    if (hops == 40) {
      errno = ELOOP;
      return HOST_SAVE_FAIL;
    }
    char link[4096];
    ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    if (n <= 0)
      return HOST_SAVE_FAIL;
    link[n] = 0;
    if (link[0] == '/') {
      path = link;
    } else {
      // A relative link counts from the folder that holds it: /a/b pointing to "c" leads to /a/c.
      size_t slash = path.rfind('/');
      path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
    }
  }
  if (path.size() >= targetlen) {
    errno = ENAMETOOLONG;
    return HOST_SAVE_FAIL;
  }
  std::memcpy(target, path.c_str(), path.size() + 1);
  struct stat st;
  // A name that does not exist yet can simply be made by the rename; other errors are failures.
  if (stat(path.c_str(), &st) != 0)
    return errno == ENOENT ? HOST_SAVE_RENAME : HOST_SAVE_FAIL;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return HOST_SAVE_FOLDER;
  }
  return S_ISREG(st.st_mode) ? HOST_SAVE_RENAME : HOST_SAVE_INPLACE;
}

// Opens without creating or truncating, so the target must exist and bytes past length stay as
// they were.
bool HOST_writeinplace(const char *hostpath, const void *data, size_t length)
{
  int fd = open(hostpath, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const auto *p = static_cast<const uint8_t *>(data);
  bool ok = true;
  for (size_t done = 0; ok && done < length;) {
    ssize_t n = write(fd, p + done, length - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so one is supplied for the caller.
      if (n == 0)
        errno = ENOSPC;
      ok = false;
    } else {
      done += size_t(n);
    }
  }
  // close may overwrite errno, so the write's error is put back. If the writes went well but close
  // fails, its own error stands.
  int saved = errno;
  if (close(fd) != 0 && ok)
    return false;
  errno = saved;
  return ok;
}

// Reads to the end rather than going by the file's size, so pipes work too. On failure out is
// empty and why says what happened; on success why is left alone.
bool HOST_readwhole(const char *hostpath, size_t cap, std::vector<uint8_t> *out, std::string *why)
{
  out->clear();
  const std::string path = hostpath ? hostpath : "";
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *why = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    *why = path + " is a folder";
    return false;
  }
  uint8_t buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      *why = "cannot read " + path + ": " + std::strerror(errno);
      close(fd);
      out->clear();
      return false;
    }
    if (n == 0)
      break;
    // Exactly cap bytes are allowed: with cap 100000, chunks of 65536 and 34464 pass and one byte
    // more fails.
    if (out->size() + size_t(n) > cap) {
      *why = path + " is larger than " + std::to_string(cap) + " bytes, more than its format holds";
      close(fd);
      out->clear();
      return false;
    }
    out->insert(out->end(), buf, buf + n);
  }
  close(fd);
  return true;
}

// A listing taken whole at open; later changes in the folder do not show in it.
struct HostFind {
  std::vector<HostFindEntry> entries;
  size_t next = 0;
};

HostFind *HOST_findopen(const char *hostdir, const char *pattern)
{
  DIR *d = opendir(hostdir);
  if (!d)
    return nullptr;
  std::string pat = pattern ? pattern : "*";
  // In DOS patterns "*.*" also matches names without a dot, which fnmatch would leave out.
  if (pat == "*.*")
    pat = "*";
  auto *f = new HostFind;
  std::string dir = hostdir;
  while (dirent *e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
      continue;
    if (fnmatch(pat.c_str(), e->d_name, FNM_CASEFOLD | FNM_NOESCAPE) != 0)
      continue;
    // A name too long for the entry is skipped, not cut, since a cut name would open nothing; this
    // also makes the strcpy below fit.
    if (std::strlen(e->d_name) >= sizeof(HostFindEntry::name))
      continue;
    // Starts zeroed, so an entry whose stat fails, such as a broken link, is still listed, with
    // size 0.
    HostFindEntry en{};
    std::strcpy(en.name, e->d_name);
    struct stat st;
    std::string full = dir + "/" + e->d_name;
    if (stat(full.c_str(), &st) == 0) {
      en.size = uint64_t(st.st_size);
      en.directory = S_ISDIR(st.st_mode);
      en.readonly = access(full.c_str(), W_OK) != 0;
    }
    f->entries.push_back(en);
  }
  closedir(d);
  // readdir gives no fixed order; sorting by bytes makes listings of the same names come out
  // alike.
  std::sort(f->entries.begin(), f->entries.end(),
            [](const HostFindEntry &a, const HostFindEntry &b) { return std::strcmp(a.name, b.name) < 0; });
  return f;
}

bool HOST_findnext(HostFind *find, HostFindEntry *entry)
{
  if (!find || find->next >= find->entries.size())
    return false;
  *entry = find->entries[find->next++];
  return true;
}

void HOST_findclose(HostFind *find) { delete find; }
