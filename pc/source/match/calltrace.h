// The match's call trace: modules note the calls whose order matters (the
// simulation step, the restart reset, the period start), and tests read the
// order back. Off by default; noting costs nothing while it is off.
#pragma once
#include <string>
#include <vector>

void Match_traceOn(bool on);
const std::vector<std::string> &Match_traceLog();
void Match_clearTrace();
void Match_traceCall(const char *name);
// Notes "name arg".
void Match_traceCallArg(const char *name, int arg);
