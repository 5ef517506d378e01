// The teams of a match from the built football database, for tests,
// benchmarks and tools that play matches: the database of a data folder
// (game/data/cmn/fe of the build) loaded once, then both team parts set up
// as the program's match-day set-up sets them up.
#pragma once
#include "pc/source/data/fetmdb.h"
#include "pc/source/data/matchday_standin.h"
#include "pc/source/match/matchsettings.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tavotest {

inline std::string &db_folder()
{
  static std::string folder;
  return folder;
}

inline void *load_db_file(const char *name, int32_t *size)
{
  *size = 0;
  std::FILE *f = std::fopen((db_folder() + "/" + name).c_str(), "rb");
  if (!f)
    return nullptr;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  void *data = n > 0 ? std::malloc(size_t(n)) : nullptr;
  if (data && std::fread(data, 1, size_t(n), f) != size_t(n)) {
    std::free(data);
    data = nullptr;
  }
  std::fclose(f);
  if (data)
    *size = int32_t(n);
  return data;
}

// Loads the English database of folder unless one is loaded; true when one is.
inline bool load_database(const std::string &folder)
{
  if (FETMdatabaseLoaded())
    return true;
  db_folder() = folder;
  FETMsetFileOps({load_db_file, std::free});
  return FETMloadDatabaseIn(1) == 1;
}

// Both sides (home 1318 and away 1335 unless named) with three substitutions.
inline bool use_database_teams(const std::string &folder, int home = 1318, int away = 1335)
{
  if (!load_database(folder) || !MATCHDAYstandin_setTeams(home, away))
    return false;
  Match_settings()->maxSubstitutions = 3;
  return true;
}

} // namespace tavotest
