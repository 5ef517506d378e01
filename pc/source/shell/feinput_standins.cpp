// Stand-ins for the display, chat, controller and screen-global
// services of the input tick.
#include "pc/source/shell/feinput_standins.h"

#include "pc/source/shell/dispobj.h"

#include <algorithm>
#include <cstring>

namespace {
struct {
  int secondTeam = 1;
} s_fi;
} // namespace

float DISPOBJmeasureSubstring(int font, const char *text, int from, int to)
{
  if (!text)
    return 0;
  int n = int(std::strlen(text));
  from = std::clamp(from, 0, n);
  to = std::clamp(to, from, n);
  char part[256] = {};
  int len = std::min(to - from, int(sizeof part) - 1);
  std::memcpy(part, text + from, size_t(len));
  float w = 0, h = 0;
  DISPOBJmeasureText(font, part, &w, &h);
  return w;
}

void FECHATcancelEntry() {}
int FECONTRL_findNetworkPad(uint32_t) { return -1; }
int FESCGLOB_has_second_team() { return s_fi.secondTeam; }
void FESCGLOB_set_has_second_team(int flag) { s_fi.secondTeam = flag; }

void FEINPUT_standinReset() { s_fi = {}; }
