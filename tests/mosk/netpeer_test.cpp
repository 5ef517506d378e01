// ctest-cost: 30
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
  std::vector<std::string> lists = matching(run.out, ": players ([A-Z0-9,]+)");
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

TEST(NetPeer, KilledEndedAndCutOffGuestsAreSeenByTheHost)
{
  // G1 is killed outright, G2 ended by SIGTERM, G3 cut off by the relay.
  const int guests = 3;
  std::vector<int> priv, pub;
  std::string list;
  for (int i = 0; i <= guests; i++) {
    priv.push_back(tavotest::free_udp_port());
    pub.push_back(tavotest::free_udp_port());
    list += (i ? "," : "") + std::to_string(priv.back()) + ":" + std::to_string(pub.back());
  }
  std::string relay = bin() + "linkrelay --udp " + list + " --partition " + std::to_string(priv[3]) +
                      ":6000:9000 --seconds 40";
  std::string dir = tavotest::temp_root();
  std::string during =
      "for i in $(seq 600); do grep -q \"H: sent 300 received 300\" " + dir + "/m0.out && break; sleep 0.01; done; "
      "set -- $P; echo \"kill $(date +%s%3N)\"; kill -KILL $1; echo \"term $(date +%s%3N)\"; kill -TERM $2; ";
  std::string common = " --players 4 --count 100 --seconds 30 --linger 14";
  tavotest::CommandRun run =
      tavotest::run_command("bash -c '" + machines_script(guests, common, priv, pub, relay, during) + "' 2>&1");
  std::printf("%s", run.out.c_str());
  auto at = [&](const std::string &pattern) {
    std::vector<std::string> m = matching(run.out, pattern);
    return m.empty() ? -1LL : std::atoll(m[0].c_str());
  };
  long long killed = at("kill ([0-9]+)"), termed = at("term ([0-9]+)");
  ASSERT_GT(killed, 0) << run.out;
  // SIGTERM: the goodbye and the 'b' arrive at once.
  long long g2gone = at("peer G2 gone at ([0-9]+)"), g2left = at("player G2 left at ([0-9]+)");
  EXPECT_GE(g2gone, termed);
  EXPECT_LT(g2gone - termed, 1000);
  EXPECT_GE(g2left, termed);
  EXPECT_LT(g2left - termed, 1000);
  // SIGKILL: the connection's time-out (400 ticks from the last datagram
  // heard, at most 101 ticks before the kill) ends it, and the gathering
  // drops the silent player 450 ticks after its last message.
  long long g1gone = at("peer G1 gone at ([0-9]+)"), g1left = at("player G1 left at ([0-9]+)");
  EXPECT_GE(g1gone - killed, 2900);
  EXPECT_LT(g1gone - killed, 6000);
  EXPECT_GE(g1left - killed, 3400);
  EXPECT_LT(g1left - killed, 6500);
  // Cut off for 9 s: the time-out ends its connection and it leaves the mask.
  EXPECT_GT(at("peer G3 gone at ([0-9]+)"), 0);
  EXPECT_GT(at("player G3 left at ([0-9]+)"), 0);
  EXPECT_NE(run.out.find("(players 1)"), std::string::npos);
  EXPECT_GT(std::atoi(matching(run.out, "partitioned ([0-9]+)").at(0).c_str()), 0);
}

} // namespace
