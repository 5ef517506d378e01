#include "tests/support/test_support.h"

#include "mosk/pc/sys.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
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

} // namespace tavotest
