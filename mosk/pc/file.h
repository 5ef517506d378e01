// The library's files: the platform file layer with its own handle table,
// directory search, buffered byte files, and the whole-file loaders and
// savers that run on the file-system devices.
//
// A file handle is a small negative number (the one's complement of a table
// index); an archive member inside a mapped archive opens as a memory file
// and is read through the same calls as a file on disk. Every operation on a
// file holds the lock of the file's drive, so transfers on one drive never
// overlap. Paths are the library's own (backslashes, drive letters, any case)
// and go through the host path translator; a path must be shorter than
// FILE_MAXPATH characters: a longer one fails, it is never cut short.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

enum {
  FILE_MAXPATH = 260,          // path buffers, the NUL included
  FILE_ERROR_INVALID_HANDLE = 9, // the last error of an operation on a bad handle
};

// Flags of openfile.
enum {
  FILE_OPEN_READ = 0x1,
  FILE_OPEN_WRITE = 0x2,
  FILE_OPEN_SHAREREAD = 0x4,
  FILE_OPEN_SHAREWRITE = 0x8,
  FILE_OPEN_CREATE = 0x10,
  FILE_OPEN_REPLACE = 0x20,
  FILE_OPEN_UNBUFFERED = 0x100, // accepted; transfers stay buffered by the system
  FILE_OPEN_SEQUENTIAL = 0x200,
  FILE_OPEN_WRITETHROUGH = 0x400,
  FILE_OPEN_MAP = 0x800,
};

// Handle table.
void filetableinit(int count);
void filetableshutdown();
int filetableready();
int allocfileslot();

// Files. Every call on a bad handle sets the last error to
// FILE_ERROR_INVALID_HANDLE and returns 0.
int openfile(const char *path, int flags, int unit, int32_t *handle);
int openmemfile(const void *data, int32_t size, int drive, int unit, int32_t *handle);
int closefile(int32_t handle);
int32_t readfile(int32_t handle, void *buffer, int32_t length);
int32_t writefile(int32_t handle, const void *data, int32_t length);
int seekfile(int32_t handle, int32_t position);
int32_t tellfile(int32_t handle);
int setendfile(int32_t handle, int32_t position);
int fileinfo(int32_t handle, int *flags, int *unit, int32_t *size, uint64_t *freebytes);
int abortfileio(int32_t handle);
const void *filemapping(int32_t handle);
int filedrive(int32_t handle);
int lockfile(int32_t handle);
int unlockfile(int32_t handle);
// Flushes an ordinary file's data to the disk; 1 when done.
int syncfile(int32_t handle);
int deletefile(const char *path);
// Replaces `to` by `from` in one step; 1 when done.
int renamefile(const char *from, const char *to);
// How a save treats path (HOST_SAVE_RENAME, _INPLACE, _FOLDER, _FAIL), with
// the host path its symbolic links lead to in target (linked set when that is
// another name).
int savetarget(const char *path, char *target, size_t n, int *linked);
// Removes the temporary files of path that writers no longer running left.
void removestaletemps(const char *path);

// Paths and drives.
int fullpathname(const char *path, char *buf, int buflen);
void volumeroot(const char *path, char *root);
int isseparator(int c);
int driveletter(const char *path);
int drivenumber(const char *path);
int volumedrive(const char *path, char *root);
uint64_t diskfree(const char *root);
int setdirectory(const char *path);
int getdirectory(char *buf); // buf holds 512 characters

// Directory search.
enum { FILE_ATTR_READONLY = 0x01, FILE_ATTR_DIRECTORY = 0x10, FILE_ATTR_NORMAL = 0x80 };
struct FileFind {
  uint32_t attributes;
  uint32_t size; // low 32 bits
  intptr_t search; // -1 when no search is open
  char name[FILE_MAXPATH];
};
int FILE_findfirst(const char *pattern, FileFind *find);
int FILE_findnext(FileFind *find);
void FILE_findclose(FileFind *find);

// Buffered byte files over the standard streams ("con:" is the console).
struct ByteFile {
  FILE *stream;
  int32_t position;
  int32_t size;
  uint8_t *readptr;
  uint8_t *endptr;
  int32_t writemode;
  int32_t spare;
  uint8_t buffer[4096];
};
ByteFile *BFILE_openread(const char *name);
ByteFile *BFILE_openwrite(const char *name);
int BFILE_close(ByteFile *file);
int32_t BFILE_read(ByteFile *file, void *dst, int32_t count);
int32_t BFILE_write(ByteFile *file, const void *src, int32_t count);
int BFILE_seek(ByteFile *file, int32_t position);
int32_t BFILE_size(ByteFile *file);
int32_t BFILE_tell(ByteFile *file);

// Whole-file loading and saving. Each call runs inside an atomic section on
// its path's device at priority 100 (its ops at 100, then 99), so nothing
// less urgent on that drive runs in between. The plain forms report failures
// through the error hook, the quiet forms only return them. Loaded blocks
// come from the heap (memflags as for MEM_alloc), named with the path, and
// belong to the caller. A load that gets fewer bytes than the file's size
// fails; a save writes a temporary file beside the target, flushes it to the
// disk and renames it over the target, so the old file survives a failure.
int FILE_exists(const char *path);
int32_t FILE_size(const char *path);
int32_t FILE_sizequiet(const char *path);
void *FILE_load(const char *path, int memflags);
void *FILE_loadquiet(const char *path, int memflags);
int32_t FILE_loadat(const char *path, void *buffer, int32_t maxlen);
int32_t FILE_loadatquiet(const char *path, void *buffer, int32_t maxlen);
int FILE_scatterload(int count, const char *const *paths, void **blocks, int memflags);
int FILE_scatterloadquiet(int count, const char *const *paths, void **blocks, int memflags);
// The directory of a BIG archive in a block of at least 2,704 bytes (bytes
// after the directory are the file's, zeros past its end); NULL when the file
// is no archive or ends inside its directory.
void *FILE_loadbigheader(const char *path, int memflags);
void *FILE_loadbigheaderquiet(const char *path, int memflags);
int FILE_save(const char *path, const void *data, int32_t length);
int FILE_savequiet(const char *path, const void *data, int32_t length);

// Older entry points, forwarding to the calls above.
int FILE_existscompat(const char *path);
int32_t FILE_sizecompat(const char *path);
int32_t FILE_sizequietcompat(const char *path);
void *FILE_loadcompat(const char *path, int memflags);
void *FILE_loadquietcompat(const char *path, int memflags);
void *FILE_loadatcompat(const char *path, void *buffer);
void *FILE_loadatquietcompat(const char *path, void *buffer);
int FILE_savecompat(const char *path, const void *data, int32_t length);
int FILE_savequietcompat(const char *path, const void *data, int32_t length);
void *FILE_loadbigheadercompat(const char *path, int memflags);
int FILE_scatterloadcompat(int count, const char *const *paths, void **blocks, int memflags);
int FILE_scatterloadquietcompat(int count, const char *const *paths, void **blocks, int memflags);
