#include "tests/support/test_support.h"

#include "mosk/pc/sys.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

namespace tavotest {

static std::mutex rec_mutex;
static std::vector<std::string> rec_reports;
static SysErrorHook rec_previous = nullptr;

__attribute__((format(printf, 1, 2))) static int recording_hook(const char *format, ...)
{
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

} // namespace tavotest
