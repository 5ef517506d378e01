// Checks of a built football database against what the program relies on:
// the files attach, every fixed team and competition id is present, and
// every squad, team and player holds values the game can use. The database
// load runs them on the files it attaches, `kqtool validate` and datacheck
// on all ten files. Also reads the files back into the builder's sources.
#pragma once
#include "pc/source/data/kqdbfile.h"

#include <array>
#include <span>
#include <string>
#include <vector>

// Every fault found, none when sound, each naming its file; the database
// tables are left attached to the English language file.
std::vector<std::string> KQCHECKdatabase(std::span<const uint8_t> main, std::span<const uint8_t> names,
                                         const std::array<std::vector<uint8_t>, 7> &languages);
// The sources of the attached database (names of the attached language).
void KQCHECKreadSources(std::vector<KqdbCompetitionSource> &comps, std::vector<KqdbTeamSource> &teams,
                        std::vector<KqdbPlayerSource> &players);
// The checks of the database attached now: its records and the names of
// the attached language file (reported as languageFile). At most 200 faults.
std::vector<std::string> KQCHECKattached(const char *languageFile);
// The names of the attached language file alone.
std::vector<std::string> KQCHECKlanguageNames(const char *languageFile);
// The database files end in the data files' 8-byte check trailer (0, "cRC",
// the CRC-16 of the bytes before it): "" with *dataSize the bytes before it,
// else why the file is damaged (no trailer at its end: cut short or grown;
// a CRC that does not match).
std::string KQCHECKtrailer(std::span<const uint8_t> bytes, size_t *dataSize);
// Loads a folder's ten files, each checked by its trailer and cut to its
// data; "" or what is missing or damaged, naming the file.
std::string KQCHECKloadFolder(const std::string &dir, std::vector<uint8_t> &main, std::vector<uint8_t> &names,
                              std::array<std::vector<uint8_t>, 7> &languages);
extern const char *const KQCHECK_languageFiles[7];
