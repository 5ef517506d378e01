// The line-up mode: 1318 and 1335 of the built database set up for a match,
// each preset printed with its formation code and, per used slot, the role,
// the position value, the squad player and his place on the pitch and the
// partners of the slot; after a sending-off the same again.
#include "tools/matchsim/dbteams.h"
#include "tools/matchsim/matchrun.h"

#include "pc/source/match/formation.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void printPartner(uint8_t p)
{
  // 255 marks an empty partner place. It prints as a dash so that the number of columns stays the
  // same.
  if (p == 255)
    std::printf(" -");
  else
    std::printf(" %d", p);
}

void printTeam(int team)
{
  TeamRecord &t = *Team_get(team);
  const MatchSettingsTeam &part = Match_settings()->teams[team];
  // Remembered because the loop below changes the team's preset; it is selected again at the end,
  // so the printing leaves the team on the preset it came with.
  const int saved = t.teamData.currentPreset;
  std::printf("team %d \"%s\" players %d goalkeeper %d\n", team, part.teamInfo ? part.teamInfo->fullName : "",
              t.playerCount, t.goalkeeper ? t.goalkeeper->indexInTeam : -1);
  for (int p = 0; p < 3; p++) {
    // Partner links follow the preset in use: each is selected in turn.
    Team_selectTacticPreset(team, p);
    const TacticPreset &pr = t.teamData.presets[p];
    std::printf("preset %d counts %d %d %d %d shapes %d %d %d %d patterns", p, pr.lineCounts[0], pr.lineCounts[1],
                pr.lineCounts[2], pr.lineCounts[3], pr.lineShapes[0], pr.lineShapes[1], pr.lineShapes[2],
                pr.lineShapes[3]);
    for (uint8_t x : pr.linePatterns)
      std::printf(" %d", x);
    std::printf(" mentality %d\n", pr.mentality);
    for (int s = 0; s < 16; s++) {
      const TacticSlot &slot = pr.slots[s];
      if (!slot.used)
        continue;
      // The squad number is tested before it indexes the players; a slot without a squad player
      // prints a question mark for the name.
      const PlayerInfo *info = slot.squad < SQUAD_MAX ? part.players[slot.squad] : nullptr;
      int pitch = -1;
      // Looks the slot's player up by squad number. The index stays -1 when none of the team's
      // current players has that number.
      for (int i = 0; i < t.playerCount; i++)
        if (t.players[i]->squadIndex == slot.squad)
          pitch = i;
      std::printf("  slot %2d role %2d position %2d squad %2d %-20s pitch %2d partners", s, slot.role, slot.position,
                  slot.squad, info ? info->name : "?", pitch);
      for (uint8_t x : t.slotPartners[s])
        printPartner(x);
      std::printf("\n");
    }
  }
  Team_selectTacticPreset(team, saved);
  std::printf("specialists");
  for (uint16_t r : t.teamData.specialists)
    std::printf(" %d", r);
  std::printf("\n");
}

bool parseSendOff(const char *text, int *team, int *pitch)
{
  // Three characters is the shortest valid text, as in 1:7, which gives team 1 and pitch index 7.
  // 0:11 is refused, since the index runs 0..10. The outputs are set only on success, so the
  // caller's -1 values survive bad text.
  if (!text || std::strlen(text) < 3 || text[1] != ':' || (text[0] != '0' && text[0] != '1'))
    return false;
  char *end;
  const long p = std::strtol(text + 2, &end, 10);
  if (*end || p < 0 || p > 10)
    return false;
  *team = text[0] - '0';
  *pitch = int(p);
  return true;
}

} // namespace

int lineupRun(int argc, char **argv)
{
  int sendTeam = -1, sendPitch = -1;
  // Starts at 2 because argv[1] is the --lineup word itself.
  for (int i = 2; i < argc; i++) {
    if (!std::strcmp(argv[i], "--sendoff") && i + 1 < argc && parseSendOff(argv[i + 1], &sendTeam, &sendPitch)) {
      i++;
      continue;
    }
    std::fprintf(stderr, "usage: matchsim --lineup [--sendoff TEAM:PITCHINDEX]\n");
    return 2;
  }
  Match_resetStandinState();
  const std::string db = matchDataRoot() + "/data/cmn/fe";
  if (!DBTEAMS_load(db.c_str()) || !DBTEAMS_useDefault()) {
    std::fprintf(stderr, "matchsim: no football database in %s\n", db.c_str());
    return 3;
  }
  // The database teams are chosen first, then the match is set up and its first period started, so
  // that printTeam finds the teams as they stand at the start of play.
  Match_init({}, nullptr, 0, {}, nullptr, nullptr, 0);
  Match_resetForRestart(1);
  Match_setPeriodPlan(0, 0);
  Match_startPeriod(0);
  for (int t = 0; t < 2; t++)
    printTeam(t);
  // sendTeam is still -1 when no --sendoff was given. The second printing shows how the slots and
  // partners stand without the player.
  if (sendTeam >= 0) {
    if (!Team_removePlayer(sendTeam, sendPitch)) {
      std::fprintf(stderr, "matchsim: team %d has no player at pitch index %d\n", sendTeam, sendPitch);
      return 3;
    }
    std::printf("sent off team %d pitch %d\n", sendTeam, sendPitch);
    printTeam(sendTeam);
  }
  Match_shutdown();
  return 0;
}
