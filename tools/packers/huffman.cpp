// The builder's Huffman encoder (kinds 0x30, 0x32, 0x34).
//
// The filtered kinds store differences: the decoder sums them back. Runs of a
// byte become the escape symbol and a count; the escape value itself and the
// end travel behind the escape too. Code lengths are limited to 16 and the
// code is complete (the decoder reads lengths until the code space is full),
// so there are always at least two symbols.
//
// Numbers are written in the decoder's number code. Its longest prefixes
// leave a gap of values it cannot express, so repeat counts stay below
// 262,140 by splitting longer runs.
#include "tools/packers/packers.h"

#include "mosk/cmn/unpack.h"

#include <algorithm>
#include <array>

namespace {

constexpr int MAXLEN = 16;
constexpr uint32_t MAXNUMBER = 262139;

struct BitWriter {
  std::vector<uint8_t> &out;
  uint32_t acc = 0;
  int n = 0;
  void put(uint32_t v, int bits)
  {
    for (int k = bits - 1; k >= 0; --k) {
      acc = (acc << 1) | ((v >> k) & 1);
      if (++n == 8) {
        out.push_back(uint8_t(acc));
        acc = 0;
        n = 0;
      }
    }
  }
  void finish()
  {
    if (n)
      out.push_back(uint8_t(acc << (8 - n)));
    n = 0;
    acc = 0;
  }
};

// Bits of the number code for v: 1vv for 0..3, else z zeros, 1, k bits.
int number_bits(uint32_t v, int *kout = nullptr)
{
  if (v < 4)
    return 3;
  int k = 3;
  while (v >= (uint32_t(1) << (k + 1)) - 4)
    ++k;
  if (kout)
    *kout = k;
  return (k - 2) + 1 + k;
}

void put_number(BitWriter &w, uint32_t v)
{
  if (v < 4) {
    w.put(1, 1);
    w.put(v, 2);
    return;
  }
  int k = 0;
  number_bits(v, &k);
  w.put(0, k - 2);
  w.put(1, 1);
  w.put(v - ((uint32_t(1) << k) - 4), k);
}

// Tokens of the coded stream.
enum TokKind : uint8_t { SYM, REPEAT, LITERAL, END };
struct Token {
  TokKind kind;
  uint32_t value;
};

// Huffman code lengths for the given counts, limited to MAXLEN by flattening
// the counts until the tree is shallow enough.
std::array<int, 256> code_lengths(std::array<uint64_t, 256> freq)
{
  std::array<int, 256> len{};
  for (;;) {
    struct Node {
      uint64_t w;
      int left, right; // children, or -1 and the symbol in left
    };
    std::vector<Node> nodes;
    std::vector<std::pair<uint64_t, int>> heap;
    for (int s = 0; s < 256; ++s)
      if (freq[s]) {
        nodes.push_back({freq[s], s, -1});
        heap.push_back({freq[s], int(nodes.size()) - 1});
      }
    auto cmp = [](const auto &a, const auto &b) { return a.first > b.first || (a.first == b.first && a.second > b.second); };
    std::make_heap(heap.begin(), heap.end(), cmp);
    while (heap.size() > 1) {
      std::pop_heap(heap.begin(), heap.end(), cmp);
      auto a = heap.back();
      heap.pop_back();
      std::pop_heap(heap.begin(), heap.end(), cmp);
      auto b = heap.back();
      heap.pop_back();
      nodes.push_back({a.first + b.first, a.second, b.second});
      heap.push_back({a.first + b.first, int(nodes.size()) - 1});
      std::push_heap(heap.begin(), heap.end(), cmp);
    }
    len.fill(0);
    int deepest = 0;
    // Walk from the root, depth first.
    std::vector<std::pair<int, int>> stack{{heap[0].second, 0}};
    while (!stack.empty()) {
      auto [node, depth] = stack.back();
      stack.pop_back();
      if (nodes[node].right < 0) {
        len[nodes[node].left] = depth;
        deepest = std::max(deepest, depth);
      } else {
        stack.push_back({nodes[node].left, depth + 1});
        stack.push_back({nodes[node].right, depth + 1});
      }
    }
    if (deepest <= MAXLEN)
      return len;
    for (auto &f : freq)
      if (f)
        f = (f + 1) / 2;
  }
}

// Splits the input into symbols, repeats, escaped literals and the end.
// bitlen gives the expected cost of each symbol (0: use a fixed rule).
std::vector<Token> tokenize(const std::vector<uint8_t> &x, uint8_t escape, const std::array<int, 256> *bitlen)
{
  std::vector<Token> toks;
  toks.reserve(x.size() / 2 + 16);
  size_t i = 0;
  while (i < x.size()) {
    const uint8_t b = x[i];
    toks.push_back(b == escape ? Token{LITERAL, b} : Token{SYM, b});
    size_t r = 0;
    while (i + 1 + r < x.size() && x[i + 1 + r] == b)
      ++r;
    i += 1 + r;
    while (r > 0) {
      const uint32_t chunk = uint32_t(std::min<size_t>(r, MAXNUMBER));
      bool as_repeat;
      if (bitlen) {
        const int esc = (*bitlen)[escape] ? (*bitlen)[escape] : MAXLEN;
        const int one = b == escape ? esc + 3 + 1 + 8 : ((*bitlen)[b] ? (*bitlen)[b] : MAXLEN);
        as_repeat = uint64_t(esc + number_bits(chunk)) < uint64_t(one) * chunk;
      } else {
        as_repeat = chunk >= 3;
      }
      if (as_repeat) {
        toks.push_back({REPEAT, chunk});
        r -= chunk;
      } else {
        toks.push_back(b == escape ? Token{LITERAL, b} : Token{SYM, b});
        --r;
      }
    }
  }
  toks.push_back({END, 0});
  return toks;
}

std::array<uint64_t, 256> count_symbols(const std::vector<Token> &toks, uint8_t escape)
{
  std::array<uint64_t, 256> freq{};
  for (const Token &t : toks)
    ++freq[t.kind == SYM ? t.value : escape];
  return freq;
}

} // namespace

bool PACKER_huffman(std::span<const uint8_t> in, int filter, std::vector<uint8_t> &out)
{
  out.clear();
  if (in.size() > UNPACK_MAXSIZE || filter < 0 || filter > 2)
    return false;

  // The bytes the decoder produces before its filter: differences of the input.
  std::vector<uint8_t> x(in.begin(), in.end());
  for (int pass = 0; pass < filter; ++pass) {
    uint8_t last = 0;
    for (uint8_t &v : x) {
      const uint8_t cur = v;
      v = uint8_t(cur - last);
      last = cur;
    }
  }

  std::array<uint64_t, 256> bytes{};
  for (uint8_t v : x)
    ++bytes[v];
  uint8_t escape = 0;
  for (int s = 1; s < 256; ++s)
    if (bytes[s] < bytes[escape])
      escape = uint8_t(s);

  std::vector<Token> toks = tokenize(x, escape, nullptr);
  std::array<int, 256> len = code_lengths(count_symbols(toks, escape));
  toks = tokenize(x, escape, &len);
  std::array<uint64_t, 256> freq = count_symbols(toks, escape);
  // A complete code needs two symbols at least.
  if (std::count_if(freq.begin(), freq.end(), [](uint64_t f) { return f != 0; }) < 2)
    freq[escape == 0 ? 1 : 0] = 1;
  len = code_lengths(freq);

  // Canonical order: by length, then by value; codes count up within it.
  std::vector<uint8_t> order;
  for (int l = 1; l <= MAXLEN; ++l)
    for (int s = 0; s < 256; ++s)
      if (len[s] == l)
        order.push_back(uint8_t(s));
  int maxlen = 0, count[MAXLEN + 1] = {};
  for (uint8_t s : order) {
    ++count[len[s]];
    maxlen = std::max(maxlen, len[s]);
  }
  std::array<uint32_t, 256> code{};
  uint32_t next = 0;
  size_t at = 0;
  for (int l = 1; l <= maxlen; ++l) {
    next <<= 1;
    for (int k = 0; k < count[l]; ++k)
      code[order[at++]] = next++;
  }

  PACKER_header(out, uint8_t(0x30 + 2 * filter), uint32_t(in.size()));
  BitWriter w{out};
  w.put(escape, 8);
  for (int l = 1; l <= maxlen; ++l)
    put_number(w, uint32_t(count[l]));
  // Each symbol is a step through the values not used yet, from the last one.
  std::array<bool, 256> used{};
  unsigned prev = 255;
  for (uint8_t s : order) {
    uint32_t step = 0;
    unsigned v = prev;
    do {
      v = (v + 1) & 0xFF;
      if (!used[v])
        ++step;
    } while (v != s);
    put_number(w, step - 1);
    used[s] = true;
    prev = s;
  }
  auto sym = [&](uint8_t s) { w.put(code[s], len[s]); };
  for (const Token &t : toks) {
    switch (t.kind) {
    case SYM:
      sym(uint8_t(t.value));
      break;
    case REPEAT:
      sym(escape);
      put_number(w, t.value);
      break;
    case LITERAL:
      sym(escape);
      put_number(w, 0);
      w.put(0, 1);
      w.put(t.value, 8);
      break;
    case END:
      sym(escape);
      put_number(w, 0);
      w.put(1, 1);
      break;
    }
  }
  w.finish();
  return true;
}
