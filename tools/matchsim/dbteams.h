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

// Loads the English database of a folder (empty: data\cmn\fe of the current
// folder) unless one is loaded. False when its files are missing or damaged.
bool DBTEAMS_load(const std::string &folder);
// The default pair, 1318 at home to 1335, set up as the program sets them
// up, with three substitutions; no report. False when either is missing.
bool DBTEAMS_useDefault();
