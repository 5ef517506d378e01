// Monotonic time for the whole program. Counts start at process start, so the
// millisecond count and the float clocks built on it keep their precision for
// weeks of uptime.
#pragma once
#include <cstdint>

// Milliseconds since process start (wraps after 49 days; compare differences).
uint32_t HOST_tickms();
// Nanoseconds since process start.
uint64_t HOST_ticknanos();
// A high-resolution counter and its frequency (counts per second).
uint64_t HOST_perfcounter();
uint64_t HOST_perffrequency();
// Sleeps at least ms milliseconds (0 yields).
void HOST_sleepms(uint32_t ms);
