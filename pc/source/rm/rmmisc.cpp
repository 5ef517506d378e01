// The misc page; see the header.
#include "pc/source/rm/rmmisc.h"

#include <string>

#include "pc/source/rm/rmfile.h"
#include "pc/source/shell/reslist.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/tm.h"

namespace {
// Names the misc page's files for the display's depth, then loads its bank and layout;
// Misc_setResources has to run before Misc_open.
const ShapeBank *bank;
} // namespace

void Misc_setResources()
{
  const bool eight = Pal8_inUse();
  RESLISTsetName(MISC_SHAPES, eight ? "misc8.fsh" : "misc16.fsh");
  RESLISTsetName(MISC_LAYOUT, eight ? "misc8.tpl" : "misc16.tpl");
}

void Misc_open()
{
  bank = RenderFile_bank(MISC_SHAPES);
  const std::string layout = RenderFile_layout(MISC_LAYOUT);
  TM_parseLayout(layout.c_str(), 0, RenderFile_name(MISC_LAYOUT));
}

void Misc_close() {}

// Null until Misc_open has run; Misc_close leaves it as it is.
const ShapeBank *Misc_getBank() { return bank; }
