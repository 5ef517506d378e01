// A highlight file's header is outside input to the slot lists: whatever the
// bytes on disk, the lists either leave the file out or list it with every
// row text inside its slot, and never read past the header. The first input
// byte says which kind of file it is (bit 0: automatic) and, for the
// automatic kinds, which filter lists it (bits 1-2).
#include "host/host_file.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/filesys.h"
#include "pc/source/fe/fesc80slots.h"
#include "pc/source/present/hilitefile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#define check(ok) do { if (!(ok)) { std::fprintf(stderr, "line %d\n", __LINE__); std::abort(); } } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static std::string root;
  if (root.empty()) {
    root = "/tmp/hltslots_fuzz." + std::to_string(getpid());
    std::filesystem::create_directories(root);
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/share").c_str(), 1);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(root, ec);
    });
    MEM_initdefault();
    FILESYS_init(0, 0, 0);
  }
  if (size < 1)
    return 0;
  const int automatic = data[0] & 1;
  const int type = automatic ? 1 + ((data[0] >> 1) % 3) : 0;
  char path[128], host[4096];
  if (automatic)
    Highlight_autoFilePath(0, path, sizeof path);
  else
    Highlight_filePath(0, path, sizeof path);
  if (!HOST_translatepath(path, host, sizeof host))
    return 0;
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  FILE *f = std::fopen(host, "wb");
  if (!f)
    return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  Highlight_scanFiles();
  for (int mode = 0; mode < 2; mode++) {
    LsHighlightSlotManager *m =
        type == 0 ? fesc80_createSlotManager(100, 6, 0, 0, 0, 0, mode)
                  : fesc80_createSlotManagerFull(100, 6, 0, 0, 0, 0, 0, 0, mode, type);
    check(m);
    check(fesc80_getStoredCount(m) <= 1);
    for (int k = 0; k < fesc80_getSlotCount(m); k++) {
      const LsHighlightSlot *s = fesc80_getSlot(m, k);
      check(s);
      if (s->flags & SLOTLIST_EMPTY)
        continue;
      if (type == 0) {
        check(std::memchr(s->dateText, 0, sizeof s->dateText));
        check(std::memchr(s->matchText, 0, sizeof s->matchText));
      } else {
        // The row texts point into the slot's own header and end there.
        check(s->eventText >= reinterpret_cast<const char *>(s->header) &&
              s->eventText < reinterpret_cast<const char *>(s->header) + sizeof s->header);
        check(std::memchr(s->eventText, 0, 20));
        check(std::memchr(s->teamName, 0, 32));
      }
    }
    for (int t = 0; t < 8; t++)
      fesc80_showSlots(m, t);
    fesc80_destroySlotManager(m, 0);
  }
  std::remove(host);
  return 0;
}
