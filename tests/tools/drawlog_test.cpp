// ctest-cost: 60
// matchsim --draw-log: the overlay panels and boxes of a short match with two
// goals and their replays, read back from the draw list of every frame; the
// match itself is the same with and without the log.
#include "tests/support/matchsim_run.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

// One frame of the log: its header's fields and its draw list ("same" frames
// repeat the one before).
struct Frame {
  std::string clock, box, panels;
  std::vector<std::string> lines;
};

std::vector<Frame> readLog(const std::string &path)
{
  std::vector<Frame> frames;
  std::ifstream in(path);
  const std::regex head(R"(frame \d+ tick \d+ clock (\d\d:\d\d)( same| box (\S+) panels (\S+)))");
  std::string l;
  while (std::getline(in, l)) {
    std::smatch m;
    if (std::regex_match(l, m, head)) {
      Frame f = m[2] == " same" && !frames.empty() ? frames.back() : Frame{};
      f.clock = m[1];
      if (m[2] != " same") {
        f.box = m[3];
        f.panels = m[4];
      }
      frames.push_back(f);
    } else if (l.rfind("  ", 0) == 0 && !frames.empty()) {
      frames.back().lines.push_back(l.substr(2));
    }
  }
  return frames;
}

bool has(const std::string &s, const std::string &part) { return s.find(part) != std::string::npos; }
bool visible(const std::string &line) { return !has(line, " alpha 0 "); }

std::vector<std::string> hashes(const tavotest::SimRun &r)
{
  std::vector<std::string> kept;
  for (const std::string &l : r.lines)
    if (has(l, "hash"))
      kept.push_back(l);
  return kept;
}

TEST(DrawLog, PanelsOfAShortMatchWithGoalsAndReplays)
{
  const std::string log = tavotest::temp_root() + "/drawlog_en.txt";
  const std::string match = "--seed 7 --half 5 --switches 0x10";
  const tavotest::SimRun plain = tavotest::matchsim(match);
  const tavotest::SimRun logged = tavotest::matchsim(match + " --draw-log " + log);
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(logged.status, 0);
  ASSERT_FALSE(hashes(plain).empty());
  EXPECT_EQ(hashes(logged), hashes(plain));

  const std::vector<Frame> frames = readLog(log);
  ASSERT_GT(frames.size(), 1000u);
  bool score = false, minute = false, player = false, replay = false, added = false;
  const std::regex shortMinute(R"re(text at .* "( \d\d)" font 1)re");
  const std::regex name(R"re(text at .* "[A-Z]\. [A-Z][a-z]+" font 1)re");
  for (const Frame &f : frames) {
    SCOPED_TRACE(f.clock + " " + f.panels);
    for (size_t i = 0; i < f.lines.size(); i++) {
      const std::string &l = f.lines[i];
      score = score || has(l, "\"England  1 - 0  France\"");
      minute = minute || std::regex_match(l, shortMinute);
      // The added-time group shows only at the periods' ends.
      if (has(l, "PNLS.FSH:addt") && visible(l)) {
        EXPECT_TRUE(f.clock == "45:00" || f.clock == "90:00");
        added = true;
      }
      // The player panel: the shirt badge, its number, the flag, the name.
      if (has(l, "PNLS.FSH:shrt") && visible(l) && i + 3 < f.lines.size()) {
        EXPECT_TRUE(std::regex_search(f.lines[i + 1], std::regex(R"re("\d{1,2}" font 1)re"))) << f.lines[i + 1];
        EXPECT_TRUE(has(f.lines[i + 2], "sflg:fl")) << f.lines[i + 2];
        player = player || std::regex_match(f.lines[i + 3], name);
      }
    }
    // During a replay only its sign: no score strip, nothing else visible.
    if (has(f.panels, "OL03")) {
      replay = true;
      EXPECT_FALSE(has(f.panels, "OL00"));
      for (const std::string &l : f.lines) {
        const bool sign = has(l, "PNLS.FSH:rply") || has(l, "\"Replay\"");
        EXPECT_TRUE(sign || !visible(l)) << l;
      }
    }
  }
  EXPECT_TRUE(score);
  EXPECT_TRUE(minute);
  EXPECT_TRUE(player);
  EXPECT_TRUE(replay);
  EXPECT_TRUE(added);
  std::remove(log.c_str());
}

// In another language the score strip takes the teams' short names and the
// texts are that language's.
TEST(DrawLog, ShortNamesAndTextsInFrench)
{
  const std::string log = tavotest::temp_root() + "/drawlog_fr.txt";
  ASSERT_EQ(tavotest::matchsim("--seed 7 --half 5 --switches 0x10 --language 2 --draw-log " + log).status, 0);
  bool shortNames = false, period = false, replay = false;
  for (const Frame &f : readLog(log))
    for (const std::string &l : f.lines) {
      shortNames = shortNames || has(l, "\"ENG  1 - 0  FRA\"");
      period = period || has(l, "\"1re\"");
      replay = replay || has(l, "\"Ralenti\"");
      EXPECT_FALSE(has(l, "NOSTRING")) << l;
    }
  EXPECT_TRUE(shortNames);
  EXPECT_TRUE(period);
  EXPECT_TRUE(replay);
  std::remove(log.c_str());
  EXPECT_EQ(tavotest::matchsim("--seed 7 --half 1 --language 1 --draw-log " + log).status, 2);
}

} // namespace
