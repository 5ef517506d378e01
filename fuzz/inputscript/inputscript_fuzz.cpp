// matchsim's input scripts over arbitrary bytes: the reader accepts them or
// names a bad line inside the script, never reads past the end, and every
// step it keeps is in range.
#include "tools/matchsim/inputscript.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::vector<char> copy(data, data + size);
  std::vector<InputStep> steps;
  int bad = -1;
  std::string why;
  const bool ok = InputScript_parse(copy.data(), copy.size(), &steps, &bad, &why);
  size_t lines = 1;
  for (char c : copy)
    lines += c == '\n';
  if (!ok && (bad < 1 || size_t(bad) > lines || why.empty()))
    std::abort();
  if (ok && bad != 0)
    std::abort();
  for (const InputStep &s : steps)
    if (s.ticks < 1 || s.ticks > 1000000 || s.dirs > 15 || s.buttons > 1023 || s.context < -1 || s.context > 10)
      std::abort();
  return 0;
}
