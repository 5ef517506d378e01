// The cue words' text form; see the header.
#include "pc/source/audio/audcues.h"

#include "pc/source/audio/audiocmn.h"

#include <cstdlib>

namespace {

// Converts the cue words between their text form and the table in memory. Parsing cuts the text
// into lines, each line at tabs and the words field at bars, and checks each field before storing
// the row. The first bad line ends the parse, with the file name, line number and reason in the
// error string. Writing goes through the table in cue order, so comments, blank lines and the
// file's own line order do not come back.
bool number(const std::string &s, long max, long *out)
{
  // Six digits at most keeps strtol far from overflow even where long has 32 bits.
  if (s.empty() || s.size() > 6)
    return false;
  for (char c : s)
    if (c < '0' || c > '9')
      return false;
  *out = std::strtol(s.c_str(), nullptr, 10);
  return *out <= max;
}

// Empty parts are kept: "a||b" gives three parts and an empty string gives one empty part. The
// parser relies on this to notice missing fields and empty variants.
std::vector<std::string> split(const std::string &s, char sep)
{
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos)
      return out;
    start = at + 1;
  }
}

} // namespace

bool AudioCues_parse(const std::string &text, const std::string &name, AudioCueTable *table, std::string *error)
{
  // The table is emptied before reading, so after a failure it holds just the rows above the bad
  // line.
  table->cues.assign(AUDIO_CUES, AudioCueText{});
  std::vector<bool> seen(AUDIO_CUES, false);
  size_t pos = 0;
  int lineNo = 0;
  auto fail = [&](const std::string &why) {
    *error = name + ":" + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(pos, end - pos);
    // For a last line without a newline this lands one past the end of the text, which ends the
    // loop.
    pos = end + 1;
    lineNo++;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.empty() || line[0] == '#')
      continue;
    const std::vector<std::string> fields = split(line, '\t');
    if (fields.size() != 3)
      return fail("expected number, kind and words separated by tabs");
    long cue = 0, kind = 0;
    if (!number(fields[0], AUDIO_CUES - 1, &cue))
      return fail("bad cue number \"" + fields[0] + "\" (0 to 1276)");
    if (!number(fields[1], 5, &kind) || (kind != 0 && kind != 5))
      return fail("bad kind \"" + fields[1] + "\" (0, or 5 when both team names follow)");
    if (seen[size_t(cue)])
      return fail("cue " + fields[0] + " given twice");
    std::vector<std::string> variants = split(fields[2], '|');
    if (variants.size() > 3)
      return fail("cue " + fields[0] + " has more than three variants");
    for (const std::string &v : variants)
      if (v.empty())
        return fail("cue " + fields[0] + " has an empty variant");
    seen[size_t(cue)] = true;
    table->cues[size_t(cue)] = {int(kind), std::move(variants)};
  }
  return true;
}

std::string AudioCues_write(const AudioCueTable &table)
{
  std::string out;
  for (size_t c = 0; c < table.cues.size(); c++) {
    const AudioCueText &t = table.cues[c];
    // A row without variants would be refused by the parser, so a cue without words is left out.
    if (t.variants.empty())
      continue;
    out += std::to_string(c) + "\t" + std::to_string(t.kind) + "\t";
    for (size_t i = 0; i < t.variants.size(); i++)
      out += (i ? "|" : "") + t.variants[i];
    out += "\n";
  }
  return out;
}
