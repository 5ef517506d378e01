// The football database's files: loading, attaching, replacing the
// language file and closing.
#include "pc/source/data/fetmdb.h"

#include "mosk/cmn/mem.h"
#include "mosk/pc/file.h"
#include "mosk/pc/sys.h"
#include "pc/source/data/kqcheck.h"
#include "pc/source/data/kqdb.h"

#include <algorithm>
#include <cstdio>

namespace {

struct Loaded {
  void *data = nullptr;
  int32_t size = 0; // the data's, without the check trailer
  const char *name = nullptr;
  bool damaged = false; // read, but without its trailer or with a wrong CRC (reported)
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

void release(Loaded &f)
{
  if (f.data)
    s.ops.release(f.data);
  f = Loaded{};
}

// The builder ends every database file in a check trailer: a file cut
// short, grown or changed is reported, naming it, and not used.
Loaded load(const char *name)
{
  Loaded f;
  f.name = name;
  f.data = s.ops.load(name, &f.size);
  if (!f.data)
    return f;
  size_t size = 0;
  std::string why = KQCHECKtrailer({static_cast<const uint8_t *>(f.data), size_t(std::max(f.size, 0))}, &size);
  if (!why.empty()) {
    SYS_errorhook("FETMloadDatabase - %s: %s\n", name, why.c_str());
    release(f);
    f.name = name;
    f.damaged = true;
    return f;
  }
  f.size = int32_t(size);
  return f;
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
  if (s.main.damaged || s.names.damaged) {
    release(s.main);
    release(s.names);
    return 0;
  }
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
  // The checks of `kqtool validate`: a database the game cannot use is
  // refused whole, naming the file and its first fault.
  const std::vector<std::string> faults = KQCHECKattached(s.language.name);
  if (!faults.empty()) {
    SYS_errorhook("FETMloadDatabase - %s (%zu fault%s in all)\n", faults[0].c_str(), faults.size(),
                  faults.size() == 1 ? "" : "s");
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
  if (next.damaged)
    return;
  if (!KQDBattachFiles(view(s.main), view(next), view(s.names), 0)) {
    // The database keeps the language file attached before.
    release(next);
    return;
  }
  const std::vector<std::string> faults = KQCHECKlanguageNames(next.name);
  if (!faults.empty()) {
    SYS_errorhook("FETMloadDatabase - %s\n", faults[0].c_str());
    if (keep.data)
      KQDBattachFiles(view(s.main), view(keep), view(s.names), 0);
    else
      KQDBdetachFiles();
    release(next);
    return;
  }
  release(keep);
  s.language = next;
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
