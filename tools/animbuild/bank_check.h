// The animation bank checker: loads a built bank through the game's own
// loaders and reports, for every animation id, whether it resolves, its
// length, window and strike frames and contact point, and every broken
// invariant.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace animbuild {

// What a record is for, as the bank's sources say: the role (the family or
// gait it plays), the body part that meets the ball at its strike frame
// ("foot", "thigh", "chest", "head", "hands" or empty) and, where the
// sources ask for them, the contact's height and sideways reach at the
// strike (NaN when not asked).
struct RecordRole {
  std::string role;
  std::string part;
  double height = __builtin_nan("");
  double across = __builtin_nan("");
  double reach = __builtin_nan("");  // plan reach of the contact from the root at the strike
};

struct CheckReport {
  int resolved = 0;   // ids that resolve to a clip of their own
  int total = 0;
  std::vector<std::string> lines;     // one per id
  std::vector<std::string> problems;  // broken invariants
};

// moai and aiseqs as the files hold them (trailers allowed). With roles
// (one per id), each record's motion is also measured against its role.
CheckReport checkBank(const std::vector<uint8_t> &moai, const std::vector<uint8_t> &aiseqs,
                      const std::vector<RecordRole> *roles = nullptr);
bool readFile(const std::string &path, std::vector<uint8_t> &out);

} // namespace animbuild
