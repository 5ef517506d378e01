// ctest-labels: threads
// Language texts: the built text files of every language, added texts, and
// numbers without a text.
#include "mosk/cmn/loctext.h"
#include "pc/source/shell/text.h"
#include "tests/shell/shell_fixture.h"

#include <cstring>

namespace {

// Moves the data root to the built game data for each test. The base SetUp comes first and its
// TearDown last, so the texts are closed while the install they were opened under still stands.
class Texts : public shelltest::Install {
protected:
  void SetUp() override
  {
    Install::SetUp();
    // The built data as the data root: the texts are found there.
    HOST_settingswrite("CD Drive", (tavotest::build_dir() + "/game/").c_str());
    SYSinitPaths();
  }
  void TearDown() override
  {
    // Also covers tests that return with a language still open, as MissingFileGivesNoString does.
    TEXTclose();
    Install::TearDown();
  }
};

TEST(TextNames, LanguagesAndParts)
{
  // Languages 1, 8 and -1 get a bare stem, with neither a language code nor ".loc"; part 0 picks
  // the fe folder and part 1 the be folder.
  struct Case {
    int language, part;
    const char *name;
  } cases[] = {
      {0, 0, "data\\cmn\\fe\\text\\VfeENG.loc"}, {3, 0, "data\\cmn\\fe\\text\\VfeGER.loc"},
      {7, 1, "data\\cmn\\be\\text\\VbeDUT.loc"}, {1, 0, "data\\cmn\\fe\\text\\Vfe"},
      {8, 1, "data\\cmn\\be\\text\\Vbe"},        {-1, 0, "data\\cmn\\fe\\text\\Vfe"},
  };
  for (const Case &c : cases) {
    char name[256];
    ASSERT_TRUE(TEXTfileName(c.language, c.part, name, sizeof name));
    EXPECT_STREQ(name, c.name);
  }
  // The full name takes 27 characters and its end mark, so eight bytes must give a refusal.
  char small[8];
  EXPECT_FALSE(TEXTfileName(0, 0, small, sizeof small));
}

TEST_F(Texts, EveryLanguageHasEveryTextOfBothParts)
{
  const int ids[] = {70, 71, 933, 1109, 2016};
  const int languages[] = {0, 2, 3, 4, 5, 6, 7};
  for (int part = 0; part < 2; part++)
    for (int l : languages) {
      TEXTopen(l, part);
      EXPECT_STREQ(TEXTget(0), "") << l;
      for (int id : ids) {
        const char *t = TEXTget(id);
        EXPECT_STRNE(t, "NOSTRING!") << l << " " << id;
        EXPECT_GT(std::strlen(t), 0u) << l << " " << id;
      }
      // The quit question takes one number.
      const char *q = TEXTget(1109);
      // The second search starts one past the percent sign found here, so another one later in the
      // text fails the test.
      const char *d = std::strstr(q, "%d");
      ASSERT_NE(d, nullptr) << l;
      EXPECT_EQ(std::strchr(d + 1, '%'), nullptr) << l;
      TEXTclose();
    }
  TEXTopen(3, 0);
  EXPECT_STREQ(TEXTget(71), "Nein");
  TEXTclose();
  TEXTopen(0, 1);
  EXPECT_STREQ(TEXTget(70), "Yes");
}

TEST_F(Texts, MissingFileGivesNoString)
{
  TEXTopen(1, 0); // American: no file of its own
  EXPECT_STREQ(TEXTget(70), "NOSTRING!");
  EXPECT_STREQ(TEXTget(29999), "NOSTRING!");
  EXPECT_STREQ(TEXTget(30256), "NOSTRING!");
  EXPECT_STREQ(TEXTget(-5), "NOSTRING!");
}

TEST_F(Texts, AddedTexts)
{
  TEXTopen(0, 0);
  static const char first[] = "Team A 2-1 Team B";
  // A free added slot gives null, unlike the "NOSTRING!" of other numbers without a text.
  EXPECT_EQ(TEXTget(30000), nullptr);
  int32_t n = TEXTaddString(first);
  EXPECT_EQ(n, 30000);
  // This compares pointers: the string is handed back uncopied, so whoever adds one must keep it
  // alive.
  EXPECT_EQ(TEXTget(n), first);
  for (int i = 1; i < TEXT_ADDED_SLOTS; i++)
    EXPECT_EQ(TEXTaddString(first), 30000 + i);
  // 0 can mean "full" because added numbers start at 30000.
  EXPECT_EQ(TEXTaddString(first), 0); // full
  TEXTremoveString(30005);
  EXPECT_EQ(TEXTget(30005), nullptr);
  EXPECT_EQ(TEXTaddString("again"), 30005);
  TEXTclose();
  TEXTopen(0, 0); // every open empties the added texts
  EXPECT_EQ(TEXTget(30000), nullptr);
}

} // namespace
