// Chunk streams: tagged chunks read from files or memory into a ring buffer
// in the background and handed to consumers ("taps") by tag.
//
// A chunk is {tag: four characters compared as a 32-bit word, size: u32
// little-endian of the whole chunk including these 8 bytes, at most
// 0xFFFFFF} followed by size - 8 data bytes. A user queues requests (a file
// region from an offset, or a block of memory holding chunks), each ending
// at the first chunk whose tag is the request's end tag (or at the end of
// the file or block). The stream reads them one after the other through
// file-system ops chained by callbacks, parses complete chunks, routes each
// through an ordered list of filters to a tap, and stops reading while its
// ring is full. Consumers take chunks with STREAM_get and give them back
// with STREAM_release, which frees ring space and restarts reading; space
// comes back in ring order, so chunks are best released as they were read.
//
// Every record of a stream lives in one block of caller memory: the
// header, the request, filter and tap tables, then the ring up to the end
// of the block. STREAM_overhead gives the bytes taken before the ring; a
// ring must hold at least STREAM_MINRING bytes. Data are read in pieces of
// STREAM_READSIZE bytes straight into the ring, and a chunk cut by the
// ring's end moves to its start, so a chunk is sure to fit only when it is
// at most STREAM_maxchunk(ring size) bytes; one that cannot fit even with
// the whole ring released ends its request with a report.
//
// A stream is named by the handle of one of its taps; the handle of tap 1
// is what STREAM_create returns. Reading, parsing and routing run on the
// file-device worker threads; the other calls come from the user's thread.
#pragma once
#include <cstdint>

struct StreamTap;
using StreamHandle = StreamTap *;

enum {
  // STREAM_state: note that 2 means the ring is full and reading waits for a
  // release, NOT that reading has finished. A stream that has read all its
  // requests is idle (0); STREAM_isendofstream tells a consumer that nothing
  // more will come.
  STREAM_IDLE = 0,
  STREAM_READING = 1,
  STREAM_STALLED = 2,

  // Request states (STREAM_requeststate); 0 also answers an unknown id.
  STREAM_REQ_FREE = 0,
  STREAM_REQ_QUEUED = 1,
  STREAM_REQ_READING = 2,
  STREAM_REQ_DONE = 3,
  STREAM_REQ_CANCELLED = 4,

  // Filter taps that drop matching chunks, silently or with a report.
  STREAM_TAP_DROP = -1,
  STREAM_TAP_ABORT = -2,

  STREAM_MINRING = 0x6000,
  STREAM_MAXCHUNK = 0xFFFFFF,
  STREAM_READSIZE = 8192,
  STREAM_NAMELEN = 260,
};

// Tag of four characters as the stream compares them ("SCHl" ...).
constexpr uint32_t STREAM_tag(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

int32_t STREAM_overhead(int requests, int filters, int taps);
// The largest chunk sure to fit a ring of ringsize bytes.
constexpr int32_t STREAM_maxchunk(int32_t ringsize) { return (ringsize - 2 * STREAM_READSIZE - 24) / 2; }
// requests 2..256, filters 1..16, taps 1..filters; the ring must come to
// at least STREAM_MINRING bytes. NULL (reported) on failure.
StreamHandle STREAM_create(int requests, int filters, int taps, void *memory, int32_t size);
void STREAM_destroy(StreamHandle stream);
// A chunk goes to the tap of the first filter with (tag & mask) == value.
// Filters are numbered 1..filters; the last one must stay the catch-all
// {0, 0}. tap is 1..taps, STREAM_TAP_DROP or STREAM_TAP_ABORT. Only while
// the stream is idle. 1 when set.
int STREAM_setfilter(StreamHandle stream, int number, uint32_t mask, uint32_t value, int tap);
void STREAM_setpriority(StreamHandle stream, int normal, int urgent);
void STREAM_setgreedylevel(StreamHandle stream, int32_t level);
void STREAM_setgreedystate(StreamHandle stream, int on);
StreamHandle STREAM_taphandle(StreamHandle stream, int n);
int STREAM_tapnum(StreamHandle tap);

// Each returns the request id, 0 when no request entry is free. size 0 for
// a memory request: the size is found by walking the chunks up to and
// including the first whose tag is endtag (or up to the first malformed
// chunk).
uint32_t STREAM_queuefile(StreamHandle stream, const char *name, int32_t offset, uint32_t endtag);
uint32_t STREAM_queuemem(StreamHandle stream, const void *memory, int32_t size, uint32_t endtag);
void STREAM_cancelrequest(StreamHandle stream, uint32_t id);
void STREAM_kill(StreamHandle stream);

// The tap's next chunk (its 8-byte header; the size word holds the plain
// size), NULL when none is pending.
uint8_t *STREAM_get(StreamHandle tap);
void STREAM_release(StreamHandle tap, uint8_t *chunk);

int32_t STREAM_gettable(StreamHandle tap);   // bytes pending at the tap
int STREAM_state(StreamHandle stream);       // STREAM_IDLE, _READING, _STALLED
int STREAM_isendofstream(StreamHandle tap);  // idle and nothing pending
int32_t STREAM_buffersize(StreamHandle stream);
int32_t STREAM_bufferusage(StreamHandle stream);
uint32_t STREAM_taprequestid(StreamHandle tap);
int STREAM_requeststate(StreamHandle stream, uint32_t id);
