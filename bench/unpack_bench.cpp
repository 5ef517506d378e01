// Unpack throughput of every packed kind on a 16 MiB mixed corpus, and the
// builder's Quordel encoder against zlib level 6 on the same bytes.
//
// The corpus is cut into 256 KiB members, as an archive holds them; every
// encoder packs member by member. Ratios are packed bytes over input bytes.
#include "mosk/cmn/mem.h"
#include "mosk/cmn/pack.h"
#include "mosk/cmn/unpack.h"
#include "tools/packers/packers.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

// The compressor's work table is a named block of the library heap.
[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

using Bytes = std::vector<uint8_t>;
constexpr size_t CORPUS = 16u << 20;
// The corpus is exactly 64 members, so the loops stepping by MEMBER end on a full one and need no
// case for a short tail.
constexpr size_t MEMBER = 256u << 10;

// An xorshift generator that advances the caller's state. The state must not be zero, since zero
// would stay zero. With a fixed seed the corpus is the same in every run, which keeps the ratios
// comparable.
uint32_t rng(uint64_t &s)
{
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  return uint32_t(s >> 16);
}

// Text, records of slowly changing numbers, 16-bit pictures with flat areas,
// zeros and noise, in stretches of 64 KiB.
const Bytes &corpus()
{
  // Built on the first call and shared by reference afterwards. The benchmarks fetch it before
  // their timed loops, so its cost stays out of the figures.
  static const Bytes c = [] {
    static const char *const words[] = {"the",  "ball", "keeper", "passes", "to",      "a",      "striker", "who",
                                        "wide", "of",   "goal",   "corner", "referee", "blows",  "for",     "half",
                                        "time", "crowd", "sings", "shoots", "header",  "offside"};
    Bytes b;
    b.reserve(CORPUS);
    uint64_t s = 12345;
    int x = 0, y = 0;
    while (b.size() < CORPUS) {
      const size_t end = b.size() + 65536;
      // Of eight equally likely draws, three give text, two records, two pictures, and the last is
      // split evenly between zeros and noise.
      switch (rng(s) % 8) {
      case 0:
      case 1:
      case 2:
        while (b.size() < end) {
          // 22 is the number of words above and has to change with the list.
          std::string w = words[rng(s) % 22];
          b.insert(b.end(), w.begin(), w.end());
          b.push_back(rng(s) % 10 == 0 ? '\n' : ' ');
        }
        break;
      case 3:
      case 4:
        while (b.size() < end) {
          x += int(rng(s) % 7) - 3;
          y += 2;
          // A record is 16 bytes, four little-endian 32-bit values: x drifts by -3 to 3, y rises
          // by 2, then a value from 0 to 15 and a constant 1. x and y carry on from one record
          // stretch to the next.
          for (int v : {x, y, int(rng(s) % 16), 1})
            for (int k = 0; k < 4; ++k)
              b.push_back(uint8_t(v >> (8 * k)));
        }
        break;
      case 5:
      case 6:
        while (b.size() < end) {
          const uint16_t colour = uint16_t(rng(s));
          // A run is 4 to 63 pixels of one colour, low byte first, so 8 to 126 bytes.
          for (unsigned k = 0, n = 4 + rng(s) % 60; k < n; ++k) {
            b.push_back(uint8_t(colour));
            b.push_back(uint8_t(colour >> 8));
          }
        }
        break;
      default:
        if (rng(s) % 2)
          b.resize(end, 0);
        else
          while (b.size() < end)
            b.push_back(uint8_t(rng(s)));
        break;
      }
      // A word or colour run may pass the end of the stretch. Cutting it here keeps stretches at
      // 64 KiB, so 256 of them fill the corpus exactly.
      b.resize(end);
    }
    b.resize(CORPUS);
    return b;
  }();
  return c;
}

// One block per corpus member, in order, with the sum of their sizes for the ratio.
struct Packed {
  std::vector<Bytes> blocks;
  size_t packed = 0;
};

// The corpus packed with one kind, member by member.
const Packed &packed(int kind)
{
  // The extra last slot is for the colour blocks, which have no encoder kind of their own. The
  // benchmark library may call a benchmark function several times while it settles the iteration
  // count, and the cache keeps the packing to one time per kind.
  static Packed cache[PACKER_KINDS + 1];
  Packed &p = cache[kind];
  if (p.blocks.empty()) {
    const Bytes &c = corpus();
    for (size_t at = 0; at < c.size(); at += MEMBER) {
      Bytes block;
      if (kind == PACKER_KINDS) {
        // Colour blocks: 256 KiB pictures 512 pixels wide; the decoder's speed
        // does not depend on the colours, so the blocks are the corpus bytes.
        const uint32_t size = uint32_t(MEMBER);
        // A quarter of a member's bytes stands for a whole picture. With the 8 header bytes that
        // makes 65,544 for 262,144 unpacked, a ratio of about 0.25 whatever the corpus holds.
        block.assign(c.begin() + long(at), c.begin() + long(at + MEMBER / 4));
        // The unpacked size goes in as three bytes, high byte first: 262,144 becomes 04 00 00.
        const uint8_t head[8] = {0x18, 0xFB, uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size), 0, 512 >> 8, 0};
        block.insert(block.begin(), head, head + 8);
      } else {
        PACKER_encode(kind, std::span<const uint8_t>(c.data() + at, MEMBER), block);
      }
      p.packed += block.size();
      p.blocks.push_back(std::move(block));
    }
  }
  return p;
}

void BM_Unpack(benchmark::State &state)
{
  const int kind = int(state.range(0));
  const Packed &p = packed(kind);
  Bytes out(MEMBER);
  for (auto _ : state)
    for (const Bytes &b : p.blocks) {
      // The returned size is the check: anything but a full member marks the row as failed.
      if (UNPACK_data(b.data(), b.size(), out.data(), out.size()) != MEMBER)
        state.SkipWithError("unpack failed");
      benchmark::DoNotOptimize(out.data());
    }
  // Throughput counts unpacked bytes, so kinds with different ratios can be compared directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CORPUS));
  state.counters["ratio"] = double(p.packed) / double(CORPUS);
  state.SetLabel(kind == PACKER_KINDS ? "colour blocks" : PACKER_kindname(kind));
}
// DenseRange includes its upper end, which is what brings in the colour blocks row.
BENCHMARK(BM_Unpack)->DenseRange(0, PACKER_KINDS)->Unit(benchmark::kMillisecond);

void BM_PackQuordel(benchmark::State &state)
{
  const Bytes &c = corpus();
  size_t total = 0;
  for (auto _ : state) {
    // Restarted in each iteration, so the ratio describes one pass over the corpus and not the sum
    // of them all.
    total = 0;
    Bytes block;
    for (size_t at = 0; at < c.size(); at += MEMBER) {
      // The same vector serves all members, and the sum relies on each call leaving just that
      // member's packed bytes in it.
      PACKER_quordel(std::span<const uint8_t>(c.data() + at, MEMBER), block);
      total += block.size();
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CORPUS));
  state.counters["ratio"] = double(total) / double(CORPUS);
}
BENCHMARK(BM_PackQuordel)->Unit(benchmark::kMillisecond);

void BM_PackQuordelRuntime(benchmark::State &state)
{
  const Bytes &c = corpus();
  size_t total = 0;
  for (auto _ : state) {
    total = 0;
    // No output buffer is passed here. The returned values alone are summed as packed sizes.
    for (size_t at = 0; at < c.size(); at += MEMBER)
      total += PACK_encode(c.data() + at, MEMBER, nullptr, 0, 0);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CORPUS));
  state.counters["ratio"] = double(total) / double(CORPUS);
}
BENCHMARK(BM_PackQuordelRuntime)->Unit(benchmark::kMillisecond);

void BM_Zlib6(benchmark::State &state)
{
  const Bytes &c = corpus();
  Bytes out(compressBound(MEMBER));
  size_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (size_t at = 0; at < c.size(); at += MEMBER) {
      // compress2 reads n as the buffer's capacity and overwrites it with the packed length, so it
      // has to be set again for each member.
      uLongf n = uLongf(out.size());
      compress2(out.data(), &n, c.data() + at, MEMBER, 6);
      total += n;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CORPUS));
  state.counters["ratio"] = double(total) / double(CORPUS);
}
BENCHMARK(BM_Zlib6)->Unit(benchmark::kMillisecond);

void BM_UnzipZlib(benchmark::State &state)
{
  // Packing happens before the timed loop, so only decompression is measured. Members and level
  // match BM_Zlib6, whose ratio therefore holds here too.
  const Bytes &c = corpus();
  std::vector<Bytes> blocks;
  for (size_t at = 0; at < c.size(); at += MEMBER) {
    Bytes out(compressBound(MEMBER));
    uLongf n = uLongf(out.size());
    compress2(out.data(), &n, c.data() + at, MEMBER, 6);
    // Trimmed to the packed length, because the block's size is later passed to uncompress as the
    // input length.
    out.resize(n);
    blocks.push_back(std::move(out));
  }
  Bytes out(MEMBER);
  for (auto _ : state)
    for (const Bytes &b : blocks) {
      uLongf n = MEMBER;
      uncompress(out.data(), &n, b.data(), uLong(b.size()));
      benchmark::DoNotOptimize(out.data());
    }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CORPUS));
}
BENCHMARK(BM_UnzipZlib)->Unit(benchmark::kMillisecond);

} // namespace
