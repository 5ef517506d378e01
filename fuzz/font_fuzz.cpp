// Font images over arbitrary bytes: the check either refuses the image or
// the font it passes is created and lays out texts (the bytes after the
// image's stated size) without reading outside the image.
#include "mosk/cmn/mem.h"
#include "mosk/pc/font.h"
#include "mosk/pc/fontdraw.h"
#include "mosk/pc/sys.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int quietHook(const char *, ...) { return 0; }
void *fuzzCreate(int, int) { return std::malloc(1); }
int fuzzUpdate(void *, const uint8_t *, const uint32_t *) { return 1; }
void fuzzDestroy(void *p) { std::free(p); }
void fuzzSelect(void *) {}
int fuzzDraw(int, PloxenVertex *, const uint32_t *) { return 1; }
void *fuzzAlloc(int32_t n) { return std::malloc(size_t(n)); }
void fuzzFree(void *p) { std::free(p); }
const FontDriverOps kOps{fuzzCreate, fuzzUpdate, fuzzDestroy, fuzzSelect, fuzzDraw, fuzzAlloc, fuzzFree};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = (MEM_initdefault(), SYS_errorhook = quietHook, FONT_setdriver(&kOps), true);
  (void)ready;
  // An exact copy, so that any read past the image is caught.
  std::vector<uint8_t> image(data, data + size);
  if (!FONT_checkimage(image.data(), image.size()))
    return 0;
  uint32_t stated;
  std::memcpy(&stated, image.data() + 4, 4);
  std::vector<char> text(data + stated, data + size);
  // Ends 8-bit texts and 16-bit texts of either length parity alike.
  text.insert(text.end(), 3, 0);
  image.resize(stated);
  Font *f = FONT_create(image.data());
  if (!f)
    return 0;
  FONT_drawtext(f, 3.5f, 7.0f, text.data());
  FONT_setstate(f, 7, 1); // pairs kept in the image
  FONT_setstate(f, 2, 0x18000);
  FONT_setstatef(f, 1, 0.25f);
  FONT_setcliprect(f, 0, 0, 64, 32);
  FONT_drawtext(f, -10.0f, 5.0f, text.data());
  float w = 0;
  FONT_getextent(f, text.data(), nullptr, nullptr, &w, nullptr);
  FONT_destroy(f);
  return 0;
}
