// BIG archives: a directory of named members followed by the members' bytes,
// all numbers big-endian, member offsets counted from the archive's first
// byte. Two directory kinds exist:
//   kind 1: C0 FB, u16 directory size - 4, u16 count, then entries of
//           u24 offset, u24 size, NUL-terminated name;
//   kind 2: "BIGF", u32 (not interpreted), u32 count, u32 directory size,
//           then entries of u32 offset, u32 size, NUL-terminated name.
// Lookups work on an archive image in memory (a whole archive, a loaded
// directory or a mapped view) whose length the caller passes: the walk stops
// at the end of the directory or of the image, whichever comes first, and an
// entry that does not lie whole inside both ends the walk. Names compare
// without regard to ASCII letter case.
//
// The current VIV archive is one archive mounted by name (".viv" is added to
// a name without a dot); its members are then found by every read-mode open
// that does not find its path on disk.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// When set, failed lookups of BIG_locateentry and BIG_locatemany are
// reported through the error hook.
extern int BIG_reporterrors;

int BIG_headertype(const void *archive, size_t length);
uint32_t BIG_headersize(const void *archive, size_t length);
uint32_t BIG_entrycount(const void *archive, size_t length);
// The entry named name (first in directory order), or with a NULL name the
// entry numbered index: the address of its name inside the directory, NULL
// when absent (offset and size then 0). Never reports.
const char *BIG_findentry(const void *archive, size_t length, const char *name, int index,
                          uint32_t *offset, uint32_t *size);
const char *BIG_locateentry(const void *archive, size_t length, const char *name, int index,
                            uint32_t *offset, uint32_t *size);
uint32_t BIG_entryoffset(const void *archive, size_t length, const char *name);
// The member's bytes inside the image; NULL when absent or when the member
// does not lie whole inside the image.
const void *BIG_entrydata(const void *archive, size_t length, const char *name);
const void *BIG_entrybynumber(const void *archive, size_t length, int index);
// Copies entry index's name into dst (dstsize bytes with the NUL); NULL and
// an empty dst when the entry is absent or its name does not fit.
char *BIG_entryname(const void *archive, size_t length, int index, char *dst, size_t dstsize);
// Looks up each name of a comma-separated list (the list is only read):
// out[i] := the data of name i or NULL. Returns the last name's data.
const void *BIG_locatemany(const void *archive, size_t length, const char *names, const void **out);

// The archive writer. Members are laid out after the directory in the order
// given. kind 0 chooses kind 1 when its directory and every offset and size
// fit, else kind 2. Returns the kind written, 0 when the members cannot be
// stored (a name empty or of 260 characters or more, a kind-1 request that
// does not fit, an archive of 4 GiB or more).
struct BigMember {
  const char *name;
  const void *data;
  uint32_t size;
};
int BIG_write(const BigMember *members, int count, int kind, std::vector<uint8_t> &out);

// The current VIV archive.
const char *VIV_mount(const char *name);
const char *VIV_getcurrent();
