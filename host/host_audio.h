// The sound output buffer: a looping ring of 16-bit frames with a write
// cursor, a status, lock and unlock of a region, play and restore, in three
// forms:
//  - the SDL device: an SDL2 audio callback plays the ring (signed 16-bit in
//    the machine's order, no format changes allowed, so SDL converts);
//  - the virtual device: its cursor moves only when the caller moves it
//    (HOST_audiomove), so tests control time exactly;
//  - the clocked sink: the caller reports game time (HOST_audioadvance) and
//    the cursor moves by that many frames; every unlocked region is appended
//    to a WAV file in the order it was written, so a run writes the same
//    bytes each time.
#pragma once
#include <cstdint>

struct HostAudio;

enum HostAudioKind { HOST_AUDIO_SDL = 0, HOST_AUDIO_VIRTUAL = 1, HOST_AUDIO_CLOCKED = 2 };

// Status bits.
constexpr uint32_t HOST_AUDIO_PLAYING = 1;
constexpr uint32_t HOST_AUDIO_LOST = 2;

// Opens an output of frames frames (a multiple of 16) at rate Hz with the
// given channels. wav: the clocked sink's file (null: nothing is written);
// latency: frames the clocked sink's cursor trails the reported time by, as a
// device that holds that much sound queued.
// Returns null with *err = -10 when no audio driver exists, -18 when the
// device is busy, -1 for any other failure.
HostAudio *HOST_audioopen(HostAudioKind kind, int rate, int channels, int frames, const char *wav,
                          int latency, int *err);
void HOST_audioclose(HostAudio *a);
HostAudioKind HOST_audiokind(const HostAudio *a);

uint32_t HOST_audiostatus(HostAudio *a);
// Starts (or keeps) looping play; false on failure.
bool HOST_audioplay(HostAudio *a);
// Restores a lost buffer (its contents are cleared); counts restores.
bool HOST_audiorestore(HostAudio *a);
int HOST_audiorestores(const HostAudio *a);
// The write cursor in bytes: the first byte that is safe to write.
uint32_t HOST_audiowritecursor(HostAudio *a);
// Locks len bytes from offset (wrapping): one or two pieces.
bool HOST_audiolock(HostAudio *a, uint32_t offset, uint32_t len, void **p1, uint32_t *n1, void **p2,
                    uint32_t *n2);
void HOST_audiounlock(HostAudio *a, void *p1, uint32_t n1, void *p2, uint32_t n2);

// Virtual device: move the cursor by frames (wrapping), mark the buffer lost.
void HOST_audiomove(HostAudio *a, int frames);
void HOST_audiosetlost(HostAudio *a);
// The bytes of the ring (virtual device and clocked sink) for measurement.
const uint8_t *HOST_audioring(const HostAudio *a);

// Clocked sink: frames of game time have passed.
void HOST_audioadvance(HostAudio *a, int frames);
// Frames appended to the WAV so far.
int64_t HOST_audiowavframes(const HostAudio *a);
