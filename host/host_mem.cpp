// Page mapping with mmap, and the memory status read from /proc/meminfo.
#include "host/host_mem.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

namespace {
// Hands out anonymous memory mappings and reads system memory figures, two jobs that share no
// state. Allocation records each mapping's length by address, because munmap needs a length and
// the free call gets only a pointer. The mutex guards that table, not the mapping calls
// themselves. The status call reads text into a buffer and leaves the parsing to a function that
// works on any text.
std::mutex &map_mutex()
{
  static std::mutex *m = new std::mutex; // never destroyed: pages may be freed at exit
  return *m;
}
std::map<void *, size_t> &page_map()
{
  static auto *m = new std::map<void *, size_t>;
  return *m;
}
} // namespace

size_t HOST_pagesize()
{
  long p = sysconf(_SC_PAGESIZE);
  return p > 0 ? size_t(p) : 4096;
}

void *HOST_pagealloc(size_t size)
{
  if (size == 0)
    return nullptr;
  void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED)
    return nullptr;
  std::lock_guard<std::mutex> lk(map_mutex());
  page_map()[p] = size;
  return p;
}

void HOST_pagefree(void *pages)
{
  if (!pages)
    return;
  size_t size = 0;
  {
    std::lock_guard<std::mutex> lk(map_mutex());
    auto it = page_map().find(pages);
    // An address not in the table, such as one already freed, is ignored.
    if (it == page_map().end())
      return;
    size = it->second;
    // The entry must go before munmap: once unmapped, the address can be handed to another thread,
    // whose new entry this erase would then remove.
    page_map().erase(it);
  }
  munmap(pages, size);
}

bool HOST_parsememinfo(const char *text, size_t length, HostMemStatus *status)
{
  *status = {};
  bool total = false, avail = false, swap = false;
  size_t i = 0;
  while (i < length) {
    size_t eol = i;
    while (eol < length && text[eol] != '\n')
      eol++;
    // "Name:   12345 kB"
    size_t colon = i;
    while (colon < eol && text[colon] != ':')
      colon++;
    if (colon < eol) {
      size_t namelen = colon - i;
      size_t j = colon + 1;
      while (j < eol && text[j] == ' ')
        j++;
      uint64_t v = 0;
      bool digits = false;
      // The bound keeps v below about 10 * 2^50, so the multiplication by 1024 still fits in 64
      // bits.
      while (j < eol && text[j] >= '0' && text[j] <= '9' && v < (uint64_t(1) << 50)) {
        v = v * 10 + uint64_t(text[j] - '0');
        j++;
        digits = true;
      }
      v *= 1024; // kB
      // The text has no terminator, so names are compared by length and bytes; "MemTotalX" does
      // not match "MemTotal".
      auto is = [&](const char *n) { return namelen == std::strlen(n) && std::memcmp(text + i, n, namelen) == 0; };
      if (digits && is("MemTotal")) {
        status->totalphys = v;
        total = true;
      } else if (digits && is("MemAvailable")) {
        status->availphys = v;
        avail = true;
      } else if (digits && is("SwapFree")) {
        status->availswap = v;
        swap = true;
      }
    }
    i = eol + 1;
  }
  return total && avail && swap;
}

bool HOST_memstatus(HostMemStatus *status)
{
  *status = {};
  FILE *f = std::fopen("/proc/meminfo", "rb");
  if (!f)
    return false;
  char buf[8192];
  size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  return HOST_parsememinfo(buf, n, status);
}
