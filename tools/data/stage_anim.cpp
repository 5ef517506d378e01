// The animation stage: the bank "moai.viv" and the records block
// "aiseqs.tbi" of the match, built from content/anim by the bank builder.
#include "tools/data/databuild.h"

#include "tools/animbuild/bank_build.h"

#include <cstdio>

int db_stage_anim(const BuildContext &ctx)
{
  animbuild::BuiltBank bank = animbuild::buildBank(ctx.content + "/anim");
  if (!bank.error.empty()) {
    std::fprintf(stderr, "databuild: anim: %s\n", bank.error.c_str());
    return 1;
  }
  for (const std::string &w : bank.warnings) std::fprintf(stderr, "databuild: anim: %s\n", w.c_str());
  if (!db_writefile(ctx.out + "/data/cmn/be/moai.viv", bank.moai) ||
      !db_writefile(ctx.out + "/data/cmn/be/aiseqs.tbi", bank.aiseqs))
    return 1;
  return 0;
}
