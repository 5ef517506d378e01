// The run-time Quordel compressor (see pack.h).
//
// The hash of a position reads the two bytes after it, and the chain walk
// compares the byte just past the best match so far; near the end of the
// input those bytes lie outside it and are taken as 0 (they only change
// which candidates are tried, never the stream's correctness).
#include "mosk/cmn/pack.h"

#include "mosk/cmn/unpack.h"

#include <cstdlib>

#include "mosk/cmn/mem.h"

namespace {

constexpr size_t WINDOW = 32767;
constexpr uint32_t LONGEST = 1028;
constexpr int HEADS = 256;

// The work table is a named block of the library heap.
int16_t *worktable_alloc(size_t entries)
{
  return static_cast<int16_t *>(MEM_alloc("hashtbl", int32_t(entries * sizeof(int16_t)), MEM_defaultflags));
}
void worktable_free(int16_t *table) { MEM_free(table); }

// Output that counts everything and stores only when asked and while it fits.
struct Out {
  uint8_t *dst;
  size_t cap;
  size_t pos;
  bool write;
  bool overflow;
  void put(uint8_t b)
  {
    if (write) {
      if (pos < cap)
        dst[pos] = b;
      else
        overflow = true;
    }
    ++pos;
  }
  void put(const uint8_t *p, size_t n)
  {
    for (size_t k = 0; k < n; ++k)
      put(p[k]);
  }
};

struct Encoder {
  const uint8_t *src;
  size_t length;
  int16_t *heads;
  int16_t *links;

  uint8_t at(size_t p) const { return p < length ? src[p] : 0; }
  unsigned hash(size_t i) const { return ((at(i + 2) | at(i)) ^ at(i + 1)) & 0xFF; }
  void insert(size_t i)
  {
    unsigned h = hash(i);
    links[i & 0x7FFF] = heads[h];
    heads[h] = int16_t(uint16_t(i));
  }
};

// Literal runs of 4..112 bytes (multiples of 4), leaving 0..3 pending.
void flush_literals(Out &o, const uint8_t *src, size_t &litstart, size_t &lit)
{
  while (lit > 3) {
    size_t k = lit & ~size_t(3);
    if (k > 112)
      k = 112;
    o.put(uint8_t(0xE0 + k / 4 - 1));
    o.put(src + litstart, k);
    litstart += k;
    lit -= k;
  }
}

} // namespace

uint32_t PACK_matchlen(const uint8_t *a, const uint8_t *b, uint32_t max)
{
  uint32_t n = 0;
  while (n < max && a[n] == b[n])
    ++n;
  return n;
}

uint32_t PACK_encode(const uint8_t *src, size_t length, uint8_t *dst, size_t dstcap, int write)
{
  if (length > UNPACK_MAXSIZE || (!src && length))
    return 0;
  Out o{dst, dstcap, 0, write != 0 && dst != nullptr, false};
  o.put(0x10);
  o.put(0xFB);
  o.put(uint8_t(length >> 16));
  o.put(uint8_t(length >> 8));
  o.put(uint8_t(length));

  size_t window = length < WINDOW ? length : WINDOW;
  // 256 chain heads, then the links: 2 * min(length, 32767) + 514 bytes.
  int16_t *table = worktable_alloc(window + 257);
  if (!table)
    return 0;
  Encoder e{src, length, table, table + HEADS};
  for (int h = 0; h < HEADS; ++h)
    e.heads[h] = -1;

  size_t i = 0, n = length, lit = 0, litstart = 0;
  while (n > 0) {
    unsigned h = e.hash(i);
    long cand = e.heads[h];
    long winstart = i > WINDOW ? long(i - WINDOW) : 0;
    uint32_t bestlen = 2, bestcost = 2, bestdist = 0;
    if (cand >= winstart) {
      uint32_t limit = n < LONGEST ? uint32_t(n) : LONGEST;
      while (cand >= winstart) {
        if (e.at(i + bestlen) == e.at(size_t(cand) + bestlen)) {
          uint32_t m = PACK_matchlen(src + i, src + cand, limit);
          if (m > bestlen) {
            uint32_t d = uint32_t(i - size_t(cand) - 1);
            uint32_t cost = (d < 1024 && m <= 10) ? 2 : (d < 16384 && m <= 67) ? 3 : 4;
            if (int(m) - int(cost) > int(bestlen) - int(bestcost)) {
              bestlen = m;
              bestcost = cost;
              bestdist = d;
              if (m >= LONGEST)
                break;
            }
          }
        }
        cand = e.links[cand & 0x7FFF];
      }
    }
    if (bestcost < bestlen) {
      flush_literals(o, src, litstart, lit);
      const uint32_t m = bestlen, d = bestdist;
      const uint8_t l = uint8_t(lit);
      if (bestcost == 2) {
        o.put(uint8_t(((d >> 8) << 5) + ((m - 3) << 2) + l));
        o.put(uint8_t(d));
      } else if (bestcost == 3) {
        o.put(uint8_t(0x80 + m - 4));
        o.put(uint8_t((l << 6) + (d >> 8)));
        o.put(uint8_t(d));
      } else {
        o.put(uint8_t(0xC0 + (((m - 5) >> 8) << 2) + l + ((d >> 12) & 0xF0)));
        o.put(uint8_t(d >> 8));
        o.put(uint8_t(d));
        o.put(uint8_t(m - 5));
      }
      o.put(src + litstart, lit);
      for (uint32_t k = 0; k < m; ++k)
        e.insert(i + k);
      i += m;
      n -= m;
      lit = 0;
      litstart = i;
    } else {
      e.insert(i);
      ++lit;
      ++i;
      --n;
    }
  }
  flush_literals(o, src, litstart, lit);
  o.put(uint8_t(0xFC + lit));
  o.put(src + litstart, lit);
  worktable_free(table);
  if (o.overflow)
    return 0;
  return uint32_t(o.pos);
}
