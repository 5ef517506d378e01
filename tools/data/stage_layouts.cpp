// The layouts stage: every readable layout source of a content folder is
// compiled to its layout file, the set is checked as a whole, and the files
// are written loose and as packed members of the layout archive.
#include "tools/data/databuild.h"

#include "mosk/cmn/big.h"
#include "pc/source/shell/layman.h"
#include "tools/laycomp/laycomp.h"
#include "tools/packers/packers.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace {
struct LayoutRow {
  const char *folder;  // below content/, sources named *.lay
  const char *loose;   // folder below the install tree for the loose files
  const char *archive; // the archive of packed members
};

const LayoutRow layout_rows[] = {
    {"layouts", "data/cmn/fe/bly", "data/cmn/fe/bly/bly.viv"},
    // Layouts that exercise every command and property, read by the tests.
    {"layouts/test", "data/test/layouts", "data/test/layouts/bly.viv"},
};

std::string upper(std::string t)
{
  for (char &c : t)
    c = char(std::toupper(uint8_t(c)));
  return t;
}

struct ScreenFacts {
  std::vector<std::string> ids;   // object ids in layout order, as written
  std::vector<std::string> dests; // destinations and the start destination
};

ScreenFacts factsOf(const Layout &l)
{
  ScreenFacts f;
  bool inObject = false;
  for (const LayCommand &c : l.commands) {
    if (c.code == LAYCMD_OBJECT)
      inObject = true;
    else if (c.code == LAYP_ID && inObject && !c.words.empty())
      f.ids.push_back(LAYCOMP_codeText(c.words[0].value));
  }
  f.dests = LAYCOMP_destinations(l);
  return f;
}

// The screen-flow graph of the front end's layouts: screens.txt names, per
// screen, the objects its handler touches (by id, and the chains it walks by
// next sibling, in order) and the screens it goes to in code; pending.txt the
// destinations whose screens are not built yet. Every named object must be
// in its layout as written (an id equal but for case is refused, since the
// screens find ids without case), every chain in order and unbroken, every
// destination a layout or pending, no pending screen built, and every
// screen reachable from the title unless screens.txt says why not.
int checkFlow(const std::string &folder, const std::map<std::string, Layout> &layouts)
{
  std::vector<uint8_t> bytes;
  if (!db_readfile(folder + "/screens.txt", bytes))
    return 0; // a folder without a flow (the test layouts)
  std::vector<std::string> problems;
  std::map<std::string, ScreenFacts> facts;
  for (auto &[name, l] : layouts)
    facts[upper(name)] = factsOf(l);
  std::set<std::string> pending, unreached;
  std::vector<uint8_t> pend;
  if (db_readfile(folder + "/pending.txt", pend)) {
    std::istringstream in(std::string(pend.begin(), pend.end()));
    std::string line;
    for (int n = 1; std::getline(in, line); n++) {
      std::istringstream w(line);
      std::string id;
      if (!(w >> id) || id[0] == '#')
        continue;
      pending.insert(upper(id));
      if (facts.count(upper(id)))
        problems.push_back("pending.txt line " + std::to_string(n) + ": " + id + " has a layout now");
    }
  }
  auto known = [&](const std::string &d) { return d == "XXXX" || facts.count(d) || pending.count(d); };
  std::map<std::string, std::vector<std::string>> exits;
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  for (int n = 1; std::getline(in, line); n++) {
    std::istringstream w(line);
    std::string screen, kind, word;
    if (!(w >> screen) || screen[0] == '#')
      continue;
    const std::string where = "screens.txt line " + std::to_string(n) + ": ";
    w >> kind;
    std::vector<std::string> words;
    while (w >> word)
      words.push_back(word);
    auto it = facts.find(upper(screen));
    if (it == facts.end()) {
      problems.push_back(where + screen + " has no layout");
      continue;
    }
    const std::vector<std::string> &ids = it->second.ids;
    auto index = [&](const std::string &id) -> int {
      for (size_t i = 0; i < ids.size(); i++)
        if (ids[i] == id)
          return int(i);
      for (const std::string &other : ids)
        if (upper(other) == upper(id)) {
          problems.push_back(where + screen + " names " + id + ", its layout " + other + " (equal but for case)");
          return -2;
        }
      return -1;
    };
    if (kind == "touches" || kind == "chain") {
      int last = -1;
      for (const std::string &id : words) {
        const int i = index(id);
        if (i == -1)
          problems.push_back(where + screen + " has no object " + id);
        if (i < 0)
          continue;
        if (kind == "chain" && last >= 0 && i != last + 1)
          problems.push_back(where + screen + ": " + id + " does not follow " + ids[size_t(last)] +
                             " in the layout (a chain is walked by next sibling)");
        last = i;
      }
    } else if (kind == "exits") {
      for (const std::string &d : words) {
        if (!known(upper(d)))
          problems.push_back(where + screen + " goes to " + d + ", neither a layout nor pending");
        exits[upper(screen)].push_back(upper(d));
      }
    } else if (kind == "unreached") {
      unreached.insert(upper(screen));
    } else {
      problems.push_back(where + "not a line (SCREEN touches|chain|exits|unreached ...)");
    }
  }
  for (auto &[name, f] : facts) {
    for (size_t i = 0; i < f.ids.size(); i++)
      for (size_t j = i + 1; j < f.ids.size(); j++)
        if (f.ids[i] != f.ids[j] && upper(f.ids[i]) == upper(f.ids[j]))
          problems.push_back(name + ": objects " + f.ids[i] + " and " + f.ids[j] + " are equal but for case");
    for (const std::string &d : f.dests)
      if (!known(d))
        problems.push_back(name + ": destination " + d + " is neither a layout nor pending");
  }
  // Reachability from the title; the change to SC15 or SC16 opens the
  // mode's sides screen (SC14 in a linked game, else SC16).
  std::set<std::string> seen;
  std::vector<std::string> todo = {"SC91"};
  while (!todo.empty()) {
    std::string at = todo.back();
    todo.pop_back();
    if (!seen.insert(at).second || !facts.count(at))
      continue;
    std::vector<std::string> next = facts[at].dests;
    next.insert(next.end(), exits[at].begin(), exits[at].end());
    for (const std::string &d : next) {
      if (d == "SC15" || d == "SC16") {
        todo.push_back("SC14");
        todo.push_back("SC16");
      } else {
        todo.push_back(d);
      }
    }
  }
  for (auto &[name, f] : facts)
    if (name.rfind("SC", 0) == 0 && !seen.count(name) && !unreached.count(name))
      problems.push_back(name + ": not reachable from SC91");
  for (const std::string &p : problems)
    std::fprintf(stderr, "databuild: %s/%s\n", folder.c_str(), p.c_str());
  return problems.empty() ? 0 : 1;
}

int buildRow(const BuildContext &ctx, const LayoutRow &row)
{
  std::string folder = ctx.content + "/" + row.folder;
  std::map<std::string, Layout> layouts;
  for (const std::string &f : db_listfiles(folder)) {
    if (f.find('/') != std::string::npos || f.size() < 5 || f.substr(f.size() - 4) != ".lay")
      continue;
    std::vector<uint8_t> bytes;
    if (!db_readfile(folder + "/" + f, bytes)) {
      std::fprintf(stderr, "databuild: cannot read %s/%s\n", folder.c_str(), f.c_str());
      return 1;
    }
    Layout l;
    std::string error;
    if (!LAYCOMP_parse(std::string(bytes.begin(), bytes.end()), l, error)) {
      std::fprintf(stderr, "databuild: %s/%s: %s\n", folder.c_str(), f.c_str(), error.c_str());
      return 1;
    }
    if (l.name + ".lay" != f) {
      std::fprintf(stderr, "databuild: %s/%s holds layout %s\n", folder.c_str(), f.c_str(), l.name.c_str());
      return 1;
    }
    layouts[l.name] = l;
  }
  std::vector<std::string> problems = LAYCOMP_validate(layouts);
  for (const std::string &p : problems)
    std::fprintf(stderr, "databuild: layout %s\n", p.c_str());
  if (!problems.empty())
    return 1;
  if (checkFlow(folder, layouts))
    return 1;
  std::vector<std::string> names;
  std::vector<std::vector<uint8_t>> packed;
  for (auto &[name, l] : layouts) {
    std::vector<uint8_t> bytes, pk;
    std::string error;
    if (!LAYCOMP_encode(l, bytes, error)) {
      std::fprintf(stderr, "databuild: layout %s: %s\n", name.c_str(), error.c_str());
      return 1;
    }
    if (!db_writefile(ctx.out + "/" + row.loose + "/" + name + ".BLY", bytes))
      return 1;
    if (!PACKER_encode(PACKER_QUORDEL, bytes, pk))
      return 1;
    names.push_back(name + ".BLY");
    packed.push_back(pk);
  }
  std::vector<BigMember> members;
  for (size_t i = 0; i < names.size(); i++)
    members.push_back(BigMember{names[i].c_str(), packed[i].data(), uint32_t(packed[i].size())});
  std::vector<uint8_t> archive;
  if (!BIG_write(members.data(), int(members.size()), 0, archive) ||
      !db_writefile(ctx.out + "/" + row.archive, archive))
    return 1;
  return 0;
}
} // namespace

int db_stage_layouts(const BuildContext &ctx)
{
  for (const LayoutRow &row : layout_rows)
    if (int rc = buildRow(ctx, row))
      return rc;
  return 0;
}
