// The text stage: text tables compiled from the sources in content/text/.
#include "tools/data/databuild.h"
#include "tools/textc/textc.h"

#include <cstdio>

namespace {

// source below content/, output below the install tree, languages (empty:
// every column), whether ids 0..n-1 may go without an id list.
struct TextRow {
  const char *source;
  const char *output;
  std::vector<std::string> languages;
  bool dense;
};

const TextRow text_rows[] = {
    // Read back by the text-table tests.
    {"text/test.txt", "data/test/test.loc", {}, false},
    {"text/test.txt", "data/test/testGER.loc", {"GER"}, false},
    {"text/testdense.txt", "data/test/testdense.loc", {}, true},
};

} // namespace

int db_stage_texts(const BuildContext &ctx)
{
  for (const TextRow &r : text_rows) {
    TextTableOptions options;
    options.languages = r.languages;
    options.dense = r.dense;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!TEXTC_compilefile(ctx.content + "/" + r.source, options, bytes, error)) {
      std::fprintf(stderr, "databuild: %s\n", error.c_str());
      return 1;
    }
    if (!db_writefile(ctx.out + "/" + r.output, bytes)) {
      std::fprintf(stderr, "databuild: cannot write %s\n", r.output);
      return 1;
    }
  }
  return 0;
}

// The credits: content/text/credits.txt (UTF-8) to the game's file in
// Windows-1252 with CR LF line ends.
int db_stage_credits(const BuildContext &ctx)
{
  const std::string source = ctx.content + "/text/credits.txt";
  std::vector<uint8_t> in;
  if (!db_readfile(source, in)) {
    std::fprintf(stderr, "databuild: cannot read %s\n", source.c_str());
    return 1;
  }
  std::vector<uint8_t> out;
  std::string line;
  int number = 0;
  auto flush = [&]() -> bool {
    number++;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    std::string converted;
    if (!TEXTC_towindows1252(line, converted)) {
      std::fprintf(stderr, "databuild: %s line %d: not UTF-8 or a character Windows-1252 lacks\n", source.c_str(),
                   number);
      return false;
    }
    out.insert(out.end(), converted.begin(), converted.end());
    out.push_back('\r');
    out.push_back('\n');
    line.clear();
    return true;
  };
  for (uint8_t c : in) {
    if (c == '\n') {
      if (!flush())
        return 1;
    } else {
      line.push_back(char(c));
    }
  }
  if (!line.empty() && !flush())
    return 1;
  if (!db_writefile(ctx.out + "/data/cmn/fe/text/credits.txt", out)) {
    std::fprintf(stderr, "databuild: cannot write data/cmn/fe/text/credits.txt\n");
    return 1;
  }
  return 0;
}
