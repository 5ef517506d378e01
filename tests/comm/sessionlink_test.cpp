// ctest-labels: threads
// Two machines of the session layer over a serial cable (the linkrelay
// tool's pseudo-terminal pair, with some loss): the role choice makes one
// machine 0 and the host and the other machine 1, both merge the same
// frames in lock-step, an acknowledged message goes each way, and the last
// barrier meets.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <regex>
#include <string>

namespace {

TEST(SessionLink, TwoMachinesOverACableMergeTheSameFrames)
{
  const std::string bin = tavotest::build_dir() + "/tests/";
  FILE *relay = popen((bin + "linkrelay --seed 5 --loss 0.01 --seconds 150 2>/dev/null").c_str(), "r");
  ASSERT_NE(relay, nullptr);
  char pa[256] = {}, pb[256] = {};
  int pid = 0;
  ASSERT_EQ(std::fscanf(relay, "%255s %255s %d", pa, pb, &pid), 3);
  const std::string peer = bin + "sessionpeer --frames 300 --seconds 120 --path ";
  tavotest::CommandRun run = tavotest::run_command("(" + peer + pa + " --name a & a=$!; " + peer + pb +
                                                   " --name b; b=$?; wait $a; echo \"rc $? $b\") 2>&1");
  kill(pid, SIGTERM);
  pclose(relay);
  std::printf("%s", run.out.c_str());
  EXPECT_NE(run.out.find("rc 0 0"), std::string::npos) << run.out;
  const bool a0 = run.out.find("sessionpeer a: machine 0 host 0") != std::string::npos;
  const bool b0 = run.out.find("sessionpeer b: machine 0 host 0") != std::string::npos;
  EXPECT_NE(a0, b0) << "one machine 0, the host";
  EXPECT_NE(run.out.find(a0 ? "sessionpeer b: machine 1 host 0" : "sessionpeer a: machine 1 host 0"),
            std::string::npos);
  std::smatch ma, mb;
  const std::string &o = run.out;
  ASSERT_TRUE(std::regex_search(o, ma, std::regex("sessionpeer a: frames 300 hash ([0-9a-f]+) message ok sync 1")));
  ASSERT_TRUE(std::regex_search(o, mb, std::regex("sessionpeer b: frames 300 hash ([0-9a-f]+) message ok sync 1")));
  EXPECT_EQ(ma[1].str(), mb[1].str()) << "the same frames on both machines";
}

} // namespace
