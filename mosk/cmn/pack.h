// The run-time Quordel compressor.
//
// A small, fixed encoder: 256 hash chains over the first 32 KB of input,
// matches of up to 1,028 bytes. It keeps its positions in 16 bits, so it only
// finds sources in the first 32,768 bytes and writes literals from input
// position 65,535 on; the output is always a valid stream. The data builder
// has its own encoder with the format's full window.
#pragma once
#include <cstddef>
#include <cstdint>

// Packs length bytes of src as a Quordel block (header included) and returns
// its size. With write 0 or dst NULL nothing is written and the size that
// would be written is returned. 0 when the work table cannot be allocated,
// when length does not fit the 24-bit size field, or when writing and the
// block would not fit in dstcap bytes.
uint32_t PACK_encode(const uint8_t *src, size_t length, uint8_t *dst, size_t dstcap, int write);

// Number of equal leading bytes of a and b, at most max.
uint32_t PACK_matchlen(const uint8_t *a, const uint8_t *b, uint32_t max);
