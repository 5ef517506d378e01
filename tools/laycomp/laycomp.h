// The layout compiler: readable layout sources to the game's compiled
// layout files and back, with the checks a set of layouts must pass.
//
// A source holds one command per line, in the order the file keeps them
// (screen handlers walk objects by that order):
//
//   layout SC00                 the layout's name (its screen or panel id)
//   comment "text"              a comment block kept in the file
//   object button               a new object: textbox, nothing, picture,
//                               box, button or a number, then extra words
//   id BN00                     a property: its name and its words
//   on BN00 colour thil 2       a property applied to an earlier object
//   prop 44 1 2                 a property by number
//
// Words are numbers (decimal, or 0x hex), four-character codes (up to four
// characters; "-" is 0, "#1234abcd" a raw value) or "texts" (a backslash
// escapes a quote, a backslash, or two hex digits after x), as each property
// takes them. '#' at the start of a
// line begins a remark that is not compiled.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum LayWordKind { LAYW_NUMBER, LAYW_CODE, LAYW_TEXT };

struct LayWord {
  LayWordKind kind = LAYW_NUMBER;
  uint32_t value = 0;
  std::string text;
};

struct LayCommand {
  int code = 0;             // 0x13 object, 0x70 comment, else a property
  std::vector<LayWord> words;
  std::string comment;
  int line = 0;             // source line, 0 when decoded
};

struct Layout {
  std::string name;
  std::vector<LayCommand> commands;
};

// Source text -> layout; false with a message naming the line.
bool LAYCOMP_parse(const std::string &source, Layout &out, std::string &error);
// Layout -> compiled file bytes; false when it cannot be encoded.
bool LAYCOMP_encode(const Layout &layout, std::vector<uint8_t> &out, std::string &error);
// Compiled file -> layout (the file is checked first); the name is given.
bool LAYCOMP_decode(const uint8_t *data, size_t size, const std::string &name, Layout &out, std::string &error);
// Layout -> source text.
std::string LAYCOMP_format(const Layout &layout);
// Source text straight to bytes.
bool LAYCOMP_compile(const std::string &source, std::string &name, std::vector<uint8_t> &out, std::string &error);
// Compiled bytes straight to source text.
bool LAYCOMP_dump(const uint8_t *data, size_t size, const std::string &name, std::string &source,
                  std::string &error);

// Checks a set of layouts by name: unique ids, ids of the indexed prefixes
// with two digits, links, indirect targets and destinations that resolve,
// sub-layouts that exist without cycles or too deep nesting, boxes whose id
// comes before their y, and the reader's limits (words per command, curve
// entries, objects, unindexed objects, string pool, comment bytes). Returns
// the problems found, each naming its layout.
std::vector<std::string> LAYCOMP_validate(const std::map<std::string, Layout> &layouts);

// A four-character code as written (trailing zero bytes dropped).
std::string LAYCOMP_codeText(uint32_t code);
// A layout's destinations in upper case: its buttons' and its start
// destination (a start of "RETURN" or "BUTTONA" goes nowhere).
std::vector<std::string> LAYCOMP_destinations(const Layout &layout);

// Whether a screen id names a filled handler slot of the front end ("SCnn")
// or the match menus ("OVnn").
bool LAYCOMP_isHandledScreen(uint32_t code);
