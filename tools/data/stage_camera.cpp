// The camera data (camera.dat): the thirteen mode records of the game's
// cameras compiled from content/present/camera.txt, with their axes, grid
// cells and height paths, checked by the game's own parser and written with
// the CRC trailer the data-file loader checks.
//
// camera.txt: "mode N" ... "end" blocks, one field a line by its name
// ("height 620"); "axisA" and "axisB" list coordinates, "cells all YMAX YMIN
// PMAX PMIN" fills the grid, "point X Y Z" adds a path point, "bands" takes
// twelve values. '#' starts a comment.
#include "tools/data/databuild.h"

#include "mosk/cmn/crc.h"
#include "pc/source/present/camdata.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// One mode as read from the text, before the grid is spread out. The cell value waits in all until
// the axes are known, so "cells" may come before or after "axisA" and "axisB" in a block.
struct ModeSource {
  CameraModeRecord record{};
  std::vector<int32_t> axisA, axisB;
  std::vector<CameraGridCell> cells;
  bool cellsAll = false;
  CameraGridCell all{};
  std::vector<CameraPoint> path;
  bool seen = false;
};

// Takes the next word as a whole number; a word with anything after the digits fails. Base 0
// accepts hex, and a leading zero means octal: "0x10" is 16 and "010" is 8.
bool number(std::istringstream &in, int64_t *out)
{
  std::string w;
  if (!(in >> w))
    return false;
  char *end = nullptr;
  const long long v = std::strtoll(w.c_str(), &end, 0);
  if (!end || *end)
    return false;
  *out = v;
  return true;
}

// Finds out whether a value fits by casting it and comparing it back. A 16-bit field also takes
// 0..65535 as a bit pattern, so 65535 in a signed field is stored as -1, while -1 in an unsigned
// one is refused.
template <typename T> bool field(std::istringstream &in, T *out)
{
  int64_t v = 0;
  if (!number(in, &v))
    return false;
  *out = T(v);
  return int64_t(*out) == v || (sizeof(T) == 2 && v >= 0 && v <= 0xFFFF);
}

// Looks the name up in one map for each field type, so that field checks the range of the right
// type. The maps hold pointers into r, so they are built anew on each call and cannot be static.
bool setField(CameraModeRecord &r, const std::string &name, std::istringstream &in)
{
  CameraUserSettings &u = r.userSettings;
  const std::map<std::string, int32_t *> i32 = {
      {"defaultFov", &r.defaultFov}, {"fov", &u.fov},           {"heightOffset", &u.heightOffset},
      {"fovMin", &u.fovMin},         {"fovMax", &u.fovMax},     {"heightMin", &u.heightMin},
      {"heightMax", &u.heightMax},   {"boxCentreX", &r.boxCentreX}, {"boxCentreZ", &r.boxCentreZ},
      {"offsetX", &r.offsetX},       {"height", &r.height},     {"offsetZ", &r.offsetZ}};
  const std::map<std::string, uint16_t *> u16 = {
      {"sectorOverride", &r.sectorOverride}, {"boxWidth", &r.boxWidth},     {"boxDepth", &r.boxDepth},
      {"pitchTrigger", &r.pitchTrigger},     {"pitchMin", &r.pitchMin},     {"pitchMax", &r.pitchMax},
      {"pitchRateCatchUp", &r.pitchRateCatchUp}, {"yawTrigger", &r.yawTrigger}, {"yawRelease", &r.yawRelease},
      {"yawMin", &r.yawMin},                 {"yawMax", &r.yawMax},         {"yawRateCatchUp", &r.yawRateCatchUp}};
  const std::map<std::string, int16_t *> i16 = {{"damping", &r.damping},
                                                {"heightQuantum", &r.heightQuantum},
                                                {"highBallLift", &r.highBallLift},
                                                {"yawRate", &r.yawRate},
                                                {"pitchRate", &r.pitchRate}};
  if (auto it = i32.find(name); it != i32.end())
    return field(in, it->second);
  if (auto it = u16.find(name); it != u16.end())
    return field(in, it->second);
  if (auto it = i16.find(name); it != i16.end())
    return field(in, it->second);
  if (name == "recordFlags")
    return field(in, &r.recordFlags);
  if (name == "viewFlags")
    return field(in, &r.viewFlags);
  if (name == "highBallHeight")
    return field(in, &r.highBallHeight);
  if (name == "bands") {
    // The line must fill the whole array; a value too many is caught by the left-over check in
    // parse.
    for (int16_t &b : r.bands)
      if (!field(in, &b))
        return false;
    return true;
  }
  return false;
}

// Reads the file line by line into modes, with m as the open block or -1 between blocks. It stops
// at the first line it cannot take and puts the path, line number and text in why.
bool parse(const std::string &path, ModeSource modes[CAMDATA_MODES], std::string *why)
{
  std::ifstream f(path);
  if (!f) {
    *why = path + ": cannot be read";
    return false;
  }
  std::string line;
  int lineNo = 0, m = -1;
  while (std::getline(f, line)) {
    lineNo++;
    if (const size_t hash = line.find('#'); hash != std::string::npos)
      line.resize(hash);
    std::istringstream in(line);
    std::string w;
    if (!(in >> w))
      continue;
    const std::string where = path + ":" + std::to_string(lineNo) + ": ";
    bool ok = true;
    if (w == "mode") {
      int64_t n = -1;
      // A "mode" inside an open block, a number out of range and a second block for the same mode
      // all fail here.
      ok = m < 0 && number(in, &n) && n >= 0 && n < CAMDATA_MODES && !modes[n].seen;
      if (ok) {
        m = int(n);
        modes[m].seen = true;
      }
    } else if (w == "end") {
      ok = m >= 0;
      m = -1;
    } else if (m < 0)
      ok = false;
    else if (w == "axisA" || w == "axisB") {
      // Values are appended, so an axis may go on over several lines.
      std::vector<int32_t> &axis = w == "axisA" ? modes[m].axisA : modes[m].axisB;
      int64_t v = 0;
      while (number(in, &v))
        axis.push_back(int32_t(v));
    } else if (w == "cells") {
      std::string all;
      CameraGridCell &c = modes[m].all;
      ok = (in >> all) && all == "all" && field(in, &c.yawMax) && field(in, &c.yawMin) && field(in, &c.pitchMax) &&
           field(in, &c.pitchMin);
      modes[m].cellsAll = true;
    } else if (w == "point") {
      CameraPoint p{};
      ok = field(in, &p.x) && field(in, &p.y) && field(in, &p.z);
      // Points keep the order of their lines.
      modes[m].path.push_back(p);
    } else
      ok = setField(modes[m].record, w, in);
    std::string rest;
    // One check for the branches above: a branch that failed, or a word left over, as in "height
    // 620 5", refuses the line.
    if (!ok || (in >> rest)) {
      *why = where + "cannot read \"" + line + "\"";
      return false;
    }
  }
  // The stage writes a record for each mode number, so none may be missing.
  for (int n = 0; n < CAMDATA_MODES; n++)
    if (!modes[n].seen) {
      *why = path + ": no mode " + std::to_string(n);
      return false;
    }
  return true;
}

} // namespace

int db_stage_camera(const BuildContext &ctx)
{
  ModeSource modes[CAMDATA_MODES];
  std::string why;
  const std::string source = ctx.content + "/present/camera.txt";
  if (!parse(source, modes, &why)) {
    std::fprintf(stderr, "databuild: camera: %s\n", why.c_str());
    return 1;
  }
  CameraModeRecord records[CAMDATA_MODES];
  CameraModeView views[CAMDATA_MODES];
  for (int m = 0; m < CAMDATA_MODES; m++) {
    ModeSource &s = modes[m];
    // The grid has one cell between neighbouring coordinates: axes of 5 and 4 values give 4 x 3 =
    // 12 cells. The size test also keeps an empty axis from wrapping round in the unsigned
    // subtraction.
    if (s.cellsAll && s.axisA.size() >= 2 && s.axisB.size() >= 2)
      s.cells.assign((s.axisA.size() - 1) * (s.axisB.size() - 1), s.all);
    records[m] = s.record;
    views[m] = {s.axisA, s.axisB, s.cells, s.path};
  }
  std::vector<uint8_t> bytes;
  CamData_write(records, views, &bytes);
  // The game's own parser must take the file whole.
  CameraData check;
  // The bytes are copied into 32-bit words so that the parser gets a start aligned to four bytes;
  // the count rounds up, 10 bytes taking 3 words.
  std::vector<uint32_t> aligned((bytes.size() + 3) / 4);
  std::memcpy(aligned.data(), bytes.data(), bytes.size());
  if (!CamData_parse({reinterpret_cast<const uint8_t *>(aligned.data()), bytes.size()}, &check, &why)) {
    std::fprintf(stderr, "databuild: camera: %s: %s\n", source.c_str(), why.c_str());
    return 1;
  }
  // The trailer goes on after the check, because the parser is given the bytes without it.
  db_addtrailer(bytes);
  for (int m = 0; m < CAMDATA_MODES; m++)
    std::printf("mode %2d  box (%d, %d) %ux%u  height %d  fov %d  path %zu points\n", m, records[m].boxCentreX,
                records[m].boxCentreZ, records[m].boxWidth, records[m].boxDepth, records[m].height,
                records[m].defaultFov, modes[m].path.size());
  return db_writefile(ctx.out + "/data/cmn/be/camera.dat", bytes) ? 0 : 1;
}
