// ctest-cost: 30
// The built football database: packed records read back field for field,
// every source field of content/db read back through the game's loaders in
// all seven languages, and the database tool on sound and damaged files.
#include "mosk/cmn/crc.h"
#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdblist.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/teamsetup.h"
#include "tests/support/test_support.h"
#include "pc/source/data/kqcheck.h"
#include "tools/textc/textc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <fstream>
#include <random>

namespace {

// The paths point into the build tree, so the game data and kqtool have to be built before these
// tests run.
std::string builtDir() { return tavotest::build_dir() + "/game/data/cmn/fe"; }
std::string kqtool() { return tavotest::build_dir() + "/tools/kqtool"; }

// Keeps the raw bytes of the database files in memory and attaches them to the loaders. load() has
// to come first, because language() reuses the main and names buffers it filled.
struct Built {
  std::vector<uint8_t> main, names;
  std::array<std::vector<uint8_t>, 7> languages;
  void load()
  {
    ASSERT_EQ(KQCHECKloadFolder(builtDir(), main, names, languages), "");
    // The loaders' state is shared by the whole process, so what an earlier test left attached is
    // released before a new database is created. The attach has to come last, after KQDBcreate.
    KQDBfreeTables();
    KQDBfreeStats();
    KQDBdetachFiles();
    KQDBcreate();
    ASSERT_EQ(KQDBattachFiles({main, "kqdb.dbi"}, {languages[0], "kqdb_eng.dbi"}, {names, "kqdbpeng.dbi"}, 0), 1);
  }
  // Changes the language by attaching again with another language file; the main and player-name
  // files stay the same. KQCHECK_languageFiles must be in the same order as the languages array.
  void language(int l)
  {
    ASSERT_EQ(KQDBattachFiles({main, "kqdb.dbi"}, {languages[size_t(l)], KQCHECK_languageFiles[l]},
                              {names, "kqdbpeng.dbi"}, 0),
              1);
  }
};

// Reads a source table as text fields, leaving out empty lines and those starting with '#'. A file
// that can't be opened gives no rows rather than an error, so a loop over the result would then
// check nothing.
std::vector<std::vector<std::string>> rows(const std::string &file)
{
  std::ifstream in(std::string(TAVO_SOURCE_DIR) + "/content/db/" + file);
  std::vector<std::vector<std::string>> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::vector<std::string> f;
    size_t at = 0, bar;
    // For "12|ab|c" the bars are at 2 and 5: the loop pushes "12" and "ab" and leaves at on 6. The
    // push after the loop adds "c". That last push happens even when nothing follows the final
    // bar, so a trailing empty column still counts.
    while ((bar = line.find('|', at)) != std::string::npos) {
      f.push_back(line.substr(at, bar - at));
      at = bar + 1;
    }
    f.push_back(line.substr(at));
    out.push_back(f);
  }
  return out;
}

// The sources are UTF-8 and the database holds Windows-1252, so expected names are converted
// before they are compared. Text that can't be converted fails the test but doesn't stop it.
std::string cp(const std::string &utf8)
{
  std::string out;
  EXPECT_TRUE(TEXTC_towindows1252(utf8, out)) << utf8;
  return out;
}

TEST(KqdbPacking, EveryFieldOfTheFileRecordsRoundTrips)
{
  // The fixed seed makes the 200 rounds the same on each run, so a failure can be repeated.
  std::mt19937 rng(9);
  for (int round = 0; round < 200; ++round) {
    // Random bytes in every field, then the record's own widths applied once.
    TeamInfo t{};
    // Filling the struct byte by byte, and the memset further down, work only while TeamInfo is
    // plain data. A member such as std::string would have its internals overwritten.
    auto *b = reinterpret_cast<uint8_t *>(&t);
    for (size_t i = 0; i < sizeof t; ++i)
      b[i] = uint8_t(rng());
    uint16_t squad[31];
    for (uint16_t &id : squad)
      id = uint16_t(rng());
    uint8_t rec[KQDB_TEAMREC], again[KQDB_TEAMREC];
    KQDBpackTeamRecord(t, squad, 31, rec);
    TeamInfo u{};
    KQDBunpackTeamRecord(rec, u);
    // The packed records are compared, not the structs, because random bytes can exceed a field's
    // width in the record. The first pack cuts them to size; after that, unpacking and packing
    // again must change nothing.
    KQDBpackTeamRecord(u, squad, 31, again);
    ASSERT_EQ(std::memcmp(rec, again, KQDB_TEAMREC), 0);
    uint16_t back[31];
    // The squad travels beside TeamInfo as its own argument, and the same array went into both
    // packs. The ids therefore need this separate read back, here with all 31 places filled.
    ASSERT_EQ(KQDBteamRecordSquad(rec, back), 31);
    ASSERT_EQ(std::memcmp(back, squad, sizeof squad), 0);
    // Every bit of the record a field owns is reached: all ones come back.
    std::memset(&t, 0xff, sizeof t);
    // With each field all ones, a bit that comes back zero belongs to no field. The table names
    // the bits expected to stay zero: in word 8 the upper half, so that word must read 0x0000ffff.
    // A new field in those bits means changing the table.
    KQDBpackTeamRecord(t, squad, 31, rec);
    // Word 6's bits 8-11 hold the rival id's high bits (team ids need 12).
    const uint32_t unused[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0xffff0000u};
    for (int w = 0; w < 9; ++w)
      ASSERT_EQ(KQDBword(rec, w), ~unused[w]) << "team word " << w;

    PlayerInfo p{};
    auto *pb = reinterpret_cast<uint8_t *>(&p);
    for (size_t i = 0; i < sizeof p; ++i)
      pb[i] = uint8_t(rng());
    uint8_t prec[KQDB_PLAYERREC], pagain[KQDB_PLAYERREC];
    // The rank is not part of PlayerInfo's packing but an argument from 0 to 63. It is read back
    // out of the first record for the second pack, so losing it would show up in the comparison.
    KQDBpackPlayerRecord(p, int(rng() % 64), prec);
    PlayerInfo q{};
    KQDBunpackPlayerRecord(prec, q);
    KQDBpackPlayerRecord(q, KQDBplayerRecordRank(prec), pagain);
    ASSERT_EQ(std::memcmp(prec, pagain, KQDB_PLAYERREC), 0);
    std::memset(&p, 0xff, sizeof p);
    // 63 is the all-ones value of the six-bit rank, to match the fields set by memset.
    KQDBpackPlayerRecord(p, 63, prec);
    // The bits that stay zero are 30-31 of word 2, 6-11 of word 3 and 21-31 of word 4, so word 4
    // must read 0x001fffff.
    const uint32_t punused[5] = {0, 0, 0xc0000000u, 0xfc0u, 0xffe00000u};
    for (int w = 0; w < 5; ++w)
      ASSERT_EQ(KQDBword(prec, w), ~punused[w]) << "player word " << w;
  }
}

TEST(KqdbBuilt, EverySourceFieldReadsBackInEveryLanguage)
{
  Built db;
  db.load();
  auto nations = rows("nations.txt");
  // Also catches a missing or unreadable nations.txt, which rows() returns as an empty list.
  ASSERT_EQ(nations.size(), 51u);
  for (int l = 0; l < 7; ++l) {
    db.language(l);
    for (size_t i = 0; i < nations.size(); ++i) {
      const auto &n = nations[i];
      TeamInfo t{};
      ASSERT_EQ(KQDBgetTeam(&t, std::stoi(n[0])), 1) << n[0];
      // Columns 4 to 10 hold the name in the seven languages, in the order of the language files:
      // l = 2 reads column 6.
      EXPECT_EQ(t.fullName, cp(n[4 + size_t(l)])) << n[0];
      // Compared without conversion, so the short names of nations have to be plain ASCII in the
      // source.
      EXPECT_EQ(t.shortName, n[1]);
      // The country code is the row's place in nations.txt, counted from 1. Moving a row changes
      // the codes expected for it and for the rows it passes.
      EXPECT_EQ(t.countryCode, i + 1);
      EXPECT_EQ(t.clubFlag, 0);
      EXPECT_EQ(t.speechId, t.teamId);
      EXPECT_GE(t.squadCount, 18);
    }
    // Clubs have one set of names for all languages, so the same columns 3 to 5 must come back
    // whichever language file is attached.
    for (const auto &c : rows("clubs.txt")) {
      TeamInfo t{};
      ASSERT_EQ(KQDBgetTeam(&t, std::stoi(c[0])), 1) << c[0];
      EXPECT_EQ(t.fullName, cp(c[3]));
      EXPECT_EQ(t.shortName, cp(c[4]));
      EXPECT_EQ(t.middleName, cp(c[5]));
      EXPECT_EQ(t.clubFlag, 1);
      TeamInfo nation{};
      // Column 1 of a club is the id of its national team, and the club must carry that team's
      // country code.
      ASSERT_EQ(KQDBgetTeam(&nation, std::stoi(c[1])), 1);
      EXPECT_EQ(t.countryCode, nation.countryCode);
    }
    for (const auto &c : rows("competitions.txt")) {
      KqdbCompetition k{};
      ASSERT_EQ(KQDBgetCompetition(&k, std::stoi(c[0])), 1) << c[0];
      EXPECT_EQ(k.name, cp(c[4 + size_t(l)]));
      EXPECT_EQ(k.parent, std::stoi(c[1]));
      EXPECT_EQ(k.childrenAreCompetitions, c[2] == "comps");
      // rfind with position 0 is a prefix test: it matches only where the column begins with
      // "classic ". Those competitions must have exactly four children.
      if (c[2].rfind("classic ", 0) == 0) {
        EXPECT_EQ(k.childCount, 4);
      }
    }
  }
}

TEST(KqdbBuilt, PlayersAreBelievable)
{
  Built db;
  db.load();
  // Ratings spread with the teams' strength; keepers, defenders,
  // midfielders and forwards in every squad; no name twice in a squad.
  const KqdbTable *teams = KQDBtable(KQDB_TEAMS);
  int strongest = 0, weakest = 255, mutual = 0;
  for (int i = 0; i < teams->count; ++i) {
    TeamInfo t{};
    ASSERT_EQ(KQDBgetTeam(&t, KQDBrecordKey(teams, i)), 1);
    int lines[4] = {};
    std::set<std::string> names;
    for (int k = 0; k < t.squadCount; ++k) {
      PlayerInfo p{};
      ASSERT_EQ(KQDBgetPlayer(&p, t.squad[k], 1), 1);
      // Sorts positions into four lines: 0 is the keeper, 1-7 defence, 8-14 midfield, and higher
      // values attack. Position 7 counts in lines[1] and 8 in lines[2].
      lines[p.position == 0 ? 0 : p.position <= 7 ? 1 : p.position <= 14 ? 2 : 3]++;
      // insert().second is false when the name is already in the set, which is how a repeated name
      // within one squad is found.
      EXPECT_TRUE(names.insert(p.name).second) << t.fullName << ": " << p.name;
      EXPECT_GE(p.rating, 35);
      EXPECT_LE(p.rating, 99);
    }
    EXPECT_EQ(lines[0], 3) << t.fullName;
    // Every team has a rival, most of them each other's.
    TeamInfo rival{};
    EXPECT_NE(t.rivalId, t.teamId) << t.fullName;
    EXPECT_EQ(KQDBgetTeam(&rival, t.rivalId), 1) << t.fullName;
    // Counts teams, not pairs: two teams that name each other add two. The check after the loop
    // wants more than half, so 101 teams would need at least 51.
    mutual += rival.rivalId == t.teamId;
    EXPECT_GE(lines[1], 6) << t.fullName;
    EXPECT_GE(lines[2], 6) << t.fullName;
    EXPECT_GE(lines[3], 4) << t.fullName;
    strongest = std::max<int>(strongest, t.overallRating);
    weakest = std::min<int>(weakest, t.overallRating);
  }
  TeamInfo strong{}, weak{};
  KQDBgetTeam(&strong, 1330);
  KQDBgetTeam(&weak, 1358);
  // The gap has to be at least 4 points: a weak side rated 70 needs a strong one rated 74 or more.
  EXPECT_GT(strong.overallRating, weak.overallRating + 3);
  EXPECT_GT(strongest - weakest, 4);
  EXPECT_GT(mutual, teams->count / 2);
}

// Writes a database folder from sources, with the given language files.
// The files as the builder writes them: each with its check trailer.
void writeFolder(const std::string &dir, const KqdbFiles &f, const std::array<std::vector<uint8_t>, 7> &langs,
                 const std::vector<uint8_t> *names = nullptr)
{
  // Takes the bytes by value, so the caller's buffer stays without a trailer. The CRC is taken
  // before the eight trailer bytes are added and is stored low byte first: 0x1234 is written as 34
  // 12.
  auto put = [&](const char *name, std::vector<uint8_t> bytes) {
    const uint32_t crc = CRC_calc16(bytes.data(), int32_t(bytes.size()));
    bytes.insert(bytes.end(), {0, 'c', 'R', 'C', uint8_t(crc), uint8_t(crc >> 8), 0, 0});
    tavotest::write_file(dir + "/" + name, bytes);
  };
  put("kqdb.dbi", f.main);
  put("kqdbpeng.dbi", names ? *names : f.names);
  // The English file comes from f.language, not langs[0]. A case that changes the English names
  // has to put them into f.language as well.
  for (int l = 0; l < 7; ++l)
    put(KQCHECK_languageFiles[l], l == 0 ? f.language : langs[size_t(l)]);
}

// A player-name file whose entry 5 runs past what a name may hold.
std::vector<uint8_t> namesWithLongEntry(size_t count)
{
  // The header is 20 bytes long, and byte 16 holds that same 20, the position where the list
  // begins.
  std::vector<uint8_t> b(20, 0);
  b[16] = 20;
  auto put = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k)
      b[at + size_t(k)] = uint8_t(v >> (8 * k));
  };
  size_t list = b.size();
  // Room for the count, a word left at zero and one offset per name is made before any name is
  // added. From then on b.size() is the place where the next name will go.
  b.resize(list + 8 + 4 * count, 0);
  put(list, uint32_t(count));
  for (size_t i = 0; i < count; ++i) {
    // Offsets count from the start of the list, not of the file. With three names the first offset
    // is 8 + 4 * 3 = 20.
    put(list + 8 + 4 * i, uint32_t(b.size() - list));
    // The long name has 23 characters against the 17 allowed, while the numbered ones stay within
    // the limit. The list needs at least six entries for the long one to appear.
    std::string name = i == 5 ? "W. Averyverylongsurname" : "A. Name" + std::to_string(i);
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
  }
  return b;
}

TEST(KqdbTool, ShowsTeamsPlayersAndCompetitions)
{
  auto team = tavotest::run_command(kqtool() + " team 1318");
  ASSERT_EQ(team.code, 0) << team.out;
  EXPECT_NE(team.out.find("team 1318: England"), std::string::npos) << team.out;
  EXPECT_NE(team.out.find("squad of 22"), std::string::npos);
  EXPECT_NE(team.out.find("home kit: design"), std::string::npos);
  EXPECT_NE(team.out.find("rating"), std::string::npos);

  auto comp = tavotest::run_command(kqtool() + " comp 76 --sort name");
  ASSERT_EQ(comp.code, 0) << comp.out;
  std::vector<std::string> lines = comp.lines();
  ASSERT_EQ(lines.size(), 52u) << comp.out;
  Built db;
  db.load();
  std::vector<std::string> names;
  for (size_t i = 1; i < lines.size(); ++i) {
    // The id stands in the first eight characters. stoi skips leading blanks and stops at the
    // first character that is no digit.
    int id = std::stoi(lines[i].substr(0, 8));
    EXPECT_GE(id, 1318);
    EXPECT_LE(id, 1368);
    TeamInfo t{};
    KQDBgetTeam(&t, id);
    names.push_back(t.fullName);
  }
  // The order is judged by the database's own name comparison on names loaded here, not by plain
  // byte order, which would place accented letters differently.
  for (size_t i = 1; i < names.size(); ++i)
    EXPECT_LE(KQDBcompareNames(names[i - 1].c_str(), names[i].c_str()), 0) << names[i];

  TeamInfo t{};
  KQDBgetTeam(&t, 1318);
  auto player = tavotest::run_command(kqtool() + " player " + std::to_string(t.squad[0]));
  ASSERT_EQ(player.code, 0);
  EXPECT_NE(player.out.find("skills 21-32:"), std::string::npos);
  EXPECT_NE(tavotest::run_command(kqtool() + " team 9 2>&1").code, 0);
  // Exit code 2 stands for a command line the tool can't accept; the unknown team above only has
  // to give a code other than 0.
  EXPECT_EQ(tavotest::run_command(kqtool() + " bogus 2>&1").code, 2);
}

TEST(KqdbTool, UnknownTeamsAndSavesThatCannotHappenAreRefused)
{
  // A team id the database does not hold, for a campaign or a competition.
  for (const char *args : {" campaign --mode 4 --team 9999", " create --kind 0 --team 9999"}) {
    SCOPED_TRACE(args);
    auto r = tavotest::run_command(kqtool() + args + " 2>&1");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("kqtool: no team 9999 in the database"), std::string::npos) << r.out;
  }
  // --save-slot and --stop-after go together; a campaign over before the
  // match to stop after saves nothing and says so.
  const std::string saves = "XDG_DATA_HOME=" + tavotest::temp_root() + "/kqsaves ";
  // XDG_DATA_HOME sends saves to a temporary folder, so the runs can't touch the saves of whoever
  // runs the tests. A slot without --stop-after is a usage error, hence code 2 and not 1.
  auto alone = tavotest::run_command(saves + kqtool() + " campaign --mode 4 --team 1318 --save-slot 3 2>&1");
  EXPECT_EQ(alone.code, 2) << alone.out;
  EXPECT_NE(alone.out.find("--save-slot and --stop-after go together"), std::string::npos) << alone.out;
  auto late =
      tavotest::run_command(saves + kqtool() + " campaign --mode 4 --team 1318 --save-slot 3 --stop-after 500 2>&1");
  EXPECT_EQ(late.code, 1) << late.out;
  EXPECT_NE(late.out.find("the campaign ended before match 500: nothing saved in slot 3"), std::string::npos)
      << late.out;
}

TEST(KqdbTool, ValidatePassesTheBuiltDataAndNamesEachFault)
{
  // The untouched build is checked first: if it didn't pass, the faults found in the edited copies
  // would prove little.
  auto good = tavotest::run_command(kqtool() + " validate " + builtDir());
  EXPECT_EQ(good.code, 0) << good.out;
  EXPECT_NE(good.out.find("database sound"), std::string::npos);

  Built db;
  db.load();
  std::vector<KqdbCompetitionSource> comps;
  std::vector<KqdbTeamSource> teams;
  std::vector<KqdbPlayerSource> players;
  KQCHECKreadSources(comps, teams, players);
  std::string root = tavotest::temp_root() + "/db";

  struct Case {
    const char *what;
    std::function<void(std::vector<KqdbTeamSource> &)> edit;
    int dropTeamName; // 1: language files hold one team name fewer
    bool longName;
    const char *fault;
    // The players' edit, with England's squad.
    std::function<void(std::vector<KqdbPlayerSource> &, const std::vector<uint16_t> &)> editPlayers = nullptr;
  };
  // Returns a reference, so an edit changes the case's own list; without the written return type
  // the lambda would return a copy and the edit would be lost. The search result isn't tested, so
  // team 1318 must still be in the list.
  auto england = [](std::vector<KqdbTeamSource> &t) -> TeamInfo & {
    return std::find_if(t.begin(), t.end(), [](auto &x) { return x.info.teamId == 1318; })->info;
  };
  auto playerOf = [](std::vector<KqdbPlayerSource> &p, uint16_t id) -> PlayerInfo & {
    return std::find_if(p.begin(), p.end(), [&](auto &x) { return x.info.id == id; })->info;
  };
  const Case cases[] = {
      {"a team removed",
       [](auto &t) { t.erase(std::find_if(t.begin(), t.end(), [](auto &x) { return x.info.teamId == 1320; })); }, 0,
       false, "team 1320 (a national team) missing"},
      {"a squad of 17",
       [](auto &t) { std::find_if(t.begin(), t.end(), [](auto &x) { return x.info.teamId == 1318; })->squad.resize(17); },
       0, false, "team 1318 (England): squad of 17, at least 18 needed"},
      {"unequal list counts", [](auto &) {}, 1, false, "kqdb_eng.dbi: team name count differs"},
      {"a long name", [](auto &) {}, 0, true, ": name empty or longer than 17 characters"},
      {"a tactic default of 3 where two values exist", [&](auto &t) { england(t).tactic4 = 3; }, 0, false,
       "team 1318 (England): a default tactic option outside its range"},
      {"a rival that is no team", [&](auto &t) { england(t).rivalId = 999; }, 0, false,
       "team 1318 (England): rival 999 is no other team"},
      {"a repeated shirt", [](auto &) {}, 0, false, "both prefer shirt 7",
       [&](auto &p, const std::vector<uint16_t> &squad) {
         playerOf(p, squad[5]).shirt = 7;
         playerOf(p, squad[6]).shirt = 7;
       }},
      {"shirt 1 for an outfield player", [](auto &) {}, 0, false, "team 1318 (England): no goalkeeper prefers shirt 1",
       [&](auto &p, const std::vector<uint16_t> &squad) { std::swap(playerOf(p, squad[0]).shirt, playerOf(p, squad[5]).shirt); }},
  };
  for (const Case &c : cases) {
    // Each case edits its own copies, so a fault can't carry over into the next one.
    std::vector<KqdbTeamSource> t = teams;
    c.edit(t);
    std::vector<KqdbPlayerSource> p = players;
    if (c.editPlayers)
      c.editPlayers(p, std::find_if(t.begin(), t.end(), [](auto &x) { return x.info.teamId == 1318; })->squad);
    KqdbFiles files;
    // The writer has to accept the faulty data without complaint, since the fault is meant to
    // reach the files and be reported by validate.
    ASSERT_EQ(KQDBwriteFiles(comps, t, p, files), "") << c.what;
    std::vector<const TeamInfo *> infos;
    // With dropTeamName at 1 the last team is left out: ten teams would give nine names, one fewer
    // than the main file's teams.
    for (size_t i = 0; i + size_t(c.dropTeamName) < t.size(); ++i)
      infos.push_back(&t[i].info);
    std::vector<std::string> compNames;
    for (auto &k : comps)
      compNames.push_back(k.name);
    std::array<std::vector<uint8_t>, 7> langs;
    for (auto &l : langs)
      ASSERT_EQ(KQDBwriteLanguageFile(compNames, infos, l), "");
    if (c.dropTeamName)
      files.language = langs[0];
    std::vector<uint8_t> longNames = namesWithLongEntry(players.size());
    // The case's index names its folder. This works because c is a reference into the array; a
    // copy would have an unrelated address.
    std::string dir = root + "/" + std::to_string(&c - cases);
    writeFolder(dir, files, langs, c.longName ? &longNames : nullptr);
    auto run = tavotest::run_command(kqtool() + " validate " + dir);
    EXPECT_EQ(run.code, 1) << c.what << "\n" << run.out;
    EXPECT_NE(run.out.find(c.fault), std::string::npos) << c.what << "\n" << run.out;
  }
}

// A damaged database is refused by every load, naming the file: the
// program's match, `matchsim --home`, `kqtool campaign`, `kqtool validate`
// and datacheck. Damage the check trailer finds (a flipped bit, 16 bytes of
// 0xFF, a file cut short or grown) and a file that is whole but that the
// checks refuse (a squad of 17, left alone by the files' own structure).
TEST(KqdbTool, EveryLoadRefusesADamagedDatabaseNamingTheFile)
{
  namespace fs = std::filesystem;
  Built db;
  db.load();
  std::vector<KqdbCompetitionSource> comps;
  std::vector<KqdbTeamSource> teams;
  std::vector<KqdbPlayerSource> players;
  KQCHECKreadSources(comps, teams, players);
  // The damage is done in a copy of the whole game folder, so the build that other tests read
  // stays intact.
  const std::string game = tavotest::temp_root() + "/dbgame", fe = game + "/data/cmn/fe";
  fs::create_directories(game);
  fs::copy(tavotest::build_dir() + "/game", game, fs::copy_options::recursive);
  const std::string script = tavotest::temp_root() + "/dbmatch.scr";
  // The stream is a temporary, closed at the end of this statement, so the script is fully on disk
  // before the program reads it.
  std::ofstream(script) << "wait 5\nmatch\n";

  struct Case {
    const char *what;
    const char *file; // damaged in place; nullptr: the squad of 17
    std::function<void(std::vector<uint8_t> &)> damage;
    const char *fault;
    bool program; // the program's run too (each takes a second or two)
  };
  const Case cases[] = {
      {"a flipped bit", "kqdbpeng.dbi", [](auto &b) { b[b.size() / 2] ^= 0x10; },
       "kqdbpeng.dbi: it is damaged (its check trailer's CRC does not match)", true},
      {"16 bytes of 0xFF", "kqdbpeng.dbi", [](auto &b) { std::fill(b.begin() + 5000, b.begin() + 5016, 0xff); },
       "kqdbpeng.dbi: it is damaged (its check trailer's CRC does not match)", false},
      {"cut short", "kqdb.dbi", [](auto &b) { b.resize(b.size() - 100); },
       "kqdb.dbi: it is damaged (cut short or grown: its check trailer is not at its end)", false},
      {"grown", "kqdb_eng.dbi", [](auto &b) { b.insert(b.end(), 16, 0); },
       "kqdb_eng.dbi: it is damaged (cut short or grown: its check trailer is not at its end)", false},
      {"a squad of 17", nullptr, nullptr, "kqdb.dbi: team 1318 (England): squad of 17, at least 18 needed", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Puts fresh copies of all database files in place before each case, so the previous case's
    // damage is gone and only one fault is present at a time.
    for (auto &e : fs::directory_iterator(builtDir()))
      if (e.path().extension() == ".dbi")
        fs::copy_file(e.path(), fe + "/" + e.path().filename().string(), fs::copy_options::overwrite_existing);
    if (c.file) {
      std::vector<uint8_t> b = tavotest::read_file(fe + "/" + c.file);
      // The bytes already include the trailer, and it isn't computed again afterwards. That is why
      // a changed byte no longer fits the CRC, and a changed length moves the trailer away from
      // the end.
      c.damage(b);
      tavotest::write_file(fe + "/" + c.file, b);
    } else {
      std::vector<KqdbTeamSource> t = teams;
      // Here the folder is written anew with a matching trailer, so the CRC check passes and only
      // the check of the contents can refuse it.
      std::find_if(t.begin(), t.end(), [](auto &x) { return x.info.teamId == 1318; })->squad.resize(17);
      KqdbFiles files;
      ASSERT_EQ(KQDBwriteFiles(comps, t, players, files), "");
      std::vector<const TeamInfo *> infos;
      for (auto &x : t)
        infos.push_back(&x.info);
      std::vector<std::string> compNames;
      for (auto &k : comps)
        compNames.push_back(k.name);
      std::array<std::vector<uint8_t>, 7> langs;
      for (auto &l : langs)
        ASSERT_EQ(KQDBwriteLanguageFile(compNames, infos, l), "");
      writeFolder(fe, files, langs);
    }
    const std::string data = "TAVO2000_DATA=" + game + " ";
    const struct {
      std::string command;
      int code;
    } runs[] = {
        {kqtool() + " validate " + fe, 1},
        {data + tavotest::build_dir() + "/tools/matchsim --home 1318 --away 1335 --seed 7 --half 1", 2},
        {data + kqtool() + " campaign --mode 4 --team 1318", 3},
        {tavotest::build_dir() + "/tools/datacheck " + game, 1},
    };
    // The exit code differs from tool to tool, but each must print the same fault text, which
    // names the damaged file.
    for (auto &r : runs) {
      auto run = tavotest::run_command(r.command + " 2>&1");
      EXPECT_EQ(run.code, r.code) << r.command << "\n" << run.out;
      EXPECT_NE(run.out.find(c.fault), std::string::npos) << r.command << "\n" << run.out;
    }
    if (c.program) {
      auto run = tavotest::run_command("cd " + game + " && TAVO2000_HEADLESS=1 TAVO2000_SCRIPT=" + script +
                                       " ./tavo2000 2>&1");
      EXPECT_EQ(run.code, 3) << run.out;
      EXPECT_NE(run.out.find(std::string("FETMloadDatabase - ") + c.fault), std::string::npos) << run.out;
      // The refusal has to come before the match starts, so the match's own output must not
      // appear.
      EXPECT_EQ(run.out.find("MAINmatch"), std::string::npos) << run.out;
    }
  }
  fs::remove_all(game);
}

} // namespace

namespace {

TEST(KqdbTool, ShowsSetUpKitsAndConditions)
{
  auto setup = tavotest::run_command(kqtool() + " setup 1337");
  ASSERT_EQ(setup.code, 0) << setup.out;
  // The squad list adds up: 11 + 7 + 4 = 22 players.
  for (const char *part : {"preset 0: ", "preset 1: 5-4-1", "preset 2: 3-4-3", "penalties", "shoot-out 5",
                           "left out:", "squad list: 22 players: 11 line-up, 7 substitutes, 4 reserves"})
    EXPECT_NE(setup.out.find(part), std::string::npos) << part << "\n" << setup.out;
  auto kits = tavotest::run_command(kqtool() + " kits 1318 1335");
  ASSERT_EQ(kits.code, 0) << kits.out;
  EXPECT_EQ(kits.lines().size(), 5u) << kits.out;
  auto cond = tavotest::run_command(kqtool() + " conditions --city 0 --date 17.06 --seed 5");
  ASSERT_EQ(cond.code, 0) << cond.out;
  EXPECT_NE(cond.out.find("city 0 (text 535, capital of 1359) 17.06"), std::string::npos) << cond.out;
  // The same seed must give the same conditions, so a second run has to print identical text.
  EXPECT_EQ(cond.out, tavotest::run_command(kqtool() + " conditions --city 0 --date 17.06 --seed 5").out);
  for (const char *bad : {" setup 9", " kits 1318 9"})
    EXPECT_EQ(tavotest::run_command(kqtool() + bad + " 2>/dev/null").code, 1) << bad;
  // These arguments are wrong in themselves (a city out of range, a date without a month, month
  // 13, a single team) and give 2. The unknown team ids above are well formed and give 1.
  for (const char *bad : {" conditions --city 88 --date 17.06 --seed 5", " conditions --city 0 --date 17 --seed 5",
                          " conditions --city 0 --date 17.13 --seed 5", " kits 1318"})
    EXPECT_EQ(tavotest::run_command(kqtool() + bad + " 2>/dev/null").code, 2) << bad;
}

// Every team of the built database gets a full set-up: eleven distinct
// players, the keeper in slot 0 of each preset, and a match squad of 18.
TEST(KqdbBuilt, EveryTeamGetsASoundSetUp)
{
  Built b;
  b.load();
  int teams = 0;
  for (int i = 0; i < KQDBtable(KQDB_TEAMS)->count; i++) {
    const int id = KQDBteamIdOfIndex(i);
    TeamInfo team{};
    ASSERT_EQ(KQDBgetTeam(&team, id), 1);
    TeamSetup s{};
    ASSERT_EQ(TEAMDBbuildTeamSetup(&s, id, 0), 1) << id;
    teams++;
    // A squad smaller than eleven can fill only as many places as it has players.
    const int expected = std::min<int>(11, team.squadCount);
    EXPECT_EQ(s.playerTotal, expected) << id;
    for (const TacticPreset &p : s.presets) {
      std::set<uint16_t> ids;
      for (const TacticSlot &slot : p.slots)
        if (slot.used && slot.squad)
          ids.insert(slot.squad);
      // The set drops repeats, so a player placed in two slots of a preset leaves ten ids where
      // eleven are expected.
      EXPECT_EQ(int(ids.size()), expected) << id;
      EXPECT_EQ(p.slots[0].squad, s.presets[0].slots[0].squad) << id;
    }
    int left = 0;
    // Empty reserve places hold 0 and aren't counted. A squad of 22 with a match squad of 18 must
    // leave 4; a squad no larger than the match squad leaves none.
    for (uint16_t r : s.reserveIds)
      left += r != 0;
    EXPECT_EQ(left, std::max(0, team.squadCount - TEAMDB_MATCH_SQUAD)) << id;
  }
  // Keeps the test from passing on an empty or nearly empty team table, where the loop would check
  // little or nothing.
  EXPECT_GT(teams, 50);
}

} // namespace
