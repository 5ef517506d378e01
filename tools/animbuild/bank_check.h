// The animation bank checker: loads a built bank through the game's own
// loaders and reports, for every animation id, whether it resolves, its
// length, window and strike frames and contact point, and every broken
// invariant.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace animbuild {

struct CheckReport {
  int resolved = 0;   // ids that resolve to a clip of their own
  int total = 0;
  std::vector<std::string> lines;     // one per id
  std::vector<std::string> problems;  // broken invariants
};

// moai and aiseqs as the files hold them (trailers allowed).
CheckReport checkBank(const std::vector<uint8_t> &moai, const std::vector<uint8_t> &aiseqs);
bool readFile(const std::string &path, std::vector<uint8_t> &out);

} // namespace animbuild
