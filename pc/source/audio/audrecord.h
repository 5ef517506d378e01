// Recording hooks: every hook of both tables writes one line of what a match
// would say or sound to a log (matchsim --audio-log), with the words of each
// spoken cue. Stand-in for the game audio's hooks until the game audio
// exists.
#pragma once
#include "pc/source/audio/audcues.h"

#include <cstdio>
#include <string>
#include <vector>

// Starts recording into out with the cue words; the hooks go in at the next
// match set-up.
void AudioRecord_begin(std::FILE *out, const AudioCueTable &words);
// Recording into a list of lines instead (tests).
void AudioRecord_beginLines(std::vector<std::string> *lines, const AudioCueTable &words);
void AudioRecord_end();
bool AudioRecord_active();
void AudioRecord_installHooks();
// Lines written, cues spoken without words (should stay 0).
long AudioRecord_lineCount();
long AudioRecord_unworded();
// The spoken cues, in order (tests).
const std::vector<int> &AudioRecord_spokenCues();
