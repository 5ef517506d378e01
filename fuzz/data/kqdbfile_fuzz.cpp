// The database files over arbitrary bytes: the input is split into a main
// file, a language file and a player-name file (two 16-bit lengths first).
// Attaching either refuses them, keeping what was attached, or every record
// and name the lookups reach lies inside the files.
#include "fuzz/data/kqdb_fuzz_common.h"
#include "pc/source/data/kqdblist.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbteam.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  kqdbfuzz::open();
  KqdbFiles &good = kqdbfuzz::files();
  if (size < 4)
    return 0;
  size_t a = size_t(data[0] | data[1] << 8), b = size_t(data[2] | data[3] << 8);
  data += 4;
  size -= 4;
  a = a <= size ? a : size;
  b = b <= size - a ? b : size - a;
  // Copies of exactly the given sizes, so that any read past a file shows.
  std::vector<uint8_t> main(data, data + a), lang(data + a, data + a + b), names(data + a + b, data + size);
  // A sound set first, so a refusal has something to keep.
  KQDBattachFiles({good.main, "main"}, {good.language, "lang"}, {good.names, "names"}, 0);
  if (!KQDBattachFiles({main, "main"}, {lang, "lang"}, {names, "names"}, 0)) {
    const char *kept = KQDBteamFullName(0);
    if (!KQDBfilesAttached() || !kept || std::strcmp(kept, "Team number 0") != 0)
      std::abort();
    return 0;
  }
  const KqdbTable *teams = KQDBtable(KQDB_TEAMS);
  for (int i = 0; i < teams->count; ++i) {
    TeamInfo t;
    KQDBgetTeam(&t, KQDBrecordKey(teams, i));
    if (std::strlen(t.fullName) > 31 || t.squadCount > 30)
      std::abort();
  }
  const KqdbTable *comps = KQDBtable(KQDB_COMPETITIONS);
  for (int i = 0; i < comps->count; ++i) {
    KqdbCompetition c;
    KQDBgetCompetition(&c, KQDBrecordKey(comps, i));
    KQDBlistCompetitionTeams(c.id);
    KQDBlistCompetitionPlayers(c.id);
    KQDBsortIdList(KQDBtable(KQDB_TEAMLIST), KQDB_SORT_NAME);
  }
  KQDBdetachFiles();
  return 0;
}
