// The ambience player: a living background noise of up to eight looping
// layers of one bank. An intensity 0..511 picks each layer's volume and
// bend from its curves; it blends a level the game sets (approached at 4 a
// tick) with a swell the player moves by itself between a low and a high
// band, which events push upwards. One ambience exists at a time.
//
// The description (SndAmbience below, a file used in place, little-endian)
// must stay in memory while the ambience is set up. Its curve offsets count
// from their own fields; they stay offsets in the file (the player keeps
// the addresses), and each used layer's curves must lie inside the file.
#pragma once
#include <cstddef>
#include <cstdint>

// Offsets of the description's fields.
enum : int {
  SND_AMB_RELOCATED = 5, SND_AMB_PLAYEVENT = 6, SND_AMB_SHARE = 7, SND_AMB_LOW = 8, SND_AMB_LOWRANGE = 10,
  SND_AMB_FALL = 12, SND_AMB_FALLRANGE = 16, SND_AMB_HIGH = 20, SND_AMB_HIGHRANGE = 22, SND_AMB_RISE = 24,
  SND_AMB_RISERANGE = 28, SND_AMB_LAYERS = 32, SND_AMB_EVENTS = 40, SND_AMB_VOLCURVES = 296,
  SND_AMB_BENDCURVES = 328, SND_AMB_HEADER = 360, SND_AMB_CURVE = 512,
};

// One of the 16 events (16 bytes at SND_AMB_EVENTS + 16 * n).
struct SndAmbEvent {
  uint8_t valid;
  int8_t oneshot;   // sample started once; negative none
  int16_t rise;     // rise amount
  int16_t peak;
  int32_t risestep; // 16.16 a tick
  int32_t decay;    // the decay takes (decay * 33) >> 16 ticks, at least 1
};

enum { SND_AMB_CLOSED = 0, SND_AMB_SETUP = 1, SND_AMB_RUNNING = 2, SND_AMB_SILENCED = 3, SND_AMB_FADING = 4 };

// Checks a description of size bytes: 0, or -1 with a reason.
int SND_ambcheck(const void *desc, size_t size, const char **reason);

// Returns 0, -10, -8 for a description SND_ambcheck refuses, -16 while an
// ambience runs.
int SND_ambsetup(int bank, void *desc, size_t size);
int SND_ambplay(int volume);
int SND_ambevent(int event);
int SND_ambsetlevel(int level);
int SND_ambsetvolume(int volume);
int SND_ambfadeout(int ticks);
int SND_ambfadein(int ticks);
int SND_ambstop();
int SND_ambclose();

// State for tests and the match audio log.
struct SndAmbState {
  int state;
  int volume;     // V >> 16
  int level;      // M, following the requested level
  int swell;      // P >> 16
  int swellstate; // 0 event rise, 1 fall after an event, 2 rise, 3 fall
  int intensity;
  int layers;
  int32_t voice[8];
};
SndAmbState SND_ambstate();
