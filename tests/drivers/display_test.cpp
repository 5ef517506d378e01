// The display opened through the driver: the mode choice, the current
// window and the driver's pages, and the pages shown in the game window.
#include <gtest/gtest.h>

#include "host/host_window.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/cmn/synctask.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/ddraw.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/timer.h"
#include "mosk/pc/window.h"
#include "tests/support/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// These tests drive the display code in two ways. Some put a fake driver's functions into
// PLOXEN_entries and check what the engine asks of it through one shared Fake record; others load
// drivers from the build's game folder and compare the window's pixels with the page that was
// written. The usual path is to fill the entries or open a driver, call GRAPH_setdisplay, select a
// page, then look at the current window or flip. The display and driver state are global, so the
// fixture resets both around each of its tests. The shape code tables need no display, and the
// quit test runs in a process of its own because it ends the program.
std::string game_dir() { return tavotest::build_dir() + "/game"; }

class DisplayTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    MEM_initdefault();
    PLOXEN_reset();
    PLOXEN_setfolder(game_dir().c_str());
    GRAPH_settings.flags &= ~1; // framed: the page is shown 1:1
  }
  // The display is taken down before the driver table it was opened through, the reverse of the
  // order in which they were set up.
  void TearDown() override
  {
    GRAPH_resetdisplay();
    PLOXEN_reset();
  }
};

// ---------------------------------------------------------------------------
// A fake driver: a mode list of the test's choosing, pages in memory and a
// lock that can be made to fail.

struct Fake {
  // about.modes points into this vector, so it must not grow once install_fake has stored the
  // pointer.
  std::vector<PloxenDisplayMode> modes;
  PloxenAbout about{};
  // lastkind starts at -1 because 0 is a real kind; a video mode that was never set can't pass for
  // one set with kind 0.
  int lastmode = 0, lastpages = 0, lastkind = -1;
  // locks counts only locks that succeed. selected is the page last passed to fake_window, with 0
  // for none.
  int locks = 0, unlocks = 0, selected = 0;
  bool failock = false;
  // The two buffers are not page 1 and page 2: the lock count picks the buffer, whichever page is
  // selected.
  uint16_t pages[2][8 * 8] = {};
  // fake_lockwindow hands out this member's address, so the next successful lock overwrites what
  // an earlier caller still points to.
  PloxenLock lock{};
};
// Global because the driver entries are plain functions with no argument through which to pass a
// test's own object.
Fake fake;

const PloxenAbout *fake_about() { return &fake.about; }
int32_t fake_init() { return 1; }
void fake_void() {}
int32_t fake_setstate(int32_t, intptr_t) { return 1; }
// Accepts any mode without checking it against the list, so the recorded values are exactly what
// GRAPH_setdisplay decided.
int32_t fake_videomode(int32_t mode, int32_t pages, int32_t kind)
{
  fake.lastmode = mode;
  fake.lastpages = pages;
  fake.lastkind = kind;
  return 1;
}
int32_t fake_window(int32_t page)
{
  fake.selected = page;
  return 1;
}
// Fails on request, and also when no page is selected, so engine code must call the window entry
// before it locks.
PloxenLock *fake_lockwindow()
{
  if (fake.failock || !fake.selected)
    return nullptr;
  // Counted before the buffer is picked: after a reset to 0 the first lock gets pages[1], the
  // second pages[0]. The 16 below is one row in bytes, 8 pixels of 2 bytes.
  fake.locks++;
  // Each lock of the hidden page may come at another address.
  fake.lock = PloxenLock{fake.pages[(fake.locks & 1)], 16, PLOXEN_TEXTURE_RGB_565, 8, 8};
  return &fake.lock;
}
void fake_unlock(PloxenLock *) { fake.unlocks++; }

PloxenDisplayMode mode(int w, int h, int bits, int maxpages = 2, int maxdepth = 2, int usable = 1)
{
  PloxenDisplayMode m{};
  m.width = w;
  m.height = h;
  m.bits = bits;
  m.usable = usable;
  m.maxpages = maxpages;
  m.maxpagesdepth = maxdepth;
  return m;
}

// Modes count from 1, as the driver's list does: two modes passed in give a vector of three,
// nmodes 2 and valid numbers 1 and 2.
void install_fake(std::vector<PloxenDisplayMode> modes, bool software = false)
{
  fake = Fake{};
  fake.modes.push_back(PloxenDisplayMode{}); // entry 0 is not used
  fake.modes.insert(fake.modes.end(), modes.begin(), modes.end());
  fake.about.nmodes = uint32_t(fake.modes.size() - 1);
  // Taken only after the last insert, since growing the vector could move its storage.
  fake.about.modes = fake.modes.data();
  fake.about.flags = software ? PLOXEN_ABOUT_SOFTWARE : 0;
  PloxenEntryTable &e = PLOXEN_entries;
  // Clears what an earlier driver left in the table, so only the entries assigned below are the
  // fake's.
  e = PloxenEntryTable{};
  e.about = fake_about;
  e.init = fake_init;
  e.restore = fake_void;
  e.setstate = fake_setstate;
  e.setvideomode = fake_videomode;
  e.window = fake_window;
  e.lockwindow = fake_lockwindow;
  e.unlockwindow = fake_unlock;
  e.pageflip = fake_void;
  e.flushwindow = fake_void;
}

TEST_F(DisplayTest, ModeChoice)
{
  struct Case {
    const char *name;
    std::vector<PloxenDisplayMode> modes;
    int bits, pages, kind;
    int want;   // the mode chosen, 0 for none
    // Separate from want so that a losing mode's score can be checked too: in the second case mode
    // 2 is chosen while mode 1 is scored.
    int scored; // the mode scored
    // Lower is better. A deeper mode costs the difference, 32 - 24 = 8; 15 bits for 16 costs twice
    // it, 2 * 1 = 2. 10000 marks a mode that can't be used, which is not chosen even when it is
    // the only one.
    int score;
  } cases[] = {
      {"exact", {mode(640, 480, 32), mode(640, 480, 16)}, 16, 2, 0, 2, 2, 0},
      {"15 at 2 before 32 at 16", {mode(640, 480, 32), mode(640, 480, 15)}, 16, 2, 0, 2, 1, 16},
      {"15 scores twice the difference", {mode(640, 480, 32), mode(640, 480, 15)}, 16, 2, 0, 2, 2, 2},
      {"8 against 16 scores 32", {mode(640, 480, 16)}, 8, 2, 0, 1, 1, 32},
      {"no 8-bit mode for 16 bits", {mode(640, 480, 8)}, 16, 2, 0, 0, 1, 10000},
      {"ties: the earlier wins", {mode(800, 600, 16), mode(640, 480, 32), mode(640, 480, 32)}, 24, 2, 0, 2, 3, 8},
      {"other sizes never fit", {mode(800, 600, 16)}, 16, 2, 0, 0, 1, 10000},
      {"unusable", {mode(640, 480, 16, 2, 2, 0)}, 16, 2, 0, 0, 1, 10000},
      {"too few pages with depth", {mode(640, 480, 16, 2, 1)}, 16, 2, 1, 0, 1, 10000},
      {"a mode not in the list", {mode(640, 480, 16)}, 16, 2, 0, 1, 2, 10000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    install_fake(c.modes);
    EXPECT_EQ(GRAPH_choosemode(640, 480, c.bits, c.pages, c.kind), c.want);
    EXPECT_EQ(GRAPH_scoremode(c.scored, 640, 480, c.bits, c.pages, c.kind), c.score);
  }
  // An empty list chooses nothing.
  install_fake({});
  // The vector still holds the unused entry 0 here, and that must not be taken for a mode.
  EXPECT_EQ(GRAPH_choosemode(640, 480, 16, 2, 0), 0);
}

TEST_F(DisplayTest, SetDisplayDefaultsRetriesAndFallsBack)
{
  struct Case {
    const char *name;
    std::vector<PloxenDisplayMode> modes;
    bool software;
    // Zeros ask for the defaults, here 640 x 480, 16 bits and 2 pages. request asks for a depth
    // buffer: 0 gives kind 0, 1 gives kind 1 at 16 bits and kind 2 at 32 bits, and 16 gives kind 1
    // on the hardware driver.
    int w, h, bits, pages, request;
    // A wanted mode of 1 may be the fallback rather than a fit: in the hardware case mode 1 has no
    // pages with depth, yet it is set with kind 1 all the same.
    int wantmode, wantpages, wantkind;
  } cases[] = {
      {"defaults", {mode(640, 480, 32), mode(640, 480, 16)}, false, 0, 0, 0, 0, 1, 2, 2, 1},
      {"deep depth buffer", {mode(640, 480, 32)}, false, 640, 480, 32, 2, 1, 1, 2, 2},
      {"software retries without depth", {mode(640, 480, 8, 2, 0), mode(640, 480, 16, 2, 0)}, true, 640, 480, 16,
       2, 16, 2, 2, 0},
      {"hardware keeps its depth request", {mode(640, 480, 16, 2, 0)}, false, 640, 480, 16, 2, 16, 1, 2, 1},
      {"none fits: mode 1", {mode(800, 600, 16)}, false, 1024, 768, 16, 2, 0, 1, 2, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    install_fake(c.modes, c.software);
    EXPECT_EQ(GRAPH_setdisplay(c.w, c.h, c.bits, c.pages, c.request), 1);
    EXPECT_EQ(fake.lastmode, c.wantmode);
    EXPECT_EQ(fake.lastpages, c.wantpages);
    EXPECT_EQ(fake.lastkind, c.wantkind);
    EXPECT_EQ(GRAPH_getmode(), c.wantmode) << "the page could be selected";
    EXPECT_EQ(WINDOW_getpage(), 0) << "and was deselected again";
    // Done inside the loop because the next install_fake wipes the record and the entries this
    // display was opened with.
    GRAPH_resetdisplay();
  }
}

TEST_F(DisplayTest, CurrentWindowAndDriverPages)
{
  install_fake({mode(8, 8, 16)});
  PLOXEN_saveslot(3);
  PLOXEN_selectslot(3);
  ASSERT_EQ(GRAPH_setdisplay(8, 8, 16, 2, 0), 1);
  // The hidden page selected twice: unlocked and locked again.
  fake.locks = fake.unlocks = 0;
  // With the counts at zero, this takes lock 1 in pages[1]; the second call unlocks it and takes
  // lock 2 in pages[0], hence two locks and one unlock.
  ASSERT_EQ(WINDOW_hidden(), 1);
  uint8_t *first = WINDOW_current()->pixels;
  ASSERT_EQ(WINDOW_hidden(), 1);
  EXPECT_EQ(fake.locks, 2);
  EXPECT_EQ(fake.unlocks, 1);
  EXPECT_NE(WINDOW_current()->pixels, first) << "this driver moves the page between locks";
  EXPECT_EQ(WINDOW_current()->depth, 16);
  // 120 is the 5-6-5 shape type, the code SHAPE_typecode gives for 16 or 565.
  EXPECT_EQ(WINDOW_current()->type, 120);
  // The engine selects page 2 through the driver: no pixels; a pixel read
  // locks, reads and unlocks.
  fake.pages[0][3 * 8 + 5] = fake.pages[1][3 * 8 + 5] = 0xBEEF;
  // fake_window only records the page, so the unlock and the changed current window checked next
  // come from engine code that now stands in front of this entry.
  PLOXEN_entries.window(2);
  EXPECT_EQ(fake.unlocks, 2) << "the held page was released first";
  EXPECT_EQ(WINDOW_getpage(), 2);
  EXPECT_EQ(WINDOW_current()->pixels, nullptr);
  const int locks = fake.locks;
  // Both buffers hold the value at x 5, y 3 because the lock count decides which one is read: this
  // is lock 3, so pages[1].
  EXPECT_EQ(WINDOW_getpixel(5, 3), 0xBEEFu);
  EXPECT_EQ(fake.locks, locks + 1);
  EXPECT_EQ(fake.unlocks, 3);
  EXPECT_EQ(WINDOW_getpixel(8, 3), 0u) << "outside the clip";
  EXPECT_EQ(WINDOW_getpixel(-1, 0), 0u);
  // Save, select the display page, restore: the hidden page is locked again.
  ASSERT_EQ(WINDOW_hidden(), 1);
  alignas(Window) uint8_t buffer[2 * sizeof(Window)];
  WINDOW_save(buffer);
  ASSERT_EQ(WINDOW_display(), 1);
  EXPECT_EQ(WINDOW_getpage(), 1);
  // The saved pixel address is stale by now, as selecting the display page released that lock; the
  // restore has to lock page 2 again.
  WINDOW_restore(buffer);
  EXPECT_EQ(WINDOW_getpage(), 2);
  EXPECT_NE(WINDOW_current()->pixels, nullptr);
  // A lock that fails leaves the 8 x 8 dummy current.
  fake.failock = true;
  EXPECT_EQ(WINDOW_display(), 0);
  EXPECT_EQ(WINDOW_current()->width, 8);
  EXPECT_EQ(WINDOW_current()->height, 8);
  // Page 0 means no driver page is held, yet the dummy has pixels, so drawing after a failed lock
  // still has memory to write to.
  EXPECT_EQ(WINDOW_current()->page, 0);
  EXPECT_NE(WINDOW_current()->pixels, nullptr);
  fake.failock = false;
  WINDOW_unset();
  EXPECT_EQ(WINDOW_current()->pixels, nullptr);
}

TEST_F(DisplayTest, DestroyingTheCurrentWindowLeavesNoneCurrent)
{
  Window *w = WINDOW_new(3, 5, 4, 0);
  ASSERT_NE(w, nullptr);
  // Three pixels of 4 bits are 12 bits, rounded up to 2 whole bytes.
  EXPECT_EQ(w->pitch, 2);
  ASSERT_EQ(WINDOW_set(w), 1);
  // Row 1 starts at byte 2, and pixel 2 at 4 bits lies one byte further.
  EXPECT_EQ(WINDOW_pixeladdr(2, 1), w->pixels + 2 + 1);
  WINDOW_destroy(w);
  // The current window must not go on pointing at the pixels of a window that has been destroyed.
  EXPECT_EQ(WINDOW_current()->pixels, nullptr);
  EXPECT_EQ(WINDOW_current()->width, 0);
}

TEST_F(DisplayTest, WindowedOpenRecreatesTheWindowFullScreenKeepsIt)
{
  install_fake({mode(640, 480, 16)});
  ASSERT_NE(GRAPH_opendisplay(0), 0);
  ASSERT_NE(GRAPH_gethwnd(), nullptr);
  // The flag describes the window that exists, not the last request: opendisplay(0) sets it here,
  // but leaves it 0 further down, where a framed window is kept.
  EXPECT_EQ(GRAPH_context.fullscreen, 1);
  ASSERT_NE(GRAPH_opendisplay(1), 0);
  EXPECT_EQ(GRAPH_context.fullscreen, 0) << "a framed window replaced it";
  ASSERT_NE(GRAPH_opendisplay(0), 0);
  EXPECT_EQ(GRAPH_context.fullscreen, 0) << "full screen keeps the window there is";
  GRAPH_closedisplay(1);
  EXPECT_EQ(GRAPH_gethwnd(), nullptr);
}

TEST_F(DisplayTest, DeviceHandOverIsRefusedAndReleaseCounts)
{
  int object = 0;
  // Compared by difference, since the counter is global and need not start at 0.
  const int changes = GRAPH_context.ddrawchanges;
  EXPECT_NE(DDRAW_handover(&GRAPH_context, &object), 0);
  EXPECT_EQ(GRAPH_context.ddraw, nullptr);
  EXPECT_EQ(GRAPH_context.ddrawchanges, changes);
  // Handing over null counts as a change and returns the new count; the refused object above left
  // the count alone.
  EXPECT_EQ(DDRAW_handover(&GRAPH_context, nullptr), changes + 1);
  EXPECT_EQ(DDRAW_create(&GRAPH_context), 0);
  EXPECT_EQ(makesurface(&GRAPH_context, 8, 8, 0, 0, 0, 0, nullptr), nullptr);
  EXPECT_EQ(DDRAW_fill(&object, 0, 0, 8, 8, 0xFFFF), 0);
  EXPECT_EQ(DDRAW_blit(&object, 0, 0, 8, 8, &object, 0, 0, 8, 8, DDRAW_BLIT_MIRRORX), 0);
  // The int's address was passed as both device and surface, so its unchanged value shows that
  // nothing was written through it.
  EXPECT_EQ(object, 0);
}

TEST(ShapeTypes, CodesAndDepths)
{
  // SHAPE_typecode turns the asked depth or layout into a type, and SHAPE_depth turns that type
  // back into bits: 1555 gives 126, then 15. An unknown request such as 12 gives type 0, whose
  // depth is 0.
  const struct {
    int asked, type, depth;
  } rows[] = {{1, 121, 1},    {4, 122, 4},     {8, 123, 8},     {15, 126, 15},  {555, 126, 15},
              {1555, 126, 15}, {16, 120, 16},  {565, 120, 16},  {24, 127, 24},  {888, 127, 24},
              {8888, 127, 24}, {32, 125, 32},  {4444, 109, 16}, {12, 0, 0},     {0, 0, 0}};
  for (const auto &r : rows) {
    EXPECT_EQ(SHAPE_typecode(r.asked), r.type) << r.asked;
    EXPECT_EQ(SHAPE_depth(r.type), r.depth) << r.asked;
  }
  EXPECT_EQ(SHAPE_depth(248), 16) << "a packed 5-6-5 image";
  EXPECT_EQ(TEXTURE_shapetype(0x80000006u), 125) << "bit 31 is ignored";
  EXPECT_EQ(TEXTURE_shapetype(10), 0);
}

// ---------------------------------------------------------------------------
// The project's drivers, shown in the window.

// A page pattern for a format, and the colour each pixel must show as.
uint32_t pattern_value(int x, int y) { return uint32_t(x * 2654435761u ^ y * 40503u ^ (x * y)); }

// Whether a shown colour is the page pixel, in the page's own precision.
bool shows(int format, const uint8_t *p, uint32_t shown, const uint32_t *palette)
{
  // The shifts below cut the shown 8-bit colour back to the page's precision, so it doesn't matter
  // how the low bits were filled in: a 5-bit red of 31 matches 248 as well as 255.
  const uint32_t r = (shown >> 16) & 255, g = (shown >> 8) & 255, b = shown & 255;
  // Must return before the 16-bit read below: an indexed pixel is one byte, and p[1] could lie
  // past the end of the page copy.
  if (format == PLOXEN_TEXTURE_INDEX_8)
    return (shown & 0xFFFFFF) == (palette[*p] & 0xFFFFFF);
  const uint32_t v16 = uint32_t(p[0] | p[1] << 8);
  switch (format) {
  // The top bit is ignored; the pattern fills it, but it carries no colour.
  case PLOXEN_TEXTURE_RGB_555: return (r >> 3) == ((v16 >> 10) & 31) && (g >> 3) == ((v16 >> 5) & 31) && (b >> 3) == (v16 & 31);
  case PLOXEN_TEXTURE_RGB_565: return (r >> 3) == (v16 >> 11) && (g >> 2) == ((v16 >> 5) & 63) && (b >> 3) == (v16 & 31);
  default: return r == p[2] && g == p[1] && b == p[0]; // 24 bits (blue first) and 32 bits
  }
}

TEST_F(DisplayTest, EveryPageFormatOfBothDriversReadsBackFromTheWindow)
{
  struct Driver {
    const char *name;
    std::vector<int> bits;
  } drivers[] = {{"plxsoftd", {16, 8}}, {"plxrasterd", {16, 15, 24, 32}}};
  // Red rises with the index, so all 256 colours differ and a wrong index can't go unnoticed.
  // Declared outside the loops because the driver is given its address.
  uint32_t palette[256];
  for (int i = 0; i < 256; i++)
    palette[i] = 0xFF000000u | uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t((i * 7) & 255);
  for (const Driver &d : drivers) {
    SCOPED_TRACE(d.name);
    PLOXEN_reset();
    PLOXEN_setfolder(game_dir().c_str());
    ASSERT_EQ(PLOXEN_open(d.name), 1);
    ASSERT_EQ(GRAPH_setdisplay(640, 480, 16, 2, 0), 1);
    EXPECT_EQ(GRAPH_settings.bits, 16);
    for (int bits : d.bits) {
      SCOPED_TRACE(bits);
      // Changes the depth of a display that is already open, without a reset in between.
      ASSERT_EQ(GRAPH_setdisplay(640, 480, bits, 2, 0), 1);
      ASSERT_NE(GRAPH_gethwnd(), nullptr);
      if (bits == 8)
        PLOXEN_entries.setstate(PLOXEN_STATE_PALETTE, reinterpret_cast<intptr_t>(palette));
      // The second frame shifts the pattern by one pixel, so a window still showing the first
      // frame fails.
      for (int frame = 0; frame < 2; frame++) {
        ASSERT_EQ(WINDOW_hidden(), 1);
        // A copy, because the sizes and pitch are still needed after the flip, when this page is
        // no longer the current window.
        Window page = *WINDOW_current();
        ASSERT_EQ(page.depth, bits);
        // Rounds up to whole bytes: 15 or 16 bits give 2, 24 give 3.
        const int bpp = (page.storagebits + 7) / 8;
        for (int y = 0; y < page.height; y++)
          for (int x = 0; x < page.width; x++) {
            const uint32_t v = pattern_value(x + frame, y);
            std::memcpy(page.pixels + y * page.pitch + x * bpp, &v, size_t(bpp));
          }
        // Copied before the flip, since the page's address is good only while the page is locked.
        std::vector<uint8_t> copy(size_t(page.pitch) * page.height);
        std::memcpy(copy.data(), page.pixels, copy.size());
        const int format = PLOXEN_entries.lockwindow()->format;
        WINDOW_flip();
        std::vector<uint32_t> shown(size_t(page.width) * page.height);
        // Pixels can be compared one to one only because SetUp asked for a framed window, which
        // shows the page unscaled.
        ASSERT_TRUE(HOST_windowreadback(GRAPH_gethwnd(), 0, 0, page.width, page.height, shown.data()));
        int wrong = 0;
        // Mismatches are counted so that a bad frame gives one failure, not up to 307,200.
        for (int y = 0; y < page.height; y++)
          for (int x = 0; x < page.width; x++)
            wrong += !shows(format, copy.data() + y * page.pitch + x * bpp, shown[size_t(y) * page.width + x], palette);
        EXPECT_EQ(wrong, 0) << "frame " << frame;
      }
    }
    GRAPH_resetdisplay();
  }
}

TEST(DisplayQuit, TheCloseMessageEndsTheRunWithTheDisplayClosed)
{
  // A fresh process, so that its first thread is the program's main thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The death test matches the child's stderr, so the graphics messages are sent there. Exit code
  // 5 means the display didn't open and 7 that the close message never ended the run; both fail
  // against the expected 0.
  EXPECT_EXIT(
      {
        PRINT_adddevice(3, "test", [](int, const char *text) { return std::fputs(text, stderr), 1; });
        PRINT_setdevice(3, 1);
        PRINT_setchannel(PRINT_CH_GRAPHICS, 1);
        MEM_initdefault();
        TIMER_init(0);
        PLOXEN_setfolder(game_dir().c_str());
        GRAPH_settings.flags &= ~1;
        if (GRAPH_setdisplay(640, 480, 16, 2, 0) != 1)
          std::exit(5);
        // The window's close box, then frames until the program ends.
        GRAPH_postmessage(16, 0, 0, 0);
        for (int i = 0; i < 1000; i++) {
          WINDOW_flip();
          // Read before the poll, so a tick that arrives during the poll already differs from the
          // value passed to the sleep.
          const uint32_t seen = TIMER_systick.load();
          SYNCTASK_poll(0);
          TIMER_sleeptick(seen);
        }
        std::exit(7);
      },
      testing::ExitedWithCode(0), "GRAPH_closedisplay - display closed");
}

TEST_F(DisplayTest, OddWindowEventsAreHarmless)
{
  PLOXEN_setfolder(game_dir().c_str());
  ASSERT_EQ(GRAPH_setdisplay(640, 480, 16, 2, 0), 1);
  // A zero-size present, a focus lost mid-frame, a paint and a move.
  EXPECT_FALSE(HOST_windowpresent(GRAPH_gethwnd(), nullptr, 0, 0, 0, HOST_PAGE_RGB565, nullptr));
  ASSERT_EQ(WINDOW_hidden(), 1);
  GRAPH_postmessage(6, 0, 0, 1);
  GRAPH_postmessage(15, 0, 0, 1);
  GRAPH_postmessage(5, 0, 0, 1);
  GRAPH_postmessage(3, 0, 0, 1);
  // The messages were posted while the hidden page was locked, so they are handled here in
  // mid-frame, and the lock has to survive them.
  GRAPH_pump();
  EXPECT_NE(WINDOW_current()->pixels, nullptr) << "the locked page is still current";
  WINDOW_flip();
  GRAPH_postmessage(6, 0, 1, 1);
  // Closes with the message just posted and no pump in between, so closing has to cope with one
  // still waiting.
  EXPECT_EQ(GRAPH_closedisplay(1), 0);
  EXPECT_EQ(GRAPH_gethwnd(), nullptr);
}

} // namespace
