// The host's key codes and its event-filled tables.
#include "host/host_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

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
  EXPECT_GE(mapped, 100);
}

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

TEST(HostKeys, InjectedEventsFillBothTables)
{
  ASSERT_TRUE(HOST_inputinit());
  HOST_injectkey(HOST_KEY_RCONTROL, true);
  HOST_injectkey(HOST_KEY_LSHIFT, true);
  HOST_injectkey(HOST_KEY_RSHIFT, true);
  HOST_inputpump();
  uint8_t state[256];
  HOST_keystate(state);
  EXPECT_EQ(state[HOST_KEY_RCONTROL], 0x80);
  EXPECT_EQ(state[HOST_KEY_LCONTROL], 0);
  EXPECT_TRUE(HOST_keydown(HOST_KEY_LCONTROL)) << "the window table folds extended keys";
  // One Shift released clears both Shift entries of the window table only.
  HOST_injectkey(HOST_KEY_RSHIFT, false);
  HOST_inputpump();
  EXPECT_FALSE(HOST_keydown(HOST_KEY_LSHIFT));
  HOST_keystate(state);
  EXPECT_EQ(state[HOST_KEY_LSHIFT], 0x80);
  // Losing the focus forgets every held key.
  HOST_injectfocus(false);
  HOST_inputpump();
  EXPECT_FALSE(HOST_keydown(HOST_KEY_LCONTROL));
  HOST_keystate(state);
  EXPECT_EQ(state[HOST_KEY_RCONTROL], 0);
  HOST_injectfocus(true);
  HOST_inputpump();
  HOST_inputshutdown();
}

TEST(HostKeys, RingKeepsTheNewestKeysUpToItsLength)
{
  ASSERT_TRUE(HOST_inputinit());
  HOST_keyringsize(2);
  for (int k : {HOST_KEY_A, HOST_KEY_S, HOST_KEY_D})
    HOST_injectkey(k, true);
  HOST_inputpump();
  EXPECT_EQ(HOST_keyringpeek(), HOST_KEY_S) << "the oldest key was dropped";
  EXPECT_EQ(HOST_keyringget(), HOST_KEY_S);
  EXPECT_EQ(HOST_keyringget(), HOST_KEY_D);
  EXPECT_EQ(HOST_keyringget(), 0);
  // Lengths are kept within 1..32.
  HOST_keyringsize(0);
  HOST_injectkey(HOST_KEY_A, true);
  HOST_injectkey(HOST_KEY_S, true);
  HOST_inputpump();
  EXPECT_EQ(HOST_keyringget(), HOST_KEY_S);
  EXPECT_EQ(HOST_keyringget(), 0);
  HOST_keyringsize(32);
  HOST_inputshutdown();
}
