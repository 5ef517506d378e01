// Stand-in texture and font calls of the loading screens; see the header.
#include "pc/source/match/loading_standin.h"

#include "pc/source/match/loading.h"

#include <string>

namespace {
int fonts = 0;
}

void DISPOBJloadFonts() { fonts = 1; }
void DISPOBJfreeFonts() { fonts = 0; }
void DISPOBJdrawText(int font, int x, int y, const char *text)
{
  Loading_note("text " + std::to_string(font) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
               (text ? text : ""));
}
int LoadingStandin_fontsLoaded() { return fonts; }
