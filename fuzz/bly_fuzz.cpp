// The layout reader over arbitrary bytes: the file is checked, then read
// into a screen whose sub-layouts are the same bytes under every name they
// give, and the screen is drawn and closed. Nothing may read outside the
// image, recurse without end or leak.
#include "mosk/cmn/big.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/sys.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/layman.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {
int quietHook(const char *, ...) { return 0; }
} // namespace

// The heap lives for the whole run, outside any input. Layouts come only
// from registered images: no file system is started.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  MEM_initdefault();
  SYS_errorhook = quietHook;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::vector<uint8_t> image(data, data + size);
  LAYMANcheckBly(image.data(), image.size());
  HIFILEinit();
  // one archive holding the input under its own name and every sub-layout
  // name it gives
  std::vector<std::string> names{"FZ00.BLY"};
  uint32_t subs[16];
  int n = LAYMANsubLayouts(image.data(), image.size(), subs, 16);
  for (int i = 0; i < n; i++)
    names.push_back(std::string(FEUTILidToText(subs[i])) + ".BLY");
  std::vector<BigMember> members;
  for (const std::string &name : names)
    members.push_back(BigMember{name.c_str(), image.data(), uint32_t(image.size())});
  std::vector<uint8_t> archive;
  if (BIG_write(members.data(), int(members.size()), 0, archive)) {
    // the registry owns the archive's block
    if (void *block = MEM_alloc("fuzz layouts", int32_t(archive.size()), MEM_defaultflags)) {
      std::memcpy(block, archive.data(), archive.size());
      HIFILEregisterArchiveImage(block, int32_t(archive.size()), "fuzz.viv");
    }
  }
  FESYSopen(0);
  FESYSgotoScreen("FZ00");
  FESYSdrawScreen();
  FESYSclose();
  HIFILEinit();
  Standin_reset();
  return 0;
}
