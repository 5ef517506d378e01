// The fmp stage: the front end's 27 backdrop scenes ("bm00".."bm25",
// "bm83"), each a scene file data/cmn/fet3d/<tag>.pat written from the
// readable description content/fet3d/<tag>.txt and read back through the
// game's own scene reader.
//
// A description, one statement a line ('#' starts a comment):
//   scene TAG                 the scene's tag (lower case), first
//   end FRAMES                the sequence's last frame
//   object NAME | camera NAME a new object; NAME is also its name in the file
//   target NAME               the object a camera looks at
//   key T X Y Z               a position key at frame T
//   handles IX IY IZ OX OY OZ the last key's incoming and outgoing handles
//   path T S                  a path-parameter key (0..1 along the keys)
//   fov T DEGREES             a camera's field-of-view key
//   model ID|FIRST-LAST [order N] [day|night]
//   fsh NAME, lighting off, zbuffer off, distant, animrate RATE
//   hide ID [day|night]       cameras: the model hidden while it is current
// Model ids are two lower-case letters and two digits, by day with 'm' as
// their second letter (the game loads the 'n' id at night).
#include "tools/data/databuild.h"

#include "pc/source/fe/fmpfile.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/tm.h"
#include "tools/data/fe_models.h"
#include "tools/data/player_kits.h"
#include "mosk/cmn/big.h"
#include "mosk/cmn/shape.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char *const kTags[] = {"bm00", "bm01", "bm02", "bm03", "bm04", "bm05", "bm06", "bm07", "bm08", "bm09",
                             "bm10", "bm11", "bm12", "bm13", "bm14", "bm15", "bm16", "bm17", "bm18", "bm19",
                             "bm20", "bm21", "bm22", "bm23", "bm24", "bm25", "bm83"};

struct Key {
  int t;
  float v[3];
  bool handles;
  float in[3], out[3];
};

struct Scalar {
  int t;
  float v;
};

struct Obj {
  std::string name;
  bool camera = false;
  std::string target;
  std::vector<Key> keys;
  std::vector<Scalar> path, fov;
  std::string command;
  bool hasModel = false;
  std::vector<std::string> models;  // the ids written
};

struct Scene {
  std::string tag;
  int end = 250;
  std::vector<Obj> objects;
};

bool fail(const std::string &file, int line, const std::string &why)
{
  std::fprintf(stderr, "databuild: %s:%d: %s\n", file.c_str(), line, why.c_str());
  return false;
}

bool isModelId(const std::string &id)
{
  return id.size() == 4 && std::islower(static_cast<unsigned char>(id[0])) &&
         std::islower(static_cast<unsigned char>(id[1])) && std::isdigit(static_cast<unsigned char>(id[2])) &&
         std::isdigit(static_cast<unsigned char>(id[3]));
}

bool isName(const std::string &n)
{
  if (n.empty() || n.size() > 60)
    return false;
  for (char c : n)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
      return false;
  return n != "NULL";
}

bool parse(const std::string &file, const std::string &text, Scene &sc)
{
  std::istringstream in(text);
  std::string line;
  int number = 0;
  Obj *cur = nullptr;
  while (std::getline(in, line)) {
    number++;
    const size_t hash = line.find('#');
    if (hash != std::string::npos)
      line.erase(hash);
    std::istringstream w(line);
    std::string word;
    if (!(w >> word))
      continue;
    auto need = [&](bool ok, const char *why) { return ok || fail(file, number, why); };
    if (word == "scene") {
      if (!need(bool(w >> sc.tag), "scene needs its tag"))
        return false;
    } else if (word == "end") {
      if (!need(bool(w >> sc.end) && sc.end > 0, "end needs a frame count above 0"))
        return false;
    } else if (word == "object" || word == "camera") {
      Obj o;
      o.camera = word == "camera";
      if (!need(bool(w >> o.name) && isName(o.name), "an object needs a name of letters, digits and '_'"))
        return false;
      for (const Obj &e : sc.objects)
        if (e.name == o.name)
          return fail(file, number, "the name " + o.name + " is taken");
      sc.objects.push_back(o);
      cur = &sc.objects.back();
    } else if (!cur) {
      return fail(file, number, "'" + word + "' before the first object");
    } else if (word == "target") {
      if (!need(bool(w >> cur->target), "target needs an object's name"))
        return false;
    } else if (word == "key") {
      Key k{};
      if (!need(bool(w >> k.t >> k.v[0] >> k.v[1] >> k.v[2]), "key needs a frame and three numbers"))
        return false;
      if (!cur->keys.empty() && k.t <= cur->keys.back().t)
        return fail(file, number, "the keys' frames must rise");
      cur->keys.push_back(k);
    } else if (word == "handles") {
      if (cur->keys.empty())
        return fail(file, number, "handles before a key");
      Key &k = cur->keys.back();
      if (!need(bool(w >> k.in[0] >> k.in[1] >> k.in[2] >> k.out[0] >> k.out[1] >> k.out[2]), "handles needs six numbers"))
        return false;
      k.handles = true;
    } else if (word == "path" || word == "fov") {
      Scalar s{};
      if (!need(bool(w >> s.t >> s.v), "needs a frame and a number"))
        return false;
      std::vector<Scalar> &list = word == "path" ? cur->path : cur->fov;
      if (!list.empty() && s.t <= list.back().t)
        return fail(file, number, "the keys' frames must rise");
      if (word == "fov" && !cur->camera)
        return fail(file, number, "only a camera has a field of view");
      if (word == "fov" && (s.v <= 1 || s.v >= 170))
        return fail(file, number, "a field of view lies between 1 and 170 degrees");
      list.push_back(s);
    } else if (word == "model") {
      std::string id, a, b;
      if (!need(bool(w >> id), "model needs an id"))
        return false;
      const size_t dash = id.find('-');
      if (!isModelId(id.substr(0, dash)) || (dash != std::string::npos && !isModelId(id.substr(dash + 1))))
        return fail(file, number, "a model id is two lower-case letters and two digits: " + id);
      int order = 0;
      std::string phase;
      while (w >> a) {
        if (a == "order" && (w >> order) && order >= 0 && order < 10)
          continue;
        if (a == "day" || a == "night") {
          phase = a == "day" ? "DAY" : "NIGHT";
          continue;
        }
        return fail(file, number, "model takes 'order N' and 'day' or 'night'");
      }
      cur->models.push_back(id);
      cur->command += "SET_MODEL_FILE(" + id + "," + std::to_string(order) + (phase.empty() ? "" : "," + phase) + ")";
      cur->hasModel = true;
    } else if (word == "fsh") {
      std::string n;
      if (!need(bool(w >> n) && isModelId(n), "fsh needs a model id"))
        return false;
      cur->command += "SET_FSH(" + n + ")";
    } else if (word == "lighting" || word == "zbuffer") {
      std::string v;
      if (!need(bool(w >> v) && (v == "on" || v == "off"), "needs on or off"))
        return false;
      cur->command += std::string(word == "lighting" ? "SET_LIGHTING(" : "SET_ZBUFFER(") + (v == "on" ? "ON" : "OFF") + ")";
    } else if (word == "distant") {
      cur->command += "SET_DISTANT(ON)";
    } else if (word == "animrate") {
      float r = 0;
      if (!need(bool(w >> r) && r > 0 && r < 100, "animrate needs a rate above 0"))
        return false;
      char t[32];
      std::snprintf(t, sizeof t, "%g", double(r));
      cur->command += std::string("SET_MODEL_ANIM_RATE(") + t + ")";
    } else if (word == "hide") {
      std::string id, ph;
      if (!need(bool(w >> id) && isModelId(id), "hide needs a model id"))
        return false;
      if (!cur->camera)
        return fail(file, number, "only a camera hides models");
      cur->command += "HIDE_MODEL(" + id;
      if (w >> ph) {
        if (ph != "day" && ph != "night")
          return fail(file, number, "hide takes 'day' or 'night'");
        cur->command += ph == "day" ? ",DAY" : ",NIGHT";
      }
      cur->command += ")";
    } else
      return fail(file, number, "unknown statement '" + word + "'");
    std::string rest;
    if (w >> rest)
      return fail(file, number, "more than the statement takes: " + rest);
  }
  // The whole scene: its tag, a model object and a camera, targets that exist.
  if (sc.tag.empty())
    return fail(file, 1, "no scene statement");
  bool model = false, camera = false;
  for (const Obj &o : sc.objects) {
    model |= o.hasModel;
    camera |= o.camera;
    if (!o.target.empty()) {
      bool found = false;
      for (const Obj &e : sc.objects)
        found |= e.name == o.target;
      if (!found)
        return fail(file, number, o.name + "'s target " + o.target + " is not an object of the scene");
    }
    if (o.camera && o.keys.empty())
      return fail(file, number, "the camera " + o.name + " has no position key");
    if (!o.path.empty() && o.keys.size() < 2)
      return fail(file, number, o.name + " runs on a path of fewer than two keys");
    if (o.command.size() > 2000)
      return fail(file, number, o.name + "'s commands are too long");
  }
  if (!model || !camera)
    return fail(file, number, "a scene needs at least one model object and one camera");
  return true;
}

std::string num(float v)
{
  char t[32];
  std::snprintf(t, sizeof t, "%.6ff", double(v));
  return t;
}

// A list of floats in the file's form: each but the last followed by its
// suffix, a comma and a blank; the line ends with a comma.
std::string floats(const float *v, int n)
{
  std::string s = "\t";
  for (int k = 0; k < n; k++)
    s += num(v[k]) + (k + 1 < n ? ", " : ",");
  return s + "\n";
}

void times(std::string &o, const std::string &name, const std::vector<int> &ts)
{
  o += "FMP_Time " + name + " [" + std::to_string(ts.size() + 1) + "] =\n{\n";
  for (int t : ts)
    o += "\t" + std::to_string(t) + ",\n";
  o += "\t-1,\n};\n";
}

void scalars(std::string &o, const std::string &name, const std::vector<Scalar> &list)
{
  o += "float " + name + " [" + std::to_string(list.size()) + "] =\n{\n";
  std::vector<int> ts;
  for (const Scalar &s : list) {
    o += floats(&s.v, 1);
    ts.push_back(s.t);
  }
  o += "};\n";
  times(o, name + "_t", ts);
}

std::string write(const Scene &sc)
{
  std::string o;
  const int n = int(sc.objects.size());
  o += "FMP_Sequence " + sc.tag + " =\n{\n\t\"" + sc.tag + "\",\n\t0,\n\t" + std::to_string(n) + ",\n\t" +
       std::to_string(sc.end) + ",\n};\n";
  o += "FMP_Object * " + sc.tag + "_objects [" + std::to_string(n) + "] =\n{\n";
  for (const Obj &ob : sc.objects)
    o += "\t&" + ob.name + ",\n";
  o += "};\n";
  auto indexOf = [&](const std::string &name) {
    for (int k = 0; k < n; k++)
      if (sc.objects[size_t(k)].name == name)
        return k;
    return -1;
  };
  for (const Obj &ob : sc.objects) {
    const std::string &b = ob.name;
    const bool handles = !ob.keys.empty() && [&] {
      for (const Key &k : ob.keys)
        if (k.handles)
          return true;
      return false;
    }();
    auto ref = [](bool present, const std::string &name) { return "\t" + (present ? name : std::string("NULL")) + ",\n"; };
    o += "FMP_Object " + b + " =\n{\n";
    o += "\t\"" + b + "\",\n";
    o += "\t" + std::to_string(ob.camera ? 2 : 0) + ",\n";
    o += "\t" + std::to_string(ob.target.empty() ? -1 : indexOf(ob.target)) + ",\n";
    const bool pos = !ob.keys.empty();
    o += ref(pos, b + "_pos") + ref(pos, b + "_pos_t") + "\tNULL,\n" + ref(pos && handles, b + "_pos_h");
    const bool path = !ob.path.empty();
    o += ref(path, b + "_path") + ref(path, b + "_path_t") + "\tNULL,\n\tNULL,\n";
    o += ref(!ob.command.empty(), b + "_cmd");
    o += "\tNULL,\n\tNULL,\n";
    o += ref(ob.camera, b + "_cd");
    o += "};\n";
    if (pos) {
      o += "FMP_Pos3 " + b + "_pos [" + std::to_string(ob.keys.size()) + "] =\n{\n";
      std::vector<int> ts;
      for (const Key &k : ob.keys) {
        o += floats(k.v, 3);
        ts.push_back(k.t);
      }
      o += "};\n";
      times(o, b + "_pos_t", ts);
      if (handles) {
        o += "FMP_Bezier3 " + b + "_pos_h [" + std::to_string(ob.keys.size()) + "] =\n{\n";
        for (const Key &k : ob.keys) {
          // Unhandled keys take their own point for both handles.
          const float v[8] = {0, 0, k.handles ? k.in[0] : k.v[0], k.handles ? k.in[1] : k.v[1],
                              k.handles ? k.in[2] : k.v[2], k.handles ? k.out[0] : k.v[0],
                              k.handles ? k.out[1] : k.v[1], k.handles ? k.out[2] : k.v[2]};
          o += floats(v, 8);
        }
        o += "};\n";
      }
    }
    if (path)
      scalars(o, b + "_path", ob.path);
    if (!ob.command.empty())
      o += "char " + b + "_cmd [" + std::to_string(ob.command.size() + 1) + "] =\n\"" + ob.command + "\"\n;\n";
    if (ob.camera) {
      o += "FMP_CameraData " + b + "_cd =\n{\n";
      o += ref(!ob.fov.empty(), b + "_fov") + ref(!ob.fov.empty(), b + "_fov_t") + "\tNULL,\n\tNULL,\n};\n";
      if (!ob.fov.empty())
        scalars(o, b + "_fov", ob.fov);
    }
  }
  return o;
}

} // namespace

namespace {

// A model's day and night geometry and its picture bank and layout, named
// by the day id; each checked by the engine's own readers.
bool writeModel(const BuildContext &ctx, const std::string &dayId, std::map<std::string, std::vector<uint8_t>> &files)
{
  for (const char phase : {'m', 'n'}) {
    std::string id = dayId;
    id[1] = phase;
    T3wModel m;
    if (!FEM_model(id, m)) {
      std::fprintf(stderr, "databuild: fmp: no model is made for the id %s\n", id.c_str());
      return false;
    }
    const std::vector<uint8_t> b = T3W_write(m);
    char why[256] = {};
    if (!T3D_checkFile(b.data(), b.size(), nullptr, why)) {
      std::fprintf(stderr, "databuild: fmp: %s.t3d: %s\n", id.c_str(), why);
      return false;
    }
    files[id + ".t3d"] = b;
  }
  TplOutput out;
  std::string error;
  if (!TPL_write(dayId, 64, FEM_images(dayId), out, error)) {
    std::fprintf(stderr, "databuild: fmp: %s.tpl: %s\n", dayId.c_str(), error.c_str());
    return false;
  }
  char why[256] = {};
  if (!TM_checkLayout(out.layout.c_str(), why) || !SHAPE_bankcheck(out.bank.data(), out.bank.size(), why)) {
    std::fprintf(stderr, "databuild: fmp: %s: %s\n", dayId.c_str(), why);
    return false;
  }
  files[dayId + ".tpl"] = std::vector<uint8_t>(out.layout.begin(), out.layout.end());
  files[dayId + ".fsh"] = out.bank;
  (void)ctx;
  return true;
}

// The emblem's mesh, its picture and their layout.
bool writeEmblem(std::map<std::string, std::vector<uint8_t>> &files)
{
  const std::vector<uint8_t> b = T3W_write(FEM_emblem());
  char why[256] = {};
  if (!T3D_checkFile(b.data(), b.size(), nullptr, why)) {
    std::fprintf(stderr, "databuild: fmp: embl.t3d: %s\n", why);
    return false;
  }
  TplOutput out;
  std::string error;
  if (!TPL_write("embl", 128, FEM_emblemImages(), out, error)) {
    std::fprintf(stderr, "databuild: fmp: embl.tpl: %s\n", error.c_str());
    return false;
  }
  if (!TM_checkLayout(out.layout.c_str(), why) || !SHAPE_bankcheck(out.bank.data(), out.bank.size(), why)) {
    std::fprintf(stderr, "databuild: fmp: embl: %s\n", why);
    return false;
  }
  files["embl.t3d"] = b;
  files["embl.tpl"] = std::vector<uint8_t>(out.layout.begin(), out.layout.end());
  files["embl.fsh"] = out.bank;
  return true;
}

// The front end's player texture layouts: the player viewer's kit, skin,
// face and hair slots, the full one for a high-end machine and the medium
// one (every slot half its size) for the others.
bool writePlayerLayouts(std::map<std::string, std::vector<uint8_t>> &files)
{
  for (const bool half : {false, true}) {
    const std::string text = PK_layout(half);
    char why[256] = {};
    if (!TM_checkLayout(text.c_str(), why)) {
      std::fprintf(stderr, "databuild: fmp: %s: %s\n", half ? "felaymed.tpl" : "felayout.tpl", why);
      return false;
    }
    std::vector<uint8_t> bytes(text.begin(), text.end());
    db_addtrailer(bytes);
    files[half ? "felaymed.tpl" : "felayout.tpl"] = bytes;
  }
  return true;
}

} // namespace

int db_stage_fmp(const BuildContext &ctx)
{
  std::map<std::string, std::vector<uint8_t>> files;  // name -> bytes, also packed into all.viv
  std::set<std::string> models;
  for (const char *tag : kTags) {
    const std::string src = ctx.content + "/fet3d/" + tag + ".txt";
    std::vector<uint8_t> bytes;
    if (!db_readfile(src, bytes)) {
      std::fprintf(stderr, "databuild: cannot read %s\n", src.c_str());
      return 1;
    }
    Scene sc;
    if (!parse(src, std::string(bytes.begin(), bytes.end()), sc))
      return 1;
    if (sc.tag != tag)
      return fail(src, 1, "the scene's tag is not " + std::string(tag)), 1;
    const std::string text = write(sc);
    const std::string name = std::string(tag) + ".pat";
    char why[FMP_WHYMAX];
    FMP_Sequence *back = FMPparseFile(text.data(), text.size(), name.c_str(), why, sizeof why);
    if (!back) {
      std::fprintf(stderr, "databuild: %s written from %s does not read back: %s\n", name.c_str(), src.c_str(), why);
      return 1;
    }
    FMPfreeFile(back);
    files[name] = std::vector<uint8_t>(text.begin(), text.end());
    for (const Obj &o : sc.objects)
      for (const std::string &id : o.models)
        models.insert(id.substr(0, 4));
  }
  for (const std::string &id : models)
    if (!writeModel(ctx, id, files))
      return 1;
  if (!writeEmblem(files))
    return 1;
  // The player viewer reads its layout as a match file beside the kits
  // (not among the scenes' files: the front end's tables take its pages
  // only while the viewer shows a figure).
  std::map<std::string, std::vector<uint8_t>> layouts;
  if (!writePlayerLayouts(layouts))
    return 1;
  for (const auto &[name, bytes] : layouts)
    if (!db_writefile(ctx.out + "/data/be/player/" + name, bytes))
      return 1;
  std::vector<BigMember> members;
  for (const auto &[name, bytes] : files) {
    if (!db_writefile(ctx.out + "/data/cmn/fet3d/" + name, bytes))
      return 1;
    members.push_back({name.c_str(), bytes.data(), uint32_t(bytes.size())});
  }
  std::vector<uint8_t> viv;
  if (!BIG_write(members.data(), int(members.size()), 0, viv) ||
      !db_writefile(ctx.out + "/data/cmn/fet3d/all.viv", viv)) {
    std::fprintf(stderr, "databuild: fmp: cannot write all.viv\n");
    return 1;
  }
  return 0;
}
