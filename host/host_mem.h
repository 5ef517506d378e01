// Pages from the operating system and its memory status.
#pragma once
#include <cstddef>
#include <cstdint>

size_t HOST_pagesize();
// Read/write pages, NULL on failure; size must be a multiple of the page size.
void *HOST_pagealloc(size_t size);
// Releases pages from HOST_pagealloc (the size is remembered).
void HOST_pagefree(void *pages);

struct HostMemStatus {
  uint64_t totalphys;
  uint64_t availphys;
  uint64_t availswap;
};
// From /proc/meminfo; false (and zeros) when it cannot be read.
bool HOST_memstatus(HostMemStatus *status);
// Parses meminfo text (exposed for tests).
bool HOST_parsememinfo(const char *text, size_t length, HostMemStatus *status);
