// The chant index (chant.inf) from the fuzzer: what the check passes holds
// every chant's flags inside the input.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pc/source/audio/crowdsnd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::vector<uint8_t> d(data, data + size);
  const char *why = nullptr;
  if (Chant_checkIndex(d.data(), int32_t(size), &why) && size_t(6 + 2 * (d[4] | d[5] << 8)) > size) std::abort();
  return 0;
}
