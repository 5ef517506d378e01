// matchsim --audio-log FILE: the match audio engine runs with recording
// hooks that write every line spoken and every sound played to FILE, with
// the words of each cue from the game data's cue list.
#pragma once
#include <string>
#include <vector>

// True when a is the option (ok false for a missing file name).
bool AudioLog_option(const char *a, const char *v, bool *ok);
// After the game data is entered: loads the cue words and opens the log.
bool AudioLog_begin();
// The top ratings (always) and the log's totals in the report; closes the
// log.
void AudioLog_report(std::vector<std::string> *lines);
