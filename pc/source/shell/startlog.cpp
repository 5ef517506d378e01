// The start-up and shutdown log; see the header.
#include "pc/source/shell/startlog.h"

#include "mosk/cmn/print.h"

namespace {
std::vector<std::string> steps;
} // namespace

void MAINlog(const char *step)
{
  steps.emplace_back(step);
  PRINT_printf(PRINT_CH_SYSTEM, "start: %s\n", step);
}

const std::vector<std::string> &MAINlogSteps() { return steps; }
void MAINlogClear() { steps.clear(); }
