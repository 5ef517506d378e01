// The platform file layer: the library's handle table over host files,
// mapped files and memory files.
#include "mosk/pc/file.h"

#include "host/host_file.h"
#include "host/host_thread.h"
#include "host/host_time.h"
#include "mosk/pc/sys.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// One slot of the handle table. It is an ordinary host file (os set, view null), a mapped file (os
// and view set) or a memory file (os -1, view pointing at the caller's bytes). unit is the largest
// piece moved in one step of a transfer.
struct PlatformFile {
  uint8_t inuse;
  uint8_t drive;
  std::atomic<uint8_t> running; // cleared from another thread to stop a read
  int os;                       // -1 for a memory file
  int flags;
  int unit;
  int mapped;                   // 1 when view is a mapping of os
  uint8_t *view;
  int32_t position;
  int32_t size;
};

constexpr int kSector = 512;

// The table and one lock for each of 32 drive numbers. A lock is created at first use and kept
// until filetableshutdown.
struct FileTable {
  PlatformFile *entries = nullptr;
  int count = 0;
  HostLock *drivelocks[32] = {};
};

FileTable ft;
std::mutex table_lock; // guards the table itself and the drive-lock creation

// A handle is the bitwise complement of its slot index: slot 0 is -1 and slot 5 is -6. Handles are
// therefore negative, which leaves 0 free to mean no file.
PlatformFile *entry_of(int32_t handle)
{
  if (handle >= 0 || !ft.entries) {
    SYS_setlasterror(FILE_ERROR_INVALID_HANDLE);
    return nullptr;
  }
  int index = ~handle;
  if (index >= ft.count || !ft.entries[index].inuse) {
    SYS_setlasterror(FILE_ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &ft.entries[index];
}

HostLock *drive_lock(int drive)
{
  std::lock_guard<std::mutex> lk(table_lock);
  drive &= 31;
  if (!ft.drivelocks[drive])
    ft.drivelocks[drive] = HOST_lockcreate();
  return ft.drivelocks[drive];
}

// Holds the drive's lock for one scope, so file calls on the same drive run one after another.
// drive_lock has released table_lock by the time the wait for the drive begins.
struct DriveGuard {
  HostLock *l;
  explicit DriveGuard(int drive) : l(drive_lock(drive)) { HOST_lockenter(l); }
  ~DriveGuard() { HOST_lockleave(l); }
};

void release_entry(PlatformFile *e)
{
  e->inuse = 0;
}

// A null path is refused with the same error as one that is too long.
bool path_fits(const char *path)
{
  if (!path || std::strlen(path) >= FILE_MAXPATH) {
    SYS_setlasterror(ENAMETOOLONG);
    return false;
  }
  return true;
}

bool translate(const char *path, char *host, size_t n)
{
  if (!path_fits(path))
    return false;
  if (!HOST_translatepath(path, host, n)) {
    SYS_setlasterror(uint32_t(errno));
    return false;
  }
  return true;
}

} // namespace

// Calling it again closes the files of the old table first. That happens before table_lock is
// taken, because the shutdown takes this non-recursive mutex itself.
void filetableinit(int count)
{
  if (ft.entries)
    filetableshutdown();
  if (count <= 0)
    count = 64;
  std::lock_guard<std::mutex> lk(table_lock);
  ft.entries = new PlatformFile[size_t(count)]();
  ft.count = count;
}

void filetableshutdown()
{
  if (!ft.entries)
    return;
  // This loop must run without table_lock, since closefile locks it to free the slot.
  for (int i = 0; i < ft.count; i++)
    if (ft.entries[i].inuse)
      closefile(~i);
  std::lock_guard<std::mutex> lk(table_lock);
  delete[] ft.entries;
  ft.entries = nullptr;
  ft.count = 0;
  for (HostLock *&l : ft.drivelocks) {
    if (l)
      HOST_lockdestroy(l);
    l = nullptr;
  }
}

int filetableready() { return ft.entries != nullptr; }

// Claims the first free slot and returns its index, or ft.count when the table is full, so callers
// must compare before indexing. inuse is set under table_lock, which keeps two threads from
// getting the same slot. The table is created with 64 slots if there is none.
int allocfileslot()
{
  if (!ft.entries)
    filetableinit(64);
  std::lock_guard<std::mutex> lk(table_lock);
  for (int i = 0; i < ft.count; i++) {
    PlatformFile &e = ft.entries[i];
    if (!e.inuse) {
      e.inuse = 1;
      e.drive = 0;
      e.running.store(0);
      e.os = -1;
      e.flags = 0;
      e.unit = 0;
      e.mapped = 0;
      e.view = nullptr;
      e.position = 0;
      e.size = 0;
      return i;
    }
  }
  return ft.count;
}

// Sets the handle to 0 first and stores the real one last, so on each failure after the null check
// the caller sees 0. A slot claimed for a failed host open is given back.
int openfile(const char *path, int flags, int unit, int32_t *handle)
{
  if (!handle)
    return 0;
  *handle = 0;
  SYS_setlasterror(0);
  char host[4096];
  if (!translate(path, host, sizeof host))
    return 0;
  int slot = allocfileslot();
  if (slot >= ft.count) {
    SYS_setlasterror(EMFILE);
    return 0;
  }
  PlatformFile &e = ft.entries[slot];
  e.flags = flags;
  e.drive = uint8_t(drivenumber(path));
  DriveGuard g(e.drive);

  int hf = 0;
  if (flags & FILE_OPEN_READ)
    hf |= HOST_FILE_READ;
  if (flags & FILE_OPEN_WRITE)
    hf |= HOST_FILE_WRITE;
  // CREATE alone fails if the file exists, CREATE with REPLACE empties an existing file, and
  // REPLACE alone empties a file without asking for it to be created. FILE_save relies on the
  // first case for its temporary names.
  if (flags & FILE_OPEN_CREATE) {
    hf |= HOST_FILE_CREATE;
    hf |= (flags & FILE_OPEN_REPLACE) ? HOST_FILE_TRUNCATE : HOST_FILE_EXCL;
  } else if (flags & FILE_OPEN_REPLACE) {
    hf |= HOST_FILE_TRUNCATE;
  }
  if (flags & FILE_OPEN_SEQUENTIAL)
    hf |= HOST_FILE_SEQUENTIAL;
  if (flags & FILE_OPEN_WRITETHROUGH)
    hf |= HOST_FILE_SYNC;
  // Unbuffered transfers would need aligned buffers and offsets; the system
  // cache serves the same purpose here, so that flag only stays recorded.
  int fd = HOST_fileopen(host, hf);
  if (fd < 0) {
    SYS_setlasterror(uint32_t(errno));
    release_entry(&e);
    return 0;
  }
  e.os = fd;
  if (unit > 0)
    e.unit = unit > kSector ? (unit + kSector - 1) / kSector * kSector : kSector;
  else
    e.unit = 16384;
  int64_t sz = HOST_filesize(fd);
  // Sizes and positions are 32-bit, so a larger file is treated as ending at INT32_MAX. A failed
  // size query counts as 0.
  e.size = sz < 0 ? 0 : (sz > INT32_MAX ? INT32_MAX : int32_t(sz));
  e.position = 0;
  if (flags & FILE_OPEN_MAP) {
    e.view = static_cast<uint8_t *>(HOST_filemap(fd, size_t(e.size), (flags & FILE_OPEN_WRITE) != 0));
    if (e.view)
      e.mapped = 1;
    else
      e.flags &= ~FILE_OPEN_MAP;
  }
  *handle = ~slot;
  return 1;
}

// Makes a handle over bytes that are already in memory. They aren't copied, so they must outlive
// the handle; writefile refuses to change them.
int openmemfile(const void *data, int32_t size, int drive, int unit, int32_t *handle)
{
  if (!handle)
    return 0;
  *handle = 0;
  int slot = allocfileslot();
  if (slot >= ft.count) {
    SYS_setlasterror(EMFILE);
    return 0;
  }
  PlatformFile &e = ft.entries[slot];
  e.drive = uint8_t(drive & 31);
  e.os = -1;
  e.flags = FILE_OPEN_MAP;
  e.unit = unit > 0 ? unit : 16384;
  // Keeps closefile from unmapping memory that this layer did not map.
  e.mapped = 0;
  e.view = static_cast<uint8_t *>(const_cast<void *>(data));
  e.position = 0;
  e.size = size < 0 ? 0 : size;
  *handle = ~slot;
  return 1;
}

int closefile(int32_t handle)
{
  PlatformFile *e = entry_of(handle);
  if (!e)
    return 0;
  {
    // The drive's lock is released at the end of this block, before table_lock is taken. The slot
    // is freed last, so it can't be handed out again while its file is being closed.
    DriveGuard g(e->drive);
    if (e->mapped)
      HOST_fileunmap(e->view, size_t(e->size));
    if (e->os >= 0)
      HOST_fileclose(e->os);
    e->mapped = 0;
    e->view = nullptr;
    e->os = -1;
  }
  std::lock_guard<std::mutex> lk(table_lock);
  release_entry(e);
  return 1;
}

// Reads from the current position in pieces of unit bytes. For 40000 bytes and a unit of 16384 the
// pieces are 16384, 16384 and 7232. A result of 0 may mean end of file or an error; the last
// error, cleared at the start, tells them apart.
int32_t readfile(int32_t handle, void *buffer, int32_t length)
{
  PlatformFile *e = entry_of(handle);
  if (!e)
    return 0;
  DriveGuard g(e->drive);
  SYS_setlasterror(0);
  if (e->position > e->size)
    e->position = e->size;
  if (length < 0)
    length = 0;
  // At position 900 of a 1000-byte file, a request for 300 becomes 100, so a mapped read can't run
  // past its view.
  if (length > e->size - e->position)
    length = e->size - e->position;
  e->running.store(1);
  auto *dst = static_cast<uint8_t *>(buffer);
  int32_t total = 0;
  int32_t remaining = length;
  int32_t unit = e->unit;
  // running is tested between pieces, so abortfileio stops the read after the piece in progress
  // and the bytes already read are still counted.
  while (remaining > 0 && e->running.load() == 1) {
    if (unit > remaining)
      unit = remaining;
    int32_t got;
    if (e->view) {
      std::memcpy(dst, e->view + e->position, size_t(unit));
      got = unit;
      HOST_sleepms(0);
    } else {
      int64_t n = HOST_fileread(e->os, dst, size_t(unit));
      if (n < 0) {
        SYS_setlasterror(uint32_t(errno));
        // An error discards the count of earlier pieces, although the position has already moved
        // past them.
        total = 0;
        break;
      }
      got = int32_t(n);
    }
    e->position += got;
    if (e->position > e->size)
      e->position = e->size;
    total += got;
    dst += got;
    remaining -= got;
    // A short piece means the host has no more to give now, so the loop ends with what it has.
    if (got < unit)
      break;
  }
  e->running.store(0);
  return total;
}

int32_t writefile(int32_t handle, const void *data, int32_t length)
{
  PlatformFile *e = entry_of(handle);
  if (!e)
    return 0;
  DriveGuard g(e->drive);
  SYS_setlasterror(0);
  if (e->position > e->size)
    e->position = e->size;
  if (length < 0)
    length = 0;
  if (e->view && length > e->size - e->position)
    length = e->size - e->position; // a mapped or memory file cannot grow
  // Only host files reach this test; the loop checks files with a view itself, so a zero-length
  // write to one of those sets no error.
  if (!e->view && !(e->flags & FILE_OPEN_WRITE)) {
    SYS_setlasterror(EBADF);
    return 0;
  }
  auto *src = static_cast<const uint8_t *>(data);
  int32_t total = 0;
  int32_t remaining = length;
  int32_t unit = e->unit;
  while (remaining > 0) {
    if (unit > remaining)
      unit = remaining;
    int32_t put;
    if (e->view) {
      if (e->os < 0 || !(e->flags & FILE_OPEN_WRITE)) {
        SYS_setlasterror(EACCES); // memory files and read-only mappings take no writes
        total = 0;
        break;
      }
      std::memcpy(e->view + e->position, src, size_t(unit));
      put = unit;
      HOST_sleepms(0);
    } else {
      int64_t n = HOST_filewrite(e->os, src, size_t(unit));
      if (n < 0) {
        SYS_setlasterror(uint32_t(errno));
        total = 0;
        break;
      }
      put = int32_t(n);
    }
    e->position += put;
    // A write past the old end makes the file longer, and later reads and seeks use the new size.
    if (e->position > e->size)
      e->size = e->position;
    total += put;
    src += put;
    remaining -= put;
    if (put < unit)
      break;
  }
  return total;
}

// Limits the position to the range from 0 to the file's size. In a 1000-byte file a seek to 5000
// goes to 1000, so a following write continues at the end and leaves no gap.
int seekfile(int32_t handle, int32_t position)
{
  PlatformFile *e = entry_of(handle);
  if (!e)
    return 0;
  DriveGuard g(e->drive);
  if (position < 0)
    position = 0;
  if (position > e->size)
    position = e->size;
  // A host file has its own position that must move too; for a view the stored position is the
  // only one.
  if (!e->view && e->os >= 0) {
    int64_t p = HOST_fileseek(e->os, position);
    if (p >= 0)
      e->position = int32_t(p);
  } else {
    e->position = position;
  }
  return 1;
}

int32_t tellfile(int32_t handle)
{
  PlatformFile *e = entry_of(handle);
  if (!e)
    return 0;
  if (e->os >= 0 && !e->view) {
    int64_t p = HOST_filetell(e->os);
    e->position = p < 0 ? 0 : int32_t(p);
  }
  return e->position;
}

// The new end is the host file's current position; the argument is where to go afterwards. At 300
// with an argument of 0, the file becomes 300 bytes long and the position returns to 0. Files with
// a view are refused, which keeps the size equal to the mapped length that closefile unmaps.
int setendfile(int32_t handle, int32_t position)
{
  PlatformFile *e = entry_of(handle);
  if (!e)
    return 0;
  DriveGuard g(e->drive);
  if (e->view || e->os < 0)
    return 0;
  int64_t at = HOST_filetell(e->os);
  if (at < 0 || HOST_filetruncate(e->os, at) != 0) {
    SYS_setlasterror(uint32_t(errno));
    return 0;
  }
  e->size = at > INT32_MAX ? INT32_MAX : int32_t(at);
  if (position < 0)
    position = 0;
  int64_t p = HOST_fileseek(e->os, position);
  e->position = p < 0 ? e->position : int32_t(p);
  return 1;
}

// Each output pointer may be null, and that value is then skipped.
int fileinfo(int32_t handle, int *flags, int *unit, int32_t *size, uint64_t *freebytes)
{
  PlatformFile *e = entry_of(handle);
  if (!e)
    return 0;
  DriveGuard g(e->drive);
  if (flags)
    *flags = e->flags;
  if (unit)
    *unit = e->unit;
  if (size)
    *size = e->size;
  if (freebytes) {
    // Drive 0 has no letter and is counted as drive 3, which gives "C:\".
    char root[4] = {char(64 + (e->drive ? e->drive : 3)), ':', '\\', 0};
    *freebytes = diskfree(root);
  }
  return 1;
}

// Takes no drive lock on purpose of reaching a running read: readfile holds that lock for its
// whole transfer, so waiting for it would come too late. Returns 1 if a read was in progress and 0
// otherwise.
int abortfileio(int32_t handle)
{
  PlatformFile *e = entry_of(handle);
  if (!e)
    return 0;
  return e->running.exchange(0);
}

// The pointer is valid until the handle is closed. It is null for a file that was opened without a
// mapping or whose mapping failed.
const void *filemapping(int32_t handle)
{
  PlatformFile *e = entry_of(handle);
  return e ? e->view : nullptr;
}

int filedrive(int32_t handle)
{
  PlatformFile *e = entry_of(handle);
  return e ? e->drive : 0;
}

// Locks the file's whole drive, so calls from other threads on other files of that drive wait too.
// Each call needs an unlockfile while the handle is still open, because the drive is looked up
// through the handle.
int lockfile(int32_t handle)
{
  PlatformFile *e = entry_of(handle);
  if (!e)
    return 0;
  HOST_lockenter(drive_lock(e->drive));
  return 1;
}

int unlockfile(int32_t handle)
{
  PlatformFile *e = entry_of(handle);
  if (!e)
    return 0;
  HOST_lockleave(drive_lock(e->drive));
  return 1;
}

int syncfile(int32_t handle)
{
  PlatformFile *e = entry_of(handle);
  if (!e)
    return 0;
  DriveGuard g(e->drive);
  // A memory file has nothing to flush, so this counts as success.
  if (e->os < 0)
    return 1;
  if (HOST_filesync(e->os) != 0) {
    SYS_setlasterror(uint32_t(errno));
    return 0;
  }
  return 1;
}

int deletefile(const char *path)
{
  SYS_setlasterror(0);
  char host[4096];
  if (!translate(path, host, sizeof host))
    return 0;
  DriveGuard g(drivenumber(path));
  if (HOST_filedelete(host) != 0) {
    SYS_setlasterror(uint32_t(errno));
    return 0;
  }
  return 1;
}

void removestaletemps(const char *path)
{
  char host[4096];
  if (translate(path, host, sizeof host))
    HOST_removestaletemps(host);
}

// Translates path and asks the host how it should be saved. linked becomes 1 when the name to
// write differs from the translated one; target is not looked at after a failure.
int savetarget(const char *path, char *target, size_t n, int *linked)
{
  char host[4096];
  if (!translate(path, host, sizeof host))
    return HOST_SAVE_FAIL;
  int way = HOST_saveway(host, target, n);
  *linked = way != HOST_SAVE_FAIL && std::strcmp(host, target) != 0;
  return way;
}

int renamefile(const char *from, const char *to)
{
  SYS_setlasterror(0);
  char hfrom[4096], hto[4096];
  if (!translate(from, hfrom, sizeof hfrom) || !translate(to, hto, sizeof hto))
    return 0;
  // Locks the drive of the new name only.
  DriveGuard g(drivenumber(to));
  if (HOST_filerename(hfrom, hto) != 0) {
    SYS_setlasterror(uint32_t(errno));
    return 0;
  }
  return 1;
}
