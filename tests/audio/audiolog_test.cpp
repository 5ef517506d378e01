// ctest-cost: 120
// The audio engine in whole matches through the simulator's recording hooks
// (matchsim --audio-log), and the reader of the cue words.
#include <gtest/gtest.h>

#include "pc/source/audio/audcues.h"
#include "tests/support/matchsim_run.h"
#include "tools/matchsim/journal.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using tavotest::matchsim;
using tavotest::SimRun;

std::string readAll(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string lineWith(const SimRun &r, const std::string &prefix)
{
  for (const std::string &l : r.lines)
    if (l.rfind(prefix, 0) == 0)
      return l;
  return "";
}

TEST(AudioLog, TheSameMatchSaysTheSameAndTheMatchIsUntouched)
{
  const std::string a = tavotest::temp_root() + "/a.log", b = tavotest::temp_root() + "/b.log";
  SimRun plain = matchsim("--seed 7 --half 2");
  SimRun first = matchsim("--seed 7 --half 2 --audio-log " + a);
  SimRun second = matchsim("--seed 7 --half 2 --audio-log " + b);
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(second.status, 0);
  const std::string log = readAll(a);
  EXPECT_FALSE(log.empty());
  EXPECT_EQ(log, readAll(b));
  // The match, its record (ratings, player of the match) and its hashes are
  // the same with default hooks and with recording hooks.
  for (const char *p : {"final ", "record hash ", "hash 4000 ", "ratings "})
    EXPECT_EQ(lineWith(plain, p), lineWith(first, p)) << p;
  EXPECT_NE(log.find(" sfx 35 "), std::string::npos);  // the final whistle
  EXPECT_NE(log.find(" crowd-level "), std::string::npos);
}

TEST(AudioLog, TwentyMatchesRefuseNoTimerAndSpeakOnlyWordedCues)
{
  for (int seed = 1; seed <= 20; seed++) {
    SimRun r = matchsim("--seed " + std::to_string(seed) + " --half 2 --audio-log " + tavotest::temp_root() + "/x.log");
    ASSERT_EQ(r.status, 0) << seed;
    long lines = 0, spoken = 0, unworded = -1;
    int refused = -1;
    ASSERT_EQ(std::sscanf(lineWith(r, "audio ").c_str(), "audio lines %ld spoken %ld unworded %ld timers_refused %d",
                          &lines, &spoken, &unworded, &refused),
              4)
        << seed;
    EXPECT_GT(lines, 0) << seed;
    EXPECT_EQ(unworded, 0) << seed;
    EXPECT_EQ(refused, 0) << seed;
    // Every cue the commentary raised has words.
    EXPECT_EQ(lineWith(r, "audio unworded_cues"), "audio unworded_cues") << seed;
  }
}

// The game audio mixing a match (matchsim --wav): the mix lasts the
// match's game time, sounds, and is the same bytes on a second run; the log
// then shows the game's answers: the introduction with both team names and
// the crowd ducked while lines play.
TEST(AudioLog, TheMixLastsTheMatchAndIsTheSameTwice)
{
  const std::string w1 = tavotest::temp_root() + "/m1.wav", w2 = tavotest::temp_root() + "/m2.wav";
  const std::string log = tavotest::temp_root() + "/m.log";
  SimRun a = matchsim("--seed 7 --half 2 --wav " + w1 + " --audio-log " + log);
  SimRun b = matchsim("--seed 7 --half 2 --wav " + w2);
  ASSERT_EQ(a.status, 0);
  ASSERT_EQ(b.status, 0);
  const std::string x = readAll(w1), y = readAll(w2);
  ASSERT_GT(x.size(), 44u);
  EXPECT_TRUE(x == y) << "two runs, the same bytes";
  long ticks = 0;
  ASSERT_EQ(std::sscanf(lineWith(a, "ticks ").c_str(), "ticks %ld", &ticks), 1);
  // 22,050 Hz stereo 16-bit: the game time of the ticks run (30 a second),
  // within a hundredth (the timer runs its last idle passes on).
  const double seconds = double(x.size() - 44) / (22050 * 4);
  EXPECT_NEAR(seconds, double(ticks) / 30, double(ticks) / 30 / 100);
  long sum = 0;
  for (size_t i = 44; i + 1 < x.size(); i += 2)
    sum += std::abs(int(int16_t(uint8_t(x[i]) | uint8_t(x[i + 1]) << 8)));
  EXPECT_GT(double(sum) / double((x.size() - 44) / 2), 300.0) << "the match is heard";
  const std::string l = readAll(log);
  EXPECT_NE(l.find(" with team clips "), std::string::npos) << "the introduction names both teams";
  EXPECT_NE(l.find("speech starts: crowd ducked to "), std::string::npos);
  EXPECT_NE(l.find("speech ends: crowd back to 100"), std::string::npos);
  // Every line the commentary queued is taken by its stream player (a
  // refusal depended on how far a background read had come).
  const size_t refused = l.find("stream refused by its player");
  EXPECT_EQ(refused, std::string::npos) << l.substr(refused == std::string::npos ? 0 : refused, 100);
}

// Every name the commentator speaks (the game's commentary queued it) is the
// ball holder's: the log's name lines carry the figure and the tick run, the
// journal the ball's owner of each tick. The name is asked in the tick possession changes hands, so the
// holder is the journal's owner of that tick's frame (or the next: the line
// is written before the tick's count moves on).
TEST(AudioLog, EachNameSpokenIsTheBallHoldersInTheJournal)
{
  const std::string log = tavotest::temp_root() + "/names.log", jpath = tavotest::temp_root() + "/names.jrnl";
  const std::string wav = tavotest::temp_root() + "/names.wav";
  SimRun r = matchsim("--seed 7 --wav " + wav + " --audio-log " + log + " --journal " + jpath);
  ASSERT_EQ(r.status, 0);
  std::remove(wav.c_str());
  Journal j;
  std::string error;
  ASSERT_TRUE(Journal_load(jpath.c_str(), &j, &error)) << error;
  std::vector<int32_t> ownerAt;  // by tick run
  for (const JournalFrame &f : j.frames) {
    if (f.tick >= ownerAt.size())
      ownerAt.resize(f.tick + 1, -2);
    ownerAt[f.tick] = f.owner;
  }
  std::istringstream in(readAll(log));
  std::string l;
  int names = 0, holders = 0;
  std::string firstWrong;
  while (std::getline(in, l)) {
    const size_t at = l.find(" name ");
    const size_t tag = l.rfind(" [fig ");
    if (at == std::string::npos || tag == std::string::npos || l.find("(not queued)") != std::string::npos)
      continue;
    int fig = -1;
    unsigned long long run = 0;
    ASSERT_EQ(std::sscanf(l.c_str() + tag, " [fig %d run %llu]", &fig, &run), 2) << l;
    names++;
    bool held = false;
    for (unsigned long long t = run; t <= run + 1 && t < ownerAt.size(); t++)
      held = held || (fig >= 0 && ownerAt[t] == fig);
    if (held)
      holders++;
    else if (firstWrong.empty())
      firstWrong = l + " (journal owner " + (run < ownerAt.size() ? std::to_string(ownerAt[run]) : "none") + ")";
  }
  const std::string whole = readAll(log);
  const size_t refused = whole.find("stream refused by its player");
  EXPECT_EQ(refused, std::string::npos) << whole.substr(refused == std::string::npos ? 0 : refused, 100);
  std::printf("names spoken %d, the ball holder's %d\n", names, holders);
  EXPECT_GT(names, 20) << "the commentator names players";
  EXPECT_EQ(holders, names) << firstWrong;
}

TEST(AudioLog, TheCrowdFollowsTheScriptedBall)
{
  const std::string path = tavotest::temp_root() + "/ball.log";
  SimRun r = matchsim("--scripted-ball --half 2 --audio-log " + path);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(lineWith(r, "audio crowd_at "), "audio crowd_at centre 25 goal_mouth 100 corner 80");
  // The ball's figure of eight over both halves: the level falls towards
  // the centre's 25 and climbs towards the goal mouths, always within 10..100.
  std::istringstream in(readAll(path));
  std::string l;
  int lo = 1000, hi = -1, levels = 0;
  while (std::getline(in, l)) {
    const size_t at = l.find(" crowd-level ");
    if (at == std::string::npos)
      continue;
    const int v = std::atoi(l.c_str() + at + 13);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    levels++;
  }
  EXPECT_GT(levels, 100);
  EXPECT_GE(lo, 10);
  EXPECT_LE(hi, 100);
  EXPECT_LT(lo, 30);
  EXPECT_GT(hi, 60);
}

TEST(AudioCues, TheReaderRefusesABadLineNamingIt)
{
  struct Case {
    const char *text;
    const char *error;
  };
  const Case cases[] = {
      {"# words\n1277\t0\tToo far.\n", "cues.txt:2: bad cue number \"1277\" (0 to 1276)"},
      {"12a\t0\tHello.\n", "cues.txt:1: bad cue number \"12a\" (0 to 1276)"},
      {"5\t3\tHello.\n", "cues.txt:1: bad kind \"3\" (0, or 5 when both team names follow)"},
      {"5\t0\tOne.\n\n5\t0\tTwo.\n", "cues.txt:3: cue 5 given twice"},
      {"5\t0\ta|b|c|d\n", "cues.txt:1: cue 5 has more than three variants"},
      {"5\t0\ta||c\n", "cues.txt:1: cue 5 has an empty variant"},
      {"5 0 spaces\n", "cues.txt:1: expected number, kind and words separated by tabs"},
  };
  for (const Case &c : cases) {
    AudioCueTable t;
    std::string error;
    EXPECT_FALSE(AudioCues_parse(c.text, "cues.txt", &t, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
  AudioCueTable t;
  std::string error;
  ASSERT_TRUE(AudioCues_parse("7\t5\tWelcome to|Hello and welcome\r\n1276\t0\tLast.\n", "cues.txt", &t, &error));
  EXPECT_EQ(t.cues[7].kind, 5);
  EXPECT_EQ(t.cues[7].variants, (std::vector<std::string>{"Welcome to", "Hello and welcome"}));
  AudioCueTable again;
  ASSERT_TRUE(AudioCues_parse(AudioCues_write(t), "x", &again, &error));
  EXPECT_EQ(again.cues[1276].variants, t.cues[1276].variants);
}

TEST(AudioCues, TheBuiltWordsNameEveryOtherMatchTeam)
{
  const std::string text = readAll(tavotest::build_dir() + "/game/data/cmn/be/cues.txt");
  AudioCueTable t;
  std::string error;
  ASSERT_TRUE(AudioCues_parse(text, "cues.txt", &t, &error)) << error;
  // Slot 16 is England, slot 9 is empty, slot 36 (a second Netherlands) is never found.
  EXPECT_NE(t.cues[16].variants.at(0).find("England"), std::string::npos);
  EXPECT_NE(t.cues[16 + 1220].variants.at(0).find("England"), std::string::npos);
  EXPECT_TRUE(t.cues[9].variants.empty());
  EXPECT_TRUE(t.cues[36 + 970].variants.empty());
  EXPECT_NE(t.cues[25 + 290].variants.at(0).find("the Netherlands"), std::string::npos);
}

} // namespace
