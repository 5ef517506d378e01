// The main of every test program: each process (and so, with discovery per
// test, each test) runs headless in fresh temporary XDG folders, with SDL's
// dummy drivers, and never touches the real home.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
std::string root;

void remove_root()
{
  if (!root.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
}
} // namespace

const std::string &tavotest::temp_root() { return root; }

int main(int argc, char **argv)
{
  const char *tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tavotest.XXXXXX";
  char *made = mkdtemp(pattern.data());
  if (!made) {
    // Without its own folder a test would write into the real file system.
    std::perror("mkdtemp");
    return 1;
  }
  root = made;
  // A fresh account: an empty home, and the XDG folders not made yet.
  std::filesystem::create_directories(root + "/home");
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("HOME", (root + "/home").c_str(), 1);
  // TAVOTEST_VIDEODRIVER names another video driver for the window checks
  // run on a real (virtual) X server.
  const char *video = std::getenv("TAVOTEST_VIDEODRIVER");
  setenv("SDL_VIDEODRIVER", video && *video ? video : "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("TAVO2000_HEADLESS", "1", 1);
  std::atexit(remove_root);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
