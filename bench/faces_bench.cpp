// Load-time work of the players' looks: composing one face from three
// library images, the match's whole 37-face bank, and one player's shirt
// back at the large texture level.
#include "pc/source/match/matchsettings.h"
#include "pc/source/rm/rmface.h"
#include "pc/source/rm/rmshirt.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A library of pseudo-random faces (the cost does not depend on content).
struct Library {
  std::vector<uint8_t> pixels;
  // The table holds pointers into pixels, so a copied Library would still point at the original's
  // bytes. The benchmarks keep one static object each and never copy it.
  FaceLibrary table{};
  Library() : pixels(size_t(FACE_LIBRARY) * FACE_BYTES)
  {
    uint32_t s = 12345;
    for (uint8_t &b : pixels) {
      s = s * 1103515245u + 12345u;
      b = uint8_t(s >> 16);
    }
    for (int i = 0; i < FACE_LIBRARY; i++)
      table.pixels[i] = pixels.data() + size_t(i) * FACE_BYTES;
  }
};

void BM_ComposeFace(benchmark::State &state)
{
  static Library lib;
  uint8_t out[FACE_BYTES];
  int n = 0;
  for (auto _ : state) {
    // The three indices step at different rates to vary the images combined: n = 1 gives 1, 7 and
    // 13, and n = 100 gives 100, 80 and 60.
    FaceImage_composeInto(lib.table, out, n % 155, (n * 7) % 155, (n * 13) % 155);
    benchmark::DoNotOptimize(out);
    n++;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComposeFace);

void BM_MatchFaceBank(benchmark::State &state)
{
  static Library lib;
  Match_resetStandinState();
  std::vector<uint8_t> bank(FACE_BANK_BYTES);
  for (auto _ : state) {
    FaceBank_compose(lib.table, bank.data());
    benchmark::DoNotOptimize(bank.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatchFaceBank);

// Letters 8 wide and digits filling their cells.
std::vector<uint8_t> glyphBank(bool digits)
{
  const ShirtBackLevel &l = ShirtBack_level(2);
  std::vector<std::vector<uint8_t>> shapes;
  std::vector<std::string> names;
  for (int c = digits ? 0 : 'A'; c <= (digits ? 9 : 'Z'); c++) {
    char name[8];
    // Digits are named num0 to num9 and letters by their code in hex, 0041 for A to 005a for Z.
    // Each name is exactly four characters, which the four-byte copy into the directory below
    // relies on.
    std::snprintf(name, sizeof name, digits ? "num%d" : "00%.2x", c);
    names.push_back(name);
    const int16_t w = int16_t(digits ? l.digitW : 8), h = int16_t(digits ? l.digitH : l.nameH);
    uint8_t head[16] = {SHAPE_TYPE_4BIT};
    std::memcpy(head + 4, &w, 2);
    std::memcpy(head + 6, &h, 2);
    std::vector<uint8_t> s(head, head + 16);
    // Two pixels share a byte and an odd width rounds up, so 8 pixels take 4 bytes a row and 9
    // take 5.
    s.resize(16 + size_t((w + 1) / 2 * h), 0x1F);
    shapes.push_back(s);
  }
  // The bank opens with 16 bytes of header and 8 per entry, a name and an offset. With 26 letters
  // the first shape starts at byte 224.
  std::vector<uint8_t> b(16 + shapes.size() * 8);
  std::memcpy(b.data(), "SHPI", 4);
  const uint32_t n = uint32_t(shapes.size());
  std::memcpy(&b[8], &n, 4);
  for (size_t i = 0; i < shapes.size(); i++) {
    // The offset is read before the shape is appended, while the end of the bank is still where
    // the shape will start.
    const uint32_t at = uint32_t(b.size());
    std::memcpy(&b[16 + i * 8], names[i].data(), 4);
    std::memcpy(&b[16 + i * 8 + 4], &at, 4);
    b.insert(b.end(), shapes[i].begin(), shapes[i].end());
  }
  // The total size is known only after the last shape is in, so its field is filled last.
  const uint32_t size = uint32_t(b.size());
  std::memcpy(&b[4], &size, 4);
  return b;
}

void BM_ShirtBack(benchmark::State &state)
{
  static const std::vector<uint8_t> digits = glyphBank(true), letters = glyphBank(false);
  const ShirtBackLevel &l = ShirtBack_level(2);
  std::vector<uint16_t> num(size_t(l.numberW * l.numberH)), nam(size_t(l.nameW * l.nameH));
  const uint32_t colours[SHIRT_TEXT_COLOURS] = {0xFF000000, 0xFFFFFFFF, 0, 0, 0, 0, 0};
  int n = 1;
  for (auto _ : state) {
    // The level must be the one the glyphs and both output buffers were sized for, which is 2
    // throughout.
    ShirtBack_compose(2, n, "T. Langdale", reinterpret_cast<const ShapeBank *>(digits.data()),
                      reinterpret_cast<const ShapeBank *>(letters.data()), colours, num.data(), nam.data());
    benchmark::DoNotOptimize(num.data());
    // The number runs from 1 to 99 and back to 1, so both one-digit and two-digit shirts are
    // timed.
    n = n % 99 + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShirtBack);

} // namespace

BENCHMARK_MAIN();
