// Stand-in text call of the loading screens; see the header.
#include "pc/source/match/loading_standin.h"

#include "pc/source/match/loading.h"

#include <string>

void DISPOBJdrawText(int font, int x, int y, const char *text)
{
  Loading_note("text " + std::to_string(font) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
               (text ? text : ""));
}
