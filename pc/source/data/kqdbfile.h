// Writing the database files: the main file (competitions, teams, players),
// a language file (competition and team names) and the player-name file,
// packed with the same record code the lookups read. The data builder and
// the tests make their databases with it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/source/data/kqdbrec.h"

struct KqdbCompetitionSource {
  uint16_t id;
  uint16_t parent;          // 0 for none
  bool childrenAreCompetitions;
  bool flag2;
  std::vector<uint16_t> children; // at most 63
  std::string name;         // at most 31 characters
};

struct KqdbTeamSource {
  TeamInfo info;            // the database fields; names: short <= 5, middle <= 10, full <= 31
  std::vector<uint16_t> squad; // at most 31 player ids
};

struct KqdbPlayerSource {
  PlayerInfo info;          // the database fields and the name (<= 17)
  int rank;                 // selection rank 0..63
};

struct KqdbFiles {
  std::vector<uint8_t> main;
  std::vector<uint8_t> language;
  std::vector<uint8_t> names;
};

// The three files from sources in ascending id order (competitions, teams
// and players each). "" on success, else what does not fit the format.
std::string KQDBwriteFiles(const std::vector<KqdbCompetitionSource> &competitions,
                           const std::vector<KqdbTeamSource> &teams, const std::vector<KqdbPlayerSource> &players,
                           KqdbFiles &out);
// A language file alone (the names of the same records in another language).
std::string KQDBwriteLanguageFile(const std::vector<std::string> &competitionNames,
                                  const std::vector<const TeamInfo *> &teamNames, std::vector<uint8_t> &out);
