// Fuzzes the Quordel decoder with arbitrary blocks, and the run-time
// compressor with arbitrary input, which must come back unchanged.
#include "mosk/cmn/mem.h"
#include "fuzz/unpack_fuzz_common.h"
#include "mosk/cmn/pack.h"

#include <cstring>

// The compressor's work table is a named block of the library heap.
[[maybe_unused]] static const bool heap_ready = MEM_initdefault() > 0;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  fuzz_decoder(UNPACK_quordel, data, size);

  const uint32_t packed = PACK_encode(data, size, nullptr, 0, 0);
  std::vector<uint8_t> block(packed);
  if (packed == 0 || PACK_encode(data, size, block.data(), block.size(), 1) != packed)
    std::abort();
  std::vector<uint8_t> back(size);
  if (UNPACK_data(block.data(), block.size(), back.data(), back.size()) != size ||
      (size && std::memcmp(back.data(), data, size) != 0))
    std::abort();
  return 0;
}
