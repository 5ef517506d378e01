// The match renderer's data: the render parameters of every weather by day
// and night, read back through the game's own parser and checked to name
// every key of the block; the ball, the trophy, the misc page and the
// pitch-marking page, each model, layout and bank read back through the 3D
// engine's own checks.
#include "tools/data/databuild.h"
#include "tools/data/render_models.h"

#include "mosk/cmn/shape.h"
#include "pc/source/rm/rparms.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/tm.h"

#include <cmath>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

namespace {

// Every weather by day and by night must give each of the 64 keys once.
bool checkParams(const std::string &text, const std::string &name)
{
  std::set<std::tuple<std::string, std::string, std::string>> seen;
  std::istringstream in(text);
  std::string w, t, o, k, v;
  int records = 0;
  while (in >> w >> t >> o >> k >> v) {
    records++;
    if (!seen.insert({w + " " + t, o, k}).second) {
      std::fprintf(stderr, "databuild: %s: %s %s %s %s given twice\n", name.c_str(), w.c_str(), t.c_str(),
                   o.c_str(), k.c_str());
      return false;
    }
  }
  if (records != 8 * 64 || seen.size() != 8 * 64) {
    std::fprintf(stderr, "databuild: %s: %d records, want 8 blocks of 64\n", name.c_str(), records);
    return false;
  }
  if (RParams_parse(text.data(), text.size(), name.c_str()) != records) {
    std::fprintf(stderr, "databuild: %s: a record the game does not read\n", name.c_str());
    return false;
  }
  for (int weather = 0; weather < RP_WEATHERS; weather++)
    for (int time : {0, 2})
      if ((RParams_stored(weather, time).value[RP_SKY_TOP] >> 24) != 0xFF) {
        std::fprintf(stderr, "databuild: %s: block %d/%d has no opaque sky\n", name.c_str(), weather, time);
        return false;
      }
  return true;
}

struct Writer {
  const BuildContext &ctx;
  bool ok = true;
  void put(const std::string &path, std::vector<uint8_t> bytes)
  {
    db_addtrailer(bytes);
    if (!db_writefile(ctx.out + "/data/" + path, bytes)) {
      std::fprintf(stderr, "databuild: cannot write data/%s\n", path.c_str());
      ok = false;
    }
  }
  void fail(const std::string &what)
  {
    std::fprintf(stderr, "databuild: render: %s\n", what.c_str());
    ok = false;
  }
  // A model the engine's parser accepts, within a triangle count.
  void model(const std::string &path, const T3wModel &m, size_t maxTriangles)
  {
    const std::vector<uint8_t> b = T3W_write(m);
    char why[256] = {};
    size_t triangles = 0;
    for (const auto &e : m.elements)
      triangles += e.faces.size();
    if (!T3D_checkFile(b.data(), b.size(), nullptr, why))
      fail(path + ": " + why);
    else if (triangles > maxTriangles)
      fail(path + ": " + std::to_string(triangles) + " triangles, at most " + std::to_string(maxTriangles));
    else
      put(path, b);
  }
  // A layout and its bank from images on one page.
  bool pack(const std::string &page, int size, const std::vector<TplImage> &images, TplOutput &out,
            const char *type = nullptr)
  {
    std::string error;
    if (!TPL_write(page, size, images, out, error)) {
      fail(page + ": " + error);
      return false;
    }
    if (type) {
      const size_t at = out.layout.find("TYPE=ARGB_4444");
      if (at != std::string::npos)
        out.layout.replace(at, 14, std::string("TYPE=") + type);
    }
    char why[256] = {};
    if (!TM_checkLayout(out.layout.c_str(), why)) {
      fail(page + ": " + why);
      return false;
    }
    if (!SHAPE_bankcheck(out.bank.data(), out.bank.size(), why)) {
      fail(page + " bank: " + why);
      return false;
    }
    return true;
  }
  void layout(const std::string &path, const TplOutput &t) { put(path, {t.layout.begin(), t.layout.end()}); }
};

// The ball's vertices all lie on its radius.
bool onRadius(const T3wModel &m)
{
  for (const auto &v : m.vertices) {
    const double r = std::sqrt(double(v.p1[0]) * v.p1[0] + double(v.p1[1]) * v.p1[1] + double(v.p1[2]) * v.p1[2]);
    if (std::fabs(r - RM_BALL_RADIUS) > 1e-3)
      return false;
  }
  return true;
}

void writeModels(Writer &w)
{
  const T3wModel low = RM_ballModel(false), high = RM_ballModel(true);
  if (!onRadius(low) || !onRadius(high))
    w.fail("a ball vertex off the radius");
  w.model("enviro/lball.t3d", low, RM_LOW_BALL_TRIANGLES);
  w.model("enviro/hball.t3d", high, RM_HIGH_BALL_TRIANGLES);
  TplOutput plain, snow;
  if (w.pack("ball", 64, RM_ballImages(false), plain) && w.pack("ball", 64, RM_ballImages(true), snow)) {
    if (plain.layout != snow.layout)
      w.fail("the two balls' layouts differ");
    w.put("enviro/90ball.fsh", plain.bank);
    w.put("enviro/snowball.fsh", snow.bank);
    w.layout("enviro/ball.tpl", plain);
  }
  TplOutput misc16, misc8;
  if (w.pack("misc", 128, RM_miscImages(false), misc16)) {
    w.put("enviro/misc16.fsh", misc16.bank);
    w.layout("enviro/misc16.tpl", misc16);
  }
  if (w.pack("misc", 128, RM_miscImages(true), misc8, "INDEX_8")) {
    w.put("enviro/misc8.fsh", misc8.bank);
    w.layout("enviro/misc8.tpl", misc8);
  }
  TplOutput marks;
  if (w.pack("pmploxen", 16, RM_markingImages(), marks)) {
    w.put("enviro/pmploxen.fsh", marks.bank);
    w.layout("enviro/pmploxen.tpl", marks);
  }
  w.model("enviro/lines.t3d", RM_lineModel(), 2);
  // The line's texture repeats along the line, so each image has a page of
  // its own: the two one-page layouts joined, one bank of both.
  const std::vector<TplImage> lineImages = RM_pitchLineImages();
  TplOutput both, linePage, dotPage;
  if (w.pack("pline", 64, lineImages, both) && w.pack("pline", 32, {lineImages[0]}, linePage) &&
      w.pack("pdot", 32, {lineImages[1]}, dotPage)) {
    TplOutput joined{linePage.layout.substr(0, linePage.layout.size() - 2) + dotPage.layout, both.bank};
    char why[256] = {};
    if (!TM_checkLayout(joined.layout.c_str(), why))
      w.fail(std::string("pitchline.tpl: ") + why);
    w.put("enviro/pitchline.fsh", both.bank);
    w.layout("enviro/pitchline.tpl", joined);
  }
  // The cup, under the presentation's names and the match list's first
  // names (which the render set-up replaces).
  TplOutput trophy;
  const T3wModel cup = RM_trophyModel();
  if (w.pack("trop", 64, RM_trophyImages(), trophy)) {
    for (const char *base : {"pccup", "trfygen1"}) {
      const std::string b = std::string("be/player/") + base;
      w.model(b + ".t3d", cup, 1000);
      w.layout(b + ".tpl", trophy);
    }
    w.put("be/player/trop.fsh", trophy.bank);
    w.put("be/player/trfygen1.fsh", trophy.bank);
  }
}

} // namespace

int db_stage_render(const BuildContext &ctx)
{
  Writer w{ctx};
  writeModels(w);
  if (!w.ok)
    return 1;
  const std::string src = ctx.content + "/render/rparms.txt";
  std::vector<uint8_t> bytes;
  if (!db_readfile(src, bytes)) {
    std::fprintf(stderr, "databuild: cannot read %s\n", src.c_str());
    return 1;
  }
  if (!checkParams(std::string(bytes.begin(), bytes.end()), src))
    return 1;
  db_addtrailer(bytes);
  return db_writefile(ctx.out + "/data/enviro/rparms.txt", bytes) ? 0 : 1;
}
