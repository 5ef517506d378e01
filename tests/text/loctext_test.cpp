// Text tables and message tables read back from the builder's compiler.
#include "mosk/cmn/loctext.h"
#include "mosk/cmn/mem.h"
#include "tests/support/test_support.h"
#include "tools/textc/textc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Builds small text tables, or takes them from the build folder, and checks what the readers
// return for them. The LOCTEXT tests load a file into the selected slot and look texts up by id,
// while the MSGTABLE tests work on the table's bytes in memory and pass the length with each call.
// The compiler test feeds in sources that must be refused or accepted. compile and write_temp join
// the two sides: source becomes bytes, bytes become a file, and the file is loaded. This array is
// in language-number order and serves the failure messages.
const char *const languages[7] = {"ENG", "FRE", "GER", "ITA", "SPA", "SWE", "DUT"};

// The stream is a temporary, so it is closed and its bytes are written out before the path is
// returned. Opening truncates, which lets the damage loop write bad.loc again for each case.
std::string write_temp(const std::string &name, const std::vector<uint8_t> &bytes)
{
  std::string path = tavotest::temp_root() + "/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// Uses EXPECT because ASSERT needs a function that returns void. After a failure the caller still
// gets whatever bytes there are, but the test is already marked as failed.
std::vector<uint8_t> compile(const std::string &source, bool dense = false)
{
  TextSource parsed;
  std::string error;
  EXPECT_TRUE(TEXTC_parse(source, parsed, error)) << error;
  TextTableOptions options;
  options.dense = dense;
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(TEXTC_build(parsed, options, bytes, error)) << error;
  return bytes;
}

// Neither helper compares the offset with the vector's size. The caller must leave four bytes from
// there on, so the last usable offset is size - 4.
uint32_t le32(const std::vector<uint8_t> &b, size_t at) { return MEM_getle(b.data() + at, 4); }
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) { MEM_putle(b.data() + at, v, 4); }

// The heap must exist before the slots do, so it is set up once for the suite. The slots are
// started and shut down around each test, so no table or slot choice carries over.
class LocTextTest : public testing::Test {
protected:
  static void SetUpTestSuite() { MEM_initdefault(); }
  void SetUp() override { ASSERT_EQ(LOCTEXT_init(), 1); }
  void TearDown() override { LOCTEXT_shutdown(); }
};

TEST_F(LocTextTest, BuiltTableReadsBackInEveryLanguage)
{
  std::string path = tavotest::build_dir() + "/game/data/test/test.loc";
  struct Case {
    int32_t id;
    const char *texts[7];
  };
  // The expected texts are Windows-1252, one byte per character: 0xDF is the German sharp s and
  // 0x80 the euro sign. Id 5 comes after 20 because lookups must not depend on the order asked,
  // and 65535 is the largest id that fits in 16 bits.
  const Case cases[] = {
      {10, {"Kick off", "Coup d'envoi", "Ansto\xDF", "Calcio d'inizio", "Saque inicial", "Avspark", "Aftrap"}},
      {20, {"Goal!", "But !", "Tor!", "Gol!", "\xA1Gol!", "M\xE5l!", "Doelpunt!"}},
      {5, {"Penalty", "Penalty", "Elfmeter", "Rigore", "Penalti", "Straff", "Strafschop"}},
      {700, {"Two\nlines", "Deux\nlignes", "Zwei\nZeilen", "Due\nrighe", "Dos\nl\xEDneas", "Tv\xE5\nrader", "Twee\nregels"}},
      {65535, {"\x80 \x93quoted\x94 \x96 ok", "\x80 \xAB \xE7\xE0 \xBB", "\x80 \x84Zitat\x93", "\x80 \xAB\xE8\xBB",
               "\x80 \xF1 \xBF?", "\x80 \xE5\xE4\xF6", "\x80 \x91ij\x92"}},
  };
  // Each language goes into the slot of its own number, and all seven are loaded before the first
  // is read. A load that disturbed another slot would show up in the second loop.
  for (int lang = 0; lang < 7; lang++) {
    LOCTEXT_select(lang);
    ASSERT_EQ(LOCTEXT_load(path.c_str(), lang), 1) << languages[lang];
  }
  for (int lang = 0; lang < 7; lang++) {
    LOCTEXT_select(lang);
    // The table holds one string more than the five cases list.
    EXPECT_EQ(LOCTEXT_count(), 6);
    for (const Case &c : cases) {
      const char *s = LOCTEXT_get(c.id);
      ASSERT_NE(s, nullptr) << languages[lang] << " " << c.id;
      EXPECT_STREQ(s, c.texts[lang]) << languages[lang] << " " << c.id;
    }
    // Missing ids, and ids matched on their low 16 bits only.
    EXPECT_EQ(LOCTEXT_get(25), nullptr);
    EXPECT_EQ(LOCTEXT_get(0), nullptr);
    // 0x10000 + 10 is 65546, whose low 16 bits are 10, so the text of id 10 comes back.
    EXPECT_STREQ(LOCTEXT_get(0x10000 + 10), cases[0].texts[lang]);
  }
  // A one-language file holds its language as block 0.
  LOCTEXT_select(7);
  std::string ger = tavotest::build_dir() + "/game/data/test/testGER.loc";
  ASSERT_EQ(LOCTEXT_load(ger.c_str(), 0), 1);
  EXPECT_STREQ(LOCTEXT_get(10), "Ansto\xDF");
  // The file has a single block, so language 1 is refused. The failed load also empties the slot:
  // id 10, found just before, is gone afterwards.
  EXPECT_EQ(LOCTEXT_load(ger.c_str(), 1), 0);
  EXPECT_EQ(LOCTEXT_get(10), nullptr);
}

TEST_F(LocTextTest, WithoutIdListIdsAreStringNumbers)
{
  std::string path = tavotest::build_dir() + "/game/data/test/testdense.loc";
  // Language 1 is the French column. With no id list the id is the string's index, so six strings
  // answer to 0 through 5 and nothing else.
  ASSERT_EQ(LOCTEXT_load(path.c_str(), 1), 1);
  EXPECT_STREQ(LOCTEXT_get(5), "cinq");
  EXPECT_STREQ(LOCTEXT_get(0), "z\xE9ro");
  EXPECT_EQ(LOCTEXT_get(6), nullptr); // number == count
  EXPECT_EQ(LOCTEXT_get(-1), nullptr);
  EXPECT_EQ(LOCTEXT_count(), 6);
}

TEST_F(LocTextTest, IdListSearchAndSlots)
{
  std::string path = write_temp("ids.loc", compile("id\tENG\n10\ta\n20\tb\n30\tc\n"));
  ASSERT_EQ(LOCTEXT_load(path.c_str(), 0), 1);
  EXPECT_STREQ(LOCTEXT_get(20), "b");
  // 25 falls between two listed ids and 1 lies below the first, so the search has to miss in the
  // middle and at the low end.
  EXPECT_EQ(LOCTEXT_get(25), nullptr);
  EXPECT_EQ(LOCTEXT_get(1), nullptr);
  EXPECT_EQ(LOCTEXT_blockword(), 0u);
  // Reloading an occupied slot replaces its table (the old one is freed).
  int32_t before = MEM_totalfree();
  ASSERT_EQ(LOCTEXT_load(path.c_str(), 0), 1);
  EXPECT_EQ(MEM_totalfree(), before);
  // Another slot is empty until loaded; the first keeps its table.
  LOCTEXT_select(3);
  EXPECT_EQ(LOCTEXT_current(), 3);
  EXPECT_EQ(LOCTEXT_get(20), nullptr);
  EXPECT_EQ(LOCTEXT_count(), 0);
  LOCTEXT_select(9); // ignored
  EXPECT_EQ(LOCTEXT_current(), 3);
  LOCTEXT_select(0);
  EXPECT_STREQ(LOCTEXT_get(30), "c");
  // Frees the table of the selected slot, here slot 0, and lookups there then give NULL as in a
  // slot never loaded.
  LOCTEXT_free();
  EXPECT_EQ(LOCTEXT_get(30), nullptr);
  EXPECT_EQ(LOCTEXT_load((tavotest::temp_root() + "/absent.loc").c_str(), 0), 0);
}

// Damaged files are refused at load, never read past their bytes.
TEST_F(LocTextTest, MalformedFilesAreRefused)
{
  const std::vector<uint8_t> good = compile("id\tENG\tFRE\n10\tone\tun\n20\ttwo\tdeux\n");
  // Offsets the damage functions need: the header holds the id list's position at byte 4 and the
  // first language block's at byte 16. The ids start 16 bytes into the list. In a block the size
  // is at 4, the count at 12 and the string offsets run from 16, counted from the block's start.
  const uint32_t list = le32(good, 4), block0 = le32(good, 16);
  struct Case {
    const char *what;
    // A plain function pointer, so the lambdas below cannot capture; all they need comes in
    // through the arguments.
    void (*damage)(std::vector<uint8_t> &b, uint32_t list, uint32_t block0);
  };
  // Each entry breaks one field and leaves the others sound. For example, the unsorted list turns
  // ids 10, 20 into 40, 20, and a count of 100 would need 400 bytes of string offsets. The block
  // offset 0xFFFFFFF0 plus 16 wraps to 0 in 32 bits, so a bounds check that adds in 32 bits would
  // let it through.
  const Case cases[] = {
      {"truncated header", [](std::vector<uint8_t> &b, uint32_t, uint32_t) { b.resize(10); }},
      {"truncated list", [](std::vector<uint8_t> &b, uint32_t l, uint32_t) { b.resize(l + 20); }},
      {"list offset beyond the file", [](std::vector<uint8_t> &b, uint32_t, uint32_t) { put32(b, 4, 0x7FFFFFF0); }},
      {"list size too small", [](std::vector<uint8_t> &b, uint32_t l, uint32_t) { put32(b, l + 4, 8); }},
      {"list count beyond its size", [](std::vector<uint8_t> &b, uint32_t l, uint32_t) { put32(b, l + 8, 1000); }},
      {"unsorted list", [](std::vector<uint8_t> &b, uint32_t l, uint32_t) { MEM_putle(b.data() + l + 16, 40, 2); }},
      {"block offset beyond the file", [](std::vector<uint8_t> &b, uint32_t, uint32_t) { put32(b, 16, 0xFFFFFFF0); }},
      {"block size beyond the file", [](std::vector<uint8_t> &b, uint32_t, uint32_t o) { put32(b, o + 4, 0x10000); }},
      {"negative count", [](std::vector<uint8_t> &b, uint32_t, uint32_t o) { put32(b, o + 12, 0xFFFFFFFF); }},
      {"count beyond the block", [](std::vector<uint8_t> &b, uint32_t, uint32_t o) { put32(b, o + 12, 100); }},
      {"string offset beyond the block", [](std::vector<uint8_t> &b, uint32_t, uint32_t o) { put32(b, o + 16, 5000); }},
      {"unterminated last string", [](std::vector<uint8_t> &b, uint32_t, uint32_t o) {
         uint32_t size = le32(b, o + 4);
         // Overwrites from the second string's start to the block's end, so no zero byte is left
         // to end that string inside the block.
         for (uint32_t i = le32(b, o + 20); i < size; i++)
           b[o + i] = 'x';
       }},
      {"language beyond the count", [](std::vector<uint8_t> &b, uint32_t, uint32_t) { MEM_putle(b.data() + 12, 0, 2); }},
  };
  std::string path = write_temp("good.loc", good);
  ASSERT_EQ(LOCTEXT_load(path.c_str(), 0), 1);
  // The free total with the good table loaded is the baseline. Each round loads a damaged file
  // over that table, finds the slot empty and loads the good file again, so memory kept by the
  // failed load would lower the total.
  int32_t before = MEM_totalfree();
  for (const Case &c : cases) {
    std::vector<uint8_t> bad = good;
    c.damage(bad, list, block0);
    std::string p = write_temp("bad.loc", bad);
    EXPECT_EQ(LOCTEXT_load(p.c_str(), 0), 0) << c.what;
    EXPECT_EQ(LOCTEXT_get(10), nullptr) << c.what;
    EXPECT_EQ(LOCTEXT_count(), 0) << c.what;
    ASSERT_EQ(LOCTEXT_load(path.c_str(), 0), 1);
    EXPECT_EQ(MEM_totalfree(), before) << c.what << ": a failed load leaks";
  }
  // The table has languages 0 and 1, so 2 is the first number past the end.
  EXPECT_EQ(LOCTEXT_load(path.c_str(), 2), 0);
  EXPECT_EQ(LOCTEXT_load(path.c_str(), -1), 0);
}

TEST(MsgTableTest, LookupsLanguagesAndInfo)
{
  std::vector<uint8_t> table = compile("id\tENG\tFRE\tGER\n10\tone\tun\tein\n20\ttwo\tdeux\tzwei\n30\tthree\ttrois\tdrei\n");
  const size_t n = table.size();
  EXPECT_STREQ(MSGTABLE_get(table.data(), n, 20), "two");
  EXPECT_EQ(MSGTABLE_get(table.data(), n, 25), nullptr);
  EXPECT_EQ(MSGTABLE_findid(table.data(), n, 30), 2);
  EXPECT_EQ(MSGTABLE_findid(table.data(), n, 31), -1);
  // The third argument is the flag and the fourth the language. The choice lasts from call to
  // call: after the next call with flag 0, id 10 reads "ein" instead of "one".
  MSGTABLE_setlanguage(table.data(), n, 1, 2); // a non-zero flag changes nothing
  EXPECT_EQ(MSGTABLE_info(table.data(), n, 0), 0);
  MSGTABLE_setlanguage(table.data(), n, 0, 2);
  EXPECT_EQ(MSGTABLE_info(table.data(), n, 0), 2);
  EXPECT_STREQ(MSGTABLE_get(table.data(), n, 10), "ein");
  EXPECT_EQ(MSGTABLE_info(table.data(), n, 1), 3);
  // Three languages and three strings both give 3 here. The next test ties query 2 to the string
  // count in the block.
  EXPECT_EQ(MSGTABLE_info(table.data(), n, 2), 3);
  EXPECT_EQ(MSGTABLE_info(table.data(), n, 3), 1);
  EXPECT_EQ(MSGTABLE_info(table.data(), n, 4), 0);
  // A language beyond the table's count, and a table cut short, give NULL.
  MSGTABLE_setlanguage(table.data(), n, 0, 3);
  EXPECT_EQ(MSGTABLE_get(table.data(), n, 10), nullptr);
  MSGTABLE_setlanguage(table.data(), n, 0, 1);
  // Byte 20 of the header holds the second block's position. Cutting 20 bytes into that block
  // leaves its count of 3 but only one of the three string offsets.
  EXPECT_EQ(MSGTABLE_get(table.data(), le32(table, 20) + 20, 10), nullptr);
  // Twelve bytes end just before the language count, which sits at byte 12.
  EXPECT_EQ(MSGTABLE_get(table.data(), 12, 10), nullptr);
  EXPECT_STREQ(MSGTABLE_get(table.data(), n, 10), "un");
}

TEST(MsgTableTest, InfoReadsTheCountAtTheFullOffset)
{
  // Built by hand with one language and its block at 0x1234. The count field takes the last four
  // bytes, 4672 to 4675 of 4676, so a length one byte shorter must give 0. Reading only the low
  // byte of the offset, 0x34, would land on zeros instead of 77.
  std::vector<uint8_t> table(0x1234 + 16, 0);
  MEM_putle(table.data() + 12, 1, 2);
  put32(table, 16, 0x1234);
  put32(table, 0x1234 + 12, 77);
  EXPECT_EQ(MSGTABLE_info(table.data(), table.size(), 2), 77);
  EXPECT_EQ(MSGTABLE_info(table.data(), table.size(), 3), 0);
  EXPECT_EQ(MSGTABLE_info(table.data(), table.size() - 1, 2), 0);
}

TEST(TextCompilerTest, SourceErrorsNameTheLine)
{
  const struct {
    const char *source;
    const char *error;
  } cases[] = {
      {"10\ta\n", "line 1:"},
      {"id\tENG\tENG\n", "line 1:"},
      {"id\tENG\tFRE\n# comment\n\n10\tonly one\n", "line 4:"},
      {"id\tENG\n10\ta\n10\tb\n", "line 3:"},
      {"id\tENG\n65536\ta\n", "line 2:"},
      {"id\tENG\n-1\ta\n", "line 2:"},
      {"id\tENG\n1\tbad\\q\n", "line 2:"},
      {"id\tENG\n1\t\xC3\n", "line 2:"},         // cut UTF-8
      {"id\tENG\n1\t\xC0\xA1\n", "line 2:"},     // overlong form
      {"id\tENG\n1\t\xC4\xB3\n", "line 2:"},     // not in Windows-1252
      {"id\tENG\n1\t\xC2\x81\n", "line 2:"},     // a C1 control
      {"", "line 0:"},
  };
  for (const auto &c : cases) {
    TextSource parsed;
    std::string error;
    EXPECT_FALSE(TEXTC_parse(c.source, parsed, error)) << c.source;
    // rfind with position 0 can match only at the start, so this is a starts-with test; the rest
    // of the message is free to change.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.source << " -> " << error;
  }
  TextSource parsed;
  std::string error;
  // A byte order mark, CRLF line ends and an empty English text are all accepted. The result is
  // kept for the build at the end, so the loops in between parse into their own variable.
  ASSERT_TRUE(TEXTC_parse("\xEF\xBB\xBFid\tENG\tFRE\r\n1\t\tx\r\n", parsed, error)) << error;
  // A translation's format directives are the English text's, in order.
  const struct {
    const char *source, *error;
  } formats[] = {
      {"id\tENG\tGER\n1\t%s won %d\t%d gewinnt %s\n", "line 2: text 1 in GER: format directives %d %s differ from the English %s %d"},
      {"id\tENG\tFRE\tGER\n7\t%d points\t%d points\t%s Punkte\n", "line 2: text 7 in GER:"},
      {"id\tENG\tFRE\n7\tfifty\t50 % des\n", "line 2: text 7 in FRE: format directives % d differ from the English none"},
      {"id\tFRE\tENG\n7\t%s a %d\t%s has\n", "line 2: text 7 in FRE:"},
  };
  for (const auto &c : formats) {
    TextSource p;
    EXPECT_FALSE(TEXTC_parse(c.source, p, error)) << c.source;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.source << " -> " << error;
  }
  // These must pass: "%%" prints a percent sign and is no directive, an empty translation is not
  // compared, and without an English column there is nothing to compare with.
  for (const char *good : {"id\tENG\tGER\n1\t%s: 100%% %5.2f\t%s: 100%% %5.2f!\n", "id\tENG\tGER\n1\t%s\t\n",
                           "id\tGER\tFRE\n1\t%s\t%d\n"}) {
    TextSource p;
    EXPECT_TRUE(TEXTC_parse(good, p, error)) << good << " -> " << error;
  }
  TextTableOptions only;
  // The parsed source has English and French only, so asking for Swedish must fail the build.
  only.languages = {"SWE"};
  std::vector<uint8_t> out;
  EXPECT_FALSE(TEXTC_build(parsed, only, out, error));
}

} // namespace
