// The set-play previews of the set-pieces screens, built by the set-play
// stage from the archive's unpacked entries; see setplay_preview.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The 46 preview files by play number, from the table file and the
// unpacked entries by number; false with the reason.
bool SetPlayPreview_build(const std::string &table, const std::vector<std::vector<uint8_t>> &entries,
                          std::vector<std::vector<uint8_t>> *files, std::string *why);
