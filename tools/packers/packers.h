// The data builder's encoders for packed blocks.
//
// Each encoder writes a whole block (header included) that the game's
// decoders (mosk/cmn/unpack.h) read back to the input. All refuse inputs of
// more than 0xFFFFFF bytes, which the 24-bit size field cannot hold.
//
//   quordel     Quordel with the format's whole window: distances up to
//               131,072 and copies up to 1,028 bytes, hash chains and a one-step
//               lazy match choice. The builder's general-purpose choice.
//   quordel-rt  the run-time compressor PACK_encode (32 KB window).
//   huff        Huffman (kind 0x30); huffd1 / huffd2 first apply the first or
//               second difference, which the decoder's filters undo (0x32, 0x34).
//   pairs       byte pairs (kind 0x46).
//   runs        runs, fills and shared high nibbles (kind 0x4A).
//
// The 4x4 colour-block kind has no encoder: no built file uses it.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

enum PackerKind {
  PACKER_QUORDEL,
  PACKER_QUORDEL_RT,
  PACKER_HUFF,
  PACKER_HUFF_D1,
  PACKER_HUFF_D2,
  PACKER_PAIRS,
  PACKER_RUNS,
  PACKER_KINDS
};

// Tuning of the Quordel encoder: longer chain walks pack better and slower.
struct QuordelOptions {
  int maxchain = 64; // candidates tried per position
  int nicelen = 258;  // a match this long is taken without looking further
  bool lazy = true;   // try the next position before taking a match
};

bool PACKER_quordel(std::span<const uint8_t> in, std::vector<uint8_t> &out, const QuordelOptions &opt = {});
// filter: 0 none, 1 first difference, 2 second difference.
bool PACKER_huffman(std::span<const uint8_t> in, int filter, std::vector<uint8_t> &out);
bool PACKER_pairs(std::span<const uint8_t> in, std::vector<uint8_t> &out);
bool PACKER_runs(std::span<const uint8_t> in, std::vector<uint8_t> &out);

// Packs with the given kind; false when the input is too large.
bool PACKER_encode(int kind, std::span<const uint8_t> in, std::vector<uint8_t> &out);
// The kind of a name above, -1 when unknown; and the name of a kind.
int PACKER_kind(const char *name);
const char *PACKER_kindname(int kind);

// Writes the 5-byte header of a block: kind byte, 0xFB, u24 size.
void PACKER_header(std::vector<uint8_t> &out, uint8_t kind, uint32_t size);
