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
// The local calendar time of the PC clock: seconds, minutes, hours, day of
// month, month 0-11, years since 1900, weekday 0-6 from Sunday, day of the
// year and the daylight flag.
void HOST_localtime(int32_t fields[9]);
