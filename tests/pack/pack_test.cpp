// The builder's encoders against the game's decoders: every kind on a corpus
// of awkward inputs, and damaged blocks of every kind.
#include "mosk/cmn/mem.h"
#include "mosk/cmn/pack.h"
#include "mosk/cmn/unpack.h"
#include "tools/packers/packers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The compressor's work table is a named block of the library heap.
[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

using Bytes = std::vector<uint8_t>;

// An xorshift generator, so a seed gives the same bytes on every run. The state must not start at
// 0, because shifts and xors of 0 stay 0.
struct Rng {
  uint64_t s;
  uint32_t next()
  {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return uint32_t(s >> 16);
  }
};

Bytes random_bytes(size_t n, uint64_t seed)
{
  Rng r{seed};
  Bytes b(n);
  for (auto &v : b)
    v = uint8_t(r.next());
  return b;
}

// Words are drawn at random, with a full stop and new line after about one in nine. The last word
// is cut to length, and since the seed is fixed, text(40000) is the start of text(100000).
Bytes text(size_t n)
{
  static const char *const words[] = {"the",   "ball",  "keeper", "passes", "to",     "a",      "striker",
                                      "who",   "shoots", "wide",  "of",     "goal",   "corner", "referee",
                                      "blows", "for",   "half",   "time",   "crowd",  "sings"};
  Rng r{7};
  std::string s;
  while (s.size() < n) {
    s += words[r.next() % 20];
    s += (r.next() % 9 == 0) ? ".\n" : " ";
  }
  s.resize(n);
  return Bytes(s.begin(), s.end());
}

// Little-endian records of slowly changing numbers, with repeated stretches.
Bytes structured(size_t n)
{
  Rng r{11};
  Bytes b;
  int x = 0, y = 1000;
  while (b.size() < n) {
    // x wanders by -2 to 2 and y climbs by 3, so the high bytes of these 4-byte numbers rarely
    // change.
    x += int(r.next() % 5) - 2;
    y += 3;
    for (int v : {x, y, int(r.next() % 4), 0x55})
      for (int k = 0; k < 4; ++k)
        b.push_back(uint8_t(v >> (8 * k)));
    if (r.next() % 500 == 0 && b.size() > 5000) {
      // The size is over 5000 and at most 4999 is taken off, so from can't wrap below 0. The 3000
      // bytes read end at least 1000 before the old end.
      size_t from = b.size() - 4000 - r.next() % 1000;
      for (size_t k = 0; k < 3000; ++k)
        b.push_back(b[from + k]);
    }
  }
  b.resize(n);
  return b;
}

struct Sample {
  const char *name;
  Bytes data;
};

// Built on first use and then shared. ThePackersShrinkWhatTheySuit looks samples up by name, so a
// renamed sample must be renamed there too.
const std::vector<Sample> &corpus()
{
  static const std::vector<Sample> c = [] {
    std::vector<Sample> v;
    v.push_back({"empty", {}});
    v.push_back({"one byte", {0x10}});
    v.push_back({"100K zeros", Bytes(100000, 0)});
    v.push_back({"70K random", random_bytes(70000, 3)});
    v.push_back({"text", text(40000)});
    Bytes wide = text(100000); // past the run-time compressor's 64 KB
    Bytes again(wide.begin(), wide.begin() + 30000);
    // The repeat lies 100000 bytes after its source, further back than 64 KB.
    wide.insert(wide.end(), again.begin(), again.end());
    v.push_back({"over 64K", wide});
    v.push_back({"1 MiB structured", structured(1 << 20)});
    Bytes run = {'y'};
    run.insert(run.end(), 600000, 'x'); // a repeat count past the number code's gap
    run.push_back('z');
    v.push_back({"long run", run});
    return v;
  }();
  return c;
}

// Unpacks into a buffer of exactly the unpacked size (the sanitizers catch
// writes past it) from an exact-size copy of the block.
bool unpack_exact(const Bytes &block, Bytes &out)
{
  Bytes src(block);
  uint32_t size = UNPACK_size(src.data(), src.size());
  out.assign(size, 0);
  // UNPACK_data returns 0 when it refuses a block, so for a non-empty sample only a full unpack
  // matches. For the empty sample the size itself is 0.
  return UNPACK_data(src.data(), src.size(), out.data(), out.size()) == size;
}

TEST(PackRoundTrip, EveryKindOnTheCorpus)
{
  for (int kind = 0; kind < PACKER_KINDS; ++kind)
    for (const Sample &s : corpus()) {
      SCOPED_TRACE(std::string(PACKER_kindname(kind)) + " / " + s.name);
      Bytes block, back;
      ASSERT_TRUE(PACKER_encode(kind, s.data, block));
      ASSERT_TRUE(UNPACK_lookspacked(block.data(), block.size()));
      EXPECT_EQ(UNPACK_size(block.data(), block.size()), s.data.size());
      ASSERT_TRUE(unpack_exact(block, back));
      EXPECT_TRUE(back == s.data);
      // One byte less room than the block needs is refused.
      if (!s.data.empty()) {
        Bytes small(s.data.size() - 1);
        EXPECT_EQ(UNPACK_data(block.data(), block.size(), small.data(), small.size()), 0u);
      }
    }
}

TEST(PackRoundTrip, ThePackersShrinkWhatTheySuit)
{
  // A ratio of 0.45 for the 40000 bytes of "text" means a block of at most 18000 bytes.
  struct Case {
    int kind;
    const char *sample;
    double ratio; // packed size / input size at most
  } cases[] = {
      {PACKER_QUORDEL, "text", 0.45},       {PACKER_QUORDEL, "over 64K", 0.40},
      {PACKER_QUORDEL, "100K zeros", 0.01}, {PACKER_QUORDEL, "1 MiB structured", 0.6},
      {PACKER_HUFF, "text", 0.65},          {PACKER_HUFF, "long run", 0.001},
      {PACKER_HUFF_D1, "1 MiB structured", 0.65},
      {PACKER_PAIRS, "text", 0.7},          {PACKER_RUNS, "100K zeros", 0.02},
      {PACKER_QUORDEL_RT, "text", 0.55},
  };
  for (const Case &c : cases) {
    const Sample *s = nullptr;
    for (const Sample &x : corpus())
      if (std::string(x.name) == c.sample)
        s = &x;
    // A name in the table that the corpus lacks stops the test here, before the null pointer is
    // used.
    ASSERT_TRUE(s);
    Bytes block;
    ASSERT_TRUE(PACKER_encode(c.kind, s->data, block));
    EXPECT_LE(double(block.size()), c.ratio * double(s->data.size())) << PACKER_kindname(c.kind) << " / " << c.sample;
  }
}

TEST(PackRoundTrip, BuilderQuordelReachesBackTheWholeWindow)
{
  // A random stretch repeated 100,000 bytes later: only far copies find it.
  Bytes data = random_bytes(100000, 5);
  Bytes copy(data);
  data.insert(data.end(), copy.begin(), copy.end());
  Bytes block, back;
  ASSERT_TRUE(PACKER_quordel(data, block));
  // 100000 random bytes can hardly shrink, so staying under 102000 for an input of 200000 means
  // the second half was stored as copies.
  EXPECT_LT(block.size(), 102000u);
  ASSERT_TRUE(unpack_exact(block, back));
  EXPECT_TRUE(back == data);
  // The run-time compressor only looks 32 KB back.
  EXPECT_GT(PACK_encode(data.data(), data.size(), nullptr, 0, 0), 195000u);
}

TEST(PackRoundTrip, PairsFindCodesWhenEveryByteIsUsed)
{
  // 20000 random bytes are practically certain to use all 256 values, leaving no free code. The
  // 12000 bytes of "xyzw" must shrink all the same: the block has to stay under 32000 - 4000 =
  // 28000.
  Bytes data = random_bytes(20000, 9);
  for (int k = 0; k < 3000; ++k)
    data.insert(data.end(), {'x', 'y', 'z', 'w'});
  Bytes block, back;
  ASSERT_TRUE(PACKER_pairs(data, block));
  EXPECT_LT(block.size(), data.size() - 4000);
  ASSERT_TRUE(unpack_exact(block, back));
  EXPECT_TRUE(back == data);
}

TEST(PackRoundTrip, TheLargestBlock)
{
  Bytes data(UNPACK_MAXSIZE);
  // The base value steps by 13 every 512 bytes with a cycle of 7 on top, so the data is
  // compressible without being constant.
  for (size_t k = 0; k < data.size(); ++k)
    data[k] = uint8_t((k >> 9) * 13 + (k % 7));
  Bytes back;
  for (int kind : {PACKER_QUORDEL, PACKER_QUORDEL_RT}) {
    Bytes block;
    ASSERT_TRUE(PACKER_encode(kind, data, block));
    ASSERT_TRUE(unpack_exact(block, back)) << PACKER_kindname(kind);
    EXPECT_TRUE(back == data) << PACKER_kindname(kind);
  }
}

TEST(PackRoundTrip, InputsTooLargeForTheSizeFieldAreRefused)
{
  // 0x1000000 is 2 to the power 24, the first length that no longer fits in 24 bits.
  Bytes big(0x1000000, 1);
  Bytes block;
  for (int kind = 0; kind < PACKER_KINDS; ++kind)
    EXPECT_FALSE(PACKER_encode(kind, big, block)) << PACKER_kindname(kind);
}

TEST(PackDamage, CutBlocksFail)
{
  const Bytes data = text(3000);
  for (int kind = 0; kind < PACKER_KINDS; ++kind) {
    Bytes block;
    ASSERT_TRUE(PACKER_encode(kind, data, block));
    // Every shorter length is tried, from 0 up, with full room for the output, so missing input is
    // the only reason to fail. The exact-size copy lets the sanitizers catch reads past the cut.
    for (size_t n = 0; n < block.size(); ++n) {
      Bytes cut(block.begin(), block.begin() + n);
      Bytes out(data.size());
      ASSERT_EQ(UNPACK_data(cut.data(), cut.size(), out.data(), out.size()), 0u)
          << PACKER_kindname(kind) << " cut to " << n;
    }
  }
}

TEST(PackDamage, ChangedBytesNeverReachOutsideTheBuffers)
{
  const Bytes data = structured(4000);
  for (int kind = 0; kind < PACKER_KINDS; ++kind) {
    Bytes block;
    ASSERT_TRUE(PACKER_encode(kind, data, block));
    Rng r{uint64_t(kind) + 100};
    for (int trial = 0; trial < 400; ++trial) {
      Bytes bad(block);
      // One to four bytes are overwritten, but the first two bytes of the block stay as they were.
      for (int k = 0, n = 1 + int(r.next() % 4); k < n; ++k)
        bad[2 + r.next() % (bad.size() - 2)] = uint8_t(r.next());
      uint32_t size = UNPACK_size(bad.data(), bad.size());
      // A damaged size field can claim far more than the real data, so the buffer stops at 8192
      // bytes and a larger claim can't fit.
      Bytes out(size < 8192 ? size : 8192);
      uint32_t got = UNPACK_data(bad.data(), bad.size(), out.data(), out.size());
      // Changed data may still decode, to different bytes, so the content isn't compared: the
      // result only has to be 0 or the full claimed size.
      EXPECT_TRUE(got == 0 || got == size) << PACKER_kindname(kind);
    }
  }
}

} // namespace
