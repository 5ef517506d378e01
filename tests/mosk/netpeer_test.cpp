// ctest-labels: threads
// Network play between processes on loopback: linkpeer hosts, guests find
// the game by broadcast, join, list the players and stream messages over
// datagram links, directly or through linkrelay's datagram mode with loss,
// delay, duplication and reordering; guests killed, ended and cut off are
// seen by the host. Every test picks its own free ports.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

std::string bin() { return tavotest::build_dir() + "/tests/"; }

struct Run {
  std::string script;
  tavotest::CommandRun result;
};

// A shell script that starts the host, waits until it hosts, starts the
// guests and waits for all; each machine's output goes to its own file,
// printed at the end.
std::string machines_script(int guests, const std::string &common, const std::vector<int> &priv,
                            const std::vector<int> &pub, const std::string &relay, const std::string &during = "")
{
  std::string dir = tavotest::temp_root();
  std::string s = "set -u; export TAVO2000_NET_ADVERTISER=" + std::to_string(tavotest::free_udp_port()) + "; ";
  if (!relay.empty())
    s += relay + " > " + dir + "/relay.out 2>" + dir + "/relay.err & R=$!; "
         "for i in $(seq 100); do grep -q ready " + dir + "/relay.out && break; sleep 0.05; done; ";
  auto addr = [&](int i) {
    return "TAVO2000_NET_ADDRESS=127.0.0.1" + (pub.empty() ? std::string() : ":" + std::to_string(pub[size_t(i)])) +
           " ";
  };
  auto port = [&](int i) { return priv.empty() ? std::string() : " --port " + std::to_string(priv[size_t(i)]); };
  s += addr(0) + bin() + "linkpeer --net host --name H" + port(0) + common + " > " + dir + "/m0.out 2>&1 & H=$!; ";
  s += "for i in $(seq 200); do grep -q hosting " + dir + "/m0.out && break; sleep 0.05; done; P=''; ";
  for (int g = 1; g <= guests; g++)
    s += addr(g) + bin() + "linkpeer --net join --name G" + std::to_string(g) + port(g) + common + " > " + dir +
         "/m" + std::to_string(g) + ".out 2>&1 & P=\"$P $!\"; echo \"pid G" + std::to_string(g) + " $!\"; ";
  s += during;
  s += "for p in $P; do wait $p; echo \"rc $?\"; done; wait $H; echo \"rc $?\"; ";
  if (!relay.empty())
    s += "kill $R; wait $R; cat " + dir + "/relay.err; ";
  for (int g = 0; g <= guests; g++)
    s += "cat " + dir + "/m" + std::to_string(g) + ".out; ";
  return s;
}

std::vector<std::string> matching(const std::string &out, const std::string &pattern)
{
  std::vector<std::string> got;
  std::regex re(pattern);
  for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it)
    got.push_back((*it)[1]);
  return got;
}

TEST(NetPeer, AHostAndSevenGuestsFindJoinListAndStream)
{
  const int guests = 7, count = 2000;
  std::string common = " --players 8 --count " + std::to_string(count) + " --seconds 100";
  tavotest::CommandRun run =
      tavotest::run_command("bash -c '" + machines_script(guests, common, {}, {}, "") + "' 2>&1");
  std::printf("%s", run.out.c_str());
  // Every guest found the game within 2R ticks.
  std::vector<std::string> found = matching(run.out, "found in ([0-9]+) ticks");
  ASSERT_EQ(found.size(), size_t(guests));
  for (const std::string &t : found)
    EXPECT_LE(std::atoi(t.c_str()), 200);
  // The same eight names in slot order everywhere.
  std::vector<std::string> lists = matching(run.out, "players ([A-Z0-9,]+)");
  ASSERT_EQ(lists.size(), size_t(guests + 1));
  EXPECT_EQ(std::set<std::string>(lists.begin(), lists.end()).size(), 1u) << run.out;
  EXPECT_EQ(std::count(lists[0].begin(), lists[0].end(), ','), guests);
  EXPECT_EQ(lists[0].substr(0, 2), "H,");
  EXPECT_EQ(matching(run.out, "(rc 0)").size(), size_t(guests + 1));
  EXPECT_EQ(matching(run.out, "(faults 0)").size(), size_t(guests + 1));
  std::string all = std::to_string(count * guests);
  EXPECT_NE(run.out.find("linkpeer H: sent " + all + " received " + all + " faults 0"), std::string::npos);
}

TEST(NetPeer, StreamsThroughTheRelaysLossDelayDuplicationAndReordering)
{
  const int guests = 3, count = 150;
  std::vector<int> priv, pub;
  std::string list;
  for (int i = 0; i <= guests; i++) {
    priv.push_back(tavotest::free_udp_port());
    pub.push_back(tavotest::free_udp_port());
    list += (i ? "," : "") + std::to_string(priv.back()) + ":" + std::to_string(pub.back());
  }
  std::string relay = bin() + "linkrelay --udp " + list +
                      " --seed 3 --loss 0.05 --delay 50 --jitter 20 --dup 0.01 --reorder 0.01 --seconds 150";
  std::string common = " --players 4 --count " + std::to_string(count) + " --seconds 120";
  tavotest::CommandRun run =
      tavotest::run_command("bash -c '" + machines_script(guests, common, priv, pub, relay) + "' 2>&1");
  std::printf("%s", run.out.c_str());
  EXPECT_EQ(matching(run.out, "(rc 0)").size(), size_t(guests + 1)) << run.out;
  std::string all = std::to_string(count * guests);
  EXPECT_NE(run.out.find("linkpeer H: sent " + all + " received " + all + " faults 0"), std::string::npos);
  std::vector<std::string> lost = matching(run.out, "linkrelay: moved [0-9]+ lost ([0-9]+)");
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_GT(std::atoi(lost[0].c_str()), 0);
  EXPECT_EQ(matching(run.out, "strangers ([1-9])").size(), 0u); // nothing went around the relay
}

} // namespace
