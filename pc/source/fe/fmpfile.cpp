// Scene files; see the header.
#include "pc/source/fe/fmpfile.h"

#include "mosk/cmn/print.h"
#include "pc/source/shell/hifile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace {

// The block: a small header (its size) before the sequence record.
struct BlockHead {
  // This is the capacity set aside, not the part that was filled.
  size_t size;  // bytes after the header
  size_t pad;
};
// alloc rounds offsets up to 16 counted from the end of this header, so a 16-byte header keeps the
// records on the alignment malloc gave the block.
static_assert(sizeof(BlockHead) == 16);

// Carries nothing: fail has written the reason to why before throwing, and run catches it, so a
// refusal deep in the nested readers needs no error returns on the way up.
struct Refused {};

// Reads a scene by searching the text for names rather than by walking it in order. parseSequence
// reads the sequence and its object list; each object's lines name key lists, texts and camera
// data, which are found by their own declarations and read on first use. Records go into a single
// block, with done_ remembering where, so two references to one name share one record. An instance
// serves one run.
class Parser {
public:
  // The text is viewed, not copied, so it must outlive the parser.
  Parser(std::string_view text, const char *file) : t_(text), file_(file ? file : "scene file") {}

  char why[FMP_WHYMAX] = {};

  FMP_Sequence *run()
  {
    // Each declaration is read once and its record shared by every
    // reference, so the native data are at most a few times the text: an
    // entry line holds at least two characters for at most eight bytes of
    // pointer or four of number, and every record pads by less than 16.
    const size_t capacity = t_.size() * 8 + 1024;
    base_ = static_cast<char *>(std::malloc(sizeof(BlockHead) + capacity));
    if (!base_) {
      std::snprintf(why, sizeof why, "%.96s: out of memory", file_);
      return nullptr;
    }
    // For example, a text of 1000 bytes gets 9024 bytes for its records.
    reinterpret_cast<BlockHead *>(base_)->size = capacity;
    cap_ = capacity;
    fill_ = 0;
    try {
      // This must stay the first allocation: at offset 0 the sequence directly follows the header,
      // and FMPfreeFile and FMPblockHolds find the header by stepping back from it. On success the
      // block passes to the caller.
      FMP_Sequence *seq = alloc<FMP_Sequence>(1);
      parseSequence(seq);
      return seq;
    } catch (Refused &) {
      std::free(base_);
      base_ = nullptr;
      return nullptr;
    }
  }

private:
  std::string_view t_;
  const char *file_;
  char *base_ = nullptr;
  size_t cap_ = 0, fill_ = 0;
  // Maps "type name" to the finished or begun record in the block.
  std::map<std::string, void *, std::less<>> done_;
  // Set by parseSequence before the objects are read, as the upper limit for their targets.
  int objectCount_ = 0;

  // Records the reason and leaves by exception. A position of npos means that no line can be
  // named, as for a missing declaration.
  [[noreturn]] void fail(size_t at, const char *fmt, ...)
  {
    char msg[192];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    if (at == std::string_view::npos)
      std::snprintf(why, sizeof why, "%.96s: %s", file_, msg);
    else
      std::snprintf(why, sizeof why, "%.96s line %d: %s", file_, lineNumber(at), msg);
    throw Refused{};
  }

  // Counts from 1. The scan from the start of the text costs little, since it runs just once, for
  // a refusal.
  int lineNumber(size_t at) const
  {
    int n = 1;
    for (size_t i = 0; i < at && i < t_.size(); i++)
      n += t_[i] == '\n';
    return n;
  }

  template <class T> T *alloc(size_t count)
  {
    const size_t align = 16;
    // Rounds up to the next multiple of 16: with 20 bytes filled, the next record starts at 32.
    size_t at = (fill_ + align - 1) / align * align;
    // The count is tested by division first, so the product in the second test cannot overflow.
    if (count > cap_ / sizeof(T) || at + count * sizeof(T) > cap_)
      fail(std::string_view::npos, "its data do not fit the scene block");
    fill_ = at + count * sizeof(T);
    T *p = reinterpret_cast<T *>(base_ + sizeof(BlockHead) + at);
    // The zero fill is what leaves the pointers of absent keys, handles, command and camera data
    // null, as the readers skip those fields.
    std::memset(static_cast<void *>(p), 0, count * sizeof(T));
    return p;
  }

  // Line helpers: a line is the text from `at` to its '\n' (exclusive).
  bool atEnd(size_t at) const { return at >= t_.size(); }
  // After the last line this gives the text's size and stays there, so callers may step several
  // lines at once and leave it to need to report the end.
  size_t nextLine(size_t at) const
  {
    size_t n = t_.find('\n', at);
    return n == std::string_view::npos ? t_.size() : n + 1;
  }
  size_t lineStart(size_t at) const
  {
    // The search starts one character back, so a position already at the start of a line gives
    // itself.
    size_t p = t_.rfind('\n', at == 0 ? 0 : at - 1);
    if (at == 0 || p == std::string_view::npos)
      return 0;
    return p + 1;
  }
  std::string_view line(size_t at) const
  {
    if (atEnd(at))
      return {};
    size_t e = t_.find('\n', at);
    std::string_view l = t_.substr(at, e == std::string_view::npos ? std::string_view::npos : e - at);
    // Lines ending in "\r\n" read the same as those ending in "\n".
    if (!l.empty() && l.back() == '\r')
      l.remove_suffix(1);
    return l;
  }
  size_t need(size_t at, const char *what)
  {
    if (atEnd(at))
      fail(t_.size(), "the text ends where %s should be", what);
    return at;
  }

  // The declaration "TYPE NAME " (first occurrence): the start of its line.
  size_t findDeclaration(std::string_view type, std::string_view name, size_t *declAt = nullptr)
  {
    std::string key;
    key.reserve(type.size() + name.size() + 2);
    // The closing blank keeps a search for Cam1 from stopping at Cam10.
    key.append(type).append(" ").append(name).append(" ");
    size_t p = t_.find(key);
    if (p == std::string_view::npos)
      fail(std::string_view::npos, "no declaration \"%.*s %.*s\"", int(type.size()), type.data(), int(name.size()),
           name.data());
    if (declAt)
      *declAt = p;
    return lineStart(p);
  }

  // The element count: the number after the first '[' of the declaration line.
  int readCount(size_t declAt, int maximum)
  {
    size_t ls = lineStart(declAt);
    std::string_view l = line(ls);
    // Searches from the declaration itself, so a bracket earlier on the line is not taken for the
    // count.
    size_t b = l.find('[', declAt - ls);
    if (b == std::string_view::npos)
      fail(ls, "the array has no element count");
    std::string_view rest = l.substr(b + 1);
    int v = 0;
    // The digits must follow the bracket directly: "[12]" gives 12, while "[]" and "[ 12]" are
    // refused, as is a number too large for an int.
    auto r = std::from_chars(rest.data(), rest.data() + rest.size(), v);
    if (r.ec != std::errc() || v < 0)
      fail(ls, "the element count is not a number of zero or more");
    if (v > maximum)
      fail(ls, "the element count %d is above what the file can hold", v);
    return v;
  }

  // The first identifier of a line; empty for "NULL".
  std::string_view readIdent(size_t at, const char *what)
  {
    need(at, what);
    std::string_view l = line(at);
    size_t i = 0;
    // Skips whatever stands before the name, so a line holding "&Cam_1," gives Cam_1. The result
    // is a view into the text, not a copy.
    while (i < l.size() && !std::isalnum(static_cast<unsigned char>(l[i])))
      i++;
    size_t s = i;
    while (i < l.size() && (std::isalnum(static_cast<unsigned char>(l[i])) || l[i] == '_' || l[i] == '-'))
      i++;
    if (i == s)
      fail(at, "no name of %s on the line", what);
    if (i - s > FMP_IDENTMAX)
      fail(at, "the name of %s is longer than %d characters", what, FMP_IDENTMAX);
    std::string_view id = l.substr(s, i - s);
    return id == "NULL" ? std::string_view() : id;
  }

  static void skipBlanks(std::string_view l, size_t &i)
  {
    while (i < l.size() && (l[i] == ' ' || l[i] == '\t'))
      i++;
  }

  int readInt(size_t at, const char *what)
  {
    need(at, what);
    std::string_view l = line(at);
    size_t i = 0;
    skipBlanks(l, i);
    // std::from_chars does not accept a plus sign, so it is stepped over.
    if (i < l.size() && l[i] == '+')
      i++;
    int v = 0;
    // Text after the number is ignored, which lets "12," read as 12.
    auto r = std::from_chars(l.data() + i, l.data() + l.size(), v);
    if (r.ec != std::errc())
      fail(at, "%s is not a whole number", what);
    return v;
  }

  // n floats: each but the last followed by two characters (suffix and
  // comma) and blanks.
  void readFloats(size_t at, float *out, int n, const char *what)
  {
    need(at, what);
    std::string_view l = line(at);
    size_t i = 0;
    for (int k = 0; k < n; k++) {
      skipBlanks(l, i);
      if (i < l.size() && l[i] == '+')
        i++;
      float v = 0;
      auto r = std::from_chars(l.data() + i, l.data() + l.size(), v);
      // std::from_chars also accepts "inf" and "nan", which is why the value is tested as well as
      // the error code.
      if (r.ec != std::errc() || !std::isfinite(v))
        fail(at, "%s: value %d is not a number", what, k + 1);
      out[k] = v;
      i = size_t(r.ptr - l.data());
      if (k + 1 < n) {
        if (i + 2 > l.size())
          fail(at, "%s holds %d values, not %d", what, k + 1, n);
        // In "0.5f, 2.0f" the first number ends at the f; these two steps pass "f," and the blank
        // is skipped on the next round. The last value needs nothing after it.
        i += 2;
      }
    }
  }

  // A quoted word: the line's first two characters skipped, the following
  // run of non-blank characters cut at its first double quote.
  const char *readWord(size_t at, const char *what)
  {
    need(at, what);
    std::string_view l = line(at);
    // The quote must be the second character, as in a tab followed by "Cam01", which gives Cam01.
    // A blank inside the quotes ends the word early.
    if (l.size() < 2 || l[1] != '"')
      fail(at, "%s is not a quoted name", what);
    size_t i = 2, s = 2;
    while (i < l.size() && l[i] != ' ' && l[i] != '\t')
      i++;
    std::string_view w = l.substr(s, i - s);
    size_t q = w.find('"');
    if (q != std::string_view::npos)
      w = w.substr(0, q);
    if (w.size() > FMP_TEXTMAX)
      fail(at, "%s is longer than %d characters", what, FMP_TEXTMAX);
    return storeText(w);
  }

  // Copies into the block with a closing zero, so that the scene does not depend on the text once
  // it is parsed.
  const char *storeText(std::string_view w)
  {
    char *p = alloc<char>(w.size() + 1);
    std::memcpy(p, w.data(), w.size());
    p[w.size()] = 0;
    return p;
  }

  // A quoted text from the opening quote at `q` to the next double quote:
  // "\n" is dropped with the n, any other backslash dropped. Returns the
  // position after the closing quote.
  size_t readQuoted(size_t q, const char **out, const char *what)
  {
    std::string value;
    size_t i = q + 1;
    // Works on the whole text rather than on a line, so a quoted text may run over line ends,
    // which are kept as characters.
    for (;; i++) {
      if (i >= t_.size())
        fail(q, "%s has no closing quote", what);
      char c = t_[i];
      if (c == '"')
        break;
      // The character after a dropped backslash is examined as usual, so a quote there still ends
      // the text. A backslash and n between "ab" and "cd" leave "abcd".
      if (c == '\\') {
        if (i + 1 < t_.size() && t_[i + 1] == 'n')
          i++;
        continue;
      }
      if (value.size() >= FMP_TEXTMAX)
        fail(q, "%s is longer than %d characters", what, FMP_TEXTMAX);
      value.push_back(c);
    }
    *out = storeText(value);
    return i + 1;
  }

  // Entries of an array: from the second line below the declaration, one
  // per line, to the first line beginning with '}'. Calls read(lineAt, k).
  template <class F> void readEntries(size_t declLine, int count, const char *what, F read)
  {
    // Two steps pass the declaration and the line below it, so entries start on the third line.
    size_t at = nextLine(nextLine(declLine));
    for (int k = 0; k < count; k++) {
      if (atEnd(at))
        fail(t_.size(), "%s ends after %d of its %d entries", what, k, count);
      // Catches a list shorter than its count before the closing line is read as an entry. Lines
      // beyond the count are not looked at.
      std::string_view l = line(at);
      if (!l.empty() && l[0] == '}')
        fail(at, "%s lists %d of its %d entries", what, k, count);
      read(at, k);
      at = nextLine(at);
    }
  }

  // The type is part of the key, so a float list and a time list of the same name stay apart. T
  // must be the type the record was stored as, since the pointer is cast back unchecked.
  template <class T> T *cached(std::string_view type, std::string_view name)
  {
    std::string key;
    key.append(type).append(" ").append(name);
    auto it = done_.find(key);
    return it == done_.end() ? nullptr : static_cast<T *>(it->second);
  }
  void remember(std::string_view type, std::string_view name, void *p)
  {
    std::string key;
    key.append(type).append(" ").append(name);
    done_[key] = p;
  }

  // An entry takes up text, so a count above the text's length cannot be met. The fixed limit
  // keeps the result within an int.
  int maxCount() const { return int(std::min<size_t>(t_.size(), 0x7FFFFFF)); }

  template <class T, int N>
  T *readFloatArray(std::string_view type, std::string_view name, int *countOut, const char *what)
  {
    if (T *c = cached<T>(type, name)) {
      *countOut = counts_[std::string(type) + " " + std::string(name)];
      return c;
    }
    size_t decl;
    size_t dl = findDeclaration(type, name, &decl);
    int n = readCount(decl, maxCount());
    T *a = alloc<T>(size_t(n));
    // T must consist of exactly N floats without padding, because each entry's line is written
    // straight through a float pointer.
    readEntries(dl, n, what, [&](size_t at, int k) { readFloats(at, reinterpret_cast<float *>(&a[k]), N, what); });
    remember(type, name, a);
    counts_[std::string(type) + " " + std::string(name)] = n;
    *countOut = n;
    return a;
  }
  // Entry counts as declared; for a time list this includes the -1 and whatever follows it.
  std::map<std::string, int> counts_;

  // A time list: ends with -1 within its entries; the key count before it.
  FMP_Time *readTimes(std::string_view name, int *keys, size_t refAt)
  {
    int n = 0;
    FMP_Time *a = nullptr;
    if ((a = cached<FMP_Time>("FMP_Time", name)))
      n = counts_["FMP_Time " + std::string(name)];
    else {
      size_t decl;
      size_t dl = findDeclaration("FMP_Time", name, &decl);
      n = readCount(decl, maxCount());
      a = alloc<FMP_Time>(size_t(n));
      readEntries(dl, n, "a time list", [&](size_t at, int k) { a[k] = readInt(at, "a time"); });
      remember("FMP_Time", name, a);
      counts_["FMP_Time " + std::string(name)] = n;
    }
    // Entries 0, 15, 30, -1 give 3 keys from a count of 4. The search also runs for a remembered
    // list, so the key count is set on either path.
    int k = 0;
    while (k < n && a[k] != -1)
      k++;
    if (k == n)
      fail(refAt, "the time list %.*s has no -1 at its end", int(name.size()), name.data());
    *keys = k;
    return a;
  }

  // Values and handles are matched to the times by index, so a list may be longer than the key
  // count but not shorter.
  void checkParallel(int entries, int keys, size_t at, const char *what)
  {
    if (entries < keys)
      fail(at, "%s hold %d entries for %d keys", what, entries, keys);
  }

  // Keys, times and handles of one channel from four lines at `at`.
  template <class V, int VN, class H, int HN>
  void readChannel(size_t at, std::string_view keysName, const char *valueType, const char *handleType, V **values,
                   FMP_Time **times, H **handles)
  {
    int nv = 0;
    *values = readFloatArray<V, VN>(valueType, keysName, &nv, "a key list");
    // The line after the keys names their times.
    size_t tl = nextLine(at);
    std::string_view tn = readIdent(tl, "the key times");
    if (tn.empty())
      fail(tl, "keys without times");
    int keys = 0;
    *times = readTimes(tn, &keys, tl);
    checkParallel(nv, keys, at, "the keys");
    // Passes over the line after the times without reading it and takes the handles from the
    // fourth line of the channel.
    size_t hl = nextLine(nextLine(tl));
    std::string_view hn = readIdent(hl, "the key handles");
    // Handles are optional: with NULL here the caller's pointer stays null, whereas keys without
    // times are refused above.
    if (!hn.empty()) {
      int nh = 0;
      *handles = readFloatArray<H, HN>(handleType, hn, &nh, "a handle list");
      checkParallel(nh, keys, hl, "the handles");
    }
  }

  FMP_CameraData *readCameraData(std::string_view name)
  {
    if (auto *c = cached<FMP_CameraData>("FMP_CameraData", name))
      return c;
    size_t dl = findDeclaration("FMP_CameraData", name);
    FMP_CameraData *cd = alloc<FMP_CameraData>(1);
    // Remembering the record before its fields are filled does no harm: a refusal discards the
    // whole block, and the fields do not refer back to it.
    remember("FMP_CameraData", name, cd);
    size_t at = nextLine(nextLine(dl));
    std::string_view keys = readIdent(at, "the field-of-view keys");
    if (!keys.empty())
      readChannel<float, 1, FMP_Bezier1, 4>(at, keys, "float", "FMP_Bezier1", &cd->fovKeys, &cd->fovTimes,
                                            &cd->fovHandles);
    return cd;
  }

  const char *readText(std::string_view name)
  {
    if (auto *c = cached<const char>("char", name))
      return c;
    size_t dl = findDeclaration("char", name);
    // A single text starts on the line directly below its declaration, at the first column, unlike
    // the records and lists, whose contents start one line further down.
    size_t at = nextLine(dl);
    need(at, "the text");
    if (t_[at] != '"')
      fail(at, "the text does not begin with a quote");
    const char *s = nullptr;
    readQuoted(at, &s, "the text");
    remember("char", name, const_cast<char *>(s));
    return s;
  }

  char **readTextArray(std::string_view name)
  {
    if (auto *c = cached<char *>("char*", name))
      return c;
    size_t decl;
    size_t dl = findDeclaration("char*", name, &decl);
    int n = readCount(decl, maxCount());
    char **a = alloc<char *>(size_t(n));
    size_t at = nextLine(nextLine(dl));
    for (int k = 0; k < n; k++) {
      // Looks for a tab and a quote instead of stepping by lines, because a text may span several.
      // The first must stand right at the start of the list, and each later search begins after
      // the previous closing quote.
      size_t q = t_.find("\t\"", at);
      if (q == std::string_view::npos || (k == 0 && q != at))
        fail(k == 0 ? at : t_.size(), "the text list lists %d of its %d texts", k, n);
      const char *s = nullptr;
      at = readQuoted(q + 1, &s, "a text of the list");
      a[k] = const_cast<char *>(s);
    }
    remember("char*", name, a);
    return a;
  }

  // Reads the fields by their line position: name, type, target, four lines of position channel,
  // four of scalar channel, command, string keys, string times, camera data. Adding or dropping a
  // line in the format shifts every later step.
  FMP_Object *readObject(std::string_view name)
  {
    if (auto *c = cached<FMP_Object>("FMP_Object", name))
      return c;
    size_t dl = findDeclaration("FMP_Object", name);
    FMP_Object *o = alloc<FMP_Object>(1);
    remember("FMP_Object", name, o);
    size_t at = nextLine(nextLine(dl));
    o->name = readWord(at, "the object's name");
    at = nextLine(at);
    o->type = readInt(at, "the object's type");
    at = nextLine(at);
    o->target = readInt(at, "the object's target");
    // With 5 objects the targets 0 to 4 pass, and so does -1, which indexes no object.
    if (o->target < -1 || o->target >= objectCount_)
      fail(at, "the target %d is not an object of the scene", o->target);
    at = nextLine(at);
    std::string_view pk = readIdent(at, "the position keys");
    if (!pk.empty())
      readChannel<FMP_Pos3, 3, FMP_Bezier3, 8>(at, pk, "FMP_Pos3", "FMP_Bezier3", &o->positionKeys,
                                               &o->positionTimes, &o->positionHandles);
    // Moves on by the channel's four lines whether or not it had keys, so an absent channel must
    // still occupy them.
    for (int k = 0; k < 4; k++)
      at = nextLine(at);
    std::string_view sk = readIdent(at, "the scalar keys");
    if (!sk.empty())
      readChannel<float, 1, FMP_Bezier1, 4>(at, sk, "float", "FMP_Bezier1", &o->scalarKeys, &o->scalarTimes,
                                            &o->scalarHandles);
    for (int k = 0; k < 4; k++)
      at = nextLine(at);
    std::string_view cmd = readIdent(at, "the command");
    if (!cmd.empty())
      o->command = readText(cmd);
    at = nextLine(at);
    std::string_view strs = readIdent(at, "the string keys");
    // Steps to the times line before the test, so the position is right for the camera line even
    // when there are no string keys.
    at = nextLine(at);
    if (!strs.empty()) {
      o->stringKeys = readTextArray(strs);
      std::string_view st = readIdent(at, "the string times");
      if (st.empty())
        fail(at, "string keys without times");
      int keys = 0;
      o->stringTimes = readTimes(st, &keys, at);
    }
    at = nextLine(at);
    // Objects of other types do not have this line read or checked.
    if (o->type == FMP_TYPE_CAMERA) {
      std::string_view cd = readIdent(at, "the camera data");
      if (!cd.empty())
        o->cameraData = readCameraData(cd);
    }
    return o;
  }

  void parseSequence(FMP_Sequence *seq)
  {
    size_t p = t_.find("FMP_Sequence");
    if (p == std::string_view::npos)
      fail(std::string_view::npos, "no FMP_Sequence");
    size_t at = nextLine(nextLine(lineStart(p)));
    seq->name = readWord(at, "the sequence name");
    at = nextLine(at);
    seq->firstValue = readInt(at, "the sequence's first value");
    at = nextLine(at);
    seq->objectCount = readInt(at, "the object count");
    // Kept so that a count that disagrees with the list is reported at the line that states it.
    const size_t countAt = at;
    at = nextLine(at);
    seq->endFrame = readInt(at, "the end frame");
    if (seq->endFrame < 0)
      fail(at, "the end frame %d is below 0", seq->endFrame);

    // The star sets the pointer list apart from the single "FMP_Object NAME" declarations, so the
    // first match is the list.
    size_t decl = t_.find("FMP_Object *");
    if (decl == std::string_view::npos)
      fail(std::string_view::npos, "no object list \"FMP_Object *\"");
    int n = readCount(decl, maxCount());
    if (n != seq->objectCount)
      fail(countAt, "the sequence counts %d objects, its list %d", seq->objectCount, n);
    // Must precede the entries below, since readObject checks targets against it, including
    // targets later in the list.
    objectCount_ = n;
    seq->objects = alloc<FMP_Object *>(size_t(n));
    readEntries(lineStart(decl), n, "the object list", [&](size_t lineAt, int k) {
      seq->objects[k] = readObject(readIdent(lineAt, "an object"));
    });
  }
};

} // namespace

// Returns a block that the caller releases with FMPfreeFile, or null with the reason in why. The
// result holds no pointers into the text, so the text may go once this returns.
FMP_Sequence *FMPparseFile(const char *text, size_t size, const char *fileName, char *why, size_t whyLength)
{
  // A null text is treated as empty and refused for lacking a sequence.
  if (!text)
    size = 0;
  // The text ends at its size or at a zero byte before it.
  std::string_view t(text ? text : "", size);
  size_t z = t.find('\0');
  if (z != std::string_view::npos)
    t = t.substr(0, z);
  Parser p(t, fileName);
  FMP_Sequence *seq = p.run();
  if (!seq && why && whyLength) {
    std::strncpy(why, p.why, whyLength - 1);
    // strncpy adds no zero when it cuts the reason short, so the last byte is set here.
    why[whyLength - 1] = 0;
  }
  return seq;
}

// Takes the pointer the parser returned, not one of the records inside. A single free releases the
// scene, as its records share the block; null is ignored.
void FMPfreeFile(FMP_Sequence *block)
{
  if (block)
    std::free(reinterpret_cast<char *>(block) - sizeof(BlockHead));
}

bool FMPblockHolds(const FMP_Sequence *block, const void *p)
{
  if (!block || !p)
    return false;
  const char *b = reinterpret_cast<const char *>(block);
  const BlockHead *h = reinterpret_cast<const BlockHead *>(b - sizeof(BlockHead));
  const char *c = static_cast<const char *>(p);
  // The range covers the unused tail of the block too, and its end is exclusive.
  return c >= b && c < b + h->size;
}

FMP_Sequence *FESCENEloadFile(const char *tag)
{
  char name[64];
  // The tag is cut to eight characters, so "abcdefghij" loads abcdefgh.pat.
  std::snprintf(name, sizeof name, "%.8s.%s", tag ? tag : "", "pat");
  HIFILEaddSearchPath("data\\cmn\\fet3d");
  void *data = HIFILEload(name, 16);
  if (!data) {
    PRINT_alert("FESCENEloadFile - %s not found\n", name);
    return nullptr;
  }
  const int32_t size = HIFILEgetSize(name);
  char why[FMP_WHYMAX];
  // A size of zero or below is passed as an empty text, which the parser refuses.
  FMP_Sequence *seq = FMPparseFile(static_cast<const char *>(data), size > 0 ? size_t(size) : 0, name, why,
                                   sizeof why);
  // The file's data can go before the result is examined, because names and texts were copied into
  // the scene block.
  HIFILErelease(data);
  if (!seq)
    PRINT_alert("FESCENEloadFile - refused: %s\n", why);
  return seq;
}
