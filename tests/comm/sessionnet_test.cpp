// ctest-cost: 30
// ctest-labels: threads
// Two, three and four machines of the session layer over UDP through the
// lobby: the host and its guests find each other, every machine ends with
// the same player table, the guests take machine numbers 1.. from the
// host, and all merge the same frames in lock-step; a message from every
// guest reaches the host and the host's reaches every guest; the last
// barrier meets.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace {

TEST(SessionNet, TwoThreeAndFourMachinesMergeTheSameFrames)
{
  const std::string bin = tavotest::build_dir() + "/tests/sessionpeer --frames 300 --seconds 90 ";
  const char *names[] = {"A", "B", "C"};
  for (int players = 2; players <= 4; players++) {
    std::string script = "export TAVO2000_NET_ADVERTISER=" + std::to_string(tavotest::free_udp_port()) + "; (" +
                         bin + "--net host --name H --players " + std::to_string(players) + " & ";
    for (int g = 0; g < players - 1; g++)
      script += bin + "--net join --name " + names[g] + " --players " + std::to_string(players) + " & ";
    script += "rc=0; for j in $(jobs -p); do wait $j || rc=1; done; echo \"rc $rc\")";
    tavotest::CommandRun run = tavotest::run_command("bash -c '" + script + "' 2>&1");
    std::printf("%s", run.out.c_str());
    EXPECT_NE(run.out.find("rc 0"), std::string::npos) << players << " machines\n" << run.out;
    std::set<std::string> hashes, tables, machines;
    const std::regex frame("sessionpeer \\w: frames 300 hash ([0-9a-f]+) message ok sync 1 refusals 0");
    const std::regex table("sessionpeer \\w: table ([A-Z,]+)");
    const std::regex machine("sessionpeer \\w: machine (\\d) host 0");
    for (std::sregex_iterator i(run.out.begin(), run.out.end(), frame), e; i != e; ++i)
      hashes.insert((*i)[1].str());
    for (std::sregex_iterator i(run.out.begin(), run.out.end(), table), e; i != e; ++i)
      tables.insert((*i)[1].str());
    for (std::sregex_iterator i(run.out.begin(), run.out.end(), machine), e; i != e; ++i)
      machines.insert((*i)[1].str());
    EXPECT_EQ(hashes.size(), 1u) << players << " machines: one hash for all";
    EXPECT_EQ(tables.size(), 1u) << players << " machines: one table for all";
    EXPECT_EQ(int(machines.size()), players) << players << " machines: numbers 0.." << players - 1;
    size_t lines = 0;
    for (size_t at = 0; (at = run.out.find("message ok sync 1", at)) != std::string::npos; at++)
      lines++;
    EXPECT_EQ(int(lines), players);
  }
}

} // namespace
