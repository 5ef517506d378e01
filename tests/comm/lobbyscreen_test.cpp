// ctest-cost: 150
// Two headless game programs linked through the screens: each player gives
// a name on SC81 and goes on to the network lobby SC82; one types a game
// name and hosts, the other picks the game from the list and joins, and
// both lists then show both players. The host's start takes both machines
// to the main menu with the host's settings exchanged, and the sides go
// over the link.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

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

TEST(LobbyScreen, TwoGamesHostAndJoinThroughTheScreens)
{
  const std::string port = std::to_string(tavotest::free_udp_port());
  // Each key is held over a few frames, as the friendly's script holds
  // them, so that a slow build's input records still see it.
  auto key = [](const char *k) { return std::string("key ") + k + " down\nwait 3\nkey " + k + " up\nwait 10\n"; };
  // The title's movies skipped, the name on SC81, then its network button
  // (the lobby).
  auto toLobby = [&](const char *player) {
    return std::string("key escape down\nuntil screen SC91\nkey escape up\nuntil screen SC00\nwait 10\ngoto SC81\n"
                       "wait 30\n") +
           key("s") + "wait 30\ntype " + player + "\nwait 10\n" + key("return") + key("down") + key("s") +
           "until screen SC82\nwait 30\n";
  };
  // The host: the game name (right of the list), host below it; start once
  // the guest has joined.
  const std::string host = toLobby("Hanna") + key("right") + key("s") + "wait 30\ntype lobbygame\nwait 10\n" +
                           key("return") + key("down") + key("s") + "wait 900\n" + key("return") +
                           "until screen SC00\nsides\nwait 30\nquit\n";
  // The guest: the listed game picked, then join (two below the name); its
  // menus then follow the host's.
  const std::string guest = toLobby("Aron") + "wait 400\n" + key("s") + key("right") + key("down") + key("down") +
                            key("s") + "until screen SC00\nsides\nwait 30\nquit\n";
  const std::string script =
      "export TAVO2000_NET_ADVERTISER=" + port + "; " + game("H", host) + "sleep 1; " + game("A", guest) + "wait";
  tavotest::CommandRun run = tavotest::run_command("bash -c \"" + script + "\"");
  const std::string &out = run.out;
  EXPECT_TRUE(has(out, "[H] lobby screen: hosting \"lobbygame\"")) << out;
  EXPECT_TRUE(has(out, "[A] lobby screen: joining game 0 \"lobbygame\": joined")) << out;
  EXPECT_TRUE(has(out, "[H] fescript: sides: linked 1 machine 0 host 0 machines 2")) << out;
  EXPECT_TRUE(has(out, "[A] fescript: sides: linked 1 machine 1 host 0 machines 2")) << out;
}

} // namespace
