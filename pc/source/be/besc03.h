// The in-match formation and tactics editor "OV03": the front end's editor
// (three presets on tabs, the formation slider, moves and swaps between the
// lines, line shapes and mentality) over a copy of the managed side's match
// team data. Leaving forward hands the chosen preset, the line-up and the
// presets to the match; leaving back through the question drops the
// pending swaps.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t OV03_handler(FEscreen *screen, uint32_t message, uint32_t argument);
