// matchsim --audio-log FILE: the match audio engine runs with recording
// hooks that write every line spoken and every sound played to FILE, with
// the words of each cue from the game data's cue list.
#pragma once
#include <string>
#include <vector>

// matchsim --wav FILE: the game audio runs (its match sound loaded from the
// game data) into the clocked sink, which writes the match's mix to FILE on
// the game's time. Without it nothing is mixed.
//
// True when a is one of the options (ok false for a missing file name).
bool AudioLog_option(const char *a, const char *v, bool *ok);
// After the game data is entered: loads the cue words and opens the log.
bool AudioLog_begin();
// With --wav, after the timer starts: the clocked output and the game audio.
bool AudioLog_startSound();
// With --wav, after the match: the audio shut down and the WAV closed.
void AudioLog_stopSound();
// The top ratings (always) and the log's totals in the report; closes the
// log.
void AudioLog_report(std::vector<std::string> *lines);
