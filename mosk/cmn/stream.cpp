// Chunk streams: the request list, the ring, parsing and routing, taps.
//
// Every change to a stream's records and ring headers happens under the
// stream's lock, including the reading machinery, which runs on whichever
// thread moves it on: the user's thread when a request is queued or a
// release restarts a stalled stream, a file-device worker when an op
// completes. The lock is re-entrant and the file system never calls back
// with a lock of its own held, so queueing ops under it is safe. An op that
// completes before its callback is installed is called back at once on the
// installing thread; that call only notes the completion and the installer
// goes on, so a long run of reads never nests.
//
// Only the ring bytes of a read in flight are written outside the lock, by
// the device worker, into free ring space that nobody else touches.
#include "mosk/cmn/stream.h"

#include "host/host_time.h"
#include "mosk/cmn/lock.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/synctask.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/sys.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

struct Stream;

struct StreamRequest {
  uint32_t id;
  int32_t state;
  StreamRequest *prev;
  StreamRequest *next;
  int32_t kind;
  char name[STREAM_NAMELEN];
  const uint8_t *memory;
  int32_t size;
  uint32_t endtag;
  uint8_t *start;
};

struct StreamFilter {
  uint32_t mask;
  uint32_t value;
  int32_t tap;
};

struct StreamTap {
  Stream *stream;
  int32_t number;
  int32_t pending;
  uint8_t *first;
};

namespace {

enum : uint32_t {
  STREAM_TAG = 0x4D525453, // "STRM"
  TAG_RELEASED = 0xFFFFFFFE,
  TAG_WRAP = 0xFFFFFFFF,
};

enum { KIND_FILE = 0, KIND_MEMORY = 1 };

// The op a stream waits for.
enum OpKind { OP_NONE, OP_OPEN, OP_CLOSE, OP_READ };

// What the reading machinery does next.
enum Step { STEP_STOP, STEP_STARTNEXT, STEP_OPEN, STEP_FILL, STEP_READDONE };

// What parsing found.
enum Parsed { PARSE_MORE, PARSE_ENDED, PARSE_BAD };

} // namespace

struct Stream {
  uint32_t tag;
  SyncLock *lock;
  StreamRequest *requests;
  int32_t nrequests;
  StreamFilter *filters;
  int32_t nfilters;
  StreamTap *taps;
  int32_t ntaps;
  uint8_t *ring;
  uint8_t *end;
  int32_t state;
  int32_t normal;
  int32_t urgent;
  int32_t greedylevel;
  int32_t greedy;
  int32_t usage;
  uint8_t *freep;
  uint8_t *parse;
  uint8_t *write;
  StreamRequest *oldest;
  StreamRequest *current;
  StreamRequest *newest;
  StreamRequest *freelist;
  char filename[STREAM_NAMELEN];
  int32_t file;
  int32_t position;
  uint32_t op;
  int32_t piece;
  // The op in flight and how its completion was seen.
  int32_t opkind;
  int32_t oppriority;
  bool arming;
  bool inlinedone;
  int32_t opresult;
};

namespace {

static_assert(alignof(StreamRequest) <= alignof(Stream) && alignof(StreamFilter) <= alignof(Stream) &&
              alignof(StreamTap) <= alignof(Stream));

std::atomic<uint32_t> request_sequence{0};

uint32_t rd32(const uint8_t *p) { return MEM_getle(p, 4); }
void wr32(uint8_t *p, uint32_t v) { MEM_putle(p, v, 4); }

class Held {
public:
  explicit Held(SyncLock *lock) : lock_(lock) { LOCK_enter(lock_); }
  ~Held() { LOCK_leave(lock_); }
  Held(const Held &) = delete;
  Held &operator=(const Held &) = delete;

private:
  SyncLock *lock_;
};

// The stream of a tap handle, NULL (reported with the call's name) when the
// handle is not a live stream's.
Stream *stream_of(StreamHandle tap, const char *call)
{
  if (!tap || !tap->stream || tap->stream->tag != STREAM_TAG) {
    SYS_errorhook("%s - invalid stream handle\n", call);
    return nullptr;
  }
  return tap->stream;
}

// Distance of a ring address from the free pointer in reading order.
ptrdiff_t ring_order(const Stream *s, const uint8_t *p)
{
  return p >= s->freep ? p - s->freep : (s->end - s->freep) + (p - s->ring);
}

// True while the byte just before p still holds unreleased ring data.
bool before_is_live(const Stream *s, const uint8_t *p)
{
  if (p == s->ring) // the data before it lie at the ring's end
    return s->freep > s->write;
  const uint8_t *b = p - 1;
  if (s->freep <= s->write)
    return b >= s->freep && b < s->write;
  return b >= s->freep || b < s->write;
}

StreamRequest *find_request(Stream *s, uint32_t id)
{
  uint32_t index = id & 0xFF;
  if (id == 0 || int32_t(index) >= s->nrequests)
    return nullptr;
  StreamRequest *r = &s->requests[index];
  return r->id == id && r->state != STREAM_REQ_FREE ? r : nullptr;
}

void free_request(Stream *s, StreamRequest *r)
{
  if (r->prev)
    r->prev->next = r->next;
  else
    s->oldest = r->next;
  if (r->next)
    r->next->prev = r->prev;
  else
    s->newest = r->prev;
  if (s->current == r)
    s->current = r->prev ? r->prev : r->next;
  r->state = STREAM_REQ_FREE;
  r->id = uint32_t(r - s->requests);
  r->prev = nullptr;
  r->next = s->freelist;
  s->freelist = r;
}

void add_usage(Stream *s, int32_t delta)
{
  bool below = s->usage < s->greedylevel;
  s->usage += delta;
  bool now = s->usage < s->greedylevel;
  if (below && !now)
    s->greedy = 0;
  else if (!below && now) {
    s->greedy = 1;
    if (s->state == STREAM_READING && s->op)
      FILESYS_setpriority(s->op, s->urgent);
  }
}

// The next ring chunk from p (following wrap markers) whose size word
// carries tap number t, searched up to the parse pointer.
uint8_t *next_of_tap(Stream *s, uint8_t *p, int32_t t)
{
  while (p != s->parse) {
    uint32_t tag = rd32(p);
    if (tag == TAG_WRAP) {
      p = s->ring;
      continue;
    }
    uint32_t word = rd32(p + 4);
    if (tag != TAG_RELEASED && int32_t(word >> 24) == t)
      return p;
    p += word & 0xFFFFFF;
  }
  return nullptr;
}

uint8_t *get_locked(Stream *s, StreamTap *tap)
{
  if (tap->pending <= 0 || !tap->first)
    return nullptr;
  uint8_t *chunk = tap->first;
  uint32_t size = rd32(chunk + 4) & 0xFFFFFF;
  wr32(chunk + 4, size);
  tap->pending -= int32_t(size);
  tap->first = nullptr;
  if (tap->pending > 0) {
    tap->first = next_of_tap(s, chunk + size, tap->number);
    if (!tap->first)
      tap->pending = 0; // cannot happen while the ring is consistent
  } else {
    tap->pending = 0;
  }
  return chunk;
}

void release_locked(Stream *s, uint8_t *chunk)
{
  uint32_t size = rd32(chunk + 4) & 0xFFFFFF;
  wr32(chunk, TAG_RELEASED);
  wr32(chunk + 4, size);
  add_usage(s, -int32_t(size));
}

// A request that cannot go on ends here: its data so far stay, the rest
// is dropped when the next request starts.
Step end_request(Stream *s, StreamRequest *r)
{
  if (r->state != STREAM_REQ_CANCELLED)
    r->state = STREAM_REQ_DONE;
  s->oppriority = s->urgent;
  return STEP_STARTNEXT;
}

void on_op(uint32_t op, int status, void *user);

// Installs the completion callback of a queued op. Returns STEP_STOP when
// the callback will come later, else the step after the op's completion.
Step await(Stream *s, uint32_t op, OpKind kind, Step (*done)(Stream *), Step failed)
{
  if (!op)
    return failed;
  s->op = op;
  s->opkind = kind;
  s->arming = true;
  s->inlinedone = false;
  FILESYS_callbackop(op, on_op);
  s->arming = false;
  if (!s->inlinedone)
    return STEP_STOP;
  return done(s);
}

Step open_done(Stream *s);
Step close_done(Stream *s);
Step read_done(Stream *s);

// Takes the result of the op in flight.
int32_t finish_op(Stream *s)
{
  int32_t result = FILESYS_completeop(s->op);
  s->op = 0;
  s->opkind = OP_NONE;
  return result;
}

Step start_next(Stream *s, int priority)
{
  StreamRequest *r = s->current;
  if (r && r->state != STREAM_REQ_QUEUED)
    r = r->next;
  if (!r) {
    s->state = STREAM_IDLE;
    return STEP_STOP;
  }
  s->current = r;
  r->state = STREAM_REQ_READING;
  r->start = s->parse;
  // Bytes read past the last routed chunk of the previous request go.
  s->write = s->parse;
  if (r->kind == KIND_MEMORY) {
    s->position = 0;
    return STEP_FILL;
  }
  s->position = r->size;
  if (s->file && std::strcmp(r->name, s->filename) == 0)
    return STEP_FILL;
  std::strcpy(s->filename, r->name);
  s->oppriority = priority;
  if (s->file) {
    int32_t file = s->file;
    s->file = 0;
    uint32_t op = FILESYS_close(file, priority, s);
    if (!op)
      SYS_errorhook("STREAM - unable to initiate file close\n");
    return await(s, op, OP_CLOSE, close_done, STEP_OPEN);
  }
  return STEP_OPEN;
}

Step open_file(Stream *s)
{
  uint32_t op = FILESYS_open(s->filename, FILESYS_MODE_READ, s->oppriority, s);
  if (!op) {
    SYS_errorhook("STREAM - unable to initiate file open\n");
    s->filename[0] = 0;
    return end_request(s, s->current);
  }
  return await(s, op, OP_OPEN, open_done, STEP_STOP);
}

Step close_done(Stream *s)
{
  finish_op(s);
  return STEP_OPEN;
}

Step open_done(Stream *s)
{
  s->file = finish_op(s);
  StreamRequest *r = s->current;
  if (!s->file) {
    // The request ends here rather than leaving the stream reading for
    // ever; consumers then see the end of the stream.
    SYS_errorhook("STREAM - unable to open file '%s'\n", s->filename);
    s->filename[0] = 0;
    return end_request(s, r);
  }
  if (r->state == STREAM_REQ_CANCELLED) {
    s->oppriority = s->urgent;
    return STEP_STARTNEXT;
  }
  s->oppriority = s->urgent;
  return STEP_FILL;
}

// The free pointer passes released chunks and wrap markers, and requests
// whose data have all been consumed are retired. Reading does this before
// each read; queueing does it too, so whether a request entry is free never
// depends on how far the reader has come since the consumer's last release
// (an idle stream would otherwise keep entries whose chunks are long gone).
void reclaim(Stream *s)
{
  while (s->freep != s->parse) {
    uint32_t tag = rd32(s->freep);
    if (tag == TAG_WRAP) {
      s->freep = s->ring;
      continue;
    }
    if (tag != TAG_RELEASED)
      break;
    s->freep += rd32(s->freep + 4) & 0xFFFFFF;
  }
  while (s->oldest && s->oldest->next && s->oldest->next->state != STREAM_REQ_QUEUED &&
         !before_is_live(s, s->oldest->next->start))
    free_request(s, s->oldest);
}

Step fill(Stream *s, int priority)
{
  StreamRequest *r = s->current;
  if (!r || r->state == STREAM_REQ_CANCELLED) {
    s->oppriority = s->urgent;
    return STEP_STARTNEXT;
  }
  // 1-2. Released space and consumed requests come back.
  reclaim(s);
  bool nothingheld = s->freep == s->parse;
  // 3. Room for the next read, wrapping to the ring start when the end is
  // near; the partial chunk moves with it so that chunks stay contiguous.
  ptrdiff_t room;
  if (s->freep > s->write) {
    room = s->freep - s->write - 1;
  } else {
    room = s->end - s->write - 8;
    if (room < STREAM_READSIZE) {
      ptrdiff_t length = s->write - s->parse;
      if (s->freep - s->ring >= length + 1) {
        std::memmove(s->ring, s->parse, size_t(length));
        wr32(s->parse, TAG_WRAP);
        wr32(s->parse + 4, 8);
        s->parse = s->ring;
        s->write = s->ring + length;
        room = s->freep - s->write - 1;
      }
    }
  }
  // 4. Too little room: wait for releases, unless nothing is held, when the
  // chunk being read can never fit.
  if (room < STREAM_READSIZE) {
    if (nothingheld) {
      SYS_errorhook("STREAM - chunk too large for the stream buffer\n");
      return end_request(s, r);
    }
    s->state = STREAM_STALLED;
    return STEP_STOP;
  }
  // 5. Read.
  if (r->kind == KIND_MEMORY) {
    int32_t n = int32_t(room < r->size - s->position ? room : r->size - s->position);
    if (n > 0) {
      std::memcpy(s->write, r->memory, size_t(n));
      r->memory += n;
    }
    s->piece = n;
    s->opresult = n;
    return STEP_READDONE;
  }
  s->piece = STREAM_READSIZE;
  uint32_t op = FILESYS_read(s->file, s->position, s->write, STREAM_READSIZE, priority, s);
  if (!op) {
    SYS_errorhook("STREAM - unable to initiate file read\n");
    return end_request(s, r);
  }
  return await(s, op, OP_READ, read_done, STEP_STOP);
}

int route(const Stream *s, uint32_t tag)
{
  for (int i = 0; i < s->nfilters; i++)
    if ((tag & s->filters[i].mask) == s->filters[i].value)
      return s->filters[i].tap;
  return STREAM_TAP_ABORT;
}

Parsed parse(Stream *s)
{
  StreamRequest *r = s->current;
  for (;;) {
    if (r->state == STREAM_REQ_CANCELLED)
      return PARSE_MORE;
    ptrdiff_t avail = s->write - s->parse;
    if (avail < 8)
      return PARSE_MORE;
    uint32_t tag = rd32(s->parse);
    uint32_t size = rd32(s->parse + 4);
    // A size below the header would never move on, and the two ring marker
    // tags would be misread as markers: all end the request.
    if (size > STREAM_MAXCHUNK || size < 8 || tag == TAG_WRAP || tag == TAG_RELEASED) {
      const uint8_t *b = s->parse;
      SYS_errorhook("STREAM - invalid chunk (%02x %02x %02x %02x %02x %02x %02x %02x)\n", b[0], b[1], b[2], b[3],
                    b[4], b[5], b[6], b[7]);
      return PARSE_BAD;
    }
    if (ptrdiff_t(size) > avail)
      return PARSE_MORE;
    int t = route(s, tag);
    if (t < 0) {
      if (t == STREAM_TAP_ABORT)
        SYS_errorhook("STREAM - chunk received at abort tap\n");
      wr32(s->parse, TAG_RELEASED);
    } else {
      StreamTap *tap = &s->taps[t - 1];
      wr32(s->parse + 4, size | uint32_t(t) << 24);
      if (tap->pending == 0)
        tap->first = s->parse;
      tap->pending += int32_t(size);
      add_usage(s, int32_t(size));
    }
    s->parse += size;
    if (tag == r->endtag)
      return PARSE_ENDED;
  }
}

Step read_done(Stream *s)
{
  StreamRequest *r = s->current;
  int32_t n;
  bool exhausted;
  if (r->kind == KIND_MEMORY) {
    n = s->piece;
    exhausted = s->position + n >= r->size;
  } else {
    n = finish_op(s);
    if (n < 0 || n > s->piece)
      n = 0;
    exhausted = n < s->piece;
  }
  s->position += n;
  s->write += n;
  Parsed found = parse(s);
  s->oppriority = s->urgent;
  if (r->state == STREAM_REQ_CANCELLED)
    return STEP_STARTNEXT;
  if (found == PARSE_BAD)
    return end_request(s, r);
  if (!exhausted && found != PARSE_ENDED)
    return STEP_FILL;
  r->state = STREAM_REQ_DONE;
  return STEP_STARTNEXT;
}

// Runs the reading machinery from a step until it waits for an op, stalls
// or goes idle. Called with the stream's lock held.
void pump(Stream *s, Step step, int priority)
{
  s->oppriority = priority;
  while (step != STEP_STOP) {
    switch (step) {
    case STEP_STARTNEXT: step = start_next(s, s->oppriority); break;
    case STEP_OPEN: step = open_file(s); break;
    case STEP_FILL: step = fill(s, s->oppriority); break;
    case STEP_READDONE: step = read_done(s); break;
    default: step = STEP_STOP; break;
    }
  }
}

void on_op(uint32_t, int, void *user)
{
  Stream *s = static_cast<Stream *>(user);
  SyncLock *lock = s->lock;
  LOCK_enter(lock);
  if (s->arming) {
    s->inlinedone = true;
  } else {
    Step step = STEP_STOP;
    switch (s->opkind) {
    case OP_OPEN: step = open_done(s); break;
    case OP_CLOSE: step = close_done(s); break;
    case OP_READ: step = read_done(s); break;
    default: break;
    }
    pump(s, step, s->oppriority);
  }
  LOCK_leave(lock);
}

int start_priority(const Stream *s) { return s->greedy ? s->urgent : s->normal; }

// Picks up reading after space came back, when the stream was stalled.
void restart(Stream *s)
{
  if (s->state != STREAM_STALLED)
    return;
  s->state = STREAM_READING;
  pump(s, STEP_FILL, start_priority(s));
}

uint32_t queue_request(Stream *s, int kind, const char *name, const void *memory, int32_t size, uint32_t endtag)
{
  Held held(s->lock);
  reclaim(s);
  StreamRequest *r = s->freelist;
  if (!r)
    return 0;
  s->freelist = r->next;
  uint32_t seq = request_sequence.fetch_add(256) + 256;
  if (seq == 0)
    seq = request_sequence.fetch_add(256) + 256;
  r->id = (seq & ~0xFFu) | uint32_t(r - s->requests);
  r->kind = kind;
  r->name[0] = 0;
  if (name)
    std::memcpy(r->name, name, std::strlen(name) + 1); // the caller has checked it fits
  r->memory = static_cast<const uint8_t *>(memory);
  r->size = size;
  r->endtag = endtag;
  r->start = s->parse;
  r->state = STREAM_REQ_QUEUED;
  r->next = nullptr;
  r->prev = s->newest;
  if (s->newest)
    s->newest->next = r;
  else
    s->oldest = s->current = r;
  s->newest = r;
  uint32_t id = r->id;
  if (s->state == STREAM_IDLE) {
    s->state = STREAM_READING;
    pump(s, STEP_STARTNEXT, kind == KIND_MEMORY ? 0 : start_priority(s));
  }
  return id;
}

// Drops the chunks of tap t in the ring range [from, to).
void drop_range(Stream *s, StreamTap *tap, uint8_t *from, uint8_t *to)
{
  uint8_t *p = from;
  while (p != to && p != s->parse) {
    uint32_t tag = rd32(p);
    if (tag == TAG_WRAP) {
      p = s->ring;
      continue;
    }
    uint32_t word = rd32(p + 4);
    uint32_t size = word & 0xFFFFFF;
    if (tag != TAG_RELEASED && int32_t(word >> 24) == tap->number) {
      tap->pending -= int32_t(size);
      add_usage(s, -int32_t(size));
      wr32(p, TAG_RELEASED);
      wr32(p + 4, size);
    }
    p += size;
  }
  if (tap->pending <= 0) {
    tap->pending = 0;
    tap->first = nullptr;
  }
}

void cancel_locked(Stream *s, StreamRequest *r)
{
  if (r->state == STREAM_REQ_QUEUED) {
    free_request(s, r);
    return;
  }
  if (r->state != STREAM_REQ_READING && r->state != STREAM_REQ_DONE)
    return;
  r->state = STREAM_REQ_CANCELLED;
  uint8_t *from = r == s->oldest ? s->freep : r->start;
  uint8_t *to = r->next && r->next->state != STREAM_REQ_QUEUED ? r->next->start : s->parse;
  ptrdiff_t lo = ring_order(s, from), hi = ring_order(s, to);
  for (int i = 0; i < s->ntaps; i++) {
    StreamTap *tap = &s->taps[i];
    if (tap->pending <= 0 || !tap->first)
      continue;
    ptrdiff_t at = ring_order(s, tap->first);
    if (at < lo) {
      drop_range(s, tap, from, to);
    } else {
      while (tap->pending > 0 && tap->first && ring_order(s, tap->first) >= lo && ring_order(s, tap->first) < hi)
        release_locked(s, get_locked(s, tap));
    }
  }
}

} // namespace

int32_t STREAM_overhead(int requests, int filters, int taps)
{
  // Alignment of the header and of each table in the caller's block, the
  // records, and up to 32 bytes to the ring's 32-byte boundary.
  int64_t bytes = 4 * (int64_t(alignof(Stream)) - 1) + int64_t(sizeof(Stream)) +
                  int64_t(requests) * int64_t(sizeof(StreamRequest)) + int64_t(filters) * int64_t(sizeof(StreamFilter)) +
                  int64_t(taps) * int64_t(sizeof(StreamTap)) + 32;
  return bytes > INT32_MAX ? INT32_MAX : int32_t(bytes);
}

StreamHandle STREAM_create(int requests, int filters, int taps, void *memory, int32_t size)
{
  // The ring size is checked first; counts out of every range only size it.
  auto clamp = [](int n) { return n < 0 ? 0 : n > 4096 ? 4096 : n; };
  if (!memory || int64_t(size) - STREAM_overhead(clamp(requests), clamp(filters), clamp(taps)) < STREAM_MINRING) {
    SYS_errorhook("STREAM_create - stream buffer too small\n");
    return nullptr;
  }
  if (requests < 2) {
    SYS_errorhook("STREAM_create - a minimum of two requests is required\n");
    return nullptr;
  }
  if (requests > 256) {
    SYS_errorhook("STREAM_create - too many requests (%d)\n", requests);
    return nullptr;
  }
  if (filters < 1 || filters > 16) {
    SYS_errorhook("STREAM_create - invalid number of filters (%d)\n", filters);
    return nullptr;
  }
  if (taps < 1 || taps > filters) {
    SYS_errorhook("STREAM_create - invalid number of taps (%d)\n", taps);
    return nullptr;
  }
  SyncLock *lock = LOCK_create();
  if (!lock) {
    SYS_errorhook("STREAM_create - stream buffer too small\n");
    return nullptr;
  }
  auto align = [](const void *p) {
    return reinterpret_cast<void *>((reinterpret_cast<uintptr_t>(p) + alignof(Stream) - 1) &
                                    ~uintptr_t(alignof(Stream) - 1));
  };
  auto *s = new (align(memory)) Stream();
  auto *reqs = new (align(s + 1)) StreamRequest[size_t(requests)]();
  auto *filts = new (align(reqs + requests)) StreamFilter[size_t(filters)]();
  auto *tps = new (align(filts + filters)) StreamTap[size_t(taps)]();
  s->tag = STREAM_TAG;
  s->lock = lock;
  s->requests = reqs;
  s->nrequests = requests;
  s->filters = filts;
  s->nfilters = filters;
  s->taps = tps;
  s->ntaps = taps;
  s->ring = reinterpret_cast<uint8_t *>((reinterpret_cast<uintptr_t>(tps + taps) & ~uintptr_t(31)) + 32);
  s->end = static_cast<uint8_t *>(memory) + size;
  s->state = STREAM_IDLE;
  s->normal = 150;
  s->urgent = 50;
  s->freep = s->parse = s->write = s->ring;
  for (int i = requests - 1; i >= 0; i--) {
    reqs[i].id = uint32_t(i);
    reqs[i].next = s->freelist;
    s->freelist = &reqs[i];
  }
  for (int i = 0; i < filters; i++)
    filts[i] = StreamFilter{0, 0, 1};
  for (int i = 0; i < taps; i++)
    tps[i] = StreamTap{s, i + 1, 0, nullptr};
  return &tps[0];
}

void STREAM_destroy(StreamHandle stream)
{
  Stream *s = stream_of(stream, "STREAM_destroy");
  if (!s)
    return;
  STREAM_kill(stream);
  for (;;) {
    bool busy;
    {
      Held held(s->lock);
      busy = s->state == STREAM_READING || s->op != 0;
    }
    if (!busy)
      break;
    if (SYS_ismainthread())
      SYNCTASK_poll(0);
    HOST_sleepms(0);
  }
  int32_t file;
  {
    Held held(s->lock);
    s->tag = 0;
    file = s->file;
    s->file = 0;
  }
  LOCK_destroy(s->lock);
  if (file)
    FILESYS_closewait(file, 100);
}

int STREAM_setfilter(StreamHandle stream, int number, uint32_t mask, uint32_t value, int tap)
{
  Stream *s = stream_of(stream, "STREAM_setfilter");
  if (!s)
    return 0;
  if (number < 1 || number > s->nfilters) {
    SYS_errorhook("STREAM_setfilter - invalid filter number\n");
    return 0;
  }
  if (number == s->nfilters && (mask != 0 || value != 0)) {
    SYS_errorhook("STREAM_setfilter - last filter must be null\n");
    return 0;
  }
  if (!((tap >= 1 && tap <= s->ntaps) || tap == STREAM_TAP_DROP || tap == STREAM_TAP_ABORT)) {
    SYS_errorhook("STREAM_setfilter - invalid tap number\n");
    return 0;
  }
  Held held(s->lock);
  if (s->state != STREAM_IDLE) {
    SYS_errorhook("STREAM_setfilter - stream must be idle to set filter\n");
    return 0;
  }
  s->filters[number - 1] = StreamFilter{mask, value, tap};
  return 1;
}

void STREAM_setpriority(StreamHandle stream, int normal, int urgent)
{
  Stream *s = stream_of(stream, "STREAM_setpriority");
  if (!s)
    return;
  Held held(s->lock);
  s->normal = normal;
  s->urgent = urgent;
}

void STREAM_setgreedystate(StreamHandle stream, int on)
{
  Stream *s = stream_of(stream, "STREAM_setgreedystate");
  if (!s)
    return;
  Held held(s->lock);
  s->greedy = on ? 1 : 0;
  if (on && s->state == STREAM_READING && s->op)
    FILESYS_setpriority(s->op, s->urgent);
}

void STREAM_setgreedylevel(StreamHandle stream, int32_t level)
{
  Stream *s = stream_of(stream, "STREAM_setgreedylevel");
  if (!s)
    return;
  Held held(s->lock);
  bool was = s->usage < s->greedylevel;
  s->greedylevel = level;
  bool now = s->usage < level;
  if (was != now)
    STREAM_setgreedystate(stream, now);
}

StreamHandle STREAM_taphandle(StreamHandle stream, int n)
{
  Stream *s = stream_of(stream, "STREAM_taphandle");
  if (!s)
    return nullptr;
  if (n < 1 || n > s->ntaps) {
    SYS_errorhook("STREAM_taphandle - invalid tap number\n");
    return nullptr;
  }
  return &s->taps[n - 1];
}

int STREAM_tapnum(StreamHandle tap)
{
  if (!stream_of(tap, "STREAM_tapnum"))
    return 0;
  return tap->number;
}

uint32_t STREAM_queuefile(StreamHandle stream, const char *name, int32_t offset, uint32_t endtag)
{
  Stream *s = stream_of(stream, "STREAM_queuefile");
  // A name that does not fit the request is refused: cut short, it could
  // name another file.
  if (!s || !name || std::strlen(name) >= STREAM_NAMELEN)
    return 0;
  return queue_request(s, KIND_FILE, name, nullptr, offset < 0 ? 0 : offset, endtag);
}

uint32_t STREAM_queuemem(StreamHandle stream, const void *memory, int32_t size, uint32_t endtag)
{
  Stream *s = stream_of(stream, "STREAM_queuemem");
  if (!s || !memory)
    return 0;
  if (size < 0)
    size = 0;
  if (size == 0) {
    // Up to and including the end-tag chunk; the walk also ends at a chunk
    // that could not be parsed.
    const auto *p = static_cast<const uint8_t *>(memory);
    int64_t total = 0;
    for (;;) {
      uint32_t tag = rd32(p + total), chunk = rd32(p + total + 4);
      if (chunk < 8 || chunk > STREAM_MAXCHUNK || total + chunk > INT32_MAX)
        break;
      total += chunk;
      if (tag == endtag)
        break;
    }
    size = int32_t(total);
  }
  return queue_request(s, KIND_MEMORY, nullptr, memory, size, endtag);
}

void STREAM_cancelrequest(StreamHandle stream, uint32_t id)
{
  Stream *s = stream_of(stream, "STREAM_cancelrequest");
  if (!s)
    return;
  Held held(s->lock);
  StreamRequest *r = find_request(s, id);
  if (!r)
    return;
  cancel_locked(s, r);
  restart(s);
}

void STREAM_kill(StreamHandle stream)
{
  Stream *s = stream_of(stream, "STREAM_kill");
  if (!s)
    return;
  Held held(s->lock);
  while (s->newest && (s->newest->state == STREAM_REQ_QUEUED || s->newest->state == STREAM_REQ_READING))
    cancel_locked(s, s->newest);
  while (s->current && s->oldest && s->oldest != s->current)
    free_request(s, s->oldest);
  if (s->current)
    s->current->state = STREAM_REQ_CANCELLED;
  for (int i = 0; i < s->ntaps; i++) {
    s->taps[i].pending = 0;
    s->taps[i].first = nullptr;
  }
  add_usage(s, -s->usage);
  for (uint8_t *p = s->freep; p != s->parse;) {
    uint32_t tag = rd32(p);
    if (tag == TAG_WRAP) {
      p = s->ring;
      continue;
    }
    uint32_t size = rd32(p + 4) & 0xFFFFFF;
    wr32(p, TAG_RELEASED);
    wr32(p + 4, size);
    p += size;
  }
  if (s->state == STREAM_STALLED)
    s->state = STREAM_IDLE;
}

uint8_t *STREAM_get(StreamHandle tap)
{
  Stream *s = stream_of(tap, "STREAM_get");
  if (!s)
    return nullptr;
  Held held(s->lock);
  return get_locked(s, tap);
}

void STREAM_release(StreamHandle tap, uint8_t *chunk)
{
  Stream *s = stream_of(tap, "STREAM_release");
  if (!s)
    return;
  if (!chunk || chunk < s->ring || chunk > s->end - 8) {
    SYS_errorhook("STREAM_release - chunk does not belong to specified stream\n");
    return;
  }
  Held held(s->lock);
  if (rd32(chunk) == TAG_RELEASED) {
    SYS_errorhook("STREAM_release - chunk has already been released\n");
    return;
  }
  release_locked(s, chunk);
  restart(s);
}

int32_t STREAM_gettable(StreamHandle tap)
{
  Stream *s = stream_of(tap, "STREAM_gettable");
  if (!s)
    return 0;
  Held held(s->lock);
  return tap->pending;
}

int STREAM_state(StreamHandle stream)
{
  Stream *s = stream_of(stream, "STREAM_state");
  if (!s)
    return 0;
  Held held(s->lock);
  return s->state;
}

int STREAM_isendofstream(StreamHandle tap)
{
  Stream *s = stream_of(tap, "STREAM_isendofstream");
  if (!s)
    return 0;
  Held held(s->lock);
  return s->state == STREAM_IDLE && tap->pending == 0;
}

int32_t STREAM_buffersize(StreamHandle stream)
{
  Stream *s = stream_of(stream, "STREAM_buffersize");
  return s ? int32_t(s->end - s->ring) : 0;
}

int32_t STREAM_bufferusage(StreamHandle stream)
{
  Stream *s = stream_of(stream, "STREAM_bufferusage");
  if (!s)
    return 0;
  Held held(s->lock);
  return s->usage;
}

uint32_t STREAM_taprequestid(StreamHandle tap)
{
  Stream *s = stream_of(tap, "STREAM_taprequestid");
  if (!s)
    return 0;
  Held held(s->lock);
  if (tap->pending <= 0 || !tap->first)
    return 0;
  ptrdiff_t at = ring_order(s, tap->first);
  for (StreamRequest *r = s->oldest; r; r = r->next) {
    if (r->state == STREAM_REQ_QUEUED)
      break;
    bool last = !r->next || r->next->state == STREAM_REQ_QUEUED;
    ptrdiff_t lo = r == s->oldest ? 0 : ring_order(s, r->start);
    ptrdiff_t hi = last ? ring_order(s, s->parse) : ring_order(s, r->next->start);
    if (at >= lo && at < hi)
      return r->id;
  }
  return 0;
}

int STREAM_requeststate(StreamHandle stream, uint32_t id)
{
  Stream *s = stream_of(stream, "STREAM_requeststate");
  if (!s)
    return 0;
  Held held(s->lock);
  StreamRequest *r = find_request(s, id);
  return r ? r->state : 0;
}
