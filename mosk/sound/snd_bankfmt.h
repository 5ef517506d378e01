// The sound bank's byte layout, shared by the library and the builder's
// bank writer.
//
//   0..3   "BNKl"
//   4      form: 4 (the entry table starts at byte 20)
//   6..7   entry count, little-endian
//   8..11  the bank's size in bytes, little-endian
//   20..   one 32-bit little-endian offset per entry, relative to the
//          table slot itself; 0 means no entry
// An entry: bytes 0..2 zero, byte 3 flags (bit 1, a tag list behind a
// pointer, never comes from a file), from byte 4 its tag list: each zone's
// tags, 0xFD, the items of its sample header; 0xFE between zones; 0xFF at
// the end. Tag values are big-endian; a zone's tables (tags 18, 23, 25, 29,
// 32) are 4-byte values giving their offset from the value's own byte.
// Envelope tables are {ticks, level} pairs of little-endian 32-bit values.
// Sample data offsets (tags 0x88, 0x89, 0x94, 0x95) and time-stretch data
// offsets (0x98..0x9B) count from the bank's first byte.
#pragma once
#include <cstdint>

constexpr uint8_t SND_BANK_MAGIC[4] = {'B', 'N', 'K', 'l'};
constexpr int SND_BANK_FORM = 4;
constexpr int SND_BANK_TABLE = 20;

enum : uint8_t {
  SND_TAG_PAD = 0xFC,
  SND_TAG_HEADER = 0xFD, // a zone's sample header follows
  SND_TAG_NEXT = 0xFE,   // ends a header, separates zones
  SND_TAG_END = 0xFF,
  // Sample header tags.
  SND_TAG_LAYOUT = 0x80,
  SND_TAG_BITS = 0x81,
  SND_TAG_CHANNELS = 0x82,
  SND_TAG_COMPRESSION = 0x83,
  SND_TAG_RATE = 0x84,
  SND_TAG_COUNT = 0x85,
  SND_TAG_LOOPSTART = 0x86,
  SND_TAG_LOOPEND = 0x87,
  SND_TAG_DATA0 = 0x88,
  SND_TAG_DATA1 = 0x89,
  SND_TAG_PLAYBACK = 0x92,
  SND_TAG_HWSAMPLE = 0x93,
  SND_TAG_DATA2 = 0x94,
  SND_TAG_DATA3 = 0x95,
  SND_TAG_STRETCH0 = 0x98,
  SND_TAG_PANOFFSET0 = 0x9C,
  SND_TAG_CODEC = 0xA0,
};

// Zone tags.
enum : uint8_t {
  SND_ZONE_VELLO = 1, SND_ZONE_VELHI = 2, SND_ZONE_KEYLO = 3, SND_ZONE_KEYHI = 4,
  SND_ZONE_PRIORITY = 6, SND_ZONE_ROOT = 7, SND_ZONE_RELEASE = 8, SND_ZONE_SEGMENTS = 9,
  SND_ZONE_BENDRANGE = 10, SND_ZONE_PAN = 12, SND_ZONE_PANRANGE = 13, SND_ZONE_LEVEL = 14,
  SND_ZONE_LEVELRANGE = 15, SND_ZONE_FINETUNE = 16, SND_ZONE_TUNERANGE = 17, SND_ZONE_LEVELCURVE = 18,
  SND_ZONE_SEND = 19, SND_ZONE_BENDCURVE = 23, SND_ZONE_ENVELOPE = 25, SND_ZONE_ENVSTART = 28,
  SND_ZONE_TREMOLO = 29, SND_ZONE_TREMOLOLEN = 30, SND_ZONE_TREMOLORND = 31, SND_ZONE_VIBRATO = 32,
  SND_ZONE_VIBRATOLEN = 33, SND_ZONE_VIBRATODEPTH = 34, SND_ZONE_VIBRATORND = 35, SND_ZONE_DETUNE = 36,
  SND_ZONE_SPREAD = 37,
};
