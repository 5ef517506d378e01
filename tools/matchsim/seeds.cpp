// The batch mode of the match simulator: one full match per seed of a
// range, each played twice in its own process (the session's state is
// per process), with a line per match and the totals. A match that does not
// end normally, a seed whose two runs differ, or a health counter above 0
// (refused or deferred switches, players stuck in one state and step for
// more than 20 s, refused step breaks) fails the batch.
#include "tools/matchsim/seeds.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

enum { BATCH_DONE = 0, BATCH_FAILED = 3, BATCH_USAGE = 2 };
constexpr uint64_t kMaxSeeds = 1000;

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
  int stuck = 0, breaksRefused = 0;
};

bool startsWith(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

// Runs this program for one seed with the passed-through options; its
// report is read from a pipe.
RunResult runSeed(const char *self, uint32_t seed, const std::vector<std::string> &options)
{
  RunResult r;
  int fds[2];
  if (pipe(fds) != 0)
    return r;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return r;
  }
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    const std::string seedText = std::to_string(seed);
    std::vector<const char *> args = {self, "--seed", seedText.c_str()};
    for (const std::string &o : options)
      args.push_back(o.c_str());
    args.push_back(nullptr);
    execv(self, const_cast<char *const *>(args.data()));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    out.append(buf, size_t(n));
  }
  close(fds[0]);
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
  size_t at = 0;
  while (at < out.size()) {
    size_t nl = out.find('\n', at);
    if (nl == std::string::npos)
      nl = out.size();
    const std::string line = out.substr(at, nl - at);
    at = nl + 1;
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
    else if (startsWith(line, "held_states "))
      std::sscanf(line.c_str(), "held_states stuck %d", &r.stuck);
    else if (startsWith(line, "step_breaks "))
      std::sscanf(line.c_str(), "step_breaks refused %d", &r.breaksRefused);
  }
  return r;
}

void batchUsage()
{
  std::fprintf(stderr, "usage: matchsim --seeds A-B [--half MINUTES] [--kind K] [--stamina on|off] "
                       "[--home ID --away ID]\n");
}

} // namespace

int seedsRun(int argc, char **argv)
{
  uint32_t first = 0, last = 0;
  bool haveRange = false;
  std::vector<std::string> options;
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
    } else if (!std::strcmp(argv[i], "--seed") || !std::strcmp(argv[i], "--realtime") ||
               !std::strcmp(argv[i], "--events")) {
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
  const char *self = "/proc/self/exe";
  int failed = 0;
  uint64_t ticks = 0;
  int falls = 0, health = 0;
  for (uint64_t s = first; s <= last; s++) {
    const RunResult a = runSeed(self, uint32_t(s), options);
    if (a.status == 2 && s == first) {
      // A usage error (bad option, missing data) is the same for every seed.
      std::fprintf(stderr, "matchsim: the match of seed %" PRIu64 " refused its options or data\n", s);
      return BATCH_USAGE;
    }
    const RunResult b = runSeed(self, uint32_t(s), options);
    const bool same = a.hash == b.hash && !a.hash.empty();
    const int counters = a.refused + a.deferred + a.stuck + a.breaksRefused;
    const bool ok = a.status == 0 && b.status == 0 && same && counters == 0;
    failed += !ok;
    ticks += a.ticks;
    falls += a.falls[0] + a.falls[1];
    health += counters;
    std::printf("seed %" PRIu64 " exit %d hash %s %s ticks %" PRIu64 " falls %d %d refused %d deferred %d "
                "nesting %d stuck %d breaks_refused %d %s\n",
                s, a.status, a.hash.empty() ? "-" : a.hash.c_str(), same ? "repeats" : "DIFFERS", a.ticks, a.falls[0],
                a.falls[1], a.refused, a.deferred, a.nesting, a.stuck, a.breaksRefused, ok ? "ok" : "FAILED");
  }
  const uint64_t n = uint64_t(last) - first + 1;
  std::printf("batch seeds %" PRIu64 " failed %d ticks %" PRIu64 " falls %d health %d\n", n, failed, ticks, falls,
              health);
  std::printf("batch result %s\n", failed ? "failed" : "complete");
  std::fflush(stdout);
  return failed ? BATCH_FAILED : BATCH_DONE;
}
