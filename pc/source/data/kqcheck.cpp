// Database checks.
#include "host/host_file.h"
#include "pc/source/data/kqcheck.h"
#include "pc/source/data/kqclash.h"

#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdblist.h"
#include "pc/source/data/kqdbteam.h"
#include "mosk/cmn/crc.h"
#include "mosk/pc/sys.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

// The position here is the index into the languages arrays of KQCHECKdatabase and
// KQCHECKloadFolder, and English must stay at 0. These are not the numbers FETMlanguageFileName
// takes: French is 1 here and 2 there.
const char *const KQCHECK_languageFiles[7] = {"kqdb_eng.dbi", "kqdb_fre.dbi", "kqdb_ger.dbi", "kqdb_ita.dbi",
                                              "kqdb_spa.dbi", "kqdb_swe.dbi", "kqdb_dut.dbi"};

namespace {

// Ids the program names: the national teams, the clubs of the classic
// tournaments by kind, and the competition of the national teams.
constexpr int kFirstNation = 1318, kLastNation = 1368, kNationsCompetition = 76;
// Row k holds the four clubs of classic tournament 6 + k, the number the fault texts give.
const uint16_t kClassic[10][4] = {
    {1227, 1175, 1230, 1176}, {1228, 1249, 1247, 1312}, {1165, 1168, 1167, 1116}, {1211, 1169, 1204, 1207},
    {1209, 1213, 1237, 1239}, {1235, 1233, 1245, 1243}, {1203, 1225, 1226, 1231}, {1217, 1222, 1216, 1223},
    {1255, 1311, 1145, 1071}, {1154, 1254, 1153, 1257}};
// Players per line for each formation code, indexed by a team's defenceCode; the two tables below
// serve midfieldCode and attackCode. KQCHECKattached wants the three counts to add up to 10.
const int kDefenceCount[] = {3, 3, 4, 4, 4, 5, 5, 5, 5};
const int kMidfieldCount[] = {2, 3, 3, 3, 4, 4, 4, 4, 4, 5, 5, 5, 5};
const int kAttackCount[] = {1, 2, 2, 3, 3, 3};
// Attaching reports a damaged file through the error hook; the checks take
// the fault from the database and go on.
int quietHook(const char *, ...) { return 0; }

// Silences the error hook for as long as the object lives. The destructor puts the old hook back
// on every way out of the function, early returns included.
struct QuietErrors {
  SysErrorHook saved = SYS_errorhook;
  QuietErrors() { SYS_errorhook = quietHook; }
  ~QuietErrors() { SYS_errorhook = saved; }
};

std::string teamLabel(const TeamInfo &t) { return "team " + std::to_string(t.teamId) + " (" + t.fullName + ")"; }

} // namespace

// Unpacks the attached database into plain lists, replacing whatever they held. Entries stay in
// table order, so players[i] belongs to record i; KQCHECKattached relies on this when it pairs
// players with KQDBplayerName(i).
void KQCHECKreadSources(std::vector<KqdbCompetitionSource> &comps, std::vector<KqdbTeamSource> &teams,
                        std::vector<KqdbPlayerSource> &players)
{
  comps.clear();
  teams.clear();
  players.clear();
  const KqdbTable *ct = KQDBtable(KQDB_COMPETITIONS);
  for (int i = 0; i < ct->count; ++i) {
    KqdbCompetition c{};
    KQDBgetCompetition(&c, KQDBrecordKey(ct, i));
    KqdbCompetitionSource s{c.id, c.parent, c.childrenAreCompetitions != 0, c.flag2 != 0,
                            std::vector<uint16_t>(c.children, c.children + c.childCount), c.name};
    comps.push_back(s);
  }
  const KqdbTable *tt = KQDBtable(KQDB_TEAMS);
  for (int i = 0; i < tt->count; ++i) {
    KqdbTeamSource s{};
    const uint8_t *rec = KQDBrecord(tt, i);
    KQDBunpackTeamRecord(rec, s.info);
    // Room for one id more than the 30 that KQCHECKattached allows, so that an oversized squad can
    // still show up there.
    uint16_t ids[31];
    int n = KQDBteamRecordSquad(rec, ids);
    s.squad.assign(ids, ids + n);
    KQDBcopyString(s.info.shortName, KQDBteamShortName(i), sizeof s.info.shortName);
    KQDBcopyString(s.info.middleName, KQDBteamMiddleName(i), sizeof s.info.middleName);
    KQDBcopyString(s.info.fullName, KQDBteamFullName(i), sizeof s.info.fullName);
    teams.push_back(s);
  }
  const KqdbTable *pt = KQDBtable(KQDB_PLAYERS);
  for (int i = 0; i < pt->count; ++i) {
    KqdbPlayerSource s{};
    const uint8_t *rec = KQDBrecord(pt, i);
    KQDBunpackPlayerRecord(rec, s.info);
    s.rank = KQDBplayerRecordRank(rec);
    KQDBcopyString(s.info.name, KQDBplayerName(i), sizeof s.info.name);
    players.push_back(s);
  }
}

// Checks all the files from memory. Whatever tables and files were open are dropped first, and
// after a full run the database is left attached in English. An empty result means that no fault
// was found.
std::vector<std::string> KQCHECKdatabase(std::span<const uint8_t> main, std::span<const uint8_t> names,
                                         const std::array<std::vector<uint8_t>, 7> &languages)
{
  std::vector<std::string> faults;
  QuietErrors quiet;
  KQDBfreeTables();
  KQDBfreeStats();
  KQDBdetachFiles();
  KQDBcreate();
  // Attaches every language once to collect the files that fail. Counting down leaves English,
  // number 0, attached last for the checks that follow.
  for (int l = 6; l >= 0; --l)
    if (!KQDBattachFiles({main, "kqdb.dbi"}, {languages[size_t(l)], KQCHECK_languageFiles[l]},
                         {names, "kqdbpeng.dbi"}, 0))
      faults.push_back(KQDBlastError());
  // A single file that failed to attach ends the run here, with only the attach errors in the
  // list; the records are not examined.
  if (!faults.empty() || !KQDBfilesAttached())
    return faults;
  // English is attached: the records and its names, then each other
  // language's names.
  faults = KQCHECKattached(KQCHECK_languageFiles[0]);
  // The records of the main file are the same in every language, so the other six need only their
  // team names checked.
  for (int l = 1; l < 7 && faults.size() < 200; ++l) {
    KQDBattachFiles({main, "kqdb.dbi"}, {languages[size_t(l)], KQCHECK_languageFiles[l]}, {names, "kqdbpeng.dbi"}, 0);
    for (std::string &f : KQCHECKlanguageNames(KQCHECK_languageFiles[l]))
      if (faults.size() < 200)
        faults.push_back(std::move(f));
  }
  // Back to English for the callers.
  KQDBattachFiles({main, "kqdb.dbi"}, {languages[0], KQCHECK_languageFiles[0]}, {names, "kqdbpeng.dbi"}, 0);
  return faults;
}

// Works on whichever language file is attached; the argument only labels the faults, so the caller
// must pass the matching name. FETMloadLanguageDatabase uses it to turn down a new language file
// before letting go of the old one.
std::vector<std::string> KQCHECKlanguageNames(const char *languageFile)
{
  std::vector<std::string> faults;
  // Names as the file holds them, before any cut to a field.
  const KqdbTable *teams = KQDBtable(KQDB_TEAMS);
  for (int i = 0; i < teams->count && faults.size() < 200; ++i) {
    const char *full = KQDBteamFullName(i);
    if (!full || !*full || std::strlen(full) > 31)
      faults.push_back(std::string(languageFile) + ": team " + std::to_string(KQDBrecordKey(teams, i)) +
                       ": full name empty or longer than 31 characters");
  }
  return faults;
}

// Checks the attached database and returns its faults, at most 200, or an empty list when none was
// found. The order of the parts matters: the id sets and country codes come first, the squads then
// fill inSquad, and the players are judged last against both. FETMloadDatabaseIn closes the
// database on any fault and reports the first one, so the order also decides which fault is shown.
std::vector<std::string> KQCHECKattached(const char *languageFile)
{
  std::vector<std::string> faults;
  if (!KQDBfilesAttached())
    return {"the database files are not attached"};
  // The main file's records name it; the names' faults name their files.
  auto fault = [&](const std::string &s) {
    // Faults past the 200th are dropped, but the checks run on, since later ones need the sets
    // that earlier ones fill.
    if (faults.size() < 200)
      faults.push_back("kqdb.dbi: " + s);
  };

  std::vector<KqdbCompetitionSource> comps;
  std::vector<KqdbTeamSource> teams;
  std::vector<KqdbPlayerSource> players;
  KQCHECKreadSources(comps, teams, players);
  if (teams.size() > 362)
    fault(std::to_string(teams.size()) + " teams, more than the team list holds (362)");
  if (players.size() > 7000)
    fault(std::to_string(players.size()) + " players, more than the player list holds (7000)");
  if (comps.size() > 106)
    fault(std::to_string(comps.size()) + " competitions, more than the competition list holds (106)");

  // All ids are gathered before any reference is followed, so that a competition or team may name
  // one that comes later in its table.
  std::set<int> teamIds, compIds;
  for (auto &t : teams)
    teamIds.insert(t.info.teamId);
  for (auto &c : comps)
    compIds.insert(c.id);
  std::set<int> nationCodes;
  // Each national team must exist, carry no club flag and have a country code of its own. The
  // codes are kept for the nationality test at the end; a missing team adds none, so its players
  // may be reported there too.
  for (int id = kFirstNation; id <= kLastNation; ++id) {
    TeamInfo t{};
    if (!KQDBgetTeam(&t, id)) {
      fault("team " + std::to_string(id) + " (a national team) missing");
      continue;
    }
    if (t.clubFlag)
      fault(teamLabel(t) + " is a national team but has the club flag");
    if (!nationCodes.insert(t.countryCode).second)
      fault(teamLabel(t) + " shares its country code " + std::to_string(t.countryCode));
  }
  // The clubs are looked up by fixed ids, so a database that renumbers its teams fails here.
  for (int k = 0; k < 10; ++k) {
    for (uint16_t id : kClassic[k]) {
      TeamInfo t{};
      if (!KQDBgetTeam(&t, id))
        fault("team " + std::to_string(id) + " (a club of classic tournament " + std::to_string(6 + k) + ") missing");
      else if (!t.clubFlag)
        fault(teamLabel(t) + " plays a classic tournament but has no club flag");
    }
  }
  KqdbCompetition nat{};
  if (!KQDBgetCompetition(&nat, kNationsCompetition)) {
    fault("competition 76 (the national teams) missing");
  } else {
    // The count must be 1368 - 1318 + 1 = 51. With 51 different ids, the lowest 1318 and the
    // highest 1368, no number between can be absent or replaced. The count is tested before the
    // ends are read, which keeps begin and rbegin off an empty set.
    std::set<int> kids(nat.children, nat.children + nat.childCount);
    bool exact = !nat.childrenAreCompetitions && nat.childCount == kLastNation - kFirstNation + 1 &&
                 kids.size() == size_t(nat.childCount) && *kids.begin() == kFirstNation &&
                 *kids.rbegin() == kLastNation;
    if (!exact)
      fault("competition 76 does not hold exactly the national teams 1318-1368");
  }
  bool root = false;
  // Parent 0 marks a root, and at least one is required; any other parent must be the id of a
  // competition in the table.
  for (auto &c : comps) {
    if (c.parent == 0)
      root = true;
    else if (!compIds.count(c.parent))
      fault("competition " + std::to_string(c.id) + " has a parent that does not exist");
    if (c.name.empty())
      fault("competition " + std::to_string(c.id) + " has no name");
    // The competition's flag decides what its child ids are: other competitions or teams. The same
    // number can exist as both, so each is looked up only in the set the flag names.
    for (uint16_t child : c.children)
      if (!(c.childrenAreCompetitions ? compIds.count(child) : teamIds.count(child)))
        fault("competition " + std::to_string(c.id) + " names " + std::to_string(child) + ", which does not exist");
  }
  if (!root)
    fault("no competition is a root (parent 0)");
  // Compared as sets, so the order in which a competition lists its clubs does not matter, but a
  // fifth club or a missing one does.
  for (int k = 0; k < 10; ++k) {
    std::set<int> want(kClassic[k], kClassic[k] + 4);
    bool found = false;
    for (auto &c : comps)
      if (!c.childrenAreCompetitions && std::set<int>(c.children.begin(), c.children.end()) == want)
        found = true;
    if (!found)
      fault("no competition holds the clubs of classic tournament " + std::to_string(6 + k));
  }

  for (std::string &f : KQCHECKlanguageNames(languageFile))
    if (faults.size() < 200)
      faults.push_back(std::move(f));
  // These faults bypass the fault helper, which would name kqdb.dbi, because the players' names
  // come from a file of their own. The 200 limit is therefore tested here again.
  for (size_t i = 0; i < players.size(); ++i) {
    const char *name = KQDBplayerName(int(i));
    if ((!name || !*name || std::strlen(name) > 17) && faults.size() < 200)
      faults.push_back("kqdbpeng.dbi: player " + std::to_string(players[i].info.id) +
                       ": name empty or longer than 17 characters");
  }
  std::set<int> playerIds, inSquad;
  for (auto &p : players)
    playerIds.insert(p.info.id);
  // The squad tests of each team. Every player found is also noted in inSquad, which the player
  // loop below needs complete.
  for (auto &s : teams) {
    const TeamInfo &t = s.info;
    std::string who = teamLabel(t);
    if (t.teamId >= 2048)
      fault(who + ": id not below 2048");
    if (std::strlen(t.shortName) == 0 || std::strlen(t.middleName) == 0)
      fault(who + ": short or middle name empty");
    // The least squad is the 11 first-choice and 7 second-choice players that the rank test
    // further down demands: 11 + 7 = 18.
    if (s.squad.size() < 18)
      fault(who + ": squad of " + std::to_string(s.squad.size()) + ", at least 18 needed");
    if (s.squad.size() > 30)
      fault(who + ": squad of " + std::to_string(s.squad.size()) + ", at most 30 kept");
    int ranks[4] = {};
    std::set<int> seen;
    std::map<int, int> shirtOwner; // preferred number -> player id
    bool keeperOne = false;
    for (uint16_t id : s.squad) {
      PlayerInfo p{};
      // A repeated player is reported and still goes through the tests below, so he also counts
      // twice in the ranks and shares his shirt number with himself.
      if (!seen.insert(id).second)
        fault(who + ": player " + std::to_string(id) + " twice in the squad");
      // Nothing below can be judged without the player's record, so a missing one is skipped and
      // adds to neither the ranks nor inSquad.
      if (!KQDBgetPlayer(&p, id, 1)) {
        fault(who + ": squad player " + std::to_string(id) + " missing");
        continue;
      }
      // Only numbers within 1-99 are entered in shirtOwner. emplace keeps the first owner, so with
      // three players on one number the second and the third are each reported against the first.
      if (p.shirt < 1 || p.shirt > 99)
        fault(who + ": player " + std::to_string(id) + " prefers shirt " + std::to_string(p.shirt) +
              ", outside 1-99");
      else if (auto [at, fresh] = shirtOwner.emplace(p.shirt, id); !fresh)
        fault(who + ": players " + std::to_string(at->second) + " and " + std::to_string(id) +
              " both prefer shirt " + std::to_string(p.shirt));
      // Position 0 is the goalkeeper. One player must have both the position and shirt 1; a
      // goalkeeper with shirt 12 beside an outfield player with shirt 1 does not pass.
      keeperOne = keeperOne || (p.shirt == 1 && p.position == 0);
      inSquad.insert(id);
      int idx = KQDBplayerIndex(id);
      int rank = KQDBplayerRecordRank(KQDBrecord(KQDBtable(KQDB_PLAYERS), idx));
      // Ranks above 3 share the last slot. Only slots 1 and 2 are tested, so a squad of 22 passes
      // with 11, 7 and four players of other ranks.
      ranks[std::min(rank, 3)]++;
      // Clubs may field any nationality; only a national team's players must carry its own country
      // code.
      if (!t.clubFlag && p.nationality != t.countryCode)
        fault(who + ": player " + std::to_string(id) + " has another nationality");
    }
    if (!keeperOne)
      fault(who + ": no goalkeeper prefers shirt 1");
    if (ranks[1] != 11 || ranks[2] != 7)
      fault(who + ": " + std::to_string(ranks[1]) + " first-choice and " + std::to_string(ranks[2]) +
            " second-choice players, 11 and 7 expected");
    // Defence code 2, midfield code 4 and attack code 1 give 4 + 4 + 2 = 10. A code beyond its
    // table counts as 0 instead of being read past the end.
    int outfield = (t.defenceCode < 9 ? kDefenceCount[t.defenceCode] : 0) +
                   (t.midfieldCode < 13 ? kMidfieldCount[t.midfieldCode] : 0) +
                   (t.attackCode < 6 ? kAttackCount[t.attackCode] : 0);
    if (outfield != 10)
      fault(who + ": formation codes give " + std::to_string(outfield) + " outfield players");
    if (t.a141 > 14)
      fault(who + ": formation value A141 above 14");
    if (t.money > 131000)
      fault(who + ": money above 131000");
    if (t.homeSetting > 18 || t.k1 > 12 || t.k2 > 12 || t.k3 > 12 || t.t191 > 2 || t.mentality > 4)
      fault(who + ": a team value outside its range");
    // Tactic options 1 and 2 have three values, 3 and 4 two.
    if (t.tactic1 > 2 || t.tactic2 > 2 || t.tactic3 > 1 || t.tactic4 > 1)
      fault(who + ": a default tactic option outside its range");
    // Rival 0 means none. Any other value must be the id of an existing team that is not the team
    // itself.
    if (t.rivalId && (t.rivalId == t.teamId || !teamIds.count(t.rivalId)))
      fault(who + ": rival " + std::to_string(t.rivalId) + " is no other team");
    // Both kits are held to the ranges the kit choice works with: designs 0-50 and colours 0-22,
    // the 23 rows of its clash table. A kit gives one fault however many of its values are out of
    // range.
    for (const TeamKit *k : {&t.home, &t.away})
      if (k->design > 50 || k->optionA > 8 || k->optionB > 3 || k->colour1 > 22 || k->colour2 > 22 ||
          k->colour3 > 22 || k->colour4 > 22 || k->colour5 > 22 || k->colour6 > 22 || k->colour7 > 22 ||
          k->c7 > 22)
        fault(who + ": a kit value outside its range");
    // KITchooseTeamKits turns to the away kit when the home kit clashes with the opponent's, so
    // the two must differ clearly in colour 1. Colours that failed the range test are not compared
    // again.
    if (t.home.colour1 <= 22 && t.away.colour1 <= 22 && KQCHECKcoloursClash(t.home.colour1, t.away.colour1))
      fault(who + ": home and away colours clash");
  }
  // Runs last because it needs inSquad from all the teams and the country codes of all the
  // national teams.
  for (auto &p : players) {
    const PlayerInfo &i = p.info;
    std::string who = "player " + std::to_string(i.id) + " (" + i.name + ")";
    // The highest id allowed is 16382; 16383, the largest 14-bit number, is refused too.
    if (i.id >= 16383)
      fault(who + ": id not below 16383");
    if (!inSquad.count(i.id))
      fault(who + ": in no squad");
    if (i.position > 18)
      fault(who + ": position code above 18");
    // Each skill above 6 gives a fault of its own, so one player can appear several times.
    for (uint8_t v : i.skill)
      if (v > 6)
        fault(who + ": skill above 6");
    if (i.rating > 99)
      fault(who + ": rating above 99");
    if (i.p10 > 3 || i.p13 > 7 || i.p14 > 9 || i.p15 > 154 || i.p16 > 154 || i.p17 > 154 || i.p18 > 5)
      fault(who + ": appearance outside the face library");
    if (!nationCodes.count(i.nationality))
      fault(who + ": nationality " + std::to_string(i.nationality) + " is no national team's");
  }
  return faults;
}

// Returns an empty string when the trailer is right, else the reason. The last 8 bytes are the
// trailer: a zero byte, the letters cRC and a four-byte checksum. In a file of 1000 bytes the mark
// is at 992-995, the checksum at 996-999, and *dataSize becomes 992. On failure *dataSize stays 0.
std::string KQCHECKtrailer(std::span<const uint8_t> bytes, size_t *dataSize)
{
  *dataSize = 0;
  const size_t n = bytes.size();
  // A file of 8 bytes or fewer has no data in front of a trailer and is refused; testing this
  // first also keeps n - 8 from wrapping round.
  if (n <= 8 || bytes[n - 8] != 0 || bytes[n - 7] != 'c' || bytes[n - 6] != 'R' || bytes[n - 5] != 'C')
    return "it is damaged (cut short or grown: its check trailer is not at its end)";
  // The checksum is stored lowest byte first and put together byte by byte, so the result does not
  // depend on the machine's byte order.
  const uint32_t stored = uint32_t(bytes[n - 4]) | uint32_t(bytes[n - 3]) << 8 | uint32_t(bytes[n - 2]) << 16 |
                          uint32_t(bytes[n - 1]) << 24;
  // The sum covers the data alone, without the trailer's own 8 bytes.
  if (CRC_calc16(bytes.data(), int32_t(n - 8)) != stored)
    return "it is damaged (its check trailer's CRC does not match)";
  *dataSize = n - 8;
  return "";
}

// Reads the nine files that KQCHECKdatabase takes and stops at the first that cannot be read or
// has a bad trailer, returning the reason. Only an empty result means that all the vectors are
// filled; after a failure some may hold data and others not.
std::string KQCHECKloadFolder(const std::string &dir, std::vector<uint8_t> &main, std::vector<uint8_t> &names,
                              std::array<std::vector<uint8_t>, 7> &languages)
{
  std::string why;
  auto load = [&](const char *name, std::vector<uint8_t> &out) {
    const std::string path = dir + "/" + name;
    if (!HOST_readwhole(path.c_str(), size_t(1) << 26, &out, &why))
      return false;
    size_t size = 0;
    why = KQCHECKtrailer(out, &size);
    if (!why.empty()) {
      why = path + ": " + why;
      return false;
    }
    // Cuts the trailer off once it has been checked, so the caller gets only the data, as
    // FETMloadDatabaseIn also attaches it.
    out.resize(size);
    return true;
  };
  if (!load("kqdb.dbi", main))
    return why;
  if (!load("kqdbpeng.dbi", names))
    return why;
  for (int l = 0; l < 7; ++l)
    if (!load(KQCHECK_languageFiles[l], languages[size_t(l)]))
      return why;
  return "";
}
