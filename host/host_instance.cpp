// Instance lock over flock(2); desktop size over SDL.
#include "host/host_instance.h"

#include <SDL.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

int HOST_instancelock(const char *name)
{
  std::string clean;
  for (const char *p = name ? name : ""; *p && clean.size() < 64; p++)
    if (std::isalnum(static_cast<unsigned char>(*p)) || *p == '.' || *p == '-' || *p == '_')
      clean += *p;
  if (clean.empty())
    clean = "instance";
  const char *dir = std::getenv("XDG_RUNTIME_DIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/" + clean + ".lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
