// Music: the game's tracks as streams on one player of the sound request
// manager, from the index data\audio\music\music.inf (a little-endian u16
// count, then 8-character names), in a shuffled order, queued again when the
// list runs out, faded out on demand; or one file (the credits music)
// repeated on its own. Every call does nothing while music is off.
#pragma once
#include <cstdint>

void Music_init();
void Music_shutdown();
void Music_play(int volume);
void Music_playFile(const char *path, int volume, int single);
void Music_stop();
void Music_fadeOut(int ms);
int Music_isActive();
void Music_setVolume(int volume);
// The stored volume applied again (the music category changed).
void Music_applyVolume();
void Music_playCredits();
void Music_restart();
void Music_update();

// Checks an index of size bytes: its track count (0 when refused, with a
// reason).
int Music_checkIndex(const uint8_t *index, int32_t size, const char **reason);
// The order of the last shuffle: entries queued and their track numbers.
int Music_orderCount();
int Music_orderAt(int i);
int Music_state();
// The shuffle's first track for a count and a random draw.
void Music_shuffle(int count, uint32_t draw);
