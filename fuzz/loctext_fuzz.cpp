// The text-table reader over arbitrary bytes: a load either refuses the file
// or yields strings that end inside the loaded block; message-table lookups
// over the same bytes stay inside the image.
#include "mosk/cmn/loctext.h"
#include "mosk/cmn/mem.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int32_t probe_ids[] = {0, 1, 2, 5, 10, 20, 30, 700, 65535, -1, 0x10000};

const std::string &scratch()
{
  static const std::string path = "/tmp/loctext_fuzz_" + std::to_string(getpid()) + ".loc";
  return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = (MEM_initdefault(), LOCTEXT_init() == 1);
  if (!ready)
    return 0;
  FILE *f = std::fopen(scratch().c_str(), "wb");
  if (!f)
    return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  for (int language = 0; language < 3; language++) {
    if (!LOCTEXT_load(scratch().c_str(), language))
      continue;
    for (int32_t id : probe_ids)
      if (const char *s = LOCTEXT_get(id))
        (void)std::strlen(s);
    for (int32_t n = LOCTEXT_count(), i = n > 64 ? n - 64 : 0; i < n; i++)
      if (const char *s = LOCTEXT_get(i))
        (void)std::strlen(s);
  }
  LOCTEXT_free();

  std::vector<uint8_t> image(data, data + size);
  for (int what = 0; what < 4; what++)
    MSGTABLE_info(image.data(), size, what);
  for (int language = 0; language < 3; language++) {
    MSGTABLE_setlanguage(image.data(), size, 0, language);
    for (int32_t id : probe_ids)
      if (const char *s = MSGTABLE_get(image.data(), size, id))
        if (reinterpret_cast<const uint8_t *>(s) + std::strlen(s) >= image.data() + size)
          __builtin_trap();
  }
  return 0;
}
