// madtool info FILE: reads a movie through the game's stream library as
// the movie player does, lists its chunks (tag, kind, size, frame size,
// quantiser, duration) and decodes every video frame with the game's
// decoder. Exit code 0 when the movie starts with a key frame and every
// frame decodes, 1 when not, 2 for a bad command line.
// madtool frames FILE DIR: the same, and every decoded frame is shown at
// its size into a 32-bit memory window by the game's frame display and
// captured as DIR/frameNNNN.tga (DIR is made when missing).
#include "host/host_file.h"
#include "host/host_time.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/stream.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/capture.h"
#include "mosk/pc/mad.h"
#include "mosk/pc/window.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char *kind_name(uint32_t tag)
{
  if (tag == STREAM_tag("MADk"))
    return "key";
  if (tag == STREAM_tag("MADm"))
    return "inter";
  if (tag == STREAM_tag("MADe"))
    return "last";
  return nullptr;
}

struct Summary {
  int chunks = 0, key = 0, inter = 0, last = 0, other = 0, refused = 0;
  bool first_key = false, seen_video = false;
  int width = 0, height = 0;
  std::vector<uint32_t> reference, frame;
  std::string dir; // where frames are captured; empty for none
  Window *window = nullptr;
  int written = 0, unwritten = 0;
};

// Shows a decoded frame into a memory window of its size and captures it.
bool capture(Summary &s)
{
  if (s.window && (s.window->width != s.width || s.window->height != s.height)) {
    WINDOW_destroy(s.window);
    s.window = nullptr;
  }
  if (!s.window)
    s.window = WINDOW_newquiet(s.width, s.height, 32, 0);
  if (!s.window)
    return false;
  WINDOW_set(s.window);
  const int shown = MAD_showframe(0, 0, s.frame.data(), s.width, s.height, 0);
  char name[32];
  std::snprintf(name, sizeof name, "/frame%04d.tga", s.written + s.unwritten);
  const std::string path = s.dir + name;
  const bool ok = shown == 0 && GRAPH_capture(GRAPH_CAPTURE_SAVE, path.c_str()) == 1;
  WINDOW_unset();
  (ok ? s.written : s.unwritten)++;
  return ok;
}

// One chunk (its header and data, size bytes in all).
void chunk(Summary &s, const uint8_t *c, uint32_t size)
{
  uint32_t tag = MEM_getle(c, 4);
  const char *kind = kind_name(tag);
  char name[5] = {char(c[0]), char(c[1]), char(c[2]), char(c[3]), 0};
  for (char &ch : name)
    if (ch && (ch < 32 || ch > 126))
      ch = '?';
  s.chunks++;
  if (!kind || size < 24) {
    s.other++;
    std::printf("chunk %d %s size %u\n", s.chunks - 1, name, size);
    return;
  }
  int width = int(int16_t(MEM_getle(c + 16, 2))), height = int(int16_t(MEM_getle(c + 18, 2)));
  int q = c[21];
  uint32_t duration = MEM_getle(c + 12, 4);
  bool inter = tag != STREAM_tag("MADk");
  if (!s.seen_video)
    s.first_key = !inter;
  s.seen_video = true;
  (inter ? (tag == STREAM_tag("MADe") ? s.last : s.inter) : s.key)++;
  const char *result = "decoded";
  if (width != s.width || height != s.height) {
    s.width = width;
    s.height = height;
    s.reference.clear();
  }
  int64_t words = width > 0 && height > 0 ? int64_t(width / 2) * height : 0;
  s.frame.assign(size_t(words), 0);
  bool ok = words > 0 && (!inter || !s.reference.empty()) &&
            MAD_beginframe(c + 24, inter, q, size - 24) == MAD_OK;
  for (int y = 0; ok && y < height; y += 16)
    for (int x = 0; ok && x < width; x += 16) {
      size_t at = size_t(y) * size_t(width / 2) + size_t(x / 2);
      ok = MAD_decodemacroblock(inter ? s.reference.data() + at : nullptr, s.frame.data() + at, width, height,
                                inter ? s.reference.data() : nullptr) == MAD_OK;
    }
  if (!ok) {
    s.refused++;
    result = inter && s.reference.empty() ? "refused (no reference frame)" : "refused";
  } else {
    if (!s.dir.empty() && !capture(s))
      result = "decoded, not written";
    if (tag != STREAM_tag("MADe"))
      s.reference = s.frame;
  }
  std::printf("chunk %d %s %s size %u frame %dx%d quantiser %d duration %.3f ms %s\n", s.chunks - 1, name, kind, size,
              width, height, q, duration / 65536.0, result);
}

int info(const char *path, const char *dir)
{
  // The folder first: nothing is running yet when it cannot be made.
  std::error_code ec;
  if (dir && (std::filesystem::create_directories(dir, ec), !std::filesystem::is_directory(dir, ec))) {
    std::fprintf(stderr, "madtool: cannot make the folder %s\n", dir);
    return 1;
  }
  if (MEM_init(4 << 20) <= 0 || (FILESYS_init(0, 0, 0), FILESYS_ready() != 1)) {
    std::fprintf(stderr, "madtool: cannot start the file system\n");
    return 1;
  }
  // The movie player's stream: 2 requests, 2 filters, 2 taps and 1 MiB.
  std::vector<uint8_t> memory(size_t(STREAM_overhead(2, 2, 2)) + 0x100000);
  StreamHandle stream = STREAM_create(2, 2, 2, memory.data(), int32_t(memory.size()));
  if (!stream || !STREAM_setfilter(stream, 1, 0xFFFF, 0x4353, 2) || !STREAM_queuefile(stream, path, 0, 0)) {
    std::fprintf(stderr, "madtool: cannot read %s\n", path);
    if (stream)
      STREAM_destroy(stream);
    FILESYS_shutdown();
    return 1;
  }
  StreamHandle taps[2] = {stream, STREAM_taphandle(stream, 2)};
  Summary s;
  if (dir)
    s.dir = dir;
  for (int idle = 0; idle < 5000;) {
    bool got = false;
    for (StreamHandle tap : taps)
      while (uint8_t *c = STREAM_get(tap)) {
        chunk(s, c, MEM_getle(c + 4, 4));
        STREAM_release(tap, c);
        got = true;
      }
    if (STREAM_isendofstream(taps[0]) && STREAM_isendofstream(taps[1]))
      break;
    if (!got) {
      HOST_sleepms(1);
      idle++;
    }
  }
  STREAM_destroy(stream);
  if (s.window)
    WINDOW_destroy(s.window);
  FILESYS_shutdown();
  int frames = s.key + s.inter + s.last;
  std::printf("%d chunks, %d frames: %d key, %d inter, %d last; %d other chunks; %d refused\n", s.chunks, frames, s.key,
              s.inter, s.last, s.other, s.refused);
  if (dir)
    std::printf("%d frames written to %s, %d not written\n", s.written, dir, s.unwritten);
  if (!s.first_key) {
    std::printf("the first video chunk is not a key frame\n");
    return 1;
  }
  // Every movie ends in its last frame's chunk: without it the file is cut.
  if (s.last == 0) {
    std::printf("%s is cut short: it ends without its last chunk\n", path);
    return 1;
  }
  return s.refused || s.unwritten ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
  // Paths on the command line are the caller's, not the install folder's.
  HOST_startargs(argc, argv, nullptr, 1u << 2 | 1u << 3);
  if (argc == 3 && std::strcmp(argv[1], "info") == 0)
    return info(argv[2], nullptr);
  if (argc == 4 && std::strcmp(argv[1], "frames") == 0)
    return info(argv[2], argv[3]);
  if (argc >= 2) {
    const bool known = std::strcmp(argv[1], "info") == 0 || std::strcmp(argv[1], "frames") == 0;
    std::fprintf(stderr, known ? "madtool: %s: wrong number of arguments\n" : "madtool: %s: no such command\n",
                 argv[1]);
  }
  std::fprintf(stderr, "usage: madtool info FILE\n       madtool frames FILE DIR\n");
  return 2;
}
