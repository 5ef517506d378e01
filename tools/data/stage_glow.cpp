// The glow stage: the front end's colour swatches ("glow.fsh"), one 32-bit
// ARGB picture per tag, from content/fe/glow.txt.
#include "tools/data/databuild.h"
#include "tools/fshwrite/fshwrite.h"

#include "mosk/cmn/shape.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char *const kOutput = "data/cmn/fe/fsh/glow.fsh";

// Returns false so that parse can report a fault and give up in a single return statement.
bool fail(const std::string &file, int line, const std::string &why)
{
  std::fprintf(stderr, "databuild: %s:%d: %s\n", file.c_str(), line, why.c_str());
  return false;
}

// Works as a two-state reader driven by rowsLeft: at zero the next data line must be a swatch
// header, above zero it must be a row of colours. Blank and "#" lines are skipped in both states,
// so they may stand between the rows of a swatch.
bool parse(const std::string &file, const std::string &text, std::vector<FshEntry> &out)
{
  std::istringstream in(text);
  std::string line;
  int number = 0;
  FshEntry *cur = nullptr;
  int rowsLeft = 0;
  while (std::getline(in, line)) {
    number++;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream words(line);
    if (rowsLeft == 0) {
      std::string tag;
      int cols = 0, rows = 0;
      if (!(words >> tag >> cols >> rows) || tag.size() != 4 || cols < 1 || cols > 64 || rows < 1 || rows > 64)
        return fail(file, number, "a swatch is \"tag columns rows\" with a four-letter tag and 1..64 of each");
      for (const FshEntry &e : out)
        if (e.name == tag)
          return fail(file, number, "tag " + tag + " twice");
      FshEntry e;
      e.name = tag;
      e.type = SHAPE_TYPE_8888;
      e.width = cols;
      e.height = rows;
      out.push_back(e);
      // This pointer goes stale if out grows. The vector is extended only here, when the previous
      // swatch has all its rows, and cur is set again straight after.
      cur = &out.back();
      rowsLeft = rows;
      continue;
    }
    std::string word;
    int n = 0;
    while (words >> word) {
      char *end = nullptr;
      const unsigned long v = std::strtoul(word.c_str(), &end, 16);
      if (word.size() != 8 || *end)
        return fail(file, number, "colour " + word + " is not eight hex digits");
      // Stores the low byte first: FF102030 becomes the bytes 30 20 10 FF, that is blue, green,
      // red, alpha.
      for (int k = 0; k < 4; k++)
        cur->pixels.push_back(uint8_t(v >> (8 * k)));
      n++;
    }
    if (n != cur->width)
      return fail(file, number, "swatch " + cur->name + " wants " + std::to_string(cur->width) + " colours a row");
    rowsLeft--;
  }
  // A nonzero count means a header was read, so cur is not null here.
  if (rowsLeft)
    return fail(file, number, "swatch " + cur->name + " ends before its rows");
  if (out.empty())
    return fail(file, number, "no swatch");
  return true;
}

} // namespace

int db_stage_glow(const BuildContext &ctx)
{
  const std::string file = ctx.content + "/fe/glow.txt";
  std::vector<uint8_t> bytes;
  if (!db_readfile(file, bytes)) {
    std::fprintf(stderr, "databuild: cannot read %s\n", file.c_str());
    return 1;
  }
  std::vector<FshEntry> entries;
  if (!parse(file, std::string(bytes.begin(), bytes.end()), entries))
    return 1;
  std::string error;
  const std::vector<uint8_t> bank = FSH_write("GIMX", entries, error);
  // An empty bank is the sign of failure, and error then holds the text to print.
  if (bank.empty()) {
    std::fprintf(stderr, "databuild: %s: %s\n", kOutput, error.c_str());
    return 1;
  }
  if (!db_writefile(ctx.out + "/" + kOutput, bank)) {
    std::fprintf(stderr, "databuild: cannot write %s\n", kOutput);
    return 1;
  }
  return 0;
}
