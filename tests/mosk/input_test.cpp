// Input devices, the cursor, the mouse wheel and joysticks, driven by
// injected events and a virtual joystick.
#include "host/host_input.h"
#include "mosk/pc/cursor.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/input.h"
#include "mosk/pc/joy.h"
#include "mosk/pc/mouse.h"
#include "mosk/pc/sys.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include <climits>

namespace {

// Each test gets a freshly opened host input layer, which has to be up before devices are attached
// or events injected.
class Input : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(HOST_inputinit()); }
  // Takes the layers down in the reverse order of use: the INPUT module sits on the host layer, so
  // it goes first. It also runs after tests that do not call INPUT_init themselves.
  void TearDown() override
  {
    INPUT_shutdown();
    HOST_inputshutdown();
  }
};

TEST_F(Input, DevicesAreKeyboardMouseThenJoysticks)
{
  int pad = HOST_joyattachvirtual("Test Pad", 2, 4, 1);
  ASSERT_GE(pad, 0);
  ASSERT_EQ(INPUT_init(), 1);
  int count = int(INPUT_getstate(0, 1));
  // The host is asked for its joystick count instead of assuming one, so other joysticks on the
  // machine do not break the test. Joystick n is device 2 + n.
  ASSERT_EQ(count, 2 + HOST_joycount());
  // Query 1 gives the device count for an index that exists and 0 for one outside the range, here
  // just past the end and below zero.
  EXPECT_EQ(INPUT_getstate(count - 1, 1), count);
  EXPECT_EQ(INPUT_getstate(count, 1), 0);
  EXPECT_EQ(INPUT_getstate(-1, 1), 0);

  // The masks hold one bit per control. The pad attached with 2 axes, 4 buttons and 1 hat must
  // give 0x3, 0xF and 0x1.
  struct Row {
    int index;
    uint32_t type, buttons, axes, povs;
  } rows[] = {{0, INPUT_TYPE_KEYBOARD, 0xFFFFFFFFu, 0, 0},
              {1, INPUT_TYPE_MOUSE, 0x7, 0x7, 0},
              {2 + pad, INPUT_TYPE_JOYSTICK, 0xF, 0x3, 0x1}};
  for (const Row &r : rows) {
    // The return value is an integer that carries a pointer for this query, hence the cast and the
    // null check before it is read.
    auto *info = reinterpret_cast<InputDeviceInfo *>(INPUT_getstate(r.index, 2));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->type, r.type);
    EXPECT_EQ(info->flags & 1, 1u);
    EXPECT_EQ(info->buttonmask, r.buttons) << r.index;
    EXPECT_EQ(info->axismask, r.axes) << r.index;
    EXPECT_EQ(info->povmask, r.povs) << r.index;
  }
  auto *info = reinterpret_cast<InputDeviceInfo *>(INPUT_getstate(2 + pad, 2));
  EXPECT_STREQ(info->productname, "Test Pad");

  // The joystick's block has the standard layout: buttons from offset 48.
  HOST_joysetvirtualbutton(pad, 2, true);
  // The full negative end of the axis must come out as 0, the bottom of an unsigned 16-bit range.
  // Bytes 0 and 1 are joined below, low byte first.
  HOST_joysetvirtualaxis(pad, 0, -32768);
  HOST_inputpump();
  auto *st = reinterpret_cast<InputStateRecord *>(INPUT_getstate(2 + pad, 6));
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->type, uint32_t(INPUT_TYPE_JOYSTICK));
  EXPECT_EQ(st->state[48 + 2], 0x80);
  EXPECT_EQ(st->state[48 + 1], 0);
  EXPECT_EQ(st->state[0] | st->state[1] << 8, 0);

  // The recorder is in place before the two unknown requests, so that their messages, which name
  // the rejected number, can be looked up afterwards.
  tavotest::ErrorRecorder rec;
  EXPECT_EQ(INPUT_getstate(0, 9), 0);
  EXPECT_EQ(INPUT_setstate(0, 3, 0), 0);
  EXPECT_TRUE(rec.has("[INPUT] - Invalid getstate (9)\n"));
  EXPECT_TRUE(rec.has("[INPUT] - Invalid setstate (3)\n"));
  EXPECT_EQ(INPUT_setstate(1, 8, INPUT_AXIS_ABSOLUTE), 1);
  EXPECT_EQ(INPUT_getstate(1, 8), INPUT_AXIS_ABSOLUTE);
}

TEST_F(Input, JoystickReadsTheSnapshot)
{
  int pad = HOST_joyattachvirtual("Stick", 2, 6, 1);
  ASSERT_GE(pad, 0);
  // Success is reported as the number of joysticks, not as 1.
  EXPECT_EQ(JOY_init(), HOST_joycount());
  char name[256];
  int buttons = 0, axes = 0;
  ASSERT_EQ(JOY_getinfo(pad, name, &buttons, &axes), 1);
  EXPECT_STREQ(name, "Stick");
  EXPECT_EQ(buttons, 6);
  EXPECT_EQ(axes, JOY_AXIS_X | JOY_AXIS_Y | JOY_AXIS_POV);
  EXPECT_EQ(JOY_getinfo(HOST_joycount(), nullptr, nullptr, nullptr), 0);

  // Low means under 0x4000 and high over 0xC000. The hat is a bit mask with 1 up, 2 right, 4 down
  // and 8 left, and pov is in hundredths of a degree clockwise from up: 12 is down and left, so
  // 22500.
  struct Row {
    int16_t x, y;
    int hat;
    bool x_low, x_high, y_low, y_high;
    uint32_t pov;
  } rows[] = {
      {-32768, 32767, 0, true, false, false, true, JOY_POVCENTERED},
      {32767, -32768, 2, false, true, true, false, 9000},
      {1000, -1000, 0, false, false, false, false, JOY_POVCENTERED}, // inside the dead zone
      {0, 0, 12, true, false, false, true, 22500}, // the d-pad steers a centred stick
      {32767, 0, 8, false, true, false, false, 27000}, // the stick wins over the d-pad
  };
  // Every row sets both axes and the hat again, so nothing carries over from the row before.
  for (const Row &r : rows) {
    HOST_joysetvirtualaxis(pad, 0, r.x);
    HOST_joysetvirtualaxis(pad, 1, r.y);
    HOST_joysetvirtualhat(pad, 0, r.hat);
    HOST_joysetvirtualbutton(pad, 5, true);
    HOST_inputpump();
    uint32_t b = 0, x = 0, y = 0, pov = 0;
    ASSERT_EQ(JOY_read(pad, &b, &x, &y, nullptr, nullptr, nullptr, nullptr, &pov), 1);
    EXPECT_EQ(x < 0x4000, r.x_low) << x;
    EXPECT_EQ(x > 0xC000, r.x_high) << x;
    EXPECT_EQ(y < 0x4000, r.y_low) << y;
    EXPECT_EQ(y > 0xC000, r.y_high) << y;
    // A stick at rest must read exactly the centre. The third row's 1000 has to snap to 0x8000;
    // without a dead zone it would come out near 0x83E8.
    if (!r.x_low && !r.x_high) {
      EXPECT_EQ(x, 0x8000u);
    }
    EXPECT_EQ(b, 1u << 5);
    EXPECT_EQ(pov, r.pov);
  }

  // A rumble request reaches the pad on the next pump.
  EXPECT_TRUE(HOST_joyrumble(pad, 0x1234, 0x5678, 100));
  HOST_inputpump();
  // Both strengths come back in one word, the first in the high half.
  EXPECT_EQ(HOST_joyvirtualrumble(pad), 0x12345678u);

  // A pad that goes away keeps its number but reads nothing.
  ASSERT_TRUE(HOST_joydetachvirtual(pad));
  HOST_inputpump();
  EXPECT_EQ(JOY_read(pad, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(JOY_getinfo(pad, nullptr, nullptr, nullptr), 0);
  // The count does not drop, so a detach does not renumber the other joysticks.
  EXPECT_EQ(HOST_joycount(), pad + 1);
}

TEST_F(Input, StandardPadsReadTenButtonsAndTheirDpad)
{
  int pad = HOST_joyattachvirtualpad("Standard Pad");
  ASSERT_GE(pad, 0);
  HostJoyInfo info;
  ASSERT_TRUE(HOST_joyinfo(pad, &info));
  EXPECT_TRUE(info.gamecontroller);
  EXPECT_EQ(info.buttons, 10);
  EXPECT_EQ(info.hats, 1);
  HOST_joysetvirtualbutton(pad, 0, true);  // A
  HOST_joysetvirtualbutton(pad, 9, true);  // left shoulder
  HOST_joysetvirtualbutton(pad, 13, true); // d-pad left
  HOST_inputpump();
  uint32_t b = 0, x = 0, y = 0;
  ASSERT_EQ(JOY_read(pad, &b, &x, &y, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  // Injected button 9 arrives as bit 4, because the ten buttons are renumbered. The d-pad sets no
  // button bit; it pulls x to the low side and leaves y at the centre.
  EXPECT_EQ(b, 1u | 1u << 4);
  EXPECT_LT(x, 0x4000u);
  EXPECT_EQ(y, 0x8000u);
}

TEST_F(Input, CursorClampsAndMovesThePointerBack)
{
  // Static, so that the lambda can use them without a capture. The count is zeroed by hand because
  // a static keeps its value if the test is repeated in one process.
  static int notified, notified_buttons;
  notified = 0;
  SysButtonHook saved = SYS_hooks.mousebutton;
  SYS_hooks.mousebutton = [](int b) { return notified++, notified_buttons = b, 0; };
  ASSERT_EQ(CURSOR_init(), 1);
  CURSOR_setlimits(0, 0, 639, 479);
  // The warp count is a running total, so later checks compare against this starting value.
  int warps = HOST_warpcount(nullptr, nullptr);
  // Outside the limits on both axes: 700 becomes 639 and -5 becomes 0, with a single pointer move
  // for the two.
  HOST_injectmousemove(700, -5);
  HOST_inputpump();
  int b = -1, x = 0, y = 0;
  CURSOR_read(&b, &x, &y);
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 0);
  int wx = 0, wy = 0;
  EXPECT_EQ(HOST_warpcount(&wx, &wy), warps + 1);
  EXPECT_EQ(wx, 639);
  EXPECT_EQ(wy, 0);
  EXPECT_EQ(notified, 0) << "motion does not notify";

  HOST_injectmousebutton(1, true, 10, 20);
  HOST_inputpump();
  CURSOR_read(&b, &x, &y);
  // Button 1 is reported as bit 1, so the mask is 2, both here and in the hook.
  EXPECT_EQ(b, 2);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(notified_buttons, 2);
  EXPECT_EQ(HOST_warpcount(nullptr, nullptr), warps + 1) << "inside the limits: no move";

  // The latch keeps one consistent position for a poll.
  SYS_hooks.cursorlatch();
  HOST_injectmousemove(30, 40);
  HOST_inputpump();
  CURSOR_getlatched(&b, &x, &y);
  // Still the place of the button press, not the 30, 40 the pointer moved to after the latch.
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  SYS_hooks.cursorup();
  SYS_hooks.cursorup();
  SYS_hooks.cursordown();
  // Two ups and one down leave 1: the calls nest instead of switching a flag.
  EXPECT_EQ(CURSOR_count(), 1);
  // The hook table outlives the test, so the earlier hook goes back.
  SYS_hooks.mousebutton = saved;
}

TEST_F(Input, MouseWheelAndSecondStart)
{
  ASSERT_EQ(MOUSE_init(), 1);
  int before = MOUSE_wheelaccumulator();
  HOST_injectwheel(-2);
  HOST_inputpump();
  EXPECT_EQ(MOUSE_wheelaccumulator(), before - 2);
  // Wheel messages count 120 per step, while the injected wheel counts whole steps: -240 is two
  // more steps down.
  MOUSE_wheelmessage(-240);
  EXPECT_EQ(MOUSE_wheelaccumulator(), before - 4);
  // From the window source the wheel is clamped to its limits (0..100).
  auto *st = reinterpret_cast<MOUSE_state *>(MOUSE_getstate(6));
  // The scrolls above left the total below the lower limit, so it reads 0. The accumulator is 0
  // afterwards too, and the 360 that follows gives 3.
  EXPECT_EQ(st->wheel, 0);
  EXPECT_EQ(MOUSE_wheelaccumulator(), 0);
  MOUSE_wheelmessage(360);
  st = reinterpret_cast<MOUSE_state *>(MOUSE_getstate(6));
  EXPECT_EQ(st->wheel, 3);
  // A movement too large for one wheel message counts as the largest one,
  // in its own direction.
  HOST_injectwheel(INT_MAX);
  HOST_inputpump();
  // 273 steps of 120 make 32760, the most whole steps a signed 16-bit delta can hold. The opposite
  // extreme below brings the total back to 0.
  EXPECT_EQ(MOUSE_wheelaccumulator(), 273);
  HOST_injectwheel(INT_MIN);
  HOST_inputpump();
  EXPECT_EQ(MOUSE_wheelaccumulator(), 0);

  EXPECT_EQ(MOUSE_init(), 0) << "a second start without a shutdown is refused";
  // The refusal does not last: the next start succeeds with no shutdown in between.
  EXPECT_EQ(MOUSE_init(), 1);
  tavotest::ErrorRecorder rec;
  EXPECT_EQ(MOUSE_setstate(1, 0), 0);
  EXPECT_EQ(MOUSE_getstate(1), 0);
  EXPECT_TRUE(rec.has("[MOUSE] - Invalid setstate\n"));
  EXPECT_TRUE(rec.has("[MOUSE] - Invalid getstate\n"));
  MOUSE_shutdown();
}

TEST(AppState, OneInstancePerLockName)
{
  // Keeps the lock files in the test's own folder instead of the user's session folder.
  setenv("XDG_RUNTIME_DIR", tavotest::temp_root().c_str(), 1);
  // 0 means that no other instance holds the name, 1 that it is taken.
  EXPECT_EQ(SYS_oneinstance("tavotest-instance"), 0);
  EXPECT_EQ(SYS_oneinstance(nullptr), 1) << "the stored name is held";
  EXPECT_EQ(SYS_oneinstance("tavotest-other"), 0);
  SysScreenSize size{-1, -1};
  EXPECT_EQ(SYS_screensize(&size), 0);
  EXPECT_EQ(SYS_true(), 1);
}

TEST(AppState, LockWithoutARuntimeFolderIsPrivateAndFollowsNoLink)
{
  namespace fs = std::filesystem;
  // The folder name ends in the user id, so user 1000 gets tavo2000-1000. This path has to match
  // the one SYS_oneinstance builds.
  const std::string tmp = tavotest::temp_root() + "/tmp", dir = tmp + "/tavo2000-" + std::to_string(getuid());
  const std::string elsewhere = tavotest::temp_root() + "/elsewhere";
  fs::create_directories(tmp);
  fs::create_directories(elsewhere);
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", tmp.c_str(), 1);
  // A link in place of the folder is not followed.
  fs::create_directory_symlink(elsewhere, dir);
  // A refused folder still gives 0, so a failed lock does not stop the program from starting. What
  // matters is that nothing appears behind the link.
  EXPECT_EQ(SYS_oneinstance("tavotest-linkdir"), 0);
  EXPECT_FALSE(fs::exists(elsewhere + "/tavotest-linkdir.lock"));
  fs::remove(dir);
  // Made fresh: the user's own folder, closed to others, holding the lock.
  EXPECT_EQ(SYS_oneinstance("tavotest-fresh"), 0);
  EXPECT_EQ(SYS_oneinstance(nullptr), 1) << "held";
  // symlink_status looks at the entry itself, so a link to a folder would not pass.
  ASSERT_TRUE(fs::is_directory(fs::symlink_status(dir)));
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(fs::exists(dir + "/tavotest-fresh.lock"));
  // A link in place of the lock file is not followed either.
  fs::create_symlink(elsewhere + "/victim", dir + "/tavotest-file.lock");
  EXPECT_EQ(SYS_oneinstance("tavotest-file"), 0);
  // The link's target does not exist, so an open that followed the link would have created it.
  EXPECT_FALSE(fs::exists(elsewhere + "/victim"));
  unsetenv("TMPDIR");
}

} // namespace
