// The movie stage: the front end's four movies, generated and coded by the
// project's movie encoder.
#include "tools/data/databuild.h"
#include "tools/madenc/clips.h"

#include <cstdio>

int db_stage_movies(const BuildContext &ctx)
{
  for (const MadClip &clip : MADCLIP_all()) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!MADENC_movie(clip.movie, bytes, nullptr, error)) {
      std::fprintf(stderr, "databuild: %s: %s\n", clip.path, error.c_str());
      return 1;
    }
    if (!db_writefile(ctx.out + "/" + clip.path, bytes)) {
      std::fprintf(stderr, "databuild: cannot write %s\n", clip.path);
      return 1;
    }
  }
  return 0;
}
