// ctest-labels: threads
// Two linkpeer processes over the linkrelay tool with damage and a 2 s
// stall: every message each way arrives once and in order, damaged frames
// are refused by their CRC, and the goodbye ends both. Two linkpeer
// processes as AT-command modems through the modemsim tool: one dials, the
// other answers, both streams arrive whole, and both hang up.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace {

TEST(LinkPeer, TwoProcessesExchangeMessagesThroughDamage)
{
  std::string bin = tavotest::build_dir() + "/tests/";
  FILE *relay = popen((bin + "linkrelay --seed 11 --loss 0.01 --flip 0.015 --dup 0.01 --garbage 0.015 "
                             "--stall 6000:2000 --seconds 120 2>/dev/null")
                          .c_str(),
                      "r");
  ASSERT_NE(relay, nullptr);
  char pa[256] = {}, pb[256] = {};
  int pid = 0;
  ASSERT_EQ(std::fscanf(relay, "%255s %255s %d", pa, pb, &pid), 3);
  std::string peer = bin + "linkpeer --count 2000 --seconds 100 --path ";
  tavotest::CommandRun run = tavotest::run_command(
      "(" + peer + pa + " --side a & a=$!; " + peer + pb + " --side b; b=$?; wait $a; echo \"rc $? $b\") 2>&1");
  kill(pid, SIGTERM);
  pclose(relay);
  std::printf("%s", run.out.c_str());
  EXPECT_NE(run.out.find("rc 0 0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("linkpeer a: sent 2000 received 2000 faults 0"), std::string::npos);
  EXPECT_NE(run.out.find("linkpeer b: sent 2000 received 2000 faults 0"), std::string::npos);
  EXPECT_EQ(run.out.find("crc refusals 0 "), std::string::npos) << "no damage seen";
}

TEST(LinkPeer, TwoModemProcessesCallEachOtherThroughTheModemEmulator)
{
  std::string bin = tavotest::build_dir() + "/tests/";
  FILE *sim = popen((bin + "modemsim --lines 2 --book 5550001=1 --seconds 90 2>/dev/null").c_str(), "r");
  ASSERT_NE(sim, nullptr);
  char la[256] = {}, lb[256] = {};
  int pid = 0;
  ASSERT_EQ(std::fscanf(sim, "%255s %255s %d", la, lb, &pid), 3);
  std::string peer = bin + "linkpeer --kind atmodem --count 500 --seconds 60 --path ";
  tavotest::CommandRun run = tavotest::run_command("(" + peer + lb + " --side b & b=$!; " + peer + la +
                                                   " --side a --number 555-0001; a=$?; wait $b; echo \"rc $a $?\") 2>&1");
  kill(pid, SIGTERM);
  pclose(sim);
  std::printf("%s", run.out.c_str());
  EXPECT_NE(run.out.find("rc 0 0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("linkpeer a: sent 500 received 500 faults 0"), std::string::npos);
  EXPECT_NE(run.out.find("linkpeer b: sent 500 received 500 faults 0"), std::string::npos);
}

} // namespace
