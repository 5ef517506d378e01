// The animation stage: the bank "moai.viv" and the records block
// "aiseqs.tbi" of the match, built from content/anim by the bank builder.
#include "tools/data/databuild.h"

#include "tools/animbuild/bank_build.h"

#include "mosk/cmn/big.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The front end's player viewer's two clips: the reference pose "AAAAAA"
// and, as "DGHOPB", the bank's first standing idle.
bool writeViewerClips(const BuildContext &ctx, const animbuild::BuiltBank &bank)
{
  const size_t size = bank.moai.size();
  std::string idle;
  for (size_t id = 0; id < bank.roles.size() && idle.empty(); id++)
    if (bank.roles[id].role == "idle") {
      char name[8];
      std::snprintf(name, sizeof name, "a%03d", int(id) & 1023);
      if (BIG_findentry(bank.moai.data(), size, name, 0, nullptr, nullptr))
        idle = name;
    }
  uint32_t refOffset = 0, refSize = 0, idleOffset = 0, idleSize = 0;
  if (idle.empty() || !BIG_findentry(bank.moai.data(), size, "AAAAAA", 0, &refOffset, &refSize) ||
      !BIG_findentry(bank.moai.data(), size, idle.c_str(), 0, &idleOffset, &idleSize)) {
    std::fprintf(stderr, "databuild: anim: mofe.viv: the bank holds no reference pose or idle clip\n");
    return false;
  }
  const BigMember members[2] = {{"AAAAAA", bank.moai.data() + refOffset, refSize},
                                {"DGHOPB", bank.moai.data() + idleOffset, idleSize}};
  std::vector<uint8_t> viv;
  if (!BIG_write(members, 2, 0, viv))
    return false;
  return db_writefile(ctx.out + "/data/cmn/be/mofe.viv", viv);
}

} // namespace

int db_stage_anim(const BuildContext &ctx)
{
  animbuild::BuiltBank bank = animbuild::buildBank(ctx.content + "/anim");
  if (!bank.error.empty()) {
    std::fprintf(stderr, "databuild: anim: %s\n", bank.error.c_str());
    return 1;
  }
  for (const std::string &w : bank.warnings) std::fprintf(stderr, "databuild: anim: %s\n", w.c_str());
  if (!db_writefile(ctx.out + "/data/cmn/be/moai.viv", bank.moai) ||
      !db_writefile(ctx.out + "/data/cmn/be/aiseqs.tbi", bank.aiseqs) || !writeViewerClips(ctx, bank))
    return 1;
  return 0;
}
