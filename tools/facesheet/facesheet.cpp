// facesheet --out DIR [--home A --away B --seed S]: contact sheets of the
// install tree's face library (every face in each of the four skin
// palettes, DIR/faces.tga), of the faces a match composes for both squads
// and the referee (DIR/match.tga: a row in each person's own skin tone,
// then a row per skin tone) and of shirt backs numbered 1 to 99 with the
// home squad's names at both texture levels (DIR/backs.tga).
#include "host/host_file.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/cmn/random.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/thread.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/rm/rmface.h"
#include "pc/source/rm/rmlook.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/rm/rmshirt.h"
#include "pc/source/shell/system.h"
#include "tools/matchsim/dbteams.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Sets up the engine far enough to read game data, then draws three sheets on one RGB canvas type
// and writes each as a TGA. Faces are 4-bit pixels coloured through a skin palette, so the four
// palettes load first and serve both the library and the match sheet. The shirt backs take their
// names from the match settings, so they need the teams loaded for the match sheet. Errors raised
// through the engine's hook go to stderr and are answered with 0.
int reportAndContinue(const char *format, ...)
{
  va_list a;
  va_start(a, format);
  std::vfprintf(stderr, format, a);
  va_end(a);
  return 0;
}

// A file that cannot be opened gives an empty vector, not an error, so callers have to test the
// result. Binary mode keeps line-end bytes unchanged.
std::vector<uint8_t> readAll(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pixels are stored as R, G, B from the top row down without padding, and start as dark grey (40,
// 40, 40), which stays visible between cells. Drawing does no clipping: callers must keep every
// cell inside w by h.
struct Sheet {
  int w, h;
  std::vector<uint8_t> rgb;
  Sheet(int w_, int h_) : w(w_), h(h_), rgb(size_t(w_) * size_t(h_) * 3, 40) {}
  void face(int x0, int y0, const uint8_t *pixels, const uint8_t *palette)
  {
    for (int y = 0; y < FACE_SIZE; y++)
      for (int x = 0; x < FACE_SIZE; x++) {
        // Two pixels share a byte, the left one in the low half: 0x3A gives colour 10 at even x
        // and colour 3 at odd x. The palette holds three bytes a colour, so these start at bytes
        // 30 and 9.
        const uint8_t b = pixels[y * FACE_ROWBYTES + x / 2];
        const int v = x & 1 ? b >> 4 : b & 15;
        std::memcpy(&rgb[(size_t(y0 + y) * size_t(w) + size_t(x0 + x)) * 3], palette + v * 3, 3);
      }
  }
  bool write(const std::string &path) const
  {
    uint8_t head[18] = {};
    // Type 2 is uncompressed true colour.
    head[2] = 2;
    // Sizes are stored low byte first: a width of 1312 (0x0520) becomes 0x20, 0x05.
    head[12] = uint8_t(w);
    head[13] = uint8_t(w >> 8);
    head[14] = uint8_t(h);
    head[15] = uint8_t(h >> 8);
    head[16] = 24;
    head[17] = 0x20; // top row first
    std::vector<uint8_t> out(head, head + 18);
    for (size_t i = 0; i < rgb.size(); i += 3) {
      // TGA stores blue first, so each RGB triple is turned round.
      out.push_back(rgb[i + 2]);
      out.push_back(rgb[i + 1]);
      out.push_back(rgb[i]);
    }
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(out.data()), std::streamsize(out.size()));
    return bool(f);
  }
};

} // namespace

// Exit codes: 2 for bad options or no data folder, 3 for missing or damaged game data, 4 for a
// sheet that cannot be written. Sheets finished before a failure stay on disk.
int main(int argc, char **argv)
{
  std::string out;
  int home = 1318, away = 1335;
  uint32_t seed = 7;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    // An option given last without its value fails this test and ends in the usage message.
    if (i + 1 < argc && a == "--out")
      out = argv[++i];
    else if (i + 1 < argc && a == "--home")
      home = std::atoi(argv[++i]);
    else if (i + 1 < argc && a == "--away")
      away = std::atoi(argv[++i]);
    else if (i + 1 < argc && a == "--seed")
      seed = uint32_t(std::strtoul(argv[++i], nullptr, 10));
    else {
      std::fprintf(stderr, "facesheet: %s: expected --out DIR [--home ID --away ID --seed N]\n", a.c_str());
      return 2;
    }
  }
  if (out.empty() || !std::filesystem::is_directory(out)) {
    std::fprintf(stderr, "facesheet: --out must name a folder\n");
    return 2;
  }
  // Must come before the change of current directory below, or a relative --out would be looked up
  // inside the game data.
  out = std::filesystem::absolute(out).string();
  SYS_errorhook = reportAndContinue;
  PRINT_init();
  THREAD_init(0);
  MEM_initdefault();
  FILESYS_init(0, 0, 0);
  const std::string root = HOST_tooldataroot();
  if (!HOST_setcurrentdir(root.c_str())) {
    std::fprintf(stderr, "facesheet: no game data: cannot enter %s\n", root.c_str());
    return 2;
  }
  SYSinitPaths();
  const std::vector<uint8_t> lib = readAll(root + "/data/be/player/text_hi/face/fac0.fsh");
  std::vector<uint8_t> pal = readAll(root + "/data/be/player/skp0.fsh");
  // Cuts off an eight-byte trailer that starts with this tag, so the bank check sees the bank
  // alone. The tag begins with a zero byte, hence memcmp; the size test keeps the subtraction from
  // wrapping.
  if (pal.size() > 8 && !std::memcmp(&pal[pal.size() - 8], "\0cRC", 4))
    pal.resize(pal.size() - 8);
  char why[128] = {};
  if (pal.empty() || !SHAPE_bankcheck(pal.data(), pal.size(), why)) {
    std::fprintf(stderr, "facesheet: data/be/player/skp0.fsh is missing or damaged %s\n", why);
    return 3;
  }
  FaceLibrary table;
  if (FaceImage_tableFrom(lib.data(), lib.size(), "data/be/player/text_hi/face/fac0.fsh", &table) < FACE_LIBRARY)
    return 3;
  // These come from the bank held in pal, which must not be resized or replaced while sheets are
  // still being drawn.
  const uint8_t *skin[4];
  for (int t = 0; t < 4; t++) {
    const std::string name = "skp" + std::to_string(t);
    const Shape *s = SHAPE_bankfind(reinterpret_cast<const ShapeBank *>(pal.data()), name.c_str());
    if (!s) {
      std::fprintf(stderr, "facesheet: skp0.fsh has no %s\n", name.c_str());
      return 3;
    }
    skin[t] = SHAPE_pixels(s);
  }

  // The library: 16 faces a row, ten rows a skin tone.
  Sheet faces(16 * 82, 4 * 10 * 82);
  // Face 37 in tone 2 goes to column 5, row 22, so its corner is at x 411, y 1805. Ten rows hold
  // 160 faces; a larger library would run into the next tone's rows.
  for (int t = 0; t < 4; t++)
    for (int i = 0; i < FACE_LIBRARY; i++)
      faces.face(i % 16 * 82 + 1, (t * 10 + i / 16) * 82 + 1, table.pixels[i], skin[t]);
  if (!faces.write(out + "/faces.tga"))
    return 4;

  // A match's faces.
  std::vector<std::string> lines;
  if (!DBTEAMS_use(home, away, seed, &lines)) {
    for (const std::string &l : lines)
      std::fprintf(stderr, "%s\n", l.c_str());
    return 3;
  }
  // Seeding again starts the referee choice and what follows from --seed, however many random
  // numbers loading the teams used.
  RANDOM_seed(seed);
  RenderLook_chooseReferee();
  std::vector<uint8_t> bank(FACE_BANK_BYTES);
  FaceBank_compose(table, bank.data());
  const ShapeBank *b = reinterpret_cast<const ShapeBank *>(bank.data());
  const MatchSettings &m = *Match_settings();
  Sheet match(FACE_BANK_ENTRIES * 82, 5 * 82);
  for (int i = 0; i < FACE_BANK_ENTRIES; i++) {
    char name[5];
    // Directory entries start at byte 16 and take 8 bytes each, the name in the first four. It has
    // no terminator, so one is added.
    std::memcpy(name, bank.data() + 16 + 8 * i, 4);
    name[4] = 0;
    const Shape *s = SHAPE_bankfind(b, name);
    // Entries 0 to 35 are 18 places per team: entry 20 is team 1, player 2. Places beyond the
    // squad, empty places and later entries fall back to the referee.
    const PlayerInfo *p = i < 36 && i % 18 < m.teams[i / 18].squadSize ? m.teams[i / 18].players[i % 18] : nullptr;
    if (!p)
      p = RenderLook_getReferee();
    // Tones above 3 use the last palette.
    match.face(i * 82 + 1, 1, SHAPE_pixels(s), skin[std::min<int>(p->p10, 3)]);
    for (int t = 0; t < 4; t++)
      match.face(i * 82 + 1, (t + 1) * 82 + 1, SHAPE_pixels(s), skin[t]);
    std::printf("%s %-18.18s skin %d faces %3d %3d %3d\n", name, p->name, p->p10, p->p15, p->p16, p->p17);
  }
  std::printf("referee row %d strictness %d\n", RenderLook_chosenRow(), m.refereeStrictness);
  if (!match.write(out + "/match.tga"))
    return 4;

  // Shirt backs: a red shirt, white numbers and names edged in navy.
  std::vector<uint8_t> fonts[4];
  // The order matters: bankOf takes files 0 and 1 for level 2, and 2 and 3 for level 1.
  const char *fontFiles[4] = {"shn0.fsh", "sht0.fsh", "sln0.fsh", "slt0.fsh"};
  for (int f = 0; f < 4; f++) {
    fonts[f] = readAll(root + "/data/be/player/" + fontFiles[f]);
    if (fonts[f].size() > 8 && !std::memcmp(&fonts[f][fonts[f].size() - 8], "\0cRC", 4))
      fonts[f].resize(fonts[f].size() - 8);
    if (fonts[f].empty() || !SHAPE_bankcheck(fonts[f].data(), fonts[f].size(), why)) {
      std::fprintf(stderr, "facesheet: %s is missing or damaged %s\n", fontFiles[f], why);
      return 3;
    }
  }
  auto bankOf = [&](int f) { return reinterpret_cast<const ShapeBank *>(fonts[f].data()); };
  uint32_t colours[SHIRT_TEXT_COLOURS] = {0xFF101838, 0xFFF4F4F4, 0xFFF4F4F4, 0xFFF4F4F4,
                                          0xFFF4F4F4, 0xFFF4F4F4, 0xFFF4F4F4};
  // A cell is 196 wide: 128 for the large back, a gap of 2, 64 for the small one and 2 more.
  // Number 57 sits at x 1176, y 650.
  Sheet backs(10 * 196, 10 * 130);
  for (int n = 1; n <= 99; n++) {
    const int cx = (n - 1) % 10 * 196, cy = (n - 1) / 10 * 130;
    for (int t = 2; t >= 1; t--) {
      const ShirtBackLevel &l = ShirtBack_level(t);
      const int size = t == 2 ? 128 : 64, ox = cx + (t == 2 ? 0 : 130), oy = cy;
      for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
          uint8_t *px = &backs.rgb[(size_t(oy + y) * size_t(backs.w) + size_t(ox + x)) * 3];
          px[0] = 190, px[1] = 24, px[2] = 30;
        }
      std::vector<uint16_t> num(size_t(l.numberW * l.numberH)), nam(size_t(l.nameW * l.nameH));
      // Names repeat through the squad: with 18 players, number 19 shows the first again. The
      // minimum of 1 avoids a division by zero for an empty squad.
      const PlayerInfo *p = m.teams[0].players[(n - 1) % std::max(1, int(m.teams[0].squadSize))];
      ShirtBack_compose(t, n, p ? p->name : "", bankOf(t == 2 ? 0 : 2), bankOf(t == 2 ? 1 : 3), colours, num.data(),
                        nam.data());
      auto put = [&](const std::vector<uint16_t> &o, int w, int h, int x0, int y0) {
        for (int y = 0; y < h; y++)
          for (int x = 0; x < w; x++) {
            const uint16_t v = o[size_t(y * w + x)];
            // Bit 15 marks a drawn pixel; the others leave the red shirt showing.
            if (!(v & 0x8000))
              continue;
            uint8_t *px = &backs.rgb[(size_t(oy + y0 + y) * size_t(backs.w) + size_t(ox + x0 + x)) * 3];
            // Five bits a channel, shifted up to eight: 31 becomes 248, so full white comes out
            // slightly below 255.
            px[0] = uint8_t((v >> 10 & 31) << 3), px[1] = uint8_t((v >> 5 & 31) << 3), px[2] = uint8_t((v & 31) << 3);
          }
      };
      put(num, l.numberW, l.numberH, l.numberX, l.numberY);
      put(nam, l.nameW, l.nameH, l.nameX, l.nameY);
    }
  }
  return backs.write(out + "/backs.tga") ? 0 : 4;
}
