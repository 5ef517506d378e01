// ctest-cost: 100
// ctest-labels: threads
// Whole matches in lock-step: matchsim processes, each one machine, linked
// over UDP through the lobby (two and four machines) and over a damaged
// serial cable (the linkrelay tool's pseudo-terminal pair with loss, delay
// and duplication). Every machine takes the host's seed and prints the same
// state hash every 100 ticks; a guest ended by SIGTERM leaves the others
// playing on in step; a machine of another version, or one whose match
// drifts, ends the session on every machine, each saying why.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <regex>
#include <string>

namespace {

const int TICKS = 600;

std::string matchsim() { return tavotest::build_dir() + "/tools/matchsim --half 1 --hash-every 100 "; }

// Each machine's hash lines ("hash T X ..." up to the last), by the name
// its link line gives.
std::map<std::string, std::string> hashesByMachine(const std::string &out, std::map<std::string, std::string> *seeds)
{
  std::map<std::string, std::string> by;
  const std::regex line("\\[(\\w+)\\] (hash \\d+ [0-9a-f]+|link \\w+ machine \\d host 0 machines \\d seed (\\d+))");
  for (std::sregex_iterator i(out.begin(), out.end(), line), e; i != e; ++i) {
    if ((*i)[3].matched)
      (*seeds)[(*i)[1].str()] = (*i)[3].str();
    else
      by[(*i)[1].str()] += (*i)[2].str() + "\n";
  }
  return by;
}

// The machines' output lines, each tagged with the machine's name.
std::string tagged(const std::string &name, const std::string &cmd)
{
  return "(" + cmd + " 2>&1 | sed -u 's/^/[" + name + "] /') & ";
}

TEST(LinkedMatch, TwoAndFourMachinesOverUdpPlayTheSameMatch)
{
  const char *names[] = {"H", "A", "B", "C"};
  for (int machines : {2, 4}) {
    std::string script = "export TAVO2000_NET_ADVERTISER=" + std::to_string(tavotest::free_udp_port()) + "; ";
    for (int m = 0; m < machines; m++)
      script += tagged(names[m], matchsim() + "--seed " + std::to_string(m ? 100 + m : 7) + " --max-ticks " +
                                     std::to_string(TICKS) + " --link " + (m ? "join" : "host") + " --machines " +
                                     std::to_string(machines) + " --name " + names[m]);
    script += "wait";
    tavotest::CommandRun run = tavotest::run_command("bash -c \"" + script + "\"");
    std::map<std::string, std::string> seeds;
    std::map<std::string, std::string> by = hashesByMachine(run.out, &seeds);
    ASSERT_EQ(int(by.size()), machines) << run.out;
    for (const auto &[name, hashes] : by) {
      EXPECT_EQ(hashes, by["H"]) << machines << " machines: " << name << " differs from the host";
      EXPECT_EQ(seeds[name], "7") << name << " plays the host's seed";
    }
    EXPECT_NE(by["H"].find("hash " + std::to_string(TICKS) + " "), std::string::npos) << run.out;
    std::printf("%d machines, the host's hashes:\n%s", machines, by["H"].c_str());
  }
}

TEST(LinkedMatch, TwoMachinesOverADamagedCableStayInStep)
{
  const std::string bin = tavotest::build_dir() + "/tests/";
  FILE *relay = popen((bin + "linkrelay --seed 3 --loss 0.05 --dup 0.01 --delay 50 --seconds 170 2>/dev/null").c_str(),
                      "r");
  ASSERT_NE(relay, nullptr);
  char pa[256] = {}, pb[256] = {};
  int pid = 0;
  ASSERT_EQ(std::fscanf(relay, "%255s %255s %d", pa, pb, &pid), 3);
  const std::string sim = matchsim() + "--seed 7 --max-ticks " + std::to_string(TICKS) + " --link serial ";
  tavotest::CommandRun run = tavotest::run_command("bash -c \"" + tagged("P", sim + "--name P --port " + pa) +
                                                   tagged("Q", sim + "--name Q --port " + pb) + "wait\"");
  kill(pid, SIGTERM);
  pclose(relay);
  std::map<std::string, std::string> seeds;
  std::map<std::string, std::string> by = hashesByMachine(run.out, &seeds);
  ASSERT_EQ(by.size(), 2u) << run.out;
  EXPECT_EQ(by["P"], by["Q"]) << run.out;
  EXPECT_NE(by["P"].find("hash " + std::to_string(TICKS) + " "), std::string::npos) << run.out;
}

TEST(LinkedMatch, AGuestEndedBySigtermLeavesTheOthersInStep)
{
  const std::string out = tavotest::temp_root() + "/B.out";
  std::string script = "export TAVO2000_NET_ADVERTISER=" + std::to_string(tavotest::free_udp_port()) + "; ";
  for (int m = 0; m < 2; m++)
    script += tagged(m ? "A" : "H", matchsim() + "--seed 7 --max-ticks " + std::to_string(TICKS) + " --link " +
                                        (m ? "join" : "host") + " --machines 3 --name " + (m ? "A" : "H"));
  // B goes about half way through (the hashes are printed at the end, so
  // the time tells): 600 ticks take 20 s at 30 a second.
  script += matchsim() + "--seed 7 --max-ticks " + std::to_string(TICKS) + " --link join --machines 3 --name B > " +
            out + " 2>&1 & b=\\$!; sleep 14; kill -TERM \\$b; wait; sed 's/^/[B] /' " + out;
  tavotest::CommandRun run = tavotest::run_command("bash -c \"" + script + "\"");
  std::map<std::string, std::string> seeds;
  std::map<std::string, std::string> by = hashesByMachine(run.out, &seeds);
  ASSERT_EQ(by.size(), 3u) << run.out;
  EXPECT_EQ(by["H"], by["A"]) << run.out;
  EXPECT_NE(by["H"].find("hash " + std::to_string(TICKS) + " "), std::string::npos) << "the others played on\n"
                                                                                    << run.out;
  EXPECT_EQ(by["B"].find("hash " + std::to_string(TICKS) + " "), std::string::npos) << "B was ended";
  EXPECT_EQ(by["H"].compare(0, by["B"].size(), by["B"]), 0) << "B was in step until it went\n" << run.out;
  EXPECT_NE(run.out.find("[B] result interrupted by a signal"), std::string::npos) << run.out;
  for (const std::string n : {"H", "A"})
    EXPECT_NE(run.out.find("[" + n + "] link " + n + " end connected 1 status 0 refusals 0 lost_at_tick -1"),
              std::string::npos)
        << n << " stays linked\n"
        << run.out;
}

// A machine killed outright (SIGKILL, no goodbye) or the host ended: the
// others wait at most the packet time-out for it, then play on (linked,
// when a guest went).
TEST(LinkedMatch, AKilledGuestOrAGoneHostLeavesTheOthersPlaying)
{
  struct Case {
    const char *victim, *signal;
    int machines;
  } cases[] = {{"B", "KILL", 3}, {"H", "TERM", 2}};
  for (const Case &c : cases) {
    const std::string out = tavotest::temp_root() + "/victim.out";
    const char *names[] = {"H", "A", "B"};
    std::string script = "export TAVO2000_NET_ADVERTISER=" + std::to_string(tavotest::free_udp_port()) + "; ";
    for (int m = 0; m < c.machines; m++) {
      const std::string cmd = matchsim() + "--seed 7 --max-ticks 900 --link " + (m ? "join" : "host") +
                              " --machines " + std::to_string(c.machines) + " --name " + names[m];
      if (std::string(names[m]) == c.victim)
        script += cmd + " > " + out + " 2>&1 & v=\\$!; ";
      else
        script += tagged(names[m], cmd);
    }
    script += std::string("sleep 12; kill -") + c.signal + " \\$v; wait; sed 's/^/[" + c.victim + "] /' " + out;
    tavotest::CommandRun run = tavotest::run_command("bash -c \"" + script + "\"");
    std::map<std::string, std::string> seeds;
    std::map<std::string, std::string> by = hashesByMachine(run.out, &seeds);
    for (int m = 0; m < c.machines; m++) {
      const std::string n = names[m];
      if (n == c.victim)
        continue;
      EXPECT_NE(by[n].find("hash 900 "), std::string::npos) << c.victim << " went: " << n << " played on\n" << run.out;
      EXPECT_NE(run.out.find("[" + n + "] result tick limit"), std::string::npos) << run.out;
    }
    if (c.machines == 3) {
      // A guest's going is no event in a match: the two left stay linked.
      EXPECT_EQ(by["H"], by["A"]) << "the two left stay in step\n" << run.out;
      for (const std::string n : {"H", "A"})
        EXPECT_NE(run.out.find("[" + n + "] link " + n + " end connected 1 status 0 refusals 0 lost_at_tick -1"),
                  std::string::npos)
            << n << " stays linked\n"
            << run.out;
    } else {
      // The host's going is: the guest leaves the link and plays on alone.
      EXPECT_TRUE(std::regex_search(run.out, std::regex("\\[A\\] link A end connected 0 status \\d+ refusals 0 "
                                                        "lost_at_tick \\d+")))
          << run.out;
    }
  }
}

TEST(LinkedMatch, AVersionMismatchEndsTheSessionOnEveryMachineWithAMessage)
{
  std::string script = "export TAVO2000_NET_ADVERTISER=" + std::to_string(tavotest::free_udp_port()) + "; ";
  const char *names[] = {"H", "A", "B"};
  for (int m = 0; m < 3; m++)
    script += tagged(names[m], matchsim() + "--seed 7 --max-ticks 300 --link " + (m ? "join" : "host") +
                                   " --machines 3 --name " + names[m] +
                                   (m == 2 ? " --version-text 'COMM Tavo2000 Version 1.0'" : ""));
  script += "wait";
  tavotest::CommandRun run = tavotest::run_command("bash -c \"" + script + "\"");
  // B's machine number is the order it joined in.
  EXPECT_TRUE(std::regex_search(run.out, std::regex("\\[H\\] session: machine [12] runs another version of the game")))
      << run.out;
  for (const char *n : names) {
    const std::string tag = std::string("[") + n + "] ";
    EXPECT_NE(run.out.find(tag + "session: the machines run different versions of the game: the session is closed"),
              std::string::npos)
        << n << "\n"
        << run.out;
    EXPECT_NE(run.out.find(tag + "link " + n + " end connected 0"), std::string::npos) << n << " left the link";
  }
}

TEST(LinkedMatch, AMachineWhoseMatchDriftsLosesTheSessionOnEveryMachineAtOneTick)
{
  std::string script = "export TAVO2000_NET_ADVERTISER=" + std::to_string(tavotest::free_udp_port()) + "; ";
  for (int m = 0; m < 2; m++)
    script += tagged(m ? "A" : "H", matchsim() + "--seed 7 --max-ticks 450 --link " + (m ? "join" : "host") +
                                        " --machines 2 --name " + (m ? "A --desync 150" : "H"));
  script += "wait";
  tavotest::CommandRun run = tavotest::run_command("bash -c \"" + script + "\"");
  std::smatch h, a;
  const std::regex end("\\[H\\] link H end connected 0 status \\d+ refusals 0 lost_at_tick (\\d+)");
  const std::regex endA("\\[A\\] link A end connected 0 status \\d+ refusals 0 lost_at_tick (\\d+)");
  ASSERT_TRUE(std::regex_search(run.out, h, end)) << run.out;
  ASSERT_TRUE(std::regex_search(run.out, a, endA)) << run.out;
  EXPECT_EQ(h[1].str(), a[1].str()) << "both machines lose the session at the same tick";
  const int lost = std::stoi(h[1].str());
  // The host sees the stamps differ within ten, and its event goes out at
  // the next announcement (every 100 timer ticks).
  EXPECT_GT(lost, 150);
  EXPECT_LE(lost, 150 + 10 + 40) << run.out;
  for (const char *n : {"[H] ", "[A] "})
    EXPECT_NE(run.out.find(std::string(n) + "session: the machines' matches have drifted apart: the session is lost"),
              std::string::npos)
        << n << run.out;
  std::map<std::string, std::string> seeds;
  std::map<std::string, std::string> by = hashesByMachine(run.out, &seeds);
  EXPECT_EQ(by["H"].substr(0, by["H"].find("hash 200")), by["A"].substr(0, by["A"].find("hash 200")))
      << "in step before the drift";
}

} // namespace
