// The match render state: one block the match renderer draws from. Once per
// displayed frame, after the game ticks and before the draw, the update
// copies what the draw needs out of the match (or the replay frame shown):
// the camera, the light direction, the 23 person records (11 a side and the
// referee), the ball and the clock. The set-up at the start of a match fills
// the fixed parts: looks, shadow lights, the pitch sizes. The renderer never
// reads the simulation while it draws.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/source/rm/rmrecords.h"

struct RenderArrow {
  int32_t visible;
  float yaw, pitch;  // radians
  float origin[3];
  float length;
  float segment[6];
};

// The set-play arrow's aim as the match keeps it: angles in 1024 units a
// turn, the power in 16.16.
struct SetPlayArrowAim {
  int32_t active;
  int32_t direction, spread, elevation;
  int32_t power;
};
// The arrow block from an aim: yaw and pitch in radians, the origin the
// ball, the length the power, six equal segment angles.
void Render_arrowFromAim(const SetPlayArrowAim &aim, const float ball[3], RenderArrow *out);
// Stand-in until the match core keeps the set-play arrow: where the frame
// update reads the aim (none: the arrow is never shown).
using SetPlayArrowSource = bool (*)(SetPlayArrowAim *aim);
void Render_setArrowSource(SetPlayArrowSource source);

struct RenderPitchSizes {
  float width, length;
  float penaltyAreaWidth, penaltyAreaDepth;
  float goalAreaWidth, goalAreaDepth;
  float centreCircleRadius;
  float cornerArcRadius, cornerArcRadius2;  // 48 each
  float penaltySpot[2][3];
};

struct RenderTrophyPose {
  int32_t posed;   // 0 at the start of each update
  int32_t holder;  // the person holding the trophy
  float matrix[16];
  float place[6];
};

struct MatchRenderState {
  int32_t floodlit;        // a night match; never in training
  int32_t weather;         // 0 clear, 1 hot, 2 rain, 3 snow
  int32_t paletteVariant;  // always 1
  int32_t recordCount;     // 23 in a match
  int32_t onPitch[3];      // side 0, side 1, officials
  float camera[3];
  float cameraYaw, cameraPitch, cameraFov;  // radians; the fov is the half angle
  int32_t shadowCount;     // shadows per player: 4 floodlit, else 1
  float lightDir[3];       // angles given to the 25 light slots
  PlayerRenderRecord records[RENDER_RECORDS];
  float ball[3];           // the ball's centre: y + 8
  float ballRotation[2];   // x and y angles
  int32_t adBoards;
  float pitchCorner[3];    // (W/2, 0, L/2)
  int32_t clockSeconds, clockAdded;
  int32_t live;            // play is live; the session may overwrite it till the next update
  float goalPoint[2][3];   // (0, 0, -L/2) and (0, 0, L/2)
  int32_t menuMode;        // 1 an in-match menu is open over the scene
  RenderArrow arrow;
  RenderPitchSizes pitch;
  RenderTrophyPose trophy;
  int32_t targetFlag;      // a target marker is shown
  int32_t target[3];
};

MatchRenderState *Render_state();

// Called once by the session after the teams exist.
void Render_setupMatch();
// Once per displayed frame, before the draw.
void Render_updateFromMatch();
// (Re)fills one record from its side and index.
void Render_initRecord(PlayerRenderRecord *record);
// 0: stores the live flag, returns the previous one; 1: players visible
// (0 hides every record at the next update), returns 0; others nothing.
int Render_setOption(int which, int value);
// 0 the live flag, 1 the players-visible option.
int Render_getOption(int which);
// 0 or 1; a new menu backdrop view is picked.
void Render_setMenuMode(int mode);
void Render_endMatch();
// The session's note of a restarted match (nothing reads it).
void Render_setRestarted(int flag);
// The trophy's files in the resource list and its six placement values.
void Render_setTrophyResources();
// The whole block out or back (a restore keeps each record's pointers).
size_t Render_getStateSize();
void Render_saveState(void *buffer);
void Render_restoreState(const void *buffer);

// The next pose build rebuilds the face bones.
void RenderPlayers_requestPoseReset();
int RenderPlayers_poseResetRequested();
void RenderPlayers_setPoseReset(int flag);
// The four light positions of the players' shadows (one, the sun, by day).
const float (*RenderPlayers_shadowLights())[3];

// The referee's fixed display name.
extern const char kRefereeName[];
