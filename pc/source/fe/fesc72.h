// "SC72", the classic tournament's hub: the knock-out hub of SC25 (its
// date, opponent, news and the current round's results), opened as the
// tournament's start: the tournament counts as in progress (leaving for the
// main menu asks first) and the way back is cleared.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t SC72_handler(FEscreen *screen, uint32_t message, uint32_t argument);
