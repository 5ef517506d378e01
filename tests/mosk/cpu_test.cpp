/*
 * Checks how a measured processor clock is rounded to a nominal one, how the timing loop scales
 * its result by processor kind, and what detection reports on the machine running the test. The
 * loop test swaps in a counting tick source and fills CPU_info by hand, because the loop reads the
 * processor kind from that global. The detection test asks the processor itself and compares the
 * answers with CPU_info. Both tests clear CPU_info when they finish.
 */
#include "mosk/pc/cpu.h"

#include "host/host_sys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

TEST(CpuNominal, RoundsToTheUsualSteps)
{
  const struct {
    int64_t measured, nominal;
  } cases[] = {
      {0, 0},
      {333000000, 333000000},
      {450000000, 450000000},
      {166000000, 167000000},
      {166400000, 167000000},
      {199700000, 200000000},
      {299000000, 300000000},
      // Clocks beyond 32 bits of Hz stay exact.
      {2400100000LL, 2400000000LL},
      {2999600000LL, 3000000000LL},
      {4700000000LL, 4700000000LL},
  };
  for (const auto &c : cases)
    EXPECT_EQ(CPU_nominalmhz(c.measured), c.nominal) << c.measured;
}

// Not reset between cases, so the results can depend only on tick differences.
uint32_t g_fake_ticks;
uint32_t fake_ticks() { return g_fake_ticks++; }

// With a tick source that moves on every read, each round counts 24 passes
// of the loop before a quarter of 100 ticks has gone by.
TEST(CpuMeasureLoop, ScalesPassesByTheProcessorsCyclesPerPass)
{
  const struct {
    int amd, family, cyrix;
    int64_t hz;
  } cases[] = {
      {1, 6, 0, 4429}, {0, 6, 0, 3969}, {0, 5, 0, 5515}, {0, 4, 1, 5501}, {0, 4, 0, 5606},
  };
  CPU_setticksource(fake_ticks, 100);
  for (const auto &c : cases) {
    CPU_info = CpuInfo{};
    CPU_info.amd = c.amd;
    CPU_info.family = c.family;
    CPU_info.cyrix = c.cyrix;
    EXPECT_EQ(CPU_measureloop(), c.hz) << c.amd << " " << c.family << " " << c.cyrix;
  }
  CPU_setticksource(nullptr, 0);
  CPU_info = CpuInfo{};
}

TEST(CpuDetect, MatchesTheProcessorAndClearsOverriddenFlags)
{
  uint32_t r[4];
  if (!HOST_cpuid(0, r))
    GTEST_SKIP() << "no processor identification on this machine";
  char vendor[13];
  // The vendor text comes in the register order EBX, EDX, ECX, hence r[1], r[3], r[2].
  std::memcpy(vendor, &r[1], 4);
  std::memcpy(vendor + 4, &r[3], 4);
  std::memcpy(vendor + 8, &r[2], 4);
  vendor[12] = 0;
  HOST_cpuid(1, r);
  uint32_t leaf1a = r[0], leaf1d = r[3];
  HOST_cpuid(0x80000000u, r);
  int k3d = 0;
  // The extended leaf is read only if the processor reports having it.
  if (r[0] > 0x80000000u) {
    HOST_cpuid(0x80000001u, r);
    k3d = (int)(r[3] >> 31);
  }

  // Overrides lower flags; one the processor lacks stays off.
  setenv("ISMMX", "0", 1);
  setenv("ISKNI", "0", 1);
  setenv("ISK3D", "1", 1);
  setenv("ISMOVNT", "3", 1);
  int64_t hz = CPU_detect();
  // Detection reads the environment, so the overrides are removed before other tests run.
  unsetenv("ISMMX");
  unsetenv("ISKNI");
  unsetenv("ISK3D");
  unsetenv("ISMOVNT");

  const CpuInfo &c = CPU_info;
  EXPECT_STREQ(c.vendor, vendor);
  EXPECT_EQ(c.family, (int)((leaf1a >> 8) & 15));
  EXPECT_EQ(c.model, (int)((leaf1a >> 4) & 15));
  EXPECT_EQ(c.stepping, (int)(leaf1a & 15));
  EXPECT_EQ(c.family5, c.family >= 5);
  EXPECT_EQ(c.family6, c.family >= 6);
  EXPECT_EQ(c.tsc, (int)((leaf1d >> 4) & 1));
  EXPECT_EQ(c.cmov, (int)((leaf1d >> 15) & 1));
  EXPECT_EQ(c.intel, std::strcmp(vendor, "GenuineIntel") == 0);
  EXPECT_EQ(c.amd, std::strcmp(vendor, "AuthenticAMD") == 0);
  EXPECT_EQ(c.mmx, 0);
  EXPECT_EQ(c.kni, 0);
  EXPECT_EQ(c.threednow, k3d);
  // The override value 3 is stored as given, but only where the processor has the feature.
  int movnt = (int)((leaf1d >> 25) & 1) || (c.amd && c.family >= 6);
  EXPECT_EQ(c.movnt, movnt ? 3 : 0);

  // The clock: measured from the time-stamp counter where there is one,
  // exported in 32 bits with saturation.
  if (c.tsc) {
    EXPECT_GT(hz, 0);
  }
  // The result is already nominal, so rounding it again changes nothing.
  EXPECT_EQ(CPU_nominalmhz(hz), hz);
  EXPECT_EQ(c.clock, hz > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)hz);
  CPU_info = CpuInfo{};
}

} // namespace
