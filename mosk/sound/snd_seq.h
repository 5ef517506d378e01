// The sequencer: up to 16 note sequences at once on the instruments of an
// attached bank, with up to 24 sounding notes among them. A sequence is a
// compact event list (note on and off, controllers, program change, pitch
// bend, end of track), each event followed by a one-byte delay in clock
// steps; the clock runs once a library tick (100 Hz) scaled by the tempo.
//
// The event data is read where the caller keeps it and must stay in place
// until the sequence has stopped. Reads never go past the size given: an
// event cut by the end of the data counts as the end of the track.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mosk/sound/snd.h"

struct SndSequence {
  int32_t ticks;        // library ticks since the start
  int32_t clock;        // clock steps processed
  const uint8_t *position;
  const uint8_t *loopstart;
  const uint8_t *end;   // one past the last byte of the data
  int32_t handle;       // generation | slot; -1 when free
  int32_t level;        // 16.16, 0..127
  int32_t fadestep;     // 16.16 a tick; 0 = no fade
  int32_t fadetarget;
  uint16_t pan;         // 16-bit angle
  uint8_t loopcounter;  // 255 = not loaded
  int32_t delay;        // clock steps before the next event
  uint8_t state;        // 0 never used, 2 stopped, 3 running, 5 paused
  uint8_t bank;
  int8_t drumbank;      // bank slot for channel 9; negative = none
  uint8_t bend;         // 64 = none
  uint16_t tempo;       // percent
  uint8_t anglesgiven;
  uint32_t channels[16]; // pan offset 0..10, volume 11..17, bend 18..24, program 25..31
};

struct SndNote {
  int32_t voice;  // -1 free
  uint8_t slot;
  uint8_t channel;
  uint8_t key;
  uint8_t velocity; // 255 once released
};

enum { SND_SEQ_STOPPED = 2, SND_SEQ_RUNNING = 3, SND_SEQ_PAUSED = 5, SND_SEQ_FADING = 6 };

int SND_seqinit();
int SND_seqshutdown();
// Starts a sequence; returns its handle, -9 when 16 run, -10, or -8 for data
// without a single event.
int SND_seqplay(const SndVoiceParams *p, const void *data, size_t size, int bank, int drumbank);
int SND_seqstop(int handle);
int SND_seqstopall();
int SND_seqfade(int handle, int ticks, int level);
int SND_seqlevel(int handle);
int SND_seqstate(int handle);
int SND_seqpause(int handle);
int SND_seqresume(int handle);

// Checks a sequence file before it is played: its events lie inside the data
// and it ends with an end of track. Returns 0, or -1 with a reason.
int SND_seqcheck(const void *data, size_t size, const char **reason);

// For tests and tools.
const SndSequence *SND_seqslot(int slot);
const SndNote *SND_seqnote(int index);
