// Stand-ins for the front end's 3D content; see the header.
#include "pc/source/fe/fe3d_standin.h"

#include "pc/source/data/kqdbrec.h"

namespace {
struct {
  int backdrops;
  int emblemManager, curveManager;
} s;
} // namespace

int FESCENEhasScene() { return 0; }
Dispobj *FESCENEsceneDisplay() { return nullptr; }
const BackdropChoice *FESCENEsceneChoice() { return nullptr; }
Dispobj *FESCENEopenScene(const BackdropChoice *) { return nullptr; }
void FESCENEcloseScene(int) {}

void *EMBLEMcreateManager() { return &s.emblemManager; }
Dispobj *EMBLEMopen(void *, int, uint32_t) { return nullptr; }
void EMBLEMfreeManager(void *) {}
void *CURVEcreateManager() { return &s.curveManager; }
Dispobj *CURVEopen(void *, int, int, uint32_t) { return nullptr; }
void CURVEfreeManager(void *) {}

Dispobj *FEPLAYERinit() { return nullptr; }

namespace {
struct {
  int open, view, player;
} s_viewer;
} // namespace

void FEPLAYERopen(const TeamInfo *, const PlayerInfo *player)
{
  s_viewer = {1, 0, player ? int(player->id) : 0};
}
void FEPLAYERsetLook(const TeamInfo *, const PlayerInfo *player) { s_viewer.player = player ? int(player->id) : 0; }
void FEPLAYERsetView(int view) { s_viewer.view = view; }
void FEPLAYERclose() { s_viewer = {}; }
int FEPLAYERisOpen() { return s_viewer.open; }
int FEPLAYERview() { return s_viewer.view; }
int FEPLAYERlookPlayer() { return s_viewer.player; }

int FE3DgetVertexCount(Dispobj *) { return 0; }
void FE3DgetVertices(Dispobj *, float *) {}
void FE3DsetVertices(Dispobj *, const float *) {}

int FE3DbackdropsOn() { return s.backdrops; }
void FE3DsetBackdrops(int on) { s.backdrops = on ? 1 : 0; }
