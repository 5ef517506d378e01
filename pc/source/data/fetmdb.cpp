// The football database's files, loaded through the resource registry.
#include "pc/source/data/fetmdb.h"

#include "pc/source/data/kqdb.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/hifile.h"

#include <algorithm>

namespace {

struct Loaded {
  void *data = nullptr;
  int32_t size = 0;
  const char *name = nullptr;
};

struct State {
  Loaded main, names, language;
  bool loaded = false;
};
State s;

constexpr const char *kFolder = "data\\cmn\\fe";

Loaded load(const char *name)
{
  Loaded f;
  f.name = name;
  f.data = HIFILEload(name, 0);
  if (f.data) {
    int32_t block = HIFILEdataSize(f.data), file = HIFILEgetSize(name);
    f.size = file > 0 ? std::min(block, file) : block;
  }
  return f;
}

void release(Loaded &f)
{
  if (f.data)
    HIFILErelease(f.data);
  f = Loaded{};
}

KqdbFile view(const Loaded &f)
{
  return {std::span<const uint8_t>(static_cast<const uint8_t *>(f.data), size_t(f.data ? f.size : 0)), f.name};
}

} // namespace

const char *FETMlanguageFileName(int language)
{
  switch (language) {
  case 2: return "kqdb_fre.dbi";
  case 3: return "kqdb_ger.dbi";
  case 4: return "kqdb_ita.dbi";
  case 5: return "kqdb_spa.dbi";
  case 6: return "kqdb_swe.dbi";
  case 7: return "kqdb_dut.dbi";
  default: return "kqdb_eng.dbi";
  }
}

int FETMloadDatabase()
{
  if (s.loaded)
    return 1;
  HIFILEaddSearchPath(kFolder);
  s.main = load("kqdb.dbi");
  s.names = load("kqdbpeng.dbi");
  KQDBallocTables(0, 0, 0, 0, 0, 100, 1000, 3000, 0, 0, 0, 7000);
  KQDBallocStats(0, 4500);
  KQDBclearTables();
  KQDBclearStats();
  s.loaded = true;
  FETMloadLanguageDatabase(int(FEOPTget(FEOPTcurrent(), FEO_LANGUAGE)));
  if (!KQDBfilesAttached()) {
    FETMcloseDatabase();
    return 0;
  }
  return 1;
}

void FETMloadLanguageDatabase(int language)
{
  if (!s.loaded)
    return;
  Loaded next = load(FETMlanguageFileName(language));
  Loaded keep = s.language;
  if (KQDBattachFiles(view(s.main), view(next), view(s.names), 0)) {
    release(keep);
    s.language = next;
  } else {
    // The database keeps the language file attached before.
    release(next);
  }
}

void FETMcloseDatabase()
{
  KQDBdetachFiles();
  release(s.main);
  release(s.names);
  release(s.language);
  KQDBfreeTables();
  KQDBfreeStats();
  s.loaded = false;
}

int FETMdatabaseLoaded() { return s.loaded && KQDBfilesAttached() ? 1 : 0; }
