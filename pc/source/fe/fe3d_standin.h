// Stand-ins until the backdrop scenes, the waving emblem, the curve
// slideshow and the player viewer exist (the curve with the curve bar's
// screens, the others with the front end's 3D content): each manager and
// viewer answers "no content" (no display object), so the objects that
// would show them show their still or nothing. The 3D backdrops setting is
// kept here, off, until the scenes can be drawn.
#pragma once
#include <cstdint>

struct Dispobj;
struct BackdropChoice;

// The backdrop scene: none is ever current.
int FESCENEhasScene();
Dispobj *FESCENEsceneDisplay();
const BackdropChoice *FESCENEsceneChoice();
// Opens a scene from the choice: null (no content).
Dispobj *FESCENEopenScene(const BackdropChoice *choice);
void FESCENEcloseScene(int keepDisplay);

// The waving emblem and the curve slideshow: managers made, no emblem or
// curve content.
void *EMBLEMcreateManager();
Dispobj *EMBLEMopen(void *manager, int kind, uint32_t objectId);
void EMBLEMfreeManager(void *manager);
void *CURVEcreateManager();
Dispobj *CURVEopen(void *manager, int kind, int flags, uint32_t objectId);
void CURVEfreeManager(void *manager);

// The player viewer: no figure. The squad editor's calls still reach it:
// the last look (team and player ids) and view are kept so the screen's
// changes can be seen before the figure exists.
struct TeamInfo;
struct PlayerInfo;
Dispobj *FEPLAYERinit();
void FEPLAYERopen(const TeamInfo *team, const PlayerInfo *player);
void FEPLAYERsetLook(const TeamInfo *team, const PlayerInfo *player);
void FEPLAYERsetView(int view);
void FEPLAYERclose();
// 1 between open and close; the last view set; the player id of the last look.
int FEPLAYERisOpen();
int FEPLAYERview();
int FEPLAYERlookPlayer();

// The engine object's vertex vectors of a display object: none yet.
int FE3DgetVertexCount(Dispobj *display);
void FE3DgetVertices(Dispobj *display, float *vectors);
void FE3DsetVertices(Dispobj *display, const float *vectors);

int FE3DbackdropsOn();
void FE3DsetBackdrops(int on);
