// The file system: every file operation is a FileOp queued on one of 32
// devices, each with a worker thread of its own (started the first time the
// device is used) that carries its operations out one at a time, most urgent
// priority first (0 is the most urgent, 255 the least), in queue order among
// equals. The issuer learns of completion by polling FILESYS_status, by
// waiting, or through a callback run on the worker thread, and finally takes
// the result with FILESYS_completeop, which returns the op to the pool.
//
// A path's device is its drive number (A = 1 ... Z = 26); archive members
// ("archive|member") and paths without a drive go to device 0, so transfers
// on different drives overlap while those on one drive are serialised.
// Mounted archives make their members openable as read-only memory files.
// FILESYS_atomic gives a function the use of a device at a priority: while it
// runs the worker starts only ops at least that urgent.
//
// Op handles are device | sequence << 5, never 0; an op completed and freed is
// unknown (-3) from then on.
#pragma once
#include <cstdint>

using FileOpCallback = void (*)(uint32_t op, int status, void *user);
using FileAtomicFn = int (*)(int priority, void *user);

enum {
  FILESYS_DEVICES = 32,
  // Operation types.
  FILEOP_OPEN = 0,
  FILEOP_CLOSE,
  FILEOP_READ,
  FILEOP_WRITE,
  FILEOP_SIZE,
  FILEOP_SETEND,
  FILEOP_EXISTS,
  FILEOP_DELETE,
  FILEOP_BARRIER,
  FILEOP_MOUNT,
  FILEOP_UNMOUNT,
  // Open modes of FILESYS_open.
  FILESYS_MODE_READ = 0x1,       // read only, shared; mounted archives are searched
  FILESYS_MODE_CREATE = 0x2,
  FILESYS_MODE_REPLACE = 0x4,
  FILESYS_MODE_MAP = 0x8,
  FILESYS_MODE_UNBUFFERED = 0x10,
  FILESYS_MODE_SEQUENTIAL = 0x20,
  // FILESYS_status results.
  FILESYS_PENDING = 0,
  FILESYS_DONE = 1,
  FILESYS_CANCELLED = -1,
  FILESYS_FAILED = -2,
  FILESYS_UNKNOWN = -3,
};

// Queueing: each returns the op handle, 0 when nothing was queued.
uint32_t FILESYS_open(const char *path, int mode, int priority, void *user);
uint32_t FILESYS_close(int32_t file, int priority, void *user);
uint32_t FILESYS_read(int32_t file, int32_t offset, void *buffer, int32_t length, int priority, void *user);
uint32_t FILESYS_write(int32_t file, int32_t offset, const void *data, int32_t length, int priority, void *user);
uint32_t FILESYS_size(int32_t file, int priority, void *user);
uint32_t FILESYS_setend(int32_t file, int32_t position, int priority, void *user);
uint32_t FILESYS_exists(const char *path, int priority, void *user);
uint32_t FILESYS_delete(const char *path, int priority, void *user);
uint32_t FILESYS_barrier(int device, int priority, void *user);
uint32_t FILESYS_mount(const char *path, int mode, int priority, void *user);
uint32_t FILESYS_unmount(int32_t archive, int priority, void *user);
int FILESYS_devicefor(const char *path);

// Results and control.
int FILESYS_status(uint32_t op);
int FILESYS_waitop(uint32_t op);
int32_t FILESYS_completeop(uint32_t op);
int FILESYS_cancelop(uint32_t op);
void FILESYS_callbackop(uint32_t op, FileOpCallback fn);
uint32_t FILESYS_setpriority(uint32_t op, int priority);
uint32_t FILESYS_error(uint32_t op);
int FILESYS_device(uint32_t op);
void *FILESYS_userdata(uint32_t op);
int FILESYS_atomic(FileAtomicFn fn, int device, int priority, void *user);
// The sort key of a queued op: priority << 24 | sequence.
uint32_t FILESYS_opkey(void *op, uintptr_t keyarg);
// Opens a path (or "archive|member") with platform open flags; search also
// looks in the mounted archives. Returns the file handle or 0.
int32_t FILESYS_openpath(const char *path, int flags, int search);

// Test hook: after `after` more ops have been allocated, the next `count`
// allocations fail as though the pool were empty (reported as such); count
// 0 turns it off. Lets tests show that a chain whose next op cannot be
// queued still ends.
void FILESYS_failops(int after, int count);

int FILESYS_init(int filehandles, int reserved, int ops);
void FILESYS_shutdown();
int FILESYS_ready();

// Thin wrappers over the platform file layer.
int FILESYS_fullpath(const char *path, char *buf);
int FILESYS_setdir(const char *path);
int FILESYS_getdir(char *buf);
int FILESYS_filedevice(int32_t file);
const void *FILESYS_filemapping(int32_t file);
uint32_t FILESYS_drives();
int FILESYS_volumedrive(const char *path, char *buf);
int FILESYS_driveletter(const char *path);
uint64_t FILESYS_diskfree(const char *root);

// Waiting wrappers: queue one op (or a chain of 8 KiB pieces for reads and
// writes), wait for it and complete it. Each returns 0 when nothing could be
// queued.
int FILESYS_openwait(const char *path, int mode, int priority, int32_t *file);
int32_t FILESYS_readwait(int32_t file, int32_t offset, void *buffer, int32_t length, int priority);
int32_t FILESYS_writewait(int32_t file, int32_t offset, const void *data, int32_t length, int priority);
int FILESYS_closewait(int32_t file, int priority);
int32_t FILESYS_sizewait(int32_t file, int priority);
int FILESYS_setendwait(int32_t file, int32_t position, int priority);
int FILESYS_mountwait(const char *path, int mode, int priority, int32_t *archive);
int FILESYS_unmountwait(int32_t archive, int priority);
int FILESYS_existswait(const char *path, int priority);
int FILESYS_deletewait(const char *path, int priority);
