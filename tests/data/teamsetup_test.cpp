// Team set-up: building from the database defaults and from a stored
// management record, the repairs for a changed squad, the specialist roles,
// the left-out list and the store round trip, on small databases built here.
#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdbfile.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/matchday_standin.h"
#include "pc/source/data/teamsetup.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/record.h"
#include "pc/source/match/session_standin.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct P {
  uint8_t position, rating, rank, skill21;
};

// Keeper, seven defenders, eight midfielders, six forwards: position codes
// cycle through each line's range, ratings fall with the index.
std::vector<P> fullSquad(int n = 22)
{
  static const uint8_t pos[22] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 8, 15, 16, 17, 18, 15, 16};
  std::vector<P> v;
  for (int i = 0; i < n; i++)
    v.push_back({pos[i % 22], uint8_t(100 - i), 1, uint8_t((i * 5) % 7)});
  return v;
}

struct TeamSpec {
  uint16_t id;
  std::vector<P> squad;
  uint8_t defence = 3, midfield = 4, attack = 1;  // 4-4-2
  uint8_t style = 3;
  uint8_t clubFlag = 1;  // 0 a national team
  uint16_t rival = 0;
  uint8_t homeSetting = 0;
};

uint16_t pid(uint16_t team, int i) { return uint16_t(team * 40 + i); }

void attachTeams(const std::vector<TeamSpec> &specs, KqdbFiles &files)
{
  std::vector<KqdbCompetitionSource> comps;
  std::vector<KqdbTeamSource> teams;
  std::vector<KqdbPlayerSource> players;
  KqdbCompetitionSource all{1, 0, false, false, {}, "All"};
  for (const TeamSpec &s : specs) {
    KqdbTeamSource t{};
    t.info.teamId = s.id;
    t.info.clubFlag = s.clubFlag;
    t.info.rivalId = s.rival;
    t.info.homeSetting = s.homeSetting;
    std::snprintf(t.info.shortName, sizeof t.info.shortName, "T%u", unsigned(s.id));
    std::snprintf(t.info.middleName, sizeof t.info.middleName, "Team %u", unsigned(s.id));
    std::snprintf(t.info.fullName, sizeof t.info.fullName, "Team %u", unsigned(s.id));
    t.info.defenceCode = s.defence;
    t.info.midfieldCode = s.midfield;
    t.info.attackCode = s.attack;
    t.info.a141 = s.style;
    t.info.mentality = 2;
    t.info.tactic1 = 1;
    t.info.tactic2 = 2;
    t.info.tactic3 = 1;
    t.info.tactic4 = 0;
    for (size_t i = 0; i < s.squad.size(); i++) {
      const P &p = s.squad[i];
      KqdbPlayerSource ps{};
      ps.info.id = pid(s.id, int(i));
      ps.info.position = p.position;
      ps.info.rating = p.rating;
      ps.info.skill[0] = p.skill21;
      std::snprintf(ps.info.name, sizeof ps.info.name, "P%u", unsigned(ps.info.id));
      ps.rank = p.rank;
      players.push_back(ps);
      t.squad.push_back(ps.info.id);
    }
    teams.push_back(t);
    all.children.push_back(s.id);
  }
  comps.push_back(all);
  ASSERT_EQ(KQDBwriteFiles(comps, teams, players, files), "");
  KQDBfreeTables();
  KQDBfreeStats();
  KQDBdetachFiles();
  KQDBcreate();
  ASSERT_EQ(KQDBattachFiles({files.main, "kqdb.dbi"}, {files.language, "kqdb_eng.dbi"}, {files.names, "kqdbpeng.dbi"}, 0),
            1);
}

void setStatus(uint16_t id, int injury, int suspension, int fatigue = 0)
{
  PlayerStatus st{};
  KQDBgetPlayerStats(&st, id);
  st.injury = uint8_t(injury);
  st.suspension = uint8_t(suspension);
  st.fatigue = uint8_t(fatigue);
  ASSERT_EQ(KQDBstorePlayerStats(&st, id, -1), 1);
}

std::vector<uint16_t> lineUp(const TeamSetup &s, int preset = 0)
{
  std::vector<uint16_t> v;
  for (const TacticSlot &slot : s.presets[preset].slots)
    if (slot.used)
      v.push_back(slot.squad);
  return v;
}

bool has(const std::vector<uint16_t> &v, uint16_t id) { return std::find(v.begin(), v.end(), id) != v.end(); }

std::vector<uint8_t> counts(const TacticPreset &p) { return {p.lineCounts, p.lineCounts + 4}; }

class TeamSetupTest : public testing::Test {
protected:
  KqdbFiles files;
  TeamSetup setup{};
  void use(std::vector<TeamSpec> specs) { attachTeams(specs, files); }
};

TEST_F(TeamSetupTest, DefaultsGiveTheTeamFormationAndTheTwoFixedPresets)
{
  use({{200, fullSquad()}});
  ASSERT_EQ(TEAMDBbuildTeamSetup(&setup, 200, 0), 1);
  EXPECT_EQ(setup.teamId, 200);
  EXPECT_EQ(setup.playerTotal, 11);
  EXPECT_EQ(counts(setup.presets[0]), (std::vector<uint8_t>{1, 4, 4, 2}));
  EXPECT_EQ(counts(setup.presets[1]), (std::vector<uint8_t>{1, 5, 4, 1}));
  EXPECT_EQ(counts(setup.presets[2]), (std::vector<uint8_t>{1, 3, 4, 3}));
  EXPECT_EQ(setup.presets[0].tacticOptions[0], 2);
  EXPECT_EQ(setup.presets[1].tacticOptions[0], 4);
  EXPECT_EQ(setup.presets[2].tacticOptions[0], 0);
  for (int p = 0; p < 3; p++) {
    std::vector<uint16_t> ids = lineUp(setup, p);
    ASSERT_EQ(ids.size(), 11u) << "preset " << p;
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "a player twice in preset " << p;
    EXPECT_EQ(ids.front() != 0, true) << "an empty slot in preset " << p;
    // The keeper stands in slot 0 of every preset.
    EXPECT_EQ(setup.presets[p].slots[0].squad, pid(200, 0)) << "preset " << p;
    EXPECT_EQ(setup.presets[p].slots[0].role, 0);
  }
  // Roles 2 and 3 fall to the same player when both are filled in one run;
  // the first shoot-out taker is the penalty taker.
  EXPECT_NE(setup.specialists[2], 0);
  EXPECT_EQ(setup.specialists[2], setup.specialists[3]);
  EXPECT_EQ(setup.specialists[4], setup.specialists[3]);
  for (int r = 4; r < 9; r++)
    for (int q = r + 1; q < 9; q++)
      EXPECT_NE(setup.specialists[r], setup.specialists[q]);
  // 22 players: four left out.
  EXPECT_EQ(std::count_if(setup.reserveIds, setup.reserveIds + 12, [](uint16_t id) { return id != 0; }), 4);
  EXPECT_EQ(TEAMDBbuildTeamSetup(&setup, 999, 0), 0);
}

TEST_F(TeamSetupTest, FormationCodesOfMoreThanTenOutfieldPlayersKeepToEleven)
{
  TeamSpec t{201, fullSquad()};
  t.defence = 5, t.midfield = 9, t.attack = 3;  // 5-5-3
  use({t});
  ASSERT_EQ(TEAMDBbuildTeamSetup(&setup, 201, 0), 1);
  EXPECT_EQ(setup.playerTotal, 11);
  for (const TacticPreset &p : setup.presets)
    EXPECT_EQ(p.lineCounts[0] + p.lineCounts[1] + p.lineCounts[2] + p.lineCounts[3], 11);
}

TEST_F(TeamSetupTest, NineAvailableShrinkEveryPresetInTheFixedOrder)
{
  use({{202, fullSquad()}});
  for (int i = 9; i < 22; i++)
    setStatus(pid(202, i), 2, 0);
  ASSERT_EQ(TEAMDBbuildTeamSetup(&setup, 202, 0), 1);
  // 4-4-2: the midfield drops to three (not the attack of two), then the attack to one.
  EXPECT_EQ(counts(setup.presets[0]), (std::vector<uint8_t>{1, 4, 3, 1}));
  // 5-4-1: midfield to three, then defence to four; 3-4-3: attack, then midfield.
  EXPECT_EQ(counts(setup.presets[1]), (std::vector<uint8_t>{1, 4, 3, 1}));
  EXPECT_EQ(counts(setup.presets[2]), (std::vector<uint8_t>{1, 3, 3, 2}));
  EXPECT_EQ(setup.playerTotal, 9);
  for (uint16_t id : lineUp(setup))
    EXPECT_TRUE(id != 0 && id < pid(202, 9)) << id;
}

TEST_F(TeamSetupTest, AStoredStarterWhoIsInjuredIsReplaced)
{
  use({{203, fullSquad()}});
  ASSERT_EQ(TEAMDBbuildTeamSetup(&setup, 203, 0), 1);
  ASSERT_EQ(TEAMDBstoreTeamSetup(&setup, 203), 1);
  const TeamSetup before = setup;
  const int slot = 7;
  ASSERT_TRUE(before.presets[0].slots[slot].used);
  const uint16_t hurt = before.presets[0].slots[slot].squad;
  setStatus(hurt, 3, 0);
  TeamSetup after{};
  ASSERT_EQ(TEAMDBbuildTeamSetup(&after, 203, 0), 1);
  EXPECT_FALSE(has(lineUp(after), hurt));
  EXPECT_NE(after.presets[0].slots[slot].squad, 0);
  for (int s = 0; s < 16; s++) {
    if (s == slot)
      continue;
    EXPECT_EQ(after.presets[0].slots[s].squad, before.presets[0].slots[s].squad) << "slot " << s;
  }
  EXPECT_EQ(TEAMDBisSelectable(hurt, &after), 0);
  EXPECT_EQ(TEAMDBisSelectable(after.presets[0].slots[slot].squad, &after), 1);
}

TEST_F(TeamSetupTest, BuildStoreBuildGivesTheSameBytes)
{
  use({{204, fullSquad()}});
  ASSERT_EQ(TEAMDBbuildTeamSetup(&setup, 204, 0), 1);
  setup.setupOptions[0] = 1, setup.setupOptions[1] = 2, setup.setupOptions[2] = 3, setup.setupOptions[3] = 1;
  setup.setupOptions[5] = 2;
  ASSERT_EQ(TEAMDBstoreTeamSetup(&setup, 204), 1);
  TeamSetup again{};
  ASSERT_EQ(TEAMDBbuildTeamSetup(&again, 204, 0), 1);
  EXPECT_EQ(std::memcmp(&again, &setup, sizeof setup), 0);
  EXPECT_EQ(TEAMDBcountManagedClubs(), 1);
  EXPECT_EQ(TEAMDBcountManagedNationalTeams(), 0);
  EXPECT_EQ(TEAMDBstoreTeamSetup(&setup, 999), 0);
}

TEST_F(TeamSetupTest, AFullManagementTableTakesNoNewRecord)
{
  use({{211, fullSquad()}, {212, fullSquad()}});
  ASSERT_EQ(TEAMDBbuildTeamSetup(&setup, 211, 0), 1);
  ASSERT_EQ(TEAMDBstoreTeamSetup(&setup, 211), 1);
  KqdbTable *t = KQDBtable(KQDB_MANAGE);
  for (int key = 1; t->count < TEAMDB_MANAGE_CAPACITY; key++) {
    if (key == 211)
      continue;
    const int i = KQDBinsertRecord(t, key);
    ASSERT_GE(i, 0);
    KQDBsetBits(KQDBrecord(t, i), 0, 0, 11, uint32_t(key));
  }
  const int before = t->count;
  TeamSetup other{};
  ASSERT_EQ(TEAMDBbuildTeamSetup(&other, 212, 0), 1);
  EXPECT_EQ(TEAMDBstoreTeamSetup(&other, 212), 0);
  EXPECT_EQ(t->count, before);
  // The team that has its record still stores.
  EXPECT_EQ(TEAMDBstoreTeamSetup(&setup, 211), 1);
}

TEST_F(TeamSetupTest, LeavingOutPicksSuspendedThenInjuredThenTheLowestChoices)
{
  std::vector<P> squad = fullSquad();
  squad[20].rank = 3, squad[20].rating = 50;  // value 350
  squad[21].rank = 3, squad[21].rating = 40;  // value 360: chosen first of the two
  use({{205, squad}});
  setStatus(pid(205, 17), 0, 2);
  setStatus(pid(205, 18), 4, 0);
  ASSERT_EQ(TEAMDBbuildTeamSetup(&setup, 205, 0), 1);
  const uint16_t want[12] = {pid(205, 20), pid(205, 21), pid(205, 18), pid(205, 17)};
  EXPECT_TRUE(std::equal(want, want + 12, setup.reserveIds));
  KqdbSquadList list{};
  TeamInfo info{};
  ASSERT_EQ(KQDBgetTeam(&info, 205), 1);
  KQDBbuildSquadList(&info, &setup, &list);
  EXPECT_EQ(list.lineUp, 11);
  EXPECT_EQ(list.substitutes, 7);
  EXPECT_EQ(list.reserves, 2);
  EXPECT_EQ(list.unavailable, 2);
  EXPECT_EQ(list.total, 22);
}

// Four stored left-out players: a squad of 16 clears them all; one of 20
// frees two from the front and the other two close up.
TEST_F(TeamSetupTest, ASmallSquadFreesLeftOutPlayersFromTheFront)
{
  struct Case {
    uint16_t team;
    int squad;
    int keep;  // entries left, taken from the end of the stored four
  } cases[] = {{206, 16, 0}, {209, 20, 2}};
  use({{206, fullSquad(16)}, {209, fullSquad(20)}});
  for (const Case &c : cases) {
    TeamSetup s{};
    ASSERT_EQ(TEAMDBbuildTeamSetup(&s, c.team, 0), 1);
    uint16_t stored[4];
    int k = 0;
    for (int i = 0; i < c.squad && k < 4; i++)
      if (!has(lineUp(s), pid(c.team, i)))
        stored[k++] = pid(c.team, i);
    ASSERT_EQ(k, 4);
    std::copy(stored, stored + 4, s.reserveIds);
    ASSERT_EQ(TEAMDBstoreTeamSetup(&s, c.team), 1);
    setStatus(pid(c.team, 3), 1, 0);  // a change, so the set-up is repaired
    TeamSetup again{};
    ASSERT_EQ(TEAMDBbuildTeamSetup(&again, c.team, 0), 1);
    for (int i = 0; i < 12; i++)
      EXPECT_EQ(again.reserveIds[i], i < c.keep ? stored[4 - c.keep + i] : 0) << c.squad << " entry " << i;
  }
}

TEST_F(TeamSetupTest, FirstChoicesArePlacedBeforeBetterRatedOthers)
{
  std::vector<P> squad = fullSquad();
  for (P &p : squad)
    p.rank = 2, p.rating = uint8_t(p.rating + 20);
  const int first[5] = {0, 2, 9, 12, 17};
  for (int i : first)
    squad[size_t(i)].rank = 1, squad[size_t(i)].rating = 10;
  use({{207, squad}});
  ASSERT_EQ(TEAMDBbuildTeamSetup(&setup, 207, 0), 1);
  const std::vector<uint16_t> ids = lineUp(setup);
  for (int i : first)
    EXPECT_TRUE(has(ids, pid(207, i))) << i;
  EXPECT_EQ(setup.presets[0].slots[0].squad, pid(207, 0));
}

TEST_F(TeamSetupTest, ANewPenaltyTakerAvoidsKeptShootOutTakers)
{
  use({{208, fullSquad()}});
  ASSERT_EQ(TEAMDBbuildTeamSetup(&setup, 208, 0), 1);
  // Hand the shoot-out to five outfield starters and clear roles 2 and 3.
  std::vector<uint16_t> ids = lineUp(setup);
  for (int r = 4; r < 9; r++)
    setup.specialists[r] = ids[size_t(r - 3)];
  setup.specialists[2] = setup.specialists[3] = 0;
  ASSERT_EQ(TEAMDBstoreTeamSetup(&setup, 208), 1);
  // A starter outside the five is injured: the roles are refilled.
  const uint16_t hurt = ids[10];
  setStatus(hurt, 1, 0);
  TeamSetup again{};
  ASSERT_EQ(TEAMDBbuildTeamSetup(&again, 208, 0), 1);
  for (int r = 4; r < 9; r++)
    EXPECT_EQ(again.specialists[r], ids[size_t(r - 3)]);
  EXPECT_NE(again.specialists[3], 0);
  for (int r = 4; r < 9; r++)
    EXPECT_NE(again.specialists[3], again.specialists[r]);
  EXPECT_NE(again.specialists[2], 0);
  EXPECT_NE(again.specialists[3], hurt);
}

// The match takes the set-up over: a squad of 18 (line-up first, the left
// out players missing), eleven on the pitch, the team's set plays.
TEST_F(TeamSetupTest, TheMatchTakesTheSetUpAndASquadOfEighteen)
{
  use({{210, fullSquad()}});
  TeamSetup built{};
  ASSERT_TRUE(MATCHDAYstandin_setTeam(1, 210, &built));
  const MatchSettingsTeam &part = Match_settings()->teams[1];
  EXPECT_EQ(part.teamInfo->teamId, 210);
  EXPECT_EQ(part.squadSize, 18);
  EXPECT_EQ(part.playersOnPitch, 11);
  const std::vector<uint16_t> ids = lineUp(built);
  for (int i = 0; i < 11; i++)
    EXPECT_TRUE(has(ids, part.players[i]->id)) << i;
  for (int i = 0; i < 18; i++)
    for (uint16_t out : built.reserveIds)
      EXPECT_NE(part.players[i]->id, out);
  EXPECT_EQ(part.players[18], nullptr);
  EXPECT_EQ(std::memcmp(part.setup.presets[0].slots, built.presets[0].slots, sizeof built.presets[0].slots), 0);
  EXPECT_EQ(part.setup.presets[1].mentality, 4);
  EXPECT_EQ(part.decidingLimits[2], -1);
  EXPECT_FALSE(MATCHDAYstandin_setTeam(1, 999, nullptr));
  EXPECT_FALSE(MATCHDAYstandin_setTeam(2, 210, nullptr));
}

// Both sides of a match: the national-team flag, the rivals flag and the
// home setting the pair decides, a normal single match; the home side's
// reserves only in a one-off match, where everybody starts fresh, while
// elsewhere a tired player starts as tired as his fatigue says.
TEST_F(TeamSetupTest, BothSidesOfAMatchWithFlagsReservesAndCondition)
{
  TeamSpec national{210, fullSquad()}, club{211, fullSquad()}, other{212, fullSquad()};
  national.clubFlag = 0;
  national.rival = 211;
  national.homeSetting = 7;
  use({national, club, other});
  const uint16_t tired = pid(210, 0);  // the first keeper, always in the line-up
  setStatus(tired, 0, 0, 40);
  MatchSettings &s = *Match_settings();
  struct Case {
    int home, away, oneOff;
    bool national0, rivals;
    int homeSetting, reserves, tiredStart, tiredFatigue;
  };
  const Case cases[] = {
      {210, 211, 0, true, true, 7, 0, 90, 90},  // 100 - 40 / 4
      {211, 210, 0, false, true, 0, 0, -1, 0},  // rivals either way round
      {211, 212, 0, false, false, 0, 0, -1, 0},
      {210, 212, 1, true, false, 7, 4, 100, 40},  // 22 in the squad, 18 in the match
  };
  for (const Case &c : cases) {
    FETMglobals()->oneOffMatch = c.oneOff;
    s.flags = MATCHFLAG_RIVALS;  // a stale flag is cleared
    ASSERT_TRUE(MATCHDAYstandin_setTeams(c.home, c.away)) << c.home;
    EXPECT_EQ((s.teams[0].flags & TEAMPART_NATIONAL) != 0, c.national0) << c.home;
    EXPECT_EQ(s.teams[1].flags & TEAMPART_LAST_MATCH, 0u);
    EXPECT_EQ((s.flags & MATCHFLAG_RIVALS) != 0, c.rivals) << c.home << " " << c.away;
    EXPECT_EQ(s.homeSetting, c.homeSetting) << c.home;
    EXPECT_EQ(s.matchKind, 0);
    EXPECT_EQ(s.leg, 2);
    EXPECT_EQ(s.teams[1].reserves, nullptr);
    if (c.reserves) {
      const MatchReserves *r = s.teams[0].reserves;
      ASSERT_NE(r, nullptr);
      ASSERT_EQ(r->count, c.reserves);
      for (int i = 0; i < r->count; i++) {
        EXPECT_EQ(r->allPlayers[MATCH_SQUAD + i], r->players[i]);
        for (int k = 0; k < s.teams[0].squadSize; k++)
          EXPECT_NE(r->players[i]->id, s.teams[0].players[k]->id) << i;  // left out of the match squad
      }
      EXPECT_EQ(r->allPlayers[0], s.teams[0].players[0]);
    } else {
      EXPECT_EQ(s.teams[0].reserves, nullptr);
    }
    if (c.tiredStart >= 0) {
      EXPECT_EQ(s.teams[0].players[0]->id, tired);
      EXPECT_EQ(MatchRecord_team(0)->squad[0].startStamina, c.tiredStart);
      EXPECT_EQ(s.teams[0].status[0]->fatigue, c.tiredFatigue);
    }
  }
  FETMglobals()->oneOffMatch = 0;
  tavotest::ErrorRecorder reports;
  EXPECT_FALSE(MATCHDAYstandin_setTeams(210, 999));
  EXPECT_TRUE(reports.has("No team 999"));
}

} // namespace
