// The render parameter file, block selection and fog.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mosk/pc/ploxen.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/rm/rparms.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/shell/reslist.h"
#include "tests/support/test_support.h"

namespace {

// Passes the length explicitly and returns the number of records stored. The file name is the
// prefix the parser puts on its error message.
int parse(const std::string &text) { return RParams_parse(text.data(), text.size(), "rparms.txt"); }

TEST(RParams, Records)
{
  const std::string text =
      "RAIN Night pitch FOG:ARGB ff405060\n"
      // an unknown weather: skipped, the next five words are a record
      "fog day pitch fog:argb 1\n"
      "clear day\tsky argbmiddle 0x11223344\r\n"
      "clear day sky argbtop 0xFF000001 clear day sky argbtop 0xFF0000FFzz\n"
      "snow dusk ball nosuchkey 5\n"
      "clear day ball ambient:max 80\n"
      "hot day ball argbshadow"; // four words: not stored
  // Five records count: rain night, clear day argbmiddle, argbtop twice, and ball ambient:max. A
  // repeated key counts each time, although only its last value stays.
  EXPECT_EQ(parse(text), 5);
  EXPECT_EQ(RParams_stored(2, 2).value[RP_PITCH_FOG + 2], 0xFF405060u);
  const RenderParams &c = RParams_stored(0, 0);
  EXPECT_EQ(c.value[RP_SKY_MIDDLE], 0x11223344u);
  EXPECT_EQ(c.value[RP_SKY_TOP], 0xFF0000FFu) << "the later record wins, conversion stops at 'z'";
  // Values are read as hexadecimal even without a 0x prefix, so "80" is stored as 0x80, not
  // decimal 80.
  EXPECT_EQ(c.value[12], 0x80u);
  EXPECT_EQ(RParams_stored(1, 0).value[RP_BALL_SHADOW], 0u);
  int set = 0;
  // Block b is weather b / 3 and time b % 3. Four non-zero values remain from five records because
  // the two argbtop records share one slot, so nothing leaked into another block.
  for (int b = 0; b < RP_BLOCKS; b++)
    for (uint32_t v : RParams_stored(b / 3, b % 3).value)
      set += v != 0;
  EXPECT_EQ(set, 4);

  RParams_selectBlock(2, 2);
  EXPECT_EQ(RParams_active().value[RP_PITCH_FOG + 2], 0xFF405060u);
  // The fog is taken from the active block, so the block must be selected first. The colour sits
  // two values after the RP_PITCH_FOG base.
  const FogParams f = RParams_fog(RP_PITCH_FOG);
  EXPECT_EQ(f.argb, 0xFF405060u);
  RParams_selectBlock(9, -1); // limited: snow by day
  EXPECT_EQ(RParams_active().value[RP_PITCH_FOG + 2], 0u);
}

TEST(RParams, RandomBytesGiveZerosAndAMessage)
{
  tavotest::ErrorRecorder errors;
  for (uint32_t seed = 1; seed <= 20; seed++) {
    std::vector<uint8_t> b = tavotest::pattern(4096, seed);
    EXPECT_EQ(RParams_parse(reinterpret_cast<const char *>(b.data()), b.size(), "rparms.txt"), 0);
  }
  // Each of the 20 parses reports exactly one error, however many words in the bytes were
  // rejected.
  EXPECT_EQ(errors.count(), 20u);
  EXPECT_TRUE(errors.has("rparms.txt: no render parameters read"));
  for (uint32_t v : RParams_stored(0, 0).value)
    EXPECT_EQ(v, 0u);
}

TEST(RParams, BuiltFileHasEveryKey)
{
  const std::vector<uint8_t> b = tavotest::read_file(tavotest::build_dir() + "/game/data/enviro/rparms.txt");
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(RParams_parse(reinterpret_cast<const char *>(b.data()), b.size(), "rparms.txt"), 8 * 64);
  // Night skies are darker than day skies in every weather.
  for (int w = 0; w < RP_WEATHERS; w++) {
    const uint32_t day = RParams_stored(w, 0).value[RP_SKY_TOP], night = RParams_stored(w, 2).value[RP_SKY_TOP];
    // Compares blue plus green, the low two bytes; red and alpha are left out.
    EXPECT_LT((night & 0xFF) + (night >> 8 & 0xFF), (day & 0xFF) + (day >> 8 & 0xFF)) << w;
  }
}

TEST(RParams, LoadPicksTheMatchWeatherAndTime)
{
  RESLISTinstallMatchFiles();
  ResFileEntry *e = RESLISTgetEntry(RP_RESOURCE);
  ASSERT_NE(e, nullptr);
  static const char text[] = "snow night sky argbtop ff010203 clear day sky argbtop ff0a0b0c";
  // The entry borrows this static text in place of a loaded file, so it must be detached again
  // before the test ends.
  e->loaded = const_cast<char *>(text);
  e->size = int32_t(sizeof text - 1);
  struct Case {
    int weatherKind, lightPhase, matchKind;
    // Light phases 1 and 2 both select night. With matchKind 1, the same snow and night settings
    // give 0 instead of the snow night colour.
    uint32_t sky;
  } cases[] = {{4, 2, 0, 0xFF010203u}, {4, 1, 0, 0xFF010203u}, {0, 0, 0, 0xFF0A0B0Cu}, {3, 0, 0, 0xFF0A0B0Cu},
               {4, 2, 1, 0u}};
  for (const Case &c : cases) {
    Match_settings()->weatherKind = c.weatherKind;
    Match_settings()->lightPhase = c.lightPhase;
    Match_settings()->matchKind = c.matchKind;
    // The loader reads the conditions the match render state took at set-up.
    Render_setupMatch();
    RParams_load();
    EXPECT_EQ(RParams_active().value[RP_SKY_TOP], c.sky) << c.weatherKind << " " << c.lightPhase;
  }
  e->loaded = nullptr;
  e->size = 0;
  // The exit happens in a child process, so the test goes on and can reset matchKind below.
  EXPECT_EXIT(RParams_load(), testing::ExitedWithCode(3), "render parameters file missing\nin rparms.txt");
  Match_settings()->matchKind = 0;
}

// Kept at namespace scope because the state entry is a plain function pointer and cannot carry a
// capture.
std::vector<std::pair<int32_t, intptr_t>> sent;
int32_t recordState(int32_t state, intptr_t value)
{
  sent.push_back({state, value});
  return 0;
}

TEST(RParams, Fog)
{
  const PloxenSetStateFn saved = PLOXEN_entries.setstate;
  PLOXEN_entries.setstate = recordState;
  struct Case {
    uint32_t mode;
    intptr_t first;
  } cases[] = {{1, 4}, {2, 8}, {0, 2}, {7, 2}};
  // Modes 1 and 2 map to 4 and 8; 0 and the out-of-range 7 both fall back to 2.
  for (const Case &c : cases) {
    sent.clear();
    const FogParams f{c.mode, 2500, 0xFF808890u};
    Fog_apply(&f);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], std::make_pair(21, c.first));
    float density;
    const uint32_t bits = uint32_t(sent[1].second);
    // The density travels as the float's bit pattern in an integer argument, so it is copied back
    // bytewise. The input 2500 is in millionths, giving 0.0025.
    std::memcpy(&density, &bits, 4);
    EXPECT_EQ(sent[1].first, 14);
    EXPECT_FLOAT_EQ(density, 0.0025f);
    EXPECT_EQ(sent[2], std::make_pair(15, intptr_t(0xFF808890u)));
    // State 21 is sent twice: first with the mode's value, and last with 1, after density and
    // colour are set.
    EXPECT_EQ(sent[3], std::make_pair(21, intptr_t(1)));
  }
  sent.clear();
  // Null fog sends a single state, 21 with 0, and leaves density and colour untouched.
  Fog_apply(nullptr);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], std::make_pair(21, intptr_t(0)));
  PLOXEN_entries.setstate = saved;
}

} // namespace
