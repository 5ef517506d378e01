// matchsim's presentation health: waits of the referee flow that no
// presentation sequence ends within 60 s, resumes the referee refused (five
// waiting), and cut-scene states held over 60 s; printed as health lines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// `--switches BITS`: the presentation's switches of the match settings
// (bit 0 card highlights, bit 4 goal replays, bit 5 all scenes).
bool PresentRun_option(const char *a, const char *v, bool *ok);
uint32_t PresentRun_switches();
void PresentRun_tick();
void PresentRun_report(std::vector<std::string> *lines);
