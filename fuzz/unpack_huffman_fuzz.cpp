// Fuzzes the huffman decoder with arbitrary blocks.
#include "fuzz/unpack_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  fuzz_decoder(UNPACK_huffman, data, size);
  return 0;
}
