// Recording hooks: every hook of both tables writes one line of what a match
// would say or sound to a log (matchsim --audio-log), with the words of each
// spoken cue. Without the game's sound loaded they answer for it (every
// line queued); with it they pass every call on to the game's hooks.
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
// The recording hooks; when the match's sound is loaded each call is also
// passed on to the hooks in force before (the game's), whose answers count.
void AudioRecord_installHooks();
// One line of what the game audio did (a chant loaded, the crowd ducked),
// written only while recording.
void AudioRecord_note(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Lines written, cues spoken without words (should stay 0).
long AudioRecord_lineCount();
long AudioRecord_unworded();
// The spoken cues, in order (tests).
const std::vector<int> &AudioRecord_spokenCues();
