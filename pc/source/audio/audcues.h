// The words of the commentary cues: one cue a line,
// `number<TAB>kind<TAB>variant|variant|variant` (UTF-8; kind 0, or 5 when
// both team names follow the line; one to three variants; '#' starts a
// comment line). Read by the data builder, which refuses a bad file naming
// its line, and by the recording hooks.
#pragma once
#include <string>
#include <vector>

struct AudioCueText {
  int kind = 0;
  std::vector<std::string> variants;  // empty: the cue has no words
};

struct AudioCueTable {
  std::vector<AudioCueText> cues;  // 1,277, by cue
};

// False with "<name>:<line>: <reason>" in *error for a bad line.
bool AudioCues_parse(const std::string &text, const std::string &name, AudioCueTable *table, std::string *error);
// The table as text again (the builder's output; parse gives it back).
std::string AudioCues_write(const AudioCueTable &table);
