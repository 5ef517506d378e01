// Team and player records on a six-team database: squads after moves,
// shirt numbers, ratings, names and spoken names, stored edits and their
// clamps, the transfer rules, and the player statistics with their image.
#include "pc/source/data/kqdblink.h"
#include "pc/source/data/kqdblist.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/kqdbteam.h"
#include "tests/data/kqdb_fixture.h"
#include "tests/support/test_support.h"

using namespace kqdbtest;

namespace {

class Records : public Attached {
protected:
  TeamInfo get(int id)
  {
    TeamInfo t{};
    EXPECT_EQ(KQDBgetTeam(&t, id), 1) << id;
    return t;
  }
  std::vector<uint16_t> squad(int id)
  {
    TeamInfo t = get(id);
    return std::vector<uint16_t>(t.squad, t.squad + t.squadCount);
  }
  void link(int player, int first, int second)
  {
    KqdbTable *links = KQDBtable(KQDB_LINKS);
    int i = KQDBinsertRecord(links, player);
    ASSERT_GE(i, 0);
    KQDBsetWord(KQDBrecord(links, i), 0, uint32_t(player) | uint32_t(first) << 16);
    KQDBsetWord(KQDBrecord(links, i), 1, uint32_t(second));
  }
};

TEST_F(Records, DatabaseTeamFieldsNamesAndSquad)
{
  TeamInfo t = get(A);
  EXPECT_STREQ(t.fullName, "Alderbrook");
  EXPECT_STREQ(t.shortName, "Alder");
  EXPECT_EQ(t.speechId, A);
  EXPECT_EQ(t.money, 50100u);
  EXPECT_EQ(t.moneyCopy1, 50100u);
  EXPECT_EQ(t.moneyCopy2, 50100u);
  EXPECT_EQ(t.zero64, 0u);
  EXPECT_EQ(t.clubFlag, 1);
  EXPECT_EQ(t.home.colour7, 9);
  EXPECT_EQ(t.away.c7, 13);
  ASSERT_EQ(t.squadCount, 20);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(t.squad[i], playerOf(A, i));
    EXPECT_EQ(t.shirt[i], i + 1);
  }
  EXPECT_EQ(KQDBgetTeam(nullptr, A), 1);
  EXPECT_EQ(KQDBgetTeam(nullptr, 999), 0);
  TeamInfo untouched{};
  untouched.teamId = 77;
  EXPECT_EQ(KQDBgetTeam(&untouched, 999), 0);
  EXPECT_EQ(untouched.teamId, 77);
}

TEST_F(Records, MovesOutAndInAndTheThirtyCap)
{
  ASSERT_EQ(KQDBtransferPlayer(playerOf(A, 10), A, B), 1);
  std::vector<uint16_t> a = squad(A), b = squad(B);
  EXPECT_EQ(a.size(), 19u);
  EXPECT_EQ(std::count(a.begin(), a.end(), playerOf(A, 10)), 0);
  ASSERT_EQ(b.size(), 21u);
  EXPECT_EQ(b.back(), playerOf(A, 10));

  // Links from elsewhere can take a squad past 30: the first 30 stay.
  link(playerOf(B, 0), KQDBteamIndex(B), KQDBteamIndex(D));
  std::vector<uint16_t> d = squad(D);
  ASSERT_EQ(d.size(), 30u);
  EXPECT_EQ(d.back(), playerOf(D, 29));
}

TEST_F(Records, ShirtNumbersAndRatings)
{
  // A player who wants a number already taken gets his position's next one.
  PlayerInfo p{};
  ASSERT_EQ(KQDBgetPlayer(&p, playerOf(A, 1), 1), 1);
  p.shirt = 3;
  ASSERT_EQ(KQDBstorePlayer(&p, playerOf(A, 1)), 1);
  TeamInfo a = get(A);
  EXPECT_EQ(a.shirt[1], 3);
  EXPECT_EQ(a.shirt[2], 2); // a defender: 2 is his list's first free number
  // A keeper wanting no number: 1 when free, here taken, so 12.
  TeamInfo n = get(N);
  EXPECT_EQ(n.squad[8], playerOf(N, 0));
  EXPECT_EQ(n.shirt[8], 12);

  const struct {
    int wanted, position;
    std::vector<int> taken;
    int got;
  } cases[] = {
      {0, 0, {}, 1},
      {255, 0, {1}, 12},
      {7, 8, {}, 7},
      {7, 8, {7, 6}, 8},
      {0, 15, {9, 11, 7, 8, 10, 12, 13, 14, 15, 16, 17, 18, 19, 23, 24, 27, 28, 29, 31, 32}, 22},
      {0, 15, {9, 11, 7, 8, 10, 12, 13, 14, 15, 16, 17, 18, 19, 22, 23, 24, 27, 28, 29, 31, 32}, 25},
  };
  for (auto &c : cases) {
    uint8_t used[100] = {};
    for (int k : c.taken)
      used[k] = 1;
    EXPECT_EQ(KQDBchooseShirt(c.wanted, c.position, used), c.got) << c.wanted << " " << c.position;
  }

  // Ratings: sixteen players of equal skills 6 give 24 in every area; one
  // player at 0 rounds the areas to 23.
  for (int i = 0; i < 16; ++i) {
    PlayerInfo q{};
    KQDBgetPlayer(&q, playerOf(E, i), 1);
    std::memset(q.skill, i == 0 ? 0 : 6, sizeof q.skill);
    ASSERT_EQ(KQDBstorePlayer(&q, playerOf(E, i)), 1);
  }
  TeamInfo e = get(E);
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(e.areaRating[k], 23) << k;
  EXPECT_EQ(e.overallRating, 23);
}

TEST_F(Records, RenamesAndSpokenNames)
{
  // A team stored unchanged keeps its names, even a full name longer than
  // the edit record holds.
  TeamInfo c = get(C);
  ASSERT_EQ(KQDBstoreTeam(&c, C), 1);
  TeamInfo c2 = get(C);
  EXPECT_STREQ(c2.fullName, "Corvale Athletic Club");
  EXPECT_EQ(c2.speechId, C);
  // A renamed team shows the stored name in all three and has no spoken name.
  std::snprintf(c.fullName, sizeof c.fullName, "Zedmoor Rovers");
  ASSERT_EQ(KQDBstoreTeam(&c, C), 1);
  c2 = get(C);
  EXPECT_STREQ(c2.fullName, "Zedmoor Rovers");
  EXPECT_STREQ(c2.middleName, "Zedmoor Rove");
  EXPECT_STREQ(c2.shortName, "Zedmoor");
  EXPECT_EQ(c2.speechId, 0);

  const struct {
    const char *name;
    int speech;
  } cases[] = {
      {"Player103", 1},    // unchanged
      {"J. Player103", 1}, // an initial before the database name
      {"Jon Player103", 0}, // a first name before it
      {"Sandor Kell", 0},
  };
  for (auto &k : cases) {
    PlayerInfo p{};
    ASSERT_EQ(KQDBgetPlayer(&p, playerOf(A, 3), 1), 1);
    std::snprintf(p.name, sizeof p.name, "%s", k.name);
    ASSERT_EQ(KQDBstorePlayer(&p, playerOf(A, 3)), 1);
    PlayerInfo q{};
    ASSERT_EQ(KQDBgetPlayer(&q, playerOf(A, 3), 1), 1);
    EXPECT_STREQ(q.name, k.name);
    EXPECT_EQ(q.speechId, k.speech ? playerOf(A, 3) : 0) << k.name;
  }
}

TEST_F(Records, EditedNamesKeepEighteenCharactersBesideTheFields)
{
  // The name is typed into an 18-byte field with no end when it is full.
  const struct {
    const char *typed, *stored;
  } cases[] = {
      {"Abcdefghijklmn", "Abcdefghijklmn"},         // 14: as the record always held
      {"Abcdefghijklmno", "Abcdefghijklmno"},       // 15: the first part full
      {"Abcdefghijklmnopq", "Abcdefghijklmnopq"},   // 17
      {"Jill Il Lilli Till", "Jill Il Lilli Till"}, // 18
      {"Jill Il Lilli Til\xE9", "Jill Il Lilli Til\xE9"}, // an accented 18th
      {"Jill Il Lilli Til#", "Jill Il Lilli Til"},  // no code for it: cut
      {"", ""},
  };
  const int id = playerOf(B, 5);
  PlayerInfo before{};
  ASSERT_EQ(KQDBgetPlayer(&before, id, 1), 1);
  for (auto &c : cases) {
    PlayerInfo p = before;
    std::memset(p.name, 0, sizeof p.name);
    std::memcpy(p.name, c.typed, std::min(std::strlen(c.typed), sizeof p.name));
    std::memset(p.skill, 5, sizeof p.skill);
    p.shirt = 99;
    p.position = 18;
    p.p53 = 7;
    ASSERT_EQ(KQDBstorePlayer(&p, id), 1);
    char stored[32] = {};
    ASSERT_EQ(KQDBgetStoredPlayerName(id, stored, sizeof stored), 1);
    EXPECT_STREQ(stored, c.stored);
    PlayerInfo q{};
    ASSERT_EQ(KQDBgetPlayer(&q, id, 1), 1);
    // the lookup's record keeps 17 and its end
    EXPECT_EQ(std::string(q.name), std::string(c.stored).substr(0, 17)) << c.typed;
    for (uint8_t v : q.skill)
      EXPECT_EQ(v, 5) << c.typed;
    EXPECT_EQ(q.shirt, 99);
    EXPECT_EQ(q.position, 18);
    EXPECT_EQ(q.p53, 32) << "renamed";
  }
  char small[6];
  ASSERT_EQ(KQDBgetStoredPlayerName(id, small, sizeof small), 1);
  EXPECT_EQ(KQDBgetStoredPlayerName(playerOf(B, 6), small, sizeof small), 0) << "no edit record";
}

TEST_F(Records, StoresClampInTheCallersRecord)
{
  TeamInfo t = get(B);
  t.money = 200000;
  t.home.optionA = 8;
  t.away.colour3 = 30;
  t.k2 = 15;
  t.homeSetting = 40;
  ASSERT_EQ(KQDBstoreTeam(&t, B), 1);
  EXPECT_EQ(t.money, 131000u);
  EXPECT_EQ(t.away.colour3, 22);
  EXPECT_EQ(t.homeSetting, 18);
  TeamInfo b = get(B);
  EXPECT_EQ(b.money, 131000u);
  EXPECT_EQ(b.moneyCopy2, 131000u);
  EXPECT_EQ(b.home.optionA, 0); // 8 is kept by its low three bits
  EXPECT_EQ(b.away.colour3, 22);
  EXPECT_EQ(b.k2, 12);
  EXPECT_EQ(b.homeSetting, 18);

  PlayerInfo p{};
  ASSERT_EQ(KQDBgetPlayer(&p, playerOf(B, 4), 1), 1);
  p.skill[3] = 7;
  p.position = 25;
  p.shirt = 120;
  ASSERT_EQ(KQDBstorePlayer(&p, playerOf(B, 4)), 1);
  EXPECT_EQ(p.skill[3], 6);
  PlayerInfo q{};
  ASSERT_EQ(KQDBgetPlayer(&q, playerOf(B, 4), 1), 1);
  EXPECT_EQ(q.skill[3], 6);
  EXPECT_EQ(q.position, 18);
  EXPECT_EQ(q.shirt, 99);
  EXPECT_EQ(q.dbPosition, 1 + 4 % 18);

  // A full edit table refuses the store: the result says so.
  KqdbTable *edits = KQDBtable(KQDB_EDITTEAMS);
  for (int id = 1000; KQDBfreeCount(edits) > 0; ++id)
    KQDBsetBits(KQDBrecord(edits, KQDBinsertRecord(edits, id)), 4, 16, 11, uint32_t(id));
  TeamInfo d = get(D);
  d.money = 1;
  EXPECT_EQ(KQDBstoreTeam(&d, D), 0);
  EXPECT_EQ(get(D).money, 50103u);
  EXPECT_EQ(KQDBstoreTeam(&d, 999), 0);
}

TEST_F(Records, TransferRules)
{
  int p = playerOf(A, 12);
  ASSERT_EQ(KQDBtransferPlayer(p, A, B), 1);
  ASSERT_EQ(KQDBtransferPlayer(p, B, C), 1);
  KqdbTable *links = KQDBtable(KQDB_LINKS);
  ASSERT_EQ(links->count, 1);
  EXPECT_EQ(KQDBlinkFirst(KQDBrecord(links, 0)), KQDBteamIndex(A));
  EXPECT_EQ(KQDBlinkSecond(KQDBrecord(links, 0)), KQDBteamIndex(C));
  ASSERT_EQ(KQDBtransferPlayer(p, C, A), 1);
  EXPECT_EQ(links->count, 0);
  EXPECT_EQ(squad(A), (std::vector<uint16_t>(f.teams[0].squad)));

  // Into his national team and out again leaves no link.
  int compatriot = playerOf(A, 15);
  KQDBsetBits(const_cast<uint8_t *>(KQDBrecord(KQDBtable(KQDB_PLAYERS), 15)), 0, 16, 11, Country);
  ASSERT_EQ(KQDBtransferPlayer(compatriot, 0, N), 1);
  EXPECT_EQ(squad(N).back(), compatriot);
  ASSERT_EQ(KQDBtransferPlayer(compatriot, N, 0), 1);
  EXPECT_EQ(links->count, 0);
  // A national player of the database squad released to no team drops out.
  ASSERT_EQ(KQDBtransferPlayer(playerOf(N, 3), N, 0), 1);
  ASSERT_EQ(links->count, 1);
  EXPECT_EQ(KQDBlinkSecond(KQDBrecord(links, 0)), KQDB_NOTEAMINDEX);
  EXPECT_EQ(squad(N).size(), 17u);

  const struct {
    int player, from, to, result;
  } cases[] = {
      {playerOf(E, 2), E, A, 2},  // 16 players in the from team
      {playerOf(A, 2), A, D, 3},  // 30 in the to team
      {playerOf(B, 2), 0, N, 1},  // another nationality
      {playerOf(A, 2), 0, N, 1},  // already in the squad
      {playerOf(B, 2), B, B, 1},
      {playerOf(B, 2), A, C, 1},  // not in the from squad
      {playerOf(B, 2), B, 0, 1},  // a club player to no team
      {playerOf(B, 2), B, C, 0},
  };
  for (auto &c : cases)
    EXPECT_EQ(KQDBcheckTransfer(c.player, c.from, c.to), c.result) << c.player << " " << c.from << " " << c.to;

  uint16_t ids[60] = {};
  for (int i = 0; i < 55; ++i)
    link(600 + i, KQDB_NOTEAMINDEX, KQDBteamIndex(B));
  EXPECT_EQ(KQDBlistLinkedPlayers(B, ids, 10), 50);
}

TEST_F(Records, OfferedLinkCounts)
{
  link(playerOf(A, 12), KQDBteamIndex(A), KQDBteamIndex(B));           // club to club
  link(playerOf(A, 13), KQDBteamIndex(A), KQDBteamIndex(C));
  link(playerOf(A, 14), KQDB_NOTEAMINDEX, KQDBteamIndex(N));            // called up
  link(playerOf(N, 3), KQDBteamIndex(N), KQDB_NOTEAMINDEX);             // released
  EXPECT_EQ(KQDBcountCompleteLinks(), 2);
  EXPECT_EQ(KQDBcountIncompleteLinks(), 2);
  const struct {
    int team, count;
  } counts[] = {{A, 2}, {B, 1}, {C, 1}, {N, 2}, {D, 0}, {0, 0}, {999, 0}};
  for (auto &c : counts)
    EXPECT_EQ(KQDBcountTeamLinks(c.team), c.count) << c.team;
  // The classification of a move is the link's, without writing one.
  const struct {
    int player, from, to, kind;
  } moves[] = {
      {playerOf(A, 12), B, A, 2}, // back where he started
      {playerOf(A, 12), B, D, 0}, // continues A -> B
      {playerOf(B, 5), B, D, 1},  // a first move
  };
  for (auto &m : moves)
    EXPECT_EQ(KQDBclassifyMove(m.player, m.from, m.to), m.kind) << m.player;
  EXPECT_EQ(KQDBtable(KQDB_LINKS)->count, 4);
  EXPECT_EQ(KQDBremoveTeamLinks(A), 2);
  EXPECT_EQ(KQDBtable(KQDB_LINKS)->count, 2);
  EXPECT_EQ(KQDBcountTeamLinks(A), 0);
  EXPECT_EQ(KQDBremoveTeamLinks(N), 2);
  EXPECT_EQ(KQDBtable(KQDB_LINKS)->count, 0);
  EXPECT_EQ(squad(A), (std::vector<uint16_t>(f.teams[0].squad)));
}

TEST_F(Records, OfferedStatistics)
{
  struct Row {
    int player, team, goals, yellow, red, injury;
  };
  const Row rows[] = {
      {playerOf(A, 1), A, 3, 1, 0, 0}, {playerOf(A, 2), A, 0, 0, 1, 2}, {playerOf(A, 17), A, 7, 0, 0, 0},
      {playerOf(B, 1), B, 1, 2, 0, 0}, {playerOf(C, 1), 0, 0, 3, 0, 0}, {playerOf(D, 20), D, 2, 0, 2, 0},
  };
  auto fill = [&] {
    KQDBclearStats();
    for (auto &r : rows) {
      PlayerStatus st{};
      int i = KQDBgetPlayerStats(&st, r.player);
      st.teamId = uint16_t(r.team);
      st.goals = uint16_t(r.goals);
      st.yellow = uint8_t(r.yellow);
      st.red = uint8_t(r.red);
      st.injury = uint8_t(r.injury);
      st.fatigue = 9;
      ASSERT_EQ(KQDBstorePlayerStats(&st, r.player, i), 1);
    }
  };
  fill();
  KqdbTable *stats = KQDBgetStatsTable();
  KqdbTable *teams = KQDBclearTable(KQDBtable(KQDB_TEAMLIST));
  for (int id : {A, B, E})
    KQDBappendId(teams, id);
  std::vector<uint8_t> image(512);
  int32_t written = KQDBwriteStatsImage(image);
  EXPECT_EQ(KQDBstatsImageSize(), 2 + 3 * 6 + 4 * 4);
  EXPECT_EQ(written, (KQDBstatsImageSize() + 3) & ~3);

  EXPECT_EQ(KQDBremoveTeamlessStats(), 1);
  EXPECT_EQ(KQDBgetPlayerStats(nullptr, playerOf(C, 1)), -1);
  EXPECT_EQ(KQDBremovePlayerStats(playerOf(B, 1)), 1);
  EXPECT_EQ(KQDBremovePlayerStats(playerOf(B, 1)), 0);
  EXPECT_EQ(stats->count, 4);

  // Pruning keeps the players of the player list, which it sorts by id.
  KqdbTable *players = KQDBclearTable(KQDBtable(KQDB_PLAYERLIST));
  for (int id : {playerOf(D, 20), playerOf(A, 1), playerOf(A, 17)})
    KQDBappendId(players, id);
  EXPECT_EQ(KQDBpruneStats(), 1);
  EXPECT_EQ(KQDBlistId(players, 0), playerOf(A, 1));
  EXPECT_EQ(KQDBlistId(players, 2), playerOf(D, 20));
  EXPECT_EQ(KQDBgetPlayerStats(nullptr, playerOf(A, 2)), -1);

  // Most goals first; most card points first.
  fill();
  KQDBlistCompetitionPlayers(2);
  KQDBsortPlayersByStats(3);
  const int topScorers[] = {playerOf(A, 17), playerOf(A, 1), playerOf(D, 20), playerOf(B, 1)};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(KQDBlistId(players, i), topScorers[i]) << i;
  KQDBsortPlayersByStats(4);
  EXPECT_EQ(KQDBlistId(players, 0), playerOf(D, 20)); // 4 points
  EXPECT_EQ(KQDBlistId(players, 1), playerOf(C, 1));  // 3
  PlayerStatus last{};
  KQDBgetPlayerStats(&last, KQDBlistId(players, players->count - 1));
  EXPECT_EQ(last.cardPoints, 0);

  // A reset keeps only the sent-off players, with their red cards alone.
  KQDBresetStats();
  EXPECT_EQ(stats->count, 2);
  PlayerStatus st{};
  ASSERT_GE(KQDBgetPlayerStats(&st, playerOf(D, 20)), 0);
  EXPECT_EQ(st.red, 2);
  EXPECT_EQ(st.teamId, D);
  EXPECT_EQ(st.goals + st.yellow + st.suspension + st.injury + st.fatigue, 0);
}

TEST_F(Records, StatisticsRecords)
{
  PlayerStatus st{};
  EXPECT_EQ(KQDBgetPlayerStats(&st, playerOf(A, 0)), -1);
  EXPECT_EQ(st.playerId, playerOf(A, 0));
  EXPECT_EQ(KQDBstorePlayerStats(&st, playerOf(A, 0), -1), 0); // nothing to keep
  EXPECT_EQ(KQDBgetStatsCount(), 0);

  st.goals = 300;
  st.yellow = 2;
  st.red = 1;
  st.teamId = A;
  ASSERT_EQ(KQDBstorePlayerStats(&st, playerOf(A, 0), -1), 1);
  const uint8_t *r = KQDBrecord(KQDBgetStatsTable(), 0);
  uint16_t w1 = uint16_t(r[2] | r[3] << 8);
  EXPECT_EQ((w1 >> 6) & 0xff, 44);
  EXPECT_EQ((w1 >> 3) & 7, 1);
  PlayerStatus back{};
  ASSERT_EQ(KQDBgetPlayerStats(&back, playerOf(A, 0)), 0);
  EXPECT_EQ(back.goals, 300);
  EXPECT_EQ(back.cardPoints, 4);

  st = PlayerStatus{};
  st.banned = 1;
  st.goals = 5000;
  st.fatigue = 200;
  ASSERT_EQ(KQDBstorePlayerStats(&st, playerOf(A, 1), -1), 1);
  EXPECT_EQ(st.goals, 2047);
  ASSERT_GE(KQDBgetPlayerStats(&back, playerOf(A, 1)), 0);
  EXPECT_EQ(back.banned, 1);
  EXPECT_EQ(back.suspension, 7);
  EXPECT_EQ(back.fatigue, 127);

  TeamInfo a = get(A);
  EXPECT_EQ(a.goals, 300 + 2047);
  EXPECT_EQ(a.cardPoints, 4);

  // Back to nothing removes the record.
  PlayerStatus zero{};
  EXPECT_EQ(KQDBstorePlayerStats(&zero, playerOf(A, 1), 0), 1);
  EXPECT_EQ(KQDBgetPlayerStats(&back, playerOf(A, 1)), -1);
  EXPECT_EQ(KQDBgetStatsCount(), 1);
}

void setList(std::initializer_list<uint16_t> ids)
{
  KqdbTable *list = KQDBtable(KQDB_TEAMLIST);
  KQDBclearTable(list);
  for (uint16_t id : ids) {
    uint8_t *r = KQDBrecord(list, list->count++);
    r[0] = uint8_t(id);
    r[1] = uint8_t(id >> 8);
  }
}

std::vector<uint8_t> statsImage()
{
  std::vector<uint8_t> out(8192);
  int32_t n = KQDBwriteStatsImage(out);
  out.resize(size_t(std::max(n, 0)));
  return out;
}

TEST_F(Records, StatisticsImage)
{
  setList({});
  EXPECT_EQ(statsImage().size(), 4u);

  // A's first player is in both squads; position 16 of D sits in the second bit set.
  PlayerStatus st{};
  st.goals = 3;
  st.injury = 2;
  for (int p : {int(playerOf(A, 0)), int(playerOf(A, 10)), int(playerOf(D, 16)), int(playerOf(N, 9))}) {
    st.teamId = 1;
    ASSERT_EQ(KQDBstorePlayerStats(&st, p, -1), 1);
  }
  setList({A, E, D, N});
  std::vector<uint8_t> img = statsImage();
  // Header, four blocks and five entries (one player twice), padded.
  EXPECT_EQ(img.size(), size_t((2 + 4 * 6 + 5 * 4 + 3) / 4 * 4));
  size_t dBlock = 2 + 6 + 2 * 4 + 6;
  EXPECT_EQ(img[dBlock] | img[dBlock + 1] << 8, D);
  EXPECT_EQ(img[dBlock + 2] | img[dBlock + 3] << 8, 0);
  EXPECT_EQ(img[dBlock + 4] | img[dBlock + 5] << 8, 1);

  KQDBclearStats();
  ASSERT_EQ(KQDBreadStatsImage(img), int32_t(img.size()));
  EXPECT_EQ(KQDBgetStatsCount(), 4);
  PlayerStatus back{};
  ASSERT_GE(KQDBgetPlayerStats(&back, playerOf(A, 0)), 0);
  EXPECT_EQ(back.teamId, N); // the later of his two teams
  EXPECT_EQ(back.goals, 3);
  EXPECT_EQ(back.injury, 2);
  ASSERT_GE(KQDBgetPlayerStats(&back, playerOf(A, 10)), 0);
  EXPECT_EQ(back.teamId, A);
  EXPECT_EQ(statsImage(), img);

  // Damaged images are refused and the table is kept.
  std::vector<uint8_t> wrongTeam = img;
  wrongTeam[2] ^= 1;
  const struct {
    const char *what;
    std::vector<uint8_t> bytes;
    const char *error;
  } cases[] = {
      {"cut", std::vector<uint8_t>(img.begin(), img.begin() + 20), "statistics image ends"},
      {"other team", wrongTeam, "statistics image block 0 is of team"},
      {"no padding", std::vector<uint8_t>(img.begin(), img.end() - 2), "statistics image lacks"},
      {"one byte", std::vector<uint8_t>(1, 0), "statistics image shorter"},
  };
  for (auto &c : cases) {
    EXPECT_EQ(KQDBreadStatsImage(c.bytes), 0) << c.what;
    EXPECT_NE(std::string(KQDBlastError()).find(c.error), std::string::npos) << c.what << ": " << KQDBlastError();
    EXPECT_EQ(KQDBgetStatsCount(), 4) << c.what;
  }
  // A table too small for the image stops at its capacity and refuses it.
  KQDBfreeStats();
  KQDBallocStats(0, 3);
  EXPECT_EQ(KQDBreadStatsImage(img), 0);
  EXPECT_NE(std::string(KQDBlastError()).find("more players than the table's 3"), std::string::npos);
  EXPECT_EQ(KQDBgetStatsCount(), 0);
}

} // namespace
