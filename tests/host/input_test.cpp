// The host's key codes and its event-filled tables.
#include "host/host_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <vector>

// Getting the same scancode back for each mapped key also proves that no two scancodes share a key
// code. The loop starts at 1 because 0 is SDL's unknown key.
TEST(HostKeys, EveryMappedKeyRoundTrips)
{
  int mapped = 0;
  for (int sc = 1; sc < SDL_NUM_SCANCODES; sc++) {
    int key = HOST_scancodetokey(sc);
    if (!key)
      continue;
    mapped++;
    EXPECT_EQ(HOST_keytoscancode(key), sc) << "scancode " << sc;
  }
  // Every key of the main block, the function keys and the keypad has a code.
  for (int key = 1; key <= 0x58; key++) {
    if (key == 0x54 || key == 0x55)
      continue; // no key sends these
    EXPECT_NE(HOST_keytoscancode(key), 0) << "code " << key;
  }
  // The range above asks for 88 - 2 = 86 codes, so reaching 100 needs extended keys as well. It
  // also keeps the first loop from passing by skipping everything.
  EXPECT_GE(mapped, 100);
}

// An extended key has the set-1 code of its plain partner with bit 7 added: left Ctrl is 29 and
// right Ctrl 29 + 128 = 157, left Alt 56 and right Alt 184.
TEST(HostKeys, ExtendedKeysKeepTheirOwnCodes)
{
  struct Row {
    SDL_Scancode sc;
    int key;
  } rows[] = {{SDL_SCANCODE_RCTRL, 157}, {SDL_SCANCODE_RALT, 184},  {SDL_SCANCODE_UP, 0xC8},
              {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD},
              {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_LALT, 56}, {SDL_SCANCODE_LCTRL, 29}};
  for (const Row &r : rows)
    EXPECT_EQ(HOST_scancodetokey(r.sc), r.key) << r.key;
}

namespace {

struct Msg {
  uint32_t msg;
  uintptr_t wparam;
  intptr_t lparam;
};
// The message sink is a plain function with no user pointer, so what it receives is kept at file
// scope. Tests clear it before the events they check.
std::vector<Msg> seen;
void record(uint32_t m, uintptr_t w, intptr_t l) { seen.push_back({m, w, l}); }

int wheel_seen;
void wheel(int delta) { wheel_seen = delta; }

} // namespace

// Right Ctrl stays down throughout, so it can show both the extended bit and the clearing on lost
// focus. Tab goes down while Alt is held, which makes it a system key, and the release of Alt
// itself is still a system message.
TEST(HostKeys, EventsBecomeWindowMessagesAndFillTheKeyState)
{
  ASSERT_TRUE(HOST_inputinit());
  HOST_setmessagesink(record);
  seen.clear();
  HOST_injectkey(HOST_KEY_RCONTROL, true);
  HOST_injectkey(HOST_KEY_A, true);
  HOST_injectkey(HOST_KEY_LMENU, true);
  HOST_injectkey(HOST_KEY_TAB, true);
  HOST_injectkey(HOST_KEY_LMENU, false);
  HOST_inputpump();
  // The checks below index into the list, so a wrong count has to stop the test here.
  ASSERT_EQ(seen.size(), 5u);
  // Key messages: set-1 code in wparam; repeat 1, scan code, extended flag
  // and the release bits in lparam; keys with Alt held are system keys.
  EXPECT_EQ(seen[0].msg, HOST_MSG_KEYDOWN);
  EXPECT_EQ(seen[0].wparam, uintptr_t(HOST_KEY_RCONTROL));
  // Right Ctrl is 0x9D in wparam, but lparam splits it into scan code 0x1D and the extended flag
  // in bit 24.
  EXPECT_EQ(seen[0].lparam, intptr_t(1 | 0x1D << 16 | 1 << 24));
  EXPECT_EQ(seen[1].lparam, intptr_t(1 | 0x1E << 16));
  EXPECT_EQ(seen[2].msg, HOST_MSG_SYSKEYDOWN);
  EXPECT_EQ(seen[3].msg, HOST_MSG_SYSKEYDOWN);
  EXPECT_EQ(seen[3].wparam, uintptr_t(HOST_KEY_TAB));
  EXPECT_EQ(seen[4].msg, HOST_MSG_SYSKEYUP);
  // Bits 30 and 31 are both set on a release. The cast to unsigned keeps the shift from copying
  // the sign bit down.
  EXPECT_EQ(uint32_t(seen[4].lparam) >> 30, 3u);
  uint8_t state[256];
  HOST_keystate(state);
  EXPECT_EQ(state[HOST_KEY_RCONTROL], 0x80);
  EXPECT_EQ(state[HOST_KEY_LCONTROL], 0) << "the device state keeps extended keys apart";
  EXPECT_EQ(state[HOST_KEY_LMENU], 0);
  // Losing the focus forgets every held key and deactivates the window.
  seen.clear();
  // No key-up was injected for right Ctrl, so it can only be cleared by the loss of focus.
  HOST_injectfocus(false);
  HOST_inputpump();
  HOST_keystate(state);
  EXPECT_EQ(state[HOST_KEY_RCONTROL], 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].msg, HOST_MSG_ACTIVATEAPP);
  EXPECT_EQ(seen[1].msg, HOST_MSG_ACTIVATE);
  EXPECT_EQ(seen[1].wparam, 0u);
  // Focus is given back so that this test does not end with the window inactive.
  HOST_injectfocus(true);
  HOST_inputpump();
  HOST_setmessagesink(nullptr);
  HOST_inputshutdown();
}

// Wparam holds the buttons down after the event: 2 for the right button on the press and the move,
// 0 on its release. Lparam packs x in the low 16 bits and y above them.
TEST(HostKeys, MouseMessagesCarryButtonsAndPosition)
{
  ASSERT_TRUE(HOST_inputinit());
  HOST_setmessagesink(record);
  seen.clear();
  HOST_injectmousebutton(1, true, 30, 40);
  HOST_injectmousemove(31, 41);
  HOST_injectmousebutton(1, false, 31, 41);
  HOST_inputpump();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].msg, HOST_MSG_RBUTTONDOWN);
  EXPECT_EQ(seen[0].wparam, 2u);
  EXPECT_EQ(seen[0].lparam, intptr_t(30 | 40 << 16));
  EXPECT_EQ(seen[1].msg, HOST_MSG_MOUSEMOVE);
  EXPECT_EQ(seen[1].wparam, 2u);
  EXPECT_EQ(seen[2].msg, HOST_MSG_RBUTTONUP);
  EXPECT_EQ(seen[2].wparam, 0u);
  HOST_setmessagesink(nullptr);
  HOST_inputshutdown();
}

// The delta is 120 per notch and has to fit a signed 16-bit value. The limit is 273 whole notches,
// 273 * 120 = 32760, as 274 would give 32880, above 32767.
TEST(HostKeys, WheelDeltasStayWithinAWheelMessage)
{
  ASSERT_TRUE(HOST_inputinit());
  HOST_setwheelhandler(wheel);
  // A huge movement used to overflow the scaling to 1/120 of a notch.
  const struct {
    int notches, want;
  } rows[] = {{1, 120}, {-2, -240}, {INT_MAX, 32760}, {INT_MIN, -32760}};
  for (const auto &r : rows) {
    // Zero is no expected result, so a handler that is not called cannot pass on the previous
    // row's value.
    wheel_seen = 0;
    HOST_injectwheel(r.notches);
    HOST_inputpump();
    EXPECT_EQ(wheel_seen, r.want) << r.notches;
  }
  HOST_setwheelhandler(nullptr);
  HOST_inputshutdown();
}

TEST(HostKeys, QuitSignalsBecomeTheCloseMessage)
{
  ASSERT_TRUE(HOST_inputinit());
  // This has to come before raise, since the default action of both signals ends the process.
  HOST_catchquitsignals();
  HOST_setmessagesink(record);
  for (int sig : {SIGINT, SIGTERM}) {
    seen.clear();
    raise(sig);
    EXPECT_TRUE(HOST_quitsignalled());
    // The signal just leaves a flag; the pump turns it into the close message and clears it, while
    // the quit state stays set. The second signal shows that the flag can be raised again.
    HOST_inputpump();
    ASSERT_EQ(seen.size(), 1u) << sig;
    EXPECT_EQ(seen[0].msg, HOST_MSG_CLOSE);
    EXPECT_FALSE(HOST_quitsignalled());
    EXPECT_TRUE(HOST_inputquit());
  }
  HOST_setmessagesink(nullptr);
  HOST_inputshutdown();
}
