// The trophy; see the header.
#include "pc/source/rm/rmtrophy.h"

#include <string>

#include "pc/source/rm/rmfile.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dpose.h"
#include "pc/source/t3d/t3dxform.h"
#include "pc/source/t3d/tm.h"

namespace {
TrophyState trophy;
} // namespace


// The trophy's file names are the render set-up's (its trophy table).
void Trophy_setResources() {}

// Starts from an empty state, so an attached mark left over from an earlier presentation cannot
// suppress the first draw.
void Trophy_open()
{
  trophy = TrophyState{};
  size_t size = 0;
  const uint8_t *image = RenderFile_model(TROPHY_MODEL, &size);
  trophy.slot = T3D_loadObject(image, size, nullptr, RenderFile_name(TROPHY_MODEL));
  T3D_selectObject(trophy.slot);
  T3D_setObjectPosition(0, 0, 0);
  T3D_setObjectLit(0);
  const std::string layout = RenderFile_layout(TROPHY_LAYOUT);
  TM_parseLayout(layout.c_str(), 0, RenderFile_name(TROPHY_LAYOUT));
  const ShapeBank *bank = RenderFile_bank(TROPHY_SHAPES);
  TM_attachBank(bank);
  TM_applyBank(bank);
}

void Trophy_close()
{
  // Slot 0 means no object, here and in Trophy_draw, so closing twice does nothing the second
  // time.
  if (trophy.slot)
    T3D_destroyObject(trophy.slot);
  trophy.slot = 0;
}

void Trophy_draw()
{
  const RenderTrophyPose &pose = Render_state()->trophy;
  if (!pose.posed || !trophy.slot)
    return;
  T3D_selectObject(trophy.slot);
  T3D_setShading(1);
  T3D_setObjectLit(1);
  T3D_setBoneMatrix(0, pose.matrix);
  // One attach suppresses one draw. The mark is used up here, so a later frame without
  // Trophy_attach draws the trophy on its own again.
  if (trophy.attached)
    trophy.attached = 0; // drawn inside its holder
  else
    T3D_drawObject(nullptr);
}

void Trophy_attach()
{
  // With a hardware driver no mark is set, and Trophy_draw draws the object itself.
  if (!T3D_isSoftware())
    return;
  T3D_attachObject(trophy.slot);
  trophy.attached = 1;
}

const TrophyState &Trophy_state() { return trophy; }
