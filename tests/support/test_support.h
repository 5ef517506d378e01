// Helpers shared by the test programs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavotest {

// Records every report made through the library's error hook and returns, so
// that code under test goes on as it must when a hook returns. Restores the
// previous hook when it goes out of scope.
class ErrorRecorder {
public:
  ErrorRecorder();
  ~ErrorRecorder();
  ErrorRecorder(const ErrorRecorder &) = delete;
  ErrorRecorder &operator=(const ErrorRecorder &) = delete;
  const std::vector<std::string> &reports() const;
  size_t count() const { return reports().size(); }
  // True when some report begins with the given text.
  bool has(const std::string &prefix) const;
  void clear();
};

// The fresh temporary folders this test process runs in.
const std::string &temp_root();
std::string config_home();
std::string data_home();
// The build folder (for built data and tools), from TAVO2000_BUILD.
std::string build_dir();

// Test data: n reproducible pseudo-random bytes for a seed.
std::vector<uint8_t> pattern(size_t n, uint32_t seed);
// Whole files of this machine, outside the code under test (the parent
// folder is made when missing); a file that cannot be read gives no bytes.
void write_file(const std::string &path, const std::vector<uint8_t> &bytes);
std::vector<uint8_t> read_file(const std::string &path);

// A shell command run to its end: its standard output (add "2>&1" to the
// command to take its errors too) and its exit code, -1 when it could not be
// started or did not exit normally.
struct CommandRun {
  int code = -1;
  std::string out;
  // The output's lines, without their line ends.
  std::vector<std::string> lines() const;
};
CommandRun run_command(const std::string &cmd);

// A UDP port on 127.0.0.1 that was free a moment ago (the system's choice),
// so that tests running at once use ports of their own.
int free_udp_port();

} // namespace tavotest
