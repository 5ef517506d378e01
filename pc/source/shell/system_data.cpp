// The data-file loader: finds a file under the install folder or the data
// root, reads it whole, checks the optional CRC trailer with up to three
// attempts and unpacks it when asked.
#include "pc/source/shell/system.h"

#include "host/host_file.h"
#include "host/host_sys.h"
#include "mosk/cmn/crc.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/cmn/synctask.h"
#include "mosk/cmn/unpack.h"
#include "mosk/pc/file.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/sys.h"

#include <cstdio>
#include <cstring>

namespace {

// SYSloadFile sets these fields up and SYScheckTrailer reads and updates them, so one load must
// finish before the next begins.
struct DataState {
  int attempts = 0;
  bool needtrailer = false; // the load in progress must find a trailer
  bool notrailer = false;   // and did not
  int archivemounted = 0;
  char archivepath[SYS_PATHMAX] = {}; // the mounted archive, as a path of this machine
};
DataState data;

// The sum test keeps room for the NUL: with a size of 256, 255 characters fit and 256 are refused.
// On refusal out is left as it was.
bool join(char *out, size_t size, const char *a, const char *b)
{
  size_t la = std::strlen(a), lb = std::strlen(b);
  if (la + lb >= size)
    return false;
  std::memcpy(out, a, la);
  std::memcpy(out + la, b, lb + 1);
  return true;
}

// The find record is cleared first, and closed even when the search found nothing.
bool exists_as_found(const char *path)
{
  FileFind find;
  std::memset(&find, 0, sizeof find);
  find.attributes = 0xB1;
  int found = FILE_findfirst(path, &find);
  FILE_findclose(&find);
  return found != 0;
}

} // namespace

int SYSmakeDataPath(char *out, size_t size, const char *name)
{
  if (!out || size == 0)
    return 0;
  out[0] = 0;
  if (!name)
    return 0;
  // The install folder wins, but just when the file is there; a joined path too long for out also
  // falls through to the data root.
  if (join(out, size, SYSgetInstallFolder(), name) && exists_as_found(out))
    return 1;
  // This path is not tested for existence, so 1 means that a path was made, and opening it may
  // still fail.
  if (join(out, size, SYSgetDataRoot(nullptr), name))
    return 1;
  out[0] = 0;
  SYS_errorhook("SYSmakeDataPath - PATH TOO LONG %.64s\n", name);
  return 0;
}

void SYSresetAttempts() { data.attempts = 0; }

int SYScheckTrailer(const void *block, int32_t bytesread, int32_t *size)
{
  // Failed reads count as attempts too, so a missing file also ends the loop in SYSloadFile.
  data.attempts++;
  bool failed = !block || bytesread <= 0;
  bool found = false;
  if (!failed && *size > 8) {
    const uint8_t *b = static_cast<const uint8_t *>(block);
    // The trailer is the last 8 bytes: 0, 'c', 'R', 'C', then the check value with its low byte
    // first. For a size of 108 the check covers bytes 0 to 99, and an accepted size becomes 100.
    const uint8_t *t = b + *size - 8;
    if (t[0] == 0 && t[1] == 'c' && t[2] == 'R' && t[3] == 'C') {
      found = true;
      uint32_t stored = MEM_getle(t + 4, 4);
      if (CRC_calc16(b, *size - 8) != stored)
        failed = true;
      else
        *size -= 8;
    }
  }
  // Without needtrailer a file that lacks the mark is accepted whole, with its size unchanged.
  if (!failed && data.needtrailer && !found) {
    data.notrailer = true;
    failed = true;
  }
  if (!failed)
    return 0;
  // After a reset the first and second failures give 1 and the third gives 2.
  return data.attempts < 3 ? 1 : 2;
}

void *SYSreadWhole(const char *path, int heapflags, int32_t *bytesread, int32_t *size)
{
  int32_t file = 0;
  *size = 0;
  if (!FILESYS_openwait(path, FILESYS_MODE_READ, 100, &file) || !file)
    return nullptr;
  int32_t n = FILESYS_sizewait(file, 100);
  void *block = n > 0 ? MEM_alloc(path, n, heapflags) : nullptr;
  int32_t got = block ? FILESYS_readwait(file, 0, block, n, 100) : 0;
  FILESYS_closewait(file, 100);
  *bytesread = got;
  *size = n;
  // Success needs the full file size in one read. After a short read *size still holds the
  // measured size, so callers must go by the returned pointer.
  if (got <= 0 || got != n) {
    char text[64];
    SYS_errorstring(text);
    PRINT_printf(PRINT_CH_FILE, "%d: %s\n", int(SYS_getlasterror()), text);
    if (block)
      MEM_free(block);
    *bytesread = got > 0 ? 0 : got;
    return nullptr;
  }
  return block;
}

// The return value is dest even when decoding failed, so success shows in status alone.
void *SYSunpackInto(int *status, void *packed, int32_t size, void *dest, int32_t capacity)
{
  uint32_t n = UNPACK_decode(static_cast<const uint8_t *>(packed), size_t(size), static_cast<uint8_t *>(dest),
                             size_t(capacity > 0 ? capacity : 0));
  *status = n ? 0 : 2;
  MEM_free(packed);
  return dest;
}

void *SYSunpackNew(int *status, const char *path, void *block, int32_t size, int heapflags)
{
  const uint8_t *src = static_cast<const uint8_t *>(block);
  // A size of 0 is taken as data that is not packed: the same block goes back to the caller, not
  // freed, with status 0.
  uint32_t full = UNPACK_size(src, size_t(size));
  if (full == 0) {
    *status = 0;
    return block;
  }
  void *out = MEM_alloc(path, int32_t(full), heapflags);
  if (!out) {
    *status = 2;
    MEM_free(block);
    return nullptr;
  }
  *status = UNPACK_data(src, size_t(size), static_cast<uint8_t *>(out), full) == full ? 0 : 2;
  MEM_free(block);
  return out;
}

void *SYScopyInto(int *status, void *block, void *dest, int32_t size, int32_t capacity)
{
  if (size > capacity) {
    *status = 2;
  } else {
    MEM_bcopy(block, dest, size_t(size));
    *status = 0;
  }
  MEM_free(block);
  return dest;
}

void *SYSloadFile(const char *name, void *dest, int32_t capacity, int heapflags, int fatal, int unpack,
                  int32_t *loadedsize, int needtrailer)
{
  if (loadedsize)
    *loadedsize = 0;
  if (!SYSpathsReady() || !name)
    return nullptr;
  data.attempts = 0;
  data.needtrailer = needtrailer != 0;
  data.notrailer = false;
  char path[SYS_PATHMAX];
  // With an archive mounted the name is used as given, with neither folder put before it.
  bool havepath = data.archivemounted ? std::strlen(name) < sizeof path && std::strcpy(path, name)
                                      : SYSmakeDataPath(path, sizeof path, name) != 0;
  void *block = nullptr, *result = nullptr;
  int status = 2;
  int32_t size = 0;
  bool damaged = false; // read, but its check failed
  if (havepath) {
    for (;;) {
      SYNCTASK_poll(0);
      int32_t got = 0;
      block = SYSreadWhole(path, heapflags, &got, &size);
      damaged = block && got > 0;
      status = SYScheckTrailer(block, got, &size);
      if (status != 1)
        break;
      // A rejected block must go before the next read makes a new one; after the last attempt it
      // stays for the clean-up below.
      if (block)
        MEM_free(block);
      block = nullptr;
    }
  }
  // Cleared so that a later direct call of SYScheckTrailer does not demand a trailer.
  data.needtrailer = false;
  const char *why = !havepath        ? "the path is too long"
                    : data.notrailer ? "it is damaged (cut short or grown: its check trailer is not at its end)"
                    : damaged        ? "it is damaged (its check does not match)"
                                     : "it is missing or cannot be read";
  if (status == 0) {
    why = unpack ? "its packed data is damaged" : "it does not fit its buffer";
    if (unpack && dest) {
      // The unpacked size must be read now, since SYSunpackInto frees the packed block.
      uint32_t full = UNPACK_size(static_cast<const uint8_t *>(block), size_t(size));
      result = SYSunpackInto(&status, block, size, dest, capacity);
      if (status == 0 && loadedsize)
        *loadedsize = int32_t(full);
      block = nullptr;
    } else if (unpack) {
      uint32_t full = UNPACK_size(static_cast<const uint8_t *>(block), size_t(size));
      result = SYSunpackNew(&status, path, block, size, heapflags);
      block = nullptr;
      // A full size of 0 means the block came back as it was read, so its own size counts.
      if (result && loadedsize)
        *loadedsize = full ? int32_t(full) : size;
    } else if (dest) {
      result = SYScopyInto(&status, block, dest, size, capacity);
      block = nullptr;
      if (loadedsize)
        *loadedsize = size;
    } else {
      result = block;
      block = nullptr;
      if (loadedsize)
        *loadedsize = size;
    }
  }
  if (result && status != 2)
    return result;
  // dest belongs to the caller and is not freed here; a block from SYSunpackNew whose decoding
  // failed is.
  if (result && result != dest)
    MEM_free(result);
  if (block)
    MEM_free(block);
  if (loadedsize)
    *loadedsize = 0;
  if (fatal) {
    // The box names the file and what went wrong with it.
    char host[4096];
    char text[4096 + SYS_PATHMAX + 128];
    if (data.archivemounted) {
      // A member of the mounted archive is no file of the current folder.
      std::snprintf(text, sizeof text, "Device Error\n\n%s in the archive %s: %s", name, data.archivepath, why);
    } else {
      const char *shown = havepath ? path : name;
      if (havepath && HOST_translatepath(path, host, sizeof host))
        shown = host;
      std::snprintf(text, sizeof text, "Device Error\n\n%s: %s", shown, why);
    }
    SYSmessageBox(nullptr, text, SYSBOX_OK, SYSEXIT_FATAL);
  }
  return nullptr;
}

int SYSdataFileExists(const char *name)
{
  char path[SYS_PATHMAX];
  // SYSmakeDataPath alone is no proof, since it accepts a data root path without looking for the
  // file.
  return SYSmakeDataPath(path, sizeof path, name) && FILE_exists(path);
}

int SYSopenDataFile(const char *name, int mode, int priority, int32_t *handle)
{
  char path[SYS_PATHMAX];
  if (!SYSmakeDataPath(path, sizeof path, name))
    return 0;
  return FILESYS_openwait(path, mode, priority, handle);
}

int32_t SYSmountArchive(const char *name)
{
  char path[SYS_PATHMAX];
  int32_t archive = 0;
  if (!SYSmakeDataPath(path, sizeof path, name) || !FILESYS_mountwait(path, 16, 100, &archive))
    return 0;
  if (archive) {
    // From here SYSloadFile takes names as archive members; the stored path serves its error box.
    data.archivemounted = 1;
    if (!HOST_translatepath(path, data.archivepath, sizeof data.archivepath))
      std::snprintf(data.archivepath, sizeof data.archivepath, "%s", path);
  }
  return archive;
}

void SYSunmountArchive(int32_t archive)
{
  data.archivemounted = 0;
  FILESYS_unmountwait(archive, 100);
}

int32_t SYSsaveFile(const char *name, const void *bytes, int32_t size)
{
  char path[SYS_PATHMAX];
  if (!name || !join(path, sizeof path, SYSgetInstallFolder(), name)) {
    SYS_errorhook("SYSsaveFile - PATH TOO LONG %.64s\n", name ? name : "");
    return 0;
  }
  // Saving 0 bytes returns 0 as well, which a caller cannot tell from a failure.
  return FILE_savequiet(path, bytes, size) ? size : 0;
}
