// The stage table and the stages of the archive format.
//
// Adding a stage: write its function (in a file of its own for a new
// format), add a row to databuild_stages below, and declare its inputs and
// outputs with tavo_data_stage() in stages.cmake.
#include "tools/data/databuild.h"

#include "mosk/cmn/big.h"

#include <cstdio>

// Ties each stage's name and one-line description to the function that builds it, and defines the
// three stages that deal with plain archives and placeholders. These three take a BuildContext,
// read below its content folder or from its manifest, and write below its out folder. They return
// 0 on success and 1 at the first failure, leaving the files already written in place. The
// archives and fuzzseeds stages both pack content/fixture, so a change to that folder alters the
// output of both.
const BuildStage databuild_stages[] = {
    {"archives", "BIG archives packed from content folders", db_stage_archives},
    {"placeholders", "stand-in files for data whose real content is still to come", db_stage_placeholders},
    {"shelltexts", "front-end and match texts of the seven languages", db_stage_shelltexts},
    {"sysmsg", "system messages, one message table per install language", db_stage_sysmsg},
    {"fuzzseeds", "small archives that seed the archive directory fuzzer", db_stage_fuzzseeds},
    {"texts", "text tables compiled from content/text", db_stage_texts},
    {"credits", "the credits text in the game's code page", db_stage_credits},
    {"anim", "the animation bank and records block of the match", db_stage_anim},
    {"layouts", "screen layouts compiled from their readable sources", db_stage_layouts},
    {"movies", "the front end's four movies, generated and coded", db_stage_movies},
    {"t3dtest", "the 3D engine's test models with their layout and bank", db_stage_t3dtest},
    {"t3dseeds", "the test cube and layout as seeds of the model and layout fuzzers", db_stage_t3dseeds},
    {"kqdb", "the football database: main, player-name and seven language files", db_stage_kqdb},
    {"shapes", "a small shape bank of every shape type, for the tests", db_stage_shapes},
    {"shapeseeds", "the test shape bank as a seed of the shape-bank fuzzer", db_stage_shapeseeds},
    {"fonts", "the match list's fonts, rasterised from DejaVu with FreeType", db_stage_fonts},
    {"formations", "the formation zone templates compiled from content/formations", db_stage_formations},
    {"setplays", "the set-play archive compiled from content/setplays", db_stage_setplays},
    {"camera", "the camera modes compiled from content/present/camera.txt", db_stage_camera},
    {"camrep", "the replay programs and camera scripts assembled from content/present/camrep.txt", db_stage_camrep},
    {"scenes", "the scene archive: the scene table and the cut-scene scripts of content/present/scenes", db_stage_scenes},
    {"loading", "the logo, loading and result pictures and the progress bar", db_stage_loading},
    {"glow", "the front end's colour swatches from content/fe/glow.txt", db_stage_glow},
    {"pictures", "the front end's picture banks drawn from content/fe/pictures, its archives and title archives", db_stage_pictures},
    {"curve", "the curve slideshow's bank and its pictures from content/fe/curve.txt", db_stage_curve},
    {"render", "the match renderer's render parameters from content/render, the ball, trophy and misc page", db_stage_render},
    {"cues", "the words of the match commentary from content/audio/cues.txt and the nations", db_stage_cues},
    {"pitch", "the pitch's cell materials, grass images, stripe palettes, vertex colours and light maps", db_stage_pitch},
    {"players", "the players' face library, skin and hair palettes and shirt-back lettering", db_stage_players},
    {"sky", "the sky panoramas and their colours", db_stage_sky},
    {"props", "the pitch-side objects: the advertising boards", db_stage_props},
    {"sound", "the match's effects, crowd, chants and the front end's effects, made from fixed seeds", db_stage_sound},
    {"music", "the music tracks and the credits music rendered from content/audio/music", db_stage_music},
    {"speech", "the commentary's lines spoken by espeak-ng from the cue words", db_stage_speech},
    {"names", "the team and player names spoken by espeak-ng from the built database", db_stage_names},
    {"fmp", "the front end's 27 backdrop scene files from content/fet3d, read back by the game's reader", db_stage_fmp},
    {"stadium", "the 17 venues' stadiums, floodlights, colour sets, crowd frames and supporters' palettes", db_stage_stadium},
};
// Taken from the array itself, so a new row needs no second edit. It has to follow the full table,
// because sizeof needs the finished array.
const int databuild_stagecount = int(sizeof databuild_stages / sizeof databuild_stages[0]);

namespace {

// Archives packed whole from a folder of content/: folder, output below the
// install tree, directory kind (0: the smaller kind that fits).
struct ArchiveRow {
  const char *folder;
  const char *output;
  // Handed unchanged to db_buildarchive. The fuzz seeds pass 1 and 2 instead of 0 to get one file
  // of each kind.
  int kind;
};

// A further archive packed whole from a folder needs only a row here. The row below turns
// content/fixture into data/test/fixture.big under the output folder.
const ArchiveRow archive_rows[] = {
    // Checked by the file tests against the files it was made from.
    {"fixture", "data/test/fixture.big", 0},
};

} // namespace

int db_stage_archives(const BuildContext &ctx)
{
  for (const ArchiveRow &r : archive_rows)
    if (!db_buildarchive(ctx.content + "/" + r.folder, ctx.out + "/" + r.output, r.kind))
      return 1;
  return 0;
}

// Writes one file per manifest entry, with its content chosen by the entry's kind: big, stub or
// empty. The whole manifest is read before the first file is written, so an unreadable one leaves
// no partial output.
int db_stage_placeholders(const BuildContext &ctx)
{
  std::vector<Placeholder> entries;
  // An empty manifest path is caught before db_readmanifest is called, and gives the same message
  // as a failed read.
  if (ctx.manifest.empty() || !db_readmanifest(ctx.manifest, entries)) {
    std::fprintf(stderr, "databuild: cannot read the placeholder manifest\n");
    return 1;
  }
  for (const Placeholder &p : entries) {
    // Declared inside the loop so that each entry starts with no bytes. The kind "empty" relies on
    // this: it has no branch that fills the buffer and so writes a file of length zero.
    std::vector<uint8_t> bytes;
    if (p.kind == "big") {
      // The null list with a count of 0 yields an archive without entries.
      if (!BIG_write(nullptr, 0, 1, bytes))
        return 1;
    } else if (p.kind == "stub") {
      // The stub is made from the entry's path, so moving an entry in the manifest can change its
      // content as well as its place.
      if (!db_stubfile(p.path, bytes))
        return 1;
    } else if (p.kind != "empty") {
      // A misspelt kind stops the stage here; without this branch it would pass for "empty" and
      // write a file of no bytes.
      std::fprintf(stderr, "databuild: unknown placeholder kind %s\n", p.kind.c_str());
      return 1;
    }
    // Manifest paths are relative to data/, so an entry a/b.big lands in data/a/b.big below the
    // output folder.
    if (!db_writefile(ctx.out + "/data/" + p.path, bytes))
      return 1;
  }
  return 0;
}

// Packs the same folder twice with the directory kind fixed, so the fuzzer starts from both kinds
// whichever one kind 0 would choose. The seeds go directly into the output folder, not below
// data/.
int db_stage_fuzzseeds(const BuildContext &ctx)
{
  std::string src = ctx.content + "/fixture";
  if (!db_buildarchive(src, ctx.out + "/kind1.big", 1) || !db_buildarchive(src, ctx.out + "/kind2.big", 2))
    return 1;
  return 0;
}
