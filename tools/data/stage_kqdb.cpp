// The football database: national teams, the clubs of the classic
// tournaments and the competitions from content/db, their players made by a
// seeded generator, packed with the game's own record code into the main
// file, the player-name file and the seven language files; the team names
// also become the front-end texts 2000 + team id. The same content gives
// the same bytes.
#include "tools/data/databuild.h"
#include "tools/data/stage_kqdb.h"

#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdbfile.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/kqclash.h"
#include "tools/textc/textc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

namespace {

// The index into this table is the language number used throughout: the same index picks the file
// name in kLanguageFiles, the name column in the content rows and the entry in the built
// languages. Index 0, English, also supplies the names in the main file and the fallback for an
// unknown language code.
const char *const kLanguages[] = {"ENG", "FRE", "GER", "ITA", "SPA", "SWE", "DUT"};
const char *const kLanguageFiles[] = {"kqdb_eng.dbi", "kqdb_fre.dbi", "kqdb_ger.dbi", "kqdb_ita.dbi",
                                      "kqdb_spa.dbi", "kqdb_swe.dbi", "kqdb_dut.dbi"};
constexpr int kLanguageCount = 7;

// A fixed-seed generator (splitmix64): the database never depends on the
// machine or the time.
struct Rng {
  uint64_t state;
  uint32_t next()
  {
    // The state moves on by a constant and the mixing works on a copy, so the state after n calls
    // depends on the seed and n alone.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 32);
  }
  // Both ends are included, so range(1, 3) gives 1, 2 or 3. It uses up exactly one draw. hi must
  // not be below lo, since hi = lo - 1 would make the divisor zero.
  int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); }
};

// Empty fields are kept, so "a||b" gives three parts and an empty string gives one empty part.
// Callers that split word lists at spaces drop the empty parts themselves.
std::vector<std::string> split(const std::string &s, char sep)
{
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// The data lines of a content file, each split at '|'.
bool readRows(const std::string &path, size_t columns, std::vector<std::vector<std::string>> &rows,
              std::string &error)
{
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot read";
    return false;
  }
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.empty() || line[0] == '#')
      continue;
    std::vector<std::string> f = split(line, '|');
    // The count must match exactly, so a "|" at the end of a line counts as starting one more,
    // empty, field.
    if (f.size() != columns) {
      error = path + ": line " + std::to_string(n) + ": " + std::to_string(f.size()) + " fields, " +
              std::to_string(columns) + " expected";
      return false;
    }
    rows.push_back(f);
  }
  return true;
}

// Once converted, a name has one byte per character, so the later length tests and cuts count
// characters and cannot split one.
bool cp1252(const std::string &utf8, std::string &out, std::string &error)
{
  if (!TEXTC_towindows1252(utf8, out)) {
    error = "\"" + utf8 + "\" has a character Windows-1252 cannot hold";
    return false;
  }
  return true;
}

// A name cut to a field, at a word's end when one is near.
std::string fit(const std::string &name, size_t max)
{
  if (name.size() <= max)
    return name;
  // It is the first space that decides, not the last one that fits. With max 10, "Northern
  // Ireland" has its space at 8 and becomes "Northern"; a space before position 3 is ignored and
  // the name is cut at max instead.
  size_t space = name.find(' ');
  if (space != std::string::npos && space <= max && space >= 3)
    return name.substr(0, space);
  return name.substr(0, max);
}

// The word lists makeName draws from: the initial comes from a word of first, and the surname is a
// stem joined to an end.
struct Style {
  std::vector<std::string> first, stem, end;
};

struct Nation {
  uint16_t id;
  // The row's place in nations.txt counted from 1, unlike id, which the file gives. Teams and
  // players store this code as their country, so reordering the rows changes the codes.
  // GenPlayer::nation is the same place counted from 0.
  int code;
  std::string shortName, style;
  int strength;
  std::string names[kLanguageCount]; // Windows-1252
};

struct Club {
  uint16_t id, nation;
  // Matched against the number in a competition's "classic N" entry to choose its clubs.
  int kind;
  std::string full, shortName, middle, city;
  int strength;
};

struct Content {
  std::vector<Nation> nations;
  std::vector<Club> clubs;
  std::vector<std::vector<std::string>> comps;
  std::map<std::string, Style> styles;
  // Lowest and highest value for a feature, both included.
  std::map<std::string, std::pair<int, int>> appearance;
  std::map<uint16_t, uint16_t> rivals; // team id -> its rival's
};

bool readContent(const std::string &dir, Content &c, std::string &error)
{
  std::vector<std::vector<std::string>> rows;
  if (!readRows(dir + "/nations.txt", 4 + kLanguageCount, rows, error))
    return false;
  for (auto &r : rows) {
    Nation n;
    n.id = uint16_t(std::stoi(r[0]));
    n.code = int(c.nations.size()) + 1;
    n.shortName = r[1];
    n.style = r[2];
    n.strength = std::stoi(r[3]);
    for (int l = 0; l < kLanguageCount; ++l)
      if (!cp1252(r[4 + size_t(l)], n.names[l], error))
        return false;
    c.nations.push_back(n);
  }
  // readRows appends to its output, so the rows of the previous file must go before the next is
  // read.
  rows.clear();
  if (!readRows(dir + "/clubs.txt", 8, rows, error))
    return false;
  for (auto &r : rows) {
    Club k;
    k.id = uint16_t(std::stoi(r[0]));
    k.nation = uint16_t(std::stoi(r[1]));
    k.kind = std::stoi(r[2]);
    if (!cp1252(r[3], k.full, error) || !cp1252(r[4], k.shortName, error) || !cp1252(r[5], k.middle, error) ||
        !cp1252(r[6], k.city, error))
      return false;
    k.strength = std::stoi(r[7]);
    c.clubs.push_back(k);
  }
  if (!readRows(dir + "/competitions.txt", 4 + kLanguageCount, c.comps, error))
    return false;
  rows.clear();
  if (!readRows(dir + "/names.txt", 3, rows, error))
    return false;
  for (auto &r : rows) {
    std::string text;
    if (!cp1252(r[2], text, error))
      return false;
    std::vector<std::string> words;
    for (std::string &w : split(text, ' '))
      if (!w.empty())
        words.push_back(w);
    // A second row with the same style and part replaces the earlier words instead of adding to
    // them.
    Style &s = c.styles[r[0]];
    (r[1] == "first" ? s.first : r[1] == "stem" ? s.stem : s.end) = words;
  }
  rows.clear();
  if (!readRows(dir + "/appearance.txt", 3, rows, error))
    return false;
  for (auto &r : rows)
    c.appearance[r[0]] = {std::stoi(r[1]), std::stoi(r[2])};
  rows.clear();
  if (!readRows(dir + "/rivals.txt", 2, rows, error))
    return false;
  for (auto &r : rows) {
    uint16_t team = uint16_t(std::stoi(r[0])), rival = uint16_t(std::stoi(r[1]));
    // emplace leaves an existing entry alone and reports false, which is how a repeated team is
    // found. The relation runs one way: the rival needs a row of its own to point back.
    if (team == rival || !c.rivals.emplace(team, rival).second) {
      error = dir + "/rivals.txt: team " + r[0] + " named twice or its own rival";
      return false;
    }
  }
  for (const Nation &n : c.nations) {
    // Looking up an unknown style creates an empty one, which the next test then rejects. makeName
    // depends on this check, because it looks the style up with at() and takes remainders by the
    // list sizes.
    const Style &s = c.styles[n.style];
    if (s.first.empty() || s.stem.empty() || s.end.empty()) {
      error = "name style " + n.style + " of " + n.names[0] + " has no parts";
      return false;
    }
  }
  return true;
}

// Formations: defence, midfield and attack codes, their player counts and a
// weight for how often teams choose them.
struct Formation {
  // In each row of the table d + m + a is 10, which with the keeper makes eleven. squadPlaces
  // relies on that for a squad of 22.
  int defence, midfield, attack, d, m, a, weight;
};
const Formation kFormations[] = {
    {2, 4, 1, 4, 4, 2, 10}, {2, 1, 3, 4, 3, 3, 4}, {0, 9, 1, 3, 5, 2, 4}, {5, 1, 1, 5, 3, 2, 3},
    {2, 9, 0, 4, 5, 1, 2},  {0, 4, 3, 3, 4, 3, 2}, {5, 4, 0, 5, 4, 1, 1},
};

// Lines: 0 keeper, 1 defence, 2 midfield, 3 attack.
const int kLinePositions[4][7] = {
    {0, 0, 0, 0, 0, 0, 0}, {2, 3, 4, 1, 5, 6, 7}, {10, 11, 9, 8, 12, 13, 14}, {16, 17, 15, 18, 16, 17, 15}};

// One place of a squad: its line and the selection rank of its player.
struct Place {
  int line, rank;
};

// Gives 22 places in a fixed order: the keeper and ten outfield players of rank 1, seven of rank
// 2, then four of rank 3. Place 0 is thus the first goalkeeper, which distinctShirts counts on
// when it gives out number 1.
std::vector<Place> squadPlaces(const Formation &f)
{
  std::vector<Place> p;
  p.push_back({0, 1});
  for (int i = 0; i < f.d; ++i)
    p.push_back({1, 1});
  for (int i = 0; i < f.m; ++i)
    p.push_back({2, 1});
  for (int i = 0; i < f.a; ++i)
    p.push_back({3, 1});
  for (int line : {0, 1, 1, 2, 2, 3, 3})
    p.push_back({line, 2});
  for (int line : {0, 1, 2, 3})
    p.push_back({line, 3});
  return p;
}

// Keeps the line and nation beside the record to be written, so that a club player can later be
// matched to a place in his national squad.
struct GenPlayer {
  KqdbPlayerSource src;
  int line;
  int nation; // index into the nations
};

// A single random sequence serves teams, kits, players and names in turn. The order and number of
// draws therefore shape the output: one draw added or removed shifts what comes after it, even for
// unrelated teams.
class Generator {
public:
  Generator(const Content &c) : c_(c) {}

  std::string run(KqdbDatabaseBuild &out);

private:
  // Held by reference, so the content must outlive the generator.
  const Content &c_;
  Rng rng_{0x7A5020001998ull};
  std::vector<GenPlayer> players_;
  // Shared by clubs and national teams, so makeName avoids repeats across the whole database, not
  // just within a squad.
  std::set<std::string> usedNames_;
  // Starts at 1 because run uses 0 to mark a squad place that is still empty.
  uint16_t nextId_ = 1;

  int nationIndex(uint16_t id) const
  {
    for (size_t i = 0; i < c_.nations.size(); ++i)
      if (c_.nations[i].id == id)
        return int(i);
    return -1;
  }

  const Formation &pickFormation()
  {
    int total = 0;
    for (const Formation &f : kFormations)
      total += f.weight;
    // The weights add up to 26, so the roll is 0 to 25. A roll of 12 passes the first formation
    // (weight 10), leaves 2, and picks the second (weight 4).
    int r = rng_.range(0, total - 1);
    for (const Formation &f : kFormations) {
      if (r < f.weight)
        return f;
      r -= f.weight;
    }
    // The roll is below the total weight, so the loop has already returned by now.
    return kFormations[0];
  }

  std::string makeName(int nation)
  {
    const Style &s = c_.styles.at(c_.nations[size_t(nation)].style);
    for (int tries = 0;; ++tries) {
      const std::string &first = s.first[rng_.next() % s.first.size()];
      std::string surname = s.stem[rng_.next() % s.stem.size()] + s.end[rng_.next() % s.end.size()];
      std::string name = first.substr(0, 1) + ". " + surname;
      // The limit of 17 bytes is never relaxed, and a name that is too long still counts as a try.
      // A style must therefore offer at least one combination that fits.
      if (name.size() > 17)
        continue;
      // After 40 or so tries a repeated name is accepted, so that a style with few combinations
      // cannot hold up the build.
      if (!usedNames_.count(name) || tries > 40) {
        usedNames_.insert(name);
        return name;
      }
    }
  }

  // A feature with no row gives 0 without a draw, so adding or removing a row in appearance.txt
  // also changes the random values that follow.
  int appearance(const char *what)
  {
    auto it = c_.appearance.find(what);
    return it == c_.appearance.end() ? 0 : rng_.range(it->second.first, it->second.second);
  }

  // A player of a line whose skills centre on mean (0..6).
  GenPlayer makePlayer(int nation, int line, int position, double mean, int rank, int shirt)
  {
    GenPlayer g{};
    PlayerInfo &p = g.src.info;
    p.id = nextId_++;
    p.nationality = uint16_t(c_.nations[size_t(nation)].code);
    p.position = uint8_t(position);
    // Skills 21-32 (index 0-11), with the line's strengths raised.
    static const int kBias[4][12] = {
        {-2, 2, -1, -1, -2, -2, -1, -1, -2, -1, -1, -1}, // keeper: skill 22
        {1, -1, 0, 0, -1, -1, 0, 1, -1, 0, 0, 0},        // defence: 21, 28
        {0, -1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0},           // midfield: 23, 27
        {-1, -1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0}};         // attack: 25, 26, 29
    double sum = 0;
    for (int k = 0; k < 12; ++k) {
      // The random part is -0.6, 0 or +0.6. With a mean of 3.0, a bias of 1 and +0.6, the value is
      // 4.6, which rounds to skill 5.
      double v = mean + kBias[line][k] + (int(rng_.next() % 3) - 1) * 0.6;
      p.skill[k] = uint8_t(std::clamp(int(std::lround(v)), 0, 6));
      sum += p.skill[k];
    }
    // The rating is the skill-to-rating rule applied to the mean skill in
    // twelfths (a keeper's goalkeeping counts half), so that ratings spread
    // between the seven whole-skill steps.
    int twelfths = line == 0 ? int(std::lround((p.skill[1] * 12 + sum) / 2)) : int(sum);
    // Scales 0..72 twelfths to 0..64 steps, where adding 36 rounds to nearest. 51 twelfths give
    // 3300 / 72 = 45 steps and a rating of 80; the full 72 give 64 steps and 99.
    int steps = (64 * twelfths + 36) / 72;
    p.rating = uint8_t(steps > 64 ? 99 : steps + 35);
    if (twelfths % 12 == 0 && p.rating != KQDBskillToRating(twelfths / 12))
      std::abort(); // whole skills must agree with the rule itself
    p.shirt = uint8_t(shirt);
    p.p10 = uint8_t(appearance("skin"));
    p.p13 = uint8_t(appearance("hairpalette"));
    p.p14 = uint8_t(appearance("hairstyle"));
    p.p15 = uint8_t(appearance("head"));
    p.p16 = uint8_t(appearance("features"));
    p.p17 = uint8_t(appearance("lowerface"));
    p.p18 = uint8_t(appearance("haircolour"));
    std::string name = makeName(nation);
    std::snprintf(p.name, sizeof p.name, "%s", name.c_str());
    g.src.rank = rank;
    g.line = line;
    g.nation = nation;
    return g;
  }

  // Fills in what clubs and national teams share. The names, ids and formation are set by run. The
  // strength of clubs and of nations is on different scales, hence the two formulas for money.
  void fillTeam(KqdbTeamSource &t, int strength, bool club)
  {
    TeamInfo &i = t.info;
    i.clubFlag = club ? 1 : 0;
    // A club of strength 20 gets 60000 + 65000 plus up to 5000. From strength 21 the sum is
    // already 131500, so the cap applies whatever the draw.
    i.money = uint32_t(std::min(131000, club ? 60000 + (strength - 10) * 6500 + rng_.range(0, 5000)
                                              : 40000 + strength * 500 + rng_.range(0, 4000)));
    i.mentality = uint8_t(rng_.range(1, 3));
    // Options 1 and 2 have three values, options 3 and 4 two.
    i.tactic1 = uint8_t(rng_.range(0, 2));
    i.tactic2 = uint8_t(rng_.range(0, 2));
    i.tactic3 = uint8_t(rng_.range(0, 1));
    i.tactic4 = uint8_t(rng_.range(0, 1));
    for (int k = 0; k < 6; ++k)
      i.setPlay[k] = uint8_t(rng_.range(0, 5));
    i.homeSetting = uint8_t(rng_.range(4, 14));
    i.a134 = i.a135 = i.a136 = i.a137 = i.a138 = i.a160 = 16;
    i.a139 = 1;
    i.a151 = 4;
    i.a152 = 8;
    i.t162 = 1;
    i.t191 = 1;
    i.k1 = uint8_t(rng_.range(0, 12));
    i.k2 = uint8_t(rng_.range(0, 12));
    i.k3 = uint8_t(rng_.range(0, 12));
    int home = rng_.range(0, 22), away;
    // The home colour stays fixed and the away colour is drawn again until the two no longer clash
    // by the game's own test.
    do
      away = rng_.range(0, 22);
    while (KQCHECKcoloursClash(home, away));
    fillKit(i.home, home);
    fillKit(i.away, away);
  }

  // The main colour comes from the caller, which has already checked home against away. The second
  // colour is redrawn until it differs from the main one; the remaining colours may repeat.
  void fillKit(TeamKit &k, int colour1)
  {
    k.design = uint8_t(rng_.range(0, 50));
    k.colour1 = uint8_t(colour1);
    do
      k.colour2 = uint8_t(rng_.range(0, 22));
    while (k.colour2 == colour1);
    k.colour3 = uint8_t(rng_.range(0, 22));
    k.colour4 = uint8_t(rng_.range(0, 22));
    k.colour5 = uint8_t(rng_.range(0, 22));
    k.colour6 = uint8_t(rng_.range(0, 22));
    k.colour7 = uint8_t(rng_.range(0, 22));
    k.c7 = uint8_t(rng_.range(0, 22));
    k.optionA = uint8_t(rng_.range(0, 8));
    k.optionB = uint8_t(rng_.range(0, 3));
  }

  // Every squad prefers distinct numbers, its first goalkeeper 1. A club's
  // numbers follow its squad places; a national squad takes its
  // compatriots' club numbers where they differ, gives the others a number
  // free in both squads, and numbers its own players after them.
  void distinctShirts(std::vector<KqdbTeamSource> &teams)
  {
    // clubOf holds positions in teams, so the vector must not be reordered while this runs. A
    // player missing from clubOf belongs to a national squad alone.
    std::map<uint16_t, size_t> playerAt, clubOf;
    for (size_t i = 0; i < players_.size(); ++i)
      playerAt[players_[i].src.info.id] = i;
    for (size_t k = 0; k < teams.size(); ++k)
      if (teams[k].info.clubFlag)
        for (uint16_t id : teams[k].squad)
          clubOf[id] = k;
    // Returns a reference into players_, where a player has one record for club and country.
    // Writing through it changes his number in both squads.
    auto shirtOf = [&](uint16_t id) -> uint8_t & { return players_[playerAt.at(id)].src.info.shirt; };
    for (KqdbTeamSource &t : teams) {
      if (t.info.clubFlag)
        continue;
      std::array<bool, 100> used{};
      std::vector<uint16_t> again, own;
      for (uint16_t id : t.squad) {
        if (!clubOf.count(id)) {
          own.push_back(id);
          continue;
        }
        uint8_t n = shirtOf(id);
        // The first in squad order keeps a number that two compatriots share; the later one goes
        // to the second pass. Number 1 is kept only by the squad's first place.
        if (n >= 1 && n <= 99 && !used[n] && (n != 1 || id == t.squad[0]))
          used[n] = true;
        else
          again.push_back(id);
      }
      // Numbers already kept are marked by now, so a moved player cannot take one of them. His
      // club's numbers are read afresh each time, because earlier moves may have changed them. A
      // club starts with 1 to 22, so the first player moved from it gets at least 23.
      for (uint16_t id : again) {
        std::array<bool, 100> club{};
        for (uint16_t mate : teams[clubOf[id]].squad)
          club[shirtOf(mate)] = true;
        int n = 12;
        while (n < 99 && (used[size_t(n)] || club[size_t(n)]))
          ++n;
        shirtOf(id) = uint8_t(n);
        used[size_t(n)] = true;
      }
      // These players have no club, so only this squad's numbers matter. They come last because
      // they can give way freely: each tries his place plus one, and otherwise takes the lowest
      // free number from 2 up.
      for (uint16_t id : own) {
        int n = id == t.squad[0] ? 1 : shirtOf(id);
        if (n < 1 || n > 99 || used[size_t(n)] || (n == 1 && id != t.squad[0]))
          for (n = 2; n < 99 && used[size_t(n)]; ++n) {
          }
        shirtOf(id) = uint8_t(n);
        used[size_t(n)] = true;
      }
    }
  }

  void setFormation(TeamInfo &i, const Formation &f)
  {
    i.defenceCode = uint8_t(f.defence);
    i.midfieldCode = uint8_t(f.midfield);
    i.attackCode = uint8_t(f.attack);
    // The formation's index, found by pointer difference. f must therefore refer to an element of
    // kFormations, as pickFormation returns; a copy would give a meaningless value.
    i.a141 = uint8_t(&f - kFormations);
  }
};

std::string Generator::run(KqdbDatabaseBuild &out)
{
  if (c_.nations.size() != 51)
    return "51 national teams expected, " + std::to_string(c_.nations.size()) + " given";
  // Clubs first: twelve players of the club's nation and ten from
  // abroad, each foreigner given to the nation with the fewest club players
  // of his line and rank, so that every nation has compatriots for the
  // places of its own squad.
  std::vector<int> clubPlayersOf(c_.nations.size(), 0);
  // Club players per nation, by line * 4 + rank. Lines run 0..3 and ranks 1..3, so the highest
  // index is 15; a second-choice defender counts at 1 * 4 + 2 = 6.
  std::vector<std::array<int, 16>> fitting(c_.nations.size(), std::array<int, 16>{});
  std::vector<Club> clubs = c_.clubs;
  // Clubs are generated in id order, so the random draws do not depend on the order of the rows in
  // clubs.txt.
  std::sort(clubs.begin(), clubs.end(), [](const Club &a, const Club &b) { return a.id < b.id; });
  std::vector<KqdbTeamSource> teams;
  for (const Club &club : clubs) {
    int home = nationIndex(club.nation);
    if (home < 0)
      return club.full + ": unknown nation " + std::to_string(club.nation);
    KqdbTeamSource t{};
    t.info.teamId = club.id;
    t.info.countryCode = uint16_t(c_.nations[size_t(home)].code);
    std::snprintf(t.info.fullName, sizeof t.info.fullName, "%s", club.full.c_str());
    std::snprintf(t.info.middleName, sizeof t.info.middleName, "%s", club.middle.c_str());
    std::snprintf(t.info.shortName, sizeof t.info.shortName, "%s", club.shortName.c_str());
    fillTeam(t, club.strength, true);
    const Formation &f = pickFormation();
    setFormation(t.info, f);
    std::vector<Place> places = squadPlaces(f);
    double mean = 2.6 + (club.strength - 10) * 0.14;
    // Which places take foreigners: eight of them, spread over the squad.
    std::set<int> abroad;
    // The set swallows repeated draws, so the loop runs until ten different places out of the 22
    // are chosen.
    while (abroad.size() < 10)
      abroad.insert(rng_.range(0, int(places.size()) - 1));
    int lineCount[4] = {};
    for (size_t i = 0; i < places.size(); ++i) {
      int nation = home;
      const Place &pl = places[i];
      size_t combo = size_t(pl.line * 4 + pl.rank);
      if (abroad.count(int(i))) {
        int best = -1;
        for (size_t n = 0; n < c_.nations.size(); ++n) {
          if (int(n) == home)
            continue;
          // Pairs compare by their first member, then the second: fewest players of this line and
          // rank, then fewest club players overall. So (2, 30) wins over (3, 10). On a tie the
          // nation listed earlier stays, as the comparison is strict.
          auto key = [&](size_t k) { return std::make_pair(fitting[k][combo], clubPlayersOf[k]); };
          if (best < 0 || key(n) < key(size_t(best)))
            best = int(n);
        }
        nation = best;
      }
      clubPlayersOf[size_t(nation)]++;
      fitting[size_t(nation)][combo]++;
      // The positions repeat after seven. With five defenders in the eleven the squad has eight,
      // and the eighth starts again at position 2.
      int pos = kLinePositions[pl.line][lineCount[pl.line]++ % 7];
      // A club of strength 15 has a mean of 3.3, so its first choices centre on 3.7, its second on
      // 3.3 and its third on 2.8.
      GenPlayer g = makePlayer(nation, pl.line, pos, mean + (pl.rank == 1 ? 0.4 : pl.rank == 2 ? 0 : -0.5),
                               pl.rank, int(i) + 1);
      t.squad.push_back(g.src.info.id);
      players_.push_back(g);
    }
    teams.push_back(t);
  }

  // National teams: 8-12 compatriots from the clubs, in the places of the
  // squad that fit their line and club rank, best rated first; players of
  // the national team alone fill the rest.
  for (size_t n = 0; n < c_.nations.size(); ++n) {
    const Nation &nat = c_.nations[n];
    KqdbTeamSource t{};
    t.info.teamId = nat.id;
    t.info.countryCode = uint16_t(nat.code);
    std::snprintf(t.info.fullName, sizeof t.info.fullName, "%s", nat.names[0].c_str());
    std::snprintf(t.info.middleName, sizeof t.info.middleName, "%s", fit(nat.names[0], 10).c_str());
    std::snprintf(t.info.shortName, sizeof t.info.shortName, "%s", nat.shortName.c_str());
    fillTeam(t, nat.strength, false);
    const Formation &f = pickFormation();
    setFormation(t.info, f);
    std::vector<Place> places = squadPlaces(f);
    std::vector<int> compatriots;
    for (size_t i = 0; i < players_.size(); ++i)
      if (players_[i].nation == int(n) && players_[i].src.info.id < 16383)
        compatriots.push_back(int(i));
    // A stable sort keeps players of equal rating in the order they were made, so ties always fall
    // the same way.
    std::stable_sort(compatriots.begin(), compatriots.end(),
                     [&](int a, int b) { return players_[size_t(a)].src.info.rating > players_[size_t(b)].src.info.rating; });
    int want = rng_.range(8, 12);
    std::vector<uint16_t> filled(places.size(), 0);
    int taken = 0;
    // Each compatriot takes the first empty place with his own line and rank, and is passed over
    // if none is left. A good attacker thus never fills a gap in midfield.
    for (int ci : compatriots) {
      if (taken >= want)
        break;
      const GenPlayer &g = players_[size_t(ci)];
      for (size_t p = 0; p < places.size(); ++p)
        if (!filled[p] && places[p].line == g.line && places[p].rank == g.src.rank) {
          filled[p] = g.src.info.id;
          ++taken;
          break;
        }
    }
    // Eight is the lowest value want can have. A squad that wanted twelve and found nine is
    // accepted, and new players fill the rest.
    if (taken < 8)
      return nat.names[0] + ": only " + std::to_string(taken) + " compatriots at the clubs";
    // A nation of strength 75 gets a mean of 2.55, one of strength 150 gets 3.8.
    double mean = 1.3 + nat.strength / 150.0 * 2.5;
    int lineCount[4] = {};
    for (size_t p = 0; p < places.size(); ++p) {
      const Place &pl = places[p];
      // Counted before the test for a filled place, so that a new player's position depends on his
      // place and not on which places compatriots took.
      int pos = kLinePositions[pl.line][lineCount[pl.line]++ % 7];
      if (filled[p])
        continue;
      GenPlayer g = makePlayer(int(n), pl.line, pos, mean + (pl.rank == 1 ? 0.3 : pl.rank == 2 ? 0 : -0.4),
                               pl.rank, int(p) + 1);
      filled[p] = g.src.info.id;
      players_.push_back(g);
    }
    // The squad keeps the order of the places, with the first goalkeeper at index 0.
    t.squad.assign(filled.begin(), filled.end());
    teams.push_back(t);
  }
  // Needs the squads of clubs and nations complete, and must come before the player records are
  // copied for writing, or the new numbers would be lost.
  distinctShirts(teams);
  std::set<uint16_t> ids;
  for (const KqdbTeamSource &t : teams)
    ids.insert(t.info.teamId);
  for (KqdbTeamSource &t : teams) {
    auto it = c_.rivals.find(t.info.teamId);
    if (it == c_.rivals.end())
      continue;
    // Checked once both clubs and national teams exist, so a rival may be of either sort.
    if (!ids.count(it->second))
      return t.info.fullName + std::string(": rival ") + std::to_string(it->second) + " is no team";
    t.info.rivalId = it->second;
  }
  // The main file and the language files are both written from this order, which keeps their team
  // entries in step.
  std::sort(teams.begin(), teams.end(),
            [](const KqdbTeamSource &a, const KqdbTeamSource &b) { return a.info.teamId < b.info.teamId; });

  // Competitions.
  std::vector<KqdbCompetitionSource> comps;
  std::vector<std::array<std::string, kLanguageCount>> compNames;
  for (auto &r : c_.comps) {
    KqdbCompetitionSource k{};
    k.id = uint16_t(std::stoi(r[0]));
    k.parent = uint16_t(std::stoi(r[1]));
    std::string kind = r[2];
    if (kind == "comps" || kind == "teams") {
      // The flag tells whether the listed ids are competitions or teams. The two branches below
      // leave it false, since their children are teams.
      k.childrenAreCompetitions = kind == "comps";
      for (std::string &w : split(r[3], ' '))
        if (!w.empty())
          k.children.push_back(uint16_t(std::stoi(w)));
    } else if (kind == "nations") {
      for (const Nation &nat : c_.nations)
        k.children.push_back(nat.id);
    } else if (kind.rfind("classic ", 0) == 0) {
      // "classic " is eight characters long, so "classic 2" leaves "2", and the clubs of kind 2
      // become the children.
      int ck = std::stoi(kind.substr(8));
      for (const Club &club : c_.clubs)
        if (club.kind == ck)
          k.children.push_back(club.id);
    } else {
      return "competition " + r[0] + ": unknown children \"" + kind + "\"";
    }
    std::array<std::string, kLanguageCount> names;
    std::string error;
    for (int l = 0; l < kLanguageCount; ++l)
      if (!cp1252(r[4 + size_t(l)], names[size_t(l)], error))
        return error;
    k.name = names[0];
    comps.push_back(k);
    compNames.push_back(names);
  }
  // Sorts indexes rather than the competitions, because compNames runs parallel to comps. Both are
  // then read through the same order, so each name stays with its competition.
  std::vector<size_t> compOrder(comps.size());
  for (size_t i = 0; i < comps.size(); ++i)
    compOrder[i] = i;
  std::sort(compOrder.begin(), compOrder.end(), [&](size_t a, size_t b) { return comps[a].id < comps[b].id; });

  std::vector<KqdbCompetitionSource> sortedComps;
  for (size_t i : compOrder)
    sortedComps.push_back(comps[i]);
  std::vector<KqdbPlayerSource> players;
  for (const GenPlayer &g : players_)
    players.push_back(g.src);
  std::string err = KQDBwriteFiles(sortedComps, teams, players, out.files);
  if (!err.empty())
    return err;
  for (const KqdbTeamSource &t : teams)
    out.teams[t.info.teamId] = t.info;

  // The language files: national team and competition names per language.
  for (int l = 0; l < kLanguageCount; ++l) {
    std::vector<std::string> names;
    for (size_t i : compOrder)
      names.push_back(compNames[i][size_t(l)]);
    std::vector<TeamInfo> infos;
    for (const KqdbTeamSource &t : teams) {
      // A copy, so that the translated names do not replace the English ones in teams. Clubs match
      // no nation id here and keep their one name in each language.
      TeamInfo i = t.info;
      for (const Nation &nat : c_.nations)
        if (nat.id == i.teamId) {
          std::snprintf(i.fullName, sizeof i.fullName, "%s", nat.names[l].c_str());
          std::snprintf(i.middleName, sizeof i.middleName, "%s", fit(nat.names[l], 10).c_str());
        }
      infos.push_back(i);
    }
    // The pointers are taken after infos is complete, since a push_back could move its elements.
    std::vector<const TeamInfo *> ptrs;
    for (const TeamInfo &i : infos)
      ptrs.push_back(&i);
    out.languages[size_t(l)].clear();
    err = KQDBwriteLanguageFile(names, ptrs, out.languages[size_t(l)]);
    if (!err.empty())
      return std::string(kLanguages[l]) + ": " + err;
    for (const TeamInfo &i : infos)
      out.teamNames[i.teamId][size_t(l)] = i.fullName;
  }
  return "";
}

} // namespace

// Returns an empty string on success and the message otherwise. The generator is made anew with
// its fixed seed, so the separate builds for the texts and for the database files agree on the
// same content.
std::string KQDBBUILDdatabase(const std::string &contentDir, KqdbDatabaseBuild &out)
{
  Content c;
  std::string error;
  if (!readContent(contentDir, c, error))
    return error;
  Generator g(c);
  return g.run(out);
}

// The index is not checked here: it must be 0 to 6.
const char *KQDBBUILDlanguageFile(int language) { return kLanguageFiles[language]; }
const char *KQDBBUILDlanguageCode(int language) { return kLanguages[language]; }

bool db_teamnametexts(const std::string &content, TextSource &texts, std::string &error)
{
  KqdbDatabaseBuild build;
  error = KQDBBUILDdatabase(content + "/db", build);
  if (!error.empty())
    return false;
  for (auto &[id, names] : build.teamNames) {
    // Team 5, for example, gets text 2005.
    texts.ids.push_back(uint16_t(2000 + id));
    std::vector<std::string> row;
    // The row follows the order of languages in texts, not that of kLanguages, so each code is
    // looked up. One not in the table gets the English name.
    for (const std::string &code : texts.languages) {
      int l = 0;
      while (l < kLanguageCount && code != kLanguages[l])
        ++l;
      row.push_back(l < kLanguageCount ? names[size_t(l)] : names[0]);
    }
    texts.texts.push_back(row);
  }
  return true;
}

int db_stage_kqdb(const BuildContext &ctx)
{
  KqdbDatabaseBuild build;
  std::string error = KQDBBUILDdatabase(ctx.content + "/db", build);
  if (!error.empty()) {
    std::fprintf(stderr, "databuild: kqdb: %s\n", error.c_str());
    return 1;
  }
  // The written files are checked by `kqtool validate` (a test runs it).
  // Each ends in the check trailer the database load looks for.
  std::string dir = ctx.out + "/data/cmn/fe/";
  // Takes the bytes by value, so the trailer goes onto a copy and the built data stays as it was.
  auto write = [&](const std::string &name, std::vector<uint8_t> bytes) {
    db_addtrailer(bytes);
    return db_writefile(dir + name, bytes);
  };
  if (!write("kqdb.dbi", build.files.main) || !write("kqdbpeng.dbi", build.files.names))
    return 1;
  for (int l = 0; l < kLanguageCount; ++l)
    if (!write(kLanguageFiles[l], build.languages[size_t(l)]))
      return 1;
  return 0;
}
