// The chunk-stream writer (see chunkw.h).
#include "tools/chunkw/chunkw.h"

#include <cstring>

namespace {

uint32_t get_le32(const uint8_t *p)
{
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Shifting by value puts the low byte first on any host, so get_le32 reads back the same number.
void put_le32(std::vector<uint8_t> &out, uint32_t v)
{
  for (int i = 0; i < 4; i++)
    out.push_back(uint8_t(v >> (8 * i)));
}

} // namespace

uint32_t CHUNKW_tag(const char *four)
{
  uint32_t tag = 0;
  // The first character lands in the low byte, so put_le32 writes the text in reading order:
  // "SCHl" becomes 0x6C484353. A shorter string leaves zero bytes at the top.
  for (int i = 0; i < 4 && four[i]; i++)
    tag |= uint32_t(uint8_t(four[i])) << (8 * i);
  return tag;
}

bool CHUNKW_put(ChunkWriter &w, uint32_t tag, std::span<const uint8_t> data)
{
  // Summed in 64 bits so an oversized span is refused rather than wrapped to a small size.
  uint64_t size = uint64_t(data.size()) + 8;
  uint32_t limit = w.maxchunk < 0xFFFFFF ? w.maxchunk : 0xFFFFFF;
  if (size > limit) {
    w.error = "chunk of " + std::to_string(size) + " bytes is above the limit of " + std::to_string(limit);
    return false;
  }
  if (tag >= 0xFFFFFFFE) {
    w.error = "chunk tag is reserved";
    return false;
  }
  put_le32(w.bytes, tag);
  put_le32(w.bytes, uint32_t(size));
  w.bytes.insert(w.bytes.end(), data.begin(), data.end());
  return true;
}

bool CHUNKW_split(std::span<const uint8_t> bytes, std::vector<size_t> &offsets)
{
  offsets.clear();
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 8)
      return false;
    uint32_t tag = get_le32(bytes.data() + at);
    uint32_t size = get_le32(bytes.data() + at + 4);
    // A size below 8 must stop the walk, since zero would never advance it. On false, offsets
    // keeps the chunks found so far.
    if (size < 8 || size > 0xFFFFFF || size > bytes.size() - at || tag >= 0xFFFFFFFE)
      return false;
    offsets.push_back(at);
    at += size;
  }
  return true;
}
