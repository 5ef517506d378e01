/*
 * Checks that memory information text becomes byte counts and that page allocations are aligned
 * and usable to their ends. The parser takes text and a length, so fixed samples stand in for the
 * running system's figures.
 */
#include "host/host_mem.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(HostMem, MemInfoFieldsAreReadIn64Bits)
{
  const char text[] = "MemTotal:       65826712 kB\nMemFree:  1 kB\nMemAvailable:   40000000 kB\n"
                      "SwapTotal: 0 kB\nSwapFree:              12 kB\n";
  HostMemStatus s;
  ASSERT_TRUE(HOST_parsememinfo(text, std::strlen(text), &s));
  // 65826712 kB is about 67 billion bytes, well past 32 bits.
  EXPECT_EQ(s.totalphys, 65826712ull * 1024);
  EXPECT_EQ(s.availphys, 40000000ull * 1024);
  EXPECT_EQ(s.availswap, 12ull * 1024);
  // Truncated or foreign text gives no status rather than a wrong one.
  for (const char *bad : {"", "MemTotal: 5 kB\n", "MemTotal 5\nMemAvailable:\nSwapFree: x\n"}) {
    EXPECT_FALSE(HOST_parsememinfo(bad, std::strlen(bad), &s)) << bad;
  }
  // Twenty bytes end inside the first number, after 6582.
  EXPECT_FALSE(HOST_parsememinfo(text, 20, &s)); // a short read
}

TEST(HostMem, PagesAreWholeAndWritable)
{
  size_t ps = HOST_pagesize();
  ASSERT_GE(ps, 4096u);
  auto *p = static_cast<unsigned char *>(HOST_pagealloc(ps * 2));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % ps, 0u);
  p[0] = 1;
  p[ps * 2 - 1] = 2;
  HOST_pagefree(p);
  HOST_pagefree(nullptr);
  // Zero bytes give null, which the free call accepts.
  EXPECT_EQ(HOST_pagealloc(0), nullptr);
}

} // namespace
