// The music index (music.inf) from the fuzzer: a count the check passes has
// every track's name inside the input and each name fit for a path
// (letters, digits and "_"); the play order is then shuffled for it.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pc/source/audio/music.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::vector<uint8_t> d(data, data + size);
  const char *why = nullptr;
  const int tracks = Music_checkIndex(d.data(), int32_t(size), &why);
  if (!tracks) return 0;
  if (size_t(2 + 8 * tracks) > size) std::abort();
  for (int t = 0; t < tracks; t++)
    for (int i = 0; i < 8 && d[size_t(2 + 8 * t + i)]; i++) {
      const uint8_t c = d[size_t(2 + 8 * t + i)];
      if (!std::isalnum(c) && c != '_') std::abort();
    }
  Music_shuffle(tracks, size > 2 ? d[size - 1] * 2654435761u : 0);
  for (int i = 0; i < Music_orderCount(); i++)
    if (Music_orderAt(i) < 0 || Music_orderAt(i) >= tracks) std::abort();
  return 0;
}
