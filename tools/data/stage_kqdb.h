// The football database builder, shared by its stage, the text stage (the
// team names are front-end texts too) and the database tools' tests.
#pragma once
#include "pc/source/data/kqdbfile.h"

#include <array>
#include <map>
#include <string>
#include <vector>

struct TextSource;

struct KqdbDatabaseBuild {
  KqdbFiles files;                                  // main, English names, player names
  std::array<std::vector<uint8_t>, 7> languages;    // ENG, FRE, GER, ITA, SPA, SWE, DUT
  std::map<uint16_t, std::array<std::string, 7>> teamNames; // full names, Windows-1252
  std::map<uint16_t, TeamInfo> teams;               // every team's record by id (kits for the kit banks)
};

// Builds the whole database from the folder of its sources: "" or the fault.
std::string KQDBBUILDdatabase(const std::string &contentDir, KqdbDatabaseBuild &out);
const char *KQDBBUILDlanguageFile(int language);
const char *KQDBBUILDlanguageCode(int language);
// Appends the team names as texts 2000 + team id, one column per language
// of the source.
bool db_teamnametexts(const std::string &content, TextSource &texts, std::string &error);
