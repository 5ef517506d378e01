// Buffered byte files over the standard streams. Reads go through a 4 KiB
// buffer and never past the size measured at open; writes go straight to the
// stream. Files opened for reading are opened read-only.
#include "host/host_file.h"
#include "mosk/pc/file.h"

#include <cstring>

static bool is_console(const char *name)
{
  return name && std::strncmp(name, "con:", 4) == 0;
}

static FILE *open_stream(const char *name, const char *mode, const char *fallback)
{
  if (!name || std::strlen(name) >= FILE_MAXPATH)
    return nullptr;
  char host[4096];
  if (!HOST_translatepath(name, host, sizeof host))
    return nullptr;
  FILE *f = std::fopen(host, mode);
  if (!f && fallback)
    f = std::fopen(host, fallback);
  return f;
}

static ByteFile *new_record(FILE *stream, int writemode)
{
  auto *b = new ByteFile();
  b->stream = stream;
  b->readptr = b->buffer;
  b->endptr = b->buffer;
  b->writemode = writemode;
  return b;
}

ByteFile *BFILE_openread(const char *name)
{
  FILE *f = is_console(name) ? stdin : open_stream(name, "rb", nullptr);
  if (!f)
    return nullptr;
  ByteFile *b = new_record(f, 0);
  if (f != stdin && std::fseek(f, 0, SEEK_END) == 0) {
    long n = std::ftell(f);
    b->size = n < 0 ? 0 : (n > INT32_MAX ? INT32_MAX : int32_t(n));
    std::fseek(f, 0, SEEK_SET);
  } else if (f == stdin) {
    b->size = INT32_MAX; // the console has no size; read until it ends
  }
  return b;
}

ByteFile *BFILE_openwrite(const char *name)
{
  FILE *f = is_console(name) ? stdout : open_stream(name, "w+b", "wb");
  if (!f)
    return nullptr;
  return new_record(f, 1);
}

int BFILE_close(ByteFile *file)
{
  if (!file)
    return 1;
  int ok = 1;
  if (file->stream == stdin || file->stream == stdout)
    ok = std::fflush(file->stream) == 0 || file->stream == stdin;
  else
    ok = std::fclose(file->stream) == 0;
  delete file;
  return ok;
}

int32_t BFILE_read(ByteFile *file, void *dst, int32_t count)
{
  if (!file || !dst || count <= 0)
    return 0;
  auto *out = static_cast<uint8_t *>(dst);
  int32_t copied = 0;
  for (;;) {
    int32_t avail = int32_t(file->endptr - file->readptr);
    int32_t n = count < avail ? count : avail;
    if (n > 0) {
      std::memcpy(out, file->readptr, size_t(n));
      file->readptr += n;
      file->position += n;
      out += n;
      copied += n;
      count -= n;
    }
    if (count <= 0)
      break;
    // The buffer is empty: refill from the stream's current place, which is
    // the position (the buffer always holds the bytes just behind it).
    int32_t want = file->size - file->position;
    if (want > int32_t(sizeof file->buffer))
      want = int32_t(sizeof file->buffer);
    if (want <= 0)
      break;
    size_t got = std::fread(file->buffer, 1, size_t(want), file->stream);
    file->readptr = file->buffer;
    file->endptr = file->buffer + got;
    if (got == 0)
      break;
  }
  return copied;
}

int32_t BFILE_write(ByteFile *file, const void *src, int32_t count)
{
  if (!file || !src || count <= 0)
    return 0;
  size_t put = std::fwrite(src, 1, size_t(count), file->stream);
  file->position += int32_t(put);
  if (file->position > file->size)
    file->size = file->position;
  return int32_t(put);
}

int BFILE_seek(ByteFile *file, int32_t position)
{
  if (!file)
    return 0;
  if (file->writemode) {
    bool negative = position < 0;
    if (negative)
      position = 0;
    int ok = std::fseek(file->stream, position, SEEK_SET) == 0;
    if (ok)
      file->position = position;
    return ok && !negative;
  }
  if (position < 0)
    position = 0;
  if (position > file->size)
    position = file->size;
  // Bytes in the buffer run from the stream place minus the bytes buffered.
  int32_t delta = position - file->position;
  uint8_t *moved = file->readptr + delta;
  if (moved >= file->buffer && moved < file->endptr) {
    int32_t ahead = int32_t(file->endptr - moved);
    if (ahead >= 1 && ahead <= 4096) {
      file->readptr = moved;
      file->position = position;
      return 1;
    }
  }
  file->readptr = file->buffer;
  file->endptr = file->buffer;
  if (std::fseek(file->stream, position, SEEK_SET) != 0)
    return 0;
  file->position = position;
  return 1;
}

int32_t BFILE_size(ByteFile *file) { return file ? file->size : 0; }
int32_t BFILE_tell(ByteFile *file) { return file ? file->position : 0; }
