// Whole-file loaders and savers over the file-system devices.
#include "host/host_file.h"
#include "mosk/cmn/big.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/file.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/sys.h"

#include <cstring>

namespace {

// Priority of each atomic section opened here, handed back to the callbacks as p. Those that open
// a file queue the open at p and the work after it at p - 1, so 100 and then 99: the lower number
// gives the smaller sort key, and a file already open is finished ahead of opens still waiting at
// 100.
constexpr int kPriority = 100;
// Size of the first read of an archive header. A directory that fits in it costs one block and one
// read; a longer one needs a second block of its exact size.
constexpr int32_t kBigHeader = 2704;

// Arguments and result of one operation, passed through the single void pointer of FILESYS_atomic.
// Callers fill it by position, so the field order matters; trailing fields they leave out become
// zero, which is why result starts as null.
struct Call {
  const char *path;
  int report;
  int memflags;
  void *buffer;
  int32_t maxlen;
  const void *data;
  int32_t length;
  void *result;
};

// The record can live on the caller's stack because FILESYS_atomic calls fn before it returns. The
// value is fn's own result, or 0 when the section was refused.
int run(FileAtomicFn fn, Call &c) { return FILESYS_atomic(fn, FILESYS_devicefor(c.path), kPriority, &c); }

// The format must hold exactly one %s. A null path is printed as an empty string.
void report(const Call &c, const char *format)
{
  if (c.report)
    SYS_errorhook(format, c.path ? c.path : "");
}

int do_exists(int p, void *user)
{
  auto &c = *static_cast<Call *>(user);
  return FILESYS_existswait(c.path, p);
}

// Gives 0 for a file that can't be opened and also for an empty one, so a caller that must tell
// them apart needs FILE_exists as well.
int do_size(int p, void *user)
{
  auto &c = *static_cast<Call *>(user);
  int32_t file = 0;
  if (!FILESYS_openwait(c.path, FILESYS_MODE_READ, p, &file)) {
    report(c, "FILE_size - unable to open file %s\n");
    return 0;
  }
  int32_t size = FILESYS_sizewait(file, p - 1);
  FILESYS_closewait(file, p - 1);
  return size;
}

// Sizes the block from the open file, reads it in one request and hands the block over through
// c.result. Each way out after the open closes the file, and the failing ones leave c.result null.
int do_load(int p, void *user)
{
  auto &c = *static_cast<Call *>(user);
  int32_t file = 0;
  if (!FILESYS_openwait(c.path, FILESYS_MODE_READ, p, &file)) {
    report(c, "FILE_load - unable to open file %s\n");
    return 0;
  }
  int32_t length = FILESYS_sizewait(file, p - 1);
  void *block = MEM_alloc(c.path, length, c.memflags);
  if (!block) {
    report(c, "FILE_load - unable to reserve memory for file %s\n");
    FILESYS_closewait(file, p - 1);
    return 0;
  }
  int32_t got = FILESYS_readwait(file, 0, block, length, p - 1);
  FILESYS_closewait(file, p - 1);
  if (got != length) {
    // A short read would hand back a block with an unread tail.
    report(c, "FILE_load - unable to read file %s\n");
    MEM_free(block);
    return 0;
  }
  // From here the block belongs to the caller. It is set only after a full read, so load never
  // returns a partly filled block.
  c.result = block;
  return 1;
}

int do_loadat(int p, void *user)
{
  auto &c = *static_cast<Call *>(user);
  int32_t file = 0;
  if (!FILESYS_openwait(c.path, FILESYS_MODE_READ, p, &file)) {
    report(c, "FILE_loadat - unable to open file %s\n");
    return 0;
  }
  // A maxlen of 0 or less means no limit: the request becomes the largest int32_t and readfile
  // trims it to what the file holds. The buffer must then have room for the whole file.
  int32_t n = FILESYS_readwait(file, 0, c.buffer, c.maxlen > 0 ? c.maxlen : 0x7FFFFFFF, p - 1);
  FILESYS_closewait(file, p - 1);
  return n;
}

// Reads a fixed first piece, lets the BIG functions tell the kind and directory size from it, and
// reads the rest only if the directory is longer. With a size of 5000, the first 2704 bytes are
// copied over and 2296 more are read from offset 2704.
int do_bigheader(int p, void *user)
{
  auto &c = *static_cast<Call *>(user);
  int32_t file = 0;
  if (!FILESYS_openwait(c.path, FILESYS_MODE_READ, p, &file)) {
    report(c, "FILE_loadbigheader - unable to open file %s\n");
    return 0;
  }
  auto *block = static_cast<uint8_t *>(MEM_alloc(c.path, kBigHeader, c.memflags));
  if (!block) {
    report(c, "FILE_loadbigheader - unable to reserve memory for file %s\n");
    FILESYS_closewait(file, p - 1);
    return 0;
  }
  int32_t got = FILESYS_readwait(file, 0, block, kBigHeader, p - 1);
  // A negative count would turn into a huge size_t in the memset and the BIG calls below.
  if (got < 0)
    got = 0;
  std::memset(block + got, 0, size_t(kBigHeader - got)); // a short file leaves no stale bytes
  uint32_t size = BIG_headersize(block, size_t(got));
  int kind = BIG_headertype(block, size_t(got));
  // The size must reach a minimum that depends on the kind and must fit the int32_t passed to
  // MEM_alloc. The last test catches a short file: with 1000 bytes read, a claimed size of 2000 is
  // refused. A claim above 2704 passes here and is checked by the second read.
  if (!kind || size < (kind == 1 ? 6u : 16u) || size > uint32_t(0x7FFFFFFF) ||
      (size <= uint32_t(kBigHeader) && size > uint32_t(got))) {
    // No archive, or one that ends inside its directory.
    report(c, "FILE_loadbigheader - invalid big file header in file %s\n");
    MEM_free(block);
    FILESYS_closewait(file, p - 1);
    return 0;
  }
  // The directory is already complete, so the first block is returned as it is. It stays 2704
  // bytes long even when the directory is shorter.
  if (size <= uint32_t(kBigHeader)) {
    FILESYS_closewait(file, p - 1);
    c.result = block;
    return 1;
  }
  auto *big = static_cast<uint8_t *>(MEM_alloc(c.path, int32_t(size), c.memflags));
  if (!big) {
    report(c, "FILE_loadbigheader - unable to reserve memory for file %s\n");
    MEM_free(block);
    FILESYS_closewait(file, p - 1);
    return 0;
  }
  std::memcpy(big, block, size_t(kBigHeader));
  MEM_free(block);
  int32_t rest = int32_t(size) - kBigHeader;
  int32_t more = FILESYS_readwait(file, kBigHeader, big + kBigHeader, rest, p - 1);
  FILESYS_closewait(file, p - 1);
  // The directory must be complete: a file that ends inside it gives fewer bytes than rest, and
  // the block is dropped.
  if (more != rest) {
    report(c, "FILE_loadbigheader - invalid big file header in file %s\n");
    MEM_free(big);
    return 0;
  }
  c.result = big;
  return 1;
}

int do_save(int p, void *user)
{
  // A temporary file of this writer's own in the same folder, synced, then
  // renamed over the file: a crash or a second writer never leaves a
  // half-written file in its place.
  // A device or a FIFO is written in place and a symbolic link through to
  // the name it leads to: neither is ever replaced by a regular file.
  auto &c = *static_cast<Call *>(user);
  char target[4096];
  int linked = 0;
  switch (savetarget(c.path, target, sizeof target, &linked)) {
  case HOST_SAVE_FOLDER:
    report(c, "FILE_save - %s is a folder\n");
    return 0;
  case HOST_SAVE_INPLACE:
    if (!HOST_writeinplace(target, c.data, c.length > 0 ? size_t(c.length) : 0)) {
      report(c, "FILE_save - failure writing to file %s\n");
      return 0;
    }
    return 1;
  case HOST_SAVE_RENAME:
    break;
  default:
    report(c, "FILE_save - unable to open file %s\n");
    return 0;
  }
  // A linked file is saved under the name the link leads to, so the rename below replaces that
  // file and leaves the link in place.
  const char *dest = linked ? target : c.path;
  size_t n = std::strlen(dest);
  char tmp[sizeof target];
  int32_t file = 0;
  bool opened = false;
  // Each try takes a new suffix, because creating fails when the name is taken. After eight
  // failures, or when the name would not fit tmp, opened stays false and nothing has been written.
  for (int tries = 0; !opened && tries < 8; tries++) {
    char suffix[48];
    HOST_tempsuffix(suffix, sizeof suffix);
    size_t k = std::strlen(suffix);
    if (n + k >= sizeof tmp)
      break;
    std::memcpy(tmp, dest, n);
    std::memcpy(tmp + n, suffix, k + 1);
    opened = FILESYS_openwait(tmp, FILESYS_MODE_CREATE, p, &file) != 0; // fails when it exists
  }
  if (!opened) {
    report(c, "FILE_save - unable to open file %s\n");
    return 0;
  }
  // A length of 0 or less skips the write and still goes on to the rename, so the result is an
  // empty file.
  int32_t put = c.length > 0 ? FILESYS_writewait(file, 0, c.data, c.length, p - 1) : 0;
  // The data must be complete and synced before the rename makes it visible under the real name. A
  // short write skips the sync and makes the save fail.
  bool ok = put == (c.length > 0 ? c.length : 0) && syncfile(file);
  FILESYS_closewait(file, p - 1);
  if (ok)
    ok = renamefile(tmp, dest) != 0;
  if (!ok) {
    // The old file is still in place at this point; only the temporary one is removed.
    FILESYS_deletewait(tmp, p - 1);
    report(c, "FILE_save - failure writing to file %s\n");
    return 0;
  }
  removestaletemps(dest);
  return 1;
}

int32_t size_of(const char *path, int rep)
{
  Call c{path, rep};
  return run(do_size, c);
}

void *load(const char *path, int memflags, int rep)
{
  Call c{path, rep, memflags};
  return run(do_load, c) ? c.result : nullptr;
}

int32_t loadat(const char *path, void *buffer, int32_t maxlen, int rep)
{
  Call c{path, rep, 0, buffer, maxlen};
  return run(do_loadat, c);
}

// Arguments of a scatter load. blocks is the caller's array with one entry for each path, and the
// loaded blocks in it belong to the caller.
struct Scatter {
  int count;
  const char *const *paths;
  void **blocks;
  int memflags;
  int report;
};

// One failure doesn't end the loop: the remaining files are still loaded, a failed entry is null,
// and the result is 0. A caller that gets 0 still has the other blocks to free.
int do_scatter(int, void *user)
{
  auto &s = *static_cast<Scatter *>(user);
  bool failed = false;
  for (int i = 0; i < s.count; i++) {
    // Each load opens its own atomic section at 100 inside the outer one. FILESYS_atomic accepts
    // that because it refuses only a priority above the current limit. The load is quiet so that a
    // failure is reported once, under the scatter name.
    s.blocks[i] = load(s.paths[i], s.memflags, 0);
    if (!s.blocks[i]) {
      if (s.report)
        SYS_errorhook("FILE_scatterload - unable to load file %s\n", s.paths[i] ? s.paths[i] : "");
      failed = true;
    }
  }
  return failed ? 0 : 1;
}

int scatter(int count, const char *const *paths, void **blocks, int memflags, int rep)
{
  if (count <= 0 || !paths || !blocks)
    return 0;
  Scatter s{count, paths, blocks, memflags, rep};
  // The outer section covers the device of the first path only; files on other devices are guarded
  // just by the section of their own load.
  return FILESYS_atomic(do_scatter, FILESYS_devicefor(paths[0]), kPriority, &s);
}

void *bigheader(const char *path, int memflags, int rep)
{
  Call c{path, rep, memflags};
  return run(do_bigheader, c) ? c.result : nullptr;
}

int save(const char *path, const void *data, int32_t length, int rep)
{
  if (!path)
    return 0;
  Call c{path, rep, 0, nullptr, 0, data, length};
  return run(do_save, c);
}

} // namespace

int FILE_exists(const char *path)
{
  Call c{path, 0};
  return run(do_exists, c);
}

int32_t FILE_size(const char *path) { return size_of(path, 1); }
int32_t FILE_sizequiet(const char *path) { return size_of(path, 0); }
void *FILE_load(const char *path, int memflags) { return load(path, memflags, 1); }
void *FILE_loadquiet(const char *path, int memflags) { return load(path, memflags, 0); }
int32_t FILE_loadat(const char *path, void *buffer, int32_t maxlen) { return loadat(path, buffer, maxlen, 1); }
int32_t FILE_loadatquiet(const char *path, void *buffer, int32_t maxlen) { return loadat(path, buffer, maxlen, 0); }
int FILE_scatterload(int count, const char *const *paths, void **blocks, int memflags)
{
  return scatter(count, paths, blocks, memflags, 1);
}
int FILE_scatterloadquiet(int count, const char *const *paths, void **blocks, int memflags)
{
  return scatter(count, paths, blocks, memflags, 0);
}
void *FILE_loadbigheader(const char *path, int memflags) { return bigheader(path, memflags, 1); }
void *FILE_loadbigheaderquiet(const char *path, int memflags) { return bigheader(path, memflags, 0); }
int FILE_save(const char *path, const void *data, int32_t length) { return save(path, data, length, 1); }
int FILE_savequiet(const char *path, const void *data, int32_t length) { return save(path, data, length, 0); }

int FILE_existscompat(const char *path) { return FILE_exists(path); }
int32_t FILE_sizecompat(const char *path) { return FILE_size(path); }
int32_t FILE_sizequietcompat(const char *path) { return FILE_sizequiet(path); }
void *FILE_loadcompat(const char *path, int memflags) { return FILE_load(path, memflags); }
void *FILE_loadquietcompat(const char *path, int memflags) { return FILE_loadquiet(path, memflags); }
// Passing 0 as maxlen reads the whole file, so the buffer must be large enough for it. An empty
// file reads 0 bytes and gives null, the same as a failed open.
void *FILE_loadatcompat(const char *path, void *buffer) { return FILE_loadat(path, buffer, 0) ? buffer : nullptr; }
void *FILE_loadatquietcompat(const char *path, void *buffer)
{
  return FILE_loadatquiet(path, buffer, 0) ? buffer : nullptr;
}
int FILE_savecompat(const char *path, const void *data, int32_t length) { return FILE_save(path, data, length); }
int FILE_savequietcompat(const char *path, const void *data, int32_t length)
{
  return FILE_savequiet(path, data, length);
}
void *FILE_loadbigheadercompat(const char *path, int memflags) { return FILE_loadbigheader(path, memflags); }
int FILE_scatterloadcompat(int count, const char *const *paths, void **blocks, int memflags)
{
  return FILE_scatterload(count, paths, blocks, memflags);
}
int FILE_scatterloadquietcompat(int count, const char *const *paths, void **blocks, int memflags)
{
  return FILE_scatterloadquiet(count, paths, blocks, memflags);
}
