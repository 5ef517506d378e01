// Simulated fixtures: scores drawn with the Cup's generator from a strength
// table of the teams, the players' part in them (scorers, a booking,
// sometimes an injury) and every player's statistics brought forward a
// match; forfeits of user fixtures; the fixture lists by date and by team;
// the tournament's top scorer.
#pragma once
#include "pc/source/data/tourn.h"

struct TeamSetup;

int TOURNgetTeamStrength(int team);
// The score of a fixture from the two strengths, whether a user team plays,
// whether it is the deciding fixture of its group, r (0..99) and v (16 bits).
void TOURNdecideScore(int homeStrength, int awayStrength, bool userFixture, bool deciding, int r, int v, int *home,
                      int *away);
void TOURNplayCurrentFixture(Cup *t);
void TOURNsimulateFixture(Cup *t, CupFixture *fixture);
void TOURNsimulatePlayerStats(Cup *t, const CupFixture *fixture, bool withEvents);
int TOURNapplyForfeit(Cup *t, int stage, CupFixture *fixture);
int TEAMDBcountSquadPlayers(int team);
// Writes the 2-bit result code at the Cup's index and advances the index;
// false when the log is full.
bool TOURNappendResultCode(Cup *t, int code);
int KQDBupdatePlayerStats(Cup *t, int playerId, int teamId, int goals, int yellow, int red, int injury,
                          int fatigueInput, bool withFatigue);
int TOURNcollectFixturesOnDate(Cup *t, int stage, int group, int day, int month, int year);
int TOURNcollectTeamFixtures(Cup *t, int stage, int group, int team);

// The deciding limits and leg of the next match in the match settings: a
// final is decided on the day (each side's win limit 0, leg 2).
void TOURNsetMatchDecidingLimits(Cup *t);

struct TopScorer {
  uint16_t playerId;
  uint16_t teamId;
  uint16_t goals;     // 0 no top scorer
  uint16_t secondId;  // the runner-up's team id (ranked list) or player id
  char playerName[20];  // the caption texts, cut to fit
  char teamName[20];
};
// The tournament's top scorer from the statistics of the entrants' squads.
TopScorer TOURNbuildTopScorerList(Cup *t);
