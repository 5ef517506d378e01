// The invented roster the match settings are filled from: the built-in
// teams and the refusal of bad roster text.
#include <gtest/gtest.h>

#include "pc/source/match/matchstate_standin.h"

#include <string>

namespace {

TEST(Roster, BuiltInTeamsFillTheTeamParts)
{
  // Two different teams are needed for the two sides. The count is also used below as the first
  // index that must be refused.
  ASSERT_GE(Roster_teamCount(), 2);
  Match_resetStandinState();
  ASSERT_TRUE(Roster_useDefaultTeams());
  const MatchSettingsTeam &a = Match_settings()->teams[0], &b = Match_settings()->teams[1];
  EXPECT_NE(a.teamInfo->teamId, b.teamInfo->teamId);
  EXPECT_EQ(a.squadSize, 22);
  EXPECT_EQ(a.playersOnPitch, 11);
  EXPECT_EQ(a.setup.teamId, a.teamInfo->teamId);
  for (const TacticPreset &p : a.setup.presets) {
    EXPECT_EQ(p.mentality, p.tacticOptions[0]);  // the stored mentality
    int used = 0;
    for (const TacticSlot &s : p.slots)
      if (s.used) {
        used++;
        bool inSquad = false;
        for (const PlayerInfo *info : a.players)
          inSquad |= info->id == s.squad;
        EXPECT_TRUE(inSquad) << s.squad;  // slots hold database ids
      }
    EXPECT_EQ(used, 11);
  }
  EXPECT_EQ(a.players[0]->position, 0);
  EXPECT_FALSE(Roster_useTeam(0, Roster_teamCount()));
  EXPECT_FALSE(Roster_useTeam(2, 0));
}

TEST(Roster, BadTextIsRefusedByLineAndKeepsTheHeldRoster)
{
  // The roster outlives a parse, so the count taken here must still hold after all the refusals.
  const int held = Roster_teamCount();
  struct Case {
    const char *text;
    const char *line;
  };
  const Case cases[] = {
      {"player 1 0 1 50 1 1 1 1 1 1 1 1 1 1 1 1 \"A\"\n", "line 1"},
      {"team 1 \"A\" \"B\" \"C\" 3\nplayer 1 19 1 50 1 1 1 1 1 1 1 1 1 1 1 1 \"A\"\n", "line 2"},
      {"team 1 \"A\" \"B\" \"C\" 3\npreset 0 2 1 1 1 1 1 2 4 1 5\n", "line 2"},
      {"team 1 \"A\" \"B\" \"C\" 3\npreset 0 2 1 1 1 1 1 11 4 1\n", "line 2"},
      {"team 1 \"A\" \"B\" \"C 3\n", "line 1"},
      {"team 1 \"A\" \"B\" \"C\" 3\n", "22 players"},
      {"# only a comment\nbench 4\n", "line 2"},
  };
  for (const Case &c : cases) {
    std::string error;
    EXPECT_FALSE(Roster_parse(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.line), std::string::npos) << error;
  }
  EXPECT_EQ(Roster_teamCount(), held);
}

} // namespace
