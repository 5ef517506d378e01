// The highlight list "OV32": the saved highlights, listed while one is played
// back in game mode 26 (that mode's menu overlay). Choosing a row changes
// nothing.
#pragma once
#include <cstdint>

struct FEscreen;
struct LsHighlightSlotManager;

int32_t OV32_handler(FEscreen *screen, uint32_t message, uint32_t argument);
LsHighlightSlotManager *besc32_manager();
