// Checks of a built football database against what the program relies on:
// the files attach, every fixed team and competition id is present, and
// every squad, team and player holds values the game can use. Also reads
// the files back into the builder's sources.
#pragma once
#include "pc/source/data/kqdbfile.h"

#include <array>
#include <span>
#include <string>
#include <vector>

// Every fault found, "" none; the database tables are left attached to the
// English language file.
std::vector<std::string> KQCHECKdatabase(std::span<const uint8_t> main, std::span<const uint8_t> names,
                                         const std::array<std::vector<uint8_t>, 7> &languages);
// The sources of the attached database (names of the attached language).
void KQCHECKreadSources(std::vector<KqdbCompetitionSource> &comps, std::vector<KqdbTeamSource> &teams,
                        std::vector<KqdbPlayerSource> &players);
// Loads a folder's ten files; "" or what is missing.
std::string KQCHECKloadFolder(const std::string &dir, std::vector<uint8_t> &main, std::vector<uint8_t> &names,
                              std::array<std::vector<uint8_t>, 7> &languages);
extern const char *const KQCHECK_languageFiles[7];
