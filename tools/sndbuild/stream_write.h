// The builder's sound-stream writer: a "SCHl" header (layout 0, compression,
// bits, channels, rate, sample count), a "SCCl" block count, "SCDl" blocks
// of about 1,700 bytes and the closing "SCEl", through the chunk writer.
// ADPCM blocks carry each channel's two history samples first, so every
// block decodes from where the one before it ended.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum StreamCodec { STREAMW_PCM16 = 0, STREAMW_ADPCM = 1 };

struct StreamSpec {
  StreamCodec codec = STREAMW_ADPCM;
  int channels = 1; // 1 or 2; stereo samples interleaved
  int rate = 22050;
  int blockbytes = 1700; // target size of a data chunk, header included
};

// The stream's bytes; empty (error set) when the chunk writer refuses one.
std::vector<uint8_t> STREAMW_write(const StreamSpec &spec, std::span<const int16_t> pcm, std::string *error);
// Samples per channel in one data block of a stream so described.
int STREAMW_blocksamples(const StreamSpec &spec);
