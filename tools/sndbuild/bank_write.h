// The builder's bank writer: the entry table, each entry's tag list with its
// zones, loops, envelopes, curves and pan offsets, and the sample data
// (stereo interleaved, as the library splits it when the bank is attached).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

enum BankCodec { BANK_PCM16 = 0, BANK_PCM8 = 1, BANK_ADPCM = 2 };

struct BankSample {
  BankCodec codec = BANK_ADPCM;
  int channels = 1;          // 1 or 2
  int rate = 22050;
  std::vector<int16_t> pcm;  // interleaved when stereo
  int loopstart = -1, loopend = -1;
  int playback = 0;          // 2: play on a hardware buffer when one can be made
  int panoffset[4] = {};
  std::vector<uint8_t> stretch; // time-stretch data of channel 0 (empty: none)
};

struct BankZone {
  std::map<int, int> tags;                   // zone tags 0..37 with plain values
  std::vector<std::pair<int, int>> envelope; // {ticks, level}; empty: the default
  std::vector<uint8_t> levelcurve, bendcurve, tremolo, vibrato;
  int sample = 0;                            // index into the samples
};

struct BankEntry {
  std::vector<BankZone> zones; // empty: no entry
};

// Writes the bank; every entry's zones refer to samples by index.
std::vector<uint8_t> BANK_write(const std::vector<BankEntry> &entries, const std::vector<BankSample> &samples);
// The bytes of one sample's data as the bank stores them.
std::vector<uint8_t> BANK_sampledata(const BankSample &s);
