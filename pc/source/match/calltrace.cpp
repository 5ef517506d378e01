// The match's call trace; see the header.
#include "pc/source/match/calltrace.h"

#include <cstdio>

namespace {

// Collects call names in one growing list while switched on; switching off keeps the entries until
// they are cleared.
struct Trace {
  bool on = false;
  std::vector<std::string> log;
};
Trace trace;

} // namespace

void Match_traceOn(bool on) { trace.on = on; }
const std::vector<std::string> &Match_traceLog() { return trace.log; }
void Match_clearTrace() { trace.log.clear(); }

void Match_traceCall(const char *name)
{
  if (trace.on)
    trace.log.emplace_back(name);
}

void Match_traceCallArg(const char *name, int arg)
{
  if (!trace.on)
    return;
  char text[64];
  // The entry is cut at 63 characters, so a long name can lose its number.
  std::snprintf(text, sizeof text, "%s %d", name, arg);
  trace.log.emplace_back(text);
}
