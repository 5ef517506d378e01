// Whole pages for the library's pools, and the system's memory status.
#include "mosk/cmn/mem.h"

#include "host/host_mem.h"

#include <atomic>

static std::atomic<size_t> page_size{0};

void *MEM_allocpages(int32_t *size)
{
  if (!size || *size <= 0)
    return nullptr;
  size_t ps = page_size.load(std::memory_order_relaxed);
  if (!ps) {
    ps = HOST_pagesize();
    page_size.store(ps, std::memory_order_relaxed);
  }
  uint64_t rounded = (uint64_t(*size) + ps - 1) / ps * ps;
  if (rounded > 0x7FFFFFFFu)
    return nullptr;
  void *p = HOST_pagealloc(size_t(rounded));
  if (p)
    *size = int32_t(rounded);
  return p;
}

void MEM_freepages(void *pages) { HOST_pagefree(pages); }

// Machines with more than 2 GiB report the largest positive 32-bit count.
static uint32_t saturate(uint64_t v) { return v > 0x7FFFFFFFu ? 0x7FFFFFFFu : uint32_t(v); }

uint32_t MEM_totalphys()
{
  HostMemStatus s;
  HOST_memstatus(&s);
  return saturate(s.totalphys);
}

uint32_t MEM_availphys()
{
  HostMemStatus s;
  HOST_memstatus(&s);
  return saturate(s.availphys);
}

uint32_t MEM_availpagefile()
{
  HostMemStatus s;
  HOST_memstatus(&s);
  return saturate(s.availswap);
}
