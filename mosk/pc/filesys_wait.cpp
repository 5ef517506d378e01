// Waiting forms of the file-system ops. Reads and writes are split into
// pieces of at most 8 KiB, each an op of its own chained from the previous
// one's completion, so that urgent ops of other callers run in between.
#include "mosk/pc/filesys.h"

#include "mosk/pc/thread.h"

namespace {

constexpr int32_t kPiece = 8192;

int32_t wait_complete(uint32_t op)
{
  FILESYS_waitop(op);
  return FILESYS_completeop(op);
}

using QueueFn = uint32_t (*)(int32_t file, int32_t offset, void *buffer, int32_t length, int priority, void *user);

struct Transfer {
  int priority;
  int32_t file;
  int32_t offset;
  int32_t remaining;
  int32_t total;
  int32_t piece;
  uint8_t *buffer;
  QueueFn queue;
  uint32_t current; // set by the chain, read by the waiter (atomic access)
};

uint32_t queue_read(int32_t file, int32_t offset, void *buffer, int32_t length, int priority, void *user)
{
  return FILESYS_read(file, offset, buffer, length, priority, user);
}

uint32_t queue_write(int32_t file, int32_t offset, void *buffer, int32_t length, int priority, void *user)
{
  return FILESYS_write(file, offset, buffer, length, priority, user);
}

void transfer_chunk(uint32_t op, int status, void *user)
{
  auto *t = static_cast<Transfer *>(user);
  int32_t n = FILESYS_completeop(op);
  if (status != 1) {
    t->remaining = 0;
    __atomic_store_n(&t->current, 0u, __ATOMIC_RELEASE);
    return;
  }
  t->offset += n;
  t->total += n;
  t->buffer += n;
  t->remaining = n < t->piece ? 0 : t->remaining - n;
  if (t->remaining <= 0) {
    t->remaining = 0;
    __atomic_store_n(&t->current, 0u, __ATOMIC_RELEASE);
    return;
  }
  t->piece = t->remaining < kPiece ? t->remaining : kPiece;
  uint32_t next = t->queue(t->file, t->offset, t->buffer, t->piece, t->priority, t);
  __atomic_store_n(&t->current, next, __ATOMIC_RELEASE);
  if (!next)
    t->remaining = 0;
  else
    FILESYS_callbackop(next, transfer_chunk);
}

int32_t transfer_wait(QueueFn queue, int32_t file, int32_t offset, void *buffer, int32_t length, int priority)
{
  if (length <= 0)
    return 0;
  Transfer t{priority, file, offset, length, 0, length < kPiece ? length : kPiece, static_cast<uint8_t *>(buffer), queue, 0};
  uint32_t op = queue(file, offset, buffer, t.piece, priority, &t);
  if (!op)
    return 0;
  __atomic_store_n(&t.current, op, __ATOMIC_RELEASE);
  FILESYS_callbackop(op, transfer_chunk);
  // Each piece's callback completes it and queues the next; the chain has
  // ended when no op is current any more. An op can be finished while its
  // callback still runs: then the waiter gives way until the chain moves on.
  for (;;) {
    uint32_t cur = __atomic_load_n(&t.current, __ATOMIC_ACQUIRE);
    if (!cur)
      break;
    FILESYS_waitop(cur);
    if (__atomic_load_n(&t.current, __ATOMIC_ACQUIRE) == cur)
      THREAD_sleep(0);
  }
  return __atomic_load_n(&t.total, __ATOMIC_ACQUIRE);
}

} // namespace

int FILESYS_openwait(const char *path, int mode, int priority, int32_t *file)
{
  if (file)
    *file = 0;
  uint32_t op = FILESYS_open(path, mode, priority, nullptr);
  if (!op)
    return 0;
  int status = FILESYS_waitop(op);
  int32_t h = FILESYS_completeop(op);
  if (file)
    *file = h;
  return status == 1 && h != 0;
}

int32_t FILESYS_readwait(int32_t file, int32_t offset, void *buffer, int32_t length, int priority)
{
  return transfer_wait(queue_read, file, offset, buffer, length, priority);
}

int32_t FILESYS_writewait(int32_t file, int32_t offset, const void *data, int32_t length, int priority)
{
  return transfer_wait(queue_write, file, offset, const_cast<void *>(data), length, priority);
}

int FILESYS_closewait(int32_t file, int priority)
{
  uint32_t op = FILESYS_close(file, priority, nullptr);
  return op ? wait_complete(op) : 0;
}

int32_t FILESYS_sizewait(int32_t file, int priority)
{
  uint32_t op = FILESYS_size(file, priority, nullptr);
  return op ? wait_complete(op) : 0;
}

int FILESYS_setendwait(int32_t file, int32_t position, int priority)
{
  uint32_t op = FILESYS_setend(file, position, priority, nullptr);
  return op ? wait_complete(op) : 0;
}

int FILESYS_mountwait(const char *path, int mode, int priority, int32_t *archive)
{
  if (archive)
    *archive = 0;
  uint32_t op = FILESYS_mount(path, mode, priority, nullptr);
  if (!op)
    return 0;
  int status = FILESYS_waitop(op);
  int32_t id = FILESYS_completeop(op);
  if (archive)
    *archive = id;
  return status == 1 && id != 0;
}

int FILESYS_unmountwait(int32_t archive, int priority)
{
  uint32_t op = FILESYS_unmount(archive, priority, nullptr);
  return op ? wait_complete(op) : 0;
}

int FILESYS_existswait(const char *path, int priority)
{
  uint32_t op = FILESYS_exists(path, priority, nullptr);
  return op ? wait_complete(op) : 0;
}

int FILESYS_deletewait(const char *path, int priority)
{
  uint32_t op = FILESYS_delete(path, priority, nullptr);
  return op ? wait_complete(op) : 0;
}
