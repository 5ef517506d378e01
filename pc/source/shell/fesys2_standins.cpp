// Stand-ins for input processing, boxes, hilite and lists.
#include "pc/source/shell/fesys2_standins.h"

#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"

#include <cstdio>
#include <string>

namespace {
// The one record behind the box and list calls. A boxId of 0 means no box is open, which
// FEBOXclose and FEBOXgetOpenId rely on.
struct {
  uint32_t boxId = 0;
  std::string lines[4];
  FEobj *openList = nullptr;
} s_s2;
} // namespace

void FESYSsetHilite(uint32_t id) { FESCRhiliteObjById(FESYSgetScreen(), id); }
void FESYSleaveCurveBar() {}
void FESYSbuildCurveBar() {}
void FESYSplaceCursor(uint32_t) {}
void FESYSmovePointerToHilite() {}
void FESYStickInput() {}

void FEBOXinit()
{
  s_s2.boxId = 0;
  for (std::string &l : s_s2.lines)
    l.clear();
}

void FEBOXopen(int buttons, uint32_t boxId)
{
  // Opening over a box that is still open replaces it and clears its lines, with no close entry in
  // the log.
  s_s2.boxId = boxId;
  for (std::string &l : s_s2.lines)
    l.clear();
  Standin_log().push_back("FEBOXopen " + std::to_string(buttons) + " " + FEUTILidToText(boxId));
}

void FEBOXsetLine(int line, const char *text)
{
  // A line outside 0..3 is ignored, and null text is stored as an empty line.
  if (line >= 0 && line < 4)
    s_s2.lines[line] = text ? text : "";
}

void FEBOXsetButtonText(int, int) {}

void FEBOXclose()
{
  // With no box open nothing is logged; the state is just cleared again.
  if (s_s2.boxId)
    Standin_log().push_back(std::string("FEBOXclose ") + FEUTILidToText(s_s2.boxId));
  FEBOXinit();
}

void FEBOXdraw() {}
uint32_t FEBOXgetOpenId() { return s_s2.boxId; }
// The pointer leads into the stored line, so it holds until that line is next set or cleared.
const char *FEBOXgetLine(int line) { return line >= 0 && line < 4 ? s_s2.lines[line].c_str() : ""; }
void FEPANELinitSlots() {}
void FEPANELfreeSlots() {}

FEobj *FEOBJgetOpenList() { return s_s2.openList; }
void FEOBJsetOpenList(FEobj *list) { s_s2.openList = list; }
void FEOBJ_standinListReset() { s_s2.openList = nullptr; }
void FEOBJpreProcessAll() {}
void FEOBJinitIcons() {}
void FEOBJmoveSlider(FEobj *, int) {}
