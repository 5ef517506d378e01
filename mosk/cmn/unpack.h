// Packed blocks: the two-byte header, the kind dispatch and the decoders.
//
// A packed block starts with a kind byte and 0xFB or 0x32, then its unpacked
// size as a big-endian u24 (at offset 2, or at offset 5 in the long forms).
// Kinds: 0x10/0x11 Quordel, 0x18/0x19 4x4 colour blocks, 0x30..0x35 Huffman
// (0x32 and 0x34 with delta filters), 0x46/0x47 byte pairs, 0x4A/0x4B runs.
//
// Packed data reaches us from archives, user files and peers, so every
// decoder is bounded: it takes the length of the source and the capacity of
// the destination and returns 0 when the block is not packed, does not fit,
// or its stream lies (reads past the source, writes past the unpacked size,
// copies from before the output, ends short). A decoder writes only inside
// the first `unpacked size` bytes of dst and needs no work memory.
#pragma once
#include <cstddef>
#include <cstdint>

// Unpacks src into dst; returns the unpacked size, 0 when src is not a packed
// block (dst untouched) or cannot be unpacked within the given bounds.
uint32_t UNPACK_data(const uint8_t *src, size_t srclen, uint8_t *dst, size_t dstcap);
inline uint32_t UNPACK_decode(const uint8_t *src, size_t srclen, uint8_t *dst, size_t dstcap)
{
  return UNPACK_data(src, srclen, dst, dstcap);
}

// The unpacked size from where its decoder reads it; 0 when not packed or
// when the header does not fit in srclen.
uint32_t UNPACK_size(const uint8_t *src, size_t srclen);
inline uint32_t UNPACK_getsize(const uint8_t *src, size_t srclen) { return UNPACK_size(src, srclen); }

// The u24 at offset 2, whatever the kind; 0 when fewer than 5 bytes.
uint32_t UNPACK_rawsize(const uint8_t *src, size_t srclen);

// True when the first two bytes would be read as a packed header (a known
// kind byte followed by 0xFB or 0x32). The data builder refuses to store a
// raw file that starts like that, since the loaders would try to unpack it.
bool UNPACK_lookspacked(const uint8_t *src, size_t srclen);

// The decoders of the kinds, reached through UNPACK_data.
uint32_t UNPACK_quordel(const uint8_t *src, size_t srclen, uint8_t *dst, size_t dstcap);
uint32_t UNPACK_huffman(const uint8_t *src, size_t srclen, uint8_t *dst, size_t dstcap);
uint32_t UNPACK_pairs(const uint8_t *src, size_t srclen, uint8_t *dst, size_t dstcap);
uint32_t UNPACK_runs(const uint8_t *src, size_t srclen, uint8_t *dst, size_t dstcap);
uint32_t UNPACK_blocks(const uint8_t *src, size_t srclen, uint8_t *dst, size_t dstcap);

// Decodes one 8-byte colour block into 16 pixels (row by row, left to right)
// of 16-bit 5:6:5 colour.
void UNPACK_block4x4(const uint8_t *block, uint16_t pixels[16]);

// Header helpers shared by the decoders.
enum {
  UNPACK_MAXSIZE = 0xFFFFFF, // the u24 size field
};
// Header length of a known kind (5 or 8), 0 when src is not a packed block.
size_t UNPACK_headerlen(const uint8_t *src, size_t srclen);
