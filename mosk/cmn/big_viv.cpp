// The current VIV archive: one archive mounted by name.
#include "mosk/cmn/big.h"

#include "mosk/pc/file.h"
#include "mosk/pc/filesys.h"

#include <cstring>

namespace {

struct VivState {
  char name[FILE_MAXPATH];
  int32_t id;
};

VivState viv;

} // namespace

const char *VIV_mount(const char *name)
{
  if (viv.id) {
    FILESYS_unmountwait(viv.id, 100);
    viv.id = 0;
  }
  if (name) {
    // The name with ".viv" added must fit whole: a name cut short could
    // mount another archive.
    // Only the file name counts: a dot in a folder name (an install path
    // such as "/home/me/.local/...") does not give the archive its extension.
    size_t n = std::strlen(name);
    const char *base = name;
    for (const char *p = name; *p; p++)
      if (*p == '\\' || *p == '/')
        base = p + 1;
    bool dot = std::strchr(base, '.') != nullptr;
    if (n + (dot ? 0 : 4) < sizeof viv.name) {
      std::memcpy(viv.name, name, n + 1);
      if (!dot)
        std::memcpy(viv.name + n, ".viv", 5);
      int32_t id = 0;
      if (FILESYS_mountwait(viv.name, 0, 100, &id))
        viv.id = id;
    }
  }
  return VIV_getcurrent();
}

const char *VIV_getcurrent() { return viv.id ? viv.name : nullptr; }
