// fewalk GAME OUT [--driver soft|raster] [--layouts DIR] [--check]
//
// Walks the front end's screens: the screen-flow graph is read from the
// layout sources (each layout's destinations and start destinations) and
// screens.txt (the exits a screen makes in code, and the screens nothing
// reaches yet), every screen gets the shortest walk from the title SC91
// (the unreached ones from the main menu), and the game runs once, headless,
// over a script that follows each walk with "goto" and photographs the
// screen at its end as OUT/<screen>.tga. OUT/report.txt lists per screen
// the walk, the screen shown at its end and the time of each change.
// Exit 0 when every screen opened and was photographed, 1 otherwise, 2 on
// a bad argument or unreadable layouts. With --check a screen that showed
// "NOSTRING!" fails too (unless the table below says why it may), and so
// does a picture file or picture a layout names that the built data lacks
// (datacheck, beside fewalk, resolves them as the screens do).
#include "pc/source/shell/layman.h"
#include "tools/laycomp/laycomp.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string upper(std::string t)
{
  for (char &c : t)
    c = char(std::toupper(uint8_t(c)));
  return t;
}

bool readText(const fs::path &p, std::string &out)
{
  std::ifstream f(p, std::ios::binary);
  if (!f)
    return false;
  std::ostringstream s;
  s << f.rdbuf();
  out = s.str();
  return true;
}

struct Step {
  std::string want, from, showing;
  double ms = -1;
};

// Screens whose missing texts --check allows, and why.
const struct {
  const char *screen, *why;
} kTextsAllowed[] = {
    {"SC69", "its exercise lines name the training set-up's exercise, which the training screens choose"},
};

int usage()
{
  std::fprintf(stderr, "usage: fewalk GAME OUT [--driver soft|raster] [--layouts DIR] [--check]\n");
  return 2;
}

} // namespace

int main(int argc, char **argv)
{
  if (argc < 3)
    return usage();
  const fs::path game = fs::absolute(argv[1]);
  const fs::path out = fs::absolute(argv[2]);
  std::string driver = "soft";
  fs::path layouts = FEWALK_LAYOUTS;
  bool check = false;
  for (int i = 3; i < argc; i++) {
    const std::string k = argv[i];
    if (k == "--driver" && i + 1 < argc && (std::string(argv[i + 1]) == "soft" || std::string(argv[i + 1]) == "raster"))
      driver = argv[++i];
    else if (k == "--layouts" && i + 1 < argc)
      layouts = argv[++i];
    else if (k == "--check")
      check = true;
    else
      return usage();
  }

  // The graph: every layout a screen, its destinations, the exits and the
  // unreached screens of screens.txt.
  std::map<std::string, std::vector<std::string>> next;
  std::set<std::string> unreached;
  std::error_code ec;
  LayLibrary lib;
  std::string libError;
  if (!LAYCOMP_readLibrary((layouts / "lib").string(), lib, libError)) {
    std::fprintf(stderr, "fewalk: %s\n", libError.c_str());
    return 2;
  }
  for (const fs::directory_entry &e : fs::directory_iterator(layouts, ec)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || e.path().extension() != ".lay")
      continue;
    std::string text, error;
    Layout l;
    if (!readText(e.path(), text) || !LAYCOMP_parse(text, l, error, &lib)) {
      std::fprintf(stderr, "fewalk: %s: %s\n", e.path().c_str(), error.empty() ? "cannot be read" : error.c_str());
      return 2;
    }
    if (upper(l.name).rfind("SC", 0) == 0)
      next[upper(l.name)] = LAYCOMP_destinations(l);
  }
  if (ec || next.empty()) {
    std::fprintf(stderr, "fewalk: no screen layouts in %s\n", layouts.c_str());
    return 2;
  }
  std::string flow;
  if (!readText(layouts / "screens.txt", flow)) {
    std::fprintf(stderr, "fewalk: %s cannot be read\n", (layouts / "screens.txt").c_str());
    return 2;
  }
  std::istringstream lines(flow);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream w(line);
    std::string screen, kind;
    if (!(w >> screen >> kind) || screen[0] == '#')
      continue;
    screen = upper(screen);
    // The match's menu screens (OV..) open only in the match, over its back
    // end: the walk is the front end's.
    if (screen.rfind("SC", 0) != 0)
      continue;
    if (kind == "exits")
      for (std::string d; w >> d;)
        next[screen].push_back(upper(d));
    else if (kind == "unreached")
      unreached.insert(screen);
  }

  // Shortest walks from the title; a change to SC15 or SC16 opens the mode's
  // sides screen, so both sides screens follow it.
  std::map<std::string, std::string> parent;
  std::vector<std::string> order;
  std::deque<std::string> todo = {"SC91"};
  parent["SC91"] = "";
  while (!todo.empty()) {
    const std::string at = todo.front();
    todo.pop_front();
    if (!fs::exists(layouts / (at + ".lay")) && !next.count(at))
      continue;
    order.push_back(at);
    for (const std::string &d : next[at]) {
      std::vector<std::string> to = {d};
      if (d == "SC15" || d == "SC16")
        to = {"SC14", "SC16"};
      for (const std::string &t : to) {
        if (!fs::exists(layouts / (t + ".lay")))
          continue; // a pending screen
        if (parent.emplace(t, at).second)
          todo.push_back(t);
      }
    }
  }
  // Screens nothing leads to yet are walked to from the main menu.
  for (const auto &[screen, dests] : next)
    if (!parent.count(screen) && fs::exists(layouts / (screen + ".lay"))) {
      parent[screen] = "SC00";
      order.push_back(screen);
    }
  // A change the screen left first holds with a question box: SC20's change
  // to the final-round draw shows the hosts' message once a visit, and the
  // box's OK makes the change. The walk asks for the change, answers the
  // box with the select key (which makes it) and then asks again, which
  // finds the screen already there; no box stays open over later screens.
  auto held = [](const std::string &from, const std::string &to) { return from == "SC20" && to == "SC22"; };
  auto walkTo = [&](const std::string &s) {
    std::vector<std::string> w;
    for (std::string at = s; !at.empty(); at = parent[at])
      w.push_back(at);
    std::reverse(w.begin(), w.end());
    return w;
  };

  fs::create_directories(out, ec);
  if (ec) {
    std::fprintf(stderr, "fewalk: %s cannot be made: %s\n", out.c_str(), ec.message().c_str());
    return 2;
  }
  // The script: the title first, then each walk after it, a picture at its
  // end. A walk goes from wherever the last one ended: each step is a
  // change the graph holds, except the first of each walk (to SC00 or
  // along from the title). The screen is shown one frame before its picture.
  const fs::path script = out / "walk.txt";
  {
    std::ofstream f(script);
    f << "# written by fewalk\nwait 3\nshot " << (out / "SC91.tga").string() << "\n";
    for (const std::string &s : order) {
      if (s == "SC91")
        continue;
      std::string from = "SC91";
      for (const std::string &step : walkTo(s)) {
        if (step != "SC91")
          f << (held(from, step) ? "goto " + step + "\nwait 10\nkey s down\nwait 4\nkey s up\nwait 10\n" : "")
            << "goto " << step << "\n";
        from = step;
      }
      f << "wait 1\nshot " << (out / (s + ".tga")).string() << "\n";
    }
    f << "quit\n";
  }
  for (const std::string &s : order)
    fs::remove(out / (s + ".tga"), ec);

  const fs::path log = out / "run.log";
  const std::string command = "cd '" + game.parent_path().string() +
                              "' && timeout 300 env TAVO2000_HEADLESS=1 SDL_VIDEODRIVER=dummy PLOXEN_DRIVERNAME=" +
                              (driver == "soft" ? "plxsoftd" : "plxrasterd") + " TAVO2000_SCRIPT='" +
                              script.string() + "' './" + game.filename().string() + "' > '" + log.string() +
                              "' 2>&1";
  const int status = std::system(command.c_str());
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

  // The changes as the script printed them, in order.
  std::string text;
  readText(log, text);
  std::vector<Step> steps;
  std::map<std::string, unsigned> missing; // texts missing per picture file
  std::istringstream ls(text);
  for (std::string line; std::getline(ls, line);) {
    const std::string shot = "fescript: shot ";
    if (line.rfind(shot, 0) == 0) {
      const size_t colon = line.find(": ", shot.size());
      if (colon != std::string::npos)
        missing[line.substr(shot.size(), colon - shot.size())] = unsigned(std::strtoul(line.c_str() + colon + 2, nullptr, 10));
      continue;
    }
    char want[16] = {}, from[16] = {}, showing[16] = {};
    double ms = 0;
    if (std::sscanf(line.c_str(), "fescript: goto %15s from %15[^:]: showing %15s after %lf ms", want, from, showing,
                    &ms) == 4)
      steps.push_back({want, from, showing, ms});
  }

  // Per screen: its walk's changes and whether its end is the screen.
  std::ofstream report(out / "report.txt");
  report << "fewalk " << game.string() << " driver " << driver << " exit " << code << "\n";
  size_t at = 0, opened = 0, screens = 0, nostring = 0;
  double slowest = 0;
  std::string slowestChange;
  bool ok = code == 0;
  for (const std::string &s : order) {
    screens++;
    std::string line = s;
    bool here = s == "SC91";
    if (s != "SC91") {
      std::string from = "SC91";
      for (const std::string &step : walkTo(s)) {
        if (step == "SC91")
          continue;
        if (held(from, step) && at < steps.size())
          at++; // the change the box held
        from = step;
        if (at >= steps.size()) {
          here = false;
          line += " (the run ended before it)";
          break;
        }
        const Step &st = steps[at++];
        char part[96];
        std::snprintf(part, sizeof part, " %s->%s %.2f ms", st.from.c_str(), st.showing.c_str(), st.ms);
        line += part;
        if (st.ms > slowest) {
          slowest = st.ms;
          slowestChange = st.from + " -> " + st.showing;
        }
        // The change to SC15 opens the mode's sides screen.
        here = upper(st.showing) == upper(step) || (step == "SC15" && upper(st.showing) == "SC16");
      }
    }
    const bool shot = fs::file_size(out / (s + ".tga"), ec) > 18 && !ec;
    const auto miss = missing.find((out / (s + ".tga")).string());
    const unsigned texts = miss == missing.end() ? 0 : miss->second;
    nostring += texts;
    line += here ? (shot ? "  opened, " + s + ".tga" : "  opened, NO PICTURE") : "  NOT OPENED";
    if (texts) {
      line += "  NOSTRING! " + std::to_string(texts) + " times";
      const char *allowed = nullptr;
      for (const auto &a : kTextsAllowed)
        if (s == a.screen)
          allowed = a.why;
      if (check && !allowed)
        ok = false, line += " (refused)";
      else if (check)
        line += std::string(" (allowed: ") + allowed + ")";
    }
    if (s == "SC15" && here)
      line += " (showing the mode's sides screen)";
    if (unreached.count(s))
      line += "  (unreached in the flow)";
    if (here && shot)
      opened++;
    else
      ok = false;
    report << line << "\n";
  }
  if (check) {
    // The pictures and texts every layout names, in the built data.
    const fs::path datacheck = fs::absolute(argv[0]).parent_path() / "datacheck";
    const int rc = std::system(("'" + datacheck.string() + "' '" + game.parent_path().string() + "' > '" +
                                (out / "datacheck.txt").string() + "' 2>&1").c_str());
    const bool named = WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
    report << "layout names: " << (named ? "all resolved" : "refused, see datacheck.txt") << "\n";
    ok = ok && named;
  }
  char summary[200];
  std::snprintf(summary, sizeof summary, "%zu of %zu screens opened and photographed; slowest change %s %.2f ms; "
                "NOSTRING! shown %zu times\n", opened, screens, slowestChange.c_str(), slowest, nostring);
  report << summary;
  std::fputs(summary, stdout);
  if (!ok)
    std::fprintf(stderr, "fewalk: see %s and %s\n", (out / "report.txt").c_str(), log.c_str());
  return ok ? 0 : 1;
}
