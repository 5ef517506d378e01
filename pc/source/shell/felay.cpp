// The layout builder.
#include "pc/source/shell/felay.h"

#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/disptext.h"
#include "pc/source/fe/glow.h"
#include "pc/source/fe/fe3d.h"
#include "pc/source/fe/febackdrop.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/layman.h"

#include <cstdio>
#include <cstring>

namespace {
// Builds a screen's objects from its layout records, which become the objects themselves. The
// layout manager is opened for the counted records and reads them, then each one gets display
// objects by type and its parent link is renewed by id. Pictures are tried as 3D objects first,
// then as models, then as flat shapes. Shape codes are turned into text in one static buffer,
// which the next call overwrites, so the text must be used at once.
const char *shapeText(uint32_t shape)
{
  static char text[5];
  for (int i = 0; i < 4; i++)
    text[i] = char((shape >> (8 * i)) & 0xFF);
  text[4] = 0;
  return text;
}

void languageTitle(FEobj *o)
{
  // The file takes the language letter first and the shape's second and
  // third characters third and fourth; the shape becomes the title picture.
  if (o->fileName && std::strlen(o->fileName) >= 4) {
    o->fileName[0] = FEUTILlanguageLetter(FEOPTgetLanguage());
    o->fileName[2] = char((o->shape >> 8) & 0xFF);
    o->fileName[3] = char((o->shape >> 16) & 0xFF);
    FEUTILupperCase(o->fileName);
  }
  // Replaces the shape, so it has to come after its characters went into the file name. A fourth
  // character 'a' picks "t000", others "t001".
  o->shape = FE4CC(char((o->shape >> 24) & 0xFF) == 'a' ? "t000" : "t001");
  o->flags |= FEF_PROGSIZED;
}
} // namespace

int FELAYbuildScreenFromLay(FEscreen *, const char *id)
{
  uint16_t count = LAYMANcountBlyObjects(id);
  LAYMANopen(count, 1);
  // A rejected or empty layout skips the reading but still goes through the steps below, which
  // then find no objects.
  if (count > 0 && !LAYMANrejected())
    LAYMANinterpretBly(id, nullptr);
  FEobj *first = LAYMANobjNth(0);
  return FELAYcreateScreenFromLayman(FESYSgetScreen(), first);
}

int FELAYcreateScreenFromLayman(FEscreen *, FEobj *)
{
  int count = LAYMANobjCount();
  FEobj *o = FEOBJopen(count);
  for (; o; o = o->next) {
    FELAYinitFEobjFromLAYMANobj(o, o);
    if (o->parent) {
      FEobj *layoutParent = o->parent;
      uint32_t parentId = layoutParent->id;
      // The old link is cleared before the parent is set through FEOBJsetParent; if its id is not
      // found, the layout's own record is used.
      o->parent = nullptr;
      FEobj *p = FEOBJfindById(parentId);
      FEOBJsetParent(o, p ? p : layoutParent);
    }
  }
  return 1;
}

void FELAYinitFEobjFromLAYMANobj(FEobj *o, FEobj *)
{
  o->layoutWidth = o->width;
  o->layoutHeight = o->height;
  // Stays set for types that create nothing; the cases below clear it once their display objects
  // are made.
  o->flags |= FEF_NOTDRAWN;
  switch (o->type) {
  case FEOBJ_TEXTBOX: {
    // No text id gives a blank, so the text object exists and can be filled later.
    const char *text = o->textId ? TEXTget(o->textId) : " ";
    o->display2 = DISPOBJcreateText(text, o->x, o->y);
    FEOBJsetupText(o, o->display2);
    if (o->align > 15 && o->display2)
      o->display2->flags |= 0x4000;
    FELAYcreatePicture(o, o);
    o->flags &= ~FEF_NOTDRAWN;
    break;
  }
  case FEOBJ_PICTURE:
    // Must run before the picture is created, as it changes the file and the shape used for it.
    if (!FESYSisBackEnd() && (o->id == FE4CC("TX96") || o->id == FE4CC("TX97")))
      languageTitle(o);
    FELAYcreatePicture(o, o);
    o->flags &= ~FEF_NOTDRAWN;
    break;
  case FEOBJ_BOX:
    o->display = DISPOBJcreateBox(o->x, o->y, o->width, o->height);
    FEOBJdrawBox(o);
    o->flags &= ~FEF_NOTDRAWN;
    break;
  case FEOBJ_BUTTON:
    if (o->layoutFlags & FELF_OWNPICTURE) {
      FELAYcreatePicture(o, o);
      // FELAYcreatePicture leaves its result in display; it moves to display2 to free display for
      // the caption.
      o->display2 = o->display;
      o->display = nullptr;
    } else {
      if (!o->modelName) {
        // Four shape characters, ".bin" and the closing zero make exactly 9 bytes.
        if (char *p = static_cast<char *>(FEOBJallocPool(9))) {
          std::snprintf(p, 9, "%s%s", shapeText(o->shape), ".bin");
          o->modelName = p;
        }
      }
      o->flags |= FEF_3D;
      o->display2 = DISPOBJcreateModel(o->modelName ? o->modelName : "", o->x, o->y);
    }
    FEOBJdrawButton(o);
    if (o->textId) {
      o->display = DISPOBJcreateText(TEXTget(o->textId), o->x, o->y);
      FEOBJsetupText(o, o->display);
      if (o->align > 15 && o->display)
        o->display->flags |= 0x4000;
    }
    o->flags &= ~FEF_NOTDRAWN;
    break;
  default:
    break; // nothing to show; stays not drawn
  }
}

void FELAYcreatePicture(FEobj *o, FEobj *)
{
  int r = FE3DopenObject(o);
  bool made = r == 0;
  // Result 0 means the 3D object was made, 2 goes straight to the flat shape, and others try the
  // model name first.
  if (r != 0 && r != 2 && o->modelName && o->modelName[0]) {
    o->display = DISPOBJcreateModel(o->modelName, o->x, o->y);
    made = true;
  }
  if (made) {
    o->flags |= FEF_3D;
    FEOBJupdateDisplay(o, o->display);
    return;
  }
  if (o->fileName && std::strncmp(o->fileName, "NULL", 4) == 0)
    return;
  // Shapes "sl" with an even last character code need no file: "sl16" ends in 0x36 and gets none,
  // "sl17" ends in 0x37 and uses its file.
  bool noFile = (o->shape & 0xFFFF) == FE4CC("sl") && ((o->shape >> 24) & 1) == 0;
  o->display = DISPOBJcreateShape(noFile ? nullptr : o->fileName, shapeText(o->shape), o->x, o->y);
  FEOBJupdateDisplay(o, o->display);
}
