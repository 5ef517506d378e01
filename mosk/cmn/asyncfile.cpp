// Asynchronous file requests chained over the file-system devices.
//
// The request lock guards the free list and the fields both sides touch
// (callback, current op, released, cancelled); the data fields are written
// only by the chain. A new op becomes the current op before its callback is
// installed, so a fast op can never be overtaken by a stale store.
#include "mosk/cmn/asyncfile.h"

#include "mosk/cmn/lock.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/synctask.h"
#include "mosk/pc/file.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/thread.h"

#include <cstring>

namespace {

// Runs each request as a chain of device ops: a load opens, sizes, allocates, reads in pieces and
// closes; a loadat skips the sizing; a read works on a file the caller already has open. Each op's
// callback collects its result and queues the next op, and a started chain ends in finish, which
// clears currentop and calls the user's callback unless the request was cancelled. Records come
// from the fixed pool made by ASYNCFILE_init, which must run first, and return to it through
// free_record. A nonzero currentop means the chain is still running, and polling, release and
// shutdown all rest on that.
enum Kind { LOAD, LOADAT, READ };

struct AsyncRequest {
  uint32_t handle;
  AsyncRequest *next;
  int32_t total;
  // Set by ASYNCFILE_release before it waits. From then on finish leaves the record alone, so the
  // waiting caller can keep reading it and frees it itself.
  int32_t released;
  int32_t cancelled;
  void *wholefile; // a load's own buffer, once it exists
  AsyncCallback callback;
  int32_t callbackset;
  // Keeps the finished op's number while its callback runs, until chain stores the next one, so it
  // never drops to 0 between two ops of a running chain.
  uint32_t currentop;
  int32_t file;
  int32_t offset;
  int32_t remaining;
  uint8_t *buffer; // where the next piece goes
  uint8_t *start;  // the first byte of the data
  int32_t kind;
  int32_t memflags;
};

struct AsyncState {
  AsyncRequest *records = nullptr;
  int count = 0;
  AsyncRequest *freehead = nullptr;
  AsyncRequest *freetail = nullptr;
  // Steps by 256, which leaves the low eight bits of a handle clear for the record index.
  uint32_t sequence = 0;
  SyncLock *lock = nullptr;
};

AsyncState as;

// The op that starts a request is queued with 100, its follow-ups with 99.
constexpr int kFirst = 100;
constexpr int kNext = 99;

const char *name_of(const AsyncRequest *r)
{
  return r->kind == LOAD ? "ASYNCFILE_load" : r->kind == LOADAT ? "ASYNCFILE_loadat" : "ASYNCFILE_read";
}

// Needs the lock held. Handle 773 is sequence 768 with index 5, so it matches only while record 5
// still holds 773. Values below 256 are refused because a free record holds its bare index, which
// would otherwise match.
AsyncRequest *lookup(uint32_t handle)
{
  if (!as.records || handle < 256)
    return nullptr;
  uint32_t index = handle & 0xFF;
  if (int(index) >= as.count || as.records[index].handle != handle)
    return nullptr;
  return &as.records[index];
}

// Called with the lock held.
void free_record(AsyncRequest *r)
{
  // Nobody will collect a cancelled load's block, so it goes with the record. After a successful
  // release wholefile is already null and the caller keeps the memory.
  if (r->cancelled && r->wholefile)
    MEM_free(r->wholefile);
  r->wholefile = nullptr;
  r->handle = uint32_t(r - as.records);
  r->currentop = 0;
  r->next = nullptr;
  // Freed records join the tail while take_record takes from the head, so a record rests as long
  // as possible before reuse.
  if (as.freetail)
    as.freetail->next = r;
  else
    as.freehead = r;
  as.freetail = r;
}

void finish(AsyncRequest *r)
{
  LOCK_enter(as.lock);
  AsyncCallback cb = r->callback;
  // Copied under the lock: once it is let go, a waiting ASYNCFILE_release may free the record and
  // change its handle.
  uint32_t handle = r->handle;
  r->currentop = 0;
  bool cancelled = r->cancelled != 0;
  if (cancelled && !r->released)
    free_record(r);
  LOCK_leave(as.lock);
  // Called outside the lock, so the callback may itself call ASYNCFILE_release, which finds
  // currentop 0 and does not wait.
  if (!cancelled && cb)
    cb(handle);
}

void opened(uint32_t op, int status, void *user);
void sized(uint32_t op, int status, void *user);
void piece_read(uint32_t op, int status, void *user);
void chunk_read(uint32_t op, int status, void *user);
void closed(uint32_t op, int status, void *user);

// Makes op the current op and chains fn to it; false when nothing was queued.
bool chain(AsyncRequest *r, uint32_t op, FileOpCallback fn)
{
  if (!op)
    return false;
  LOCK_enter(as.lock);
  r->currentop = op;
  LOCK_leave(as.lock);
  FILESYS_callbackop(op, fn);
  return true;
}

void queue_close(AsyncRequest *r)
{
  if (chain(r, FILESYS_close(r->file, kNext, r), closed))
    return;
  SYS_errorhook("%s - unable to initiate file close\n", name_of(r));
  closefile(r->file); // the file must not stay open
  finish(r);
}

// Asks for at most one piece: with 20000 bytes remaining the successive requests are 8192, 8192
// and 3616. If the op cannot be queued the request still ends, keeping the total read so far.
void queue_piece(AsyncRequest *r, FileOpCallback fn)
{
  int32_t n = r->remaining < ASYNCFILE_PIECE ? r->remaining : ASYNCFILE_PIECE;
  if (chain(r, FILESYS_read(r->file, r->offset, r->buffer, n, kNext, r), fn))
    return;
  SYS_errorhook("%s - unable to initiate file read\n", name_of(r));
  // A READ's file belongs to the caller and stays open; the loads opened theirs and must close it.
  if (r->kind == READ)
    finish(r);
  else
    queue_close(r);
}

bool is_cancelled(AsyncRequest *r)
{
  LOCK_enter(as.lock);
  bool c = r->cancelled != 0;
  LOCK_leave(as.lock);
  return c;
}

void opened(uint32_t op, int, void *user)
{
  auto *r = static_cast<AsyncRequest *>(user);
  r->file = FILESYS_completeop(op);
  // There is no file to close, so the request finishes directly with a total of 0.
  if (!r->file) {
    finish(r);
    return;
  }
  if (is_cancelled(r)) {
    queue_close(r);
    return;
  }
  if (r->kind == LOAD) {
    if (chain(r, FILESYS_size(r->file, kNext, r), sized))
      return;
    SYS_errorhook("ASYNCFILE_load - unable to initiate file size get\n");
    queue_close(r);
    return;
  }
  queue_piece(r, piece_read);
}

void sized(uint32_t op, int, void *user)
{
  auto *r = static_cast<AsyncRequest *>(user);
  int32_t size = FILESYS_completeop(op);
  if (is_cancelled(r)) {
    queue_close(r);
    return;
  }
  void *block = MEM_alloc("ASYNCFILEBUF", size, r->memflags);
  if (!block) {
    SYS_errorhook("ASYNCFILE_load - unable to reserve memory for file buffer\n");
    queue_close(r);
    return;
  }
  // Recorded before the first read, so that a cancel from here on frees the block through
  // free_record.
  r->wholefile = block;
  r->buffer = r->start = static_cast<uint8_t *>(block);
  // The reads never run past the size the buffer was made for, even should
  // the file grow meanwhile.
  r->remaining = size;
  r->offset = 0;
  queue_piece(r, piece_read);
}

void piece_read(uint32_t op, int, void *user)
{
  auto *r = static_cast<AsyncRequest *>(user);
  int32_t n = FILESYS_completeop(op);
  r->total += n;
  r->buffer += n;
  // A short piece marks the end. A 16384-byte file gives two full pieces, then a read of 0 bytes
  // that stops the chain. Cancellation is also noticed here, between pieces, and still goes
  // through the close.
  if (n < ASYNCFILE_PIECE || is_cancelled(r)) {
    queue_close(r);
    return;
  }
  r->offset += n;
  r->remaining -= n;
  queue_piece(r, piece_read);
}

// Works as piece_read does, but ends in finish without a close, because the file is the caller's.
void chunk_read(uint32_t op, int, void *user)
{
  auto *r = static_cast<AsyncRequest *>(user);
  int32_t n = FILESYS_completeop(op);
  r->total += n;
  r->buffer += n;
  if (n < ASYNCFILE_PIECE || is_cancelled(r)) {
    finish(r);
    return;
  }
  r->offset += n;
  r->remaining -= n;
  queue_piece(r, chunk_read);
}

void closed(uint32_t op, int, void *user)
{
  FILESYS_completeop(op);
  finish(static_cast<AsyncRequest *>(user));
}

AsyncRequest *take_record(const char *who)
{
  AsyncRequest *r = nullptr;
  if (as.lock) {
    LOCK_enter(as.lock);
    r = as.freehead;
    if (r) {
      as.freehead = r->next;
      if (!as.freehead)
        as.freetail = nullptr;
      as.sequence += 256;
      // After 0xFFFFFF00 the sum wraps to 0, which would give handles below 256, so the count
      // restarts at 256.
      if (as.sequence == 0)
        as.sequence = 256;
      uint32_t index = uint32_t(r - as.records);
      r->next = nullptr;
      r->total = r->released = r->cancelled = r->callbackset = 0;
      r->callback = nullptr;
      r->wholefile = nullptr;
      r->currentop = 0;
      r->file = 0;
      r->offset = 0;
      r->remaining = 0;
      r->buffer = r->start = nullptr;
      r->handle = as.sequence | index;
    }
    LOCK_leave(as.lock);
  }
  if (!r)
    SYS_errorhook("%s - out of async request blocks\n", who);
  return r;
}

// For a request whose first op was never queued: no callback will come to finish it, so the record
// goes straight back to the pool.
void give_back(AsyncRequest *r)
{
  LOCK_enter(as.lock);
  free_record(r);
  LOCK_leave(as.lock);
}

uint32_t start_open(const char *path, AsyncRequest *r, const char *who)
{
  // Read before the open is queued, because once chain runs the callbacks may carry the request on
  // from another thread.
  uint32_t handle = r->handle;
  uint32_t op = FILESYS_open(path, FILESYS_MODE_READ, kFirst, r);
  if (!op) {
    SYS_errorhook("%s - unable to initiate file open\n", who);
    give_back(r);
    return 0;
  }
  chain(r, op, opened);
  return handle;
}

} // namespace

void ASYNCFILE_init(int count, int memflags)
{
  if (as.records) {
    SYS_errorhook("ASYNCFILE_init - already initialized\n");
    return;
  }
  // The index has eight bits in a handle, so 256 records is the most that can be told apart.
  if (count > ASYNCFILE_MAX) {
    SYS_errorhook("ASYNCFILE_init - too many async requests specified (max 256)\n");
    return;
  }
  if (count <= 0)
    return;
  auto *records = static_cast<AsyncRequest *>(MEM_alloc("ASYNCFILE", int32_t(sizeof(AsyncRequest)) * count, memflags));
  if (!records)
    return;
  std::memset(static_cast<void *>(records), 0, sizeof(AsyncRequest) * size_t(count));
  as.records = records;
  as.count = count;
  as.freehead = as.freetail = nullptr;
  for (int i = 0; i < count; i++) {
    records[i].handle = uint32_t(i);
    if (as.freetail)
      as.freetail->next = &records[i];
    else
      as.freehead = &records[i];
    as.freetail = &records[i];
  }
  as.lock = LOCK_create();
}

void ASYNCFILE_shutdown()
{
  if (!as.records)
    return;
  // Free records hold a bare index, which ASYNCFILE_cancel turns away, so only live requests are
  // affected.
  for (int i = 0; i < as.count; i++) {
    LOCK_enter(as.lock);
    uint32_t handle = as.records[i].handle;
    LOCK_leave(as.lock);
    ASYNCFILE_cancel(handle);
  }
  // The callbacks still use the records and the lock, so neither may go until each currentop is 0.
  for (;;) {
    bool busy = false;
    LOCK_enter(as.lock);
    for (int i = 0; i < as.count; i++)
      busy |= as.records[i].currentop != 0;
    LOCK_leave(as.lock);
    if (!busy)
      break;
    if (SYS_ismainthread())
      SYNCTASK_poll(0);
    THREAD_sleep(0);
  }
  MEM_free(as.records);
  as.records = nullptr;
  as.count = 0;
  as.freehead = as.freetail = nullptr;
  LOCK_destroy(as.lock);
  as.lock = nullptr;
}

uint32_t ASYNCFILE_load(const char *path, int memflags)
{
  AsyncRequest *r = take_record("ASYNCFILE_load");
  if (!r)
    return 0;
  r->kind = LOAD;
  r->memflags = memflags;
  return start_open(path, r, "ASYNCFILE_load");
}

uint32_t ASYNCFILE_loadat(const char *path, void *buffer, int32_t maxlen)
{
  AsyncRequest *r = take_record("ASYNCFILE_loadat");
  if (!r)
    return 0;
  r->kind = LOADAT;
  // With maxlen zero or negative, reading goes on until a short piece, so the buffer must hold the
  // whole file.
  r->remaining = maxlen > 0 ? maxlen : 0x7FFFFFFF;
  r->buffer = r->start = static_cast<uint8_t *>(buffer);
  return start_open(path, r, "ASYNCFILE_loadat");
}

uint32_t ASYNCFILE_read(int32_t file, int32_t offset, void *buffer, int32_t length)
{
  AsyncRequest *r = take_record("ASYNCFILE_read");
  if (!r)
    return 0;
  r->kind = READ;
  r->file = file;
  r->offset = offset;
  r->remaining = length < 0 ? 0 : length;
  r->buffer = r->start = static_cast<uint8_t *>(buffer);
  uint32_t handle = r->handle;
  int32_t n = r->remaining < ASYNCFILE_PIECE ? r->remaining : ASYNCFILE_PIECE;
  uint32_t op = FILESYS_read(file, offset, buffer, n, kFirst, r);
  if (!op) {
    SYS_errorhook("ASYNCFILE_read - unable to initiate file read\n");
    give_back(r);
    return 0;
  }
  chain(r, op, chunk_read);
  return handle;
}

// Gives -1 for an unknown or stale handle, 0 while the chain runs and 1 once it has finished,
// whether or not the file could be read.
int ASYNCFILE_isdone(uint32_t handle)
{
  if (!as.lock)
    return -1;
  LOCK_enter(as.lock);
  AsyncRequest *r = lookup(handle);
  int result = !r ? -1 : r->currentop ? 0 : 1;
  LOCK_leave(as.lock);
  return result;
}

void ASYNCFILE_setcallback(uint32_t handle, AsyncCallback fn)
{
  if (!as.lock || !fn)
    return;
  LOCK_enter(as.lock);
  AsyncRequest *r = lookup(handle);
  if (!r) {
    LOCK_leave(as.lock);
    return;
  }
  if (r->callbackset) {
    LOCK_leave(as.lock);
    SYS_errorhook("ASYNCFILE_setcallback - callback already set for this request\n");
    return;
  }
  r->callbackset = 1;
  // Decided under the lock that finish also takes: either finish will see the stored callback, or
  // the chain is already over and fn is called here on the caller's thread. It therefore runs
  // once, not twice or never.
  bool now = r->currentop == 0;
  if (!now)
    r->callback = fn;
  LOCK_leave(as.lock);
  if (now)
    fn(handle);
}

// Blocks until the chain ends, then frees the record, so the handle is dead afterwards. A failed
// open still returns 1, with size 0.
int ASYNCFILE_release(uint32_t handle, void **data, int32_t *size)
{
  if (data)
    *data = nullptr;
  if (size)
    *size = 0;
  if (!as.lock)
    return -1;
  LOCK_enter(as.lock);
  AsyncRequest *r = lookup(handle);
  if (!r || r->cancelled) {
    LOCK_leave(as.lock);
    return -1;
  }
  bool before = r->released != 0;
  r->released = 1;
  LOCK_leave(as.lock);
  if (before) {
    SYS_errorhook("ASYNCFILE_release - release called more than once for this request\n");
    return -1;
  }
  for (;;) {
    LOCK_enter(as.lock);
    uint32_t op = r->currentop;
    LOCK_leave(as.lock);
    if (!op)
      break;
    if (FILESYS_waitop(op) == FILESYS_UNKNOWN)
      THREAD_sleep(0); // the op is complete; its callback is moving the chain on
  }
  LOCK_enter(as.lock);
  int result = -1;
  // A cancel may have come in during the wait. The result is then -1, and free_record drops a
  // load's block.
  if (!r->cancelled) {
    if (data)
      *data = r->start;
    if (size)
      *size = r->total;
    r->wholefile = nullptr; // the block is the caller's now
    result = 1;
  }
  free_record(r);
  LOCK_leave(as.lock);
  return result;
}

int ASYNCFILE_cancel(uint32_t handle)
{
  if (!as.lock)
    return -1;
  LOCK_enter(as.lock);
  AsyncRequest *r = lookup(handle);
  if (!r) {
    LOCK_leave(as.lock);
    return -1;
  }
  uint32_t op = r->currentop;
  bool was = r->cancelled != 0;
  bool set = false;
  // A released request with no op left is about to be freed by ASYNCFILE_release, so cancelling it
  // is refused.
  if (!was && (op || !r->released)) {
    r->cancelled = 1;
    set = true;
  }
  if (set && !op)
    free_record(r); // finished and not released: nothing runs any more
  LOCK_leave(as.lock);
  if (!set)
    return -1;
  // The record may be gone by now, so only the local copy of the op is used. The chain's next
  // callback sees the cancelled mark and winds up.
  if (op)
    FILESYS_cancelop(op);
  return 1;
}
