// The file-system devices: the op pool, one worker thread per device, the
// pending and completed queues, callbacks, cancelling, atomic sections and
// the mounted archives.
//
// Locks: each device's pending list owns a lock that its completed list
// shares; it also guards the device's current slot and the flags, status and
// callback of its ops. The free-op list's lock serialises device start-up.
// Callbacks are never called with a device lock held by this module, so a
// callback may queue, wait for and complete ops of any device.
#include "mosk/pc/filesys.h"

#include "mosk/cmn/big.h"
#include "mosk/cmn/list.h"
#include "mosk/cmn/lock.h"
#include "mosk/cmn/synctask.h"
#include "mosk/pc/file.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/thread.h"
#include "host/host_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

enum : uint32_t {
  OP_OWNSPATH = 0x1,
  OP_CANCELLED = 0x2,
  OP_HASCALLBACK = 0x4,
  OP_CALLED = 0x8,
  OP_BADPATH = 0x10, // the path does not fit the path buffers: the op fails
};

// One queued operation, taken from a fixed pool. arg and length depend on the type: arg is the
// mode of an open, the offset of a transfer, or the answer of a size or exists query; length is
// the requested byte count and later the count moved.
struct FileOp {
  FileOp *link;
  uint32_t handle;
  int32_t type;
  uint32_t flags;
  int8_t status;
  uint8_t priority;
  uint32_t error;
  int32_t file;
  void *user;
  FileOpCallback callback;
  int32_t arg;
  int32_t length;
  void *data;
};

// One archive. view is the mapping of file and can be used only while file is open. The record
// belongs to its mount op until FILESYS_completeop puts it on the mounted list.
struct ArchiveMount {
  ArchiveMount *link;
  int32_t id;
  int32_t device;
  int32_t file;
  const uint8_t *view;
  int32_t viewsize;
  char path[FILE_MAXPATH];
};

// State of one device and its worker. wake tells the worker to look at pending again, and done
// tells waiters that an op finished or that the thread has started. limit is the highest priority
// number the worker may take now; FILESYS_atomic lowers it.
struct FileDevice {
  std::atomic<int> running;
  ThreadRec thread;
  FileOp *current;
  SyncList pending;
  SyncList completed;
  WaitHandle *wake;
  SyncLock *devicelock;
  WaitHandle *done;
  int32_t sequence;
  std::atomic<int> limit;
};

struct FileSys {
  std::atomic<bool> ready{false};
  std::atomic<bool> shutdown{false};
  bool exit_registered = false;
  FileDevice *devices = nullptr;
  FileOp *pool = nullptr;
  int poolsize = 0;
  SyncList freeops;
  SyncList mounted;
  SyncLock *idlock = nullptr;
  // Archive ids count down from -1, so a valid id is never 0, the value FILESYS_completeop gives
  // for a failed mount.
  int32_t nextid = -1;
};

FileSys fs;

// The test hook of FILESYS_failops.
std::mutex failops_lock;
int failops_after = 0;
int failops_count = 0;

// Lets failops_after allocations pass and then makes failops_count of them fail. With 2 and 1, the
// third allocation fails and the fourth works again.
bool allocation_fails()
{
  std::lock_guard<std::mutex> lk(failops_lock);
  if (failops_count <= 0)
    return false;
  if (failops_after > 0) {
    failops_after--;
    return false;
  }
  failops_count--;
  return true;
}

int8_t signed_status(const FileOp *op) { return op->status; }

void device_thread(void *arg);

// Starts the worker at the device's first use. The free-op list's lock is held throughout and
// running is tested again under it, so two threads can't start the same worker twice.
bool start_device(int device)
{
  FileDevice &d = fs.devices[device];
  LIST_lock(&fs.freeops);
  bool ok = true;
  if (!d.running.load()) {
    d.current = nullptr;
    // wake also marks that the lists and events exist, so a retry after a failed thread start
    // doesn't create them again.
    if (!d.wake) {
      LIST_init(&d.pending, FILESYS_opkey, 0);
      LIST_initshared(&d.completed, nullptr, 0, &d.pending);
      d.wake = EVENT_create();
      d.done = EVENT_createmanual();
      d.devicelock = LOCK_create();
      d.sequence = 1;
    }
    d.limit.store(255);
    if (THREAD_createwith(device_thread, reinterpret_cast<void *>(intptr_t(device)), 0, THREAD_ABOVENORMAL, -1,
                          &d.thread)) {
      // The worker sets running before it signals done. Waiting here means callers see a running
      // device, and the reset keeps this signal from being taken for a finished op.
      EVENT_wait(d.done);
      EVENT_reset(d.done);
    } else {
      ok = false;
      SYS_errorhook("FILE_startdevice - FAILED TO START THREAD FOR FILE SYSTEM DEVICE.\n");
    }
  }
  LIST_unlock(&fs.freeops);
  return ok;
}

// Takes an op from the pool, starts the device if needed, clears the op and gives it a handle. The
// op isn't visible to the worker or to lookups until queue_op inserts it, so callers fill in the
// remaining fields without a lock.
FileOp *allocate_op(int device, int type, int priority, void *user)
{
  if (!fs.ready.load()) {
    SYS_errorhook("FILE_queueop - ATTEMPT TO QUEUE FILEOP ON NON-EXISTANT DEVICE.\n");
    return nullptr;
  }
  auto *op = allocation_fails() ? nullptr : static_cast<FileOp *>(LIST_pophead(&fs.freeops));
  if (!op) {
    SYS_errorhook("FILE_allocateop - NO FREE OPS LEFT TO ALLOCATE.\n");
    return nullptr;
  }
  if (!fs.devices[device].running.load() && !start_device(device)) {
    // The op goes back to the pool, or each failed start would use one up.
    LIST_append(&fs.freeops, op);
    return nullptr;
  }
  op->type = type;
  op->priority = uint8_t(priority < 0 ? 0 : priority > 255 ? 255 : priority);
  op->status = 0;
  op->flags &= ~0x1Fu;
  op->error = 0;
  op->file = 0;
  op->user = user;
  op->callback = nullptr;
  op->arg = 0;
  op->length = 0;
  op->data = nullptr;
  FileDevice &d = fs.devices[device];
  LIST_lock(&d.pending);
  // The low 5 bits hold the device and the sequence number sits above them. The first op of device
  // 3 gets 3 | 1 << 5 = 35. The sequence skips 0 when it wraps, so a handle is never 0, the value
  // that means failure.
  op->handle = uint32_t(device) | uint32_t(d.sequence) << 5;
  d.sequence = (d.sequence + 1) & 0xFFFFFF;
  if (d.sequence == 0)
    d.sequence = 1;
  LIST_unlock(&d.pending);
  return op;
}

uint32_t queue_op(FileOp *op)
{
  FileDevice &d = fs.devices[op->handle & 31];
  // Read before the insert: once the op is in the list, the worker may finish it and another
  // thread may complete and recycle it.
  uint32_t h = op->handle;
  LIST_insertsorted(&d.pending, op);
  EVENT_set(d.wake);
  return h;
}

// The op keeps its own copy, so the caller's string may go away once the call returns. Null
// becomes an empty path.
char *copy_path(const char *path)
{
  if (!path)
    path = "";
  size_t n = std::strlen(path);
  char *c = new char[n + 1];
  std::memcpy(c, path, n + 1);
  return c;
}

// Platform open flags of an open mode.
int platform_flags(int mode, int *search)
{
  int f;
  // READ takes precedence: create and replace are ignored when it is set. Only read opens set
  // search, so a name to be written is not looked up in mounted archives.
  if (mode & FILESYS_MODE_READ) {
    f = FILE_OPEN_READ | FILE_OPEN_SHAREREAD;
    *search = 1;
  } else {
    f = FILE_OPEN_READ | FILE_OPEN_WRITE;
    if (mode & FILESYS_MODE_CREATE)
      f |= FILE_OPEN_CREATE;
    if (mode & FILESYS_MODE_REPLACE)
      f |= FILE_OPEN_REPLACE;
    *search = 0;
  }
  if (mode & FILESYS_MODE_MAP)
    f |= FILE_OPEN_MAP;
  if (mode & FILESYS_MODE_UNBUFFERED)
    f |= FILE_OPEN_UNBUFFERED;
  if (mode & FILESYS_MODE_SEQUENTIAL)
    f |= FILE_OPEN_SEQUENTIAL;
  return f;
}

// Looks for op among a device's current, pending and completed ops; the
// caller holds the device's list lock. 0 unknown, 1 running or pending,
// 2 completed.
int where(FileDevice &d, FileOp *op)
{
  if (d.current == op)
    return 1;
  if (LIST_indexof(&d.pending, op) >= 0)
    return 1;
  for (void *p = d.completed.head; p; p = static_cast<FileOp *>(p)->link)
    if (p == op)
      return 2;
  return 0;
}

int match_handle(void *item, uintptr_t arg) { return static_cast<FileOp *>(item)->handle == uint32_t(arg); }

// The op with handle h and its device, when the device is running and the op
// is known to it; the device's list lock is held on success.
FileOp *lookup_locked(uint32_t h, FileDevice **dev)
{
  if (!h || !fs.ready.load())
    return nullptr;
  FileDevice &d = fs.devices[h & 31];
  if (!d.running.load())
    return nullptr;
  LIST_lock(&d.pending);
  FileOp *op = nullptr;
  if (d.current && d.current->handle == h)
    op = d.current;
  if (!op)
    op = static_cast<FileOp *>(LIST_find(&d.pending, match_handle, h));
  if (!op)
    op = static_cast<FileOp *>(LIST_find(&d.completed, match_handle, h));
  if (!op) {
    LIST_unlock(&d.pending);
    return nullptr;
  }
  *dev = &d;
  return op;
}

struct MemberSearch {
  const char *archive; // empty: any archive
  const char *member;
  int32_t file;
};

// Returns 1 where another mount could still match and 0 where the search is settled, either by a
// hit or because the named archive lacks the member.
int find_member(void *item, uintptr_t arg)
{
  auto *m = static_cast<ArchiveMount *>(item);
  auto *s = reinterpret_cast<MemberSearch *>(arg);
  if (s->archive[0] && std::strcmp(s->archive, m->path) != 0)
    return 1;
  uint32_t off = 0, size = 0;
  // off is tested before the subtraction, so viewsize - off can't wrap. In a view of 1000 bytes,
  // an entry at 900 with size 200 is refused because only 100 bytes remain.
  if (m->view && BIG_findentry(m->view, size_t(m->viewsize), s->member, 0, &off, &size) &&
      off <= uint32_t(m->viewsize) && size <= uint32_t(m->viewsize) - off) {
    int32_t h = 0;
    // The member's handle reads straight from the archive's mapping without a copy, so the archive
    // must stay mounted while the handle is in use.
    if (openmemfile(m->view + off, int32_t(size), m->device, 0, &h))
      s->file = h;
    return 0;
  }
  return s->archive[0] ? 0 : 1;
}

// Runs one op on the worker without a device lock. It leaves status 1 for success or -2 with an
// error code. The last error is cleared first because reads and writes are judged by it: a count
// of 0 may just be the end of the file.
void carry_out(FileOp *op, bool badpath)
{
  SYS_setlasterror(0);
  bool failed = false;
  if (badpath) {
    op->status = int8_t(-2);
    op->error = ENAMETOOLONG;
    return;
  }
  switch (op->type) {
  case FILEOP_OPEN: {
    int search = 0;
    int flags = platform_flags(op->arg, &search);
    op->file = FILESYS_openpath(static_cast<const char *>(op->data), flags, search);
    failed = op->file == 0;
    break;
  }
  // Closing is left to FILESYS_completeop, and a barrier is just a place in the queue, so the
  // worker has nothing to do for either.
  case FILEOP_CLOSE:
  case FILEOP_BARRIER:
    break;
  case FILEOP_READ:
    seekfile(op->file, op->arg);
    op->length = readfile(op->file, op->data, op->length);
    failed = SYS_getlasterror() != 0;
    break;
  case FILEOP_WRITE:
    seekfile(op->file, op->arg);
    op->length = writefile(op->file, op->data, op->length);
    failed = SYS_getlasterror() != 0;
    break;
  case FILEOP_SIZE: {
    int32_t size = 0;
    failed = !fileinfo(op->file, nullptr, nullptr, &size, nullptr);
    op->arg = failed ? 0 : size;
    break;
  }
  case FILEOP_SETEND:
    failed = !setendfile(op->file, op->length);
    break;
  case FILEOP_EXISTS: {
    int32_t h = FILESYS_openpath(static_cast<const char *>(op->data), FILE_OPEN_READ | FILE_OPEN_SHAREREAD, 1);
    // A missing file is an answer and not a failure: arg becomes 0 and the op still ends with
    // status 1.
    op->arg = h ? 1 : 0;
    if (h)
      closefile(h);
    break;
  }
  case FILEOP_DELETE:
    failed = !deletefile(static_cast<const char *>(op->data));
    break;
  case FILEOP_MOUNT: {
    auto *m = static_cast<ArchiveMount *>(op->data);
    // The archive is mapped so that members can be found and read in memory. It isn't searchable
    // yet; that begins when FILESYS_completeop adds it to the mounted list.
    m->file = FILESYS_openpath(m->path, FILE_OPEN_READ | FILE_OPEN_SHAREREAD | FILE_OPEN_MAP, 1);
    m->view = m->file ? static_cast<const uint8_t *>(filemapping(m->file)) : nullptr;
    if (m->file && !m->view) {
      // Nothing to look members up in (an empty file).
      closefile(m->file);
      m->file = 0;
      SYS_setlasterror(EINVAL);
    }
    if (m->file)
      fileinfo(m->file, nullptr, nullptr, &m->viewsize, nullptr);
    failed = m->file == 0;
    break;
  }
  case FILEOP_UNMOUNT:
    // Two unmount ops may name the same archive. The one that takes it off the list keeps the
    // record and closes it on completion; the other gets null.
    if (op->data && !LIST_remove(&fs.mounted, op->data))
      op->data = nullptr; // already unmounted by an earlier op
    break;
  default:
    SYS_errorhook("FILE_devicethread - UNKNOWN TYPE OF OPERATION %d.\n", op->type);
    return;
  }
  if (failed) {
    op->status = int8_t(-2);
    op->error = SYS_getlasterror() ? SYS_getlasterror() : uint32_t(EIO);
  } else {
    op->status = 1;
  }
}

// Takes the head of pending, runs it without the lock, moves it to completed, calls its callback
// and signals done. It sleeps on wake when there is nothing it may run.
void device_thread(void *arg)
{
  int device = int(reinterpret_cast<intptr_t>(arg));
  FileDevice &d = fs.devices[device];
  d.running.store(1);
  EVENT_set(d.done);
  while (!fs.shutdown.load()) {
    LIST_lock(&d.pending);
    auto *op = static_cast<FileOp *>(LIST_pophead(&d.pending));
    // During an atomic section, ops above the limit go back and wait. FILESYS_atomic sets wake
    // after restoring the limit, so they are looked at again.
    if (op && op->priority > d.limit.load()) {
      LIST_insertsorted(&d.pending, op);
      op = nullptr;
    }
    // Set under the same lock as the pop, so a lookup finds the op either in pending or as current
    // and never in neither.
    d.current = op;
    bool cancelled = op && (op->flags & OP_CANCELLED);
    bool badpath = op && (op->flags & OP_BADPATH);
    LIST_unlock(&d.pending);
    if (!op) {
      EVENT_wait(d.wake);
      continue;
    }
    if (!cancelled)
      carry_out(op, badpath);
    LIST_lock(&d.pending);
    LIST_pushhead(&d.completed, op);
    d.current = nullptr;
    // Copied while the lock is held, because after the unlock another thread may complete the op
    // and return it to the pool.
    FileOpCallback cb = op->callback;
    uint32_t h = op->handle;
    // A cancel that arrived while the op ran overrides its own result.
    int status = (op->flags & OP_CANCELLED) ? -1 : signed_status(op);
    void *user = op->user;
    if (cb)
      op->flags |= OP_CALLED;
    LIST_unlock(&d.pending);
    if (cb)
      cb(h, status, user);
    EVENT_set(d.done);
  }
  d.running.store(0);
}

void free_path(FileOp *op)
{
  if (op->flags & OP_OWNSPATH) {
    delete[] static_cast<char *>(op->data);
    op->data = nullptr;
    op->flags &= ~OP_OWNSPATH;
  }
}

void close_mount(ArchiveMount *m)
{
  if (m->file)
    closefile(m->file);
  delete m;
}

uint32_t queue_path_op(const char *path, int type, int mode, int priority, void *user)
{
  FileOp *op = allocate_op(FILESYS_devicefor(path), type, priority, user);
  if (!op)
    return 0;
  op->data = copy_path(path);
  op->flags |= OP_OWNSPATH;
  // The op is queued all the same, so the caller gets a handle and learns of the failure from the
  // status and from ENAMETOOLONG.
  if (std::strlen(static_cast<char *>(op->data)) >= FILE_MAXPATH)
    op->flags |= OP_BADPATH;
  op->arg = mode;
  return queue_op(op);
}

// The file's drive picks the device, so queued work on one file goes through a single worker.
uint32_t queue_file_op(int32_t file, int type, int priority, void *user)
{
  FileOp *op = allocate_op(filedrive(file), type, priority, user);
  if (!op)
    return 0;
  op->file = file;
  return queue_op(op);
}

} // namespace

// Sort key of the pending list: the priority in the top 8 bits and the sequence number below.
// Priority 100 with sequence 7 gives 0x64000007, so ops of equal priority keep the order in which
// they got their handles, until the sequence wraps.
uint32_t FILESYS_opkey(void *item, uintptr_t)
{
  auto *op = static_cast<FileOp *>(item);
  return uint32_t(op->priority) << 24 | ((op->handle >> 5) & 0xFFFFFF);
}

// Archive members use device 0, and so do network names, since they have no drive. A path on drive
// C uses device 3.
int FILESYS_devicefor(const char *path)
{
  if (path && std::strchr(path, '|'))
    return 0;
  return drivenumber(path) & 31;
}

uint32_t FILESYS_open(const char *path, int mode, int priority, void *user)
{
  return queue_path_op(path, FILEOP_OPEN, mode, priority, user);
}

uint32_t FILESYS_close(int32_t file, int priority, void *user) { return queue_file_op(file, FILEOP_CLOSE, priority, user); }

// The buffer isn't copied and must stay valid until the op has finished. FILESYS_completeop then
// returns the number of bytes read.
uint32_t FILESYS_read(int32_t file, int32_t offset, void *buffer, int32_t length, int priority, void *user)
{
  FileOp *op = allocate_op(filedrive(file), FILEOP_READ, priority, user);
  if (!op)
    return 0;
  op->file = file;
  op->arg = offset;
  op->data = buffer;
  op->length = length;
  return queue_op(op);
}

uint32_t FILESYS_write(int32_t file, int32_t offset, const void *data, int32_t length, int priority, void *user)
{
  FileOp *op = allocate_op(filedrive(file), FILEOP_WRITE, priority, user);
  if (!op)
    return 0;
  op->file = file;
  op->arg = offset;
  // The data is not copied either, so it must stay unchanged until the write has finished.
  op->data = const_cast<void *>(data);
  op->length = length;
  return queue_op(op);
}

uint32_t FILESYS_size(int32_t file, int priority, void *user) { return queue_file_op(file, FILEOP_SIZE, priority, user); }

uint32_t FILESYS_setend(int32_t file, int32_t position, int priority, void *user)
{
  FileOp *op = allocate_op(filedrive(file), FILEOP_SETEND, priority, user);
  if (!op)
    return 0;
  op->file = file;
  op->length = position;
  return queue_op(op);
}

uint32_t FILESYS_exists(const char *path, int priority, void *user)
{
  return queue_path_op(path, FILEOP_EXISTS, 0, priority, user);
}

uint32_t FILESYS_delete(const char *path, int priority, void *user)
{
  return queue_path_op(path, FILEOP_DELETE, 0, priority, user);
}

// Queues an op that does no work. One worker serves the device, so when the barrier finishes, the
// ops sorted ahead of it have been carried out.
uint32_t FILESYS_barrier(int device, int priority, void *user)
{
  if (device < 0 || device >= FILESYS_DEVICES)
    return 0;
  FileOp *op = allocate_op(device, FILEOP_BARRIER, priority, user);
  return op ? queue_op(op) : 0;
}

// The record carries its own copy of the path, so the op owns no path string. FILESYS_completeop
// must be called to make the archive searchable and to get the id that FILESYS_unmount needs.
uint32_t FILESYS_mount(const char *path, int, int priority, void *user)
{
  if (!fs.ready.load()) {
    SYS_errorhook("FILE_queueop - ATTEMPT TO QUEUE FILEOP ON NON-EXISTANT DEVICE.\n");
    return 0;
  }
  auto *m = new ArchiveMount();
  if (!path)
    path = "";
  size_t n = std::strlen(path);
  if (n < FILE_MAXPATH)
    std::memcpy(m->path, path, n + 1);
  else
    m->path[0] = 0; // fails below: a name cut short could mount another archive
  m->device = FILESYS_devicefor(path);
  FileOp *op = allocate_op(m->device, FILEOP_MOUNT, priority, user);
  if (!op) {
    delete m;
    return 0;
  }
  LOCK_enter(fs.idlock);
  m->id = fs.nextid--;
  LOCK_leave(fs.idlock);
  op->data = m;
  if (n >= FILE_MAXPATH)
    op->flags |= OP_BADPATH;
  return queue_op(op);
}

namespace {
int match_id(void *item, uintptr_t arg) { return static_cast<ArchiveMount *>(item)->id == int32_t(arg); }
} // namespace

// Gives 0 for an id that isn't mounted. The worker takes the archive off the list, but its file
// stays open until FILESYS_completeop is called.
uint32_t FILESYS_unmount(int32_t archive, int priority, void *user)
{
  if (!fs.ready.load())
    return 0;
  auto *m = static_cast<ArchiveMount *>(LIST_find(&fs.mounted, match_id, uintptr_t(uint32_t(archive))));
  if (!m)
    return 0;
  FileOp *op = allocate_op(filedrive(m->file), FILEOP_UNMOUNT, priority, user);
  if (!op)
    return 0;
  op->data = m;
  return queue_op(op);
}

int FILESYS_status(uint32_t h)
{
  FileDevice *d = nullptr;
  FileOp *op = lookup_locked(h, &d);
  if (!op)
    return FILESYS_UNKNOWN;
  int w = where(*d, op);
  int r;
  if (w == 1)
    r = FILESYS_PENDING;
  else if (op->flags & OP_CANCELLED)
    r = FILESYS_CANCELLED;
  else
    r = signed_status(op);
  LIST_unlock(&d->pending);
  return r;
}

// Waits until the op is no longer pending or running and returns its status. The op isn't released
// by this; FILESYS_completeop must still be called.
int FILESYS_waitop(uint32_t h)
{
  if (!h || !fs.ready.load())
    return FILESYS_UNKNOWN;
  FileDevice &d = fs.devices[h & 31];
  if (!d.running.load())
    return FILESYS_UNKNOWN;
  bool main = THREAD_iscurrent(nullptr) != 0;
  for (;;) {
    // The reset comes before the test. If the op finishes between the test and the wait, done is
    // set again and the wait returns at once; the other order could lose that signal.
    EVENT_reset(d.done);
    FileDevice *dev = nullptr;
    FileOp *op = lookup_locked(h, &dev);
    bool busy = op && where(*dev, op) == 1;
    if (op)
      LIST_unlock(&dev->pending);
    if (!busy)
      return FILESYS_status(h);
    // The done event may be reset by another waiter after it was set for
    // this op; the short time-out keeps such a wait from stalling.
    if (main) {
      // This thread keeps its sync tasks running while it waits, hence the shorter time-out.
      SYNCTASK_poll(0);
      EVENT_waitany(1, &d.done, 1);
    } else {
      EVENT_waitany(1, &d.done, 10);
    }
  }
}

// Returns the op's result and puts the op back in the pool, so call it once for each handle after
// the op has finished. Ops that are never completed stay out of the pool, and allocation fails
// when it is empty.
int32_t FILESYS_completeop(uint32_t h)
{
  FileDevice *d = nullptr;
  FileOp *op = lookup_locked(h, &d);
  if (!op || where(*d, op) != 2) {
    if (op)
      LIST_unlock(&d->pending);
    SYS_errorhook("FILESYS_completeop - OPERATION NOT FOUND IN COMPLETED LIST.\n");
    return 0;
  }
  // Taking the op off the list under the lock makes this thread its sole owner, so the rest runs
  // unlocked. A second call with the same handle finds nothing.
  LIST_remove(&d->completed, op);
  LIST_unlock(&d->pending);

  bool cancelled = (op->flags & OP_CANCELLED) != 0;
  bool done = op->status == 1 && !cancelled;
  int32_t result = 0;
  switch (op->type) {
  case FILEOP_OPEN:
    result = op->status == 1 ? op->file : 0;
    // A cancel can arrive after the open has succeeded. The caller asked to drop it, so the file
    // is closed here and the slot isn't lost.
    if (cancelled && result) {
      closefile(result);
      result = 0;
    }
    break;
  case FILEOP_CLOSE:
    // The real close happens here, so a close op that is never completed leaves the file open.
    result = closefile(op->file);
    break;
  case FILEOP_READ:
  case FILEOP_WRITE:
    result = op->length;
    break;
  case FILEOP_SIZE:
  case FILEOP_EXISTS:
    result = op->arg;
    break;
  case FILEOP_SETEND:
  case FILEOP_DELETE:
    result = op->status == 1 ? 1 : 0;
    break;
  case FILEOP_MOUNT: {
    auto *m = static_cast<ArchiveMount *>(op->data);
    if (done && m) {
      LIST_append(&fs.mounted, m);
      result = m->id;
    } else if (m) {
      // A mount that failed or was cancelled still owns its record, and perhaps an open file; both
      // are released here.
      close_mount(m);
    }
    break;
  }
  case FILEOP_UNMOUNT:
    if (op->data) {
      close_mount(static_cast<ArchiveMount *>(op->data));
      result = 1;
    }
    break;
  default:
    break;
  }
  free_path(op);
  op->data = nullptr;
  // Lookups refuse handle 0 and search by value, so the old handle no longer leads to this op.
  op->handle = 0;
  LIST_append(&fs.freeops, op);
  return result;
}

// Cancels an op that is pending or running. Closes, set-ends, deletes and unmounts are refused, as
// are finished ops. The op ends up in the completed list and still needs FILESYS_completeop.
int FILESYS_cancelop(uint32_t h)
{
  FileDevice *d = nullptr;
  FileOp *op = lookup_locked(h, &d);
  if (!op)
    return 0;
  if (where(*d, op) != 1 || op->type == FILEOP_CLOSE || op->type == FILEOP_SETEND ||
      op->type == FILEOP_DELETE || op->type == FILEOP_UNMOUNT) {
    LIST_unlock(&d->pending);
    return 0;
  }
  bool running = d->current == op;
  if (running && (op->type == FILEOP_READ || op->type == FILEOP_WRITE))
    abortfileio(op->file);
  op->flags |= OP_CANCELLED;
  FileOpCallback cb = nullptr;
  void *user = op->user;
  // A pending op is moved to completed here and its callback is called on this thread. A running
  // op is just marked; the worker moves it and makes the call, so the callback runs once in either
  // case.
  if (!running) {
    LIST_remove(&d->pending, op);
    LIST_pushhead(&d->completed, op);
    cb = op->callback;
    if (cb)
      op->flags |= OP_CALLED;
  }
  LIST_unlock(&d->pending);
  if (!running)
    EVENT_set(d->done);
  if (cb)
    cb(h, FILESYS_CANCELLED, user);
  return 1;
}

// If the op is still pending or running, fn is stored for later. If it has finished, fn is called
// at once on the caller's thread. The choice is made under the lock the worker uses to move ops,
// so a finish at the same moment can't skip the call or make it twice.
void FILESYS_callbackop(uint32_t h, FileOpCallback fn)
{
  if (!fn) {
    SYS_errorhook("FILESYS_callbackop - can not specify a NULL callback.\n");
    return;
  }
  FileDevice *d = nullptr;
  FileOp *op = lookup_locked(h, &d);
  if (!op) {
    SYS_errorhook("FILESYS_callbackop - UNKNOWN FILEOP.\n");
    return;
  }
  op->flags |= OP_HASCALLBACK;
  if (where(*d, op) == 1) {
    op->callback = fn;
    LIST_unlock(&d->pending);
    return;
  }
  op->callback = nullptr;
  op->flags |= OP_CALLED;
  int status = (op->flags & OP_CANCELLED) ? int(FILESYS_CANCELLED) : int(signed_status(op));
  void *user = op->user;
  LIST_unlock(&d->pending);
  fn(h, status, user);
}

// Returns 0 for an op that is running, finished or unknown. The op is removed and inserted again
// because its sort key contains the priority.
uint32_t FILESYS_setpriority(uint32_t h, int priority)
{
  FileDevice *d = nullptr;
  FileOp *op = lookup_locked(h, &d);
  if (!op)
    return 0;
  uint32_t r = 0;
  if (d->current != op && LIST_remove(&d->pending, op)) {
    op->priority = uint8_t(priority < 0 ? 0 : priority > 255 ? 255 : priority);
    LIST_insertsorted(&d->pending, op);
    r = h;
  }
  LIST_unlock(&d->pending);
  // A lower number may bring the op within the device's limit, so the worker must look again.
  if (r)
    EVENT_set(d->wake);
  return r;
}

uint32_t FILESYS_error(uint32_t h)
{
  FileDevice *d = nullptr;
  FileOp *op = lookup_locked(h, &d);
  if (!op)
    return 0;
  uint32_t e = where(*d, op) == 2 ? op->error : 0; // set by the worker when it finishes
  LIST_unlock(&d->pending);
  return e;
}

int FILESYS_device(uint32_t h)
{
  FileDevice *d = nullptr;
  FileOp *op = lookup_locked(h, &d);
  if (!op)
    return 0;
  LIST_unlock(&d->pending);
  return int(h & 31);
}

void *FILESYS_userdata(uint32_t h)
{
  FileDevice *d = nullptr;
  FileOp *op = lookup_locked(h, &d);
  if (!op)
    return nullptr;
  void *u = op->user;
  LIST_unlock(&d->pending);
  return u;
}

// Runs fn on the caller's thread while holding the device's lock, with the limit lowered to
// priority. From 255 down to 100, an op queued at 120 waits until the section ends. An op the
// worker has already taken is not stopped.
int FILESYS_atomic(FileAtomicFn fn, int device, int priority, void *user)
{
  if (!fs.ready.load()) {
    SYS_errorhook("FILESYS_atomic - FILE SYSTEM NOT INITIALIZED, CALL FILESYS_init().\n");
    return 0;
  }
  if (device < 0 || device >= FILESYS_DEVICES) {
    SYS_errorhook("FILESYS_atomic - CALLED WITH ILLEGAL FILE DEVICE (%d).\n", device);
    return 0;
  }
  FileDevice &d = fs.devices[device];
  if (!d.running.load() && !start_device(device))
    return 0;
  LOCK_enter(d.devicelock);
  int result = 0;
  int limit = d.limit.load();
  // A section inside another may use the same or a lower number: under a limit of 100, 100 is
  // accepted and 101 refused.
  if (limit < priority) {
    SYS_errorhook("FILESYS_atomic - CALLED AT PRIORITY (%d) LOWER THAN CURRENT DEVICE PRIORITY (%d).\n", priority,
                  limit);
  } else {
    d.limit.store(priority);
    // fn must queue the ops it waits for at priority or below; the worker would hold back anything
    // above it until fn returned.
    result = fn ? fn(priority, user) : 0;
    d.limit.store(limit);
    EVENT_set(d.wake);
  }
  LOCK_leave(d.devicelock);
  return result;
}

// "archive|member" looks in the named archive only. A plain name is tried as a file first and
// then, if search is set, in the mounted archives, so a file on disk takes precedence over a
// member of the same name.
int32_t FILESYS_openpath(const char *path, int flags, int search)
{
  if (!path)
    path = "";
  char archive[FILE_MAXPATH];
  archive[0] = 0;
  const char *member = path;
  int32_t h = 0;
  if (const char *bar = std::strchr(path, '|')) {
    size_t n = size_t(bar - path);
    if (n >= FILE_MAXPATH) {
      SYS_setlasterror(ENAMETOOLONG);
      return 0;
    }
    std::memcpy(archive, path, n);
    archive[n] = 0;
    member = bar + 1;
  } else {
    openfile(path, flags, 0, &h);
  }
  if (!h && search && fs.ready.load()) {
    // Kept because the search may change the last error. If no member is found either, the caller
    // gets the reason the file itself didn't open, or ENOENT when there is none.
    uint32_t err = SYS_getlasterror();
    MemberSearch s{archive, member, 0};
    LIST_foreachlocked(&fs.mounted, find_member, reinterpret_cast<uintptr_t>(&s));
    h = s.file;
    if (h)
      SYS_setlasterror(0);
    else
      SYS_setlasterror(err ? err : uint32_t(ENOENT));
  } else if (!h && !SYS_getlasterror()) {
    SYS_setlasterror(ENOENT);
  }
  return h;
}

void FILESYS_failops(int after, int count)
{
  std::lock_guard<std::mutex> lk(failops_lock);
  failops_after = after < 0 ? 0 : after;
  failops_count = count < 0 ? 0 : count;
}

// Sets up the handle table, the lists and the op pool. Workers start later, at the first use of
// their device. If the system is already running it returns 1 and ignores the arguments.
int FILESYS_init(int filehandles, int, int ops)
{
  if (fs.ready.load())
    return 1;
  filetableinit(filehandles);
  LIST_init(&fs.freeops, nullptr, 0);
  LIST_init(&fs.mounted, nullptr, 0);
  fs.devices = new FileDevice[FILESYS_DEVICES]();
  fs.poolsize = ops > 0 ? ops : 64;
  fs.pool = new FileOp[size_t(fs.poolsize)]();
  for (int i = 0; i < fs.poolsize; i++)
    LIST_pushhead(&fs.freeops, &fs.pool[i]);
  fs.idlock = LOCK_create();
  fs.nextid = -1;
  fs.shutdown.store(false);
  // Set last, because other calls test ready before they touch the lists and devices created
  // above.
  fs.ready.store(true);
  // The flag outlives a shutdown, so starting again doesn't register the exit handler twice.
  if (!fs.exit_registered) {
    fs.exit_registered = true;
    SYS_atexit(FILESYS_shutdown);
  }
  return 1;
}

void FILESYS_shutdown()
{
  if (!fs.ready.load())
    return;
  while (auto *m = static_cast<ArchiveMount *>(LIST_pophead(&fs.mounted)))
    close_mount(m);
  fs.shutdown.store(true);
  for (int i = 0; i < FILESYS_DEVICES; i++) {
    FileDevice &d = fs.devices[i];
    if (d.running.load()) {
      // The worker may be asleep on wake; it has to wake up to see the shutdown flag and leave its
      // loop.
      EVENT_set(d.wake);
      while (d.running.load())
        THREAD_sleep(0);
      // running is cleared just before the thread function returns, so the thread itself must be
      // waited for as well.
      THREAD_wait(&d.thread, 0);
    }
    if (d.wake) {
      // Ops still queued or waiting to be completed give back their paths
      // and mount records.
      while (auto *op = static_cast<FileOp *>(LIST_pophead(&d.pending)))
        free_path(op);
      while (auto *op = static_cast<FileOp *>(LIST_pophead(&d.completed))) {
        free_path(op);
        if (op->type == FILEOP_MOUNT && op->data)
          close_mount(static_cast<ArchiveMount *>(op->data));
      }
      EVENT_destroy(d.wake);
      EVENT_setclose(d.done);
      LOCK_destroy(d.devicelock);
      // The completed list borrows the pending list's lock, so it goes first.
      LIST_destroy(&d.completed);
      LIST_destroy(&d.pending);
    }
  }
  fs.ready.store(false);
  delete[] fs.pool;
  fs.pool = nullptr;
  delete[] fs.devices;
  fs.devices = nullptr;
  LIST_destroy(&fs.freeops);
  LIST_destroy(&fs.mounted);
  LOCK_destroy(fs.idlock);
  fs.idlock = nullptr;
  // Comes after the workers have stopped, and closes the files that callers left open.
  filetableshutdown();
}

int FILESYS_ready() { return fs.ready.load() ? 1 : 0; }

// buf must have room for FILE_MAXPATH bytes.
int FILESYS_fullpath(const char *path, char *buf) { return fullpathname(path, buf, FILE_MAXPATH); }
int FILESYS_setdir(const char *path) { return setdirectory(path); }
int FILESYS_getdir(char *buf) { return getdirectory(buf); }
int FILESYS_filedevice(int32_t file) { return filedrive(file); }
const void *FILESYS_filemapping(int32_t file) { return filemapping(file); }

// Bit 0 stands for A and bit 25 for Z, so a host with C alone gives 4.
uint32_t FILESYS_drives()
{
  uint32_t mask = 0;
  for (int i = 0; i < 26; i++)
    if (HOST_driveroot(char('A' + i)))
      mask |= 1u << i;
  return mask;
}

int FILESYS_volumedrive(const char *path, char *buf) { return volumedrive(path, buf); }
int FILESYS_driveletter(const char *path) { return driveletter(path); }
uint64_t FILESYS_diskfree(const char *root) { return diskfree(root); }
