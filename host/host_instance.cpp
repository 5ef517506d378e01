// Instance lock over flock(2); desktop size over SDL.
#include "host/host_instance.h"

#include <SDL.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

int HOST_instancelock(const char *name)
{
  std::string clean;
  for (const char *p = name ? name : ""; *p && clean.size() < 64; p++)
    if (std::isalnum(static_cast<unsigned char>(*p)) || *p == '.' || *p == '-' || *p == '_')
      clean += *p;
  if (clean.empty())
    clean = "instance";
  // The user's runtime folder, else a folder of the user's own in the
  // temporary folder: made private, and refused when it is a link, another
  // user's or open to others (a shared folder would let anyone hold the lock
  // or plant a link in its place).
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string dir;
  if (runtime && *runtime == '/') {
    dir = runtime;
  } else {
    const char *tmp = std::getenv("TMPDIR");
    dir = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/tavo2000-" + std::to_string(getuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      return -1;
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077))
      return -1;
  }
  std::string path = dir + "/" + clean + ".lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return 1;
  }
  // The descriptor stays open: the lock lasts as long as the process.
  return 0;
}

bool HOST_desktopsize(int *width, int *height)
{
  SDL_DisplayMode mode;
  if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDesktopDisplayMode(0, &mode) != 0)
    return false;
  if (width)
    *width = mode.w;
  if (height)
    *height = mode.h;
  return true;
}
