// Match journals over arbitrary bytes: the reader refuses the bytes or reads
// a journal, never past their end; a journal it reads writes out again to
// bytes that read back to the same journal.
#include "tools/matchsim/journal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> encode(const Journal &j)
{
  std::vector<uint8_t> out;
  Journal_encodeHeader(j.header, &out);
  for (size_t i = 0; i < j.frames.size(); i++)
    Journal_encodeFrame(j.frames[i], i ? &j.frames[i - 1] : nullptr, &out);
  const uint32_t sum = Journal_checksum(out);
  Journal_encodeTrailer(uint32_t(j.frames.size()), sum, &out);
  return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // A copy of exactly the input's size, so a read past its end is caught.
  std::vector<uint8_t> bytes(data, data + size);
  Journal j;
  std::string error;
  if (!Journal_decode(bytes, &j, &error)) {
    if (error.empty())
      std::abort();
    return 0;
  }
  const std::vector<uint8_t> once = encode(j);
  Journal again;
  if (!Journal_decode(once, &again, &error) || encode(again) != once)
    std::abort();
  return 0;
}
