// Database teams for matchsim; see the header.
#include "tools/matchsim/dbteams.h"

#include "mosk/cmn/random.h"
#include "pc/source/data/fetmdb.h"
#include "pc/source/data/kitchoice.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/matchday.h"
#include "pc/source/data/matchday_standin.h"
#include "pc/source/data/weather.h"
#include "pc/source/match/matchsettings.h"

#include <unistd.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// Sets up both sides of a match from the football database and describes the result as report
// lines. Loading comes first and happens once, through a file loader of its own when a folder is
// given; the teams, the kits and the conditions follow in that order. The kit choice and the
// weather each get the run's seed just before use, so the order of the calls that draw random
// numbers is part of the result.
__attribute__((format(printf, 2, 3))) void line(std::vector<std::string> *lines, const char *fmt, ...)
{
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  lines->emplace_back(text);
}

void kitLine(std::vector<std::string> *lines, const char *who, const MatchKit &k)
{
  line(lines, "kit %-14s which %d design %d colours %d/%d options %d/%d", who, k.word[KIT_WHICH], k.word[KIT_DESIGN],
       k.word[KIT_COLOUR1], k.word[KIT_COLOUR2], k.word[KIT_OPTION_A], k.word[KIT_OPTION_B]);
}

// Holds the folder for loadFile, whose callback signature has room only for the file's name.
std::string &folder()
{
  static std::string name;
  return name;
}

// On failure returns null with the size left at 0, and an empty file counts as a failure. The
// buffer comes from malloc, which is why DBTEAMS_load registers std::free as its partner.
void *loadFile(const char *name, int32_t *size)
{
  *size = 0;
  std::FILE *f = std::fopen((folder() + "/" + name).c_str(), "rb");
  if (!f)
    return nullptr;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  void *data = n > 0 ? std::malloc(size_t(n)) : nullptr;
  // A short read discards the buffer, so a partly read file is not handed on.
  if (data && std::fread(data, 1, size_t(n), f) != size_t(n)) {
    std::free(data);
    data = nullptr;
  }
  std::fclose(f);
  if (data)
    *size = int32_t(n);
  return data;
}

} // namespace

bool DBTEAMS_load(const std::string &from)
{
  // A database already loaded is kept whatever folder is asked for now.
  if (FETMdatabaseLoaded())
    return true;
  if (!from.empty()) {
    // A folder without the database is named by the caller, not aborted on.
    if (access((from + "/kqdb.dbi").c_str(), R_OK) != 0)
      return false;
    // Folder and loader must be in place before the load below, which reads through them.
    folder() = from;
    FETMsetFileOps({loadFile, std::free});
  }
  return FETMloadDatabaseIn(1) == 1;
}

bool DBTEAMS_useDefault()
{
  // The load is tested first, so the teams are looked up only in a loaded database.
  if (!DBTEAMS_load("") || !MATCHDAYstandin_setTeams(1318, 1335))
    return false;
  Match_settings()->maxSubstitutions = 3;
  return true;
}

bool DBTEAMS_use(int home, int away, uint32_t seed, std::vector<std::string> *lines)
{
  if (!DBTEAMS_load("")) {
    line(lines, "matchsim: the football database of the game data cannot be loaded");
    return false;
  }
  const int ids[2] = {home, away};
  for (int side = 0; side < 2; side++) {
    TeamSetup setup{};
    // A missing away team is found only after the home side is set up, so a false return can leave
    // the settings and the report half filled.
    if (!MATCHDAYstandin_setTeam(side, ids[side], &setup)) {
      line(lines, "matchsim: no team %d in the database", ids[side]);
      return false;
    }
    const MatchSettingsTeam &part = Match_settings()->teams[side];
    line(lines, "team %s %d \"%s\" squad %d on pitch %d", side ? "away" : "home", ids[side], part.teamInfo->fullName,
         part.squadSize, part.playersOnPitch);
    const TacticPreset &p = setup.presets[0];
    // Entry 0 of the line counts is left out; entries 1 to 3 make the familiar form, such as
    // 4-4-2.
    line(lines, "  formation %d-%d-%d mentality %d", p.lineCounts[1], p.lineCounts[2], p.lineCounts[3],
         p.tacticOptions[0]);
    for (int s = 0; s < 16; s++) {
      if (!p.slots[s].used)
        continue;
      PlayerInfo info{};
      KQDBgetPlayer(&info, p.slots[s].squad, 0);
      line(lines, "  slot %2d role %2d %5u %s", s, p.slots[s].role, unsigned(p.slots[s].squad), info.name);
    }
    std::string roles = "  roles";
    for (uint16_t r : setup.specialists)
      roles += " " + std::to_string(r);
    lines->push_back(roles);
  }
  Match_settings()->maxSubstitutions = 3;
  // Kits and conditions from the run's seed: the same seed, the same report.
  RANDOM_seed(seed);
  // The match day's kit choice, which the match is then played in.
  KITresetKeeperCycle();
  // Runs after the seeding and the keeper cycle's reset, so an earlier choice in the same process
  // does not carry over into this one.
  TOURNchooseMatchKits();
  const MatchKits &m = TOURNmatchKits();
  const MatchKit *kits[5] = {&m.firstKit, &m.secondKit, &m.firstKeeper, &m.secondKeeper, &m.referee};
  const char *who[5] = {"home", "away", "home keeper", "away keeper", "referee"};
  for (int k = 0; k < 5; k++)
    kitLine(lines, who[k], *kits[k]);
  WEATHERseed(seed);
  const CityClimate *city = WEATHERfindCity(home);
  // Month runs from 0 to 11 and is printed plus one; day runs from 1 to 28, which exists in every
  // month. Month is drawn first, and swapping the draws would change the date a seed gives.
  const int month = int(WEATHERrandom(12)), day = int(WEATHERrandom(28)) + 1;
  WEATHERcomputeConditions(city, day, month, 15, 0);
  const MatchConditions &c = *WEATHERconditions();
  line(lines, "conditions city %d date %02d.%02d 15:00 temperature %d cloudiness %d weather %d light %d sunset %+d",
       WEATHERcityIndex(city), day, month + 1, c.temperature, c.cloudiness, c.weatherKind, WEATHERgetLightPhase(),
       c.sunsetTime);
  std::string sky = "  sky";
  // Writes one character per state, which reads as a digit for values 0 to 9.
  for (uint8_t s : c.skyStates)
    sky += char('0' + s);
  lines->push_back(sky);
  return true;
}
