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
