// kqtool: the football database from the command line.
//   kqtool [--db DIR] team ID         names, squad with shirts and ratings, kits
//   kqtool [--db DIR] player ID       one player's record
//   kqtool [--db DIR] comp ID [--sort name|id|money]   the competition's teams
//   kqtool [--db DIR] setup ID        the team's set-up: presets, roles, left out, squad list
//   kqtool [--db DIR] kits ID ID      the five kits of a match
//   kqtool conditions --city N --date DD.MM --seed S   a match's conditions at 15:00
//   kqtool validate DIR               checks a built database; exit 1 on faults
//   kqtool [--db DIR] create --kind K --team T [--seeds A,B,C,D,E,F]
//                                     the competition's draw and first part's fixtures
//   kqtool [--db DIR] run --kind K --team T [--seeds ...] [--user-results sim|scripted]
//                     [--check-rebuild] [--redraw]
//                                     plays a competition out; with --check-rebuild the
//                                     stored image is rebuilt and compared at every stop
//   kqtool [--db DIR] rebuild IMAGE   rebuilds a stored game-state image; prints its digest
//   kqtool [--db DIR] campaign --mode 4|5|24 --team T [--classic N] [--seed S] [--results FILE]
//                                     plays a campaign through the tournament front end with a
//                                     stub match; prints the screen, message, action and date
//                                     after each match; --save-slot N --stop-after K saves it
//                                     in slot N after K matches and stops; --play HALF plays
//                                     each user fixture as a blind match of HALF-minute halves;
//                                     with --draw-log FILE [--language N] the draw list of
//                                     every rendered frame of those matches goes to FILE
//   kqtool [--db DIR] resume --slot N [--results FILE --skip K | --play HALF] [--seed S]
//                                     restores slot N and plays the campaign on to its end
// DIR holds kqdb.dbi, kqdbpeng.dbi and the seven language files (default:
// the install tree's data/cmn/fe beside this tool's folder).
#include "host/host_file.h"
#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdblist.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbteam.h"
#include "tools/kqtool/kqcamp.h"
#include "pc/source/data/kqcheck.h"
#include "tools/kqtool/kqsetup.h"
#include "tools/kqtool/kqtourn.h"
#include "pc/source/data/tourncreate.h"
#include "pc/source/data/tournplayoff.h"
#include "tools/matchsim/drawlog.h"
#include "pc/source/data/tournstage.h"
#include "tools/textc/textc.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::vector<uint8_t> g_main, g_names;
std::array<std::vector<uint8_t>, 7> g_languages;

// The database's Windows-1252 names as UTF-8 for the terminal.
std::string utf8(const char *text) { return TEXTC_fromwindows1252(text); }

int usage()
{
  std::fprintf(stderr, "usage: kqtool [--db DIR] team ID | player ID | comp ID [--sort name|id|money]\n"
                       "       kqtool [--db DIR] setup ID | kits ID ID\n"
                       "       kqtool conditions --city 0..87 --date DD.MM --seed N\n"
                       "       kqtool validate DIR\n"
                       "       kqtool [--db DIR] create --kind K --team T [--seeds A,B,C,D,E,F]\n"
                       "       kqtool [--db DIR] run --kind K --team T [--seeds A,B,C,D,E,F]\n"
                       "              [--user-results sim|scripted] [--check-rebuild] [--redraw]\n"
                       "       kqtool [--db DIR] rebuild IMAGE\n"
                       "       kqtool [--db DIR] campaign --mode 4|5|24 --team T [--classic N] [--seed S]\n"
                       "              [--results FILE | --play HALF [--draw-log FILE [--language N]]] [--save-slot N --stop-after K]\n"
                       "       kqtool [--db DIR] resume --slot N [--results FILE --skip K | --play HALF] [--seed S]\n");
  return 2;
}

// A usage error: the bad argument and why first, then the usage.
int badArgument(const std::string &what)
{
  std::fprintf(stderr, "kqtool: %s\n", what.c_str());
  return usage();
}

// The database of the install tree every tool reads: the folder that
// TAVO2000_DATA names, else the tools' own folder when it holds the data,
// else <build>/game beside the tools folder.
std::string defaultDir() { return HOST_tooldataroot() + "/data/cmn/fe"; }

bool open(const std::string &dir)
{
  std::string err = KQCHECKloadFolder(dir, g_main, g_names, g_languages);
  if (!err.empty()) {
    std::fprintf(stderr, "kqtool: %s\n", err.c_str());
    return false;
  }
  KQDBcreate();
  if (!KQDBattachFiles({g_main, "kqdb.dbi"}, {g_languages[0], KQCHECK_languageFiles[0]}, {g_names, "kqdbpeng.dbi"},
                       0)) {
    std::fprintf(stderr, "kqtool: %s\n", KQDBlastError());
    return false;
  }
  return true;
}

const char *line(int position)
{
  return position == 0 ? "GK" : position <= 7 ? "DF" : position <= 14 ? "MF" : "FW";
}

void printKit(const char *which, const TeamKit &k)
{
  std::printf("%s kit: design %d, colours %d %d %d %d %d %d %d, options %d/%d, value %d\n", which, k.design,
              k.colour1, k.colour2, k.colour3, k.colour4, k.colour5, k.colour6, k.colour7, k.optionA, k.optionB, k.c7);
}

int team(int id)
{
  TeamInfo t{};
  if (!KQDBgetTeam(&t, id)) {
    std::fprintf(stderr, "kqtool: no team %d\n", id);
    return 1;
  }
  std::printf("team %d: %s (%s, %s)\n", t.teamId, utf8(t.fullName).c_str(), utf8(t.middleName).c_str(),
              utf8(t.shortName).c_str());
  std::printf("%s, country code %d, money %u\n", t.clubFlag ? "club" : "national team", t.countryCode, t.money);
  std::printf("ratings: %d %d %d %d, overall %d\n", t.areaRating[0], t.areaRating[1], t.areaRating[2],
              t.areaRating[3], t.overallRating);
  std::printf("formation codes: defence %d, midfield %d, attack %d\n", t.defenceCode, t.midfieldCode, t.attackCode);
  printKit("home", t.home);
  printKit("away", t.away);
  std::printf("squad of %d:\n", t.squadCount);
  for (int i = 0; i < t.squadCount; ++i) {
    PlayerInfo p{};
    KQDBgetPlayer(&p, t.squad[i], 1);
    std::string name = utf8(p.name);
    // Pad by characters, not bytes.
    size_t chars = 0;
    for (char ch : name)
      chars += (ch & 0xC0) != 0x80;
    name.append(chars < 17 ? 17 - chars : 0, ' ');
    std::printf("  %2d  %s %s %2d  rating %2d  id %d\n", t.shirt[i], name.c_str(), line(p.position), p.position,
                p.rating, p.id);
  }
  return 0;
}

int player(int id)
{
  PlayerInfo p{};
  if (!KQDBgetPlayer(&p, id, 1)) {
    std::fprintf(stderr, "kqtool: no player %d\n", id);
    return 1;
  }
  std::printf("player %d: %s\n", p.id, utf8(p.name).c_str());
  std::printf("nationality %d, position %d (%s), shirt %d, rating %d\n", p.nationality, p.position, line(p.position),
              p.shirt, p.rating);
  std::printf("skills 21-32:");
  for (uint8_t v : p.skill)
    std::printf(" %d", v);
  std::printf("\nappearance: skin %d, hair %d/%d/%d, face %d %d %d\n", p.p10, p.p13, p.p14, p.p18, p.p15, p.p16,
              p.p17);
  return 0;
}

int comp(int id, const std::string &sort)
{
  KqdbCompetition c{};
  if (!KQDBgetCompetition(&c, id)) {
    std::fprintf(stderr, "kqtool: no competition %d\n", id);
    return 1;
  }
  int n = KQDBlistCompetitionTeams(id);
  KqdbTable *list = KQDBtable(KQDB_TEAMLIST);
  if (sort == "name")
    KQDBsortIdList(list, KQDB_SORT_NAME);
  else if (sort == "id")
    KQDBsortIdList(list, KQDB_SORT_TEAMID);
  else if (sort == "money")
    KQDBsortIdList(list, KQDB_SORT_MONEY);
  else if (!sort.empty())
    return badArgument("--sort " + sort + ": sort by name, id or money");
  std::printf("competition %d: %s, %d teams\n", c.id, utf8(c.name).c_str(), n);
  for (int i = 0; i < list->count; ++i) {
    TeamInfo t{};
    KQDBgetTeam(&t, KQDBlistId(list, i));
    std::printf("  %4d  %s\n", t.teamId, utf8(t.fullName).c_str());
  }
  return 0;
}

int validate(const std::string &dir)
{
  std::string err = KQCHECKloadFolder(dir, g_main, g_names, g_languages);
  if (!err.empty()) {
    std::fprintf(stderr, "kqtool: %s\n", err.c_str());
    return 1;
  }
  std::vector<std::string> faults = KQCHECKdatabase(g_main, g_names, g_languages);
  for (const std::string &f : faults)
    std::printf("fault: %s\n", f.c_str());
  if (!faults.empty()) {
    std::printf("%s: %zu faults\n", dir.c_str(), faults.size());
    return 1;
  }
  std::printf("%s: database sound: %d competitions, %d teams, %d players\n", dir.c_str(),
              int(KQDBtable(KQDB_COMPETITIONS)->count), int(KQDBtable(KQDB_TEAMS)->count),
              int(KQDBtable(KQDB_PLAYERS)->count));
  return 0;
}

int number(const char *s, int &out)
{
  char *end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (!*s || *end || v < 0 || v > 65535)
    return 0;
  out = int(v);
  return 1;
}

// conditions --city N --date DD.MM --seed S
int conditions(int argc, char **argv)
{
  int city = -1, day = 0, month = 0;
  long long seed = -1;
  for (int i = 0; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const char *v = argv[i + 1];
    char *end = nullptr;
    if (key == "--city" && number(v, city)) {
    } else if (key == "--date") {
      day = int(std::strtol(v, &end, 10));
      if (end == v || *end != '.')
        return badArgument("--date " + std::string(v) + ": expected DD.MM");
      const char *m = end + 1;
      month = int(std::strtol(m, &end, 10));
      if (end == m || *end)
        return badArgument("--date " + std::string(v) + ": expected DD.MM");
    } else if (key == "--seed") {
      seed = std::strtoll(v, &end, 10);
      if (end == v || *end || seed < 0 || seed > 0xFFFFFFFFLL)
        return badArgument("--seed " + std::string(v) + ": expected 0..4294967295");
    } else {
      return badArgument(key + " " + v + ": not an option of conditions, or out of its range");
    }
  }
  if (argc % 2)
    return badArgument(std::string(argv[argc - 1]) + ": a value is missing");
  if (city >= 88)
    return badArgument("--city " + std::to_string(city) + ": expected 0..87");
  if (city < 0)
    return badArgument("conditions needs --city 0..87");
  if (day < 1 || day > 31 || month < 1 || month > 12)
    return badArgument("--date " + std::to_string(day) + "." + std::to_string(month) + ": no such day");
  if (seed < 0)
    return badArgument("conditions needs --seed N");
  return KQTOOLconditions(city, day, month - 1, uint32_t(seed));
}


// --kind K --team T --seeds ... --user-results ... --check-rebuild --redraw
bool tournOptions(int argc, char **argv, KqtournOptions &o, std::string *why)
{
  o.checkRebuild = false;
  bool kind = false;
  for (int i = 0; i < argc; ++i) {
    const std::string key = argv[i];
    const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
    int n = 0;
    if (key == "--check-rebuild") {
      o.checkRebuild = true;
    } else if (key == "--redraw") {
      o.redraw = true;
    } else if (key == "--kind" && v && number(v, n) && n <= 18) {
      o.kind = n, kind = true, ++i;
    } else if (key == "--team" && v && number(v, n)) {
      o.team = uint16_t(n), ++i;
    } else if (key == "--user-results" && v && (std::strcmp(v, "sim") == 0 || std::strcmp(v, "scripted") == 0)) {
      o.results = std::strcmp(v, "sim") == 0 ? KQTOURN_SIMULATED : KQTOURN_SCRIPTED, ++i;
    } else if (key == "--seeds" && v) {
      const char *p = v;
      for (int k = 0; k < 6; ++k) {
        char *end = nullptr;
        unsigned long long w = std::strtoull(p, &end, 10);
        if (end == p || w > 0xffffffffULL || (k < 5 ? *end != ',' : *end != 0)) {
          *why = "--seeds " + std::string(v) + ": six numbers 0..4294967295 with commas between";
          return false;
        }
        o.seeds[k] = uint32_t(w);
        p = end + 1;
      }
      ++i;
    } else {
      *why = key + (v ? std::string(" ") + v : std::string()) + ": not an option, a value is missing or out of its range";
      return false;
    }
  }
  if (!kind)
    *why = "--kind 0..18 is needed";
  return kind;
}

std::string teamLabel(int id)
{
  char buf[32];
  return std::to_string(id) + " " + utf8(KQDBteamName(id, buf));
}

int create(const KqtournOptions &o)
{
  Cup *t = KQTOURNnewCup();
  if (o.kind == CUP_FINAL_ROUND)
    TOURNsetFinalRoundTeams(t, TOURN_FINAL_ROUND_TEAMS);
  TournamentParams params = KQTOURNparams(o);
  TOURNcreate(t, &params);
  if (o.redraw)
    TOURNredrawGroups(t);
  CupStage *s = TOURNgetStage(t, 0);
  std::printf("kind %d, stage type %d, %d groups, %d parts\n", t->kind, s->stageType, s->groupCount, s->partCount);
  for (int g = 0; g < s->groupCount && g < TOURN_GROUPS; ++g) {
    std::printf("group %d:", g);
    for (int k = 0; k < s->groups[g].teamsPlaced; ++k)
      std::printf("%s %s", k ? "," : "", teamLabel(s->groups[g].teamIds[k]).c_str());
    std::printf("\n");
  }
  std::printf("%d fixtures in date order\n", s->orderedCount);
  static const char *days[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  for (int i = 0; i < s->orderedCount; ++i) {
    const CupFixture *f = TOURNgetOrderedFixture(t, 0, i);
    std::printf("%3d %s %02d.%02d.%d %02d:%02d g%d %s v %s, city %d%s\n", i + 1, days[f->weekday & 7], f->day,
                f->month + 1, 1998 + f->year, f->hour, f->minute, f->group, teamLabel(f->home).c_str(),
                teamLabel(f->away).c_str(), f->venue, f->user ? " *" : "");
  }
  KQTOURNfreeCup(t);
  return 0;
}

int runOne(const KqtournOptions &o, KqtournReport &report)
{
  std::string fault;
  if (!KQTOURNrun(o, &report, &fault)) {
    std::fprintf(stderr, "kqtool: kind %d: %s\n", o.kind, fault.c_str());
    return 1;
  }
  std::printf("kind %d: %d user stops, %d rebuilds checked, %s, winner %s\n", o.kind, report.stops, report.rebuilds,
              report.complete ? "complete" : "not complete", report.winner ? teamLabel(report.winner).c_str() : "-");
  return 0;
}

int run(const KqtournOptions &o)
{
  KqtournReport report;
  if (int rc = runOne(o, report))
    return rc;
  if (o.kind != CUP_QUALIFYING)
    return 0;
  // The final round from the campaign's list, when the team reached it.
  bool listed = false;
  for (uint16_t id : report.finalRound)
    listed = listed || id == o.team;
  if (!listed) {
    std::printf("kind 5: %s did not reach the final round\n", teamLabel(o.team).c_str());
    return 0;
  }
  KqtournOptions final = o;
  final.kind = CUP_FINAL_ROUND;
  final.finalRound = report.finalRound;
  KqtournReport finalReport;
  return runOne(final, finalReport);
}

int campaign(const std::string &dir, int argc, char **argv, bool resume)
{
  KqcampOptions o;
  for (int i = 0; i < argc; i += 2) {
    if (i + 1 >= argc)
      return badArgument(std::string(argv[i]) + ": a value is missing");
    const std::string key = argv[i];
    int v = 0;
    bool ok = false;
    if (DrawLog_option(argv[i], argv[i + 1], &ok)) {
      if (!ok)
        return badArgument(key + " " + argv[i + 1] + ": not a value of that option");
      KQCAMPsetMatchHooks({DrawLog_begin, DrawLog_openSession, DrawLog_closeSession});
      continue;
    }
    if (key == "--results") {
      std::string why;
      if (!KQCAMPreadResults(argv[i + 1], &o.results, &why, &o.shootouts)) {
        std::fprintf(stderr, "kqtool: %s\n", why.c_str());
        return 1;
      }
      continue;
    }
    if (!number(argv[i + 1], v))
      return badArgument(key + " " + argv[i + 1] + ": not a number 0..65535");
    if (key == "--mode")
      o.mode = v;
    else if (key == "--team")
      o.team = v;
    else if (key == "--classic" && v >= 0 && v <= 9)
      o.classic = v;
    else if (key == "--seed")
      o.seed = uint32_t(v);
    else if ((key == "--save-slot" || key == "--slot") && v >= 0 && v < 20)
      o.saveSlot = v;
    else if (key == "--stop-after" && v > 0)
      o.stopAfter = v;
    else if (key == "--skip" && v >= 0)
      o.skip = v;
    else if (key == "--play" && v > 0 && v <= 45)
      o.playHalf = v;
    else
      return badArgument(key + " " + argv[i + 1] + ": not an option of " + (resume ? "resume" : "campaign") +
                         ", or out of its range");
  }
  if (resume && o.saveSlot < 0)
    return badArgument("resume needs --slot 0..19");
  if (!resume && (o.saveSlot >= 0) != (o.stopAfter > 0)) {
    std::fprintf(stderr, "kqtool: --save-slot and --stop-after go together\n");
    return usage();
  }
  KQCAMPuseDatabaseFolder(dir);
  KqcampReport report;
  std::string why;
  const bool ok = resume ? KQCAMPresume(o, &report, &why) : KQCAMPrun(o, &report, &why);
  for (const KqcampStep &s : report.steps)
    std::printf("%s\n", s.line.c_str());
  if (!ok) {
    std::fprintf(stderr, "kqtool: %s\n", why.c_str());
    return 1;
  }
  if (!resume && o.stopAfter > 0 && !report.stopped) {
    std::fprintf(stderr, "kqtool: the campaign ended before match %d: nothing saved in slot %d\n", o.stopAfter,
                 o.saveSlot);
    return 1;
  }
  if (report.stopped)
    std::printf("saved in slot %d\n", o.saveSlot);
  else
    std::printf("ends on %s, argument %d, digest %016llx\n", report.endScreen.c_str(), report.endArgument,
                static_cast<unsigned long long>(report.digest));
  return 0;
}

} // namespace

int main(int argc, char **argv)
{
  // Paths on the command line are the caller's, not the install folder's.
  uint32_t positions = 0;
  for (int i = 1; i + 1 < argc && i + 1 < 32; i++)
    if (std::strcmp(argv[i], "validate") == 0 || std::strcmp(argv[i], "rebuild") == 0)
      positions |= 1u << (i + 1);
  HOST_startargs(argc, argv, "--db --results", positions);
  std::string dir = defaultDir();
  int a = 1;
  if (a + 1 < argc && std::strcmp(argv[a], "--db") == 0) {
    dir = argv[a + 1];
    a += 2;
  }
  if (a >= argc)
    return usage();
  std::string cmd = argv[a];
  if (cmd == "validate")
    return a + 1 < argc ? validate(argv[a + 1]) : badArgument("validate needs a folder");
  if (cmd == "conditions")
    return conditions(argc - a - 1, argv + a + 1);
  if (cmd == "create" || cmd == "run") {
    KqtournOptions o;
    std::string why;
    if (!tournOptions(argc - a - 1, argv + a + 1, o, &why))
      return badArgument(why);
    if (!open(dir))
      return 1;
    if (!KQDBgetTeam(nullptr, o.team)) {
      std::fprintf(stderr, "kqtool: no team %d in the database\n", int(o.team));
      return 1;
    }
    return cmd == "create" ? create(o) : run(o);
  }
  if (cmd == "campaign" || cmd == "resume")
    return campaign(dir, argc - a - 1, argv + a + 1, cmd == "resume");
  if (cmd == "rebuild") {
    if (a + 2 != argc || !open(dir))
      return a + 2 != argc ? badArgument("rebuild needs one image file") : 1;
    Cup *t = KQTOURNnewCup();
    std::string why = KQTOURNrebuildFile(t, argv[a + 1]);
    if (!why.empty()) {
      std::fprintf(stderr, "kqtool: %s: %s\n", argv[a + 1], why.c_str());
      KQTOURNfreeCup(t);
      return 1;
    }
    std::printf("kind %d, %d fixtures played, digest %016llx\n", t->kind, int(t->fixturesCommitted),
                static_cast<unsigned long long>(KQTOURNdigest(t)));
    KQTOURNfreeCup(t);
    return 0;
  }
  if (cmd == "kits") {
    int first = 0, second = 0;
    if (a + 3 != argc)
      return badArgument("kits needs two team ids");
    if (!number(argv[a + 1], first) || !number(argv[a + 2], second))
      return badArgument("kits " + std::string(argv[a + 1]) + " " + argv[a + 2] + ": team ids are numbers");
    return open(dir) ? KQTOOLkits(first, second) : 1;
  }
  if (cmd != "team" && cmd != "player" && cmd != "comp" && cmd != "setup")
    return badArgument(cmd + ": no such command");
  int id = 0;
  if (a + 1 >= argc)
    return badArgument(cmd + " needs an id");
  if (!number(argv[a + 1], id))
    return badArgument(cmd + " " + argv[a + 1] + ": an id is a number 0..65535");
  std::string sort;
  if (a + 3 < argc && std::strcmp(argv[a + 2], "--sort") == 0 && cmd == "comp")
    sort = argv[a + 3];
  else if (a + 2 < argc)
    return badArgument(std::string(argv[a + 2]) + ": unexpected after " + cmd + " " + argv[a + 1]);
  if (!open(dir))
    return 1;
  if (cmd == "team")
    return team(id);
  if (cmd == "player")
    return player(id);
  if (cmd == "comp")
    return comp(id, sort);
  return KQTOOLsetup(id);
}
