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
    size_t n = std::strlen(name);
    bool dot = std::strchr(name, '.') != nullptr;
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
