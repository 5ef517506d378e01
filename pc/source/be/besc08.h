// The in-match team tactics "OV08": the managed side's four team
// instructions, each a list over a byte of its first tactic preset, beside
// its formation diagram. Leaving forward hands changed instructions to the
// match; leaving back with changes asks first.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t OV08_handler(FEscreen *screen, uint32_t message, uint32_t argument);
// 1 when a list's row differs from its preset byte.
int besc08_isChanged();
