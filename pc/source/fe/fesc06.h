// SC06, the one-off match choice: the managed team's name, flag and
// diagram, and four buttons choosing the kind of one-off match played with
// it. The screen opens a one-off match; leaving back before a choice was
// confirmed cancels it. The start action confirms the last highlighted
// choice, pressed or not.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t SC06_handler(FEscreen *screen, uint32_t message, uint32_t argument);
// The one-off match type a choice button stores, -1 for other objects.
int fesc06_typeOfButton(uint32_t id);
