// The credits file's lines: this platform's kept without the prefix, other
// platforms' dropped, "[n" headings as text 2600 + n, blanks, the end mark,
// and a last line without its end read no further than the buffer; the
// builder's file is in Windows-1252 with CR LF line ends.
#include "tests/screens/screen_fixture.h"

#include "pc/source/fe/fesc99.h"
#include "pc/source/fe/fescreens.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/text.h"
#include "tests/support/test_support.h"

#include <cstdlib>
#include <unistd.h>
#include <cstring>
#include <string>

using namespace screentest;

namespace {

TEST(CreditsParser, LinesByKind)
{
  struct Case {
    const char *file;
    const char *kept;  // per kept line: B blank, Hn heading n, or the text in quotes
  } cases[] = {
      {"PC:Name\r\n", "'Name'"},
      {"PC:\r\n", "B"},
      {"\r\n", "B"},
      {"PS:Other\r\nN64:Other\r\n", ""},
      {"a: b\r\n", ""},
      {"[5\r\n[123\r\n[\r\n", "H5 H123 H0"},
      {"[99999\r\n[0012345\r\n", "H9999 H1234"},
      {"PC:[7x\r\n", "H7"},
      {"Plain text\r\n", "'Plain text'"},
      {"PC:One\r\n[END]\r\nPC:Two\r\n", "'One'"},
      {"[ENDING]\r\n", "H0"},
      {"One\nTwo\n", "'One' 'Two'"},
      {"PC:Last", "B"},
  };
  for (const Case &c : cases) {
    const size_t n = std::strlen(c.file);
    // Exactly the file's bytes, so that reading past them is caught.
    char *buffer = static_cast<char *>(std::malloc(n ? n : 1));
    std::memcpy(buffer, c.file, n);
    CreditsLine lines[8];
    const int count = fesc99_parse(buffer, n, lines, 8);
    std::string got;
    for (int i = 0; i < count && i < 8; i++) {
      if (!got.empty())
        got += ' ';
      if (lines[i].flags == CREDITS_BLANK)
        got += 'B';
      else if (lines[i].flags == CREDITS_HEADING)
        got += "H" + std::to_string(lines[i].textId - FESC99_HEADING_TEXT);
      else
        got += "'" + std::string(lines[i].string) + "'";
    }
    EXPECT_EQ(got, c.kept) << c.file;
    std::free(buffer);
  }
}

class CreditsScreen : public ShellTest {};

TEST_F(CreditsScreen, TheBuiltFileIsInTheGamesCodePageWithCrLf)
{
  const std::string built = tavotest::build_dir() + "/game/data/cmn/fe/text/credits.txt";
  const std::vector<uint8_t> bytes = tavotest::read_file(built);
  ASSERT_FALSE(bytes.empty()) << built;
  // Windows-1252 with CR LF: "Jürgen" is one byte 0xFC, every LF follows a CR.
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("J\xFCrgen"), std::string::npos);
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << i;
    }
  }
}

} // namespace
