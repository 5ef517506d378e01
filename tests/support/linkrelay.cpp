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
//
// Datagram mode: one public UDP port on 127.0.0.1 per machine. A datagram
// that reaches machine M's public port is forwarded to M's private port,
// sent from the public port of the machine it came from (known by its
// private port), so every machine sees the others only at their public
// ports. Machines name themselves by their public address
// (TAVO2000_NET_ADDRESS=127.0.0.1:PUBLIC) and bind PRIVATE.
//
//   linkrelay --udp PRIVATE:PUBLIC,PRIVATE:PUBLIC,... [--seed N]
//             [--loss P] [--burst P:N] [--delay MS] [--jitter MS]
//             [--dup P] [--reorder P] [--oneway PRIVATE:P]
//             [--partition PRIVATE:AT_MS:LEN_MS] [--seconds S]
// --burst: with chance P a datagram starts a burst of N lost ones;
// --reorder: with chance P a datagram is held back a further delay;
// --oneway: extra loss on the way to that machine; --partition: nothing
// reaches or leaves that machine for LEN_MS from AT_MS. Prints "ready PID"
// once its ports are bound.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <arpa/inet.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <queue>
#include <sys/socket.h>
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

struct Machine {
  int priv = 0, pub = 0;
  int fd = -1; // bound to the public port
  double oneway = 0;
  int partat = -1, partlen = 0;
};

struct Pending {
  Clock::time_point due;
  uint64_t order;
  int fromfd;
  int toport;
  std::vector<uint8_t> data;
  bool operator>(const Pending &o) const { return due != o.due ? due > o.due : order > o.order; }
};

int udp_main(int argc, char **argv)
{
  uint32_t seed = 1;
  double loss = 0, burstp = 0, dup = 0, reorder = 0;
  int burstn = 0, delay = 0, jitter = 0, seconds = 60;
  std::vector<Machine> machines;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    const char *v = argv[i + 1];
    if (k == "--udp") {
      std::string list = v;
      size_t at = 0;
      while (at < list.size()) {
        size_t end = list.find(',', at);
        std::string one = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        Machine m;
        if (std::sscanf(one.c_str(), "%d:%d", &m.priv, &m.pub) == 2)
          machines.push_back(m);
        at = end == std::string::npos ? list.size() : end + 1;
      }
    } else if (k == "--seed")
      seed = uint32_t(std::strtoul(v, nullptr, 10));
    else if (k == "--loss")
      loss = chance(v);
    else if (k == "--burst")
      std::sscanf(v, "%lf:%d", &burstp, &burstn);
    else if (k == "--delay")
      delay = std::atoi(v);
    else if (k == "--jitter")
      jitter = std::atoi(v);
    else if (k == "--dup")
      dup = chance(v);
    else if (k == "--reorder")
      reorder = chance(v);
    else if (k == "--seconds")
      seconds = std::atoi(v);
    else if (k == "--oneway" || k == "--partition") {
      int priv = 0, a = 0, b = 0;
      double p = 0;
      bool ok = k == "--oneway" ? std::sscanf(v, "%d:%lf", &priv, &p) == 2
                                : std::sscanf(v, "%d:%d:%d", &priv, &a, &b) == 3;
      for (Machine &m : machines)
        if (ok && m.priv == priv) {
          if (k == "--oneway")
            m.oneway = p;
          else {
            m.partat = a;
            m.partlen = b;
          }
        }
    } else {
      std::fprintf(stderr, "linkrelay: unknown option %s\n", k.c_str());
      return 2;
    }
  }
  if (machines.empty()) {
    std::fprintf(stderr, "linkrelay: --udp PRIVATE:PUBLIC,...\n");
    return 2;
  }
  for (Machine &m : machines) {
    m.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(uint16_t(m.pub));
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // nothing leaves this machine
    if (m.fd < 0 || ::bind(m.fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin) != 0) {
      std::fprintf(stderr, "linkrelay: public port %d is taken\n", m.pub);
      return 1;
    }
  }
  std::signal(SIGTERM, on_term);
  std::printf("ready %d\n", int(getpid()));
  std::fflush(stdout);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> queue;
  uint64_t order = 0, moved = 0, lost = 0, bursts = 0, duplicated = 0, reordered = 0, parted = 0, strangers = 0;
  int burstleft = 0;
  Clock::time_point start = Clock::now();
  auto ms_since = [&](Clock::time_point t) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(t - start).count());
  };
  auto cut_off = [&](const Machine &m, int at) { return m.partat >= 0 && at >= m.partat && at < m.partat + m.partlen; };
  std::vector<pollfd> fds;
  for (Machine &m : machines)
    fds.push_back({m.fd, POLLIN, 0});
  while (!stopping && ms_since(Clock::now()) < seconds * 1000) {
    int wait = 20;
    if (!queue.empty()) {
      int until = int(std::chrono::duration_cast<std::chrono::milliseconds>(queue.top().due - Clock::now()).count());
      wait = until < 0 ? 0 : until < wait ? until : wait;
    }
    ::poll(fds.data(), nfds_t(fds.size()), wait);
    Clock::time_point now = Clock::now();
    int at = ms_since(now);
    for (size_t i = 0; i < machines.size(); i++) {
      Machine &to = machines[i];
      for (;;) {
        uint8_t buf[2048];
        sockaddr_in from{};
        socklen_t fl = sizeof from;
        ssize_t n = ::recvfrom(to.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &fl);
        if (n < 0)
          break;
        const Machine *sender = nullptr;
        for (const Machine &m : machines)
          if (m.priv == ntohs(from.sin_port))
            sender = &m;
        if (!sender) {
          strangers++; // only the machines of the list are relayed
          continue;
        }
        if (cut_off(to, at) || cut_off(*sender, at)) {
          parted++;
          continue;
        }
        if (burstleft > 0) {
          burstleft--;
          lost++;
          continue;
        }
        if (burstp > 0 && unit(rng) < burstp) {
          burstleft = burstn - 1;
          bursts++;
          lost++;
          continue;
        }
        if (unit(rng) < loss || unit(rng) < to.oneway) {
          lost++;
          continue;
        }
        int copies = unit(rng) < dup ? 2 : 1;
        duplicated += uint64_t(copies - 1);
        for (int c = 0; c < copies; c++) {
          int d = delay + (jitter > 0 ? int(rng() % uint32_t(2 * jitter + 1)) - jitter : 0);
          if (reorder > 0 && unit(rng) < reorder) {
            d += delay > 0 ? delay : 20;
            reordered++;
          }
          queue.push({now + std::chrono::milliseconds(d < 0 ? 0 : d), order++, sender->fd, to.priv,
                      std::vector<uint8_t>(buf, buf + n)});
        }
      }
    }
    while (!queue.empty() && queue.top().due <= Clock::now()) {
      const Pending &p = queue.top();
      sockaddr_in sin{};
      sin.sin_family = AF_INET;
      sin.sin_port = htons(uint16_t(p.toport));
      sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ::sendto(p.fromfd, p.data.data(), p.data.size(), 0, reinterpret_cast<sockaddr *>(&sin), sizeof sin);
      moved++;
      queue.pop();
    }
  }
  std::fprintf(stderr,
               "linkrelay: moved %llu lost %llu bursts %llu duplicated %llu reordered %llu partitioned %llu "
               "strangers %llu\n",
               (unsigned long long)moved, (unsigned long long)lost, (unsigned long long)bursts,
               (unsigned long long)duplicated, (unsigned long long)reordered, (unsigned long long)parted,
               (unsigned long long)strangers);
  for (Machine &m : machines)
    ::close(m.fd);
  return 0;
}

} // namespace

int main(int argc, char **argv)
{
  for (int i = 1; i < argc; i++)
    if (std::string(argv[i]) == "--udp")
      return udp_main(argc, argv);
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
