// Animation variant choice; see the header.
#include "pc/source/players/variant.h"

#include "pc/source/match/mrandom.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/contact.h"

// Bit i of the masks below means entry i, so inserting or moving an entry changes what those masks
// select.
const int32_t FallVariantTable[VARIANT_FALLS] = {403, 404, 405, 406, 407, 408, 409, 410, 411, 401,
                                                 421, 422, 423, 424, 425, 426, 427, 428, 429, 413};
const int32_t ReactionVariantTable[VARIANT_REACTIONS] = {18, 19, 264, 261, 262, 263, 315, 316};
// Searched through Variant_maskOf, which looks at no more than 32 entries.
const int32_t FallGuardTable[VARIANT_FALL_GUARDS] = {403, 404, 405, 406, 407, 408, 409, 410, 411, 401, 421, 422,
                                                     423, 424, 425, 426, 427, 428, 429, 1,   186, 144, 145, 413};

namespace {

// The row is the kind passed to Variant_celebration.
const int32_t kCelebrations[2][2] = {{432, 433}, {36, 37}};
const int32_t kKickStyles[3] = {139, 137, 402};

// One flag of a stage and the mask it stands for; the first flag of the
// stage that is present decides the stage.
struct FlagMask {
  uint32_t flags;  // any of these bits
  uint32_t mask;
};

constexpr uint32_t bit(int n) { return 1u << n; }

// A mask has 32 bits, and shifting by 32 or more is undefined, so entries past that are never
// looked at.
int clampCount(int count) { return count < 0 ? 0 : count > 32 ? 32 : count; }

// The first present flag of a stage; null when none is.
const FlagMask *firstPresent(uint32_t flags, const FlagMask *stage, int n)
{
  // Table order is priority: when several flags are set, the earliest row wins.
  for (int i = 0; i < n; i++)
    if (flags & stage[i].flags)
      return &stage[i];
  return nullptr;
}

// A stage narrows the mask unless that would leave no candidate.
uint32_t narrow(uint32_t mask, uint32_t flags, const FlagMask *stage, int n)
{
  const FlagMask *f = firstPresent(flags, stage, n);
  if (!f)
    return mask;
  const uint32_t m = Variant_mask(mask, f->mask);
  return m ? m : mask;
}

// An empty or single mask takes no random value, so the random sequence advances only when there
// is a real choice.
int32_t pick(uint32_t mask, const int32_t *table, int count)
{
  return Variant_isSingle(mask) ? Variant_first(mask, table, count) : Variant_random(mask, table, count);
}

// Bit 0 selects entries 0 to 9 and 19, bit 1 entries 10 to 18. The two sets don't overlap and
// together cover the table.
const FlagMask kFallStart[] = {{bit(0), 0x803FF}, {bit(1), 0x7FC00}};
// The two push masks are complements over the 20 entries: 8 for bit 20, 12 for bit 21.
const FlagMask kFallPush[] = {{bit(20), 0x3C39}, {bit(21), 0xFC3C6}};
const FlagMask kFallDirection[] = {{bit(4), 0x10647}, {bit(5), 0x8E008}, {bit(6), 0x6D9B6}};
// The full mask leaves the candidates as they are, as does bit 10 in the side stage.
const FlagMask kFallTiming[] = {{0x1F000, 0xFFFFF}};
const FlagMask kFallSide[] = {{bit(8), 0x450A2}, {bit(9), 0x28914}, {bit(10), 0xFFFFF}};

// Bits 2 and 3 come before bits 0 and 1. 0xC0 stands for 315 and 316, which the 0x3 masks below
// can't reach, so narrow ignores those stages for them. The side stage then picks 315 for bit 8 or
// 316 for bit 9 without a draw.
const FlagMask kReactionStart[] = {{bit(2), 0xC0}, {bit(3), 0x3F}, {bit(0), 0xC0}, {bit(1), 0x3C}};
// An opponent ahead or behind keeps every candidate; at the side only then
// narrows to 18 and 19.
const FlagMask kReactionDirection[] = {{bit(4) | bit(5), 0xFF}, {bit(6), 0x3}};
const FlagMask kReactionOpenPlay[] = {{bit(20), 0x3}};
const FlagMask kReactionSide[] = {{bit(8), 0x69}, {bit(9), 0x96}};

} // namespace

uint32_t Variant_mask(uint32_t a, uint32_t b) { return a & b; }

int32_t Variant_first(uint32_t mask, const int32_t *table, int count)
{
  if (!table)
    return 0;
  count = clampCount(count);
  for (int i = 0; i < count; i++)
    if (mask & bit(i))
      return table[i];
  return 0;
}

// Later candidates are favoured. With three candidates and evenly spread random values, the last
// is chosen half the time and the first two a quarter each, after two draws.
int32_t Variant_random(uint32_t mask, const int32_t *table, int count)
{
  if (!table)
    return 0;
  count = clampCount(count);
  int chosen = -1;
  for (int i = 0; i < count; i++) {
    if (!(mask & bit(i)))
      continue;
    if (chosen < 0 || (Match_random() & 1))
      chosen = i;
  }
  return chosen < 0 ? 0 : table[chosen];
}

// Clearing the lowest set bit leaves 0 when at most one was set.
int Variant_isSingle(uint32_t mask) { return (mask & (mask - 1)) == 0; }

uint32_t Variant_maskOf(int32_t value, const int32_t *table, int count)
{
  if (!table)
    return 0;
  count = clampCount(count);
  for (int i = 0; i < count; i++)
    if (table[i] == value)
      return bit(i);
  return 0;
}

// Flags 0, 4 and 20 give 0x803FF, then 0x39 after the push stage, then 0x1 after direction:
// animation 403 without a draw. Adding bit 8 would leave nothing, so that stage is skipped and 403
// stays.
int32_t Variant_fromFlags(uint32_t flags)
{
  const FlagMask *start = firstPresent(flags, kFallStart, 2);
  if (!start)
    return 0;
  uint32_t m = start->mask;
  m = narrow(m, flags, kFallPush, 2);
  m = narrow(m, flags, kFallDirection, 3);
  m = narrow(m, flags, kFallTiming, 1);
  m = narrow(m, flags, kFallSide, 3);
  return pick(m, FallVariantTable, VARIANT_FALLS);
}

int32_t Contact_fallAnimation(uint32_t flags) { return Variant_fromFlags(flags); }

int32_t Variant_reaction(uint32_t flags)
{
  const FlagMask *start = firstPresent(flags, kReactionStart, 4);
  if (!start)
    return 0;
  uint32_t m = start->mask;
  m = narrow(m, flags, kReactionDirection, 2);
  m = narrow(m, flags, kReactionOpenPlay, 1);
  m = narrow(m, flags, kReactionSide, 2);
  return pick(m, ReactionVariantTable, VARIANT_REACTIONS);
}

int32_t Variant_celebration(int kind)
{
  if (kind != 0 && kind != 1)
    return 0;
  // Two candidates cost exactly one draw; an odd value picks the second.
  return pick(0x3, kCelebrations[kind], 2);
}

int32_t Variant_kickStyle(uint32_t variant)
{
  // Bit 0 is tested first, so variant 3 gives 137.
  const uint32_t m = (variant & 1) ? 0x2 : (variant & 2) ? 0x1 : 0x4;
  return pick(Variant_mask(0x7, m), kKickStyles, 3);
}

int Contact_canInterrupt(const AnimController *controller, int32_t newFall)
{
  (void)newFall;  // a guarded animation is never broken off, whatever follows
  // Without a busy controller and a current record there is nothing to protect, so the new fall
  // may start.
  if (!controller || !(controller->ctrlFlags & AC_BUSY) || !controller->record)
    return 1;
  return Variant_maskOf(controller->record->id, FallGuardTable, VARIANT_FALL_GUARDS) ? 0 : 1;
}
