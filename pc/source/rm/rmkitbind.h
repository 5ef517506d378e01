// The players' kit textures in a match: the slot registry of every texture
// part, variant and texture level, the palette shapes the kit, skin and
// hair colours are blended into, the shirt-back overlays with each player's
// number and name, and each person's composition onto his models.
#pragma once
#include <cstdint>

#include "mosk/cmn/shape.h"

enum { KIT_BANK_FIRST = 60, KIT_BANK_LAST = 72, KIT_PALETTE_GROUPS = 20 };

// At match load: composes the match's 37 faces into their bank in the
// saves folder, read at model open; without it the heads stay untextured.
void RenderPlayers_buildFaces();

// At model open: reads the layout, creates the palette shapes and overlays,
// loads the default palettes and claims the slots.
void RenderPlayers_prepareTextures();
void RenderPlayers_freeTextures();
void RenderPlayers_createPaletteShapes();
void RenderPlayers_freePaletteShapes();
void RenderPlayers_createBackShapes();
void RenderPlayers_freeBackShapes();
void RenderPlayers_bindTextures(int skipReferee);
void RenderPlayers_buildSlots();
// Whether the kit textures are bound (the players' models are open).
bool RenderPlayers_kitsBound();
// The two teams' kit banks (entries 61 to 64) were loaded again: the
// tables take the new files, the palettes are read from them again (the
// referee's kept) and every slot whose picture came from one of them
// takes it from the new one (none when the new bank lacks it).
void RenderPlayers_rebindTeamKits();
// The palette shape of a group and index (nullptr outside the groups).
Shape *RenderPlayers_paletteShape(int group, int index);
// The named shape of a kit/body bank entry; nullptr when missing.
Shape *RenderPlayers_findShape(int entry, const char *name);
// The software driver's blob slot "pblb": claimed in the kit layout and
// filled from the common body bank's "pblb" image; -1 without it.
int RenderPlayers_bindBlob();
void RenderPlayers_loadPartPalette(Shape *dst, int entry, int part, int variant, int level);
// The slot of a part, variant and texture level (-1 none).
int RenderPlayers_slot(int part, int variant, int level);

// One person's textures. objects: the person's model slot at each level of
// detail 0..4 (0 for none).
void RenderPlayers_chooseSlots(int person);
void RenderPlayers_composeKit(int person, const int objects[5]);
void RenderPlayers_applyWear(int person, const int objects[5]);
void RenderPlayers_bindMaterials(int person, const int objects[5]);
void RenderPlayers_drawShirtBack(int person, int t);
// The slot a person's part shows at a texture level (-1 none; tests).
int RenderPlayers_personSlot(int person, int part, int level);
