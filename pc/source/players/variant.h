// Animation variants: families of interchangeable animations (falls after a
// push, reactions to a nearby opponent, celebrations, an injured player
// getting up, one family of kicks), each a fixed table of ids with a 32-bit
// mask for a subset of it (bit i: entry i is a candidate). A chooser starts
// from the mask of the most important flag of the situation, narrows it
// stage by stage and draws one of the remaining candidates from the match
// random generator, so that every peer of a linked game plays the same
// animation. The number and order of the draws are part of the behaviour.
#pragma once
#include <cstdint>

// The families (counts as the tables hold).
constexpr int VARIANT_FALLS = 20;
constexpr int VARIANT_REACTIONS = 8;
constexpr int VARIANT_FALL_GUARDS = 24;
extern const int32_t FallVariantTable[VARIANT_FALLS];
extern const int32_t ReactionVariantTable[VARIANT_REACTIONS];
// Every fall animation and four more that a new fall may not break off.
extern const int32_t FallGuardTable[VARIANT_FALL_GUARDS];

uint32_t Variant_mask(uint32_t a, uint32_t b);
// The entry of the lowest set bit below count; 0 when there is none.
int32_t Variant_first(uint32_t mask, const int32_t *table, int count);
// One entry among the set bits below count: the first set bit, replaced by
// each later one when the next match random value is odd (one draw for each
// set bit after the first). 0 when none is set.
int32_t Variant_random(uint32_t mask, const int32_t *table, int count);
// 1 when at most one bit is set (0 counts as single).
int Variant_isSingle(uint32_t mask);
// The bit of the first entry equal to the value; 0 when none is.
uint32_t Variant_maskOf(int32_t value, const int32_t *table, int count);

// Choosers: an animation id, or 0 when the flags select no family.
// Outcome flags of body contact: stage bits 0-1, direction bits 4-6, side
// bits 8-10, timing bits 12-16, hard push bit 20, soft push bit 21.
int32_t Variant_fromFlags(uint32_t flags);
// Reaction flags: bit 0 wall pose, bit 2 restart reaction, bit 3 open-play
// reaction, bits 4-6 the opponent ahead, behind, at the side, bits 8 and 9
// the two sides, bit 20 open play.
int32_t Variant_reaction(uint32_t flags);
// Kind 0 the scorer's celebration, kind 1 an injured player getting up.
int32_t Variant_celebration(int kind);
// 137 for variant bit 0, else 139 for bit 1, else 402; never draws.
int32_t Variant_kickStyle(uint32_t variant);
