// The layout compiler, decompiler and checks.
#include "tools/laycomp/laycomp.h"

#include "mosk/cmn/mem.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/layman.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

namespace {

// Property names and the kinds of their words: one letter per word (N
// number, C code, T text); the last letter repeats for further words.
struct PropDef {
  int code;
  const char *name;
  const char *kinds;
};

// Read in both directions: the parser looks up names and the formatter looks up codes, so one
// entry serves both. The "C" of "on" is not consulted for its words, because wordKind treats that
// property separately.
const PropDef kProps[] = {
    {LAYP_MODEL, "model", "C"},          {LAYP_ALIGN, "align", "N"},
    {LAYP_ALPHA, "alpha", "N"},          {LAYP_ON, "on", "C"},
    {LAYP_CLIP, "clip", "N"},            {LAYP_SHAPEFLAGS, "shapeflags", "N"},
    {LAYP_FILE, "file", "T"},            {LAYP_FONT, "font", "N"},
    {LAYP_COLOUR, "colour", "CN"},       {LAYP_CORNERS, "corners", "C"},
    {LAYP_LINK, "link", "C"},            {LAYP_DEST, "dest", "C"},
    {LAYP_HEIGHT, "height", "N"},        {LAYP_FIRSTHILITE, "first_hilite", "C"},
    {LAYP_ID, "id", "C"},                {LAYP_TEXT, "text", "NNNCN"},
    {LAYP_ACCEPTED, "accepted", "N"},    {LAYP_LAYER, "layer", "N"},
    {LAYP_SHAPE, "shape", "C"},          {LAYP_START, "start", "T"},
    {LAYP_STARTCODE, "start_code", "C"}, {LAYP_SUBKIND, "subkind", "N"},
    {LAYP_TEXTID, "textid", "N"},        {LAYP_TEXTCOLOUR, "textcolour", "CN"},
    {LAYP_TEXTPOS, "textpos", "N"},      {LAYP_LINKS, "links", "C"},
    {LAYP_OWNPICTURE, "ownpicture", "T"}, {LAYP_WIDTH, "width", "N"},
    {LAYP_X, "x", "N"},                  {LAYP_Y, "y", "N"},
    {LAYP_ROWS, "rows", "N"},            {LAYP_LISTLINKS, "listlinks", "C"},
    {LAYP_CURVE, "curve", "N"},
};

// The position is the object kind stored in the layout, so the order is fixed. TreeWalk tests 3
// for a box and 4 for a button by number.
const char *const kKinds[] = {"textbox", "nothing", "picture", "box", "button"};
const char *const kPrefixes[17] = {"TX", "TY", "BP", "BF", "BC", "BN", "AU", "AD", "SL",
                                   "SB", "TU", "TV", "TW", "TZ", "TR", "TC", "CE"};

const PropDef *propByCode(int code)
{
  // A code without an entry gives null. Callers then treat the words as plain numbers, so an
  // unknown property survives being dumped and compiled again.
  for (const PropDef &p : kProps)
    if (p.code == code)
      return &p;
  return nullptr;
}

const PropDef *propByName(const std::string &name)
{
  for (const PropDef &p : kProps)
    if (name == p.name)
      return &p;
  return nullptr;
}

LayWordKind kindAt(const char *kinds, size_t i)
{
  // For "NNNCN" word 3 is a code, and word 4 and those after it are numbers, because the index is
  // held at the last letter.
  size_t n = std::strlen(kinds);
  char k = kinds[std::min(i, n - 1)];
  return k == 'C' ? LAYW_CODE : k == 'T' ? LAYW_TEXT : LAYW_NUMBER;
}

// The kinds of a command's words; indirect properties take the kinds of the
// property they carry.
LayWordKind wordKind(int code, const std::vector<LayWord> &words, size_t i)
{
  if (code == LAYCMD_OBJECT)
    return LAYW_NUMBER;
  // Word 0 is the target id and word 1 the carried property; later words count from 0 again in
  // that property's kinds. With a carried "text", word 5 becomes index 3, a code. Only words[1] is
  // read, so the function can be called while the command is still being filled, once two words
  // are in.
  if (code == LAYP_ON) {
    if (i == 0)
      return LAYW_CODE;
    if (i == 1)
      return LAYW_NUMBER;
    const PropDef *inner = words.size() > 1 ? propByCode(int(words[1].value)) : nullptr;
    return inner && inner->code != LAYP_ON ? kindAt(inner->kinds, i - 2) : LAYW_NUMBER;
  }
  const PropDef *p = propByCode(code);
  return p ? kindAt(p->kinds, i) : LAYW_NUMBER;
}

// ---------------------------------------------------------------------------
// Tokens

bool codeCharOk(unsigned char c) { return c > 32 && c < 127 && c != '"'; }

// The first character is the lowest byte, so 0x4353 prints as SC. Zero prints as "-", and a value
// that could not be read back as the same characters prints as "#" with eight hex digits.
std::string codeToken(uint32_t v)
{
  if (v == 0)
    return "-";
  char c[5] = {};
  int len = 0;
  for (int i = 0; i < 4; i++)
    c[i] = char((v >> (8 * i)) & 0xFF);
  while (len < 4 && c[len])
    len++;
  // A leading '#' and a lone '-' have meanings of their own in parseWord, so codes that look like
  // them take the hex form.
  bool ok = len > 0 && c[0] != '#' && !(len == 1 && c[0] == '-');
  for (int i = 0; i < len && ok; i++)
    ok = codeCharOk(uint8_t(c[i]));
  // A byte after the first zero would be lost in text form, so such a value is written in hex as
  // well.
  for (int i = len; i < 4 && ok; i++)
    ok = c[i] == 0;
  if (ok)
    return std::string(c, size_t(len));
  char b[16];
  std::snprintf(b, sizeof b, "#%08x", unsigned(v));
  return b;
}

std::string quote(const std::string &s)
{
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 32 || c > 126) {
      // Two digits are always written, since tokenize takes exactly two after \x. A line feed
      // becomes \x0a, which also keeps the text on one source line.
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", c);
      out += b;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// Splits a line into tokens; quoted texts keep their quotes (unescaped
// content is made by unquote).
bool tokenize(const std::string &line, std::vector<std::string> &tokens, std::string &error)
{
  size_t i = 0;
  while (i < line.size()) {
    if (isspace(uint8_t(line[i]))) {
      i++;
      continue;
    }
    if (line[i] == '"') {
      // Only the opening quote is kept in the token. It marks the token as a text, and substr(1)
      // then gives the content.
      std::string t = "\"";
      i++;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '\\') {
          if (i >= line.size())
            break;
          char e = line[i++];
          if (e == 'x') {
            if (i + 2 > line.size()) {
              error = "bad \\x escape";
              return false;
            }
            unsigned v = 0;
            if (std::sscanf(line.substr(i, 2).c_str(), "%2x", &v) != 1) {
              error = "bad \\x escape";
              return false;
            }
            t += char(v);
            i += 2;
          } else {
            t += e;
          }
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          t += c;
        }
      }
      if (!closed) {
        error = "text without its closing quote";
        return false;
      }
      tokens.push_back(t);
      continue;
    }
    // A bare word ends only at white space, so a quote inside it is an ordinary character: ab"c is
    // one token.
    size_t j = i;
    while (j < line.size() && !isspace(uint8_t(line[j])))
      j++;
    tokens.push_back(line.substr(i, j - i));
    i = j;
  }
  return true;
}

bool parseNumber(const std::string &t, uint32_t &v)
{
  if (t.empty())
    return false;
  char *end = nullptr;
  // Base 0 accepts decimal, 0x for hex and a leading 0 for octal, so 010 is 8.
  long long n = std::strtoll(t.c_str(), &end, 0);
  // The range spans both signed and unsigned 32-bit values: -1 and 4294967295 give the same word.
  // Input too large for strtoll is clamped to its limits and so fails here too.
  if (*end || n < -2147483648LL || n > 4294967295LL)
    return false;
  v = uint32_t(n);
  return true;
}

bool parseWord(const std::string &t, LayWordKind kind, LayWord &w, std::string &error)
{
  w.kind = kind;
  if (kind == LAYW_TEXT) {
    if (t.empty() || t[0] != '"') {
      error = "expected a text in quotes, got " + t;
      return false;
    }
    w.text = t.substr(1);
    // Texts are stored zero-terminated, so a zero byte inside one would cut it short when it is
    // read back.
    if (w.text.find('\0') != std::string::npos) {
      error = "a text may not hold a zero byte";
      return false;
    }
    return true;
  }
  if (!t.empty() && t[0] == '"') {
    error = "unexpected text " + t;
    return false;
  }
  if (kind == LAYW_NUMBER) {
    if (!parseNumber(t, w.value)) {
      error = "expected a number, got " + t;
      return false;
    }
    return true;
  }
  if (t == "-") {
    w.value = 0;
    return true;
  }
  // The raw form carries the values that codeToken cannot spell as characters. A lone "#" has no
  // digits and is refused.
  if (t[0] == '#') {
    char *end = nullptr;
    unsigned long long n = std::strtoull(t.c_str() + 1, &end, 16);
    if (t.size() < 2 || *end || n > 0xFFFFFFFFull) {
      error = "bad raw code " + t;
      return false;
    }
    w.value = uint32_t(n);
    return true;
  }
  if (t.size() > 4) {
    error = "a code has at most four characters: " + t;
    return false;
  }
  w.value = FE4CC(t.c_str());
  return true;
}

std::string wordToken(const LayWord &w)
{
  switch (w.kind) {
  case LAYW_TEXT:
    return quote(w.text);
  case LAYW_CODE:
    return codeToken(w.value);
  default:
    // Numbers print as signed, so 0xFFFFFFFF appears as -1, which parseNumber turns back into the
    // same word.
    return std::to_string(int32_t(w.value));
  }
}

std::string idName(uint32_t id) { return codeToken(id); }

bool knownPrefix(uint32_t id)
{
  // The two prefix letters occupy the low 16 bits of an id.
  for (const char *p : kPrefixes)
    if ((id & 0xFFFF) == FE4CC(p))
      return true;
  return false;
}

bool twoDigits(uint32_t id)
{
  // The third and fourth characters are the upper two bytes: TX07 passes and TX7 does not, since
  // its last byte is zero.
  int c3 = int((id >> 16) & 0xFF), c4 = int((id >> 24) & 0xFF);
  return c3 >= '0' && c3 <= '9' && c4 >= '0' && c4 <= '9';
}
} // namespace

// ---------------------------------------------------------------------------

bool LAYCOMP_parse(const std::string &source, Layout &out, std::string &error)
{
  // The output is cleared first, so after a failure it holds just the commands read up to the bad
  // line.
  out = Layout{};
  std::istringstream in(source);
  std::string line;
  int lineNo = 0;
  // Returns false so that each error path can record its line and leave in one statement.
  auto fail = [&](const std::string &why) {
    error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    lineNo++;
    size_t start = line.find_first_not_of(" \t\r");
    // '#' starts a source comment only as the first visible character of a line. Further along it
    // begins a raw code, and such a remark does not reach the compiled layout, unlike a "comment"
    // command.
    if (start == std::string::npos || line[start] == '#')
      continue;
    std::vector<std::string> t;
    std::string why;
    if (!tokenize(line, t, why))
      return fail(why);
    if (t.empty())
      continue;
    const std::string &word = t[0];
    if (word == "layout") {
      if (t.size() != 2 || t[1].size() != 4 || !out.name.empty())
        return fail("layout takes one four-character name, once");
      out.name = t[1];
      continue;
    }
    if (out.name.empty())
      return fail("the source begins with its layout name");
    LayCommand c;
    c.line = lineNo;
    if (word == "comment") {
      if (t.size() != 2 || t[1].empty() || t[1][0] != '"')
        return fail("comment takes one text");
      c.code = LAYCMD_COMMENT;
      c.comment = t[1].substr(1);
      out.commands.push_back(c);
      continue;
    }
    size_t first = 1;
    bool raw = false;
    if (word == "object") {
      if (t.size() < 2)
        return fail("object takes its kind");
      c.code = LAYCMD_OBJECT;
      LayWord k;
      // The kind may be a name or a number, which lets kinds outside the five named ones be
      // written. Words after it are read as numbers.
      int kind = -1;
      for (int i = 0; i < 5; i++)
        if (t[1] == kKinds[i])
          kind = i;
      if (kind >= 0)
        k.value = uint32_t(kind);
      else if (!parseNumber(t[1], k.value))
        return fail("unknown object kind " + t[1]);
      c.words.push_back(k);
      first = 2;
    } else if (word == "prop") {
      uint32_t code = 0;
      // Object, comment and end are refused because they have their own forms in the source or the
      // byte stream. Words of a "prop" line are taken as bare numbers, even for a property that
      // has a name.
      if (t.size() < 2 || !parseNumber(t[1], code) || code > 255 || code == LAYCMD_OBJECT ||
          code == LAYCMD_COMMENT || code == LAYCMD_END)
        return fail("prop takes a property number that is not a command");
      c.code = int(code);
      first = 2;
      raw = true;
    } else if (const PropDef *p = propByName(word)) {
      c.code = p->code;
    } else {
      return fail("unknown command " + word);
    }
    for (size_t i = first; i < t.size(); i++) {
      size_t wi = c.words.size();
      if (raw) {
        LayWord w;
        if (!parseNumber(t[i], w.value))
          return fail("prop takes numbers, got " + t[i]);
        c.words.push_back(w);
        continue;
      }
      if (c.code == LAYP_ON && wi == 1) {
        // the carried property by name or number
        LayWord w;
        if (const PropDef *p = propByName(t[i]))
          w.value = uint32_t(p->code);
        else if (!parseNumber(t[i], w.value))
          return fail("unknown property " + t[i]);
        // wordKind unwraps one level only, so a nested indirect property would leave its words
        // without known kinds.
        if (w.value == LAYP_ON)
          return fail("an indirect property cannot carry another");
        c.words.push_back(w);
        continue;
      }
      LayWord w;
      if (!parseWord(t[i], c.code == LAYCMD_OBJECT ? LAYW_NUMBER : wordKind(c.code, c.words, wi), w, why))
        return fail(why);
      c.words.push_back(w);
    }
    // "prop" is exempt: LAYCOMP_format uses it to write indirect commands that are too short for
    // the named form, and those must parse again.
    if (!raw && c.code == LAYP_ON && c.words.size() < 2)
      return fail("on takes a target id and a property");
    out.commands.push_back(c);
  }
  if (out.name.empty()) {
    error = "no layout name";
    return false;
  }
  return true;
}

// Works in two steps, because a text's offset depends on the size of everything before it.
// Commands and words are collected first, then the offsets are worked out and written into the
// words that stand for texts.
bool LAYCOMP_encode(const Layout &layout, std::vector<uint8_t> &out, std::string &error)
{
  std::vector<uint8_t> cmds;
  std::vector<uint32_t> args;
  std::vector<std::pair<size_t, std::string>> texts; // argument index, text
  int objects = 0;
  for (const LayCommand &c : layout.commands) {
    if (c.code == LAYCMD_COMMENT) {
      // A comment is stored without a length and runs to its end byte, so the same byte inside it
      // would end it early and the rest would be read as commands.
      if (c.comment.find(char(LAYCMD_COMMENTEND)) != std::string::npos) {
        error = "a comment may not hold the byte 0x71 ('q')";
        return false;
      }
      cmds.push_back(LAYCMD_COMMENT);
      cmds.insert(cmds.end(), c.comment.begin(), c.comment.end());
      cmds.push_back(LAYCMD_COMMENTEND);
      continue;
    }
    // The word count takes one byte in the command stream.
    if (c.words.size() > 255) {
      error = "a command takes at most 255 words";
      return false;
    }
    if (c.code == LAYCMD_OBJECT)
      objects++;
    cmds.push_back(uint8_t(c.code));
    cmds.push_back(uint8_t(c.words.size()));
    for (const LayWord &w : c.words) {
      // The position is remembered so that the word pushed next can later be overwritten with the
      // text's offset.
      if (w.kind == LAYW_TEXT)
        texts.push_back({args.size(), w.text});
      args.push_back(w.value);
    }
  }
  // The header holds the object count in two bytes.
  if (objects > 0xFFFF) {
    error = "too many objects";
    return false;
  }
  cmds.push_back(LAYCMD_END);
  size_t argOff = LAYMAN_HEADER + cmds.size();
  // Rounds up to a multiple of four so that the argument words are aligned: 29 becomes 32, and 32
  // stays 32.
  argOff = (argOff + 3) & ~size_t(3);
  size_t textOff = argOff + 4 * args.size();
  std::vector<uint8_t> strings;
  for (auto &[index, text] : texts) {
    // Offsets count from the start of the file. With arguments at 32 and three of them, texts
    // start at 44; a first text "ab" takes three bytes with its zero, so the next one is at 47.
    args[index] = uint32_t(textOff + strings.size());
    strings.insert(strings.end(), text.begin(), text.end());
    strings.push_back(0);
  }
  // The space up to the arguments is zero-filled, so the header bytes not set below and the
  // padding after the commands are zero.
  out.assign(argOff, 0);
  MEM_putle(out.data() + 4, uint32_t(objects), 2);
  MEM_putle(out.data() + 8, uint32_t(argOff), 4);
  std::copy(cmds.begin(), cmds.end(), out.begin() + LAYMAN_HEADER);
  out.resize(textOff);
  for (size_t i = 0; i < args.size(); i++)
    MEM_putle(out.data() + argOff + 4 * i, args[i], 4);
  out.insert(out.end(), strings.begin(), strings.end());
  return true;
}

bool LAYCOMP_decode(const uint8_t *data, size_t size, const std::string &name, Layout &out, std::string &error)
{
  out = Layout{};
  out.name = name;
  // The loop below does not check its positions in the command stream or the argument array. It
  // relies on this check having passed, so the check must stay ahead of the first read.
  if (const char *why = LAYMANcheckBly(data, size)) {
    error = why;
    return false;
  }
  uint32_t argOff = MEM_getle(data + 8, 4);
  // The arguments form one array shared by the commands in their order. "used" counts the words
  // taken by earlier commands, so it must advance by n for each command except comments, which
  // have none.
  size_t pos = LAYMAN_HEADER, used = 0;
  for (;;) {
    int code = data[pos++];
    if (code == LAYCMD_END)
      break;
    LayCommand c;
    c.code = code;
    if (code == LAYCMD_COMMENT) {
      const uint8_t *end = static_cast<const uint8_t *>(std::memchr(data + pos, LAYCMD_COMMENTEND, size - pos));
      c.comment.assign(reinterpret_cast<const char *>(data + pos), size_t(end - (data + pos)));
      pos = size_t(end - data) + 1;
      out.commands.push_back(c);
      continue;
    }
    int n = data[pos++];
    for (int i = 0; i < n; i++) {
      LayWord w;
      w.value = MEM_getle(data + argOff + 4 * (used + size_t(i)), 4);
      // The word itself is not yet in c.words, but for an indirect property the carried code
      // already is by the time i reaches 2.
      w.kind = wordKind(code, c.words, size_t(i));
      if (w.kind == LAYW_TEXT) {
        // A text is accepted only if it starts inside the file and a zero byte follows before the
        // end. Otherwise the string would be read past the buffer.
        if (w.value < size && std::memchr(data + w.value, 0, size - w.value))
          w.text = reinterpret_cast<const char *>(data + w.value);
        else
          w.kind = LAYW_NUMBER; // a text the reader would not take: keep the raw word
      }
      c.words.push_back(w);
    }
    used += size_t(n);
    out.commands.push_back(c);
  }
  return true;
}

std::string LAYCOMP_format(const Layout &layout)
{
  std::string s = "layout " + layout.name + "\n";
  for (const LayCommand &c : layout.commands) {
    if (c.code == LAYCMD_COMMENT) {
      s += "comment " + quote(c.comment) + "\n";
      continue;
    }
    std::string line;
    size_t first = 0;
    // The parser refuses "on" with fewer than two words or carrying another "on", so such a
    // command is written as "prop".
    bool rawLine = c.code == LAYP_ON && (c.words.size() < 2 || c.words[1].value == LAYP_ON);
    // This finds the words that LAYCOMP_decode kept as numbers where a text belongs. A named line
    // would need quotes there and could not be parsed again.
    for (size_t i = 0; i < c.words.size() && !rawLine; i++)
      rawLine = c.words[i].kind == LAYW_NUMBER && wordKind(c.code, c.words, i) == LAYW_TEXT;
    if (rawLine) {
      // words the named form cannot say: only "prop" keeps them
      line = "  prop " + std::to_string(c.code);
      for (const LayWord &x : c.words)
        line += " " + std::to_string(int32_t(x.value));
      s += line + "\n";
      continue;
    }
    if (c.code == LAYCMD_OBJECT) {
      uint32_t k = c.words.empty() ? 0 : c.words[0].value;
      // Kinds past the five names are written as numbers, which the parser accepts in the same
      // place.
      line = "object " + (k < 5 ? std::string(kKinds[k]) : std::to_string(int32_t(k)));
      first = 1;
    } else if (const PropDef *p = propByCode(c.code)) {
      line = std::string("  ") + p->name;
    } else {
      line = "  prop " + std::to_string(c.code);
    }
    for (size_t i = first; i < c.words.size(); i++) {
      const LayWord &w = c.words[i];
      if (c.code == LAYP_ON && i == 1) {
        const PropDef *p = propByCode(int(w.value));
        // An unknown carried property is written by number. Its own words then count as numbers
        // both here and in the parser.
        line += " " + (p && p->code != LAYP_ON ? std::string(p->name) : std::to_string(int32_t(w.value)));
        continue;
      }
      line += " " + wordToken(w);
    }
    s += line + "\n";
  }
  return s;
}

bool LAYCOMP_compile(const std::string &source, std::string &name, std::vector<uint8_t> &out, std::string &error)
{
  Layout l;
  if (!LAYCOMP_parse(source, l, error))
    return false;
  // The name is set before encoding, so the caller has it even when the encoding fails.
  name = l.name;
  return LAYCOMP_encode(l, out, error);
}

bool LAYCOMP_dump(const uint8_t *data, size_t size, const std::string &name, std::string &source, std::string &error)
{
  Layout l;
  if (!LAYCOMP_decode(data, size, name, l, error))
    return false;
  source = LAYCOMP_format(l);
  return true;
}

std::string LAYCOMP_codeText(uint32_t code)
{
  // Stops at the first zero byte and gives the bare characters, without the "-" and "#" forms of
  // codeToken. Code 0 gives an empty string.
  std::string t;
  for (int i = 0; i < 4 && (code >> (8 * i) & 0xFF); i++)
    t += char(code >> (8 * i) & 0xFF);
  return t;
}

std::vector<std::string> LAYCOMP_destinations(const Layout &layout)
{
  auto upper = [](std::string t) {
    for (char &ch : t)
      ch = char(std::toupper(uint8_t(ch)));
    return t;
  };
  std::vector<std::string> out;
  for (const LayCommand &cmd : layout.commands) {
    // Only direct commands are looked at: a "dest" carried by "on" is not listed, nor is a "link".
    // The result keeps command order and may hold duplicates.
    if (cmd.code == LAYP_DEST && !cmd.words.empty() && cmd.words[0].value)
      out.push_back(upper(LAYCOMP_codeText(cmd.words[0].value)));
    else if (cmd.code == LAYP_START && !cmd.words.empty()) {
      const std::string t = upper(cmd.words[0].text);
      // These two start texts do not name a layout, and LAYCOMP_validate exempts them in the same
      // way.
      if (t != "RETURN" && t != "BUTTONA")
        out.push_back(t);
    }
  }
  return out;
}

bool LAYCOMP_isHandledScreen(uint32_t code)
{
  // Both ends of each range are included: for SC ids 41 and 49 are handled, while 45 falls in the
  // gap between them.
  static const int front[][2] = {{0, 10}, {14, 34}, {39, 41}, {49, 50}, {59, 61}, {68, 75}, {79, 84}, {90, 99}};
  static const int back[][2] = {{0, 33}, {60, 60}, {95, 96}};
  // Ids without two digits are turned away before FEUTILidNumber is asked for their number.
  if (!twoDigits(code))
    return false;
  int n = FEUTILidNumber(code);
  if ((code & 0xFFFF) == FE4CC("SC")) {
    for (auto &r : front)
      if (n >= r[0] && n <= r[1])
        return true;
  } else if ((code & 0xFFFF) == FE4CC("OV")) {
    for (auto &r : back)
      if (n >= r[0] && n <= r[1])
        return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Checks

namespace {
// Gathers what one screen uses, the root layout together with the sub-layouts its boxes pull in.
// The counters and ids are shared across the recursion, so each root needs a fresh walk; only the
// problem list outlives it.
struct TreeWalk {
  const std::map<std::string, Layout> &all;
  std::vector<std::string> &problems;
  // Normalised ids met so far in walking order, which is what allows the check that "on" names an
  // earlier object.
  std::set<uint32_t> ids;
  // Kept until the walk is over, because a link may name an object that comes later.
  // LAYCOMP_validate then compares them with ids.
  std::vector<std::pair<std::string, uint32_t>> links; // layout, id named
  int objects = 0;
  int unindexed = 0;
  // Running estimate of the string pool space: a model adds 5, a file name its length plus one,
  // and a button with neither a model nor a picture of its own adds 9.
  int pool = 0;
  int curve = 0;
  // Names of the layouts being walked at this moment, outermost first, used for the depth limit
  // and for finding cycles.
  std::vector<std::string> stack;

  void report(const std::string &layout, const std::string &what) { problems.push_back(layout + ": " + what); }

  std::string upper(std::string s)
  {
    for (char &c : s)
      c = char(toupper(uint8_t(c)));
    return s;
  }

  // Compares without regard to case, since layout names and ids may differ in it. Gives null when
  // there is no such layout.
  const Layout *find(const std::string &name)
  {
    for (auto &[n, l] : all)
      if (upper(n) == upper(name))
        return &l;
    return nullptr;
  }

  void walk(const Layout &l, bool root)
  {
    if (stack.size() >= size_t(LAYMAN_MAXDEPTH)) {
      report(l.name, "sub-layouts nested too deep");
      return;
    }
    // Only layouts still open count, so two boxes side by side may name the same sub-layout
    // without it being a cycle. Its ids are then reported as duplicates instead.
    for (const std::string &s : stack)
      if (upper(s) == upper(l.name)) {
        report(l.name, "sub-layouts form a cycle");
        return;
      }
    stack.push_back(l.name);
    std::set<uint32_t> local;
    int kind = -1;
    bool hasId = false, hasModel = false, ownPicture = false;
    uint32_t id = 0;
    // Run when the next object starts and once more after the last one, since only then is it
    // known which properties the object had.
    auto endObject = [&] {
      if (kind == 4 && !hasModel && !ownPicture)
        pool += 9;
      if (kind == 3 && !hasId)
        report(l.name, "a box without an id names no sub-layout");
    };
    for (const LayCommand &c : l.commands) {
      if (c.code == LAYCMD_OBJECT) {
        // The finished object must be settled before the flags below are reset for the new one. A
        // kind of -1 means that there is no object yet.
        if (kind >= 0)
          endObject();
        kind = c.words.empty() ? 0 : int(c.words[0].value & 0xFF);
        hasId = hasModel = ownPicture = false;
        id = 0;
        objects++;
        continue;
      }
      if (c.code == LAYCMD_COMMENT)
        continue;
      const std::vector<LayWord> &w = c.words;
      int code = c.code;
      size_t base = 0;
      // An indirect property is checked as the one it carries. With base = 2, at(0) is the first
      // word of that inner property, while c.code still tells the cases below that it came through
      // "on".
      if (code == LAYP_ON) {
        uint32_t target = FEUTILnormaliseId(w[0].value);
        if (!ids.count(target))
          report(l.name, "on names " + idName(target) + ", not an earlier object");
        code = int(w[1].value);
        // These four properties belong to the layout rather than to an object, so they may stand
        // before the first one.
        base = 2;
      } else if (kind < 0 && code != LAYP_FIRSTHILITE && code != LAYP_START && code != LAYP_STARTCODE &&
                 code != LAYP_CURVE) {
        report(l.name, "a property before the first object");
        continue;
      }
      size_t n = w.size() - base;
      auto at = [&](size_t i) { return w[base + i].value; };
      switch (code) {
      case LAYP_ID:
        if (n < 1)
          break;
        id = FEUTILnormaliseId(at(0));
        if (c.code == LAYP_ON)
          break;
        hasId = true;
        if (local.count(id) || ids.count(id))
          report(l.name, "duplicate id " + idName(id));
        // TXAB has a known prefix without digits, so it is reported and also counted as unindexed.
        // TX07 is neither, and AB12 only counts.
        if (knownPrefix(id) && !twoDigits(id))
          report(l.name, "id " + idName(id) + " has an indexed prefix without two digits");
        if (!knownPrefix(id) || !twoDigits(id))
          unindexed++;
        local.insert(id);
        ids.insert(id);
        break;
      case LAYP_Y:
        // A box's sub-layout is walked at its y, so the id that names it has to come first. Its
        // ids enter the set at this point, which lets later "on" commands of the outer layout name
        // objects inside the sub-layout.
        if (kind == 3 && c.code != LAYP_ON) {
          if (!hasId) {
            report(l.name, "a box takes its id before its y");
            break;
          }
          std::string sub = idName(id);
          if (const Layout *s = find(sub))
            walk(*s, false);
          else
            report(l.name, "sub-layout " + sub + " does not exist");
        }
        break;
      case LAYP_MODEL:
        hasModel = true;
        pool += 5;
        break;
      case LAYP_FILE:
        // The extra one is for the terminating zero: "ABC.BMP" adds 8.
        if (n >= 1)
          pool += int(w[base].text.size()) + 1;
        break;
      case LAYP_OWNPICTURE:
        // This one path does not count as a picture of the button's own, so endObject still
        // charges the button its 9.
        if (n >= 1 && upper(w[base].text) != "..\\DUM\\")
          ownPicture = true;
        break;
      case LAYP_LINKS:
      case LAYP_LISTLINKS:
        // A zero entry means no link and is passed over.
        for (size_t i = 0; i < n; i++)
          if (at(i))
            links.push_back({l.name, FEUTILnormaliseId(at(i))});
        break;
      case LAYP_LINK:
      case LAYP_DEST:
      case LAYP_STARTCODE:
        if (n >= 1) {
          uint32_t d = FEUTILnormaliseId(at(0));
          // BUTT and RETU are the code forms of the start texts BUTTONA and RETURN, so they are
          // accepted here for "start_code" only.
          bool special = code == LAYP_STARTCODE && (d == FE4CC("BUTT") || d == FE4CC("RETU"));
          if (!special && !destinationOk(d))
            report(l.name, "destination " + idName(d) + " is no screen");
        }
        break;
      case LAYP_START:
        if (n >= 1) {
          std::string t = upper(w[base].text);
          if (t != "RETURN" && t != "BUTTONA" && !destinationOk(FEUTILnormaliseId(FE4CC(t.c_str()))))
            report(l.name, "start destination " + w[base].text + " is no screen");
        }
        break;
      case LAYP_CURVE:
        // The entries are reported but still added to the count for the screen.
        if (!root)
          report(l.name, "curve-bar entries in a sub-layout are not read");
        curve += int(n);
        break;
      case LAYP_FIRSTHILITE:
        // The first highlighted object is checked like a link, so it may be defined after this
        // command.
        if (n >= 1)
          links.push_back({l.name, FEUTILnormaliseId(at(0))});
        break;
      default:
        break;
      }
    }
    if (kind >= 0)
      endObject();
    stack.pop_back();
  }

  bool destinationOk(uint32_t d)
  {
    // XXXX and the handled screens need no layout of their own; other codes must match the name of
    // a known layout.
    if (d == FE4CC("XXXX") || LAYCOMP_isHandledScreen(d))
      return true;
    return find(idName(d)) != nullptr;
  }
};
} // namespace

std::vector<std::string> LAYCOMP_validate(const std::map<std::string, Layout> &layouts)
{
  // Works in three passes: find the layouts that boxes use, walk the remaining ones as root
  // screens, then walk the used ones again for faults in the nesting.
  std::vector<std::string> problems;
  // Layouts that some box names are checked inside the screens that use them.
  std::set<std::string> used;
  for (auto &[name, l] : layouts) {
    int kind = -1;
    for (const LayCommand &c : l.commands) {
      if (c.code == LAYCMD_OBJECT)
        kind = c.words.empty() ? 0 : int(c.words[0].value & 0xFF);
      else if (c.code == LAYP_ID && kind == 3 && !c.words.empty()) {
        // Spelled through codeToken and put in upper case, so that it can be compared with the
        // upper-case layout names below.
        std::string s = codeToken(FEUTILnormaliseId(c.words[0].value));
        for (char &ch : s)
          ch = char(toupper(uint8_t(ch)));
        used.insert(s);
        // Only the first id after a box starts names its sub-layout; clearing the kind makes later
        // ones pass unnoticed.
        kind = -1;
      }
    }
  }
  for (auto &[name, l] : layouts) {
    std::string upperName = name;
    for (char &ch : upperName)
      ch = char(toupper(uint8_t(ch)));
    if (used.count(upperName))
      continue;
    // The values are given by position, so they must follow the order of the TreeWalk members. A
    // new walk for each root keeps the limits below per screen.
    TreeWalk t{layouts, problems, {}, {}, 0, 0, 0, 0, {}};
    t.walk(l, true);
    // Possible only now that the ids of the whole screen, sub-layouts included, have been
    // collected.
    for (auto &[layout, id] : t.links)
      if (!t.ids.count(id))
        t.report(layout, "link to " + idName(id) + ", which is no object of the screen");
    if (t.objects > LAYMAN_MAXOBJECTS)
      t.report(name, "more objects than a screen holds");
    if (t.unindexed > 256)
      t.report(name, "more than 256 objects outside the indexed prefixes");
    // The pool must stay below its size, so a total equal to LAYMAN_POOLSIZE is already refused,
    // whereas the other limits may be met exactly.
    if (t.pool >= LAYMAN_POOLSIZE)
      t.report(name, "names overflow the string pool");
    if (t.curve > LAYMAN_CURVEMAX)
      t.report(name, "more than 9 curve-bar entries");
  }
  // A layout used only as a sub-layout that forms a cycle has no root: check
  // the used ones for cycles on their own.
  for (auto &[name, l] : layouts) {
    std::string upperName = name;
    for (char &ch : upperName)
      ch = char(toupper(uint8_t(ch)));
    if (!used.count(upperName))
      continue;
    std::vector<std::string> sub;
    // Reports go to a separate list, because a sub-layout walked alone gives false ones, such as
    // an "on" that names an object of the enclosing screen.
    TreeWalk t{layouts, sub, {}, {}, 0, 0, 0, 0, {}};
    t.walk(l, false);
    for (const std::string &p : sub)
      if (p.find("cycle") != std::string::npos || p.find("too deep") != std::string::npos ||
          p.find("does not exist") != std::string::npos)
        if (std::find(problems.begin(), problems.end(), p) == problems.end())
          problems.push_back(p);
  }
  return problems;
}
