// The match's teams from the built football database: both sides set up
// through the team set-up, their kits and the match conditions, reported.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Loads the database of the game data (the current folder's data) and fills
// both sides; the report lines name the teams, line-ups, kits and
// conditions. False, with the reason in lines, when the database or a team
// is missing.
bool DBTEAMS_use(int home, int away, uint32_t seed, std::vector<std::string> *lines);
