// The text-table compiler (see textc.h).
#include "tools/textc/textc.h"

#include "mosk/cmn/cp1252.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Turns tab-separated UTF-8 source text into the bytes of a binary text table. The file entry
// point reads a path, gives the text to the parser and passes the parsed rows to the builder,
// stopping at the first failure. The parser splits each line, then unescapes, re-encodes and
// checks its cells, so the builder receives Windows-1252 strings and ids already known to be
// unique. The builder appends one block per chosen language and goes back to fill in offsets as
// positions become known.
std::vector<std::string> split_tabs(const std::string &line)
{
  std::vector<std::string> cells;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos)
      return cells;
    start = tab + 1;
  }
}

// Runs on cells that are already split, so an escaped tab can stand inside a text without starting
// a new column. A lone backslash at the end or an unknown escape gives false.
bool unescape(const std::string &in, std::string &out)
{
  out.clear();
  for (size_t i = 0; i < in.size(); i++) {
    if (in[i] != '\\') {
      out += in[i];
      continue;
    }
    if (++i == in.size())
      return false;
    switch (in[i]) {
    case 'n': out += '\n'; break;
    case 't': out += '\t'; break;
    case '\\': out += '\\'; break;
    default: return false;
    }
  }
  return true;
}

// Overwrites n bytes in place, low byte first; out must already reach at + n, so callers resize
// before they patch.
void put_le(std::vector<uint8_t> &out, size_t at, uint32_t value, int n)
{
  for (int i = 0; i < n; i++)
    out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

void align4(std::vector<uint8_t> &out)
{
  while (out.size() % 4)
    out.push_back(0);
}

// The printf conversions of a text in order ("%s", "%5.2d", ...); "%%" is
// a plain percent sign. A translation whose list differs from the English
// one would hand the wrong arguments to the program's formatting.
std::vector<std::string> format_directives(const std::string &text)
{
  std::vector<std::string> list;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '%')
      continue;
    // Skips both characters of "%%", so the second percent sign cannot start a directive of its
    // own.
    if (i + 1 < text.size() && text[i + 1] == '%') {
      i++;
      continue;
    }
    size_t j = i + 1;
    // The zero test is needed because strchr also finds the terminator of its list. In "%5.2d" the
    // scan passes "5.2" and stops at "d".
    while (j < text.size() && text[j] && std::strchr("-+ #0123456789.*hlLqjzt'", text[j]))
      j++;
    // Takes in the conversion character as well; a text that ends first, such as "50%", yields
    // just what is there.
    list.push_back(text.substr(i, j < text.size() ? j + 1 - i : j - i));
    i = j;
  }
  return list;
}

std::string joined(const std::vector<std::string> &list)
{
  std::string s;
  for (const std::string &d : list)
    s += (s.empty() ? "" : " ") + d;
  return s.empty() ? "none" : s;
}

} // namespace

bool TEXTC_towindows1252(const std::string &utf8, std::string &out) { return CP1252_fromutf8(utf8, out); }

std::string TEXTC_fromwindows1252(const std::string &text) { return CP1252_toutf8(text); }

bool TEXTC_parse(const std::string &source, TextSource &out, std::string &error)
{
  out = TextSource();
  std::istringstream in(source);
  std::string line;
  int number = 0;
  bool header = false;
  std::vector<bool> seen(65536, false);
  auto fail = [&](const std::string &what) {
    error = "line " + std::to_string(number) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    number++;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    // Drops a UTF-8 byte order mark, which would otherwise hide a leading '#' or make the first
    // cell differ from "id".
    if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
      line.erase(0, 3);
    if (line.empty() || line[0] == '#')
      continue;
    std::vector<std::string> cells = split_tabs(line);
    if (!header) {
      if (cells[0] != "id" || cells.size() < 2)
        return fail("the first line must be \"id\" and the language columns");
      for (size_t c = 1; c < cells.size(); c++) {
        if (cells[c].empty() || std::find(out.languages.begin(), out.languages.end(), cells[c]) != out.languages.end())
          return fail("empty or repeated language column \"" + cells[c] + "\"");
        out.languages.push_back(cells[c]);
      }
      header = true;
      continue;
    }
    if (cells.size() != out.languages.size() + 1)
      return fail("expected " + std::to_string(out.languages.size()) + " texts after the id, found " +
                  std::to_string(cells.size() - 1));
    const std::string &idtext = cells[0];
    // At most five digits reach stoul, so it can neither throw nor overflow. Leading zeros pass,
    // but "7" and "007" are the same id and the second is reported as a repeat.
    if (idtext.empty() || idtext.size() > 5 || idtext.find_first_not_of("0123456789") != std::string::npos)
      return fail("bad text id \"" + idtext + "\"");
    unsigned long id = std::stoul(idtext);
    if (id > 65535)
      return fail("text id " + idtext + " is above 65535");
    if (seen[id])
      return fail("text id " + idtext + " given twice");
    seen[id] = true;
    std::vector<std::string> row;
    // Cell 0 is the id, so cell c belongs to language c - 1.
    for (size_t c = 1; c < cells.size(); c++) {
      std::string text, coded;
      if (!unescape(cells[c], text))
        return fail("bad escape in the " + out.languages[c - 1] + " text");
      if (!TEXTC_towindows1252(text, coded))
        return fail("the " + out.languages[c - 1] + " text is not UTF-8 or holds a character outside Windows-1252");
      row.push_back(coded);
    }
    // Each translation takes the English text's arguments in the same order
    // (an empty text, not translated yet, takes none).
    const auto eng = std::find(out.languages.begin(), out.languages.end(), "ENG");
    // Without an ENG column there is nothing to compare with, and directives go unchecked. The
    // lists must match in spelling as well as order: "%d" against "%5d" is an error.
    if (eng != out.languages.end()) {
      const std::vector<std::string> want = format_directives(row[size_t(eng - out.languages.begin())]);
      for (size_t c = 0; c < row.size(); c++) {
        if (row[c].empty())
          continue;
        const std::vector<std::string> got = format_directives(row[c]);
        if (got != want)
          return fail("text " + idtext + " in " + out.languages[c] + ": format directives " + joined(got) +
                      " differ from the English " + joined(want));
      }
    }
    out.ids.push_back(uint16_t(id));
    out.texts.push_back(std::move(row));
  }
  if (!header)
    return fail("no column line");
  return true;
}

bool TEXTC_build(const TextSource &source, const TextTableOptions &options, std::vector<uint8_t> &out,
                 std::string &error)
{
  out.clear();
  std::vector<size_t> columns;
  if (options.languages.empty()) {
    for (size_t c = 0; c < source.languages.size(); c++)
      columns.push_back(c);
  } else {
    for (const std::string &code : options.languages) {
      auto it = std::find(source.languages.begin(), source.languages.end(), code);
      if (it == source.languages.end()) {
        error = "no language column \"" + code + "\"";
        return false;
      }
      columns.push_back(size_t(it - source.languages.begin()));
    }
  }
  if (columns.empty() || columns.size() > 0xFFFF) {
    error = "no languages to write";
    return false;
  }
  size_t count = source.ids.size();
  bool dense = options.dense;
  // Stops at the first id that differs from its position, so ids 0, 1, 3 turn dense off and the id
  // list gets written.
  for (size_t i = 0; dense && i < count; i++)
    dense = source.ids[i] == i;

  // 16 header bytes, then one 4-byte block offset per language; with two languages the first block
  // starts at byte 24.
  out.assign(16 + 4 * columns.size(), 0);
  put_le(out, 8, dense ? 0 : 1, 4);
  put_le(out, 12, uint32_t(columns.size()), 2);
  for (size_t l = 0; l < columns.size(); l++) {
    align4(out);
    size_t block = out.size();
    // Block offsets count from the start of the table, while the string offsets below count from
    // the start of their block.
    put_le(out, 16 + 4 * l, uint32_t(block), 4);
    out.resize(block + 16 + 4 * count, 0);
    put_le(out, block + 12, uint32_t(count), 4);
    for (size_t i = 0; i < count; i++) {
      // The offset is taken before the text is appended. With two texts the first lies at 16 + 4 *
      // 2 = 24; if it is "Hi", its three bytes with the terminator put the second at 27.
      put_le(out, block + 16 + 4 * i, uint32_t(out.size() - block), 4);
      // columns maps the output order back to the source column, so a chosen order of languages
      // may differ from the file's.
      const std::string &text = source.texts[i][columns[l]];
      out.insert(out.end(), text.begin(), text.end());
      out.push_back(0);
    }
    align4(out);
    // Written after the padding, so the block size includes it.
    put_le(out, block + 4, uint32_t(out.size() - block), 4);
  }
  if (!dense) {
    // The list is sorted by id; string numbers keep the source order.
    std::vector<std::pair<uint16_t, uint16_t>> entries;
    for (size_t i = 0; i < count; i++)
      entries.emplace_back(source.ids[i], uint16_t(i));
    // Pairs sort by id and carry the row number along: source ids 30, 10 become (10, 1), (30, 0).
    std::sort(entries.begin(), entries.end());
    if (count > 0xFFFF) {
      error = "too many texts for an id list";
      return false;
    }
    size_t list = out.size();
    // Offset 4 of the header points to the id list; a dense table leaves it 0.
    put_le(out, 4, uint32_t(list), 4);
    out.resize(list + 16 + 4 * count, 0);
    put_le(out, list + 4, uint32_t(16 + 4 * count), 4);
    put_le(out, list + 8, uint32_t(count), 4);
    for (size_t i = 0; i < count; i++) {
      put_le(out, list + 16 + 4 * i, entries[i].first, 2);
      put_le(out, list + 18 + 4 * i, entries[i].second, 2);
    }
  }
  // Offsets are cut to 32 bits as they are written, so the bytes count only once this check has
  // passed.
  if (out.size() > 0x7FFFFFFF) {
    error = "text table too large";
    return false;
  }
  return true;
}

bool TEXTC_compilefile(const std::string &path, const TextTableOptions &options, std::vector<uint8_t> &out,
                       std::string &error)
{
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot read";
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TextSource source;
  // The build runs only after a successful parse, and whichever step failed has its message
  // prefixed with the path.
  if (!TEXTC_parse(text, source, error) || !TEXTC_build(source, options, out, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}
