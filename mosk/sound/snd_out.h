// Sound output and the mixer thread. The output is one looping buffer of
// 400 ms; each pass reads the buffer's write cursor, mixes from the write
// position up to an adaptive lead ahead of that cursor and writes it in.
// The sample clock drives the library tick: the span is cut so that the
// tick runs 100 times per second of output, at frame counts following
// tick x rate / 100 in steps of 16 frames. Frames go out left first
// (speaker 1 is the left one, speaker 0 the right).
#pragma once
#include <cstdint>

#include "mosk/sound/snd.h"

int SND_probedefaults();
void SND_checksettings(SndSettings *s);
int SND_probedevice(int *hw3d, int *reverb, int *voicemanager);
int SND_openmixer();
void SND_closemixer();
int SND_startoutput();
void SND_stopoutput();
int SND_openoutput();
int SND_closeoutput();
void SND_servicebuffer();
void SND_mixspan(int16_t *dest, int frames);
void SND_adjustlead();
int SND_getlatency();
void SND_lock();
void SND_unlock();
void SND_initlock();
void SND_deletelock();

// The output's state, for tests and tools.
struct SndOutState {
  int frames;     // buffer frames
  int lead, maxlead;
  int writecursor, prevcursor, writepos;
  int64_t written, played;
  int passes, minheadroom, stalls;
  int ticks, untiltick;
  int64_t tickframes;
  bool emulated;
};
const SndOutState *SND_outstate();
struct HostAudio;
HostAudio *SND_outdevice();
// Output kind and WAV path chosen with SND_setoutputdevice.
int SND_outkind();
const char *SND_outwav();
