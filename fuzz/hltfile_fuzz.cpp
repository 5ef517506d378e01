// A highlight file is outside input: any bytes on disk are either refused by
// the loader (the block freed, the reason given) or load whole and play
// within their clip, both ways. The first input byte's bit 0 reseals the
// checksum, so the fuzzer reaches the sizes and the clip behind it.
#include "mosk/cmn/crc.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/filesys.h"
#include "pc/source/present/hilitefile.h"
#include "pc/source/present/replay.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#define check(ok) do { if (!(ok)) { std::fprintf(stderr, "line %d\n", __LINE__); std::abort(); } } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static std::string path;
  if (path.empty()) {
    MEM_initdefault();
    FILESYS_init(0, 0, 0);
    Replay_init(REPLAY_RING_BYTES, 0, 0, 0);
    path = "/tmp/hltfile_fuzz." + std::to_string(getpid()) + ".hlt";
    std::atexit([] { std::remove(path.c_str()); });
  }
  if (size < 1)
    return 0;
  std::vector<uint8_t> file(data + 1, data + size);
  if ((data[0] & 1) && file.size() >= 4) {
    const uint32_t crc = CRC_calc16(file.data() + 4, int32_t(file.size() - 4)) & 0xFFFF;
    std::memcpy(file.data(), &crc, 4);
  }
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f)
    return 0;
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  HighlightRead r = Highlight_readFile(path.c_str(), nullptr, 0);
  if (!r.block) {
    check(r.status != HLT_READ_OK);
    return 0;
  }
  check(r.status == HLT_READ_OK && file.size() >= size_t(HLT_CLIP_OFFSET));
  const size_t clipSize = file.size() - HLT_CLIP_OFFSET;
  const int32_t frames = Replay_start(Highlight_fileClip(r.block), -1, clipSize);
  if (frames > 0) {
    for (int i = 0; i < 4 * frames && Replay_stepBack(1 << 16) == 0; i++) {
    }
    for (int i = 0; i < 4 * frames && Replay_stepForward(3 << 15) == 0; i++) {
    }
    check(Replay_stop(-1) == 1);
  }
  MEM_free(r.block);
  // The header alone, into a buffer of exactly its size.
  std::vector<uint8_t> header(HLT_HEADER_BYTES);
  HighlightRead h = Highlight_readFile(path.c_str(), header.data(), int32_t(header.size()));
  check(!h.block || h.block == header.data());
  return 0;
}
