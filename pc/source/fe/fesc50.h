// The one-off match with a goal count "SC50": SC10's team choice and one
// more list, "BP20", the goals (1..10) the following match is played to.
// The count lives in the match settings' goal target and is stored with
// the pair in the configuration file.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t SC50_handler(FEscreen *screen, uint32_t message, uint32_t argument);
