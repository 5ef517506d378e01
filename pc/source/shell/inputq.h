// The controller-state queue: merged controller states of the linked
// machines, taken from the game synchronisation layer while a linked match
// runs its menus and handed out one by one, in order, to the front-end pads
// and the match's link code. Filled and emptied under its own lock, so any
// thread may push and any may take.
#pragma once
#include <cstdint>

enum { INPUTQ_STATE = 23, INPUTQ_NODES = 100 };

// Created by the match's link set-up, freed at the match's end.
int INPUTQcreate(int nodes);
void INPUTQdestroy();
void INPUTQinit();
int INPUTQreadNetFrame();
int INPUTQpush();
// Queues a given state (the frame reader and tests).
int INPUTQpushstate(const uint8_t *state);
int INPUTQtake(uint8_t *dest);
// -1 when the queue does not exist.
int INPUTQcount();
int INPUTQframeCount();
// The last frame read by INPUTQreadNetFrame.
const uint8_t *INPUTQlastFrame();
