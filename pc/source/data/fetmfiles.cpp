// The football database's files: loading, attaching, replacing the
// language file and closing.
#include "pc/source/data/fetmdb.h"

#include "mosk/cmn/mem.h"
#include "mosk/pc/file.h"
#include "pc/source/data/kqdb.h"

#include <cstdio>

namespace {

struct Loaded {
  void *data = nullptr;
  int32_t size = 0;
  const char *name = nullptr;
};

// Without the resource registry: the file below data\cmn\fe of the current
// folder, read whole.
void *plainLoad(const char *name, int32_t *size)
{
  char path[FILE_MAXPATH];
  std::snprintf(path, sizeof path, "data\\cmn\\fe\\%s", name);
  int32_t n = FILE_sizequiet(path);
  void *data = n > 0 ? FILE_loadquiet(path, 0) : nullptr;
  *size = data ? n : 0;
  return data;
}

void plainRelease(void *data) { MEM_free(data); }

struct State {
  Loaded main, names, language;
  bool loaded = false;
  FetmFileOps ops = {plainLoad, plainRelease};
};
State s;

Loaded load(const char *name)
{
  Loaded f;
  f.name = name;
  f.data = s.ops.load(name, &f.size);
  return f;
}

void release(Loaded &f)
{
  if (f.data)
    s.ops.release(f.data);
  f = Loaded{};
}

KqdbFile view(const Loaded &f)
{
  return {std::span<const uint8_t>(static_cast<const uint8_t *>(f.data), size_t(f.data ? f.size : 0)), f.name};
}

} // namespace

void FETMsetFileOps(const FetmFileOps &ops)
{
  if (!s.loaded && ops.load && ops.release)
    s.ops = ops;
}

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

int FETMloadDatabaseIn(int language)
{
  if (s.loaded)
    return 1;
  s.main = load("kqdb.dbi");
  s.names = load("kqdbpeng.dbi");
  KQDBallocTables(0, 0, 0, 0, 0, 100, 1000, 3000, 0, 0, 0, 7000);
  KQDBallocStats(0, 4500);
  KQDBclearTables();
  KQDBclearStats();
  s.loaded = true;
  FETMloadLanguageDatabase(language);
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
