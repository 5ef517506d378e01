// kqtool's set-up, kit and conditions commands; see the header.
#include "tools/kqtool/kqsetup.h"

#include "mosk/cmn/random.h"
#include "pc/source/data/kitchoice.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/teamsetup.h"
#include "pc/source/data/weather.h"
#include "tools/textc/textc.h"

#include <cstdio>
#include <string>

namespace {

// Prints what the game's own set-up, kit and weather code works out for given ids. The team
// commands look their ids up first and return 1 if one is unknown, so the database must already be
// attached; KQTOOLconditions needs only the weather code. The return values serve as the tool's
// exit codes. Player names go through nameOf, which gives "-" for the empty id 0 and "?" for an id
// the database lacks.
std::string nameOf(uint16_t id)
{
  if (id == 0)
    return "-";
  PlayerInfo p{};
  if (!KQDBgetPlayer(&p, id, 0))
    return "?";
  return TEXTC_fromwindows1252(p.name);
}

void printKit(const char *who, const MatchKit &k)
{
  std::printf("%-12s %s design %2d colours %2d %2d options %d %d\n", who,
              k.word[KIT_WHICH] ? "second/away" : "first/home ", k.word[KIT_DESIGN], k.word[KIT_COLOUR1],
              k.word[KIT_COLOUR2], k.word[KIT_OPTION_A], k.word[KIT_OPTION_B]);
}

} // namespace

int KQTOOLsetup(int teamId)
{
  TeamSetup s{};
  TeamInfo team{};
  if (!KQDBgetTeam(&team, teamId) || !TEAMDBbuildTeamSetup(&s, teamId, 0)) {
    std::fprintf(stderr, "kqtool: no team %d\n", teamId);
    return 1;
  }
  std::printf("team %d %s: line-up %d, options S5-S10 %d %d %d %d %d %d\n", teamId,
              TEXTC_fromwindows1252(team.fullName).c_str(), s.playerTotal, s.setupOptions[0], s.setupOptions[1],
              s.setupOptions[2], s.setupOptions[3], s.setupOptions[4], s.setupOptions[5]);
  for (int i = 0; i < 3; i++) {
    const TacticPreset &p = s.presets[i];
    // tacticOptions[0] is printed as the mentality and entries 1 to 4 as the options.
    std::printf("preset %d: %d-%d-%d (shapes %d %d %d) mentality %d options %d %d %d %d\n", i, p.lineCounts[1],
                p.lineCounts[2], p.lineCounts[3], p.lineShapes[1], p.lineShapes[2], p.lineShapes[3],
                p.tacticOptions[0], p.tacticOptions[1], p.tacticOptions[2], p.tacticOptions[3], p.tacticOptions[4]);
    for (int k = 0; k < 16; k++)
      if (p.slots[k].used)
        std::printf("  slot %2d role %2d wants %2d  %5u %s\n", k, p.slots[k].role, p.slots[k].position,
                    unsigned(p.slots[k].squad), nameOf(p.slots[k].squad).c_str());
  }
  // The labels go by position, so their order has to match the indexes of s.specialists.
  static const char *const roles[9] = {"role 0", "role 1", "role 2", "penalties", "shoot-out 1",
                                       "shoot-out 2", "shoot-out 3", "shoot-out 4", "shoot-out 5"};
  for (int r = 0; r < 9; r++)
    std::printf("%-12s %5u %s\n", roles[r], unsigned(s.specialists[r]), nameOf(s.specialists[r]).c_str());
  std::printf("left out:");
  for (uint16_t id : s.reserveIds)
    if (id)
      std::printf(" %u %s;", unsigned(id), nameOf(id).c_str());
  std::printf("\n");
  // The list is built from the team and the set-up together, so s must be complete by now.
  KqdbSquadList list;
  KQDBbuildSquadList(&team, &s, &list);
  std::printf("squad list: %d players: %d line-up, %d substitutes, %d reserves, %d further, %d unavailable\n",
              list.total, list.lineUp, list.substitutes, list.reserves, list.further, list.unavailable);
  for (int i = 0; i < list.total; i++)
    std::printf("  %2d %5u %s\n", i + 1, unsigned(list.ids[i]), nameOf(list.ids[i]).c_str());
  return 0;
}

int KQTOOLkits(int firstId, int secondId)
{
  TeamInfo a{}, b{};
  if (!KQDBgetTeam(&a, firstId) || !KQDBgetTeam(&b, secondId)) {
    // The first id is looked up again to name the missing one; if both are unknown, the first is
    // reported.
    std::fprintf(stderr, "kqtool: no team %d\n", KQDBgetTeam(nullptr, firstId) ? secondId : firstId);
    return 1;
  }
  // The fixed seed and the reset keeper cycle make the same two teams give the same kits on each
  // run.
  RANDOM_seed(1);
  MatchKit k[5];
  KITresetKeeperCycle();
  KITchooseMatchKits(&a, &b, &k[0], &k[1], &k[2], &k[3], &k[4]);
  printKit(TEXTC_fromwindows1252(a.shortName).c_str(), k[0]);
  printKit(TEXTC_fromwindows1252(b.shortName).c_str(), k[1]);
  printKit("keeper 1", k[2]);
  printKit("keeper 2", k[3]);
  printKit("referee", k[4]);
  return 0;
}

// month counts from 0, so June is 5 and is printed as 06. city indexes WEATHER_CITIES directly, so
// the caller must keep it within 0..87.
int KQTOOLconditions(int city, int day, int month, uint32_t seed)
{
  WEATHERseed(seed);
  WEATHERcomputeConditions(&WEATHER_CITIES[city], day, month, 15, 0);
  const MatchConditions &c = *WEATHERconditions();
  static const char *const kinds[5] = {"clear", "cloudy", "rain", "sleet", "snow"};
  std::printf("city %d (text %d, capital of %d) %02d.%02d kick-off 15:00\n", city, WEATHER_CITIES[city].nameText,
              WEATHER_CITIES[city].cityId, day, month + 1);
  std::printf("stadium %d sky %d season %d\n", c.stadiumCode, c.skyCode, c.season);
  // sunsetTime is in minutes after noon: 480 + 720 = 1200 minutes, printed as 20:00.
  std::printf("sunset %02d:%02d offset %d light phase %d\n", (c.sunsetTime + 720) / 60, (c.sunsetTime + 720) % 60,
              c.sunsetOffset, WEATHERgetLightPhase());
  std::printf("temperature %d cloudiness %d weather %s\n", c.temperature, c.cloudiness, kinds[c.weatherKind % 5]);
  std::printf("sky        ");
  for (uint8_t s : c.skyStates)
    std::printf("%c", ".cRSW"[s % 5]);
  std::printf("\nintensity  ");
  // One character a value: 0 is '.', 1-9 is '0', 45 is '4', 99 is '9', and 100 or more is '#'.
  for (uint8_t v : c.skyIntensity)
    std::printf("%c", v == 0 ? '.' : v >= 100 ? '#' : char('0' + v / 10));
  std::printf("\n");
  return 0;
}
