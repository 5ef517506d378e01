// The sound library: start-up inside one block of memory the caller hands
// over, the settings record, the library lock, the per-tick and per-update
// registries, bank attach and detach, voices from a voice-parameter record,
// voice volumes and fades, the effect bus and the library tick.
//
// Calls return 0 or a handle on success and a negative code on failure.
// Volumes and pans are 0..127 (pan 64 centre, bend 64 none); pitch and time
// ratios are 4096 = 1.0.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mosk/sound/snd_mem.h"

enum : int {
  SND_ERR_REFUSED = -1,
  SND_ERR_BADHANDLE = -8,
  SND_ERR_NOSLOT = -9,
  SND_ERR_NOTSTARTED = -10,
  SND_ERR_FULL = -13,
  SND_ERR_STATE = -16,
  SND_ERR_BUSY = -18,
};

// The settable part of the settings.
struct SndSettable {
  uint16_t bankslots;
  uint16_t rate;
  uint8_t pause;      // mixer thread pause between passes, ms
  uint8_t channels;   // output speakers
  uint8_t voices;     // 0: the settings were never read
  uint8_t vectors;    // vector routines allowed
  uint8_t reverb;     // the card's environmental reverb on
  uint8_t listener;   // hardware 3D listener on
  uint8_t speakerbufs; // one mono 3D buffer per speaker
  uint8_t quality;    // 50 or more: cubic resampling
  uint16_t speakerangle[4][4];
  uint16_t bufferangle[4][4];
};

struct SndSettings {
  // Probe fields: what the output device offers.
  uint16_t minrate, maxrate;
  uint8_t minchannels, maxchannels, maxvoices;
  uint8_t hw3d, reverbsupported, vmsupported;
  SndSettable set;
  int (*busytest)();  // while non-zero the stream players skip their update
  void (*routine)();
  SndSettable saved;
  uint8_t started;
};

struct SndVoiceParams {
  int32_t sample;     // sample or program number within the bank
  uint8_t bank;       // bank slot
  uint8_t key;        // 60 = the sample's root pitch
  uint8_t velocity;
  uint8_t pan;
  uint8_t volume;
  uint8_t bend;
  uint8_t send;       // effect send level
  uint8_t anglesgiven; // use azimuth and elevation instead of the pan
  uint16_t pitch;     // 4096 = 1.0
  uint16_t stretch;   // output length / input length, 4096 = 1.0
  uint16_t tempo;     // of a sequence
  uint16_t lowpass;   // Hz; 65535 leaves the sound unfiltered
  uint16_t highpass;  // Hz; 0 none
  uint16_t azimuth;
  int16_t elevation;
};

// Where the output goes: the SDL device (default), the virtual device or the
// clocked WAV sink (see host/host_audio.h). Set while the library is stopped.
void SND_setoutputdevice(int kind, const char *wavpath);

// Start-up and settings.
int SND_getsettings(SndSettings *out);
int SND_setsettings(const SndSettings *in);
int SND_init(void *block, size_t size);
int SND_shutdown();
int SND_startupdate();
bool SND_started();

// Lock.
void SND_enter();
void SND_leave();

// Registries.
int SND_addupdate(void (*fn)());
// Runs the update callbacks now (the clocked sink, before each pass).
void SND_runupdates();
int SND_removeupdate(void (*fn)());
int SND_addtickcallback(void (*fn)());
int SND_removetickcallback(void (*fn)());

// Effect bus.
int SND_setfxbus(int bus, int level, int type, const void *custom, int extra);
int SND_setfxlevel(int bus, int level);
int SND_fxlevel(int bus);
int SND_fxtype(int bus);

// Banks. The bank's size is checked: a bad bank is refused with -8 and
// nothing of it is prepared.
int SND_bankattach(int *slot, void *bank, size_t size);
int SND_bankdetach(int slot);

// Voices.
int SND_initvoiceparams(SndVoiceParams *p);
int SND_playsample(int bank, int sample, SndVoiceParams *p);
int SND_playvoice(SndVoiceParams *p);
int SND_playnote(SndVoiceParams *p);
int SND_voicesetvolume(int handle, int volume);
int SND_voicefadevolume(int handle, int ticks, int volume);

// Runs one library tick (the default tick routine).
void SND_tick();
// The library's tick count since start-up.
uint32_t SND_tickcount();
// The clocked sink: frames of game time have passed; runs the mix passes on
// the caller's thread under the library lock (735 frames a 30 Hz game tick
// at 22,050 Hz). Returns the frames reported so far, or -10.
int64_t SND_clockoutput(int frames);

// Library state shared by the library's own modules.
struct SndBankSlot {
  uint8_t *data;   // null: free
  uint8_t *base;   // data base of the bank
  size_t size;
  uint16_t field;
  uint8_t owns;
};
SndSettings *SND_settings();
SndBankSlot *SND_bankslot(int slot);
int SND_bankslots();
int SND_mastervolume();
uint16_t SND_layoutangle(int channels, int channel);
void SND_setreleasehook(int (*fn)(int));
// Close hooks, run at shutdown in this order.
enum { SND_CLOSE_AMBIENCE = 0, SND_CLOSE_STREAMS = 1, SND_CLOSE_SEQUENCER = 2 };
void SND_setclosehook(int which, void (*fn)());
void SND_settickroutine(void (*fn)());
void (*SND_tickroutine())();
