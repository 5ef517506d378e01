// t3dview: a model's contents (info), contact sheets of it drawn through
// the engine (sheet) and a turntable in the game window (show). Sheets are
// drawn headless on the rasterizer linked in: 8 yaws by 2 pitches, the
// hardware path at 32 bits or the software path at 8 bits.
// A damaged model is refused by the game's loader (its banner and the
// file's name, exit code 3).
#include "drivers/soft/plxdrv.h"
#include "drivers/soft/plxdrv_bind.h"
#include "host/host_file.h"
#include "host/host_input.h"
#include "host/host_sys.h"
#include "host/host_time.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/key.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/thread.h"
#include "mosk/pc/timer.h"
#include "mosk/pc/window.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/clipdraw.h"
#include "mosk/pc/dyntexture.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/ploxen.h"
#include "pc/source/t3d/t3ddaynight.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dlight.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dxform.h"
#include "pc/source/t3d/tm.h"
#include "pc/source/t3d/wu.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads a model and shows it three ways: as a text listing, as a sheet of rendered views, or
// turning in a window. The main function picks one by its first argument. The listing loads the
// model, then walks the raw bytes a second time for the chunk names. The two drawing paths share
// one order of work: open the engine, bind a driver, start the texture manager, take the layout
// and bank, load the model, collect colours, build the palette, create textures, then draw. That
// order matters, as the palette is built from colours gathered before it and the bank is applied
// to textures already made.
std::vector<uint8_t> readAll(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  // Ends the process instead of returning, so callers need no test of their own. A file that
  // exists but is empty still comes back as an empty vector.
  if (!in) {
    std::fprintf(stderr, "t3dview: cannot open %s\n", path.c_str());
    std::exit(2);
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int info(const std::string &path)
{
  const std::vector<uint8_t> b = readAll(path);
  // The load comes before the walk below, which takes counts and sizes straight from the bytes and
  // relies on the loader having refused a damaged model.
  const int slot = T3D_loadObject(b.data(), b.size(), nullptr, path.c_str());
  const T3D_Object *o = T3D_getObjectBySlot(slot);
  // Nine zeroed bytes for an eight-byte field, so a name that fills the field still ends in a
  // zero.
  char name[9] = {};
  std::memcpy(name, b.data() + 8, 8);
  std::printf("model %s (%s), %zu bytes\n", name, path.c_str(), b.size());
  std::printf("chunks:");
  // Chunks start after 16 bytes: the opening tag, the version and the eight-byte name. Each begins
  // with a four-byte tag and a four-byte count, hence the test for eight bytes left.
  for (size_t pos = 16; pos + 8 <= b.size();) {
    int32_t count;
    std::memcpy(&count, &b[pos + 4], 4);
    std::printf(" %.4s(%d)", reinterpret_cast<const char *>(&b[pos]), count);
    if (!std::memcmp(&b[pos], "T3d", 3) || count == 0)
      break;
    const char *t = reinterpret_cast<const char *>(&b[pos]);
    // Bytes per record, which must agree with what T3W_write puts out. A vertex, for example, is
    // two sets of position, weight and bone (20 bytes each), flags and normal index (8), colour
    // (12) and two more words (8), 68 in all.
    const size_t rec = !std::strncmp(t, "VERT", 4)   ? 68
                       : !std::strncmp(t, "NORM", 4) ? 24
                       : !std::strncmp(t, "SKEL", 4) ? 128
                       : !std::strncmp(t, "MATR", 4) ? 80
                                                     : 0;
    pos += 8;
    if (rec)
      pos += rec * size_t(count);
    else if (!std::strncmp(t, "OBJT", 4)) {
      // The element chunk has one more word after its count, the total of triangles over all
      // elements.
      pos += 4;
      for (int e = 0; e < count; e++) {
        // Elements vary in length: a 104-byte head with its triangle count 80 bytes in, then 64
        // bytes a triangle. An element of 12 triangles takes 104 + 768 = 872 bytes.
        int32_t fc;
        std::memcpy(&fc, &b[pos + 4 + 76], 4);
        pos += 104 + size_t(fc) * 64;
      }
    }
  }
  std::printf("\nvertices %d, normals %d, bones %d, materials %d, elements %d, triangles %d\n", o->vertexCount,
              o->normalCount, o->boneCount, o->materialCount, o->elementCount, T3D_objectFaceCount(o));
  for (int i = 0; i < o->boneCount; i++)
    std::printf("bone %d: parent %d, position (%g, %g, %g)\n", i, o->bones[i].parent, double(o->bones[i].pos[0]),
                double(o->bones[i].pos[1]), double(o->bones[i].pos[2]));
  // The bounds start inside out, so the first element's box replaces both ends whatever its sign.
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (int e = 0; e < o->elementCount; e++) {
    // Only the printing stops at 40 elements; the bounds below still take in the rest. The %.20s
    // limits the read to the name field, which has no closing zero when the name fills it.
    const T3D_Element &el = o->elements[e];
    if (e < 40)
      std::printf("element %.20s: %d triangles, bone %d, flags 0x%x\n", el.name, el.faceCount, el.bone, el.flags);
    for (int a = 0; a < 3; a++) {
      lo[a] = std::min(lo[a], el.box[2 * a]);
      hi[a] = std::max(hi[a], el.box[2 * a + 1]);
    }
  }
  if (o->elementCount > 40)
    std::printf("... %d elements in all\n", o->elementCount);
  for (int i = 0; i < o->materialCount; i++)
    std::printf("material %.16s: colour 0x%06x, flags 0x%x\n", o->materials[i].name, o->materials[i].colour,
                o->materials[i].flags);
  std::printf("box x %g..%g, y %g..%g, z %g..%g\n", double(lo[0]), double(hi[0]), double(lo[1]), double(hi[1]),
              double(lo[2]), double(hi[2]));
  return 0;
}

// Sets up the linked-in rasterizer with no window of the host's. The class is chosen before the
// driver starts, and the mode is looked up in the table the driver then reports.
void bindRaster(int bits)
{
  PLXDRV_setclass(bits == 8);
  PLXDRV_init();
  const PloxenAbout *a = PLXDRV_about();
  // Mode numbers count from 1 up to and including nmodes. With several matches the last one wins;
  // with none, mode 0 is set.
  int mode = 0;
  for (uint32_t m = 1; m <= a->nmodes; ++m)
    if (a->modes[m].bits == bits && a->modes[m].width == 512 && a->modes[m].height == 384)
      mode = int(m);
  PLXDRV_setvideomode(mode, 1, bits == 8 ? 0 : 1);
  PLXDRV_bindentries();
  PLXDRV_window(2);
  // The graph layer and the engine are told the same 512 x 384 as the mode. One sheet tile of 160
  // x 120 fits well inside it.
  GRAPH_setdisplaysize(512, 384);
  T3D_useDriver(bits == 8, 512, 384, bits);
}

// Returns 0 when the sheet is written, 2 when it cannot be written and 3 when the layout, bank or
// colour set is refused.
int sheet(const std::string &path, const std::string &layout, const std::string &bankPath, const std::string &driver,
          const std::string &out, const std::string &colours = "")
{
  // A driver name containing "soft" picks the 8-bit path, and other names the 32-bit one.
  const bool soft = driver.find("soft") != std::string::npos;
  const int bits = soft ? 8 : 32;
  const auto t0 = std::chrono::steady_clock::now();
  T3D_openEngine();
  bindRaster(bits);
  DTEX_init(8 << 20);
  TM_init(80, 600, 0);
  // Declared out here because sb points into bank's bytes and is used again after the textures are
  // created; a narrower scope would leave it dangling.
  std::vector<uint8_t> lay, bank;
  const ShapeBank *sb = nullptr;
  if (!layout.empty()) {
    lay = readAll(layout);
    // The layout functions get a bare character pointer with no length, so the text needs a
    // closing zero.
    lay.push_back(0);
    char why[256];
    if (!TM_checkLayout(reinterpret_cast<const char *>(lay.data()), why)) {
      std::fprintf(stderr, "T3D - texture manager\nERROR - %s\nin %s\n", why, layout.c_str());
      return 3;
    }
    TM_parseLayout(reinterpret_cast<const char *>(lay.data()), 0, layout.c_str());
  }
  if (!bankPath.empty()) {
    bank = readAll(bankPath);
    char why[128];
    // The bytes are treated as a ShapeBank only once this check has passed.
    if (!SHAPE_bankcheck(bank.data(), bank.size(), why)) {
      std::fprintf(stderr, "t3dview: %s: %s\n", bankPath.c_str(), why);
      return 3;
    }
    sb = reinterpret_cast<const ShapeBank *>(bank.data());
    TM_claimBank(sb);
  }
  const std::vector<uint8_t> b = readAll(path);
  // The background joins the palette's colours so that the 8-bit path has a near match to clear
  // with.
  const uint32_t bg = 0xFF203040u;
  Pal8_addColours(1, &bg);
  const int slot = T3D_loadObject(b.data(), b.size(), nullptr, path.c_str());
  T3D_Object *o = T3D_getObjectBySlot(slot);
  for (int v = 0; v < o->vertexCount; v++)
    Wu_addColour(int(o->vertices[v].r) & 255, int(o->vertices[v].g) & 255, int(o->vertices[v].b) & 255, 16);
  // Built after the background and every vertex colour have been added; colours added later would
  // not be in it.
  Pal8_build();
  TM_createTextures();
  if (sb)
    TM_applyBank(sb);
  T3D_setObjectLit(0);
  // A model with colour-set indices in its vertex colours (a stadium) takes
  // the first set of a colour-set bank, every face seen from both sides.
  std::vector<uint8_t> sets;
  // Each test guards the next: the bank is searched only if it checks out, and the size is asked
  // only of a shape that was found. Sixteen colours of four bytes make the 64.
  if (!colours.empty()) {
    sets = readAll(colours);
    char why[128];
    const Shape *first = nullptr;
    if (!SHAPE_bankcheck(sets.data(), sets.size(), why) ||
        !(first = SHAPE_bankfind(reinterpret_cast<const ShapeBank *>(sets.data()), "svc0")) || SHAPE_bytes(first) < 64) {
      std::fprintf(stderr, "t3dview: %s: no 16-colour set svc0\n", colours.c_str());
      return 3;
    }
    T3D_selectObject(slot);
    T3D_setElementFlags(nullptr, 0x80000004u);
    // The one set is passed for both of the sets the call takes, so no second set has to be in the
    // bank.
    T3D_initDayNight(slot, first, first, 1);
    T3D_setDayNightLevel(0);
  }
  T3D_prepareTextures();
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (int e = 0; e < o->elementCount; e++)
    for (int a = 0; a < 3; a++) {
      lo[a] = std::min(lo[a], o->elements[e].box[2 * a]);
      hi[a] = std::max(hi[a], o->elements[e].box[2 * a + 1]);
    }
  const float c[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  // The largest half extent of the box, at least 1 so that the camera keeps its distance from a
  // tiny model. The 100-unit test cube gives r = 50 and a camera 225 away.
  float r = 1;
  for (int a = 0; a < 3; a++)
    r = std::max(r, (hi[a] - lo[a]) / 2);
  // Puts the middle of the box at the origin, which the camera circles.
  T3D_setObjectPosition(-c[0], -c[1], -c[2]);
  T3D_setObjectDepthSort(1);
  constexpr int CW = 160, CH = 120, COLS = 8, ROWS = 2;
  std::vector<uint32_t> img(size_t(CW) * COLS * CH * ROWS);
  const uint32_t *pal = Pal8_palette().colours;
  for (int row = 0; row < ROWS; row++)
    for (int col = 0; col < COLS; col++) {
      // The clear value is in the surface's own format: a palette index at 8 bits, a full colour
      // at 32.
      PLXDRV_setstate(PLOXEN_STATE_CLEARCOLOUR, soft ? Pal8_nearestIndex(bg) : intptr_t(bg));
      PLXDRV_clearwindow();
      // Yaw moves an eighth of a turn per column (0.785398 is pi / 4), so eight columns close the
      // circle. The position formula keeps the camera exactly d from the origin at each angle; at
      // yaw 0 it stands on the negative z side.
      const float P = row ? -0.6f : -0.15f, Y = float(col) * 0.785398f, d = r * (colours.empty() ? 4.5f : 2.6f);
      T3D_selectCamera(0);
      T3D_setCameraPosition(d * std::sin(Y) * std::cos(P), d * std::sin(P), -d * std::cos(P) * std::cos(Y));
      T3D_setCameraAngles(P, Y, 0);
      T3D_setCameraViewport(CW, CH, 0, 0);
      T3D_setCameraFov(0.55f);
      // Large models (a stadium) stand farther off than the default depth range.
      T3D_setCameraDepthRange(1.0f, std::max(64000.0f, d * 2));
      T3D_beginFrame();
      // The software path draws with no depth buffer, so the depth sort set on the object above is
      // what orders its faces.
      T3D_setDepthBuffer(!soft);
      T3D_selectObject(slot);
      T3D_drawObject(nullptr);
      // Sized for four bytes a pixel; the 8-bit path fills just the first quarter, one index a
      // pixel.
      std::vector<uint8_t> raw(size_t(CW) * CH * 4);
      PLXDRV_readrect(0, 0, CW, CH, raw.data());
      for (int y = 0; y < CH; y++)
        for (int x = 0; x < CW; x++) {
          uint32_t px;
          if (soft)
            px = pal[raw[size_t(y) * CW + x]];
          else
            std::memcpy(&px, &raw[(size_t(y) * CW + x) * 4], 4);
          // Rows of the sheet run across all eight tiles. Pixel (4, 3) of row 1, column 2 lands at
          // (120 + 3) * 1280 + 320 + 4 = 157764.
          img[size_t(row * CH + y) * CW * COLS + size_t(col * CW + x)] = px;
        }
    }
  // An 18-byte TGA header: type 2 is uncompressed true colour, sizes are low byte first (1280 is
  // stored as 0, 5), and 0x20 in the last byte says the rows start at the top, as they do in img.
  std::vector<uint8_t> f(18, 0);
  const int W = CW * COLS, H = CH * ROWS;
  f[2] = 2;
  f[12] = W & 255;
  f[13] = W >> 8;
  f[14] = H & 255;
  f[15] = H >> 8;
  f[16] = 24;
  f[17] = 0x20;
  // TGA wants blue, green, red, which is the low three bytes in order: 0xFF203040 is written as 40
  // 30 20. The alpha byte is dropped.
  for (uint32_t px : img) {
    f.push_back(uint8_t(px));
    f.push_back(uint8_t(px >> 8));
    f.push_back(uint8_t(px >> 16));
  }
  std::ofstream o2(out, std::ios::binary);
  o2.write(reinterpret_cast<const char *>(f.data()), std::streamsize(f.size()));
  // A failed open is caught here too, since writing to a stream that did not open leaves it
  // failed.
  if (!o2) {
    std::fprintf(stderr, "t3dview: cannot write %s\n", out.c_str());
    return 2;
  }
  // The time covers the whole job, from opening the engine through loading and drawing to writing
  // the sheet.
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%s: 16 views of %s through the %s path in %.1f ms\n", out.c_str(), path.c_str(),
              soft ? "software (8-bit)" : "hardware (32-bit)", ms);
  T3D_destroyObject(slot);
  TM_shutdown();
  T3D_closeEngine();
  return 0;
}

// A turntable in the game window through the driver loaded by name (the
// install tree's plxrasterd at 32 bits, plxsoftd at 8); Esc or closing the
// window ends it.
int show(const std::string &path, const std::string &layout, const std::string &bankPath, const std::string &driver)
{
  if (HOST_headless()) {
    std::fprintf(stderr, "t3dview: no display (headless); use sheet\n");
    return 2;
  }
  const bool soft = driver.find("soft") != std::string::npos;
  const int bits = soft ? 8 : 32;
  SYS_installabort();
  THREAD_init(0);
  FILESYS_init(0, 0, 0);
  TIMER_init(0);
  // An empty variable counts as unset, and the folder then comes from the install directory.
  const char *env = std::getenv("TAVO2000_DATA");
  const std::string folder = env && *env ? std::string(env) : std::string(HOST_installdir()) + "/../game";
  PLOXEN_setfolder(folder.c_str());
  if (!PLOXEN_open(soft ? "plxsoftd" : "plxrasterd")) {
    std::fprintf(stderr, "t3dview: the driver cannot be opened in %s\n", folder.c_str());
    return 2;
  }
  GRAPH_settings.flags &= ~1;
  T3D_openEngine();
  // The window must be open before the keys are set up and the engine is told the size and depth
  // it draws at.
  if (GRAPH_setdisplay(640, 480, bits, 2, soft ? 0 : 1) != 1) {
    std::fprintf(stderr, "t3dview: the game window cannot be opened\n");
    return 2;
  }
  KEY_init();
  T3D_useDriver(soft, 640, 480, bits);
  DTEX_init(8 << 20);
  TM_init(80, 600, 0);
  std::vector<uint8_t> lay, bank;
  const ShapeBank *sb = nullptr;
  if (!layout.empty()) {
    lay = readAll(layout);
    lay.push_back(0);
    TM_parseLayout(reinterpret_cast<const char *>(lay.data()), 0, layout.c_str());
  }
  if (!bankPath.empty()) {
    bank = readAll(bankPath);
    char why[128];
    if (!SHAPE_bankcheck(bank.data(), bank.size(), why)) {
      std::fprintf(stderr, "t3dview: %s: %s\n", bankPath.c_str(), why);
      return 3;
    }
    sb = reinterpret_cast<const ShapeBank *>(bank.data());
    TM_claimBank(sb);
  }
  const std::vector<uint8_t> b = readAll(path);
  const int slot = T3D_loadObject(b.data(), b.size(), nullptr, path.c_str());
  T3D_Object *o = T3D_getObjectBySlot(slot);
  for (int v = 0; v < o->vertexCount; v++)
    Wu_addColour(int(o->vertices[v].r) & 255, int(o->vertices[v].g) & 255, int(o->vertices[v].b) & 255, 16);
  Pal8_build();
  TM_createTextures();
  if (sb)
    TM_applyBank(sb);
  T3D_setObjectLit(0);
  T3D_setObjectDepthSort(1);
  // The same centre and radius as in the sheet, worked out an axis at a time.
  float r = 1, c[3] = {0, 0, 0};
  for (int a = 0; a < 3; a++) {
    float lo = 1e30f, hi = -1e30f;
    for (int e = 0; e < o->elementCount; e++) {
      lo = std::min(lo, o->elements[e].box[2 * a]);
      hi = std::max(hi, o->elements[e].box[2 * a + 1]);
    }
    c[a] = (lo + hi) / 2;
    r = std::max(r, (hi - lo) / 2);
  }
  T3D_setObjectPosition(-c[0], -c[1], -c[2]);
  const uint64_t start = HOST_tickms();
  for (;;) {
    if (HOST_inputquit())
      break;
    // The key queue is emptied on each pass, even after Esc (27) is seen, so that presses do not
    // pile up behind a slow frame.
    bool quit = false;
    for (int key; (key = GRAPH_getkey()) != 0;)
      quit = quit || key == 27;
    if (quit)
      break;
    T3D_prepareTextures();
    // One radian a second, so a turn takes about 6.3 seconds whatever the frame rate. The start is
    // subtracted as integers first, since a large tick count would lose precision as a float.
    const float Y = float(HOST_tickms() - start) * 0.001f, P = -0.35f, d = r * 4.5f;
    T3D_selectCamera(0);
    T3D_setCameraPosition(d * std::sin(Y) * std::cos(P), d * std::sin(P), -d * std::cos(P) * std::cos(Y));
    T3D_setCameraAngles(P, Y, 0);
    T3D_setCameraViewport(640, 480, 0, 0);
    T3D_setCameraFov(0.55f);
    T3D_beginFrame();
    if (soft && PLOXEN_entries.clearwindow)
      PLOXEN_entries.clearwindow();
    T3D_setDepthBuffer(!soft);
    T3D_selectObject(slot);
    T3D_drawObject(nullptr);
    T3D_endFrame();
    // Gives the processor up for a while between frames.
    HOST_sleepms(10);
  }
  // The object goes first, then the texture manager, the display and the engine, so each is closed
  // while what it was set up on still stands.
  T3D_destroyObject(slot);
  TM_shutdown();
  T3D_closeDisplay();
  T3D_closeEngine();
  return 0;
}

int usage()
{
  std::fprintf(stderr, "usage: t3dview info MODEL\n"
                       "       t3dview sheet MODEL [--layout L --bank B] [--colours SETS] --driver soft|raster --out X.tga\n"
                       "       t3dview show MODEL [--layout L --bank B] [--driver soft|raster]\n");
  return 2;
}

} // namespace

int main(int argc, char **argv)
{
  // Runs before anything else in the program, ahead of the engine calls.
  MEM_initdefault();
  if (argc < 3)
    return usage();
  const std::string cmd = argv[1], model = argv[2];
  if (cmd == "info")
    return info(model);
  if (cmd == "sheet" || cmd == "show") {
    std::string layout, bank, driver = "raster", out, colours;
    // Options come in pairs of name and value, and the bound keeps argv[i + 1] in range. An
    // unknown name ends with the usage text.
    for (int i = 3; i + 1 < argc; i += 2) {
      const std::string k = argv[i], v = argv[i + 1];
      if (k == "--layout")
        layout = v;
      else if (k == "--bank")
        bank = v;
      else if (k == "--driver")
        driver = v;
      else if (k == "--out")
        out = v;
      else if (k == "--colours" && cmd == "sheet")
        colours = v;
      else
        return usage();
    }
    if (cmd == "show")
      return show(model, layout, bank, driver);
    // The sheet has no default name for its output.
    if (out.empty())
      return usage();
    return sheet(model, layout, bank, driver, out, colours);
  }
  return usage();
}
