// Face images and the match face bank; see the header.
#include "pc/source/rm/rmface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "mosk/cmn/mem.h"
#include "mosk/pc/file.h"
#include "mosk/pc/sys.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/shell/hifile.h"

// Composes faces from three library images, either one at a time into a shared buffer or all at
// once into a bank file for the match. FaceImage_tableFrom checks a loaded bank and fills a table
// of pixel pointers, and FaceImage_composeInto does the blending for both uses. The table points
// into the loaded bank, so the bank must stay loaded while the table is in use. FaceImage_init
// must succeed in loading before FaceImage_compose returns a face; FaceBank_buildMatchFaces loads
// and releases its own copy and does not touch the shared state.
const char FACE_LIBRARY_FILE[] = "data\\BE\\player\\text_hi\\face\\FAC0.fSH";
const char FACE_BANK_FILE[] = "saves\\fam0.fsh";

namespace {

// The value every byte of the match bank starts as, and the plain face's.
constexpr uint8_t kFill = 0x09;
constexpr uint8_t kPlainSkin = 0x99;

struct FaceState {
  FaceLibrary library{};
  bool loaded = false;
  void *data = nullptr; // the library's bank as loaded
  // A 16-byte shape header followed by the pixels, so the whole buffer can be returned as a Shape.
  alignas(4) uint8_t buffer[16 + FACE_BYTES] = {};
};
FaceState fs;

const uint8_t *plainFace()
{
  // Static, so tables may keep the pointer for the life of the program. Each 0x99 byte is two
  // pixels of shade 9.
  static const std::vector<uint8_t> plain(FACE_BYTES, kPlainSkin);
  return plain.data();
}

void writeHeader(uint8_t *at)
{
  std::memset(at, 0, 16);
  at[0] = SHAPE_TYPE_4BIT;
  // The size of 80 fits in one byte, so the high bytes stay 0 from the memset.
  at[4] = FACE_SIZE;
  at[6] = FACE_SIZE;
}

// One byte of two nibbles blended towards another's, each nibble alone.
inline uint8_t blendByte(uint8_t v, uint8_t w, int k)
{
  // k is a weight out of 128: 0 keeps v and 128 gives w. Shade 4 towards 12 at k = 64 gives 4 + (8
  // * 64 >> 7) = 8.
  const int lo = (v & 15) + (((w & 15) - (v & 15)) * k >> 7);
  const int hi = (v >> 4) + (((w >> 4) - (v >> 4)) * k >> 7);
  return uint8_t((lo & 15) | (hi & 15) << 4);
}

int clampFace(int n) { return std::clamp(n, 0, FACE_LIBRARY - 1); }

void put32(uint8_t *at, uint32_t v)
{
  for (int i = 0; i < 4; i++)
    at[i] = uint8_t(v >> (8 * i));
}

} // namespace

int FaceImage_tableFrom(const void *bank, size_t size, const char *file, FaceLibrary *out)
{
  out->bank = nullptr;
  // Every entry is made plain before any check, so the early return below and each skipped image
  // still leave a usable pointer.
  for (const uint8_t *&p : out->pixels)
    p = plainFace();
  char why[128] = {};
  if (!bank || !SHAPE_bankcheck(bank, size, why)) {
    SYS_errorhook("FACES - %s is damaged: %s\n", file, bank ? why : "not loaded");
    return 0;
  }
  const ShapeBank *b = static_cast<const ShapeBank *>(bank);
  out->bank = b;
  const int count = SHAPE_bankcount(b);
  int good = 0;
  const uint8_t *bytes = static_cast<const uint8_t *>(bank);
  for (int i = 0; i < std::min(count, int(FACE_LIBRARY)); i++) {
    uint32_t offset;
    // The directory starts at byte 16 with 8 bytes per entry, a name and then the offset of the
    // shape.
    std::memcpy(&offset, bytes + 16 + 8 * i + 4, 4);
    const Shape *s = reinterpret_cast<const Shape *>(bytes + offset);
    const int16_t w = s->width, h = s->height;
    if (s->type != SHAPE_TYPE_4BIT || w != FACE_SIZE || h != FACE_SIZE)
      continue;
    out->pixels[i] = SHAPE_pixels(s);
    good++;
  }
  if (good < FACE_LIBRARY)
    SYS_errorhook("FACES - %s holds %d of the %d 80 x 80 4-bit faces; the rest are drawn plain\n", file, good,
                  int(FACE_LIBRARY));
  return good;
}

void FaceImage_init()
{
  // Releases the bank of an earlier call, so calling this again does not leak it.
  FaceImage_free();
  writeHeader(fs.buffer);
  fs.data = HIFILEload(FACE_LIBRARY_FILE, 0);
  if (!fs.data) {
    SYS_errorhook("FACES - %s is missing\n", FACE_LIBRARY_FILE);
    return;
  }
  FaceImage_tableFrom(fs.data, size_t(std::max<int32_t>(HIFILEdataSize(fs.data), 0)), FACE_LIBRARY_FILE,
                      &fs.library);
  // Set even when the bank failed its checks: faces then come out plain, and only a missing file
  // makes FaceImage_compose return null.
  fs.loaded = true;
}

Shape *FaceImage_compose(int head, int features, int lower)
{
  if (!fs.loaded)
    return nullptr;
  FaceImage_composeInto(fs.library, fs.buffer + 16, head, features, lower);
  return FaceImage_get();
}

Shape *FaceImage_get() { return reinterpret_cast<Shape *>(fs.buffer); }

void FaceImage_free()
{
  if (fs.data)
    HIFILErelease(fs.data);
  fs.data = nullptr;
  fs.loaded = false;
  fs.library = FaceLibrary{};
}

void FaceImage_composeInto(const FaceLibrary &library, uint8_t *out, int head, int features, int lower)
{
  auto image = [&](int n) {
    const uint8_t *p = library.pixels[clampFace(n)];
    // A table that was only zeroed holds null pointers, which also count as plain faces.
    return p ? p : plainFace();
  };
  const uint8_t *h = image(head), *f = image(features), *l = image(lower);
  // Rows 0 to 36 start as the head and 37 to 79 as the lower face. The seam gives row 36 a weight
  // of 116/128 towards the lower face and each row above it 12 less, down to 8/128 at row 27.
  constexpr int seamRow = 37;
  std::memcpy(out, h, seamRow * FACE_ROWBYTES);
  std::memcpy(out + seamRow * FACE_ROWBYTES, l + seamRow * FACE_ROWBYTES, FACE_BYTES - seamRow * FACE_ROWBYTES);
  // The seam: the head's last ten rows fade towards the lower face.
  for (int row = 36, k = 116; row >= 27; row--, k -= 12)
    for (int b = 0; b < FACE_ROWBYTES; b++) {
      uint8_t &v = out[row * FACE_ROWBYTES + b];
      v = blendByte(v, l[row * FACE_ROWBYTES + b], k);
    }
  // The features window over eyes, brows and nose, soft at its edges.
  for (int i = 8; i <= 41; i++) {
    // The row weight climbs from 0 at row 8 to 128 at row 20, holds to row 36 and drops to 21 at
    // row 41.
    const int rw = i < 20 ? (i - 8) * 128 / 12 : i <= 36 ? 128 : (42 - i) * 128 / 6;
    for (int b = 12; b <= 26; b++) {
      // The pixel column of the byte's second pixel, 25 to 53; both pixels of a byte share one
      // weight.
      const int j = 2 * b + 1;
      const int cw = j <= 30 ? (j - 25) * 128 / 6 : j <= 48 ? 128 : (54 - j) * 128 / 6;
      const int c = rw * cw;
      // The product is scaled by 128 twice, so anything up to 127 would shift down to a weight of
      // 0. Row 14, byte 13 gives 64 * 42 = 2688 and a weight of 21.
      if (c <= 127)
        continue;
      uint8_t &v = out[i * FACE_ROWBYTES + b];
      v = blendByte(v, f[i * FACE_ROWBYTES + b], c >> 7);
    }
  }
}

void FaceBank_compose(const FaceLibrary &library, uint8_t *bank)
{
  std::memset(bank, kFill, FACE_BANK_BYTES);
  std::memcpy(bank, "SHPI", 4);
  put32(bank + 4, FACE_BANK_BYTES);
  put32(bank + 8, FACE_BANK_ENTRIES);
  std::memcpy(bank + 12, "GIMX", 4);
  const MatchSettings &m = *Match_settings();
  const PlayerInfo &referee = *RenderLook_getReferee();
  for (int i = 0; i < FACE_BANK_ENTRIES; i++) {
    // Entries 0 to 17 are home, 18 to 35 away and 36 the referee, so entry 20 becomes AW02.
    const int t = i / 18, k = i % 18;
    char name[5];
    if (t == 0)
      std::snprintf(name, sizeof name, "HM%02d", k);
    else if (t == 1)
      std::snprintf(name, sizeof name, "AW%02d", k);
    else
      std::snprintf(name, sizeof name, "RF%02d", 0);
    // The first shape lies at 16 + 37 * 8 = 312 and the next at 312 + 3216 = 3528.
    const uint32_t offset = uint32_t(FACE_BANK_FIRST + i * FACE_BANK_ENTRY);
    std::memcpy(bank + 16 + 8 * i, name, 4);
    put32(bank + 16 + 8 * i + 4, offset);
    writeHeader(bank + offset);
    const PlayerInfo *p = nullptr;
    // The test on t keeps the referee's entry, where t is 2, from indexing a third team.
    if (t < 2 && k < m.teams[t].squadSize && k < SQUAD_MAX)
      p = m.teams[t].players[k];
    if (!p)
      p = &referee;
    FaceImage_composeInto(library, bank + offset + 16, p->p15, p->p16, p->p17);
  }
}

int FaceBank_buildMatchFaces()
{
  void *data = HIFILEload(FACE_LIBRARY_FILE, 0);
  if (!data) {
    SYS_errorhook("FACES - %s is missing\n", FACE_LIBRARY_FILE);
    return 0;
  }
  FaceLibrary library;
  // The count of good images is not needed: a damaged library still gives a complete bank of plain
  // faces.
  FaceImage_tableFrom(data, size_t(std::max<int32_t>(HIFILEdataSize(data), 0)), FACE_LIBRARY_FILE, &library);
  auto *bank = static_cast<uint8_t *>(MEM_alloc("FACE", FACE_BANK_BYTES, 16));
  int ok = 0;
  if (bank) {
    FaceBank_compose(library, bank);
    ok = FILE_savequiet(FACE_BANK_FILE, bank, FACE_BANK_BYTES) ? 1 : 0;
    if (!ok)
      SYS_errorhook("FACES - %s could not be written\n", FACE_BANK_FILE);
    MEM_free(bank);
  }
  // Released only after composing, because the table points into this data.
  HIFILErelease(data);
  return ok;
}
