// A small football database built in the test with the game's own file
// writer: five clubs and one national team, attached to fresh tables.
#pragma once
#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdbfile.h"
#include "pc/source/data/kqdbrec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kqdbtest {

// Clubs A, B, C with 20 players, D with 30, E with 16; the national team N
// (country 7) takes the 8 compatriots of club A (A's first 8 players) and 10
// players of its own.
enum : uint16_t { A = 100, B = 101, C = 102, D = 103, E = 104, N = 1318, Country = 7 };

inline uint16_t playerOf(uint16_t team, int i) { return uint16_t((team == N ? 900 : (team - 99) * 100) + i); }

struct Fixture {
  std::vector<KqdbCompetitionSource> comps;
  std::vector<KqdbTeamSource> teams;
  std::vector<KqdbPlayerSource> players;
  KqdbFiles files;
};

inline KqdbTeamSource team(uint16_t id, const char *name, int club, int count, int country)
{
  KqdbTeamSource t{};
  t.info.teamId = id;
  t.info.clubFlag = uint8_t(club);
  t.info.countryCode = uint16_t(country);
  t.info.money = 50000u + id;
  std::snprintf(t.info.shortName, sizeof t.info.shortName, "%.5s", name);
  std::snprintf(t.info.middleName, sizeof t.info.middleName, "%.10s", name);
  std::snprintf(t.info.fullName, sizeof t.info.fullName, "%s", name);
  t.info.home = {2, 3, 4, 0, 1, 5, 6, 7, 1, 8, 9};
  t.info.away = {1, 10, 0, 0, 2, 11, 12, 13, 2, 14, 15};
  t.info.defenceCode = 2;
  t.info.midfieldCode = 4;
  t.info.attackCode = 2;
  t.info.k1 = 3;
  t.info.homeSetting = 4;
  for (int i = 0; i < count; ++i)
    t.squad.push_back(playerOf(id, i));
  return t;
}

inline KqdbPlayerSource player(uint16_t id, int position, int nationality, int shirt, int skill)
{
  KqdbPlayerSource p{};
  p.info.id = id;
  p.info.position = uint8_t(position);
  p.info.nationality = uint16_t(nationality);
  p.info.shirt = uint8_t(shirt);
  for (int k = 0; k < 12; ++k)
    p.info.skill[k] = uint8_t((skill + k) % 7);
  p.info.rating = uint8_t(40 + skill * 5);
  p.info.p15 = uint8_t(id % 155);
  std::snprintf(p.info.name, sizeof p.info.name, "Player%u", unsigned(id));
  p.rank = 1;
  return p;
}

inline Fixture makeFixture()
{
  Fixture f;
  const struct {
    uint16_t id;
    const char *name;
    int count;
  } clubs[] = {{A, "Alderbrook", 20}, {B, "Brenmouth City", 20}, {C, "Corvale Athletic Club", 20},
               {D, "Dunhallow", 30}, {E, "Eskerford", 16}};
  for (auto &c : clubs) {
    f.teams.push_back(team(c.id, c.name, 1, c.count, 0));
    for (int i = 0; i < c.count; ++i)
      f.players.push_back(player(playerOf(c.id, i), i == 0 ? 0 : 1 + i % 18, c.id == A && i < 8 ? Country : 3,
                                 i + 1, i % 7));
  }
  KqdbTeamSource n = team(N, "Nordavia", 0, 10, Country);
  n.squad.insert(n.squad.begin(), f.teams[0].squad.begin(), f.teams[0].squad.begin() + 8);
  f.teams.push_back(n);
  for (int i = 0; i < 10; ++i)
    f.players.push_back(player(playerOf(N, i), i == 0 ? 0 : 8, Country, 0, 3));
  f.comps.push_back({1, 0, true, false, {2, 3}, "All teams"});
  f.comps.push_back({2, 1, false, false, {C, A, B, D, E}, "Club league"});
  f.comps.push_back({3, 1, false, false, {N}, "Nations"});
  return f;
}

// Writes the fixture's files and attaches them to freshly opened tables.
inline void attach(Fixture &f)
{
  std::string err = KQDBwriteFiles(f.comps, f.teams, f.players, f.files);
  ASSERT_EQ(err, "");
  KQDBfreeTables();
  KQDBfreeStats();
  KQDBdetachFiles();
  KQDBcreate();
  ASSERT_EQ(KQDBattachFiles({f.files.main, "kqdb.dbi"}, {f.files.language, "kqdb_eng.dbi"},
                            {f.files.names, "kqdbpeng.dbi"}, 0),
            1);
}

// A test on the fixture database, attached afresh.
class Attached : public testing::Test {
protected:
  Fixture f = makeFixture();
  void SetUp() override { attach(f); }
};

} // namespace kqdbtest
