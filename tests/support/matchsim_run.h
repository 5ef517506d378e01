// Runs the built match simulator as a program and keeps its report lines.
#pragma once
#include "tests/support/test_support.h"

#include <string>
#include <vector>

namespace tavotest {

struct SimRun {
  int status;
  std::vector<std::string> lines;
};

inline SimRun matchsim(const std::string &args)
{
  CommandRun run = run_command(build_dir() + "/tools/matchsim " + args + " 2>/dev/null");
  return {run.code, run.lines()};
}

// How many report lines begin with the prefix.
inline int countPrefix(const SimRun &r, const std::string &prefix)
{
  int n = 0;
  for (const std::string &l : r.lines)
    n += l.rfind(prefix, 0) == 0;
  return n;
}

} // namespace tavotest
