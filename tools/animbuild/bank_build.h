// The animation bank builder: reads the motion parameters in content/anim
// and writes the bank ("moai.viv": clips by name, the reference clip
// "AAAAAA", face blocks) and the records block ("aiseqs.tbi": 437 records
// and the clip table), both with the data files' integrity trailer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/animbuild/bank_check.h"

namespace animbuild {

struct BuiltBank {
  std::vector<uint8_t> moai;    // with trailer
  std::vector<uint8_t> aiseqs;  // with trailer
  std::vector<std::pair<int, int>> mirrorPairs;  // (record, the record whose clip it mirrors)
  std::vector<RecordRole> roles;  // one per id
  std::vector<std::string> warnings;  // doubtful sources that did not stop the build
  std::string error;            // empty when the build succeeded
};

BuiltBank buildBank(const std::string &contentDir);
// Writes "moai.viv" and "aiseqs.tbi" into the folder; false on failure.
bool writeBank(const BuiltBank &bank, const std::string &outDir, std::string *error);

} // namespace animbuild
