// The football database as the front end opens it: its files through the
// resource registry on the data\cmn\fe search path, in the options'
// language. Apart from the file handling, which needs neither.
#include "pc/source/data/fetmdb.h"

#include "pc/source/shell/feopt.h"
#include "pc/source/shell/hifile.h"

#include <algorithm>

namespace {

void *registryLoad(const char *name, int32_t *size)
{
  void *data = HIFILEload(name, 0);
  *size = 0;
  if (data) {
    // The registered block may be larger than the file.
    int32_t block = HIFILEdataSize(data), file = HIFILEgetSize(name);
    *size = file > 0 ? std::min(block, file) : block;
  }
  return data;
}

} // namespace

int FETMloadDatabase()
{
  HIFILEaddSearchPath("data\\cmn\\fe");
  FETMsetFileOps({registryLoad, HIFILErelease});
  return FETMloadDatabaseIn(int(FEOPTget(FEOPTcurrent(), FEO_LANGUAGE)));
}
