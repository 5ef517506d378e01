// The batch mode of the match simulator: one full match per seed of a
// range, each played twice in its own process (the session's state is
// per process), once on the fast path and once on the threaded manual-tick
// path, side by side, with a line per match and the totals. Several seeds
// are played at once (--jobs, half the machine's cores by default); lines still
// come in seed order. A match that
// does not end normally, a seed whose two runs differ, or a health counter
// above 0 fails the batch.
#include "tools/matchsim/seeds.h"

#include "tools/matchsim/camerarun.h"

#include <sys/stat.h>

#include "tools/matchsim/bands.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

enum { BATCH_DONE = 0, BATCH_FAILED = 3, BATCH_USAGE = 2, BATCH_INTERRUPTED = 5 };

// The children in flight, for the signal handler: SIGTERM or SIGINT to the
// batch is passed on to every child match, and the batch waits for them.
constexpr int kMaxChildren = 160;
volatile sig_atomic_t batchSignal = 0;
pid_t livePids[kMaxChildren] = {};

void onBatchSignal(int sig)
{
  batchSignal = sig;
  for (pid_t p : livePids)
    if (p > 0)
      kill(p, sig);
}

void noteChild(pid_t pid, bool live)
{
  for (pid_t &p : livePids)
    if (live ? p == 0 : p == pid) {
      p = live ? pid : 0;
      return;
    }
}
constexpr uint64_t kMaxSeeds = 1000;
constexpr int kBatchHalfMinutes = 45;

// "A-B" with A <= B, both within 32 bits, at most kMaxSeeds seeds.
bool parseRange(const char *text, uint32_t *first, uint32_t *last)
{
  if (!text || !*text)
    return false;
  char *end = nullptr;
  errno = 0;
  if (*text < '0' || *text > '9')
    return false;
  const unsigned long long a = std::strtoull(text, &end, 10);
  if (errno || *end != '-' || end[1] < '0' || end[1] > '9')
    return false;
  const char *second = end + 1;
  const unsigned long long b = std::strtoull(second, &end, 10);
  if (errno || *end != '\0' || a > 0xFFFFFFFFull || b > 0xFFFFFFFFull || a > b || b - a >= kMaxSeeds)
    return false;
  *first = uint32_t(a);
  *last = uint32_t(b);
  return true;
}

struct RunResult {
  int status = -1;
  std::string hash, result;
  uint64_t ticks = 0;
  int refused = 0, deferred = 0, nesting = 0;
  int falls[2] = {0, 0};
  // The "football NAME ..." lines: the numbers after the name.
  std::map<std::string, std::vector<double>> football;
  // The "health NAME VALUE" lines.
  std::vector<std::pair<std::string, long>> health;
  // The duels: tackles, fouls, cards, restarts from fouls, injuries and
  // entries into shielding or pressing.
  int tackles = 0, won = 0, fouls = 0, cards = 0, penalties = 0, freeKicks = 0, injuries = 0, serious = 0;
  int shieldPress = 0;
  int turnovers = 0;
};

// A duel or play line of one match's report: tackles, fouls and cards,
// injuries, shielding or pressing, and the changes of possession.
void readDuelLine(const std::string &line, RunResult *r)
{
  std::sscanf(line.c_str(), "tackles total %d won %d", &r->tackles, &r->won);
  std::sscanf(line.c_str(), "fouls %d judged %*d cards %d penalties %d free_kicks %d", &r->fouls, &r->cards,
              &r->penalties, &r->freeKicks);
  std::sscanf(line.c_str(), "injuries %d serious %d", &r->injuries, &r->serious);
  std::sscanf(line.c_str(), "shield_press entered %d", &r->shieldPress);
  std::sscanf(line.c_str(), "play turnovers %d", &r->turnovers);
}

// The duel figures of the batch against their bands per match: tackles
// 10-60 with 30-70 % won, fouls 3-25, at most one penalty a match on
// average; a computer match never shields or presses.
struct DuelTotals {
  uint64_t matches = 0, tackles = 0, won = 0, fouls = 0, cards = 0, penalties = 0, freeKicks = 0, injuries = 0,
           serious = 0, shieldPress = 0;
  int tacklesInBand = 0, foulsInBand = 0;
  void add(const RunResult &r)
  {
    matches++;
    tackles += uint64_t(r.tackles);
    won += uint64_t(r.won);
    fouls += uint64_t(r.fouls);
    cards += uint64_t(r.cards);
    penalties += uint64_t(r.penalties);
    freeKicks += uint64_t(r.freeKicks);
    injuries += uint64_t(r.injuries);
    serious += uint64_t(r.serious);
    shieldPress += uint64_t(r.shieldPress);
    tacklesInBand += r.tackles >= 10 && r.tackles <= 60;
    foulsInBand += r.fouls >= 3 && r.fouls <= 25;
  }
  void print() const
  {
    const double n = matches ? double(matches) : 1.0;
    std::printf("batch duels tackles %.2f a match (band 10-60: %d of %" PRIu64 ") won %.1f%% (band 30-70)\n",
                double(tackles) / n, tacklesInBand, matches, tackles ? 100.0 * double(won) / double(tackles) : 0.0);
    std::printf("batch duels fouls %.2f a match (band 3-25: %d of %" PRIu64 ") penalties %.2f (band at most 1) "
                "cards %.2f free_kicks %.2f injuries %.2f serious %.2f\n",
                double(fouls) / n, foulsInBand, matches, double(penalties) / n, double(cards) / n,
                double(freeKicks) / n, double(injuries) / n, double(serious) / n);
    std::printf("batch duels shield_press entered %" PRIu64 " (computer matches: 0)\n", shieldPress);
  }
};

// The shape of the batch's play: the share of open-play ticks with the ball
// in each third and each penalty area, entries into the marking state, the
// mean distance from an attacker to his nearest defender, own goals.
struct ShapeTotals {
  double thirds[3] = {}, areas[2] = {}, marking = 0, distance = 0, samples = 0, ownGoals = 0, links = 0,
         markedDistance = 0, markedSamples = 0, saves = 0, markingSteps = 0;
  uint64_t matches = 0;
  void add(const std::map<std::string, std::vector<double>> &f)
  {
    auto value = [&](const char *name, size_t i) {
      auto it = f.find(name);
      return it != f.end() && i < it->second.size() ? it->second[i] : 0.0;
    };
    matches++;
    for (size_t i = 0; i < 3; i++)
      thirds[i] += value("ball_thirds", i);
    for (size_t i = 0; i < 2; i++)
      areas[i] += value("ball_areas", i);
    marking += value("marking_entries", 0);
    markingSteps += value("marking_steps", 0);
    distance += value("nearest_defender", 0);
    samples += value("nearest_defender", 1);
    ownGoals += value("own_goals", 0);
    saves += value("saves", 0) + value("saves", 1);
    links += value("marking_links", 0);
    markedDistance += value("marking_links", 1);
    markedSamples += value("marking_links", 2);
  }
  void print() const
  {
    const double open = thirds[0] + thirds[1] + thirds[2], n = matches ? double(matches) : 1.0;
    const auto share = [&](double x) { return open > 0 ? 100.0 * x / open : 0.0; };
    std::printf("batch shape ball thirds %.1f%% %.1f%% %.1f%% areas %.1f%% %.1f%% of open play; marking entries "
                "%.2f a match; nearest defender %.0f; own goals %.2f a match\n",
                share(thirds[0]), share(thirds[1]), share(thirds[2]), share(areas[0]), share(areas[1]),
                marking / n, samples > 0 ? distance / samples : 0.0, ownGoals / n);
    std::printf("batch shape keepers' saves %.2f a match\n", saves / n);
    // Attackers per tick are samples / matches / open ticks; the link share
    // is of the attackers sampled.
    std::printf("batch shape marked attackers %.1f%% of those sampled, marker distance %.0f; marking step entries "
                "%.1f a match\n",
                samples > 0 ? 100.0 * links / samples : 0.0, markedSamples > 0 ? markedDistance / markedSamples : 0.0,
                markingSteps / n);
  }
};

// The numbers of a report line after its first two words.
std::vector<double> numbersOf(const std::string &line)
{
  std::vector<double> v;
  size_t at = line.find(' ', line.find(' ') + 1);
  while (at != std::string::npos && at < line.size()) {
    const char *p = line.c_str() + at;
    char *end = nullptr;
    const double x = std::strtod(p, &end);
    if (end != p)
      v.push_back(x);
    at = line.find(' ', at + 1);
  }
  return v;
}

// A match's figures, each beside its band.
struct Figures {
  double goals = 0, shots = 0, onTarget = 0, passes = 0, completion = 0, possession = 0, fouls = 0;
  double penalties = 0, throwIns = 0, corners = 0, goalKicks = 0, offsides = 0, deadBall = 0;
  bool haveShots = false, havePasses = false, havePossession = false;
  // Per team, for the batch's comparisons of the two sides.
  double teamGoals[2] = {0, 0}, teamShots[2] = {0, 0};
  double turnovers = 0;
};

double sum2(const RunResult &r, const char *name)
{
  auto it = r.football.find(name);
  if (it == r.football.end() || it->second.empty())
    return 0;
  double s = 0;
  for (size_t i = 0; i < it->second.size() && i < 2; i++)
    s += it->second[i];
  return s;
}

double at(const RunResult &r, const char *name, size_t i)
{
  auto it = r.football.find(name);
  return it != r.football.end() && i < it->second.size() ? it->second[i] : 0;
}

Figures figuresOf(const RunResult &r)
{
  Figures f;
  f.goals = sum2(r, "goals");
  f.shots = sum2(r, "shots");
  f.haveShots = f.shots > 0;
  f.onTarget = f.haveShots ? 100.0 * sum2(r, "on_target") / f.shots : 0;
  f.passes = sum2(r, "passes");
  f.havePasses = f.passes > 0;
  f.completion = f.havePasses ? 100.0 * sum2(r, "completed") / f.passes : 0;
  const double owned = sum2(r, "possession");
  f.havePossession = owned > 0;
  f.possession = f.havePossession ? 100.0 * at(r, "possession", 0) / owned : 0;
  f.fouls = sum2(r, "fouls");
  // "awarded A taken T": the numbers are A and T.
  f.penalties = at(r, "penalties", 0);
  f.throwIns = at(r, "throw_ins", 0);
  f.corners = sum2(r, "corners");
  f.goalKicks = at(r, "goal_kicks", 0);
  f.offsides = sum2(r, "offsides");
  const double ticks = at(r, "dead_ticks", 1);
  f.deadBall = ticks > 0 ? 100.0 * at(r, "dead_ticks", 0) / ticks : 0;
  for (size_t t = 0; t < 2; t++) {
    f.teamGoals[t] = at(r, "goals", t);
    f.teamShots[t] = at(r, "shots", t);
  }
  f.turnovers = r.turnovers;
  return f;
}

// "name value [low-high] judgement" for a match figure.
std::string besideBand(const char *name, double value, bool percent, BandScope scope = BAND_MATCH)
{
  char text[160];
  const Band *b = Bands_find(name, scope);
  if (!b) {
    std::snprintf(text, sizeof text, "%s %.*f%s", name, percent || scope != BAND_MATCH ? 1 : 0, value,
                  percent ? "%" : "");
    return text;
  }
  std::snprintf(text, sizeof text, "%s %.*f%s [%g-%g] %s", name, percent || scope != BAND_MATCH ? 1 : 0, value,
                percent ? "%" : "", b->low, b->high, Bands_judge(*b, value));
  return text;
}

void printFigures(uint64_t seed, const Figures &f)
{
  std::string line = "seed " + std::to_string(seed) + " football";
  auto add = [&](const std::string &part) { line += "  " + part; };
  add(besideBand("goals", f.goals, false));
  add(besideBand("shots", f.shots, false));
  add(f.haveShots ? besideBand("on_target", f.onTarget, true) : "on_target -");
  add(besideBand("passes", f.passes, false));
  add(f.havePasses ? besideBand("completion", f.completion, true) : "completion -");
  add(f.havePossession ? besideBand("possession", f.possession, true) : "possession -");
  add(besideBand("fouls", f.fouls, false));
  add(besideBand("throw_ins", f.throwIns, false));
  add(besideBand("corners", f.corners, false));
  add(besideBand("goal_kicks", f.goalKicks, false));
  add(besideBand("offsides", f.offsides, false));
  add(besideBand("dead_ball", f.deadBall, true));
  std::printf("%s\n", line.c_str());
}

// The batch's means beside the bands of each match and of the means (and,
// for the standard batch, its guards), the share of goalless matches and the
// order of the restarts.
void printAggregate(const std::vector<Figures> &all, bool guarded)
{
  if (all.empty())
    return;
  const double n = double(all.size());
  Figures m;
  int goalless = 0, shotMatches = 0, passMatches = 0, possessionMatches = 0;
  for (const Figures &f : all) {
    m.goals += f.goals;
    m.shots += f.shots;
    m.passes += f.passes;
    m.fouls += f.fouls;
    m.penalties += f.penalties;
    m.throwIns += f.throwIns;
    m.corners += f.corners;
    m.goalKicks += f.goalKicks;
    m.offsides += f.offsides;
    m.deadBall += f.deadBall;
    goalless += f.goals == 0;
    if (f.haveShots) {
      m.onTarget += f.onTarget;
      shotMatches++;
    }
    if (f.havePasses) {
      m.completion += f.completion;
      passMatches++;
    }
    if (f.havePossession) {
      m.possession += f.possession;
      possessionMatches++;
    }
  }
  struct Line {
    const char *name;
    double total;
    double count;
    bool percent;
  } lines[] = {
      {"goals", m.goals, n, false},           {"shots", m.shots, n, false},
      {"on_target", m.onTarget, double(shotMatches), true},
      {"passes", m.passes, n, false},         {"completion", m.completion, double(passMatches), true},
      {"possession", m.possession, double(possessionMatches), true},
      {"fouls", m.fouls, n, false},           {"penalties", m.penalties, n, false},
      {"throw_ins", m.throwIns, n, false},    {"corners", m.corners, n, false},
      {"goal_kicks", m.goalKicks, n, false},  {"offsides", m.offsides, n, false},
      {"dead_ball", m.deadBall, n, true},
  };
  for (const Line &l : lines) {
    if (l.count == 0) {
      std::printf("batch %s mean -\n", l.name);
      continue;
    }
    const double mean = l.total / l.count;
    const Band *match = Bands_find(l.name, BAND_MATCH), *means = Bands_find(l.name, BAND_MEAN);
    std::string text = "batch " + besideBand(l.name, mean, l.percent, BAND_MEAN);
    // Without a band of its own the mean stands beside the match band.
    if (!means && match) {
      char extra[64];
      std::snprintf(extra, sizeof extra, " [%g-%g] %s", match->low, match->high, Bands_judge(*match, mean));
      text += extra;
    }
    const Band *guard = guarded ? Bands_find(l.name, BAND_GUARD) : nullptr;
    if (guard) {
      char extra[64];
      std::snprintf(extra, sizeof extra, " guard [%g-%g] %s", guard->low, guard->high, Bands_judge(*guard, mean));
      text += extra;
    }
    std::printf("%s\n", text.replace(text.find(l.name) + std::strlen(l.name), 0, " mean").c_str());
  }
  const double share = 100.0 * goalless / n;
  std::printf("batch %s\n", besideBand("goalless", share, true, BAND_SHARE).c_str());
  // The two sides: team 0's results, its share of the goals, each team's
  // shots, and the changes of possession.
  int wins = 0, draws = 0, losses = 0;
  double goals[2] = {0, 0}, shots[2] = {0, 0}, turnovers = 0;
  for (const Figures &f : all) {
    wins += f.teamGoals[0] > f.teamGoals[1];
    draws += f.teamGoals[0] == f.teamGoals[1];
    losses += f.teamGoals[0] < f.teamGoals[1];
    for (int t = 0; t < 2; t++) {
      goals[t] += f.teamGoals[t];
      shots[t] += f.teamShots[t];
    }
    turnovers += f.turnovers;
  }
  const double goalSum = goals[0] + goals[1];
  std::printf("batch teams team 0 won %d drew %d lost %d (won %.1f%%) goals %.0f : %.0f (team 0 %.1f%%) shots %.1f : "
              "%.1f a match turnovers %.1f a match\n",
              wins, draws, losses, 100.0 * wins / n, goals[0], goals[1], goalSum > 0 ? 100.0 * goals[0] / goalSum : 50.0,
              shots[0] / n, shots[1] / n, turnovers / n);
  const bool ordered = m.throwIns > m.goalKicks && m.goalKicks > m.corners;
  std::printf("batch restarts throw_ins %.1f > goal_kicks %.1f > corners %.1f %s\n", m.throwIns / n,
              m.goalKicks / n, m.corners / n, ordered ? "in" : "out of order");
}

bool startsWith(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

// A child process of this program for one seed with the passed-through
// options, its report coming through a pipe.
struct Child {
  pid_t pid = -1;
  int fd = -1;
};

Child startSeed(const char *self, uint32_t seed, const std::vector<std::string> &options, bool threaded)
{
  Child c;
  int fds[2];
  if (pipe(fds) != 0)
    return c;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return c;
  }
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    const std::string seedText = std::to_string(seed);
    std::vector<const char *> args = {self, "--seed", seedText.c_str()};
    if (threaded)
      args.push_back("--threaded");
    for (const std::string &o : options)
      args.push_back(o.c_str());
    args.push_back(nullptr);
    execv(self, const_cast<char *const *>(args.data()));
    _exit(127);
  }
  close(fds[1]);
  c.pid = pid;
  c.fd = fds[0];
  noteChild(pid, true);
  if (batchSignal)
    kill(pid, int(batchSignal));  // the signal came while it started
  return c;
}

// Reads the child's report to its end and waits for it.
RunResult finishSeed(Child c)
{
  RunResult r;
  if (c.pid < 0)
    return r;
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(c.fd, buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    out.append(buf, size_t(n));
  }
  close(c.fd);
  int st = 0;
  while (waitpid(c.pid, &st, 0) < 0 && errno == EINTR) {
  }
  noteChild(c.pid, false);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
  size_t at = 0;
  while (at < out.size()) {
    size_t nl = out.find('\n', at);
    if (nl == std::string::npos)
      nl = out.size();
    const std::string line = out.substr(at, nl - at);
    at = nl + 1;
    readDuelLine(line, &r);
    if (startsWith(line, "final "))
      r.hash = line.substr(6);
    else if (startsWith(line, "result "))
      r.result = line.substr(7);
    else if (startsWith(line, "ticks "))
      r.ticks = std::strtoull(line.c_str() + 6, nullptr, 10);
    else if (startsWith(line, "actions "))
      std::sscanf(line.c_str(), "actions deepest_nesting %d deferred %d refused %d", &r.nesting, &r.deferred,
                  &r.refused);
    else if (startsWith(line, "falls "))
      std::sscanf(line.c_str(), "falls team 0 %d team 1 %d", &r.falls[0], &r.falls[1]);
    else if (startsWith(line, "football ")) {
      const size_t end = line.find(' ', 9);
      r.football[line.substr(9, end == std::string::npos ? std::string::npos : end - 9)] = numbersOf(line);
    } else if (startsWith(line, "health ")) {
      char name[64] = {};
      long value = 0;
      if (std::sscanf(line.c_str(), "health %63s %ld", name, &value) == 2)
        r.health.emplace_back(name, value);
    }
  }
  return r;
}

void batchUsage()
{
  std::fprintf(stderr, "usage: matchsim --seeds A-B [--jobs N] [--half MINUTES (default 45)] [--kind K] [--stamina on|off] "
                       "[--home ID --away ID]\n");
}

} // namespace

int seedsRun(int argc, char **argv)
{
  uint32_t first = 0, last = 0;
  bool haveRange = false;
  std::vector<std::string> options;
  // Each seed in flight is two processes; half the cores keeps one a core.
  long jobs = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN) / 2);
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--seeds")) {
      if (i + 1 >= argc || !parseRange(argv[i + 1], &first, &last)) {
        std::fprintf(stderr, "matchsim: bad seed range %s (A-B, A <= B, at most %" PRIu64 " seeds)\n",
                     i + 1 < argc ? argv[i + 1] : "(none)", kMaxSeeds);
        batchUsage();
        return BATCH_USAGE;
      }
      haveRange = true;
      i++;
    } else if (!std::strcmp(argv[i], "--jobs")) {
      char *end = nullptr;
      const long n = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
      if (i + 1 >= argc || *end != '\0' || n < 1 || n > 64) {
        std::fprintf(stderr, "matchsim: bad job count %s (1..64)\n", i + 1 < argc ? argv[i + 1] : "(none)");
        batchUsage();
        return BATCH_USAGE;
      }
      jobs = n;
      i++;
    } else if (!std::strcmp(argv[i], "--seed") || !std::strcmp(argv[i], "--realtime") ||
               !std::strcmp(argv[i], "--threaded") || !std::strcmp(argv[i], "--events") ||
               !std::strcmp(argv[i], "--journal") || !std::strcmp(argv[i], "--replay")) {
      // One file each: a batch's matches cannot share a journal.
      std::fprintf(stderr, "matchsim: %s does not go with --seeds\n", argv[i]);
      batchUsage();
      return BATCH_USAGE;
    } else {
      options.emplace_back(argv[i]);
    }
  }
  if (!haveRange) {
    batchUsage();
    return BATCH_USAGE;
  }
  // Only the standard batch, the first 50 seeds with nothing else changed,
  // stands beside the guards.
  const bool standard = options.empty() && first == 1 && last == 50;
  // The bands are a whole match's: a batch plays 45-minute halves unless
  // told otherwise.
  if (std::find(options.begin(), options.end(), "--half") == options.end()) {
    options.emplace_back("--half");
    options.emplace_back(std::to_string(kBatchHalfMinutes));
  }
  const char *self = "/proc/self/exe";
  int failed = 0;
  uint64_t ticks = 0;
  int falls = 0, health = 0;
  std::vector<Figures> figures;
  DuelTotals duels;
  ShapeTotals shape;
  // Seeds in flight, oldest first: their fast and threaded runs.
  std::deque<std::pair<Child, Child>> running;
  struct sigaction pass{};
  pass.sa_handler = onBatchSignal;
  sigemptyset(&pass.sa_mask);
  sigaction(SIGTERM, &pass, nullptr);
  sigaction(SIGINT, &pass, nullptr);
  uint64_t next = first;
  for (uint64_t s = first; s <= last; s++) {
    if (batchSignal) {
      for (const auto &[f, t] : running) {
        finishSeed(f);
        finishSeed(t);
      }
      std::printf("batch result interrupted by a signal\n");
      std::fflush(stdout);
      return BATCH_INTERRUPTED;
    }
    for (; next <= last && running.size() < size_t(jobs); next++)
      running.emplace_back(startSeed(self, uint32_t(next), options, false),
                           startSeed(self, uint32_t(next), options, true));
    const auto [fast, threaded] = running.front();
    running.pop_front();
    const RunResult a = finishSeed(fast);
    const RunResult b = finishSeed(threaded);
    if (a.status == 2 && s == first) {
      for (const auto &[f, t] : running) {
        finishSeed(f);
        finishSeed(t);
      }
      // A usage error (bad option, missing data) is the same for every seed.
      std::fprintf(stderr, "matchsim: the match of seed %" PRIu64 " refused its options or data\n", s);
      return BATCH_USAGE;
    }
    const bool same = a.hash == b.hash && !a.hash.empty();
    // The health counters, on both paths; a report without them fails.
    long counters = 0;
    std::string unhealthy;
    for (const RunResult *r : {&a, &b})
      for (const auto &[name, value] : r->health)
        if (value != 0) {
          counters += value;
          if (r == &a)
            unhealthy += " " + name + " " + std::to_string(value);
        }
    const bool reported = !a.health.empty() && !b.health.empty();
    const bool ok = a.status == 0 && b.status == 0 && same && counters == 0 && reported;
    failed += !ok;
    ticks += a.ticks;
    falls += a.falls[0] + a.falls[1];
    health += int(counters);
    duels.add(a);
    shape.add(a.football);
    failed += a.shieldPress > 0;
    std::printf("seed %" PRIu64 " exit %d hash %s %s ticks %" PRIu64 " falls %d %d refused %d deferred %d "
                "nesting %d %s\n",
                s, a.status, a.hash.empty() ? "-" : a.hash.c_str(), same ? "repeats" : "DIFFERS", a.ticks, a.falls[0],
                a.falls[1], a.refused, a.deferred, a.nesting, ok ? "ok" : "FAILED");
    if (!unhealthy.empty())
      std::printf("seed %" PRIu64 " health%s\n", s, unhealthy.c_str());
    if (a.status == 0) {
      figures.push_back(figuresOf(a));
      printFigures(s, figures.back());
    }
  }
  printAggregate(figures, standard);
  const uint64_t n = uint64_t(last) - first + 1;
  std::printf("batch seeds %" PRIu64 " failed %d ticks %" PRIu64 " falls %d health %d\n", n, failed, ticks, falls,
              health);
  duels.print();
  shape.print();
  // The camera paths of the fast runs, when a folder took them.
  for (size_t i = 0; i + 1 < options.size(); i++)
    if (options[i] == "--camera") {
      struct stat st{};
      if (stat(options[i + 1].c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
          !CameraRun_batchSummary(options[i + 1], first, last))
        failed++;
    }
  std::printf("batch result %s\n", failed ? "failed" : "complete");
  std::fflush(stdout);
  return failed ? BATCH_FAILED : BATCH_DONE;
}
