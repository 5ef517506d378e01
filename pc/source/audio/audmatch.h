// The match audio engine's set-up and take-down at every match, sound or
// not: host hooks over the heap and the game data, the hook tables
// (recording hooks when a recorder is open, else the silent defaults),
// AUDIOCMN_init and AUDIOCMN_start. Stand-in for the game audio's match
// loader until the game audio exists; that loader adds only the sound.
#pragma once
#include <cstdint>
#include <span>

void AudioMatch_open();
void AudioMatch_close();
// The host load hook's copy: at most the tuning block's size, the rest of
// the block untouched. The bytes copied.
int32_t AudioMatch_copyParams(std::span<const uint8_t> file, uint8_t *block, int32_t blockSize);
// Heap blocks handed out and not yet returned (tests).
int AudioMatch_blocksHeld();
