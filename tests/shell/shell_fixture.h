// A fresh install for the shell tests: the library heap and file system,
// an install folder and a data root in the test's temporary folder, and
// install settings that point at them.
#pragma once
#include "host/host_file.h"
#include "host/host_settings.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/filesys.h"
#include "pc/source/shell/system.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace shelltest {

inline void write_host(const std::string &path, const std::vector<uint8_t> &bytes) { tavotest::write_file(path, bytes); }
inline std::vector<uint8_t> read_host(const std::string &path) { return tavotest::read_file(path); }

inline std::vector<uint8_t> bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class Install : public testing::Test {
protected:
  std::string install, root;
  void SetUp() override
  {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_GT(MEM_init(32 << 20), 0);
    FILESYS_init(0, 0, 0);
    install = tavotest::temp_root() + "/install";
    root = tavotest::temp_root() + "/cd";
    std::filesystem::create_directories(install);
    std::filesystem::create_directories(root);
    ASSERT_TRUE(HOST_setcurrentdir(install.c_str()));
    ASSERT_TRUE(HOST_settingswrite("Language", "english"));
    ASSERT_TRUE(HOST_settingswrite("CD Drive", (root + "/").c_str()));
    SYSinitPaths();
  }
  void TearDown() override
  {
    SYSclosePaths();
    FILESYS_shutdown();
    std::error_code ec;
    std::filesystem::remove_all(install, ec);
    std::filesystem::remove_all(root, ec);
  }
};

} // namespace shelltest
