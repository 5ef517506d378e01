// Line-ups: judging and editing swaps, committing and carrying out
// substitutions, sending-offs, specialists, the export to the menus, and the
// checks that keep a set-up from saves or other machines from binding
// players who are not there.
#include "tests/match/team_fixture.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

using teamtest::kLineup;
using teamtest::TeamTest;

class Lineup : public TeamTest {
protected:
  LineupMap &map() { return *Team_lineupMap(0); }
  // Every used slot of every preset holding squad player s.
  int slotsHolding(int s)
  {
    int n = 0;
    for (const TacticPreset &p : team(0).teamData.presets)
      for (const TacticSlot &slot : p.slots)
        n += slot.used && slot.squad == s;
    return n;
  }
  static bool holdsRole(int s)
  {
    for (uint16_t r : Team_get(0)->teamData.specialists)
      if (r == s)
        return true;
    return false;
  }
};

TEST_F(Lineup, SwapJudgementTable)
{
  // On the pitch: squad players 0-10 in order; the rest (11-17) on the bench.
  struct Case {
    const char *what;
    void (*prepare)();
    int a, b;
    int code, kind;
  };
  const Case cases[] = {
      {"the same player twice", nullptr, 1, 1, 1, 0},
      {"a squad index out of range", nullptr, 1, 22, 1, 0},
      {"two on the pitch change places", nullptr, 1, 2, 0, 4},
      {"a bench player comes on", nullptr, 1, 12, 0, 2},
      {"two bench players: nothing to do", nullptr, 12, 13, 0, 5},
      {"a player who has played", [] { MatchRecord_team(0)->squad[12].entryFlags |= PD_HAS_PLAYED; }, 1, 12, 3, 0},
      {"an unavailable player", [] { MatchRecord_team(0)->squad[12].entryFlags |= PD_UNAVAILABLE; }, 1, 12, 3, 0},
      {"no substitutions left", [] { Team_lineupMap(0)->allowance = 0; }, 1, 12, 4, 0},
      {"the player being booked",
       [] {
         Match_playState()->phase = 10;
         {
           *Referee_incident() = RefereeIncident{};
           Referee_incident()->cardLevel = 1;
           Referee_incident()->offender = Team_get(0)->players[1];
         }
       },
       1, 12, 5, 0},
      {"a committed substitution concerns him",
       [] {
         Team_editLineup(0, 1, 12);
         Team_commitLineup(0);
       },
       1, 13, 2, 0},
      {"a pending substitution undone", [] { Team_editLineup(0, 1, 12); }, 12, 1, 0, 3},
      {"a plain change beside a pending one", [] { Team_editLineup(0, 1, 12); }, 2, 1, 0, 1},
  };
  for (const Case &c : cases) {
    startMatch();
    if (c.prepare)
      c.prepare();
    int kind = -1;
    EXPECT_EQ(Team_checkLineupSwap(0, c.a, c.b, &kind), c.code) << c.what;
    EXPECT_EQ(kind, c.kind) << c.what;
    *Referee_incident() = RefereeIncident{};
  }
}

TEST_F(Lineup, CommitThenApplyAtTheStoppage)
{
  ASSERT_EQ(std::vector<int>(map().current, map().current + 11), std::vector<int>(kLineup, kLineup + 11));
  EXPECT_EQ(map().allowance, 3);
  ASSERT_EQ(Team_editLineup(0, 1, 12), 1);
  EXPECT_EQ(map().pendingCount, 1);
  EXPECT_EQ(Team_substitutionsLeft(0), 2);
  EXPECT_EQ(Team_commitLineup(0), 1);
  EXPECT_EQ(Team_commitLineup(0), 0);  // the same substitution waits already
  EXPECT_EQ(map().committedCount, 1);
  EXPECT_EQ(map().current[1], 1);  // nothing changes before the stoppage
  int t = -1, pitch = -1;
  ASSERT_EQ(Team_nextPendingSubstitution(&t, &pitch), 1);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(pitch, 1);

  const int slots = slotsHolding(1);
  Match_clock()->matchSeconds = 600;
  ASSERT_EQ(Team_applyPendingSubstitution(0), 1);
  EXPECT_EQ(map().current[1], 12);
  EXPECT_EQ(player(0, 1)->squadIndex, 12);
  EXPECT_EQ(player(0, 1)->squadMember, Match_settings()->teams[0].players[12]);
  EXPECT_EQ(slotsHolding(1), 0);  // the presets follow
  EXPECT_EQ(slotsHolding(12), slots);
  EXPECT_EQ(map().allowance, 2);
  EXPECT_EQ(map().committedCount, 0);
  EXPECT_FALSE(Stats_canComeOn(0, 1));
  EXPECT_EQ(Team_nextPendingSubstitution(&t, &pitch), 0);
  EXPECT_EQ(Team_applyPendingSubstitution(0), 0);
}

TEST_F(Lineup, UnlimitedSubstitutionsNeverRunOut)
{
  startMatch([] { Match_settings()->maxSubstitutions = SUBS_UNLIMITED; });
  Match_clock()->matchSeconds = 600;
  for (int round = 0; round < 2; round++) {
    const int off = round == 0 ? 1 : 12, on = round == 0 ? 12 : 1;
    ASSERT_EQ(Team_editLineup(0, off, on), 1) << round;
    ASSERT_EQ(Team_commitLineup(0), 1);
    ASSERT_EQ(Team_applyPendingSubstitution(0), 1);
    EXPECT_EQ(map().allowance, SUBS_UNLIMITED);
  }
  EXPECT_EQ(map().current[1], 1);  // he came back
}

TEST_F(Lineup, PositionChangesTakeEffectAtOnce)
{
  // The keeper and a specialist change places: the one now in goal loses
  // his set-piece roles.
  const int specialist = team(0).teamData.specialists[2];
  ASSERT_NE(specialist, 0);
  const int pitchB = Team_indexOf(specialist, 11, map().current);
  ASSERT_EQ(Team_editLineup(0, 0, specialist), 1);
  EXPECT_EQ(Team_commitLineup(0), 0);
  EXPECT_EQ(map().current[0], specialist);
  EXPECT_EQ(map().current[pitchB], 0);
  EXPECT_EQ(player(0, 0)->squadIndex, specialist);
  EXPECT_EQ(player(0, 0)->formationSlot, 0);
  EXPECT_EQ(team(0).teamData.presets[0].slots[0].squad, specialist);
  EXPECT_FALSE(holdsRole(specialist));
  EXPECT_EQ(map().committedCount, 0);
}

TEST_F(Lineup, SpecialistsFillEveryRole)
{
  const uint16_t *r = team(0).teamData.specialists;
  for (int i = 0; i < 9; i++)
    EXPECT_NE(r[i], SQUAD_NONE) << i;
  EXPECT_EQ(r[2], r[3]);  // free kicks and penalties: one player
  EXPECT_EQ(std::set<int>(r + 4, r + 9).size(), 5u);
  EXPECT_NE(r[2], 0);  // never the goalkeeper while others score higher
  // Dropping a taker refills his roles from the others.
  Team_dropSpecialist(0, r[2]);
  EXPECT_NE(r[2], SQUAD_NONE);
  EXPECT_EQ(r[2], r[3]);
}

TEST_F(Lineup, SendingOffCancelsHisSubstitutionAndShrinksEveryPreset)
{
  ASSERT_EQ(Team_editLineup(0, 1, 12), 1);
  ASSERT_EQ(Team_commitLineup(0), 1);
  PlayerObject *sent = player(0, 1);
  ASSERT_EQ(Team_removePlayer(0, 1), 1);
  EXPECT_EQ(map().committedCount, 0);
  EXPECT_EQ(team(0).playerCount, 10);
  EXPECT_EQ(player(0, 10), sent);
  EXPECT_EQ(sent->indexInTeam, 10);
  EXPECT_EQ(map().current[10], 1);
  EXPECT_EQ(map().current[1], kLineup[2]);  // the others moved up
  EXPECT_EQ(player(0, 1)->indexInTeam, 1);
  for (const TacticPreset &p : team(0).teamData.presets)
    EXPECT_EQ(p.lineCounts[0] + p.lineCounts[1] + p.lineCounts[2] + p.lineCounts[3], 10);
  // The shrunk shapes still expand to the ten left.
  EXPECT_EQ(Formation_expandCode(team(0).teamData.presets[0].lineShapes, nullptr, nullptr), 10);
  EXPECT_FALSE(holdsRole(1));
  int t, pitch;
  EXPECT_EQ(Team_nextPendingSubstitution(&t, &pitch), 0);
  EXPECT_EQ(Team_getSpecialist(0, 3)->team, &team(0));
  for (int i = 0; i < 9; i++)  // a short team's takers are on the pitch
    EXPECT_LT(Team_getSpecialist(0, i)->indexInTeam, 10) << i;
}

TEST_F(Lineup, SentOffGoalkeeperLeavesNone)
{
  ASSERT_EQ(Team_removePlayer(0, 0), 1);
  EXPECT_EQ(team(0).goalkeeper, nullptr);
  EXPECT_FALSE(Team_hasGoalkeeper(0));
  // Refused: nobody at that place, or nobody left.
  EXPECT_EQ(Team_removePlayer(0, 10), 0);
  EXPECT_EQ(Team_removePlayer(0, -1), 0);
  team(0).playerCount = 0;
  EXPECT_EQ(Team_removePlayer(0, 0), 0);
  EXPECT_EQ(team(0).playerCount, 0);
}

TEST_F(Lineup, ChoosingASubstituteByRole)
{
  // The away side's full back at pitch index 1 (role 6): the best fitting
  // bench player, a defender.
  ASSERT_EQ(team(1).teamData.presets[0].slots[player(1, 1)->formationSlot].role, 6);
  const int s = Team_chooseSubstitute(1, 1, 0);
  ASSERT_NE(s, SQUAD_NONE);
  EXPECT_EQ(Team_indexOf(s, 11, Team_lineupMap(1)->current), -1);
  const int pos = Match_settings()->teams[1].players[s]->position;
  EXPECT_GE(pos, 1);
  EXPECT_LE(pos, 7);
  Match_settings()->teams[1].status[s]->injury = 1;  // may not come on
  EXPECT_NE(Team_chooseSubstitute(1, 1, 0), s);
  Team_lineupMap(1)->allowance = 0;
  EXPECT_EQ(Team_chooseSubstitute(1, 1, 0), SQUAD_NONE);
  EXPECT_EQ(Team_chooseSubstitute(1, 11, 0), SQUAD_NONE);
}

TEST_F(Lineup, ExportShowsTheEditedLineUp)
{
  ASSERT_EQ(Team_editLineup(0, 1, 12), 1);
  uint8_t bytes[TEAM_SETUP_BYTES];
  Team_exportTeamData(bytes, 0);
  MatchTeamData copy;
  MatchTeamData_read(bytes, &copy);
  for (int p = 0; p < 3; p++)
    for (int s = 0; s < 16; s++) {
      const TacticSlot &a = team(0).teamData.presets[p].slots[s], &b = copy.presets[p].slots[s];
      if (!a.used)
        continue;
      EXPECT_EQ(b.squad, a.squad == 1 ? 12 : a.squad) << p << " " << s;
    }
  EXPECT_EQ(copy.teamId, team(0).teamData.teamId);
  // The set-up reads back byte for byte.
  uint8_t again[TEAM_SETUP_BYTES];
  MatchTeamData_write(copy, again);
  EXPECT_EQ(std::memcmp(bytes, again, sizeof bytes), 0);
}

TEST_F(Lineup, SetUpsFromOutsideAreCheckedBeforeUse)
{
  // A preset naming a player not in the squad, or one twice: refilled from
  // the bench by role, so every player on the pitch has his records.
  startMatch([] {
    MatchTeamData &d = Match_settings()->teams[0].setup;
    d.presets[0].slots[4].squad = 999;
    d.presets[0].slots[5].squad = d.presets[0].slots[1].squad;
  });
  std::set<int> seen;
  for (int i = 0; i < 11; i++) {
    ASSERT_NE(player(0, i)->squadMember, nullptr) << i;
    seen.insert(player(0, i)->squadIndex);
  }
  EXPECT_EQ(seen.size(), 11u);

  // A formation of fourteen loses players until eleven are left.
  startMatch([] {
    TacticPreset &p = Match_settings()->teams[0].setup.presets[1];
    p.lineShapes[1] = 5;  // five defenders
    p.lineShapes[2] = 11; // five midfielders
    p.lineShapes[3] = 3;  // three attackers
  });
  const TacticPreset &p1 = team(0).teamData.presets[1];
  EXPECT_EQ(p1.lineCounts[0] + p1.lineCounts[1] + p1.lineCounts[2] + p1.lineCounts[3], 11);

  // A squad shorter than the players asked for: fewer on the pitch.
  startMatch([] {
    MatchSettingsTeam &part = Match_settings()->teams[1];
    part.squadSize = 9;
  });
  EXPECT_EQ(Match_settings()->teams[1].playersOnPitch, 9);
  EXPECT_EQ(team(1).playerCount, 9);
  for (int i = 0; i < 9; i++)
    EXPECT_NE(player(1, i)->squadMember, nullptr);

  // Shapes outside the tables: refused with a reason, nobody bound.
  MatchTeamData bad = Match_settings()->teams[0].setup;
  bad.presets[2].lineShapes[2] = 14;
  const char *why = nullptr;
  EXPECT_EQ(Team_validateSetup(&bad, Match_settings()->teams[0], 11, &why), 0);
  EXPECT_NE(why, nullptr);
  startMatch([] { Match_settings()->teams[0].setup.presets[2].lineShapes[2] = 14; });
  EXPECT_EQ(team(0).playerCount, 0);
  EXPECT_EQ(team(1).playerCount, 11);
}

TEST_F(Lineup, BindingRefusesWhatIsNotThere)
{
  PlayerObject *p = player(0, 3);
  const PlayerInfo *before = p->squadMember;
  Team_bindSquadPlayer(0, 3, 22);
  Team_bindSquadPlayer(0, 11, 1);
  Match_settings()->teams[0].players[1] = nullptr;
  Team_bindSquadPlayer(0, 3, 1);
  EXPECT_EQ(p->squadMember, before);
  EXPECT_EQ(map().current[3], kLineup[3]);
}

} // namespace
