// The scripted human's script reader; see the header.
#include "tools/matchsim/inputscript.h"

#include <cstring>

namespace {

// Splits a script into lines and turns each one that is neither blank nor a '#' line into a
// range-checked step. InputScript_parse finds the line's end, picks the step by its keyword with
// word, reads the values with number and wants restBlank to find nothing after them. The helpers
// share a cursor that moves forward through the line, and the first bad line ends the parse.
constexpr size_t kMaxLine = 256;
constexpr size_t kMaxSteps = 10000;

// One whitespace-separated integer in lo..hi; advances p.
bool number(const char *&p, const char *end, int64_t lo, int64_t hi, int64_t *out)
{
  while (p < end && (*p == ' ' || *p == '\t'))
    p++;
  bool negative = false;
  if (p < end && *p == '-') {
    negative = true;
    p++;
  }
  if (p >= end || *p < '0' || *p > '9')
    return false;
  int64_t v = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    v = v * 10 + (*p - '0');
    // Stopping here keeps v far from overflow however many digits follow; the largest bound asked
    // for is 1000000.
    if (v > 100000000)
      return false;
    p++;
  }
  if (p < end && *p != ' ' && *p != '\t')
    return false;
  v = negative ? -v : v;
  if (v < lo || v > hi)
    return false;
  *out = v;
  return true;
}

// Moves p only on a match, so the next keyword can be tried at the same place. The keyword must
// end at a blank or the line's end: "waiting" is not "wait".
bool word(const char *&p, const char *end, const char *w)
{
  const size_t n = std::strlen(w);
  if (size_t(end - p) < n || std::memcmp(p, w, n) != 0)
    return false;
  if (p + n < end && p[n] != ' ' && p[n] != '\t')
    return false;
  p += n;
  return true;
}

bool restBlank(const char *p, const char *end)
{
  for (; p < end; p++)
    if (*p != ' ' && *p != '\t' && *p != '\r')
      return false;
  return true;
}

} // namespace

bool InputScript_parse(const char *text, size_t size, std::vector<InputStep> *out, int *badLine, std::string *why)
{
  out->clear();
  *badLine = 0;
  size_t pos = 0;
  int line = 0;
  while (pos < size) {
    line++;
    size_t end = pos;
    while (end < size && text[end] != '\n')
      end++;
    const char *p = text + pos, *e = text + end;
    pos = end + 1;
    if (size_t(e - p) > kMaxLine) {
      *badLine = line;
      *why = "longer than 256 characters";
      return false;
    }
    if (std::memchr(p, 0, size_t(e - p))) {
      *badLine = line;
      *why = "holds a zero byte";
      return false;
    }
    while (p < e && (*p == ' ' || *p == '\t'))
      p++;
    // restBlank goes first: it is true once p has reached e, so *p is not read there.
    if (restBlank(p, e) || *p == '#')
      continue;
    InputStep s{};
    s.line = line;
    int64_t a = 0, b = 0, c = 0;
    bool ok = false;
    if (word(p, e, "wait")) {
      ok = number(p, e, -1, 10, &a) && number(p, e, 1, 1000000, &b);
      s.kind = InputStep::WAIT;
      s.context = int32_t(a);
      s.ticks = uint32_t(b);
    } else if (word(p, e, "hold")) {
      ok = number(p, e, 0, 15, &a) && number(p, e, 0, 1023, &b) && number(p, e, 1, 1000000, &c);
      s.kind = InputStep::HOLD;
      s.dirs = uint32_t(a);
      s.buttons = uint32_t(b);
      s.ticks = uint32_t(c);
    } else if (word(p, e, "idle")) {
      ok = number(p, e, 1, 1000000, &a);
      s.kind = InputStep::IDLE;
      s.ticks = uint32_t(a);
    }
    if (!ok || !restBlank(p, e)) {
      *badLine = line;
      *why = "expected \"wait CONTEXT TICKS\", \"hold DIRS BUTTONS TICKS\" or \"idle TICKS\" with values in range";
      return false;
    }
    // Tested before the push, so step 10000 is kept and the next one refused; out still holds the
    // steps before it.
    if (out->size() >= kMaxSteps) {
      *badLine = line;
      *why = "more than 10000 steps";
      return false;
    }
    out->push_back(s);
  }
  return true;
}
