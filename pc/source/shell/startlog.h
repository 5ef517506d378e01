// The start-up and shutdown log: each step of the program's start-up and
// shutdown is printed on the "system" print channel and kept in order, so the
// order can be checked.
#pragma once
#include <string>
#include <vector>

void MAINlog(const char *step);
const std::vector<std::string> &MAINlogSteps();
void MAINlogClear();
