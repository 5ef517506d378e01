// The builder's byte-pair encoder (kind 0x46).
//
// Repeatedly replaces the most frequent pair of adjacent symbols by a code: a
// byte value that the data does not use, or one so rare that escaping its
// occurrences costs less than the pair saves. Each round replaces several
// pairs at once when they share no symbol, so that their counts stay exact.
// A definition may only name bytes that stand for themselves (never a later
// code), so the definitions cannot form a cycle.
#include "tools/packers/packers.h"

#include "mosk/cmn/unpack.h"

#include <algorithm>
#include <array>

namespace {

constexpr int TOKENS = 512;   // 256 bytes, then up to 255 codes
constexpr int MAXCODES = 255; // the count field is one byte
constexpr int PERROUND = 32;
constexpr uint32_t MINCOUNT = 5; // a pair must save more than its definition

struct Pair {
  uint32_t count;
  uint16_t a, b;
};

} // namespace

bool PACKER_pairs(std::span<const uint8_t> in, std::vector<uint8_t> &out)
{
  out.clear();
  if (in.size() > UNPACK_MAXSIZE)
    return false;

  std::vector<uint16_t> seq(in.begin(), in.end());
  std::array<uint64_t, 256> litcount{};
  for (uint8_t v : in)
    ++litcount[v];
  uint8_t escape = 1;
  for (int v = 2; v < 256; ++v)
    if (litcount[v] < litcount[escape])
      escape = uint8_t(v);

  std::array<bool, 256> iscode{}, referenced{};
  std::vector<std::array<uint8_t, 3>> defs;
  std::array<uint8_t, TOKENS> tokbyte{};
  for (int t = 0; t < 256; ++t)
    tokbyte[t] = uint8_t(t);

  std::vector<uint32_t> counts(TOKENS * TOKENS);
  std::vector<uint16_t> pairtok(TOKENS * TOKENS);
  // A literal whose value became a code cannot be named inside a definition.
  auto nameable = [&](uint16_t t) { return t >= 256 || !iscode[t]; };

  while (int(defs.size()) < MAXCODES && seq.size() >= 2) {
    std::fill(counts.begin(), counts.end(), 0);
    size_t lastcounted = SIZE_MAX;
    for (size_t k = 0; k + 1 < seq.size(); ++k) {
      const uint16_t a = seq[k], b = seq[k + 1];
      if (a == b && k > 0 && lastcounted == k - 1 && seq[k - 1] == a) {
        lastcounted = SIZE_MAX; // an overlapping repeat cannot be replaced twice
        continue;
      }
      ++counts[a * TOKENS + b];
      lastcounted = k;
    }
    std::vector<Pair> cands;
    for (int a = 0; a < TOKENS; ++a)
      for (int b = 0; b < TOKENS; ++b) {
        const uint32_t c = counts[a * TOKENS + b];
        if (c >= MINCOUNT && nameable(uint16_t(a)) && nameable(uint16_t(b)))
          cands.push_back({c, uint16_t(a), uint16_t(b)});
      }
    if (cands.empty())
      break;
    std::sort(cands.begin(), cands.end(), [](const Pair &x, const Pair &y) {
      return x.count != y.count ? x.count > y.count : (x.a != y.a ? x.a < y.a : x.b < y.b);
    });

    // Pairs of this round share no symbol with each other.
    std::array<bool, TOKENS> taken{};
    std::vector<Pair> round;
    for (const Pair &p : cands) {
      if (int(round.size()) == PERROUND || int(defs.size() + round.size()) == MAXCODES)
        break;
      if (taken[p.a] || taken[p.b])
        continue;
      taken[p.a] = taken[p.b] = true;
      round.push_back(p);
    }
    for (const Pair &p : round)
      for (uint16_t t : {p.a, p.b})
        if (t < 256)
          referenced[t] = true;

    std::vector<std::pair<uint32_t, uint16_t>> made; // pair index, token
    for (const Pair &p : round) {
      int best = -1;
      for (int v = 1; v < 256; ++v)
        if (v != escape && !iscode[v] && !referenced[v] && (best < 0 || litcount[v] < litcount[best]))
          best = v;
      if (best < 0 || int64_t(p.count) - 3 - int64_t(litcount[best]) <= 0)
        break;
      iscode[best] = true;
      const uint16_t tok = uint16_t(256 + defs.size());
      tokbyte[tok] = uint8_t(best);
      defs.push_back({uint8_t(best), tokbyte[p.a], tokbyte[p.b]});
      pairtok[p.a * TOKENS + p.b] = tok;
      made.push_back({p.a * TOKENS + p.b, tok});
    }
    if (made.empty())
      break;

    size_t o = 0;
    for (size_t k = 0; k < seq.size();) {
      if (k + 1 < seq.size()) {
        const uint16_t tok = pairtok[seq[k] * TOKENS + seq[k + 1]];
        if (tok) {
          for (uint16_t t : {seq[k], seq[k + 1]})
            if (t < 256)
              --litcount[t];
          seq[o++] = tok;
          k += 2;
          continue;
        }
      }
      seq[o++] = seq[k++];
    }
    seq.resize(o);
    for (auto &m : made)
      pairtok[m.first] = 0;
  }

  PACKER_header(out, 0x46, uint32_t(in.size()));
  out.push_back(escape);
  out.push_back(uint8_t(defs.size()));
  for (const auto &d : defs)
    out.insert(out.end(), d.begin(), d.end());
  for (uint16_t t : seq) {
    const uint8_t v = tokbyte[t];
    if (t < 256 && (iscode[v] || v == escape))
      out.push_back(escape);
    out.push_back(v);
  }
  out.push_back(escape);
  out.push_back(0);
  return true;
}
