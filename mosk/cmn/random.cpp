// An additive generator over a 192-bit state with a final increment.
#include "mosk/cmn/random.h"

// The state after RANDOM_seed(0).
RandomState RANDOM_state = {{0xF22D0E56u, 0x883126E9u, 0xC624DD2Fu, 0x0702C49Cu, 0x9E353F7Du, 0x6FDF3B64u}};

void RANDOM_seed(uint32_t seed) { RANDOM_seedState(&RANDOM_state, seed); }
uint32_t RANDOM_get() { return RANDOM_next(&RANDOM_state); }

void RANDOM_seedState(RandomState *s, uint32_t seed)
{
  uint32_t *w = s->w;
  w[0] = seed + 0xF22D0E56u;
  w[1] = w[0] - 0x69FBE76Du;
  w[2] = w[1] + 0x3DF3B646u;
  w[3] = w[2] + 0x40DDE76Du;
  w[4] = w[3] - 0x68CD851Fu;
  w[5] = w[4] + 0xD1A9FBE7u;
}

uint32_t RANDOM_next(RandomState *s)
{
  uint32_t *w = s->w;
  uint32_t old = w[4];
  w[4] += w[5];
  uint32_t c = w[4] < old;
  for (int i = 3; i >= 1; i--) {
    old = w[i];
    w[i] = w[i] + w[i + 1] + c;
    c = w[i] < old;
  }
  w[0] = w[0] + w[1] + c;
  // The whole 192-bit number plus one.
  for (int i = 5; i >= 0; i--)
    if (++w[i] != 0)
      break;
  return w[0];
}
