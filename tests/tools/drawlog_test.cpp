// ctest-cost: 60
// matchsim --draw-log: the overlay panels and boxes of a short match with two
// goals and their replays, read back from the draw list of every frame; the
// match itself is the same with and without the log.
#include "tests/support/matchsim_run.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <regex>
#include <string>
#include <utility>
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
  const std::string match = "--seed 2 --half 5 --switches 0x10";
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
  ASSERT_EQ(tavotest::matchsim("--seed 2 --half 5 --switches 0x10 --language 2 --draw-log " + log).status, 0);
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

std::string repoFile(const std::string &relative)
{
  std::string here = __FILE__;
  return here.substr(0, here.rfind("/tests/")) + "/" + relative;
}

void writeFile(const std::string &path, const std::string &text)
{
  std::ofstream(path) << text;
}

// The first and last game tick of each run of frames with the panel open.
std::vector<std::pair<long, long>> openSpans(const std::string &path, const std::string &panel)
{
  std::vector<std::pair<long, long>> spans;
  std::ifstream in(path);
  const std::regex head(R"(frame \d+ tick (\d+) clock \d\d:\d\d( same| box \S+ panels (\S+)))");
  std::string l;
  bool open = false;
  while (std::getline(in, l)) {
    std::smatch m;
    if (!std::regex_match(l, m, head))
      continue;
    const long tick = std::stol(m[1]);
    if (m[2] != " same")
      open = has(m[3], panel);
    if (open && (spans.empty() || spans.back().second >= 0))
      spans.push_back({tick, -1});
    else if (!open && !spans.empty() && spans.back().second < 0)
      spans.back().second = tick;
  }
  if (!spans.empty() && spans.back().second < 0)
    spans.back().second = 1L << 40;
  return spans;
}

// A demonstration keeps its sign up the whole match; during its replays only
// the replay sign and the demonstration sign are on screen.
TEST(DrawLog, TheDemonstrationSignStaysThroughReplays)
{
  const std::string log = tavotest::temp_root() + "/drawlog_demo.txt";
  ASSERT_EQ(tavotest::matchsim("--seed 11 --half 45 --kind 2 --switches 0x10 --draw-log " + log).status, 0);
  const std::vector<Frame> frames = readLog(log);
  ASSERT_GT(frames.size(), 100u);
  int replays = 0;
  for (const Frame &f : frames) {
    SCOPED_TRACE(f.clock + " " + f.panels);
    EXPECT_TRUE(has(f.panels, "OL04"));
    EXPECT_FALSE(has(f.panels, "OL00"));
    if (!has(f.panels, "OL03"))
      continue;
    replays++;
    EXPECT_EQ(f.panels, "OL03,OL04");
    for (const std::string &l : f.lines) {
      const bool sign = has(l, "PNLS.FSH:rply") || has(l, "\"Replay\"") || has(l, "PNLS.FSH:demo") ||
                        has(l, "\"Demonstration\"");
      EXPECT_TRUE(sign || !visible(l)) << l;
    }
  }
  EXPECT_GT(replays, 0);
  std::remove(log.c_str());
}

// The human's tactics key: in open play it cycles the team's tactic preset
// and the team's panel names the new one for a while (the tactic change
// timer), then closes; at a throw-in of his team it chooses a set-play
// variant, which blinks while chosen and shows steadily once it runs. Team
// 1 has no human: its panel never opens.
TEST(DrawLog, TheHumansTacticAndSetPlayPanels)
{
  const std::string log = tavotest::temp_root() + "/drawlog_tactic.txt";
  const std::string script = tavotest::temp_root() + "/drawlog_tactic_input.txt";
  // Button 9 is the tactics key (bit 8 of the script's buttons).
  writeFile(script, "idle 30\nwait 0 20000\nhold 0 256 2\nidle 10\n");
  ASSERT_EQ(tavotest::matchsim("--seed 7 --half 5 --input " + script + " --draw-log " + log).status, 0);
  const std::vector<std::pair<long, long>> spans = openSpans(log, "OL06");
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_GT(spans[0].second - spans[0].first, 30);
  EXPECT_LT(spans[0].second - spans[0].first, 200);
  EXPECT_TRUE(openSpans(log, "OL07").empty());
  bool named = false, tactic = false;
  for (const Frame &f : readLog(log))
    for (const std::string &l : f.lines) {
      named = named || (has(l, "\"England\"") && has(f.panels, "OL06"));
      tactic = tactic || (has(l, "\"Tactic 2\"") && visible(l));
    }
  EXPECT_TRUE(named);
  EXPECT_TRUE(tactic);

  // The scripted human of matchsim with the key pressed at his throw-in.
  std::stringstream human;
  human << std::ifstream(repoFile("tools/matchsim/human_input.txt")).rdbuf();
  std::string text = human.str();
  const size_t at = text.find("wait 6 ");
  ASSERT_NE(at, std::string::npos);
  text.insert(text.find('\n', at) + 1, "hold 0 256 2\nidle 20\n");
  writeFile(script, text);
  ASSERT_EQ(tavotest::matchsim("--seed 11 --half 10 --input " + script + " --draw-log " + log).status, 0);
  // Blinking while chosen (shown and hidden in turn), then shown steadily
  // while it runs, longer than any blink.
  std::vector<bool> shown;
  for (const Frame &f : readLog(log))
    for (const std::string &l : f.lines)
      if (has(l, "\"Set play 1\""))
        shown.push_back(visible(l));
  size_t lastHidden = 0, hidden = 0;
  for (size_t i = 0; i < shown.size(); i++)
    if (!shown[i]) {
      hidden++;
      lastHidden = i;
    }
  EXPECT_GT(hidden, 1u);
  EXPECT_GT(shown.size() - lastHidden, 10u);
  EXPECT_EQ(openSpans(log, "OL06").size(), 1u);
  EXPECT_TRUE(openSpans(log, "OL07").empty());
  std::remove(log.c_str());
  std::remove(script.c_str());
}

// The boxes shown in turn: each box's name and its texts (the box's part of
// the draw list comes before the panels'), a new entry when either changes.
struct Shown {
  std::string box, clock;
  std::vector<std::string> texts;
  bool hasText(const std::string &t) const
  {
    for (const std::string &x : texts)
      if (x == t)
        return true;
    return false;
  }
};

std::vector<Shown> boxesShown(const std::string &path)
{
  std::vector<Shown> shown;
  const std::regex text(R"re("([^"]*)" font)re");
  bool open = false;
  for (const Frame &f : readLog(path)) {
    if (f.box == "none") {
      open = false;
      continue;
    }
    Shown s{f.box, f.clock, {}};
    for (const std::string &l : f.lines) {
      if (has(l, "PNLS.FSH:strp") || has(l, "PNLS.FSH:name") || has(l, "PNLS.FSH:rply") || has(l, "PNLS.FSH:tact"))
        break;
      std::smatch m;
      if (std::regex_search(l, m, text) && m[1] != "")
        s.texts.push_back(m[1]);
    }
    if (!open || shown.back().box != s.box || shown.back().texts != s.texts)
      shown.push_back(s);
    open = true;
  }
  return shown;
}

// The captions of a match with its presentation on (cut-scenes and the
// line-up): the line-ups at the first kick-off, then the teams and the
// kick-off; each goal with its scorer, then the score with the minute at the
// next kick-off; at full time both clean sheets' or the winner's, the player
// of the match and the final score, last.
TEST(DrawLog, TheCaptionsOfAMatchInOrder)
{
  const std::string log = tavotest::temp_root() + "/drawlog_captions.txt";
  ASSERT_EQ(tavotest::matchsim("--seed 5 --half 5 --switches 0x30 --draw-log " + log).status, 0);
  const std::vector<Shown> shown = boxesShown(log);
  ASSERT_GE(shown.size(), 8u);
  EXPECT_EQ(shown[0].box, "pp07");
  EXPECT_TRUE(shown[0].hasText("England") && shown[0].hasText("France") && shown[0].hasText("M. Fenford") &&
              shown[0].hasText("A. Lamault"));
  EXPECT_EQ(shown[1].box, "pp05");
  EXPECT_TRUE(shown[1].hasText("England  v  France"));
  EXPECT_TRUE(shown[1].hasText("12:00 Kick-off, Selwick"));
  // Each goal, then the score at the next kick-off.
  const std::vector<std::pair<std::string, std::string>> goals = {{"G. Langhurst", "England  1 - 0  France"}};
  size_t at = 2;
  for (const auto &[scorer, score] : goals) {
    while (at < shown.size() && !shown[at].hasText("Goal!"))
      at++;
    ASSERT_LT(at + 1, shown.size()) << scorer;
    EXPECT_EQ(shown[at].box, "pp00");
    EXPECT_TRUE(shown[at].hasText(scorer));
    const Shown &next = shown[at + 1];
    EXPECT_EQ(next.box, "pp05");
    EXPECT_TRUE(next.hasText(score)) << score;
    EXPECT_TRUE(next.hasText(std::to_string(std::stoi(next.clock)) + " min, Selwick")) << next.clock;
    at++;
  }
  // Full time: the home goalkeeper's clean sheet, the player of the match,
  // then the final score.
  const size_t n = shown.size();
  EXPECT_TRUE(shown[n - 3].hasText("Clean sheet") && shown[n - 3].hasText("M. Fenford"));
  EXPECT_TRUE(shown[n - 2].hasText("Player of the match"));
  EXPECT_TRUE(shown[n - 1].hasText("England  1 - 0  France") && shown[n - 1].hasText("Full time Selwick"));
  std::remove(log.c_str());

  // A goalless draw ends with both goalkeepers' clean sheets, then the player
  // of the match and the score.
  ASSERT_EQ(tavotest::matchsim("--seed 3 --half 10 --switches 0x30 --draw-log " + log).status, 0);
  const std::vector<Shown> draw = boxesShown(log);
  ASSERT_GE(draw.size(), 4u);
  const size_t d = draw.size();
  EXPECT_TRUE(draw[d - 4].hasText("Clean sheet") && draw[d - 4].hasText("M. Fenford"));
  EXPECT_TRUE(draw[d - 3].hasText("Clean sheet") && draw[d - 3].hasText("A. Lamault"));
  EXPECT_TRUE(draw[d - 2].hasText("Player of the match"));
  EXPECT_TRUE(draw[d - 1].hasText("England  0 - 0  France") && draw[d - 1].hasText("Full time Selwick"));
  std::remove(log.c_str());
}

// kqtool's blind matches of a campaign with the draw log: each match's log
// follows the one before; in a qualifying group the other match's goal
// comes as its own box, with that match's teams, score, minute and city.
TEST(DrawLog, ACampaignsMatchesShowTheOtherMatchesGoals)
{
  const std::string root = tavotest::temp_root() + "/drawlog_campaign";
  const std::string log = root + "/log.txt";
  std::remove(log.c_str());
  ASSERT_EQ(tavotest::run_command("mkdir -p " + root).code, 0);
  const tavotest::CommandRun run = tavotest::run_command(
      "XDG_DATA_HOME=" + root + " " + tavotest::build_dir() + "/tools/kqtool --db " + tavotest::build_dir() +
      "/game/data/cmn/fe campaign --mode 5 --team 1318 --play 1 --save-slot 19 --stop-after 3 --draw-log " + log +
      " 2>/dev/null");
  ASSERT_EQ(run.code, 0);
  std::ifstream in(log);
  std::string l;
  int matches = 0;
  while (std::getline(in, l))
    matches += l.rfind("match ", 0) == 0;
  EXPECT_EQ(matches, 3);
  const std::regex score(R"re((\S+)  (\d) - (\d)  (\S+))re");
  int other = 0;
  for (const Shown &b : boxesShown(log)) {
    for (const std::string &t : b.texts)
      EXPECT_FALSE(has(t, "NOSTRING")) << t;
    if (b.box != "pp05" || b.texts.size() < 4 || has(b.texts[2], "England"))
      continue;
    // The other match: "Bulgaria  1 - 0  Sweden", then its minute and city.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(b.texts[2], m, score)) << b.texts[2];
    EXPECT_EQ(b.texts[3], "44 min, Norbridge");
    EXPECT_EQ(b.clock, "44:09");
    other++;
  }
  EXPECT_EQ(other, 1);
  std::remove(log.c_str());
}

} // namespace
