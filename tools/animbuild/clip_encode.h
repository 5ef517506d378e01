// Encoding of animation clips, face blocks and records blocks in the formats
// the game reads, and the archive writer the bank is packed into.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace animbuild {

struct KeyFrame {
  int16_t tag = 0, turn = 0, phase = 0;
  int16_t root[3] = {0, 0, 0};  // 1/16 units
  int16_t ball[3] = {0, 0, 0};  // 1/16 units
  std::vector<int16_t> channels;  // bone channels in mask order
};

struct ClipSpec {
  int16_t windowStart = -1, windowEnd = -1, strike = -1;
  bool halfRate = false;
  bool whole = false;  // store every key frame whole
  uint32_t positionMask = 1, rotationMask = 0xFFFF;
  std::vector<KeyFrame> keys;
};

// The clip's bytes. Packed clips take per-channel delta widths from the
// largest change; a clip with more channels than a decode buffer holds is
// always stored whole.
std::vector<uint8_t> encodeClip(const ClipSpec &spec);

struct FaceTrack {
  uint16_t id = 0;
  uint16_t duration = 1;  // frame duration d (d x 512 clock units)
  std::vector<std::vector<int16_t>> frames;  // each n values
};
// A face data block of tracks with n values each.
std::vector<uint8_t> encodeFaceBlock(const std::vector<FaceTrack> &tracks, int n);

struct RecordSpec {
  uint16_t id = 0, nextId = 0, substituteId = 0;
  int16_t angleOffset = 0;
  std::string clip;
  uint16_t fadeFrames = 0, chainFadeFrames = 0;
  uint32_t flags = 0;
};
struct ClipName {
  std::string name;   // at most 9 characters
  uint8_t faceTrack = 0;
};
// The records block: 437 records and the clip table.
std::vector<uint8_t> encodeRecords(const std::vector<RecordSpec> &records, const std::vector<ClipName> &clips);

// BIG archive ("BIGF" directory, big-endian) of named members, written by
// the library's archive writer.
std::vector<uint8_t> writeBig(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &members);
// Appends the data files' integrity trailer (CRC-16 of everything before it).
void appendCrcTrailer(std::vector<uint8_t> &data);
// Size of the data without a trailer (the whole size when there is none).
size_t sizeWithoutTrailer(const std::vector<uint8_t> &data);

} // namespace animbuild
