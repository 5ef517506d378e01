// Small clips and banks for the animation tests, made with the bank
// builder's encoder.
#pragma once
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "mosk/cmn/mem.h"
#include "pc/source/players/motion.h"
#include "tools/animbuild/clip_encode.h"

namespace animtest {

// The library heap the animation blocks come from, made once per program.
inline const bool heapReady = (MEM_heaps[0] != nullptr || MEM_initdefault() > 0);

// A clip of n keys with the root moving dz per key and every bone rotation
// the identity (w = 256) plus a small ramp on channel ramp.
inline animbuild::ClipSpec simpleClip(int keys, int dzPerKey = 16, uint32_t pm = 1, uint32_t rm = 0xFFFF) {
  animbuild::ClipSpec s;
  s.positionMask = pm;
  s.rotationMask = rm;
  int ch = 3 * __builtin_popcount(pm) + 4 * __builtin_popcount(rm);
  for (int k = 0; k < keys; ++k) {
    animbuild::KeyFrame f;
    f.root[2] = (int16_t)(k * dzPerKey);
    f.ball[2] = (int16_t)(k * dzPerKey + 160);
    f.ball[1] = 64;
    f.phase = (int16_t)(k * 100);
    f.channels.assign((size_t)ch, 0);
    int at = 3 * __builtin_popcount(pm);
    if (pm & 1) f.channels[1] = 80 * 16;
    for (int b = 0; b < __builtin_popcount(rm); ++b) f.channels[(size_t)(at + 4 * b + 3)] = 256;
    s.keys.push_back(f);
  }
  return s;
}

// The 437 animation records, each naming a clip no bank has, so that it
// stands in for the standing pose.
inline std::vector<animbuild::RecordSpec> blankRecords(uint16_t substitute = 321) {
  std::vector<animbuild::RecordSpec> recs(437);
  for (size_t i = 0; i < recs.size(); ++i) {
    recs[i].id = (uint16_t)i;
    recs[i].clip = "missing";
    recs[i].substituteId = substitute;
  }
  return recs;
}

struct Bank {
  std::vector<uint8_t> bytes;
  std::vector<ClipRecord> table;  // zero-name terminated
};

// A bank with the named clips and the matching registered clip table.
inline Bank makeBank(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &clips) {
  Bank b;
  b.bytes = animbuild::writeBig(clips);
  for (const auto &c : clips) {
    if (c.first[0] == '!') continue;
    ClipRecord r{};
    std::snprintf(r.name, sizeof r.name, "%s", c.first.c_str());
    r.clipFlags = 0x8000;
    b.table.push_back(r);
  }
  b.table.push_back(ClipRecord{});
  return b;
}

inline void attach(Bank &b) {
  Motion_registerClips(b.table.data(), (int32_t)b.table.size());
  Motion_markClipsUnloaded(b.table.data());
  Motion_loadBankClips(b.bytes.data(), (uint32_t)b.bytes.size());
}

} // namespace animtest
