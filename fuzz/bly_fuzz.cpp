// The layout reader over arbitrary bytes: the file is checked, then read
// into a screen whose sub-layouts are the same bytes under every name they
// give, and the screen is drawn and closed. Nothing may read outside the
// image, recurse without end or leak.
#include "mosk/cmn/mem.h"
#include "mosk/pc/sys.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/layman.h"

#include <cstddef>
#include <cstdint>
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
  HIFILEreset();
  HIFILEregisterImage("FZ00.BLY", image.data(), uint32_t(image.size()));
  uint32_t names[16];
  int n = LAYMANsubLayouts(image.data(), image.size(), names, 16);
  for (int i = 0; i < n; i++) {
    std::string name = std::string(FEUTILidToText(names[i])) + ".BLY";
    HIFILEregisterImage(name.c_str(), image.data(), uint32_t(image.size()));
  }
  FESYSopen(0);
  FESYSgotoScreen("FZ00");
  FESYSdrawScreen();
  FESYSclose();
  HIFILEreset();
  Standin_reset();
  return 0;
}
