// linkrelay: two pseudo-terminal pairs made raw, their slave paths printed
// on the first line with the relay's process id ("A B PID"), and the bytes between the two masters copied
// with seeded damage: lost bytes, flipped bits, garbage bursts, duplicated
// chunks, a delay, one stall, a baud limit and a hang-up. A test tool; it
// ends by itself after --seconds (default 60) or at the hang-up.
//
//   linkrelay [--seed N] [--loss P] [--flip P] [--garbage P] [--dup P]
//             [--delay MS] [--stall AT_MS:LEN_MS] [--baud BPS]
//             [--hangup AT_MS] [--seconds S]
// P is a chance per chunk read (0..1). The damage counts go to stderr at
// the end, also when it is ended by SIGTERM.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <random>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  uint32_t seed = 1;
  double loss = 0, flip = 0, garbage = 0, dup = 0;
  int delayms = 0;
  int stallat = -1, stalllen = 0;
  int baud = 0;
  int hangupat = -1;
  int seconds = 60;
};

struct Timed {
  Clock::time_point due;
  uint8_t byte;
};

struct Direction {
  int from, to;
  std::deque<Timed> queue;
  double credit = 0; // bytes the baud limit allows now
  uint64_t lost = 0, flipped = 0, garbage = 0, duplicated = 0, moved = 0;
};

int open_raw(int *master, std::string *path)
{
  int slave = -1;
  char name[256];
  if (openpty(master, &slave, name, nullptr, nullptr) != 0)
    return -1;
  termios t{};
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  tcgetattr(*master, &t);
  cfmakeraw(&t);
  tcsetattr(*master, TCSANOW, &t);
  fcntl(*master, F_SETFL, fcntl(*master, F_GETFL) | O_NONBLOCK);
  *path = name;
  return slave; // kept open so the master sees no hang-up before a peer opens
}

double chance(const char *s) { return std::atof(s); }

volatile std::sig_atomic_t stopping = 0;
void on_term(int) { stopping = 1; }

} // namespace

int main(int argc, char **argv)
{
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    const char *v = argv[i + 1];
    if (k == "--seed")
      o.seed = uint32_t(std::strtoul(v, nullptr, 10));
    else if (k == "--loss")
      o.loss = chance(v);
    else if (k == "--flip")
      o.flip = chance(v);
    else if (k == "--garbage")
      o.garbage = chance(v);
    else if (k == "--dup")
      o.dup = chance(v);
    else if (k == "--delay")
      o.delayms = std::atoi(v);
    else if (k == "--stall")
      std::sscanf(v, "%d:%d", &o.stallat, &o.stalllen);
    else if (k == "--baud")
      o.baud = std::atoi(v);
    else if (k == "--hangup")
      o.hangupat = std::atoi(v);
    else if (k == "--seconds")
      o.seconds = std::atoi(v);
    else {
      std::fprintf(stderr, "linkrelay: unknown option %s\n", k.c_str());
      return 2;
    }
  }
  int ma = -1, mb = -1;
  std::string pa, pb;
  int sa = open_raw(&ma, &pa), sb = open_raw(&mb, &pb);
  if (sa < 0 || sb < 0) {
    std::fprintf(stderr, "linkrelay: no pseudo-terminal\n");
    return 1;
  }
  std::signal(SIGTERM, on_term);
  std::printf("%s %s %d\n", pa.c_str(), pb.c_str(), int(getpid()));
  std::fflush(stdout);

  std::mt19937 rng(o.seed);
  std::uniform_real_distribution<double> unit(0, 1);
  Direction dirs[2] = {{ma, mb, {}, 0, 0, 0, 0, 0, 0}, {mb, ma, {}, 0, 0, 0, 0, 0, 0}};
  Clock::time_point start = Clock::now(), last = start;
  auto ms_since = [&](Clock::time_point t) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(t - start).count());
  };
  while (!stopping && ms_since(Clock::now()) < o.seconds * 1000) {
    Clock::time_point now = Clock::now();
    int at = ms_since(now);
    if (o.hangupat >= 0 && at >= o.hangupat)
      break;
    bool stalled = o.stallat >= 0 && at >= o.stallat && at < o.stallat + o.stalllen;
    double dt = std::chrono::duration<double>(now - last).count();
    last = now;
    for (Direction &d : dirs) {
      uint8_t buf[256];
      ssize_t n = ::read(d.from, buf, sizeof buf);
      if (n > 0) {
        std::vector<uint8_t> chunk(buf, buf + n);
        if (unit(rng) < o.loss) {
          size_t drop = 1 + rng() % chunk.size();
          size_t off = rng() % (chunk.size() - drop + 1);
          chunk.erase(chunk.begin() + long(off), chunk.begin() + long(off + drop));
          d.lost += drop;
        }
        if (!chunk.empty() && unit(rng) < o.flip) {
          chunk[rng() % chunk.size()] ^= uint8_t(1u << (rng() % 8));
          d.flipped++;
        }
        if (!chunk.empty() && unit(rng) < o.dup) {
          std::vector<uint8_t> again(chunk.begin(), chunk.begin() + long(1 + rng() % chunk.size()));
          chunk.insert(chunk.end(), again.begin(), again.end());
          d.duplicated++;
        }
        if (unit(rng) < o.garbage) {
          size_t len = 1 + rng() % 40;
          for (size_t k = 0; k < len; k++)
            chunk.insert(chunk.begin() + long(rng() % (chunk.size() + 1)), uint8_t(rng()));
          d.garbage++;
        }
        Clock::time_point due = now + std::chrono::milliseconds(o.delayms);
        for (uint8_t b : chunk)
          d.queue.push_back({due, b});
      }
      if (stalled)
        continue;
      if (o.baud > 0) {
        d.credit += dt * o.baud / 10.0; // 10 bits a byte on the wire
        if (d.credit > 64)
          d.credit = 64;
      }
      while (!d.queue.empty() && d.queue.front().due <= now && (o.baud <= 0 || d.credit >= 1)) {
        uint8_t b = d.queue.front().byte;
        if (::write(d.to, &b, 1) != 1)
          break;
        d.queue.pop_front();
        d.moved++;
        if (o.baud > 0)
          d.credit -= 1;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  for (int k = 0; k < 2; k++)
    std::fprintf(stderr, "linkrelay: %s: moved %llu lost %llu flipped %llu garbage %llu duplicated %llu\n",
                 k ? "B->A" : "A->B", (unsigned long long)dirs[k].moved, (unsigned long long)dirs[k].lost,
                 (unsigned long long)dirs[k].flipped, (unsigned long long)dirs[k].garbage,
                 (unsigned long long)dirs[k].duplicated);
  // Closing the masters hangs both lines up.
  ::close(ma);
  ::close(mb);
  ::close(sa);
  ::close(sb);
  return 0;
}
