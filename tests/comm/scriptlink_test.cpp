// ctest-labels: threads
// The front-end script's link commands: two headless game programs link
// over UDP through the lobby (one hosts a game by name, the other finds it
// and joins), start it, exchange the host's sides and send a chat line;
// each says where its link stands, and the guest shows the host's line. A link command of the wrong form ends
// the run naming the line.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string game(const std::string &name, const std::string &script)
{
  const std::string path = tavotest::temp_root() + "/" + name + ".scr";
  std::ofstream(path) << script;
  return "(cd " + tavotest::build_dir() + "/game && TAVO2000_SCRIPT=" + path +
         " PRINT_CHANNEL=connection TAVO2000_HEADLESS=1 ./tavo2000 2>&1 | sed -u 's/^/[" + name + "] /') & ";
}

bool has(const std::string &out, const std::string &line) { return out.find(line) != std::string::npos; }

TEST(ScriptLink, TwoGamesHostJoinStartExchangeSidesAndChat)
{
  const std::string port = std::to_string(tavotest::free_udp_port());
  const std::string script = "export TAVO2000_NET_ADVERTISER=" + port + "; " +
                             game("H", "host scriptgame\nstart\nsides\nchat hello there\nwait 30\nquit\n") +
                             game("A", "join scriptgame\nstart\nsides\nwait 30\nquit\n") + "wait";
  tavotest::CommandRun run = tavotest::run_command("bash -c \"" + script + "\"");
  const std::string &out = run.out;
  EXPECT_TRUE(has(out, "[H] fescript: host scriptgame: linked 1 machine 0 host 0")) << out;
  EXPECT_TRUE(has(out, "[A] fescript: join scriptgame: linked 1")) << out;
  EXPECT_TRUE(has(out, "[H] fescript: start: linked 1 machine 0 host 0 machines 2")) << out;
  EXPECT_TRUE(has(out, "[A] fescript: start: linked 1 machine 1 host 0 machines 2")) << out;
  EXPECT_TRUE(has(out, "[H] fescript: sides: linked 1")) << out;
  EXPECT_TRUE(has(out, "[A] fescript: sides: linked 1")) << out;
  EXPECT_TRUE(has(out, "[H] fescript: chat hello there: linked 1")) << out;
  EXPECT_TRUE(has(out, "[A] chat: from machine 0: ") && has(out, ": hello there")) << out;
  std::printf("%s", out.c_str());
}

TEST(ScriptLink, ALinkCommandOfTheWrongFormEndsTheRunNamingTheLine)
{
  const struct {
    const char *line, *says;
  } cases[] = {
      {"serial", "line 1 \"serial\": serial PORT"},
      {"host two words", "line 1 \"host two words\": host NAME"},
  };
  for (const auto &c : cases) {
    const std::string path = tavotest::temp_root() + "/bad.scr";
    std::ofstream(path) << c.line << "\nquit\n";
    tavotest::CommandRun run = tavotest::run_command("cd " + tavotest::build_dir() + "/game && TAVO2000_SCRIPT=" + path +
                                                     " TAVO2000_HEADLESS=1 ./tavo2000 2>&1");
    EXPECT_EQ(run.code, 2) << c.line;
    EXPECT_TRUE(has(run.out, c.says)) << c.line << "\n" << run.out;
  }
}

} // namespace
