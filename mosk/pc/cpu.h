// Processor identification, made once at start-up.
//
// CPU_detect fills CPU_info: vendor, family, feature flags and the nominal
// clock. The block copies and fills (mosk/cmn/mem.h) choose their variant by
// these flags on every call; before detection every flag is 0, so early
// copies use the 32-bit variants.
//
// The environment may lower the feature flags: ISMMX, ISK3D, ISKNI and
// ISMOVNT, each a decimal number, replace mmx, threednow, kni and movnt, but
// only for a feature the processor has; a feature it lacks stays 0.
#pragma once
#include <cstdint>

struct CpuInfo {
  // The nominal clock in Hz, 0 when it could not be measured. A 32-bit field
  // that saturates at 0x7FFFFFFF (2.147 GHz); CPU_detect returns the full
  // 64-bit value.
  int32_t clock;
  char vendor[13];  // the 12-character vendor text and a NUL
  int32_t family, model, stepping;
  int32_t family5, family6;  // 1 when family is at least 5 / at least 6
  // Feature flags: 0 or 1, or the number an override gave.
  int32_t mmx, kni, threednow, tsc, cmov, movnt;
  int32_t intel, cyrix, amd, centaur;  // vendor flags
};
extern CpuInfo CPU_info;

// Fills CPU_info and returns the nominal clock in Hz (64 bits, unsaturated).
// Measuring takes about a second. Called once at start-up.
int64_t CPU_detect();
// The nominal clock for a measured one: the nearest of the usual 30, 33.3 and
// 50/75 MHz steps, a step below the measured value counting double.
int64_t CPU_nominalmhz(int64_t hz);
// The measured clock in Hz from the time-stamp counter over four 200 ms rounds.
int64_t CPU_measuretsc();
// The measured clock in Hz from a counting loop over four quarter-second rounds.
int64_t CPU_measureloop();

// Stand-in for the library timer until it lands: the tick count and rate
// CPU_measureloop waits on. The default counts 100 Hz ticks from the host's
// millisecond clock. To be pointed at TIMER_ by the timer module.
using CpuTickSource = uint32_t (*)();
void CPU_setticksource(CpuTickSource ticks, int rate);
