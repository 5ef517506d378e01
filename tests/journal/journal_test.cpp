// The match journal: its bytes read back as written, damaged or foreign
// journals refused with a reason, and a journal written by the simulator
// replayed to the same hash at every tick.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "tools/matchsim/journal.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> encode(const Journal &j)
{
  std::vector<uint8_t> out;
  Journal_encodeHeader(j.header, &out);
  for (size_t i = 0; i < j.frames.size(); i++)
    Journal_encodeFrame(j.frames[i], i ? &j.frames[i - 1] : nullptr, &out);
  Journal_encodeTrailer(uint32_t(j.frames.size()), Journal_checksum(out), &out);
  return out;
}

// Three frames with values at the edges of 32 bits, moving both ways.
Journal sample()
{
  Journal j;
  j.header.dataIdentity = 0xDEADBEEF;
  j.header.seed = 0xFFFFFFFF;
  j.header.halfMinutes = 5;
  j.header.pitchType = 2;
  j.header.kitColour[1][0] = 22;
  for (int i = 0; i < JOURNAL_PLAYERS; i++)
    j.header.shirt[i] = i % 11 + 1;
  for (int n = 0; n < 3; n++) {
    JournalFrame f;
    f.tick = uint32_t(n + 1);
    f.hash = n == 1 ? 0xFFFFFFFFu : 0x12345678u * uint32_t(n);
    f.ballX = n == 2 ? INT32_MIN : INT32_MAX;
    f.ballZ = -1000 * n;
    f.owner = n - 1;
    f.players[21].x = -1824 + n;
    f.players[0].heading = 1023;
    f.path = n == 1 ? std::vector<int32_t>{1, 2, 3, -4, -5, -6} : std::vector<int32_t>{};
    f.events = {51, n, 138};
    j.frames.push_back(f);
  }
  return j;
}

TEST(Journal, ReadsBackWhatWasWritten)
{
  const Journal j = sample();
  const std::vector<uint8_t> bytes = encode(j);
  Journal back;
  std::string error;
  ASSERT_TRUE(Journal_decode(bytes, &back, &error)) << error;
  EXPECT_EQ(back.header.dataIdentity, 0xDEADBEEFu);
  EXPECT_EQ(back.header.seed, 0xFFFFFFFFu);
  EXPECT_EQ(back.header.kitColour[1][0], 22);
  EXPECT_EQ(back.header.shirt[12], 2);
  ASSERT_EQ(back.frames.size(), 3u);
  EXPECT_EQ(back.frames[1].hash, 0xFFFFFFFFu);
  EXPECT_EQ(back.frames[1].ballX, INT32_MAX);
  EXPECT_EQ(back.frames[2].ballX, INT32_MIN);
  EXPECT_EQ(back.frames[2].ballZ, -2000);
  EXPECT_EQ(back.frames[0].owner, -1);
  EXPECT_EQ(back.frames[2].players[21].x, -1822);
  EXPECT_EQ(back.frames[2].players[0].heading, 1023);
  EXPECT_EQ(back.frames[1].path, (std::vector<int32_t>{1, 2, 3, -4, -5, -6}));
  EXPECT_EQ(back.frames[2].events, (std::vector<int32_t>{51, 2, 138}));
  EXPECT_EQ(encode(back), bytes);
}

TEST(Journal, RefusesDamagedCutAndForeignJournals)
{
  const std::vector<uint8_t> good = encode(sample());
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    const char *reason;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, "not a match journal"});
  std::vector<uint8_t> b = good;
  b.at(8) = 3;  // version 3
  cases.push_back({"version", b, "version 3, this program reads version 2"});
  b = good;
  b.at(b.size() - 20) ^= 0x01;  // a frame byte
  cases.push_back({"flipped", b, ""});
  b.assign(good.begin(), good.end() - 12);  // no trailer
  cases.push_back({"untrailed", b, "without its trailer"});
  b = good;
  b.push_back(0);
  cases.push_back({"trailing", b, "bytes after its trailer"});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Journal j;
    std::string error;
    EXPECT_FALSE(Journal_decode(c.bytes, &j, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // Cut at every length: refused, never read past the end (the sanitizer
  // builds watch the reads).
  for (size_t n = 0; n < good.size(); n++) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
    Journal j;
    std::string error;
    EXPECT_FALSE(Journal_decode(cut, &j, &error)) << n;
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  Journal j = sample();
  EXPECT_TRUE(Journal_checkIdentity(j.header, 0xDEADBEEF, &error));
  EXPECT_FALSE(Journal_checkIdentity(j.header, 0x0000BEEF, &error));
  EXPECT_NE(error.find("data build deadbeef, the data here is build 0000beef"), std::string::npos) << error;
}

std::string matchsim() { return tavotest::build_dir() + "/tools/matchsim "; }

TEST(Journal, TheHeaderIsCheckedAndUnderTheChecksum)
{
  // A changed header byte is damage, as a changed frame byte is.
  std::vector<uint8_t> b = encode(sample());
  b.at(16) ^= 0x01;  // the seed
  Journal j;
  std::string error;
  EXPECT_FALSE(Journal_decode(b, &j, &error));
  EXPECT_NE(error.find("checksum does not match"), std::string::npos) << error;
  // Values the simulator's options never allow are refused by name, even
  // under a good checksum.
  struct Case {
    const char *what;
    void (*edit)(JournalHeader &);
    const char *reason;
  };
  const Case cases[] = {
      {"half 0", [](JournalHeader &h) { h.halfMinutes = 0; }, "gives half 0"},
      {"half 121", [](JournalHeader &h) { h.halfMinutes = 121; }, "gives half 121"},
      {"kind", [](JournalHeader &h) { h.matchKind = 0xFFFFFFFFu; }, "gives kind 4294967295"},
      {"home alone", [](JournalHeader &h) { h.home = 1318; }, "home team 1318 and away team 0"},
      {"itself", [](JournalHeader &h) { h.home = h.away = 1318; }, "home team 1318 and away team 1318"},
      {"team id", [](JournalHeader &h) { h.home = 5000, h.away = 1; }, "gives home team 5000"},
      {"options", [](JournalHeader &h) { h.options = 9; }, "gives options 9"},
      {"pitch", [](JournalHeader &h) { h.pitchType = -1; }, "gives pitch type"},
      {"shirt", [](JournalHeader &h) { h.shirt[3] = 1000; }, "gives shirt number 1000"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Journal bad = sample();
    c.edit(bad.header);
    EXPECT_FALSE(Journal_decode(encode(bad), &j, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}


// The simulator's journal replays to the same hash at every tick; a journal
// whose hash at one tick differs, or that names another data build, fails.
TEST(Journal, SimulatorJournalReplaysToTheSameHashes)
{
  const std::string path = tavotest::temp_root() + "/seed11.jnl";
  tavotest::CommandRun w = tavotest::run_command(matchsim() + "--seed 11 --half 1 --journal " + path + " 2>&1");
  ASSERT_EQ(w.code, 0) << w.out;
  Journal j;
  std::string error;
  ASSERT_TRUE(Journal_load(path.c_str(), &j, &error)) << error;
  // Two one-minute halves and their stoppages: a frame a tick.
  ASSERT_GE(j.frames.size(), 3600u);
  EXPECT_EQ(j.header.seed, 11u);
  EXPECT_EQ(j.frames.back().tick, j.frames.size());
  // The players move and so does the ball.
  int moved = 0;
  for (int p = 0; p < 22; p++) {
    bool away = false;
    for (const auto &f : j.frames)
      away = away || f.players[p].x != j.frames[0].players[p].x;
    moved += away;
  }
  EXPECT_GT(moved, 10);
  int ballMoves = 0;
  for (size_t i = 1; i < j.frames.size(); i++)
    ballMoves += j.frames[i].ballX != j.frames[i - 1].ballX || j.frames[i].ballZ != j.frames[i - 1].ballZ;
  EXPECT_GT(ballMoves, 100);

  tavotest::CommandRun r = tavotest::run_command(matchsim() + "--replay " + path + " 2>&1");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("replay matches " + std::to_string(j.frames.size()) + " ticks"), std::string::npos) << r.out;

  Journal tampered = j;
  tampered.frames[1234].hash ^= 1;
  const std::string bad = tavotest::temp_root() + "/tampered.jnl";
  tavotest::write_file(bad, encode(tampered));
  r = tavotest::run_command(matchsim() + "--replay " + bad + " 2>&1");
  EXPECT_EQ(r.code, 3) << r.out;
  EXPECT_NE(r.out.find("replay differs at tick " + std::to_string(tampered.frames[1234].tick)), std::string::npos)
      << r.out;

  // A journal that cannot be written is refused before the match.
  r = tavotest::run_command(matchsim() + "--seed 11 --journal " + tavotest::temp_root() + "/no/such/folder/j 2>&1");
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find("cannot write the journal"), std::string::npos) << r.out;

  Journal foreign = j;
  foreign.header.dataIdentity ^= 0x10;
  tavotest::write_file(bad, encode(foreign));
  r = tavotest::run_command(matchsim() + "--replay " + bad + " 2>&1");
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find("rebuild the journal"), std::string::npos) << r.out;
}

// The match runs the same ticks however they fall into rendered frames: one
// seed with goal replays and every scene (the walk-out, a goal and its replay,
// the half-time menu) gives the same journal at 1 and at 15 ticks a frame.
TEST(Journal, TheSameTicksRunAtEveryFrameRate)
{
  Journal j[2];
  const int perFrame[2] = {1, 15};
  for (int i = 0; i < 2; i++) {
    const std::string path = tavotest::temp_root() + "/rate" + std::to_string(perFrame[i]) + ".jnl";
    tavotest::CommandRun w = tavotest::run_command(matchsim() + "--seed 13 --half 5 --switches 0x31 --ticks-per-frame " +
                                                   std::to_string(perFrame[i]) + " --journal " + path + " 2>&1");
    ASSERT_EQ(w.code, 0) << w.out;
    std::string error;
    ASSERT_TRUE(Journal_load(path.c_str(), &j[i], &error)) << error;
  }
  // The run shows what a frame could move: scenes (42), a replay at black
  // (120) and the second half after the menu.
  auto seen = [&](int code) {
    for (const auto &f : j[0].frames)
      for (int32_t e : f.events)
        if (e == code)
          return true;
    return false;
  };
  EXPECT_TRUE(seen(42));
  EXPECT_TRUE(seen(120));
  EXPECT_EQ(j[0].frames.back().period, 1);
  const size_t n = std::min(j[0].frames.size(), j[1].frames.size());
  size_t differ = 0;
  while (differ < n && j[0].frames[differ].hash == j[1].frames[differ].hash &&
         j[0].frames[differ].events == j[1].frames[differ].events)
    differ++;
  ASSERT_EQ(differ, j[0].frames.size()) << "the journals part at tick " << differ + 1;
  EXPECT_EQ(encode(j[0]), encode(j[1]));
}

// The journal file is made only once the command line is known good, under a
// temporary name until it is whole: a refused or interrupted run leaves the
// file that was there, and no run replays and overwrites the same journal.
TEST(Journal, RefusedAndInterruptedRunsLeaveTheFileAsItWas)
{
  const std::string dir = tavotest::temp_root() + "/keep";
  const std::string keep = dir + "/keep.jnl";
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  tavotest::write_file(keep, old);
  const auto files = [&] { return tavotest::run_command("ls -A " + dir).lines(); };
  struct Case {
    const char *args;
    const char *reason;
  };
  const Case cases[] = {
      {"--journal KEEP --kind 9", "--kind 9: bad argument, expected 0..6"},
      {"--journal KEEP --replay KEEP", ""},
      {"--seeds 1-2 --journal KEEP", "--journal does not go with --seeds"},
      {"--seeds 1-2 --replay KEEP", "--replay does not go with --seeds"},
      {"--seed 2 --journal", "--journal: bad argument, or its value is missing"},
  };
  for (const Case &c : cases) {
    std::string args = c.args;
    for (size_t at; (at = args.find("KEEP")) != std::string::npos;)
      args.replace(at, 4, keep);
    SCOPED_TRACE(args);
    tavotest::CommandRun r = tavotest::run_command(matchsim() + args + " 2>&1");
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
    EXPECT_EQ(tavotest::read_file(keep), old);
    EXPECT_EQ(files(), std::vector<std::string>{"keep.jnl"});
  }
  tavotest::CommandRun same = tavotest::run_command(matchsim() + "--seed 2 --journal " + keep + " --replay " +
                                                    dir + "/../keep/keep.jnl 2>&1");
  EXPECT_EQ(same.code, 2) << same.out;
  EXPECT_NE(same.out.find("is the journal --replay reads"), std::string::npos) << same.out;
  // A folder is refused by name.
  tavotest::CommandRun folder = tavotest::run_command(matchsim() + "--seed 2 --journal " + dir + " 2>&1");
  EXPECT_EQ(folder.code, 2) << folder.out;
  EXPECT_NE(folder.out.find("the journal " + dir + " is a folder"), std::string::npos) << folder.out;
  // SIGTERM mid-match: the run ends through its report with exit 5, and
  // neither the journal nor its temporary is left.
  tavotest::CommandRun term = tavotest::run_command(
      "(" + matchsim() + "--seed 2 --half 30 --journal " + keep + " > " + dir + "/../term.out 2>&1 & pid=$!; " +
      "sleep 1; kill -TERM $pid; wait $pid; echo rc=$?; cat " + dir + "/../term.out)");
  EXPECT_NE(term.out.find("rc=5"), std::string::npos) << term.out;
  EXPECT_NE(term.out.find("result interrupted by a signal exit 5"), std::string::npos) << term.out;
  EXPECT_EQ(tavotest::read_file(keep), old);
  EXPECT_EQ(files(), std::vector<std::string>{"keep.jnl"});
}

} // namespace
