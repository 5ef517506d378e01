// hltdump: prints a highlight file's header, highlight info, slot record,
// line-ups and clip, and checks it as the game does when it loads one.
//
//   hltdump FILE
//
// Exit 0 for a sound file, 1 for a damaged one (the reason printed), 2 for
// a file that cannot be read.
#include "host/host_file.h"
#include "pc/source/present/hilitefile.h"
#include "pc/source/present/replay.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A read that would pass the end gives 0, so a field cut off by a short file prints as zero. The
// copy also avoids needing an aligned offset.
uint32_t u32(const std::vector<uint8_t> &f, size_t at)
{
  uint32_t v = 0;
  if (at + 4 <= f.size())
    std::memcpy(&v, f.data() + at, 4);
  return v;
}
uint16_t u16(const std::vector<uint8_t> &f, size_t at)
{
  uint16_t v = 0;
  if (at + 2 <= f.size())
    std::memcpy(&v, f.data() + at, 2);
  return v;
}
// A name field printed up to its end or its field's, never past it.
std::string text(const std::vector<uint8_t> &f, size_t at, size_t n)
{
  if (at >= f.size())
    return "";
  // The length is clamped to the bytes left in the file, and strnlen then stops at the first zero
  // byte. A field filled to its last byte has no terminator and is printed whole.
  n = std::min(n, f.size() - at);
  const char *p = reinterpret_cast<const char *>(f.data() + at);
  return std::string(p, strnlen(p, n));
}

} // namespace

int main(int argc, char **argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: hltdump FILE\n");
    return 2;
  }
  std::vector<uint8_t> f;
  std::string why;
  if (!HOST_readwhole(argv[1], 64u << 20, &f, &why)) {
    std::fprintf(stderr, "hltdump: %s\n", why.c_str());
    return 2;
  }
  std::printf("file %s: %zu bytes\n", argv[1], f.size());
  // Each part is printed only if the file is long enough, and before the verdict, so a damaged
  // file still shows what it holds. The direct byte reads below have no bounds check of their own
  // and rely on this test.
  if (f.size() >= size_t(HLT_HEADER_BYTES)) {
    std::printf("header: crc %04x, header size %u, total size %u, slot %u, game mode %u\n", u32(f, HLT_CRC) & 0xFFFF,
                u32(f, HLT_HEADER_SIZE), u32(f, HLT_TOTAL_SIZE), u32(f, HLT_SLOT_NUMBER), u32(f, HLT_GAME_MODE));
    std::printf("title: \"%s\"\n", text(f, HLT_TITLE, 32).c_str());
    for (int t = 0; t < 2; t++)
      std::printf("team %d: \"%s\" id %u\n", t, text(f, HLT_TEAM_NAMES + 32 * size_t(t), 32).c_str(),
                  u32(f, HLT_TEAM_IDS + 4 * size_t(t)));
    // The year byte counts from 1900, so 102 prints as 2002.
    std::printf("date: day %u month %u year %u, %02u:%02u, city %u\n", f[HLT_DATE], f[HLT_DATE + 1],
                1900u + f[HLT_DATE + 2], f[HLT_DATE + 4], f[HLT_DATE + 5], f[HLT_DATE + 6]);
    // The temperature byte is signed: 0xFB prints as -5.
    std::printf("conditions: stadium %u, weather %u, temperature %d\n", f[HLT_CONDITIONS], f[HLT_CONDITIONS + 8],
                int(int8_t(f[HLT_CONDITIONS + 9])));
    std::printf("info: kind %u, %u:%02u, team %d, player %u, \"%s\"\n", u32(f, HLT_INFO), u16(f, HLT_INFO + 4),
                u16(f, HLT_INFO + 6), int(u32(f, HLT_INFO + 8)), u32(f, HLT_INFO + 12),
                text(f, HLT_INFO + 16, 20).c_str());
  }
  if (f.size() >= size_t(HLT_CLIP_OFFSET)) {
    const size_t s = HLT_SLOT_OFFSET;
    std::printf("slot: clip size %u, value %d, priority %d, sequence %d, score %d-%d\n", u32(f, s + 8),
                int(u32(f, s + 12)), int(u32(f, s + 16)), int(u32(f, s + 20)), int(u32(f, s + 24)),
                int(u32(f, s + 28)));
    // The line-up record holds 11 four-byte numbers per team, then 11 flag bytes per team from 88,
    // then the two counts at 110 and 111. For team 1, index 3, the number is at 44 + 12 = 56 and
    // the flag at 88 + 11 + 3 = 102.
    const size_t d = HLT_DEFINITION_OFFSET;
    for (int t = 0; t < 2; t++) {
      const int n = f[d + 110 + size_t(t)];
      std::printf("line-up %d (%d):", t, n);
      // The count comes from the file and may exceed 11. The loop stops at 11 so it doesn't run
      // into the next team's data, while the line above still shows the stored count.
      for (int i = 0; i < n && i < 11; i++)
        std::printf(" %u%s", u32(f, d + 44 * size_t(t) + 4 * size_t(i)), f[d + 88 + 11 * size_t(t) + size_t(i)] ? "g" : "");
      std::printf("\n");
    }
    const int32_t records = Replay_checkClip(f.data() + HLT_CLIP_OFFSET, f.size() - HLT_CLIP_OFFSET);
    std::printf("clip: %d records\n", records);
  }
  // This check alone decides the exit code, and it runs even when the file was too short for the
  // parts above. An empty reason means the file is sound.
  why = Highlight_checkFile(f.data(), f.size());
  if (!why.empty()) {
    std::printf("damaged: %s\n", why.c_str());
    return 1;
  }
  std::printf("sound\n");
  return 0;
}
