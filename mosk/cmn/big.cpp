// Directory lookups in BIG archive images.
#include "mosk/cmn/big.h"

#include "mosk/pc/sys.h"

#include <cstring>

// Finds members of an archive image by walking its directory entry by entry. BIG_findentry does
// the walk, after the header functions have told the directory kind and its end, and the other
// lookups are built on it. It returns the offset and size as stored; member_data then checks them
// against the image before a data pointer is given out. Returned names and data point into the
// caller's image, so they last only as long as it does. This flag is the only state kept here.
int BIG_reporterrors = 0;

namespace {

uint32_t be16(const uint8_t *p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be24(const uint8_t *p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
uint32_t be32(const uint8_t *p)
{
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

int lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// The shared NUL ends the comparison; a name that is only the beginning of the other differs at
// its own NUL.
bool same_name(const char *a, const char *b)
{
  for (;; a++, b++) {
    if (lower(static_cast<unsigned char>(*a)) != lower(static_cast<unsigned char>(*b)))
      return false;
    if (!*a)
      return true;
  }
}

} // namespace

int BIG_headertype(const void *archive, size_t length)
{
  auto *p = static_cast<const uint8_t *>(archive);
  if (!p)
    return 0;
  if (length >= 2 && p[0] == 0xC0 && p[1] == 0xFB)
    return 1;
  if (length >= 4 && be32(p) == 0x42494746)
    return 2;
  return 0;
}

uint32_t BIG_headersize(const void *archive, size_t length)
{
  auto *p = static_cast<const uint8_t *>(archive);
  switch (BIG_headertype(archive, length)) {
  case 1:
    // Kind 1 stores the size less 4, so a stored 32 means a directory ending at byte 36. Kind 2
    // stores the end itself. A header cut short gives 0, which leaves BIG_findentry nothing to
    // walk.
    return length >= 4 ? be16(p + 2) + 4 : 0;
  case 2:
    return length >= 16 ? be32(p + 12) : 0;
  default:
    return 0;
  }
}

// The count as stored in the header; the walk in BIG_findentry does not depend on it.
uint32_t BIG_entrycount(const void *archive, size_t length)
{
  auto *p = static_cast<const uint8_t *>(archive);
  switch (BIG_headertype(archive, length)) {
  case 1:
    return length >= 6 ? be16(p + 4) : 0;
  case 2:
    return length >= 12 ? be32(p + 8) : 0;
  default:
    return 0;
  }
}

const char *BIG_findentry(const void *archive, size_t length, const char *name, int index,
                          uint32_t *offset, uint32_t *size)
{
  if (offset)
    *offset = 0;
  if (size)
    *size = 0;
  int kind = BIG_headertype(archive, length);
  if (!kind)
    return nullptr;
  auto *base = static_cast<const uint8_t *>(archive);
  // Every entry that starts inside the directory is visited, even one that
  // runs past the directory's end; its bytes must still lie in the image.
  size_t end = BIG_headersize(archive, length);
  // The bytes of offset and size before each name: two u24 in kind 1, two u32 in kind 2.
  size_t fixed = kind == 1 ? 6 : 8;
  size_t at = kind == 1 ? 6 : 16;
  for (int i = 0; at < end && at < length; i++) {
    // Room is needed for the numbers and at least the name's NUL. The subtraction cannot wrap,
    // since the loop has checked that at is below length.
    if (length - at < fixed + 1)
      return nullptr; // the entry runs past the image
    const char *ename = reinterpret_cast<const char *>(base + at + fixed);
    const void *nul = std::memchr(ename, 0, length - at - fixed);
    if (!nul)
      return nullptr; // the name runs past the image
    bool match = name ? same_name(ename, name) : i == index;
    if (match) {
      const uint8_t *e = base + at;
      uint32_t off = kind == 1 ? be24(e) : be32(e);
      uint32_t sz = kind == 1 ? be24(e + 3) : be32(e + 4);
      if (offset)
        *offset = off;
      if (size)
        *size = sz;
      return ename;
    }
    // Entries are packed with no padding. In kind 1 a three-letter name in the entry at 6 starts
    // at 12 and has its NUL at 15, so the next entry is at 16.
    at = size_t(static_cast<const uint8_t *>(nul) - base) + 1;
  }
  return nullptr;
}

const char *BIG_locateentry(const void *archive, size_t length, const char *name, int index,
                            uint32_t *offset, uint32_t *size)
{
  const char *e = BIG_findentry(archive, length, name, index, offset, size);
  if (!e && BIG_reporterrors) {
    if (name)
      SYS_errorhook("BIG_locateentry: ENTRY \"%s\" NOT FOUND\n", name);
    else
      SYS_errorhook("BIG_locateentry: ENTRY #%d NOT FOUND\n", index);
  }
  return e;
}

uint32_t BIG_entryoffset(const void *archive, size_t length, const char *name)
{
  if (!name)
    return 0;
  uint32_t off = 0;
  BIG_findentry(archive, length, name, 0, &off, nullptr);
  return off;
}

static const void *member_data(const void *archive, size_t length, const char *name, int index)
{
  uint32_t off = 0, sz = 0;
  if (!BIG_findentry(archive, length, name, index, &off, &sz))
    return nullptr;
  // Testing off first keeps length - off from wrapping, and subtracting avoids an overflowing off
  // + sz. In a 100-byte image, offset 90 with size 20 fails, as only 10 bytes are left.
  if (off > length || sz > length - off)
    return nullptr; // the member leaves the image
  return static_cast<const uint8_t *>(archive) + off;
}

const void *BIG_entrydata(const void *archive, size_t length, const char *name)
{
  // Without this a null name would make BIG_findentry search by number and return entry 0.
  if (!name)
    return nullptr;
  return member_data(archive, length, name, 0);
}

const void *BIG_entrybynumber(const void *archive, size_t length, int index)
{
  return member_data(archive, length, nullptr, index);
}

char *BIG_entryname(const void *archive, size_t length, int index, char *dst, size_t dstsize)
{
  if (!dst || dstsize == 0)
    return nullptr;
  dst[0] = 0;
  const char *e = BIG_findentry(archive, length, nullptr, index, nullptr, nullptr);
  if (!e)
    return nullptr;
  size_t n = std::strlen(e); // the walk has checked the NUL lies inside
  // The NUL needs a byte too: an 8-letter name fits only when dstsize is 9 or more.
  if (n >= dstsize)
    return nullptr;
  std::memcpy(dst, e, n + 1);
  return dst;
}

// out needs one slot for each name, which is one more than the number of commas; a missing name
// still takes its slot, as NULL.
const void *BIG_locatemany(const void *archive, size_t length, const char *names, const void **out)
{
  if (!names)
    return nullptr;
  const void *last = nullptr;
  int i = 0;
  const char *p = names;
  for (;;) {
    const char *comma = std::strchr(p, ',');
    size_t n = comma ? size_t(comma - p) : std::strlen(p);
    char name[260];
    last = nullptr;
    // Names of up to 259 characters fit with their NUL. A longer one is not looked up and counts
    // as missing; its first 256 characters and "..." are kept for the report.
    if (n < sizeof name) {
      std::memcpy(name, p, n);
      name[n] = 0;
      last = BIG_entrydata(archive, length, name);
    } else {
      std::memcpy(name, p, sizeof name - 4);
      std::strcpy(name + sizeof name - 4, "...");
    }
    if (!last && BIG_reporterrors)
      SYS_errorhook("BIG_locatemany - FILE NOT FOUND '%s'\n", name);
    if (out)
      out[i] = last;
    i++;
    if (!comma)
      break;
    p = comma + 1;
  }
  return last;
}
