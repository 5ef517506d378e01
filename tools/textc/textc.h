// The text-table compiler: readable text sources to ".loc" text tables
// (which are also the format of message tables).
//
// Source format (UTF-8, one text id a line):
//   - blank lines and lines starting with '#' are skipped;
//   - the first other line names the columns: "id" then one language code
//     per column ("id<TAB>ENG<TAB>FRE<TAB>GER ..."), separated by tabs;
//   - every further line is a text id (decimal, 0..65535, each id once)
//     and then one text per language column, separated by tabs; every
//     column must be present (an empty column is an empty text).
//   - inside a text, "\n" is a line break, "\t" a tab and "\\" a backslash.
// Texts are converted to Windows-1252, the game's single-byte text
// encoding (Latin-1 plus the typographic characters and the Euro sign at
// 0x80-0x9F); a character it cannot hold, or bytes that are not UTF-8, are
// an error naming the line.
//
// Output: a text table holding one string block per chosen language, in
// the order chosen, with an id list (flags 1) unless the ids are exactly
// 0..n-1 in order and the caller allows a table without one. Numbers are
// little-endian; fields the reader does not interpret are written as 0.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TextSource {
  std::vector<std::string> languages;        // column codes, as in the source
  std::vector<uint16_t> ids;                 // in source order
  std::vector<std::vector<std::string>> texts; // [row][column], Windows-1252
};

struct TextTableOptions {
  // Column codes to write as the table's languages 0, 1, ...; empty: every
  // column in source order.
  std::vector<std::string> languages;
  // Write no id list when the ids are 0..n-1 in source order.
  bool dense = false;
};

// Parses a source; false with a message ("line N: ...") in error.
bool TEXTC_parse(const std::string &source, TextSource &out, std::string &error);
// One UTF-8 text to Windows-1252; false when a character has no code there
// or the bytes are not UTF-8.
bool TEXTC_towindows1252(const std::string &utf8, std::string &out);
// Windows-1252 text as UTF-8 (the five unused codes become '?').
std::string TEXTC_fromwindows1252(const std::string &text);
// Writes the text table of a parsed source.
bool TEXTC_build(const TextSource &source, const TextTableOptions &options, std::vector<uint8_t> &out,
                 std::string &error);
// Reads a source file and returns the table's bytes (parse + build).
bool TEXTC_compilefile(const std::string &path, const TextTableOptions &options, std::vector<uint8_t> &out,
                       std::string &error);
