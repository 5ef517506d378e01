// Shape banks from outside: whatever the bytes, the check either refuses
// them or every lookup, palette read and conversion of what it accepts stays
// inside the bank.
#include <cstdint>
#include <cstring>
#include <vector>

#include "mosk/cmn/depthconv.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/sys.h"

namespace {
int quiet(const char *, ...) { return 0; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = false;
  if (!ready) {
    MEM_initdefault();
    SYS_errorhook = quiet;
    ready = true;
  }
  // An exact copy, so that any read past the bank is caught.
  std::vector<uint8_t> img(data, data + size);
  char why[128];
  if (!SHAPE_bankcheck(img.data(), img.size(), why))
    return 0;
  auto *bank = reinterpret_cast<ShapeBank *>(img.data());
  const int n = SHAPE_bankcount(bank);
  static const int targets[] = {122, 123, 126, 120, 127, 125, 109, 66};
  for (int i = 0; i < n && i < 64; i++) {
    char name[4];
    if (!SHAPE_bankname(bank, i, name))
      continue;
    Shape *s = SHAPE_bankfind(bank, name);
    if (!s)
      continue;
    (void)SHAPE_bytes(s);
    (void)SHAPE_texturetype(s);
    (void)SHAPE_findattach(s);
    (void)SHAPE_findbar(s);
    uint32_t b32[256];
    uint16_t b16[256];
    uint32_t b16a[256];
    volatile uint32_t sink = getclutptr(s, b32)[0] + getclut16ptr(s, b16)[0] + getclut16aptr(s, b16a)[0];
    (void)sink;
    if (int64_t(s->width) * s->height > 4096)
      continue;
    Shape *out = SHAPE_converttype(s, targets[(i + s->width) & 7], i & 1, (i >> 1) & 1);
    if (out)
      MEM_free(out);
  }
  return 0;
}
