// The credits file is read whole and parsed in place: any bytes of any
// length give kept lines whose strings end inside the buffer, headings in
// 2600..12599, and never more lines than the buffer has line ends plus one.
#include "pc/source/fe/fesc99.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  char *buffer = static_cast<char *>(std::malloc(size ? size : 1));
  if (size)
    std::memcpy(buffer, data, size);
  int ends = 1;
  for (size_t i = 0; i < size; i++)
    ends += buffer[i] == '\r' || buffer[i] == '\n';
  CreditsLine *lines = static_cast<CreditsLine *>(std::malloc(sizeof(CreditsLine) * size_t(ends)));
  const int kept = fesc99_parse(buffer, size, lines, ends);
  if (kept < 0 || kept > ends)
    std::abort();
  for (int i = 0; i < kept; i++) {
    const CreditsLine &l = lines[i];
    if (l.flags == CREDITS_STRING) {
      if (l.string < buffer || l.string >= buffer + size || !std::memchr(l.string, 0, size_t(buffer + size - l.string)))
        std::abort();
    } else if (l.flags == CREDITS_HEADING) {
      if (l.textId < FESC99_HEADING_TEXT || l.textId > FESC99_HEADING_TEXT + 9999)
        std::abort();
    } else if (l.flags != CREDITS_BLANK) {
      std::abort();
    }
  }
  std::free(lines);
  std::free(buffer);
  return 0;
}
