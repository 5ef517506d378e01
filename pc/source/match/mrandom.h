// The match random generator. Its sequence depends only on the seed given at
// each restart reset and on the number of values drawn, so every linked
// machine that seeds it alike and runs the same simulation draws the same
// values. Only the simulation draws from it; presentation code has its own.
#pragma once
#include <cstdint>
#include <span>

// Reseeds the generator; only the low 7 bits of the seed matter.
void Match_seedRandom(uint32_t seed);
// The next value, 0..65535.
uint32_t Match_random();
// lo + (value mod (hi - lo + 1)) in unsigned arithmetic. An empty range
// (hi < lo) still draws, to keep the sequence, and gives lo.
int32_t Match_randomRange(int32_t lo, int32_t hi);
// The last value drawn, which linked machines compare.
uint32_t Match_getLastRandom();
// Back to the program-start state (for tests).
void Match_resetRandom();

// Test seam: the next draws answer these values in order (each 0..65535)
// instead of the generator, which keeps its state; an empty list ends the
// script. The values are copied.
void Match_scriptRandom(std::span<const uint32_t> values);
// Scripted values not yet drawn.
int32_t Match_scriptedRemaining();
// Every draw counts, scripted or not, since the last Match_resetDrawCount.
uint64_t Match_drawCount();
void Match_resetDrawCount();
