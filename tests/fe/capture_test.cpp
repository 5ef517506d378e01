// The front end's test screen shown through each of the game's drivers in a
// real window: the software driver (2D mode: blits and dirty rectangles)
// and the rasterizer (texture mode: textured quads). Every kind of object is
// on it: a still, tinted, shaded and mirrored pictures, a translucent fill,
// a coloured rectangle, texts in the four display fonts, a wrapped text,
// the message box with its icon and three buttons under the button cursor,
// and the pointer. The page shown is captured as the game's shot command
// does and compared with its golden image in golden/ byte for byte;
// TAVO2000_UPDATE_GOLDEN=1 writes the images instead. The same test runs
// again under xvfb-run with SDL's X11 video driver (label "fe-xvfb").
#include "host/host_file.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/capture.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/window.h"
#include "pc/source/fe/dispcoord.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/disptext.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/t3d/t3d.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

std::string golden_path(const std::string &name)
{
  const std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/golden/" + name + ".tga";
}

std::vector<uint8_t> readAll(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The frame floor's clock: every reading 20 ms on.
uint32_t g_ms = 0;
uint32_t frameClock() { return g_ms += 20; }

// The test screen, queued for one frame.
std::vector<Dispobj *> buildScreen()
{
  std::vector<Dispobj *> all;
  Dispobj *still = DISPOBJcreateShape(nullptr, "bkgd", 0, 0);
  DISPOBJsetWidth(still, 928);
  DISPOBJsetHeight(still, 768);
  still->colour = 0xff183050u;
  still->shape.corners[0] = still->shape.corners[1] = 0xffffffffu;
  still->shape.corners[2] = still->shape.corners[3] = 0xffffffffu;
  all.push_back(still);
  // the icons: plain, tinted, four-corner shaded, mirrored both ways
  const float iconY = 40;
  Dispobj *plain = DISPOBJcreateShape("erro", "erro", 40, iconY);
  Dispobj *tinted = DISPOBJcreateShape("erro", "erro", 130, iconY);
  tinted->colour = 0xffff6040u;
  Dispobj *shaded = DISPOBJcreateShape("erro", "load", 220, iconY);
  shaded->shape.corners[0] = 0xffff0000u;
  shaded->shape.corners[1] = 0xff00ff00u;
  shaded->shape.corners[2] = 0xff0000ffu;
  shaded->shape.corners[3] = 0xffffff00u;
  Dispobj *mirrored = DISPOBJcreateShape("erro", "erro", 310, iconY);
  mirrored->flags |= DISPOBJ_MIRRORX | DISPOBJ_MIRRORY;
  for (Dispobj *d : {plain, tinted, shaded, mirrored})
    all.push_back(d);
  // a translucent fill over a coloured rectangle
  Dispobj *rect = DISPOBJcreateShape(nullptr, "rect", 420, 30);
  DISPOBJsetWidth(rect, 220);
  DISPOBJsetHeight(rect, 90);
  rect->colour = 0xffd03030u;
  Dispobj *fill = DISPOBJcreateShape("btns", "st00", 480, 60);
  DISPOBJsetWidth(fill, 360);
  DISPOBJsetHeight(fill, 90);
  fill->colour = 0xff000000u;
  fill->opacity = 150;
  all.push_back(rect);
  all.push_back(fill);
  // texts in the four fonts and a wrapped one
  const char *lines[4] = {"Font 0: Play Match", "Font 1: Options", "Font 2: \xc4rger \xfc" "ber Tore", "Font 3: Quit"};
  for (int f = 0; f < 4; f++) {
    Dispobj *t = DISPOBJcreateText("", 40, float(145 + f * 36));
    t->text.font = int16_t(f);
    DISPOBJsetText(t, lines[f]);
    t->colour = 0xffffffffu;
    all.push_back(t);
  }
  Dispobj *wrapped = DISPOBJcreateText("", 520, 170);
  wrapped->width = 360;
  DISPOBJsetText(wrapped, "A wrapped text keeps to its width and goes on over the next lines");
  wrapped->flags |= DISPOBJ_WRAPPED;
  wrapped->colour = 0xffffff80u;
  all.push_back(wrapped);
  // the message box: its panel, icon, caption and three buttons, the
  // cursor on the middle one
  const float bx = 208, by = 300;
  Dispobj *panel = DISPOBJcreateShape("erro", "panl", bx, by);
  DISPOBJsetWidth(panel, 512);
  DISPOBJsetHeight(panel, 384);
  Dispobj *icon = DISPOBJcreateShape("erro", "erro", bx + 24, by + 24);
  Dispobj *caption = DISPOBJcreateText("", bx + 100, by + 50);
  caption->text.font = 1;
  DISPOBJsetText(caption, "Save the changes?");
  caption->colour = 0xffffffffu;
  all.push_back(panel);
  all.push_back(icon);
  all.push_back(caption);
  const char *labels[3] = {"Yes", "No", "Cancel"};
  for (int b = 0; b < 3; b++) {
    const float x = bx + 40 + float(b) * 150, y = by + 300;
    Dispobj *button = DISPOBJcreateShape("btns", b == 1 ? "sl27" : "sl21", x, y);
    DISPOBJsetWidth(button, 130);
    DISPOBJsetHeight(button, 40);
    Dispobj *label = DISPOBJcreateText("", x + 30, y + 10);
    label->text.font = 0;
    DISPOBJsetText(label, labels[b]);
    label->colour = 0xffffffffu;
    all.push_back(button);
    all.push_back(label);
  }
  Dispobj *cursor = DISPOBJcreateShape("crsr", "crh0", bx + 40 + 150 - 6, by + 300 - 6);
  DISPOBJsetWidth(cursor, 142);
  DISPOBJsetHeight(cursor, 52);
  all.push_back(cursor);
  return all;
}

class FrontEndCapture : public testing::Test {
protected:
  std::filesystem::path saved = std::filesystem::current_path();
  std::string game;
  void SetUp() override
  {
    // the drivers and the built data of the install tree
    game = std::filesystem::absolute(tavotest::build_dir() + "/game").string();
    ASSERT_TRUE(HOST_setcurrentdir(game.c_str()));
    FILESYS_init(0, 0, 0);
    HIFILEinit();
    HIFILEaddSearchPath("data\\cmn\\fe\\fsh\\");
    PLOXEN_reset();
    PLOXEN_setfolder(game.c_str());
    GRAPH_settings.flags &= ~1; // framed: the page is shown 1:1
  }
  void TearDown() override
  {
    while (DISPOBJusers() > 0)
      DISPOBJshutdown();
    DISPOBJsetFrameClock(nullptr);
    DISPOBJsetTrace(0);
    GRAPH_resetdisplay();
    PLOXEN_reset();
    HIFILEinit();
    FILESYS_shutdown();
    HOST_setcurrentdir(saved.string().c_str());
  }
};

TEST_F(FrontEndCapture, TheTestScreenThroughEachDriverEqualsItsGolden)
{
  struct Driver {
    const char *name;
    int textureMode;
  } drivers[] = {{"plxsoftd", 0}, {"plxrasterd", 1}};
  for (const Driver &d : drivers) {
    SCOPED_TRACE(d.name);
    PLOXEN_reset();
    PLOXEN_setfolder(game.c_str());
    ASSERT_EQ(PLOXEN_open(d.name), 1);
    T3D_resetDisplayMode(640, 480, 16, 2, 0, 0); // as the game sets its mode
    ASSERT_NE(GRAPH_getmode(), 0);
    GRAPH_settings.width = 640;
    DISPOBJsetMappingSize(640, 480);
    DISPOBJsetFrameClock(frameClock);
    DISPOBJsetTrace(1);
    DISPOBJsetBackEnd(0);
    DISPOBJinit();
    ASSERT_EQ(DISPOBJisTextureMode(), d.textureMode);
    for (int f = 0; f < DISPOBJ_FONTS; f++)
      ASSERT_NE(DISPOBJgetFont(f), nullptr) << f;
    std::vector<Dispobj *> screen = buildScreen();
    // two frames: in 2D mode the second draws only what changed, over the
    // page that holds the frame before last
    for (int frame = 0; frame < 2; frame++) {
      DISPOBJbeginFrame();
      for (Dispobj *o : screen)
        DISPOBJqueue(o);
      DISPOBJdrawFrontEnd();
    }
    EXPECT_GT(DISPOBJdrawList().size(), screen.size());
    const std::string shot = tavotest::temp_root() + "/fe_capture_" + d.name + ".tga";
    // the page shown, as the script's shot takes it
    Window saved[2];
    WINDOW_save(saved);
    WINDOW_display();
    const int captured = GRAPH_capture(GRAPH_CAPTURE_SAVE, shot.c_str());
    WINDOW_restore(saved);
    ASSERT_NE(captured, 0);
    const std::vector<uint8_t> image = readAll(shot);
    ASSERT_GT(image.size(), 18u);
    const std::string golden = golden_path(std::string("fe_screen_") + d.name);
    const char *update = std::getenv("TAVO2000_UPDATE_GOLDEN");
    if (update && std::strcmp(update, "1") == 0) {
      std::ofstream(golden, std::ios::binary)
          .write(reinterpret_cast<const char *>(image.data()), std::streamsize(image.size()));
    } else {
      const std::vector<uint8_t> want = readAll(golden);
      ASSERT_FALSE(want.empty()) << golden << " is missing; run with TAVO2000_UPDATE_GOLDEN=1 to make it";
      ASSERT_EQ(want.size(), image.size());
      size_t differ = 0, first = 0;
      for (size_t i = 0; i < want.size(); i++)
        if (want[i] != image[i] && differ++ == 0)
          first = i;
      EXPECT_EQ(differ, 0u) << "first difference at byte " << first << " (pixel " << (first - 18) / 3 << ")";
    }
    while (DISPOBJusers() > 0)
      DISPOBJshutdown();
    GRAPH_resetdisplay();
  }
}

} // namespace
