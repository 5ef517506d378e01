// Clip, face block, records block and archive encoding: see clip_encode.h.
#include "tools/animbuild/clip_encode.h"

#include "mosk/cmn/big.h"
#include "mosk/cmn/crc.h"

#include <cstring>
#include <stdexcept>

namespace animbuild {
namespace {

// Byte offset of the per-channel delta widths in the clip header, one byte for each bone channel.
constexpr int kWidths = 45;
// Counts the nine whole values as well as the bone channels. With 16 rotation bones, three
// position bones give 9 + 9 + 64 = 82 channels and can be packed, while a fourth gives 85 and
// forces whole storage.
constexpr int kMaxPacked = 83;

// Overwrites two bytes that must already exist and keeps just the low 16 bits, so -1 is stored as
// FF FF.
void put16(std::vector<uint8_t> &b, size_t at, int32_t v) {
  b[at] = (uint8_t)v;
  b[at + 1] = (uint8_t)(v >> 8);
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}
void push16(std::vector<uint8_t> &b, int32_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}

// Bits of a signed number holding every delta in [lo, hi].
int widthFor(int32_t lo, int32_t hi) {
  // A channel that never changes takes no bits in the stream.
  if (lo == 0 && hi == 0) return 0;
  for (int w = 1; w <= 16; ++w) {
    int32_t mn = -(1 << (w - 1)), mx = (1 << (w - 1)) - 1;
    // The range is two's complement, so it reaches one further below zero than above. For lo = -3
    // and hi = 4, three bits hold -4..3 and fail, and four bits hold -8..7.
    if (lo >= mn && hi <= mx) return w;
  }
  return 16;
}

// MSB-first bit stream of deltas in 16-bit little-endian words, padded to
// the words the decoder reads (two up front, one more per 16 bits used).
void packDeltas(std::vector<uint8_t> &out, const std::vector<int32_t> &deltas, const std::vector<int> &widths) {
  std::vector<int> bits;
  int total = 0;
  for (size_t c = 0; c < deltas.size(); ++c) {
    int w = widths[c];
    // Dropping the bits above w loses nothing because widthFor chose w to keep the sign: -3 in
    // four bits is 1101.
    for (int i = w - 1; i >= 0; --i) bits.push_back((deltas[c] >> i) & 1);
    total += w;
  }
  // With 20 bits in total this gives 3 words, the last 28 bits being zero. Even a stream with no
  // bits occupies two words.
  size_t words = 2 + (size_t)total / 16;
  bits.resize(words * 16, 0);
  for (size_t wi = 0; wi < words; ++wi) {
    uint32_t v = 0;
    for (int i = 0; i < 16; ++i) v = (v << 1) | (uint32_t)bits[wi * 16 + i];
    push16(out, (int32_t)v);
  }
}

// These nine values are never packed as deltas. They are the 9 that encodeClip adds to its channel
// count, and they take 18 bytes in each key frame.
void pushWholeValues(std::vector<uint8_t> &b, const KeyFrame &k) {
  push16(b, k.tag);
  push16(b, k.turn);
  push16(b, k.phase);
  for (int i = 0; i < 3; ++i) push16(b, k.root[i]);
  for (int i = 0; i < 3; ++i) push16(b, k.ball[i]);
}

int popcount16(uint32_t m) { return __builtin_popcount(m & 0xFFFF); }

} // namespace

std::vector<uint8_t> encodeClip(const ClipSpec &spec) {
  if (spec.keys.empty()) throw std::runtime_error("clip without key frames");
  // A bone in the position mask brings three channels and one in the rotation mask four.
  int boneChannels = 3 * popcount16(spec.positionMask) + 4 * popcount16(spec.rotationMask);
  int channels = 9 + boneChannels;
  // The loops below index every key frame up to boneChannels unchecked, so a mismatch has to stop
  // here.
  for (const KeyFrame &k : spec.keys)
    if ((int)k.channels.size() != boneChannels) throw std::runtime_error("key frame channel count differs from masks");
  bool whole = spec.whole || channels > kMaxPacked;
  std::vector<int> widths((size_t)boneChannels, 0);
  if (!whole) {
    for (int c = 0; c < boneChannels; ++c) {
      // Starting both bounds at zero keeps zero in range, and a clip with a single key frame gets
      // width 0 everywhere.
      int32_t lo = 0, hi = 0;
      for (size_t k = 1; k < spec.keys.size(); ++k) {
        // The difference wraps to 16 bits, so it always fits a 16-bit width. From 30000 to -30000
        // it is 5536, and adding that in 16 bits gives -30000 again.
        int32_t d = (int16_t)(uint16_t)(spec.keys[k].channels[c] - spec.keys[k - 1].channels[c]);
        lo = d < lo ? d : lo;
        hi = d > hi ? d : hi;
      }
      widths[c] = widthFor(lo, hi);
    }
  }
  size_t headerSize = kWidths + (size_t)boneChannels;
  // Rounds up to an even size so the key frames start on a 16-bit boundary: 45 + 64 = 109 becomes
  // 110.
  headerSize = (headerSize + 1) & ~(size_t)1;
  std::vector<uint8_t> b(headerSize, 0);
  put16(b, 2, (int32_t)headerSize);
  put16(b, 6, (int32_t)spec.keys.size());
  put16(b, 8, spec.windowStart);
  put16(b, 10, spec.windowEnd);
  put16(b, 12, spec.strike);
  // Bit 0 marks half rate and bit 15 whole storage. The bit is also set when the channel count
  // forced whole storage, so it describes what was really written.
  put16(b, 14, (spec.halfRate ? 1 : 0) | (whole ? 0x8000 : 0));
  put16(b, 16, channels);
  // Between the channel count (byte 16) and the delta widths (byte 45) the
  // header has room the other fields leave free: the bone masks go there,
  // the position mask at byte 20 and the rotation mask at byte 24 (32-bit
  // little-endian), where the game's skeleton maths reads them.
  put32(b, 20, spec.positionMask);
  put32(b, 24, spec.rotationMask);
  for (int c = 0; c < boneChannels; ++c) b[kWidths + c] = (uint8_t)widths[c];
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    size_t at = b.size();
    // Holds the place of the frame's byte size, which is known only after the frame is written.
    // The size includes these two bytes.
    push16(b, 0);
    pushWholeValues(b, spec.keys[k]);
    // The first key frame is stored whole even in a packed clip, as the later deltas need a
    // starting value.
    if (whole || k == 0) {
      for (int16_t v : spec.keys[k].channels) push16(b, v);
    } else {
      std::vector<int32_t> d((size_t)boneChannels);
      for (int c = 0; c < boneChannels; ++c)
        d[c] = (int16_t)(uint16_t)(spec.keys[k].channels[c] - spec.keys[k - 1].channels[c]);
      packDeltas(b, d, widths);
    }
    put16(b, at, (int32_t)(b.size() - at));
  }
  return b;
}

std::vector<uint8_t> encodeFaceBlock(const std::vector<FaceTrack> &tracks, int n) {
  // The directory of four bytes per track follows a 12-byte head. Its entries are filled in as
  // each track's position becomes known.
  std::vector<uint8_t> b(12 + 4 * tracks.size(), 0);
  put16(b, 4, (int32_t)tracks.size());
  for (size_t t = 0; t < tracks.size(); ++t) {
    while (b.size() % 4) b.push_back(0);
    size_t start = b.size();
    put16(b, 12 + 4 * t, tracks[t].id);
    // Offsets are stored in units of four bytes, hence the padding before each track.
    put16(b, 12 + 4 * t + 2, (int32_t)(start / 4));
    const FaceTrack &tr = tracks[t];
    std::vector<int> widths((size_t)n, 0);
    // Each frame must hold at least n values, and widths are found as in encodeClip.
    for (int i = 0; i < n; ++i) {
      int32_t lo = 0, hi = 0;
      for (size_t f = 1; f < tr.frames.size(); ++f) {
        int32_t d = (int16_t)(uint16_t)(tr.frames[f][i] - tr.frames[f - 1][i]);
        lo = d < lo ? d : lo;
        hi = d > hi ? d : hi;
      }
      widths[i] = widthFor(lo, hi);
    }
    size_t headerBytes = (12 + (size_t)n + 1) & ~(size_t)1;
    b.resize(start + headerBytes, 0);
    put16(b, start + 2, (int32_t)headerBytes);
    put16(b, start + 4, (int32_t)tr.frames.size());
    put16(b, start + 8, n);
    put16(b, start + 10, tr.duration);
    for (int i = 0; i < n; ++i) b[start + 12 + i] = (uint8_t)widths[i];
    for (size_t f = 0; f < tr.frames.size(); ++f) {
      size_t at = b.size();
      push16(b, 0);
      if (f == 0) {
        for (int i = 0; i < n; ++i) push16(b, tr.frames[0][i]);
      } else {
        std::vector<int32_t> d((size_t)n);
        for (int i = 0; i < n; ++i) d[i] = (int16_t)(uint16_t)(tr.frames[f][i] - tr.frames[f - 1][i]);
        packDeltas(b, d, widths);
      }
      put16(b, at, (int32_t)(b.size() - at));
    }
  }
  // 0x3FFFC is 65535 * 4, the furthest offset a 16-bit entry in four-byte units can express.
  if (b.size() > 0x3FFFC) throw std::runtime_error("face block too large");
  return b;
}

std::vector<uint8_t> encodeRecords(const std::vector<RecordSpec> &records, const std::vector<ClipName> &clips) {
  const size_t n = 437;
  if (records.size() != n) throw std::runtime_error("records block needs 437 records");
  size_t clipTable = 8 + 20 * n;
  // Names start after the clip table, which has one extra entry that stays all zero. The records
  // end at 8 + 20 * 437 = 8748, where the clip table begins.
  size_t names = clipTable + 24 * (clips.size() + 1);
  std::vector<uint8_t> b(names, 0);
  put32(b, 0, 1);
  put32(b, 4, (uint32_t)clipTable);
  for (size_t c = 0; c < clips.size(); ++c) {
    // The name field is bytes 0 to 8 of the entry, with the face track at byte 9. A nine-character
    // name therefore has no zero after it.
    if (clips[c].name.empty() || clips[c].name.size() > 9) throw std::runtime_error("bad clip name " + clips[c].name);
    size_t at = clipTable + 24 * c;
    std::memcpy(&b[at], clips[c].name.data(), clips[c].name.size());
    b[at + 9] = clips[c].faceTrack;
    put16(b, at + 10, (int32_t)c);
    put16(b, at + 12, 0x8000);
    put32(b, at + 16, 0xFFFFFFFFu);
  }
  for (size_t i = 0; i < n; ++i) {
    const RecordSpec &r = records[i];
    size_t at = 8 + 20 * i;
    put16(b, at, r.id);
    put16(b, at + 2, r.nextId);
    put16(b, at + 4, r.substituteId);
    put16(b, at + 6, r.angleOffset);
    // The current end of the block is where this record's name is about to be appended, so the
    // offset must be taken before the insert. Names are not shared: records with the same clip
    // each get their own copy.
    put32(b, at + 8, (uint32_t)b.size());
    put16(b, at + 12, r.fadeFrames);
    put16(b, at + 14, r.chainFadeFrames);
    put32(b, at + 16, r.flags);
    b.insert(b.end(), r.clip.begin(), r.clip.end());
    b.push_back(0);
  }
  return b;
}

std::vector<uint8_t> writeBig(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &members) {
  std::vector<BigMember> m;
  // The entries only point into members, which must stay unchanged until BIG_write returns.
  for (const auto &e : members) m.push_back({e.first.c_str(), e.second.data(), (uint32_t)e.second.size()});
  std::vector<uint8_t> out;
  // Banks keep the "BIGF" directory: the animation code walks that kind.
  if (BIG_write(m.data(), (int)m.size(), 2, out) != 2) throw std::runtime_error("archive writer refused the bank");
  return out;
}

namespace {
uint16_t crc16(const uint8_t *p, size_t n) { return (uint16_t)CRC_calc16(p, (int32_t)n); }
} // namespace

void appendCrcTrailer(std::vector<uint8_t> &data) {
  // Computed before the trailer is added, because the checksum covers only the data in front of
  // it.
  uint16_t crc = crc16(data.data(), data.size());
  data.insert(data.end(), {0x00, 'c', 'R', 'C', (uint8_t)crc, (uint8_t)(crc >> 8), 0, 0});
}

size_t sizeWithoutTrailer(const std::vector<uint8_t> &d) {
  size_t n = d.size();
  // The marker alone is not enough: the stored checksum must match too, so data that merely ends
  // in similar bytes keeps its full size. At least one byte must precede the trailer.
  if (n > 8 && d[n - 8] == 0 && d[n - 7] == 'c' && d[n - 6] == 'R' && d[n - 5] == 'C') {
    uint16_t want = (uint16_t)(d[n - 4] | (d[n - 3] << 8));
    if (crc16(d.data(), n - 8) == want) return n - 8;
  }
  return n;
}

} // namespace animbuild
