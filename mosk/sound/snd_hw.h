// Hardware 3D voices and the card's reverb. A card with hardware 3D buffers
// can play chosen mono samples without the software mixer: at bank
// preparation such a sample is converted to 16-bit PCM into a static buffer
// on the card (a hardware sample); a note on it plays that buffer, or a
// duplicate of it, positioned in 3D (a hardware voice). The card's
// environmental reverb and its voice manager are driven through property
// sets. All of it is active only while the settings' listener flag is on.
//
// The card is reached through a table of operations. The system's own card
// answers the probe with no 3D buffers and no property sets, so the listener
// and speaker-buffer modes stay off; tests install a fake card.
#pragma once
#include <cstdint>

struct SndCard {
  // Probe: hardware 3D buffers, reverb and voice-manager property sets.
  int (*probe)(int *hw3d, int *reverb, int *voicemanager);
  int (*free3dbuffers)();
  // Buffers: ids > 0; 0 failure.
  int (*create)(int rate, int frames, bool hardware3d);
  int (*duplicate)(int id);
  void (*release)(int id);
  int16_t *(*lock)(int id, int *frames);
  bool (*unlock)(int id);
  bool (*play)(int id, bool loop);
  void (*stop)(int id);
  bool (*playing)(int id);
  bool (*setvolume)(int id, int hundredths_db);
  bool (*setfrequency)(int id, int hz);
  bool (*setposition)(int id, float x, float y, float z);
  bool (*setcurrentposition)(int id, int frame);
  bool (*setreverbmix)(int id, float mix);
  // Listener property sets: 0 the voice manager, 1 the listener reverb.
  // query: bit 0 get, bit 1 set supported.
  int (*query)(int set, int prop);
  bool (*get)(int set, int prop, float *value);
  bool (*set)(int set, int prop, float value);
};

// The card in use (the system's own by default); null restores it.
void SND_setcard(const SndCard *card);
const SndCard *SND_card();

void SND_listeneropen(bool probereverb);
void SND_listenerclose();
int SND_setvoicemanager(int mode, int *old);
bool SND_reverbusable();
bool SND_voicemanagerusable();
int SND_setenvironment(int type, int decay, int damping);
int SND_environmentof(int type, float *volume);

int SND_hwsamplemake(int codec, int rate, int count, int loopstart, int loopend, const uint8_t *data);
int SND_hwsamplefree(int number);
int SND_hwsamplebuffer(int number);

struct SndHwStart {
  int sample, voice;
  bool loop;
  int frequency, level, send;
  uint16_t azimuth;
  int16_t elevation;
};
int SND_hwvoicestart(const SndHwStart *p);
void SND_hwvoicestop(int voice);
void SND_hwvoiceend(int voice);
int SND_hwvoicebuffer(int voice);
int SND_hwsetlevel(int voice, int level);
int SND_hwsetsend(int voice, int send);
int SND_hwsetangle(int voice, uint16_t azimuth, int16_t elevation);
int SND_hwsetfrequency(int voice, int hz);
void SND_hwpoll();
// The attenuation of level 0..127 in hundredths of a decibel.
int SND_hwvolume(int level);
// The unit vector of a direction (0 ahead, +x right, +y up, +z forward).
void SND_direction(uint16_t azimuth, int16_t elevation, float *x, float *y, float *z);
// The voice layer's end of a hardware voice (installed by the voices).
void SND_sethwvoiceend(void (*fn)(int));
// Decodes count samples of a sample in memory (samples first..last when
// last > 0) into 16-bit integers for a hardware buffer (out format 8).
int SND_hwdecode(const uint8_t *data, int codec, int first, int last, int count, int16_t *out, int outformat);
