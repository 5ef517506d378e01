// The shape-bank writer.
#include "tools/fshwrite/fshwrite.h"

#include "mosk/cmn/mem.h"
#include "mosk/cmn/pack.h"
#include "mosk/cmn/shape.h"

#include <cstring>

namespace {

// Stores the low 16 bits, low byte first, so a negative value keeps its two's complement form: -2
// becomes FE FF. The bytes must already exist, since nothing here grows the buffer.
void put16(std::vector<uint8_t> &b, size_t at, int v)
{
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
  for (int i = 0; i < 4; i++)
    b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// One block: header then data, padded to 4 bytes; next is patched later.
size_t add_block(std::vector<uint8_t> &out, int type, int w, int h, int hx, int hy, uint32_t placement,
                 const std::vector<uint8_t> &data, size_t dataat = 16)
{
  const size_t at = out.size();
  // The zero fill matters: header bytes 1 to 3 stay zero, which marks the end of a chain unless
  // link() fills them in later.
  out.resize(at + dataat, 0);
  out[at] = uint8_t(type);
  put16(out, at + 4, w);
  put16(out, at + 6, h);
  put16(out, at + 8, hx);
  put16(out, at + 10, hy);
  put32(out, at + 12, placement);
  out.insert(out.end(), data.begin(), data.end());
  // Padding the whole buffer aligns the next block too, because the directory in front of the
  // first block is itself a multiple of 4 bytes.
  while (out.size() % 4)
    out.push_back(0);
  return at;
}

void link(std::vector<uint8_t> &out, size_t from, size_t to)
{
  // The distance runs from the start of one block to the start of the next and is kept in 24 bits
  // after the type byte. From 24 to 1064 it is 1040, stored as 10 04 00.
  const uint32_t d = uint32_t(to - from);
  out[from + 1] = uint8_t(d);
  out[from + 2] = uint8_t(d >> 8);
  out[from + 3] = uint8_t(d >> 16);
}

} // namespace

int FSH_rowbytes(int type, int width)
{
  // A throwaway shape holding just type and width lets the library's own row rule decide, so
  // writer and reader agree on row sizes.
  Shape s{};
  s.type = uint8_t(type);
  s.width = int16_t(width);
  return SHAPE_rowbytes(&s);
}

size_t FSH_imagebytes(int type, int width, int height, int mips)
{
  size_t n = size_t(FSH_rowbytes(type, width)) * size_t(height);
  for (int i = 0; i < mips; i++) {
    // Each level halves rounding down but stops at 1: an 8x2 image with two mips adds 4x1 and 2x1.
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
    n += size_t(FSH_rowbytes(type, width)) * size_t(height);
  }
  return n;
}

std::vector<uint8_t> FSH_write(const char directory[4], const std::vector<FshEntry> &entries, std::string &error)
{
  // The directory is reserved at full size first, so blocks appended after it already sit at their
  // final offsets; with two entries the first block starts at 32.
  std::vector<uint8_t> out(16 + 8 * entries.size(), 0);
  std::memcpy(out.data(), "SHPI", 4);
  put32(out, 8, uint32_t(entries.size()));
  std::memcpy(out.data() + 12, directory, 4);
  for (size_t i = 0; i < entries.size(); i++) {
    const FshEntry &e = entries[i];
    if (e.name.size() != 4 || !SHAPE_depth(e.type) || e.width < 0 || e.height < 0 || e.width > SHAPE_MAXWIDTH ||
        e.height > SHAPE_MAXHEIGHT || e.mips < 0 || e.mips > 15) {
      error = "entry '" + e.name + "': bad name, type or size";
      return {};
    }
    if (e.pixels.size() != FSH_imagebytes(e.type, e.width, e.height, e.mips)) {
      error = "entry " + e.name + ": " + std::to_string(e.pixels.size()) + " pixel bytes, the image needs " +
              std::to_string(FSH_imagebytes(e.type, e.width, e.height, e.mips));
      return {};
    }
    if (e.cluttype && (!SHAPE_isclut(e.cluttype) || e.clutcount < 0 || e.clutcount > 256 ||
                       e.clut.size() != size_t(e.clutcount) * size_t(SHAPE_clutentrybytes(e.cluttype)))) {
      error = "entry " + e.name + ": bad colour table";
      return {};
    }
    std::memcpy(out.data() + 16 + 8 * i, e.name.data(), 4);
    // Must come before add_block, while the buffer's size is still the offset where this entry's
    // block will start.
    put32(out, 16 + 8 * i + 4, uint32_t(out.size()));
    // Positions are cut to 12 bits, negatives in two's complement. Position -1,2 with flags 1 and
    // 3 mips gives 0x30021FFF.
    const uint32_t placement = uint32_t(e.posx & 0xFFF) | uint32_t(e.flags & 15) << 12 | uint32_t(e.posy & 0xFFF) << 16 |
                               uint32_t(e.mips & 15) << 28;
    std::vector<uint8_t> data = e.pixels;
    int type = e.type;
    if (e.pack && !data.empty()) {
      // The library's packer takes its work table from the heap.
      if (!MEM_heaps[0])
        MEM_initdefault();
      // The first call has no output buffer and yields the size to allocate; the second does the
      // packing. Zero from either one refuses the entry.
      std::vector<uint8_t> packed(PACK_encode(data.data(), data.size(), nullptr, 0, 0));
      if (packed.empty() || !PACK_encode(data.data(), data.size(), packed.data(), packed.size(), 1)) {
        error = "entry " + e.name + ": cannot pack";
        return {};
      }
      data = packed;
      type |= SHAPE_PACKED;
    }
    size_t prev = add_block(out, type, e.width, e.height, e.hotx, e.hoty, placement, data);
    if (e.cluttype) {
      // A colour table reuses the image header: its width is the entry count and its height is 1.
      const size_t at = add_block(out, e.cluttype, e.clutcount, 1, 0, 0, 0, e.clut);
      link(out, prev, at);
      prev = at;
    }
    for (const FshAttachment &a : e.attachments) {
      // An attachment has an 8-byte header, not 16, so its data begins where an image keeps its
      // hot spot. Two data bytes end at 10, are padded to 12, then filled up to 16.
      std::vector<uint8_t> blk(8, 0);
      blk[0] = a.type;
      const size_t at = out.size();
      out.insert(out.end(), blk.begin(), blk.end());
      out.insert(out.end(), a.data.begin(), a.data.end());
      while (out.size() % 4)
        out.push_back(0);
      // Attachments keep the 16-byte header form at least.
      while (out.size() - at < 16)
        out.push_back(0);
      link(out, prev, at);
      prev = at;
    }
  }
  // The total size is known only once the last block has been added.
  put32(out, 4, uint32_t(out.size()));
  return out;
}
