// The chunk-stream writer: the builder side of chunk streams, for the
// builders of audio streams and movies.
//
// A chunk is {tag: four characters, size: u32 little-endian of the whole
// chunk including its 8-byte header} followed by the data. The writer
// refuses what the game's stream reader would refuse or could not hold: a
// chunk above the writer's size limit (at most 0xFFFFFF; set it to
// STREAM_maxchunk of the smallest ring the data will be read into) and the
// tags 0xFFFFFFFE and 0xFFFFFFFF, which the reader keeps for its ring marks.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct ChunkWriter {
  std::vector<uint8_t> bytes; // the stream so far
  uint32_t maxchunk = 0xFFFFFF; // largest whole chunk accepted, header included
  std::string error;           // why the last refused chunk was refused
};

// Appends one chunk; false (nothing written, error set) when refused.
bool CHUNKW_put(ChunkWriter &w, uint32_t tag, std::span<const uint8_t> data);
// The tag word of four characters ("SCHl").
uint32_t CHUNKW_tag(const char *four);
// Offset of every chunk in a stream written by this writer, in order; false
// when the bytes do not divide into whole valid chunks.
bool CHUNKW_split(std::span<const uint8_t> bytes, std::vector<size_t> &offsets);
