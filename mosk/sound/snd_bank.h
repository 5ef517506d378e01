// Tagged lists, sample headers, instrument zones and bank preparation. A
// tag list is read front to back: 0xFC pads, 0xFF ends (the cursor stays on
// it), 0xFD and 0xFE are markers, any other byte is a tag followed by a
// length (0xFF: a 4-byte big-endian length follows) and its data; data of
// up to 4 bytes is also read as a big-endian signed number.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mosk/sound/snd_bankfmt.h"

struct SndTagParser {
  const uint8_t *cur;
  const uint8_t *end; // one past the last byte the list may use
  int tag;
  int32_t value;
  const uint8_t *data;
  uint32_t length;
  bool bad; // the list ran past its end
};

void SND_taginit(SndTagParser *p, const uint8_t *list, const uint8_t *end);
int SND_tagnext(SndTagParser *p);
int32_t SND_readbe(const uint8_t *bytes, int length);

// A sample header read out.
struct SndHeader {
  int layout, bits, channels, compression, rate, count, loopstart, loopend;
  int32_t offset[4];
  int playback;
  uint8_t *playbackbyte; // the 0x92 value's byte
  uint8_t *hwfield;      // the 0x93 4-byte field
  int32_t stretch[4];    // offsets of time-stretch data, 0 none
  int32_t panoffset[4];
  int codec;    // the header's codec (Part numbering)
  int mixcodec; // the mixer's code: 8 16-bit, 9 8-bit, 10 ADPCM, 4, 64
};
// Reads a header up to its 0xFE (or the list's end); returns the cursor after.
const uint8_t *SND_readheader(const uint8_t *p, const uint8_t *end, SndHeader *h);
int SND_headerchannels(const uint8_t *header, const uint8_t *end);
int SND_codecof(int compression, int bits);

// Bank access.
const uint8_t *SND_banktable(const uint8_t *bank);
int SND_bankcount(const uint8_t *bank);
uint8_t *SND_bankentry(uint8_t *bank, int index);

// Checks a whole bank of size bytes before anything reads it: the entry
// table, every tag list ending inside the bank, every zone's tables, sample
// data and time-stretch data inside it, channels 1-4, loops inside their
// samples, ADPCM filters up to 3, entries with their list at byte 4.
// Returns 0, or -8 with the reason in SND_bankerror().
int SND_bankcheck(const uint8_t *bank, size_t size);
const char *SND_bankerror();

int SND_preparebank(uint8_t *bank, uint8_t *base, size_t size);
void SND_releaseentry(uint8_t *entry, uint8_t *base, const uint8_t *end);
void SND_splitstereo(uint8_t *data, int samples, int codec);

// A zone record: 38 values and their data addresses.
struct SndZone {
  int32_t value[38];
  const uint8_t *addr[38];
  bool set[38];
};
void SND_zonedefaults(SndZone *z);
// Walks an instrument's zones for a key and velocity: fn runs for each zone
// that sounds, with the header its 0xFD marked; detune runs when tag 36 is
// read. Returns fn's first negative result, else 0.
int SND_zonewalk(const uint8_t *list, const uint8_t *end, int key, int velocity,
                 int (*fn)(const SndZone *z, const uint8_t *header, void *ctx), void (*detune)(int range, void *ctx),
                 void *ctx);

// Bank-table operations.
int SND_freebankslot();
int SND_checkbankslot(int slot);
int SND_releasebankentry(int slot, int entry);
