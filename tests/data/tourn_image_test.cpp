// The game-state image: every competition kind stored at every user stop and
// rebuilt in a fresh Cup to the same state (once in a fresh process), an
// abandoned match left unplayed, the blob's layout, and images from outside
// refused whole when a count or an offset is out of its area.
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/tourncreate.h"
#include "pc/source/data/tournimage.h"
#include "pc/source/data/tournplay.h"
#include "pc/source/data/tournsim.h"
#include "pc/source/match/matchcore.h"
#include "tests/data/tourn_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Drives competitions through store and rebuild, then compares digests, fixtures, result codes and
// raw image bytes. The base class reattaches the built database in SetUp, because the team and
// statistics tables sit outside the Cup and changes made by one test would otherwise reach the
// next. Some tests hand whole runs to KQTOURNrun and judge its report. Others work on a Cup
// directly: create it, play to a user fixture, store the image, restore it and look at what came
// back. storedCampaign supplies the mid-campaign image for the fresh-process, copying and refusal
// tests.
class TournImage : public tourntest::BuiltDatabase {};

// KQTOURNrun plays and rebuilds; this test sets the options and checks the report. The checks are
// EXPECTs, so a kind that fails doesn't keep the later ones from running.
TEST_F(TournImage, EveryKindRebuildsToTheSameStateAtEveryStop)
{
  struct Case {
    int kind;
    uint16_t team;
    KqtournResults results;
    bool redraw;
    uint32_t seed;
  } cases[] = {
      {4, 1318, KQTOURN_SIMULATED, false, 1},  {4, 1362, KQTOURN_SCRIPTED, false, 2},
      {4, 1343, KQTOURN_SCRIPTED, false, 9},   {5, 1330, KQTOURN_SIMULATED, false, 3},
      {5, 1318, KQTOURN_SCRIPTED, false, 4},   {5, 1337, KQTOURN_SCRIPTED, true, 5},
      {5, 1358, KQTOURN_SIMULATED, true, 6},   {5, 1337, KQTOURN_SIMULATED, false, 7},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // Classic kinds are added by loop, once per result mode. The team index kind % 4 stays within 0
  // to 3 and varies the user team from kind to kind.
  for (int kind = CUP_FIRST_CLASSIC; kind <= CUP_LAST_CLASSIC; ++kind)
    for (KqtournResults r : {KQTOURN_SIMULATED, KQTOURN_SCRIPTED})
      all.push_back({kind, uint16_t(TOURNgetClassicTeamId(kind, kind % 4)), r, false, uint32_t(kind)});
  int stops = 0;
  for (const Case &c : all) {
    KqtournOptions o;
    o.kind = c.kind;
    o.team = c.team;
    o.results = c.results;
    o.redraw = c.redraw;
    // Six consecutive seeds per case. The step of 7 keeps the ranges of different case seeds
    // apart: seed 1 gives 7 to 12, seed 2 gives 14 to 19.
    for (int i = 0; i < 6; ++i)
      o.seeds[i] = c.seed * 7 + uint32_t(i);
    KqtournReport report;
    std::string fault;
    EXPECT_TRUE(KQTOURNrun(o, &report, &fault)) << "kind " << c.kind << " team " << c.team << ": " << fault;
    EXPECT_TRUE(report.complete) << "kind " << c.kind;
    // At least one rebuild per stop; a run that skipped the rebuild at some stop would fall short
    // here.
    EXPECT_GE(report.rebuilds, report.stops) << "kind " << c.kind;
    EXPECT_GT(report.stops, 0) << "kind " << c.kind;
    EXPECT_NE(report.winner, 0) << "kind " << c.kind;
    stops += report.stops;
  }
  // A floor over all cases together, so the test can't pass on runs that hardly ever stop.
  EXPECT_GT(stops, 60);
}

// A scripted score that leaves a knock-out match level goes to a shoot-out
// whose winner is recorded with one goal more; the tie no longer goes by
// away goals or the user-team order. Classic 0's user team 1227 draws its
// final 0-0 at home; the away side wins the shoot-out and the tournament.
TEST_F(TournImage, AScriptedLevelKnockOutMatchIsDecidedByAShootOut)
{
  // Counts the shoot-out lines over all the kinds tried. The check on the goal difference sits
  // inside a loop over matching lines and would pass unnoticed if there were none.
  int level = 0;
  for (int kind = CUP_FINAL_ROUND; kind <= CUP_LAST_CLASSIC; ++kind) {
    if (kind == CUP_QUALIFYING)
      continue;
    KqtournOptions o;
    o.kind = kind;
    o.team = uint16_t(kind == CUP_FINAL_ROUND ? 1318 : TOURNgetClassicTeamId(kind, 0));
    o.results = KQTOURN_SCRIPTED;
    o.verbose = true;
    KqtournReport report;
    std::string fault;
    ASSERT_TRUE(KQTOURNrun(o, &report, &fault)) << "kind " << kind << ": " << fault;
    for (const std::string &line : report.lines) {
      int h = 0, a = 0;
      // sscanf returns 2 only when the whole text before the score matches and both numbers are
      // read, so other report lines are skipped. A line ending in "2-1" gives h = 2 and a = 1, a
      // difference of one.
      if (std::sscanf(line.c_str(), "  level: the shoot-out's winner goes through with one goal more, %d-%d", &h,
                      &a) != 2)
        continue;
      ++level;
      EXPECT_EQ(std::abs(h - a), 1) << "kind " << kind << ": " << line;
    }
    if (kind == CUP_FIRST_CLASSIC) {
      EXPECT_EQ(o.team, 1227);
      EXPECT_EQ(report.winner, 1230) << "the final's shoot-out winner";
    }
  }
  EXPECT_GE(level, 10);
}

// Whether the team qualifies depends on the seed, so seeds 1 to 39 are tried until one campaign
// has it in the final list. The first success runs the final round and ends the test.
TEST_F(TournImage, FinalRoundFromAFinishedCampaign)
{
  // A campaign whose user team reaches the final round, then that final round.
  for (uint32_t seed = 1; seed < 40; ++seed) {
    KqtournOptions o;
    o.kind = CUP_QUALIFYING;
    o.team = 1337;
    o.seeds[0] = seed;
    KqtournReport report;
    std::string fault;
    ASSERT_TRUE(KQTOURNrun(o, &report, &fault)) << fault;
    std::vector<uint16_t> list(report.finalRound, report.finalRound + 16);
    if (std::find(list.begin(), list.end(), o.team) == list.end())
      continue;
    // A set drops duplicates, so a size of 16 proves that no team fills two places.
    EXPECT_EQ(std::set<uint16_t>(list.begin(), list.end()).size(), 16u) << "sixteen distinct teams";
    EXPECT_NE(std::find(list.begin(), list.end(), 1325), list.end()) << "the hosts take part";
    EXPECT_NE(std::find(list.begin(), list.end(), 1339), list.end());
    // Copying the options carries the user team and the seeds over to the final round.
    KqtournOptions final = o;
    final.kind = CUP_FINAL_ROUND;
    // This refers to the list held in the campaign's report, which must therefore outlive the
    // second run.
    final.finalRound = report.finalRound;
    KqtournReport finalReport;
    ASSERT_TRUE(KQTOURNrun(final, &finalReport, &fault)) << fault;
    // A final-round team has three group matches, so a user team there stops play at least three
    // times.
    EXPECT_GE(finalReport.stops, 3);
    EXPECT_TRUE(finalReport.complete);
    return;
  }
  FAIL() << "no seed took the team to the final round";
}

TEST_F(TournImage, AnAbandonedMatchStaysUnplayedAndIsStoppedAtAgain)
{
  auto cup = tourntest::newCup();
  Cup *t = cup.get();
  TOURNsetFinalRoundTeams(t, TOURN_FINAL_ROUND_TEAMS);
  TournamentParams p = KQTOURNparams(KqtournOptions{});
  TOURNcreate(t, &p);
  TOURNplayToNextUserFixture(t);
  TOURNplayCurrentFixture(t);  // the first match simulated
  // Play does nothing while a stage waits, so the flag is cleared before moving on.
  t->stageWaiting = 0;
  TOURNplayToNextUserFixture(t);
  int index = t->currentFixture;
  int committed = t->fixturesCommitted;
  ASSERT_FALSE(t->stage0.fixtures[index].played);
  // The match is set up (its score will come from the log), then abandoned.
  TOURNlogResultCode(TOURNimage(t), t->resultCodeIndex, RESULT_SCORE_LOG);
  // No buffer is passed, so the state stays in the Cup's own image block, and the restore below,
  // given no data either, rebuilds from there.
  ASSERT_EQ(TOURNstoreImage(t, nullptr, nullptr, 0, 0), IMG_SIZE);
  std::string why;
  // The 1 before &why marks the pending match as abandoned: its score-log code must come back as
  // unplayed. The later restore passes 0 and takes the score instead.
  ASSERT_TRUE(TOURNrestoreImage(t, nullptr, 0, nullptr, 0, 0, 1, &why)) << why;
  EXPECT_FALSE(t->stage0.fixtures[index].played);
  EXPECT_EQ(t->fixturesCommitted, committed);
  EXPECT_EQ(TOURNreadResultCode(TOURNimage(t), t->resultCodeIndex), RESULT_UNPLAYED);
  TOURNplayToNextUserFixture(t);
  EXPECT_EQ(t->currentFixture, index) << "play stops at the abandoned match again";
  EXPECT_EQ(t->fixturesCommitted, committed);
  // Played this time, with a score through the log.
  TOURNlogResultCode(TOURNimage(t), t->resultCodeIndex, RESULT_SCORE_LOG);
  ASSERT_EQ(TOURNstoreImage(t, nullptr, nullptr, 0, 0), IMG_SIZE);
  // The rebuild reads the score from here, so it must be set before the restore. Index 0 is the
  // home side, index 1 the away side.
  Match_playState()->lastScore[0] = 3;
  Match_playState()->lastScore[1] = 1;
  ASSERT_TRUE(TOURNrestoreImage(t, nullptr, 0, nullptr, 0, 0, 0, &why)) << why;
  const CupFixture &f = t->stage0.fixtures[index];
  EXPECT_TRUE(f.played);
  EXPECT_EQ(f.homeGoals, 3);
  EXPECT_EQ(f.awayGoals, 1);
  EXPECT_EQ(t->fixturesCommitted, committed + 1);
}

// A kind-5 campaign a few user matches in, stored.
std::vector<uint8_t> storedCampaign(Cup *t)
{
  TournamentParams p = KQTOURNparams(KqtournOptions{.kind = CUP_QUALIFYING, .team = 1330});
  TOURNcreate(t, &p);
  TOURNredrawGroups(t);
  for (int k = 0; k < 4; ++k) {
    TOURNplayToNextUserFixture(t);
    TOURNplayCurrentFixture(t);
  }
  // Moves on to a fifth user fixture without playing it, so the image is taken with a match
  // pending.
  TOURNplayToNextUserFixture(t);
  std::vector<uint8_t> image(IMG_SIZE);
  // EXPECT, since gtest's ASSERT macros need a function that returns void.
  EXPECT_EQ(TOURNstoreImage(t, image.data(), nullptr, 0, 1), IMG_SIZE);
  return image;
}

TEST_F(TournImage, ARebuildInAFreshProcessGivesTheSameCompetition)
{
  auto cup = tourntest::newCup();
  std::vector<uint8_t> image = storedCampaign(cup.get());
  std::string path = testing::TempDir() + "tourn_image_test.img";
  // The stream is a temporary, destroyed at the end of this statement; the file is thus flushed
  // and closed before the tool opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(image.data()), std::streamsize(image.size()));
  char expected[32];
  // Padded to 16 hex digits to match the tool's output. With "digest " and the terminator that
  // takes 24 of the 32 bytes.
  std::snprintf(expected, sizeof expected, "digest %016llx", static_cast<unsigned long long>(KQTOURNdigest(cup.get())));
  std::string command = tavotest::build_dir() + "/tools/kqtool --db " + tavotest::build_dir() +
                        "/game/data/cmn/fe rebuild " + path;
  FILE *out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  char line[256] = {};
  std::string printed;
  // Reads to the end of the output before pclose, so the tool can finish writing; the text also
  // goes into the failure messages.
  while (std::fgets(line, sizeof line, out))
    printed += line;
  EXPECT_EQ(pclose(out), 0) << printed;
  EXPECT_NE(printed.find(expected), std::string::npos) << printed << " (expected " << expected << ")";
  std::remove(path.c_str());
}

TEST_F(TournImage, CopiesOutAndInAreByteExact)
{
  auto cup = tourntest::newCup(), other = tourntest::newCup();
  std::vector<uint8_t> image = storedCampaign(cup.get());
  std::vector<uint8_t> out(IMG_SIZE);
  TOURNgetImage(cup.get(), out);
  EXPECT_EQ(out, image);
  std::string why;
  // Only the bytes are copied into the second Cup; no rebuild runs between the put and the get.
  ASSERT_TRUE(TOURNputImage(other.get(), out, &why)) << why;
  std::vector<uint8_t> back(IMG_SIZE);
  TOURNgetImage(other.get(), back);
  EXPECT_EQ(back, image);
}

TEST_F(TournImage, BadImagesAreRefusedBeforeAnythingChanges)
{
  auto cup = tourntest::newCup(), victim = tourntest::newCup();
  const std::vector<uint8_t> good = storedCampaign(cup.get());
  std::string why;
  // The victim first gets a valid state, so a refused image has something to spoil.
  ASSERT_TRUE(TOURNrestoreImage(victim.get(), good.data(), good.size(), nullptr, 0, 1, 0, &why)) << why;
  const uint64_t before = KQTOURNdigest(victim.get());
  // Statistics live in the database, not in the Cup, so they are checked apart from the digest.
  const int statsBefore = KQDBgetStatsCount();
  struct Case {
    const char *name;
    std::function<void(std::vector<uint8_t> &)> damage;
    const char *reason;
  } cases[] = {
      {"short", [](auto &i) { i.resize(i.size() - 1); }, "bytes"},
      {"long", [](auto &i) { i.push_back(0); }, "bytes"},
      {"wrong magic", [](auto &i) { i[0] ^= 1; }, "version"},
      {"unknown version", [](auto &i) { i[3] = 2; }, "version"},
      {"kind 19", [](auto &i) { i[IMG_KIND] = 19; }, "kind"},
      {"too many user teams", [](auto &i) { i[IMG_PARAMS + 2] = 33; }, "user teams"},
      {"saved fixtures past their area", [](auto &i) { TOURNimageSet16(i.data(), IMG_SAVED_COUNT, 253); }, "saved"},
      {"scores past the log", [](auto &i) { TOURNimageSet16(i.data(), IMG_SCORE_COUNT, 401); }, "scores"},
      {"result codes past the log", [](auto &i) { TOURNimageSet16(i.data(), IMG_RESULT_INDEX, 405); }, "result"},
      {"parts past the flag area", [](auto &i) { TOURNimageSet16(i.data(), IMG_PARTS_DONE, 4); }, "parts"},
      {"endless replay", [](auto &i) { TOURNimageSet16(i.data(), IMG_PLAY_UNTIL, 60000); }, "play-until"},
      {"a table image outside the blob",
       [](auto &i) {
         TOURNimageSet16(i.data(), IMG_COUNT_T3, 10);
         // Offset slot 3 belongs to table 3. It starts 8 bytes before the blob's end, too few for
         // the ten records claimed.
         TOURNimageSet32(i.data(), IMG_BLOB_OFFSETS + 12, IMG_BLOB_SIZE - 8);
       },
       "outside"},
      {"a table image with another count",
       [](auto &i) {
         TOURNimageSet16(i.data(), IMG_COUNT_T3, 3);
         // This offset passes the bounds check, so the refusal must come from the count of 3
         // disagreeing with the data found there.
         TOURNimageSet32(i.data(), IMG_BLOB_OFFSETS + 12, 64);
       },
       "records"},
      {"statistics not at the start", [](auto &i) { TOURNimageSet32(i.data(), IMG_BLOB_OFFSETS + 8, 4); }, "statistics"},
  };
  for (const Case &c : cases) {
    // Each case damages a new copy, so faults don't add up and the reason found belongs to this
    // case.
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    // Cleared so that a message left by the previous case can't satisfy the search for the reason.
    why.clear();
    EXPECT_FALSE(TOURNrestoreImage(victim.get(), bad.data(), bad.size(), nullptr, 0, 1, 0, &why)) << c.name;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    EXPECT_EQ(KQTOURNdigest(victim.get()), before) << c.name;
    EXPECT_EQ(KQDBgetStatsCount(), statsBefore) << c.name;
    EXPECT_FALSE(TOURNputImage(victim.get(), bad, &why)) << c.name;
  }
}

TEST_F(TournImage, BlobOffsetsStepOverEmptyTables)
{
  auto cup = tourntest::newCup(), fresh = tourntest::newCup();
  TournamentParams p = KQTOURNparams(KqtournOptions{.kind = 0});
  TOURNcreate(cup.get(), &p);  // a single match: no statistics stored
  TeamInfo team;
  ASSERT_EQ(KQDBgetTeam(&team, 1318), 1);
  // The changed money makes this team differ from the built database, which gives table 3 its
  // single record.
  team.money += 1000;
  ASSERT_EQ(KQDBstoreTeam(&team, 1318), 1);
  std::vector<uint8_t> image(IMG_SIZE);
  ASSERT_EQ(TOURNstoreImage(cup.get(), image.data(), nullptr, 0, 1), IMG_SIZE);
  // Tables 6, 5, statistics, 3, 4: the empty tables still advance by 4.
  const uint32_t expected[5] = {4, 8, 0, 16, 12};
  // Slot order is not blob order. Statistics lie at 0, then table 6 at 4, table 5 at 8, table 4 at
  // 12 and table 3 at 16. Table 3 comes last, so the length of its record moves no other offset.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(TOURNimage32(image.data(), IMG_BLOB_OFFSETS + 4 * uint32_t(i)), expected[i]) << i;
  EXPECT_EQ(TOURNimage16(image.data(), IMG_COUNT_T3), 1);
  std::string why;
  ASSERT_TRUE(TOURNrestoreImage(fresh.get(), image.data(), image.size(), nullptr, 0, 1, 0, &why)) << why;
  TeamInfo back;
  ASSERT_EQ(KQDBgetTeam(&back, 1318), 1);
  EXPECT_EQ(back.money, team.money);
}

} // namespace
