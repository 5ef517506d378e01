// The formation stage of the data builder against its readable source: the
// shipped source builds the match's template file; a source that breaks
// the pattern table, leaves out a pattern or line, or puts a player off the
// pitch is refused with a message that names the line, and no file is
// written.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path source_root = fs::path(__FILE__).parent_path().parent_path().parent_path();

std::string shipped()
{
  std::ifstream f(source_root / "content" / "formations" / "templates.txt");
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

// Builds the stage from the text; the run's output and exit code.
tavotest::CommandRun build(const std::string &text, const std::string &name, const char *options = "")
{
  const std::string content = tavotest::temp_root() + "/" + name, out = content + "-out";
  fs::create_directories(content + "/formations");
  std::ofstream(content + "/formations/templates.txt") << text;
  return tavotest::run_command(tavotest::build_dir() + "/tools/databuild run formations --content " + content +
                               " --out " + out + " " + options + " 2>&1");
}

bool built(const std::string &name)
{
  return fs::exists(tavotest::temp_root() + "/" + name + "-out/data/cmn/be/formdata.kpr");
}

} // namespace

TEST(FormationBuild, TheShippedSourceBuildsTheMatchsTemplateFile)
{
  const tavotest::CommandRun r = build(shipped(), "good");
  ASSERT_EQ(r.code, 0) << r.out;
  const std::vector<uint8_t> file =
      tavotest::read_file(tavotest::temp_root() + "/good-out/data/cmn/be/formdata.kpr");
  EXPECT_EQ(file.size(), 131u * 104u);
  EXPECT_EQ(file, tavotest::read_file(tavotest::build_dir() + "/game/data/cmn/be/formdata.kpr"));
  // Quiet unless asked: every template's picture only with --verbose.
  EXPECT_EQ(r.out, "");
  const tavotest::CommandRun v = build(shipped(), "verbose", "--verbose");
  ASSERT_EQ(v.code, 0) << v.out;
  EXPECT_NE(v.out.find("template 130"), std::string::npos);
}

TEST(FormationBuild, ABrokenSourceIsRefusedWithTheLineNamed)
{
  const std::string text = shipped();
  const struct {
    const char *name;
    std::string text;
    const char *message;
  } cases[] = {
      {"positions", replaced(text, "pattern  1 positions 4 4 base", "pattern  1 positions 4 5 base"),
       "pattern 1: the positions must be the pattern table's"},
      {"missing", replaced(text, "pattern 47 positions", "# pattern 47 positions"), "no pattern 47"},
      {"twice", replaced(text, "pattern 47 positions", "pattern 46 positions"), "pattern 46 given twice"},
      {"offpitch", replaced(text, "pattern  0 positions 0 base  0 -2250", "pattern  0 positions 0 base  0 -2500"),
       "a base point (x z) inside the pitch"},
      {"short", replaced(text, "pattern  1 positions 4 4 base  -320 -1500  320 -1500",
                         "pattern  1 positions 4 4 base  -320 -1500  320"),
       "a base point (x z) inside the pitch for each slot"},
      {"noline", replaced(text, "line attack ", "# line attack "), "no line attack"},
      {"factor", replaced(text, "follow 0.4375 ", "follow 1.5 "), "line attack: follow"},
      {"word", text + "formation 4-4-2\n", "unknown statement"},
  };
  for (const auto &c : cases) {
    const tavotest::CommandRun r = build(c.text, c.name);
    EXPECT_NE(r.code, 0) << c.name;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << ": " << r.out;
    EXPECT_NE(r.out.find("templates.txt:"), std::string::npos) << c.name << ": " << r.out;
    EXPECT_FALSE(built(c.name)) << c.name;
  }
}
