// The front end's player viewer: one player of the selected team as a live
// 3D figure in a box of the squad editor SC07 or the team information
// screen SC90 (the layout's "PLYR" or "HEAD" object): the match's player
// model in the team's kit, idling, seen from a camera that glides between
// three framings (0 head, 1 whole body, 2 back; other values show nothing).
// It borrows the match renderer's player machinery for one person at one
// level of detail and is a model type "PLYR" of the display objects. Only
// the parts of the look that changed are rebuilt. Main thread only.
#pragma once
#include <cstdint>

#include "pc/source/data/kqdbrec.h"

struct Dispobj;

enum {
  FEPLAYER_STARTED = 1,
  FEPLAYER_LOADED = 4,
  FEPLAYER_NOTHING = 8,
  FEPLAYER_EASE_TICKS = 100,
};

// The viewer's state (cleared when it starts and when it closes).
struct FEPlayerViewer {
  int32_t flags;
  Dispobj *display;
  int32_t modelLevel;  // 4 with the render detail's high player level, else 2
  int32_t teamId;
  int32_t viewType;
  float rotation, x, y, z;
  float rotationStart, xStart, yStart, zStart;
  float rotationTarget, xTarget, yTarget, zTarget;
  uint32_t rotationTick, positionTick;
  int32_t cameraAngles[2];
  int32_t fov;
  uint32_t animationTick;
  int32_t swayPhase;
  int32_t swayAngle;
  int32_t animationTime;  // 8.8 frames into the idle
  int32_t faceRecomposes;
  TeamInfo pendingTeam, appliedTeam;
  PlayerInfo pendingPlayer, appliedPlayer;
  int32_t updateFlags;  // 1 rebuild the kit, 2 upload textures, 4 elements, 8 sleeves
  int32_t kitReloads;   // times the team's kit files were loaded
  int32_t rendered;     // the renderer's figure exists
};

Dispobj *FEPLAYERinit();
Dispobj *FEPLAYERgetObject();
int FEPLAYERhighDetail();
void FEPLAYERopen(const TeamInfo *team, const PlayerInfo *player);
void FEPLAYERclose();
void FEPLAYERsetView(int view);
void FEPLAYERsetLook(const TeamInfo *team, const PlayerInfo *player);
void FEPLAYERupdate();
void FEPLAYERdraw();
const FEPlayerViewer *FEPLAYERstate();
// Loads the kit files again: with both, the two teams of the match set-up
// (entries 61 to 64, every person's kit rebuilt; the match start calls it),
// else the viewer's team (61 and 62). The new files are bound before the
// old ones are freed; a file that cannot be read keeps the old one.
void FEPLAYERloadTeamTextures(int both);
// 1 between open and close; the view last set; the player id of the look.
int FEPLAYERisOpen();
int FEPLAYERview();
int FEPLAYERlookPlayer();
// The figure's pixel viewport on screen: the layout's box of the screen
// (SC07, or SC90 for every other) mapped through the display's scale and
// y origin.
void FEPLAYERviewport(const char *screen, float out[4]);

// Tests: the clock (null: the library timer); render 0 keeps the renderer
// and its files out (the viewer's own logic only).
void FEPLAYERsetClockForTest(uint32_t (*ticks)());
void FEPLAYERsetRenderForTest(int render);
