// ctest-labels: threads
// Four-character ids, virtual coordinates and text entry.
#include "mosk/cmn/mem.h"
#include "mosk/pc/graph.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/disptext.h"
#include "pc/source/fe/glow.h"
#include "pc/source/fe/fe3d.h"
#include "pc/source/fe/febackdrop.h"
#include "pc/source/shell/feedit.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/scrscale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

// Checks helpers of the menu screens: ids packed into 32-bit codes, numbers and alignment in
// texts, conversion between screen pixels and a 928 x 768 virtual screen, and typing into a text
// field. The conversions and the text entry work on shared state, so their tests first set a
// display size or open a buffer. A typed character waits as pending until an insert moves it into
// the buffer.
TEST(FourCharacterIds, TextsNumbersAndNormalForm)
{
  // The first character lies in the lowest byte: S is 0x53, and the closing 2 is 0x32 at the top.
  EXPECT_EQ(FE4CC("SC82"), 0x32384353u);
  EXPECT_STREQ(FEUTILidToText(FE4CC("OV19")), "OV19");
  EXPECT_EQ(FEUTILnormaliseId(FE4CC("sc82")), FE4CC("SC82"));
  EXPECT_EQ(FEUTILnormaliseId(FE4CC("bcab")), FE4CC("BCAB"));
  EXPECT_EQ(FEUTILnormaliseId(FE4CC("tx0{")), FE4CC("TX0{")); // only letters change at the end
  const uint32_t tc07 = FEUTILmakeId("TC", 7);
  EXPECT_EQ(std::string(FEUTILidToText(tc07)), "TC07");
  EXPECT_EQ(FEUTILidNumber(FE4CC("SC82")), 82);
  // The last two characters are taken as digits without a check: X is 88, less 48 is 40, so 40 *
  // 10 + 40 = 440. An exclamation mark gives -15, hence the negative result below.
  EXPECT_EQ(FEUTILidNumber(FE4CC("XXXX")), 440);
  EXPECT_LT(FEUTILidNumber(FE4CC("S!!!")), 0);
  char text[] = "abc Z9";
  EXPECT_STREQ(FEUTILupperCase(text), "ABC Z9");
  EXPECT_EQ(FEUTILupperCase(nullptr), nullptr);
}

TEST(FourCharacterIds, TitleLetterOfEachOptionsLanguage)
{
  // The options number languages 0 and 2-7; 1 and the rest show English.
  const char want[] = {'E', 'E', 'F', 'G', 'I', 'S', 'W', 'D', 'E'};
  for (int language = 0; language < 9; language++)
    EXPECT_EQ(FEUTILlanguageLetter(language), want[language]) << language;
  EXPECT_EQ(FEUTILlanguageLetter(-1), 'E');
}

TEST(FourCharacterIds, NumberGoesInByHand)
{
  char out[24];
  // The first %d alone is replaced; %s, %n and the second %d are copied as plain text.
  EXPECT_EQ(FEUTILsubstituteNumber("Quit %d? %s %n %d", 2000, out, sizeof out), 19);
  EXPECT_STREQ(out, "Quit 2000? %s %n %d");
  FEUTILsubstituteNumber("no number", 5, out, sizeof out);
  EXPECT_STREQ(out, "no number");
  // Ten bytes hold nine characters and the closing zero, so the text is cut before its number.
  FEUTILsubstituteNumber("a rather long text with %d in it", 123456, out, 10);
  EXPECT_STREQ(out, "a rather ");
}

TEST(FourCharacterIds, TextAlignsInItsBox)
{
  MEM_initdefault();
  DISPOBJopenLists(); // the lists alone: no display fonts, so 8 x 16 a character
  Dispobj *d = DISPOBJcreateText("ABCD", 0, 0); // 32 x 16
  // The low four bits place x and the high four y: 0x24 gives x = 100 - 32 = 68, the right edge,
  // and y = (40 - 16) / 2 = 12, the middle.
  const struct {
    int align, x, y;
  } rows[] = {{0x00, 0, 0}, {0x12, 34, 0}, {0x24, 68, 12}, {0x41, 0, 24}, {0x22, 34, 12}};
  for (const auto &r : rows) {
    int x = 0, y = 0;
    FEUTILalignText(d, &x, &y, 100, 40, r.align);
    EXPECT_EQ(x, r.x) << r.align;
    EXPECT_EQ(y, r.y) << r.align;
    EXPECT_FALSE(d->flags & 0x4000);
  }
  int x = 5, y = 5;
  FEUTILalignText(d, &x, &y, 100, 40, 0x80);
  EXPECT_TRUE(d->flags & 0x4000);
  EXPECT_EQ(x, 5);
  DISPOBJshutdown();
}

TEST(VirtualCoordinates, BothWaysAndBeforeTheFirstMode)
{
  // the conversions follow the mode the display layer records
  const struct {
    int w, h;
    int32_t px, py, vx, vy;
  } modes[] = {{640, 480, 320, 240, 464, 384}, {800, 600, 400, 150, 464, 192}};
  for (const auto &m : modes) {
    GRAPH_setdisplaysize(m.w, m.h);
    int32_t x = m.px, y = m.py;
    SCRSCALEtoVirtual(&x, &y);
    EXPECT_EQ(x, m.vx) << m.w;
    EXPECT_EQ(y, m.vy) << m.w;
    x = 928;
    y = 768;
    SCRSCALEtoScreen(&x, &y);
    EXPECT_EQ(x, m.w);
    EXPECT_EQ(y, m.h);
  }
  GRAPH_setdisplaysize(0, 0); // no mode yet: taken as 1 x 1, no division by 0
  int32_t x = 1, y = 1;
  SCRSCALEtoVirtual(&x, &y);
  EXPECT_EQ(x, 928);
  EXPECT_EQ(y, 768);
  GRAPH_setdisplaysize(640, 480);
}


TEST(TextEntry, InsertStopsAtTheLimit)
{
  char buf[8] = {};
  FEEDITopen(buf, 8, 7);
  for (char c : std::string("ABCDEFGHIJ")) {
    FEEDIThook(nullptr, nullptr, 0, uint8_t(c), 0, nullptr);
    FEEDITinsert(int(std::strlen(buf)));
    EXPECT_EQ(FEEDITgetChar(), 0); // used or dropped
  }
  EXPECT_STREQ(buf, "ABCDEFG");
  FEEDITclose();
}

TEST(TextEntry, DeleteAndBackspace)
{
  const struct {
    const char *text;
    int cursor, forward;
    const char *after;
    int cursorAfter;
  } rows[] = {
      {"AB", 0, 0, "B", 0},     // backspace on the first character
      {"ABC", 2, 1, "AB", 1},   // delete on the last character
      {"ABC", 3, 0, "AB", 2},   // at the end
      {"ABC", 1, 0, "AC", 0},
      {"ABC", 1, 1, "AC", 1},
      {"A", 0, 0, "", 0},
  };
  for (const auto &r : rows) {
    char buf[16] = {};
    std::strcpy(buf, r.text);
    FEEDITopen(buf, 16, 15);
    FEEDITsetCursor(r.cursor);
    // Both directions remove the character under the cursor. Backspace then steps the cursor back,
    // though not below 0; delete leaves it, unless no character remains under it.
    FEEDITdelete(r.forward);
    EXPECT_STREQ(buf, r.after) << r.text << " " << r.cursor;
    EXPECT_EQ(FEEDITgetCursor(), r.cursorAfter) << r.text << " " << r.cursor;
  }
  FEEDITclose();
}

TEST(TextEntry, CursorPastOneHundredAndTwentySeven)
{
  char buf[250] = {};
  FEEDITopen(buf, 250, 240);
  for (int i = 0; i < 200; i++) {
    FEEDITsetChar('a');
    FEEDITinsert(int(std::strlen(buf)));
  }
  EXPECT_EQ(FEEDITgetCursor(), 200);
  EXPECT_EQ(std::strlen(buf), 200u);
  EXPECT_EQ(FEEDITsetCursor(300), 200); // outside the buffer: unchanged
  FEEDITclose();
}

TEST(TextEntry, AllowedCharacters)
{
  for (int c : {32, 46, 65, 122, 192, 214, 216, 253})
    EXPECT_EQ(FEEDITisAllowedChar(c), 1) << c;
  for (int c : {48, 57, 45, 215, 247, 254, 0})
    EXPECT_EQ(FEEDITisAllowedChar(c), 0) << c;
}

TEST(TextEntry, KeyReleasesAndCharactersFromAnotherThread)
{
  char buf[8] = {};
  FEEDITopen(buf, 8, 7);
  std::thread window([] {
    for (int i = 0; i < 1000; i++) {
      FEEDIThook(nullptr, nullptr, 0, 'x', 0, nullptr);
      // Bit 31 of the last number marks a key release in Windows keyboard messages. The press
      // feeds the character and the release the key, so the reader may see x, 0x25 or 0.
      FEEDIThook(nullptr, nullptr, 0, 0x25, intptr_t(0x80000000u), nullptr);
    }
  });
  for (int i = 0; i < 1000; i++) {
    uint8_t c = FEEDITgetChar(), k = FEEDITgetKey();
    EXPECT_TRUE((c == 0 || c == 'x') && (k == 0 || k == 0x25));
  }
  window.join();
  EXPECT_EQ(FEEDITgetChar(), 0); // the last message was a release
  EXPECT_EQ(FEEDITgetKey(), 0x25);
  FEEDITclose();
}

} // namespace
