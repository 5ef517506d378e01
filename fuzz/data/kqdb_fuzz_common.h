// A two-team database for the football database's fuzz targets, made with
// the game's own file writer, and an error hook that only counts.
#pragma once
#include "mosk/pc/sys.h"
#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdbfile.h"

#include <cstdio>

namespace kqdbfuzz {

inline int quiet(const char *, ...) { return 0; }

// Built on the first call and kept for the run; callers share one object, so a change made through
// the reference reaches later inputs.
inline KqdbFiles &files()
{
  static KqdbFiles f = [] {
    std::vector<KqdbTeamSource> teams(2);
    std::vector<KqdbPlayerSource> players;
    for (int t = 0; t < 2; ++t) {
      TeamInfo &i = teams[size_t(t)].info;
      i.teamId = uint16_t(1318 + t);
      i.clubFlag = uint8_t(t);
      std::snprintf(i.shortName, sizeof i.shortName, "T%d", t);
      std::snprintf(i.middleName, sizeof i.middleName, "Team %d", t);
      // kqdbfile_fuzz.cpp compares this text, "Team number 0", after a refused attach, so the two
      // must change together.
      std::snprintf(i.fullName, sizeof i.fullName, "Team number %d", t);
      for (int k = 0; k < 20; ++k) {
        KqdbPlayerSource p{};
        // Ids run 1..20 for team 0 and 21..40 for team 1, so the squads share no player.
        p.info.id = uint16_t(1 + t * 20 + k);
        p.info.position = uint8_t(k % 19);
        p.info.shirt = uint8_t(k);
        std::snprintf(p.info.name, sizeof p.info.name, "P. Player%d", int(p.info.id));
        players.push_back(p);
        teams[size_t(t)].squad.push_back(p.info.id);
      }
    }
    // 1318 and 1319 must match the team ids set above.
    std::vector<KqdbCompetitionSource> comps = {{1, 0, true, false, {76}, "All"},
                                                {76, 1, false, false, {1318, 1319}, "Nations"}};
    KqdbFiles out;
    KQDBwriteFiles(comps, teams, players, out);
    return out;
  }();
  return f;
}

inline void open()
{
  // The initialiser runs once, however many inputs call this, and sets the hook before the create
  // call.
  static bool ready = [] {
    SYS_errorhook = quiet;
    KQDBcreate();
    return true;
  }();
  (void)ready;
}

} // namespace kqdbfuzz
