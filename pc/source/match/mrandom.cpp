// The match random generator: a chain of six 16-bit words added into each
// other with carries, plus a counting word that makes every draw differ.
#include "pc/source/match/mrandom.h"

#include <vector>

namespace {

// Bytes of this text enter the words at every reseed; all machines share it.
constexpr char kSeedText[14] = "TAVO2000MATCH";

struct RandomState {
  uint32_t w[6];  // w[5] is the counting word
  uint32_t last;
};

// At program start the words hold the seed-0 values.
constexpr RandomState kStart = {
    {uint8_t(kSeedText[0]), uint8_t(kSeedText[1]), uint8_t(kSeedText[2]), uint8_t(kSeedText[3]),
     uint8_t(kSeedText[4]), uint8_t(kSeedText[5])},
    0};

RandomState state = kStart;

struct RandomSeam {
  std::vector<uint32_t> script;
  size_t next;
  uint64_t draws;
};
RandomSeam seam;

} // namespace

void Match_seedRandom(uint32_t seed)
{
  for (int i = 0; i < 6; i++)
    state.w[i] = (seed << 25) + uint8_t(kSeedText[i]);
}

uint32_t Match_random()
{
  seam.draws++;
  if (seam.next < seam.script.size()) {
    state.last = seam.script[seam.next++] & 0xFFFF;
    return state.last;
  }
  uint32_t *w = state.w;
  uint32_t s = w[5] + w[4];
  uint32_t carry = s >> 16;
  s &= 0xFFFF;
  w[4] = s;
  for (int k = 3; k >= 0; k--) {
    s = s + w[k] + carry;
    carry = s >> 16;
    s &= 0xFFFF;
    w[k] = s;
  }
  // Counting: w5 is the low digit of a counter that ripples up to w1 and
  // then into w0 and the result.
  int k = 5;
  for (; k >= 1; k--) {
    w[k] = (w[k] + 1) & 0xFFFF;
    if (w[k] != 0)
      break;
  }
  if (k == 0) {
    w[0] = (w[0] + 1) & 0xFFFF;
    s = (s + 1) & 0xFFFF;
  }
  state.last = s;
  return s;
}

int32_t Match_randomRange(int32_t lo, int32_t hi)
{
  uint32_t r = Match_random();
  if (hi < lo)
    return lo;
  uint32_t span = uint32_t(hi) - uint32_t(lo) + 1;
  if (span == 0)  // the whole 32-bit range
    return int32_t(uint32_t(lo) + r);
  return int32_t(uint32_t(lo) + r % span);
}

uint32_t Match_getLastRandom() { return state.last; }

void Match_resetRandom()
{
  state = kStart;
  seam = RandomSeam{};
}

void Match_scriptRandom(std::span<const uint32_t> values)
{
  seam.script.assign(values.begin(), values.end());
  seam.next = 0;
}

int32_t Match_scriptedRemaining() { return int32_t(seam.script.size() - seam.next); }
uint64_t Match_drawCount() { return seam.draws; }
void Match_resetDrawCount() { seam.draws = 0; }
