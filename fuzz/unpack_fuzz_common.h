// Shared by the decoder fuzz targets: runs a decoder on the input with an
// output buffer of exactly the size it may fill, so that any read past the
// input or write past the output is caught by the sanitizers.
#pragma once
#include "mosk/cmn/unpack.h"

#include <cstdlib>
#include <vector>

using UnpackFn = uint32_t (*)(const uint8_t *, size_t, uint8_t *, size_t);

inline void fuzz_decoder(UnpackFn fn, const uint8_t *data, size_t size)
{
  const uint32_t unpacked = UNPACK_size(data, size);
  // Room for at most 1 MiB: larger claims must fail cleanly, not allocate.
  const size_t cap = unpacked < (1u << 20) ? unpacked : (1u << 20);
  std::vector<uint8_t> out(cap);
  const uint32_t got = fn(data, size, out.data(), out.size());
  if (got != 0 && got != unpacked)
    std::abort();
}
