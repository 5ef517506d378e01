// The 3D engine's test models (a textured cube, a two-bone bar, three
// translucent quads, a host with its guest, a model of 351 elements) with
// their layout and bank, and the fuzz seeds made from them.
#include "tools/data/databuild.h"
#include "tools/t3dwrite/t3dwrite.h"

#include <cstdio>

int db_stage_t3dtest(const BuildContext &ctx)
{
  std::string error;
  if (!T3W_writeTestSet(ctx.out + "/data/test/t3d", error)) {
    std::fprintf(stderr, "databuild: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int db_stage_t3dseeds(const BuildContext &ctx)
{
  TplOutput tpl;
  std::string error;
  if (!TPL_write("t3dtest", 128, TPL_testImages(), tpl, error) ||
      !db_writefile(ctx.out + "/t3d/cube.t3d", T3W_write(T3W_cube())) ||
      !db_writefile(ctx.out + "/tpl/test.tpl", std::vector<uint8_t>(tpl.layout.begin(), tpl.layout.end()))) {
    std::fprintf(stderr, "databuild: t3d seeds: %s\n", error.empty() ? "cannot write" : error.c_str());
    return 1;
  }
  return 0;
}
