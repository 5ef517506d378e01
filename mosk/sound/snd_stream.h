// Stream players: sound that arrives as tagged chunks through a chunk
// stream. "SCHl" describes the format of the item that follows, "SCCl"
// gives its block count, "SCDl" chunks carry blocks of samples and "SCEl"
// ends the item. A player hands every channel's blocks to a ring that the
// mixer's streamed sources read; a block's chunk goes back to the stream
// once the mixer has passed it. Up to 16 players and 16 rings exist.
//
// Chunks from outside are checked before use: a header whose tag list runs
// past its chunk, a channel count outside 1..4, a data block whose sample
// count needs more bytes than its chunk holds, or an offset table pointing
// outside it, ends that item with a message naming its source; the player
// stays silent for it and plays on with the next.
#pragma once
#include <cstdint>

#include "mosk/cmn/stream.h"
#include "mosk/sound/snd.h"
#include "mosk/sound/snd_mix.h"

constexpr uint32_t SND_TAG_SCHL = STREAM_tag("SCHl");
constexpr uint32_t SND_TAG_SCCL = STREAM_tag("SCCl");
constexpr uint32_t SND_TAG_SCDL = STREAM_tag("SCDl");
constexpr uint32_t SND_TAG_SCEL = STREAM_tag("SCEl");

// Stream format word: rate, channels, codec (0/8 16-bit, 2/9 8-bit, 3/10
// ADPCM, 4 speech).
struct SndStreamFormat {
  uint16_t rate;
  uint8_t channels;
  uint8_t codec;
  bool operator==(const SndStreamFormat &) const = default;
};

struct SndStreamPlay {
  int16_t cents;
  uint8_t level, pan, send;
  int8_t bendrange;
  uint8_t layout;
  int16_t panoffset[4];
  uint8_t *stretch[4]; // owned, library memory
  int32_t stretchlen[4];
};

struct SndStreamStatus {
  int state; // 0 queued, no block yet; 1 behind another item; 2 sounding; 3 not queued
  int32_t position, remaining, ahead; // ms
};

// Bytes per second of a format (0 for a codec without a factor).
int32_t SND_formatbytes(const SndStreamFormat &f);

// Parses a header chunk's payload into format and play record; false when
// its tag list runs past the payload or a value is out of range (reason in
// SND_streamerror). Stretch data is not copied.
bool SND_parsestreamheader(const uint8_t *payload, uint32_t size, SndStreamFormat *f, SndStreamPlay *p,
                           int32_t *count);
// Lays out a data chunk's channels for a format: the block's sample count
// and every channel's data (stereo split in place for layout 0). False when
// the block does not fit its payload.
bool SND_parsestreamdata(uint8_t *payload, uint32_t size, const SndStreamFormat &f, int layout, int32_t *count,
                         uint8_t *chan[4]);
const char *SND_streamerror();

int32_t SND_streamworksize(int maxitems, int blocks);
int32_t SND_streambuffersize(int maxitems, int blocks, int32_t streamring);

int SND_streamopen(const SndVoiceParams *p, int maxitems, int blocks, void *buffer, int32_t size);
int SND_streamopenonstream(StreamHandle tap, const SndVoiceParams *p, int maxitems, int blocks, void *buffer,
                           int32_t size);
int SND_streamclose(int player);
int SND_streamstop(int player);
int32_t SND_streamqueuefile(int player, int delayms, const char *path, int32_t offset);
int32_t SND_streamqueueaddr(int player, int delayms, const void *address, int32_t offset);
int32_t SND_streamqueuemem(int player, int delayms, uint32_t request);
int32_t SND_streamrequeuefile(int player, int delayms, const char *path, int32_t offset);
int32_t SND_streamrequeueaddr(int player, int delayms, const void *address, int32_t offset);
int SND_streamstatus(int32_t item, SndStreamStatus *out);
int SND_streamvolume(int player, int volume);
int SND_streamfade(int player, int ms, int volume);
int SND_streamsetgreedy(int player, int32_t level);
// The players' update (one of the library's update callbacks).
void SND_streampump();
// The player's stream (its tap), state (0/1/2) and queued items, for tests.
StreamHandle SND_streamhandle(int player);
int SND_streamstate(int player);
int SND_streamitems(int player);
// Stream players whose own stream has a read in flight.
int SND_streamsreading();
// Waits, at most ms milliseconds, till no player's read is in flight.
void SND_streamsettle(int ms);
int SND_streamvoicehandle(int player);
// Voice (re)starts of a player's ring since it opened.
int SND_streamstarts(int player);

// Ring access of the mixer's streamed sources.
const uint8_t *SND_ringread(int ring, int channel, int *samples);
void SND_ringconsumed(int ring, int channel, int samples);
// One past the last byte of the block a channel read last (its chunk's end).
const uint8_t *SND_ringblockend(int ring, int channel);
int64_t SND_ringbuffered(int ring);
// The ring and channel a mixer voice reads (-1 none).
int SND_voicering(int voice, int *channel);

// Streamed source constructors (mixer rows 0, 5 and 10, column 2).
SndStage *SND_pcmstream(const void *params);
SndStage *SND_pcm16stream(const void *params);
SndStage *SND_adpcmstream(const void *params);
