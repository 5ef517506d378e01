// The builder's ADPCM encoder. Every 28-sample block tries all 4 filters x
// 13 shifts; each candidate is decoded with the game's own float decoder
// from the running decoder state and the one with the least squared error is
// kept, its decoded state carried on, so that decoding never drifts from
// what the encoder measured.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

// One channel: ((n + 27) / 28) x 15 bytes; the last block is padded with 0.
std::vector<uint8_t> ADPCM_encode(std::span<const int16_t> samples);
// Two channels (samples interleaved left, right) in the bank's interleaved
// stereo form: every byte pair carries one nibble of each channel.
std::vector<uint8_t> ADPCM_encodestereo(std::span<const int16_t> interleaved);
// Decodes one channel through the game's decoder (for measurement).
std::vector<float> ADPCM_decode(std::span<const uint8_t> data, size_t samples);
