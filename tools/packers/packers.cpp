// Kind names and the dispatch to the encoders.
#include "tools/packers/packers.h"

#include "mosk/cmn/pack.h"
#include "mosk/cmn/unpack.h"

#include <cstring>

namespace {

// Maps kind numbers to names and back, and hands each input to the encoder of its kind once its
// size is known to fit. A kind is the index into this table, so the names must keep the order of
// PackerKind.
const char *const names[PACKER_KINDS] = {"quordel", "quordel-rt", "huff", "huffd1", "huffd2", "pairs", "runs"};

bool quordel_rt(std::span<const uint8_t> in, std::vector<uint8_t> &out)
{
  // The first call gets no buffer and yields the packed size; the second must produce exactly that
  // many bytes, or the result counts as failed.
  uint32_t n = PACK_encode(in.data(), in.size(), nullptr, 0, 0);
  if (n == 0)
    return false;
  out.resize(n);
  return PACK_encode(in.data(), in.size(), out.data(), out.size(), 1) == n;
}

} // namespace

void PACKER_header(std::vector<uint8_t> &out, uint8_t kind, uint32_t size)
{
  out.push_back(kind);
  out.push_back(0xFB);
  out.push_back(uint8_t(size >> 16));
  out.push_back(uint8_t(size >> 8));
  out.push_back(uint8_t(size));
}

int PACKER_kind(const char *name)
{
  for (int k = 0; k < PACKER_KINDS; ++k)
    if (std::strcmp(name, names[k]) == 0)
      return k;
  return -1;
}

const char *PACKER_kindname(int kind) { return kind >= 0 && kind < PACKER_KINDS ? names[kind] : "?"; }

bool PACKER_encode(int kind, std::span<const uint8_t> in, std::vector<uint8_t> &out)
{
  out.clear();
  if (in.size() > UNPACK_MAXSIZE)
    return false;
  switch (kind) {
  case PACKER_QUORDEL:
    return PACKER_quordel(in, out);
  case PACKER_QUORDEL_RT:
    return quordel_rt(in, out);
  case PACKER_HUFF:
  case PACKER_HUFF_D1:
  case PACKER_HUFF_D2:
    // The three Huffman kinds are consecutive, so the difference is the filter number: huffd2
    // gives 4 - 2 = 2.
    return PACKER_huffman(in, kind - PACKER_HUFF, out);
  case PACKER_PAIRS:
    return PACKER_pairs(in, out);
  case PACKER_RUNS:
    return PACKER_runs(in, out);
  default:
    return false;
  }
}
