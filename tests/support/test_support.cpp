/*
 * Captures the library's error reports and gives tests their files, byte patterns, commands and
 * ports. Constructing a recorder swaps the global error hook for one that appends to a list, and
 * destroying it puts the old hook back. The list, the saved hook and the mutex are file-wide, so
 * only one recorder may live at a time. The other helpers keep no state between calls.
 */
#include "tests/support/test_support.h"

#include "mosk/pc/sys.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavotest {

static std::mutex rec_mutex;
static std::vector<std::string> rec_reports;
static SysErrorHook rec_previous = nullptr;

__attribute__((format(printf, 1, 2))) static int recording_hook(const char *format, ...)
{
  // A report is cut at 511 characters; a null format is recorded as an empty report, so it still
  // counts.
  char text[512];
  text[0] = 0;
  if (format) {
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
  }
  std::lock_guard<std::mutex> lk(rec_mutex);
  rec_reports.emplace_back(text);
  return 0;
}

ErrorRecorder::ErrorRecorder()
{
  std::lock_guard<std::mutex> lk(rec_mutex);
  rec_reports.clear();
  rec_previous = SYS_errorhook;
  SYS_errorhook = recording_hook;
}

ErrorRecorder::~ErrorRecorder()
{
  std::lock_guard<std::mutex> lk(rec_mutex);
  SYS_errorhook = rec_previous;
}

const std::vector<std::string> &ErrorRecorder::reports() const { return rec_reports; }

// A report shorter than the prefix does not match, and an empty prefix matches any report.
bool ErrorRecorder::has(const std::string &prefix) const
{
  std::lock_guard<std::mutex> lk(rec_mutex);
  for (auto &r : rec_reports)
    if (r.compare(0, prefix.size(), prefix) == 0)
      return true;
  return false;
}

void ErrorRecorder::clear()
{
  std::lock_guard<std::mutex> lk(rec_mutex);
  rec_reports.clear();
}

std::string config_home() { return temp_root() + "/config"; }
std::string data_home() { return temp_root() + "/data"; }

std::string build_dir()
{
  const char *b = std::getenv("TAVO2000_BUILD");
  return b ? b : ".";
}

std::vector<uint8_t> pattern(size_t n, uint32_t seed)
{
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) {
    // The sum wraps at 32 bits. The top byte is used because the low bits of such a generator
    // repeat after short periods; seed 0 gives 60 first.
    seed = seed * 1664525u + 1013904223u;
    v[i] = uint8_t(seed >> 24);
  }
  return v;
}

void write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> read_file(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

CommandRun run_command(const std::string &cmd)
{
  CommandRun r;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p)
    return r;
  char buf[512];
  // The output is drained before pclose, which waits for the child: a child blocked on a full pipe
  // would never exit.
  while (size_t n = std::fread(buf, 1, sizeof buf, p))
    r.out.append(buf, n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::vector<std::string> CommandRun::lines() const
{
  std::vector<std::string> v;
  size_t start = 0;
  // A final line end adds no extra line, but empty lines inside are kept: "a\r\n\nb" gives "a", ""
  // and "b".
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos)
      end = out.size();
    std::string line = out.substr(start, end - start);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    v.push_back(line);
    start = end + 1;
  }
  return v;
}

int free_udp_port()
{
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  // The zeroed port asks the system to pick one, which getsockname then reads back.
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sin;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr *>(&sin), &len) == 0)
    port = ntohs(sin.sin_port);
  ::close(fd);
  return port;
}

} // namespace tavotest
