// Face libraries from outside: whatever the bytes, the table takes only
// whole 80 x 80 4-bit images inside them, and composition with any face
// words reads only the table's images.
#include <cstdint>
#include <cstring>
#include <vector>

#include "mosk/pc/sys.h"
#include "pc/source/rm/rmface.h"

namespace {
int quiet(const char *, ...) { return 0; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  SYS_hooks.errorhook = quiet;
  // A copy of exactly size bytes, so a read past them is caught.
  std::vector<uint8_t> bank(data, data + size);
  FaceLibrary lib;
  FaceImage_tableFrom(bank.empty() ? nullptr : bank.data(), bank.size(), "fuzz.fsh", &lib);
  uint8_t out[FACE_BYTES];
  const int words[3] = {size > 0 ? data[0] : 0, size > 1 ? data[1] * 3 : 200, size > 2 ? -data[2] : -1};
  FaceImage_composeInto(lib, out, words[0], words[1], words[2]);
  FaceImage_composeInto(lib, out, words[2], words[0], words[1]);
  return 0;
}
