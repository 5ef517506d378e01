// Voices: allocation with a stealing rule, handles that stay valid only
// while their voice lives, linked voices for the extra channels of a
// multichannel sample, groups of the voices of one layered note, notes from
// an instrument's zones, and each voice's level, pan and pitch from its
// controllers, passed on to the software mixer or to a hardware voice.
#pragma once
#include <cstdint>

#include "mosk/sound/snd.h"

struct SndVoice {
  int32_t handle; // generation bits + index (low 6 bits); -1 in a linked channel voice
  uint8_t linked[3];
  int16_t sample;
  uint8_t bank;
  uint8_t state; // 0 free, 1 sounding, 2 finished master of a layered group
  int32_t priority;
  uint32_t stamp;
  int32_t volume; // 16.16
  int32_t fadetarget, fadestep;
  int32_t envstep, envlevel;
  int32_t segticks;
  int8_t vellevel;
  uint8_t level;
  uint8_t basepan;
  uint8_t bend;
  uint8_t segcount, segment;
  int8_t releaseseg;
  uint8_t spread;
  uint8_t send, sendlevel;
  uint8_t groupmaster, group;
  uint8_t tremlen, viblen, tremphase, vibphase;
  uint8_t master;
  uint8_t panctl;
  uint16_t stretch;
  const uint8_t *envelope; // {ticks, level} little-endian pairs
  const uint8_t *levelcurve, *bendcurve, *tremolo, *vibrato;
  int16_t vibdepth;
  int16_t bendrange;
  int16_t cents;
  uint16_t ratio;
  uint16_t baseratio;
  uint16_t stepratio;
};

struct SndChannelLink {
  float level;
  float pangains[4];
  uint16_t rate;
  uint16_t angle;
  uint8_t linked[4];
  uint8_t channels;
  uint8_t kind; // 3 hardware voice
  uint8_t master;
};

// The voice table and the channel-link table (allocated with the output).
int SND_voicetableinit(int voices);
void SND_voicetablefree();
int SND_linkinit();
void SND_linkfree();
SndVoice *SND_voice(int index);
SndChannelLink *SND_link(int index);
int SND_voicecount();

int SND_voiceindex(int handle);
int SND_groupnext(int index, int *position);
int SND_voicealloc(int count, int priority, int *handle);
void SND_voicefree(int index);
void SND_voicestopindex(int index);
int SND_voicehalt(int handle);
int SND_voicerelease(int handle);
int SND_voicesetpan(int handle, int pan);
int SND_voicesetangle(int handle, int azimuth, int elevation);
int SND_voicesetbend(int handle, int bend);
int SND_voicesetsend(int handle, int bus, int level);
void SND_stopallvoices();
int SND_noteon(uint8_t *base, uint8_t *entry, const uint8_t *end, const SndVoiceParams *p);
// The mixer's voice-end callback.
void SND_voiceended(int voice);

void SND_updatelevel(int index);
void SND_updatepitch(int index);
void SND_applylevel(int index, int level);
void SND_applystep(int index, int ratio);
void SND_applysend(int index, int bus, int level);
void SND_applypan(int index, uint16_t angle, int16_t elevation);

int SND_centstoratio(int cents);
int SND_randomrange(int range);
uint32_t SND_random();
void SND_randomseed();
void SND_pangains(uint16_t angle, uint8_t gains[4]);
void SND_buildpantable();
int SND_lfovalue(int phase16);
uint16_t SND_panangle(int pan);
int SND_newgroupid();
int SND_masterof(int voice);
int SND_channelof(int voice);

// The per-tick step of every sounding voice (envelope, fade, modulation).
void SND_voicetick();
// The voice and its fade, for the library's volume calls.
int SND_voicewalk(int handle, int *out, int max);
