// Stand-in for the team half of the match-day set-up where no tournament
// manager is open, kept by tracker issue 40 for the match tools and the
// tests' teams (the program's matches, friendlies among them, go through the
// real set-up of the tournament front end): both team
// parts of the match settings from database teams,
// each set up through the team set-up with its match squad of up to
// eighteen (the line-up, then the substitutes of the squad list), its set
// plays and flags, the rivals flag and the home setting; in a one-off match
// the home side's reserves. The program hands it the next match's teams.
#pragma once
#include "pc/source/data/teamsetup.h"

// One side. False for an unknown team or a bad side; the side is then left
// as it was. The built set-up is copied to setup when given.
bool MATCHDAYstandin_setTeam(int side, int teamId, TeamSetup *setup);
// Both sides, then the match-wide fields the two teams decide. With no
// database attached it is loaded first through the front end's loader (the
// resource registry's files). False, with a report, when it cannot be
// loaded or a team is unknown.
bool MATCHDAYstandin_setTeams(int homeId, int awayId);
