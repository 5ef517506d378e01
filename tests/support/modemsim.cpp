// modemsim: Hayes-style modems on pseudo-terminals for the link tests. Each
// line is a raw pty whose slave path is printed (one line, space-separated,
// then the process id). A line takes AT commands with echo (E), verbose or
// numeric results (V), quiet (Q), X and S registers (S0 auto-answer, S7 the
// seconds a call rings before the caller gets NO CARRIER), ATZ, ATH0, ATA, ATD
// and "+++" with a guard time of one second. Dialling a number of the phone
// book rings its line: it answers when S0 is set or on ATA, and both sides
// get CONNECT 9600 and a byte bridge. A number may be marked busy,
// noanswer or nodialtone. ATH0 on line gives the far side NO CARRIER; a
// line closed with --drop loses its carrier. A test tool bounded in time.
//
//   modemsim [--lines N] [--book NUMBER=LINE[:busy|:noanswer|:nodialtone]]...
//            [--drop LINE:AT_MS] [--seconds S]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Line {
  int master = -1, slave = -1;
  std::string path, cmd;
  bool echo = true, verbose = true, quiet = false;
  int s0 = 0;
  int s7 = 50;          // seconds a call waits for the far end to answer
  int peer = -1;        // the line joined to this one
  bool online = false;  // bridging bytes
  bool ringing = false; // a call waits for an answer
  int caller = -1;
  Clock::time_point lastbyte, nextring, giveup;
  int plus = 0; // "+" seen after a guard time
  Clock::time_point plusat;
};

struct Entry {
  int line;
  std::string mark;
};

std::vector<Line> lines;
std::map<std::string, Entry> book;

void say(Line &l, const std::string &s)
{
  ssize_t n = ::write(l.master, s.data(), s.size());
  (void)n;
}

void result(Line &l, const char *verbose, int code)
{
  if (l.quiet)
    return;
  if (l.verbose)
    say(l, std::string("\r\n") + verbose + "\r\n");
  else
    say(l, std::to_string(code) + "\r");
}

void connect(int a, int b)
{
  for (int k : {a, b}) {
    lines[size_t(k)].online = true;
    lines[size_t(k)].ringing = false;
    lines[size_t(k)].peer = k == a ? b : a;
    result(lines[size_t(k)], "CONNECT 9600", 13);
  }
}

void hangup(int i)
{
  Line &l = lines[size_t(i)];
  if (l.peer >= 0) {
    Line &p = lines[size_t(l.peer)];
    p.online = false;
    p.peer = -1;
    result(p, "NO CARRIER", 3);
  }
  l.online = false;
  l.peer = -1;
  l.ringing = false;
}

void command(int i, std::string c)
{
  Line &l = lines[size_t(i)];
  for (char &ch : c)
    ch = char(std::toupper(uint8_t(ch)));
  size_t at = c.find("AT");
  if (at == std::string::npos)
    return;
  c = c.substr(at + 2);
  if (c.rfind("D", 0) == 0) {
    std::string num;
    for (char ch : c.substr(1))
      if (std::isdigit(uint8_t(ch)))
        num += ch;
    auto it = book.find(num);
    if (it == book.end() || it->second.mark == "nodialtone") {
      result(l, "NO DIALTONE", 6);
      return;
    }
    int t = it->second.line;
    if (it->second.mark == "busy" || t == i || lines[size_t(t)].online || lines[size_t(t)].ringing) {
      result(l, "BUSY", 7);
      return;
    }
    if (it->second.mark == "noanswer") {
      result(l, "NO ANSWER", 8);
      return;
    }
    Line &tl = lines[size_t(t)];
    tl.ringing = true;
    tl.caller = i;
    tl.nextring = Clock::now();
    tl.giveup = Clock::now() + std::chrono::seconds(l.s7);
    return;
  }
  if (c == "A") {
    if (l.ringing && l.caller >= 0)
      connect(l.caller, i);
    else
      result(l, "NO CARRIER", 3);
    return;
  }
  if (c.rfind("H", 0) == 0)
    hangup(i);
  if (c.rfind("Z", 0) == 0) {
    l.echo = l.verbose = true;
    l.quiet = false;
    l.s0 = 0;
    l.s7 = 50;
  }
  for (size_t k = 0; k + 1 < c.size(); k++) {
    if (c[k] == 'E')
      l.echo = c[k + 1] == '1';
    if (c[k] == 'V')
      l.verbose = c[k + 1] == '1';
    if (c[k] == 'Q')
      l.quiet = c[k + 1] == '1';
  }
  if (size_t s = c.find("S0="); s != std::string::npos)
    l.s0 = std::atoi(c.c_str() + s + 3);
  if (size_t s = c.find("S7="); s != std::string::npos)
    l.s7 = std::atoi(c.c_str() + s + 3);
  result(l, "OK", 0);
}

} // namespace

int main(int argc, char **argv)
{
  int count = 2, seconds = 60, dropline = -1, dropat = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--lines")
      count = std::atoi(v.c_str());
    else if (k == "--seconds")
      seconds = std::atoi(v.c_str());
    else if (k == "--drop")
      std::sscanf(v.c_str(), "%d:%d", &dropline, &dropat);
    else if (k == "--book") {
      size_t eq = v.find('='), colon = v.find(':');
      if (eq == std::string::npos)
        return 2;
      Entry e{std::atoi(v.c_str() + eq + 1), colon == std::string::npos ? "" : v.substr(colon + 1)};
      book[v.substr(0, eq)] = e;
    } else {
      std::fprintf(stderr, "modemsim: unknown option %s\n", k.c_str());
      return 2;
    }
  }
  if (count < 1 || count > 16)
    return 2;
  lines.resize(size_t(count));
  for (Line &l : lines) {
    char name[256];
    if (openpty(&l.master, &l.slave, name, nullptr, nullptr) != 0)
      return 1;
    termios t{};
    tcgetattr(l.master, &t);
    cfmakeraw(&t);
    tcsetattr(l.master, TCSANOW, &t);
    tcsetattr(l.slave, TCSANOW, &t);
    fcntl(l.master, F_SETFL, fcntl(l.master, F_GETFL) | O_NONBLOCK);
    l.path = name;
    l.lastbyte = Clock::now();
    std::printf("%s ", name);
  }
  std::printf("%d\n", int(getpid()));
  std::fflush(stdout);
  Clock::time_point start = Clock::now();
  while (Clock::now() - start < std::chrono::seconds(seconds)) {
    Clock::time_point now = Clock::now();
    if (dropline >= 0 && dropline < count && now - start >= std::chrono::milliseconds(dropat)) {
      hangup(dropline);
      ::close(lines[size_t(dropline)].master);
      lines[size_t(dropline)].master = -1;
      dropline = -1;
    }
    for (int i = 0; i < count; i++) {
      Line &l = lines[size_t(i)];
      if (l.master < 0)
        continue;
      if (l.ringing && now >= l.giveup) {
        // Unanswered for the caller's S7 seconds: the caller hears NO CARRIER.
        l.ringing = false;
        if (l.caller >= 0)
          result(lines[size_t(l.caller)], "NO CARRIER", 3);
        l.caller = -1;
      }
      if (l.ringing && now >= l.nextring) {
        result(l, "RING", 2);
        l.nextring = now + std::chrono::seconds(1);
        if (l.s0 > 0)
          connect(l.caller, i);
      }
      if (l.online && l.plus == 3 && now - l.plusat >= std::chrono::seconds(1)) {
        l.online = false; // the escape: command mode, still on line
        l.plus = 0;
        result(l, "OK", 0);
      }
      char buf[256];
      ssize_t n = ::read(l.master, buf, sizeof buf);
      if (n <= 0)
        continue;
      for (ssize_t k = 0; k < n; k++) {
        char c = buf[k];
        bool guarded = now - l.lastbyte >= std::chrono::seconds(1);
        l.lastbyte = now;
        if (l.online) {
          if (c == '+' && (l.plus > 0 || guarded) && l.plus < 3) {
            l.plus++;
            l.plusat = now;
          } else {
            l.plus = 0;
          }
          if (l.peer >= 0 && lines[size_t(l.peer)].master >= 0)
            say(lines[size_t(l.peer)], std::string(1, c));
          continue;
        }
        if (l.echo)
          say(l, std::string(1, c));
        if (c == '\r') {
          command(i, l.cmd);
          l.cmd.clear();
        } else if (c != '\n' && l.cmd.size() < 80) {
          l.cmd += c;
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  for (Line &l : lines) {
    if (l.master >= 0)
      ::close(l.master);
    ::close(l.slave);
  }
  return 0;
}
