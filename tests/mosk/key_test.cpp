// Key translation, the key ring, substitution and the lock keys.
#include "host/host_input.h"
#include "mosk/pc/key.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

class Keys : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_EQ(KEY_init(), 1);
    KEY_reset();
  }
  void TearDown() override
  {
    HOST_keyclear();
    KEY_flush();
    KEY_reset();
  }
  static void hold(const std::vector<int> &keys)
  {
    for (int k : keys)
      HOST_injectkey(k, true);
    HOST_inputpump();
  }
  static void release(const std::vector<int> &keys)
  {
    for (int k : keys)
      HOST_injectkey(k, false);
    HOST_inputpump();
    KEY_flush();
  }
};

struct TranslateRow {
  const char *name;
  std::vector<int> held;
  bool caps;
  int scan;
  int want;
};

TEST_F(Keys, TranslateByModifier)
{
  const TranslateRow rows[] = {
      {"a", {}, false, 30, 0x61},
      {"Shift a", {HOST_KEY_LSHIFT}, false, 30, 0x41},
      {"right Shift a", {HOST_KEY_RSHIFT}, false, 30, 0x41},
      {"Ctrl a", {HOST_KEY_LCONTROL}, false, 30, 0x01},
      {"right Ctrl a", {HOST_KEY_RCONTROL}, false, 30, 0x01},
      {"Alt a", {HOST_KEY_LMENU}, false, 30, 0x1E00},
      {"right Alt a", {HOST_KEY_RMENU}, false, 30, 0x1E00},
      {"Alt before Ctrl", {HOST_KEY_LCONTROL, HOST_KEY_LMENU}, false, 16, 0x1000},
      {"Ctrl before Shift", {HOST_KEY_LSHIFT, HOST_KEY_LCONTROL}, false, 30, 0x01},
      {"F1", {}, false, 59, 0x3B00},
      {"Shift F1", {HOST_KEY_LSHIFT}, false, 59, 0x5400},
      {"F11 keeps its entry", {}, false, 87, 0x8700},
      {"Caps q", {}, true, 16, 0x51},
      {"Caps 1", {}, true, 2, 0x31},
      {"Caps Tab", {}, true, 15, 0x8F00},
      {"Shift wins over Caps", {HOST_KEY_LSHIFT}, true, 2, 0x21},
      {"beyond the table", {}, false, 91, 0},
      {"negative", {}, false, -1, 0},
  };
  for (const TranslateRow &r : rows) {
    hold(r.held);
    if (r.caps) {
      EXPECT_EQ(KEY_translate(58), 0);
    }
    EXPECT_EQ(KEY_capslock(), r.caps ? 1 : 0) << r.name;
    EXPECT_EQ(KEY_translate(r.scan), r.want) << r.name;
    if (r.caps)
      KEY_translate(58);
    release(r.held);
  }
}

TEST_F(Keys, RingGivesCodesWithTheModifiersHeldWhenQueued)
{
  // Shift+A typed fast: Shift is already released when the ring is read,
  // and the key still reads as it was typed.
  HOST_injectkey(HOST_KEY_LSHIFT, true);
  HOST_injectkey(HOST_KEY_A, true);
  HOST_injectkey(HOST_KEY_LSHIFT, false);
  HOST_injectkey(HOST_KEY_A, false);
  HOST_injectkey(HOST_KEY_A, true);
  HOST_injectkey(HOST_KEY_A, false);
  HOST_inputpump();
  EXPECT_EQ(KEY_peekchar(), 0x41);
  EXPECT_EQ(KEY_read(), 0x41);
  EXPECT_EQ(KEY_getchar(), 0x61) << "typed after Shift was released";
  EXPECT_EQ(KEY_getchar(), 0);
  // The function keys enter as their codes, whatever is held.
  hold({HOST_KEY_LSHIFT, HOST_KEY_F1});
  EXPECT_EQ(KEY_getchar(), 0x3B00);
  EXPECT_EQ(KEY_getchar(), 0);
  release({HOST_KEY_LSHIFT, HOST_KEY_F1});
  EXPECT_TRUE(KEY_isdown(HOST_KEY_A) == 0);
}

TEST_F(Keys, ExtendedKeysReachTheRingAsTheirKeyCodes)
{
  // The cursor block and the keypad's Enter and divide come in with the
  // extended bit; they read as the codes of their base scan codes.
  struct Row {
    int key, want;
  } rows[] = {
      {HOST_KEY_UP, 0x4800},   {HOST_KEY_DOWN, 0x5000}, {HOST_KEY_LEFT, 0x4B00},
      {HOST_KEY_RIGHT, 0x4D00}, {0xC7, 0x4700},          {0xD3, 0x5300},
      {0x9C, 13},              {0xB5, '/'},             {HOST_KEY_NUMPAD8, 0x4800},
  };
  for (const Row &r : rows) {
    hold({r.key});
    EXPECT_EQ(KEY_peekchar(), r.want) << r.key;
    EXPECT_EQ(KEY_getchar(), r.want) << r.key;
    release({r.key});
  }
  // Keys that type nothing are skipped: the second Ctrl, Print Screen.
  hold({HOST_KEY_RCONTROL, 0xB7, HOST_KEY_RMENU});
  EXPECT_EQ(KEY_getchar(), 0);
  release({HOST_KEY_RCONTROL, 0xB7, HOST_KEY_RMENU});
}

TEST_F(Keys, ReaderHookReplacesTheDefault)
{
  static int calls;
  calls = 0;
  KEY_setstate(10, reinterpret_cast<intptr_t>(+[] { return ++calls, 0x77; }));
  EXPECT_EQ(KEY_read(), 0x77);
  KEY_setstate(10, 0);
  EXPECT_EQ(KEY_read(), 0);
  EXPECT_EQ(calls, 1);
  tavotest::ErrorRecorder rec;
  EXPECT_EQ(KEY_setstate(3, 0), 0);
  EXPECT_EQ(KEY_getstate(5), nullptr);
  EXPECT_TRUE(rec.has("[KEY] - Invalid setstate\n"));
  EXPECT_TRUE(rec.has("[KEY] - Invalid getstate (5)\n"));
}

template <int N> void subst_fn() {}
template <size_t... I> std::vector<KeySubstFn> make_fns(std::index_sequence<I...>)
{
  return {subst_fn<int(I)>...};
}

TEST_F(Keys, SubstitutionSlots)
{
  static int hits;
  hits = 0;
  KeySubstFn counter = [] { hits++; };
  interpretsub(300, counter);
  // 256 and 300 share one entry of the high table.
  EXPECT_EQ(interpretkey(256), 0);
  EXPECT_EQ(interpretkey(300), 0);
  EXPECT_EQ(hits, 2);
  EXPECT_EQ(interpretkey(0x10000 + 300), 0x10000 + 300) << "codes above 65535 pass";
  interpretsub(65, counter); // same function, same slot
  EXPECT_EQ(interpretkey(65), 0);
  EXPECT_EQ(hits, 3);
  KEY_removesubst(300);
  EXPECT_EQ(interpretkey(256), 256);
  EXPECT_EQ(interpretkey(66), 66);

  // 63 more distinct functions fill the table; the next one is refused.
  std::vector<KeySubstFn> fns = make_fns(std::make_index_sequence<64>());
  tavotest::ErrorRecorder rec;
  for (int i = 0; i < 63; i++)
    interpretsub(100 + i, fns[i]);
  EXPECT_EQ(rec.count(), 0u);
  interpretsub(200, fns[63]);
  EXPECT_TRUE(rec.has("interpretsub -- MAXIMUM 64 KEYSUBS"));
  EXPECT_EQ(interpretkey(200), 200);
  interpretsub(201, counter); // a function already present still gets its code
  EXPECT_EQ(interpretkey(201), 0);
  EXPECT_EQ(hits, 4);
}

TEST_F(Keys, LockKeysSendAPressOnlyWhenTheStateDiffers)
{
  bool on = HOST_locktoggled(1);
  if (!on) {
    EXPECT_EQ(KEY_numlockon(), 0);
    HOST_inputpump();
  }
  ASSERT_TRUE(HOST_locktoggled(1));
  EXPECT_EQ(KEY_setlock(1, 1), 1);
  EXPECT_EQ(HOST_inputpump(), 0) << "nothing was sent";
  EXPECT_EQ(KEY_numlockoff(), 0);
  EXPECT_EQ(HOST_inputpump(), 2);
  EXPECT_FALSE(HOST_locktoggled(1));
  EXPECT_EQ(KEY_detectlayout(), 0);
}

} // namespace
