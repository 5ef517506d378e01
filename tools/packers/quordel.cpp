// The builder's Quordel encoder: the whole 131,072-byte window, copies of
// 3..1,028 bytes, hash chains over 3-byte prefixes and a one-step lazy choice.
//
// A copy is worth its length less its command bytes: 2 bytes carry up to 10
// bytes from up to 1,024 back, 3 bytes up to 67 from 16,384, 4 bytes up to
// 1,028 from 131,072. Up to 3 pending literals ride with the copy command;
// longer runs go out in literal commands of 4..112 bytes.
#include "tools/packers/packers.h"

#include "mosk/cmn/unpack.h"

namespace {

constexpr size_t MAXDIST = 131072;
constexpr size_t MAXLEN = 1028;
constexpr size_t MINLEN = 3;
constexpr int HASHBITS = 16;

// Command bytes of a copy, 0 when the format cannot express it.
inline int copycost(size_t len, size_t dist)
{
  if (len < MINLEN || dist == 0 || dist > MAXDIST || len > MAXLEN)
    return 0;
  if (dist <= 1024 && len <= 10)
    return 2;
  if (len >= 4 && dist <= 16384 && len <= 67)
    return 3;
  if (len >= 5)
    return 4;
  return 0;
}

struct Match {
  size_t len = 0;
  size_t dist = 0;
  int saving = 0; // len - command bytes
};

struct Finder {
  const uint8_t *src;
  size_t n;
  QuordelOptions opt;
  std::vector<int32_t> head;
  std::vector<int32_t> prev;
  size_t inserted = 0; // positions below this are in the chains

  static unsigned hash(const uint8_t *p)
  {
    uint32_t v = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    return (v * 2654435761u) >> (32 - HASHBITS);
  }
  void insert_to(size_t end)
  {
    for (; inserted < end && inserted + MINLEN <= n; ++inserted) {
      unsigned h = hash(src + inserted);
      prev[inserted & (MAXDIST - 1)] = head[h];
      head[h] = int32_t(inserted);
    }
    if (inserted < end)
      inserted = end;
  }
  Match find(size_t i) const
  {
    Match best;
    if (i + MINLEN > n)
      return best;
    const size_t limit = n - i < MAXLEN ? n - i : MAXLEN;
    int32_t cand = head[hash(src + i)];
    int chain = opt.maxchain;
    const uint8_t *p = src + i;
    while (cand >= 0 && chain-- > 0) {
      const size_t dist = i - size_t(cand);
      if (dist > MAXDIST)
        break;
      const uint8_t *q = src + cand;
      // A longer match must also agree at the byte past the best so far.
      if (best.len < limit && q[best.len] == p[best.len] && q[0] == p[0]) {
        size_t m = 0;
        while (m < limit && q[m] == p[m])
          ++m;
        const int cost = copycost(m, dist);
        if (cost && int(m) - cost > best.saving) {
          best = {m, dist, int(m) - cost};
          if (m >= size_t(opt.nicelen) || m == limit)
            break;
        }
      }
      const int32_t next = prev[size_t(cand) & (MAXDIST - 1)];
      if (next >= cand)
        break; // the slot was reused by a newer position: the chain ends here
      cand = next;
    }
    return best;
  }
};

struct Writer {
  std::vector<uint8_t> &out;
  const uint8_t *src;
  size_t litstart = 0;
  size_t lit = 0;

  void flush_runs()
  {
    while (lit > 3) {
      size_t k = lit & ~size_t(3);
      if (k > 112)
        k = 112;
      out.push_back(uint8_t(0xE0 + k / 4 - 1));
      out.insert(out.end(), src + litstart, src + litstart + k);
      litstart += k;
      lit -= k;
    }
  }
  void copy(size_t len, size_t dist)
  {
    flush_runs();
    const size_t d = dist - 1;
    const uint8_t l = uint8_t(lit);
    switch (copycost(len, dist)) {
    case 2:
      out.push_back(uint8_t(((d >> 8) << 5) | ((len - 3) << 2) | l));
      out.push_back(uint8_t(d));
      break;
    case 3:
      out.push_back(uint8_t(0x80 + len - 4));
      out.push_back(uint8_t((l << 6) | (d >> 8)));
      out.push_back(uint8_t(d));
      break;
    default:
      out.push_back(uint8_t(0xC0 | (((len - 5) >> 8) << 2) | l | ((d >> 12) & 0x10)));
      out.push_back(uint8_t(d >> 8));
      out.push_back(uint8_t(d));
      out.push_back(uint8_t(len - 5));
      break;
    }
    out.insert(out.end(), src + litstart, src + litstart + lit);
    litstart += lit + len;
    lit = 0;
  }
  void finish()
  {
    flush_runs();
    out.push_back(uint8_t(0xFC + lit));
    out.insert(out.end(), src + litstart, src + litstart + lit);
  }
};

} // namespace

bool PACKER_quordel(std::span<const uint8_t> in, std::vector<uint8_t> &out, const QuordelOptions &opt)
{
  out.clear();
  if (in.size() > UNPACK_MAXSIZE)
    return false;
  const size_t n = in.size();
  out.reserve(n + n / 100 + 16);
  PACKER_header(out, 0x10, uint32_t(n));

  Finder f{in.data(), n, opt, std::vector<int32_t>(size_t(1) << HASHBITS, -1), std::vector<int32_t>(MAXDIST, -1)};
  Writer w{out, in.data()};

  size_t i = 0;
  Match pending; // a match found at i - 1, kept while the lazy step looks at i
  while (i < n) {
    f.insert_to(i);
    Match m = f.find(i);
    if (pending.len) {
      if (m.saving > pending.saving) {
        // The match here is better: the previous byte goes out as a literal.
        ++w.lit;
        pending = m;
        f.insert_to(i + 1);
        ++i;
        continue;
      }
      w.copy(pending.len, pending.dist);
      i = i - 1 + pending.len;
      pending = {};
      continue;
    }
    if (m.saving <= 0) {
      ++w.lit;
      ++i;
      continue;
    }
    if (!opt.lazy || m.len >= size_t(opt.nicelen) || i + 1 >= n) {
      w.copy(m.len, m.dist);
      i += m.len;
      continue;
    }
    pending = m;
    ++i;
  }
  if (pending.len)
    w.copy(pending.len, pending.dist);
  w.finish();
  return true;
}
