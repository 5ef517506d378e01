// kqtool's set-up, kit and conditions commands.
#pragma once
#include <cstdint>

// A team's set-up as built now: presets, specialist roles, the left-out
// list and the squad list. 1 for an unknown team.
int KQTOOLsetup(int teamId);
// The five kits of a match between the two teams. 1 for an unknown team.
int KQTOOLkits(int firstId, int secondId);
// The conditions of a match in city (0..87) on day.month at kick-off 15:00,
// from the generator seeded with seed.
int KQTOOLconditions(int city, int day, int month, uint32_t seed);
