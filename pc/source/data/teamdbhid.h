// Hidden squads of the squad editor: a typed name that equals a trigger
// word (case aside) renames the whole squad from a built-in roster.
#pragma once
#include <cstdint>

struct HiddenSquad {
  uint8_t count;         // names in the roster: 18, or 14 for one
  char trigger[19];      // 5 to 12 characters
  const char *names[18]; // at most 14 characters each; none past the count
};

// The first record whose trigger equals the text without regard to case,
// nullptr when none (the empty text matches none).
const HiddenSquad *TEAMDBfindHiddenSquad(const char *text);
// The table, ended by a record of count 0.
const HiddenSquad *TEAMDBhiddenSquads();
