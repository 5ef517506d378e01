// The library's general-purpose random generator (front end, presentation,
// audio, data). The match simulation has a generator of its own.
//
// The state is six 32-bit words, w0 the most significant. A generator that
// was never seeded draws the same sequence as one seeded with 0. Not locked:
// it is drawn from the main thread only.
#pragma once
#include <cstdint>

struct RandomState {
  uint32_t w[6];
};
extern RandomState RANDOM_state;

void RANDOM_seed(uint32_t seed);
// The next unsigned 32-bit value.
uint32_t RANDOM_get();
// The same generator on a state of the caller's own (a sequence that must
// not depend on, or disturb, what else drew from the shared one).
void RANDOM_seedState(RandomState *s, uint32_t seed);
uint32_t RANDOM_next(RandomState *s);
