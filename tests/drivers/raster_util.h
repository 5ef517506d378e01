// Helpers for the rasterizer tests: a page of the statically linked driver,
// vertices, reading pixels back and golden TGA images.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drivers/soft/plxdrv.h"
#include "drivers/soft/plxdrv_bind.h"
#include "mosk/pc/ploxen.h"

namespace rt {

constexpr int kW = 512, kH = 384; // the smallest page of the driver

inline PloxenVertex vtx(float x, float y, uint32_t colour = 0xFFFFFFFF, float u = 0, float v = 0, float z = 0.5f,
                        float w = 1.0f) {
  PloxenVertex p{};
  p.x = x;
  p.y = y;
  p.z = z;
  p.w = w;
  p.colour = colour;
  p.u = u;
  p.v = v;
  return p;
}

// A fresh driver with one kW x kH page of the given depth selected and cleared to black.
inline void open_page(int bits, bool depth = false) {
  PLXDRV_setclass(bits == 8);
  ASSERT_EQ(PLXDRV_init(), 1);
  const PloxenAbout *a = PLXDRV_about();
  int mode = 0;
  for (uint32_t m = 1; m <= a->nmodes; ++m)
    if (a->modes[m].bits == bits && a->modes[m].width == kW && a->modes[m].height == kH)
      mode = static_cast<int>(m);
  ASSERT_NE(mode, 0) << bits;
  ASSERT_EQ(PLXDRV_setvideomode(mode, 1, depth ? 1 : 0), 1);
  ASSERT_EQ(PLXDRV_window(2), 1);
  PLXDRV_setstate(PLOXEN_STATE_CLEARCOLOUR, bits == 8 ? 0 : static_cast<intptr_t>(0xFF000000u));
  if (depth)
    PLXDRV_setstate(PLOXEN_STATE_DEPTHBUFFER, 1);
  PLXDRV_clearwindow();
}

inline int page_bytes(int format) {
  switch (format) {
  case PLOXEN_TEXTURE_INDEX_8: return 1;
  case PLOXEN_TEXTURE_RGB_888: return 3;
  case PLOXEN_TEXTURE_ARGB_8888: return 4;
  default: return 2;
  }
}

// Pixels of a rectangle as ARGB (8-bit pages: the index).
inline std::vector<uint32_t> read(int x, int y, int w, int h) {
  PloxenLock *lock = PLXDRV_lockwindow();
  const int format = lock->format;
  PLXDRV_unlockwindow(lock);
  const int bpp = page_bytes(format);
  std::vector<uint8_t> raw(static_cast<size_t>(w) * h * bpp);
  PLXDRV_readrect(x, y, w, h, raw.data());
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t *p = &raw[i * bpp];
    const uint32_t v16 = p[0] | (bpp > 1 ? p[1] << 8 : 0);
    auto e5 = [](uint32_t c) { return (c << 3) | (c >> 2); };
    switch (format) {
    case PLOXEN_TEXTURE_INDEX_8: out[i] = p[0]; break;
    case PLOXEN_TEXTURE_RGB_555:
      out[i] = 0xFF000000u | e5((v16 >> 10) & 31) << 16 | e5((v16 >> 5) & 31) << 8 | e5(v16 & 31);
      break;
    case PLOXEN_TEXTURE_RGB_565:
      out[i] = 0xFF000000u | e5((v16 >> 11) & 31) << 16 | (((v16 >> 5) & 63) << 2 | ((v16 >> 9) & 3)) << 8 |
               e5(v16 & 31);
      break;
    case PLOXEN_TEXTURE_RGB_888: out[i] = 0xFF000000u | p[2] << 16 | p[1] << 8 | p[0]; break;
    default: out[i] = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; break;
    }
  }
  return out;
}

// A TGA image of a page rectangle: 24-bit true colour, or colour-mapped with
// the given palette on 8-bit pages; rows top to bottom.
inline std::vector<uint8_t> tga(int x, int y, int w, int h, const uint32_t *palette = nullptr) {
  const std::vector<uint32_t> px = read(x, y, w, h);
  std::vector<uint8_t> f(18, 0);
  const bool mapped = palette != nullptr;
  f[1] = mapped ? 1 : 0;
  f[2] = mapped ? 1 : 2;
  if (mapped) {
    f[5] = 0;
    f[6] = 1; // 256 entries
    f[7] = 24;
  }
  f[12] = static_cast<uint8_t>(w);
  f[13] = static_cast<uint8_t>(w >> 8);
  f[14] = static_cast<uint8_t>(h);
  f[15] = static_cast<uint8_t>(h >> 8);
  f[16] = mapped ? 8 : 24;
  f[17] = 0x20; // top-left origin
  if (mapped)
    for (int i = 0; i < 256; ++i) {
      f.push_back(static_cast<uint8_t>(palette[i]));
      f.push_back(static_cast<uint8_t>(palette[i] >> 8));
      f.push_back(static_cast<uint8_t>(palette[i] >> 16));
    }
  for (uint32_t c : px) {
    if (mapped) {
      f.push_back(static_cast<uint8_t>(c));
    } else {
      f.push_back(static_cast<uint8_t>(c));
      f.push_back(static_cast<uint8_t>(c >> 8));
      f.push_back(static_cast<uint8_t>(c >> 16));
    }
  }
  return f;
}

inline std::string golden_path(const std::string &name) {
  std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/golden/" + name + ".tga";
}

// Compares an image with its golden file byte for byte; with
// TAVO2000_UPDATE_GOLDEN=1 the golden file is written instead.
inline void expect_golden(const std::string &name, const std::vector<uint8_t> &image) {
  const std::string path = golden_path(name);
  const char *update = std::getenv("TAVO2000_UPDATE_GOLDEN");
  if (update && std::strcmp(update, "1") == 0) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(image.data()),
                                               static_cast<std::streamsize>(image.size()));
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << path << " is missing; run with TAVO2000_UPDATE_GOLDEN=1 to make it";
  const std::vector<uint8_t> want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(want.size(), image.size()) << name;
  size_t differ = 0, first = 0;
  for (size_t i = 0; i < want.size(); ++i)
    if (want[i] != image[i] && differ++ == 0)
      first = i;
  EXPECT_EQ(differ, 0u) << name << ": first difference at byte " << first;
}

// Fog switched on: the mode (2, 4 or 8), the density per unit of eye distance, the colour.
inline void set_fog(int mode, float density, uint32_t colour) {
  int32_t bits;
  std::memcpy(&bits, &density, 4);
  PLXDRV_setstate(PLOXEN_STATE_FOG, mode);
  PLXDRV_setstate(PLOXEN_STATE_FOGDENSITY, bits);
  PLXDRV_setstate(PLOXEN_STATE_FOGCOLOUR, static_cast<intptr_t>(colour));
  PLXDRV_setstate(PLOXEN_STATE_FOG, 1);
}

// A texture from ARGB texels, in ARGB 8888.
inline uintptr_t texture8888(int w, int h, const std::vector<uint32_t> &texels, int mips = 0) {
  const uintptr_t t = PLXDRV_talloc(w, h, PLOXEN_TEXTURE_ARGB_8888, 0, mips);
  if (t)
    PLXDRV_tupdate(t, texels.data(), nullptr);
  return t;
}

} // namespace rt

namespace rt {

// The statically linked driver as the library's current entry table.
inline void bind_entries() { PLXDRV_bindentries(); }

} // namespace rt
