// Skill moves of the ball holder (action 1024, handler Kick_special in
// kick.h): a flick, drag-back or trick played with its own animation while
// the ball goes along with the foot, with a success roll made as it starts
// that decides whether it beats a tackle; and the five rules by which the
// computer picks a move against an opponent (Kick_specialRule, kick.h).
#pragma once
#include <cstdint>

constexpr int SPECIAL_KICK_RULES = 5;

struct SpecialKickRule {
  int32_t move;
  int32_t bearingLo, bearingHi;
  int32_t rangeLo, rangeHi;
  int32_t headingLo, headingHi;
  uint32_t tests;  // bit n: test n may rule the move out
};
extern const SpecialKickRule SpecialKickRules[SPECIAL_KICK_RULES];

// 1 when the interval holds v; one whose low end exceeds its high end holds
// the values outside it.
int SpecialKick_inInterval(int32_t v, int32_t lo, int32_t hi);

// Counts of a match for the batch reports.
struct SpecialKickStats {
  int32_t started;
  int32_t succeeded;
};
const SpecialKickStats &SpecialKick_stats();
void SpecialKick_resetStats();
