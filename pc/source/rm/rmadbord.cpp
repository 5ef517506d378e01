// The advertising boards; see the header.
#include "pc/source/rm/rmadbord.h"

#include <string>

#include "mosk/pc/sys.h"
#include "pc/source/data/fetm.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/rm/rmfile.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/shell/reslist.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/tm.h"

namespace {

// Loads, draws and frees one 3D object. AdBoards_load only registers the folder and file names for
// the renderer in use; AdBoards_open fetches the files under the same resource numbers, so the
// names have to be set by then. The object's slot in rmad ties the rest together: 0 means no
// object, and drawing and closing then do nothing.
struct AdBoardState {
  int slot = 0;
};
AdBoardState rmad;

} // namespace

void AdBoards_load()
{
  RESLISTsetDirectory(ADBOARD_FOLDER, T3D_isSoftware() ? "data\\be\\adboards\\lo" : "data\\be\\adboards\\hi");
  RESLISTsetName(ADBOARD_MODEL, "adbd0.t3d");
  RESLISTsetName(ADBOARD_BANK, "adbd.fsh");
  RESLISTsetName(ADBOARD_LAYOUT, "adbd.tpl");
}

void AdBoards_open()
{
  // Forgets the old slot without destroying its object, so AdBoards_close must come before a
  // second open.
  rmad = AdBoardState{};
  const std::string layout = RenderFile_layout(ADBOARD_LAYOUT);
  TM_parseLayout(layout.c_str(), 0, RenderFile_name(ADBOARD_LAYOUT));
  size_t size = 0;
  const uint8_t *image = RenderFile_model(ADBOARD_MODEL, &size);
  rmad.slot = T3D_loadObject(image, size, nullptr, RenderFile_name(ADBOARD_MODEL));
  // If the assert returns 0, execution carries on and the function leaves with slot 0, so the
  // boards are simply not shown.
  if (!rmad.slot && SYS_assert("pc/source/rm/rmadbord.cpp", 186, "rmad.nObjHandle[0]"))
    __builtin_trap();
  if (!rmad.slot)
    return;
  T3D_selectObject(rmad.slot);
  T3D_setObjectLit(0);
  T3D_setObjectPosition(0, 0, 0);
  const ShapeBank *bank = RenderFile_bank(ADBOARD_BANK);
  TM_attachBank(bank);
  TM_applyBank(bank);
}

void AdBoards_close()
{
  if (rmad.slot)
    T3D_destroyObject(rmad.slot);
  rmad.slot = 0;
}

int AdBoards_shown()
{
  return rmad.slot && Render_detail().stadiumHigh && !FETMglobals()->oneOffMatch && Render_state()->adBoards;
}

void AdBoards_draw()
{
  if (!AdBoards_shown())
    return;
  T3D_selectObject(rmad.slot);
  T3D_Object *o = T3D_getObject();
  // The flags are set again on every draw; a null object skips the loop.
  for (int e = 0; o && e < o->elementCount; e++)
    o->elements[e].flags = (o->elements[e].flags | T3D_ELEM_CULL | T3D_ELEM_VOLUME) & ~uint32_t(T3D_ELEM_DOUBLE);
  T3D_drawObject(nullptr);
}

int AdBoards_getObject() { return rmad.slot; }
