// The scripted human of matchsim: a text script, one step a line, read into
// steps with every field range-checked. Lines:
//   wait CONTEXT TICKS   until slot 0's control context is CONTEXT (-1..10),
//                        at most TICKS game ticks (1..1000000)
//   hold DIRS BUTTONS TICKS
//                        hold the pad's direction bits DIRS (0..15: 1 up,
//                        2 down, 4 left, 8 right) and button bits BUTTONS
//                        (0..1023: bit i is button i + 1) for TICKS game ticks
//   idle TICKS           release everything for TICKS game ticks
// Blank lines and lines starting with '#' are skipped; a line holds at most
// 256 characters; a script at most 10000 steps.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct InputStep {
  enum Kind { WAIT, HOLD, IDLE } kind;
  int32_t context;   // WAIT
  uint32_t dirs;     // HOLD
  uint32_t buttons;  // HOLD
  uint32_t ticks;
  int line;
};

// Reads a script; false with the number of the bad line and why (line 0:
// the whole script, too many steps).
bool InputScript_parse(const char *text, size_t size, std::vector<InputStep> *out, int *badLine, std::string *why);
