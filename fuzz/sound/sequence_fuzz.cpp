// A sequence ("MD" form: the crowd's events, the chants' zkm) from the
// fuzzer, checked as the loaders check it over exactly the input's bytes:
// a sequence without its end, or an event running past it, is refused and
// nothing is read past the input.
#include <cstdint>
#include <vector>

#include "mosk/sound/snd_seq.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::vector<uint8_t> d(data, data + size);
  const char *why = nullptr;
  SND_seqcheck(d.data(), d.size(), &why);
  return 0;
}
