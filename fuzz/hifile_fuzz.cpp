// The resource registry over an arbitrary archive image: the image is
// registered as an archive (its members kept packed), then registered again
// with its members unpacked, each member that was registered is loaded by
// name and released, the first member is unpacked as a shape file's is, and
// the archive is unregistered. Every member must be read inside the image.
#include "mosk/cmn/big.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/sys.h"
#include "pc/source/shell/hifile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <strings.h>

namespace {
int quietHook(const char *, ...) { return 0; }

// The registry matches names without regard to case.
struct NoCase {
  bool operator()(const std::string &a, const std::string &b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};
} // namespace

// The heap lives for the whole run. Only registered images are read: no
// file system is started, and only names the registry holds are loaded.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  MEM_initdefault();
  SYS_errorhook = quietHook;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size == 0 || size > (1u << 20))
    return 0;
  HIFILEinit();
  // A block of exactly the input's size, owned by the registry, so that a
  // read past its end is caught.
  void *block = MEM_alloc("fuzz archive", int32_t(size), MEM_defaultflags);
  if (!block)
    return 0;
  std::memcpy(block, data, size);
  HIFILEregisterArchiveImage(block, int32_t(size), "fuzz.viv");
  HIFILEregisterArchiveUnpacked("fuzz.viv");

  uint32_t count = BIG_entrycount(block, size);
  char member[260];
  // A member may itself be called "<other>.quordel": its unpacked copy then
  // holds the name the other's packed entry would have, outside the image.
  std::set<std::string, NoCase> names;
  for (uint32_t i = 0; i < count && i < 64; i++)
    if (BIG_entryname(block, size, int(i), member, sizeof member))
      names.insert(member);
  for (uint32_t i = 0; i < count && i < 64; i++) {
    if (!BIG_entryname(block, size, int(i), member, sizeof member))
      continue;
    const std::string packed = std::string(member) + ".quordel";
    HifileEntry *e = names.count(packed) ? nullptr : HIFILEfind(packed.c_str());
    if (e) {
      const uint8_t *p = static_cast<const uint8_t *>(e->data);
      const uint8_t *img = static_cast<const uint8_t *>(block);
      if (e->size < 0 || p < img || p + e->size > img + size)
        __builtin_trap();
    }
    if (HIFILEfind(member)) {
      void *d = HIFILEload(member, 0);
      HIFILErelease(d);
    }
  }
  int32_t n = 0;
  if (void *first = HIFILEunpackEntry0(block, int32_t(size), &n))
    MEM_free(first);
  HIFILEunregisterArchive("fuzz.viv");
  HIFILEinit();
  return 0;
}
