// The match record in the simulator's report: scores, both logs, each
// team's counters and the players with anything to show, then the hash of
// the record's 1,696 stored bytes.
#include "tools/matchsim/matchrun.h"

#include "pc/source/match/record.h"

#include <cstdio>
#include <string>

// Turns the match record into text lines, from the score through logs, teams and players to the
// hash, formatting them one at a time in a shared buffer.
void recordReport(std::vector<std::string> *lines)
{
  const MatchRecord &r = *MatchRecord_get();
  char text[256];
  // Captures by reference, so it appends whatever text holds at the call; each snprintf needs its
  // add() before the next one overwrites the buffer.
  auto add = [&] { lines->emplace_back(text); };
  std::snprintf(text, sizeof text, "record score %d %d goals %d cards %d", r.score[0], r.score[1], r.goalCount,
                r.cardCount);
  add();
  // A goalCount above GOAL_LOG_MAX still appears in full on the score line, but only the entries
  // that fit the array are listed.
  for (int i = 0; i < r.goalCount && i < GOAL_LOG_MAX; i++) {
    const RecordLogEntry &e = r.goalLog[i];
    std::snprintf(text, sizeof text, "record goal flags %x squad %u time %u", e.flags, e.squad, e.time);
    add();
  }
  for (int i = 0; i < r.cardCount && i < CARD_LOG_MAX; i++) {
    const RecordLogEntry &e = r.cardLog[i];
    std::snprintf(text, sizeof text, "record card flags %x squad %u time %u", e.flags, e.squad, e.time);
    add();
  }
  for (int t = 0; t < 2; t++) {
    const MatchTeamRecord &m = r.teams[t];
    std::snprintf(text, sizeof text,
                  "record team %d on_target %d saves %d wide %d corners %d cards %d fouls %d offsides %d "
                  "territory %d %d %d flags %x",
                  t, m.shotsOnTarget, m.saves, m.shotsWide, m.corners, m.cards, m.fouls, m.offsides, m.attackingTicks,
                  m.middleTicks, m.defendingTicks, m.recordFlags);
    add();
    for (const PlayerData &d : m.squad) {
      // One nonzero field of these four is enough to list a player. Fouls, offences and current
      // stamina are not tested, so they alone do not bring a player into the report.
      if (!d.startStamina && !d.entryFlags && !d.goals && !d.ownGoals)
        continue;
      std::snprintf(text, sizeof text,
                    "record player %d %d offsides %u fouls %u %u goals %u %u stamina %u/%u flags %x", t, d.squadSlot,
                    d.offences, d.foulsCommitted, d.foulsSuffered, d.goals, d.ownGoals, d.stamina, d.startStamina,
                    d.entryFlags);
      add();
    }
  }
  // Pads to eight hex digits, so 0x1a2b prints as 00001a2b.
  std::snprintf(text, sizeof text, "record hash %08x", MatchRecord_hash());
  add();
}
