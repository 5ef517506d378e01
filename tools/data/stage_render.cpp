// The match renderer's data: the render parameters of every weather by day
// and night, read back through the game's own parser and checked to name
// every key of the block.
#include "tools/data/databuild.h"

#include "pc/source/rm/rparms.h"

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

namespace {

// Every weather by day and by night must give each of the 64 keys once.
bool checkParams(const std::string &text, const std::string &name)
{
  std::set<std::tuple<std::string, std::string, std::string>> seen;
  std::istringstream in(text);
  std::string w, t, o, k, v;
  int records = 0;
  while (in >> w >> t >> o >> k >> v) {
    records++;
    if (!seen.insert({w + " " + t, o, k}).second) {
      std::fprintf(stderr, "databuild: %s: %s %s %s %s given twice\n", name.c_str(), w.c_str(), t.c_str(),
                   o.c_str(), k.c_str());
      return false;
    }
  }
  if (records != 8 * 64 || seen.size() != 8 * 64) {
    std::fprintf(stderr, "databuild: %s: %d records, want 8 blocks of 64\n", name.c_str(), records);
    return false;
  }
  if (RParams_parse(text.data(), text.size(), name.c_str()) != records) {
    std::fprintf(stderr, "databuild: %s: a record the game does not read\n", name.c_str());
    return false;
  }
  for (int weather = 0; weather < RP_WEATHERS; weather++)
    for (int time : {0, 2})
      if ((RParams_stored(weather, time).value[RP_SKY_TOP] >> 24) != 0xFF) {
        std::fprintf(stderr, "databuild: %s: block %d/%d has no opaque sky\n", name.c_str(), weather, time);
        return false;
      }
  return true;
}

} // namespace

int db_stage_render(const BuildContext &ctx)
{
  const std::string src = ctx.content + "/render/rparms.txt";
  std::vector<uint8_t> bytes;
  if (!db_readfile(src, bytes)) {
    std::fprintf(stderr, "databuild: cannot read %s\n", src.c_str());
    return 1;
  }
  if (!checkParams(std::string(bytes.begin(), bytes.end()), src))
    return 1;
  db_addtrailer(bytes);
  return db_writefile(ctx.out + "/data/enviro/rparms.txt", bytes) ? 0 : 1;
}
