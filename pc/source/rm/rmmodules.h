// The entry points of the match render modules the render manager opens,
// draws and closes in its fixed order, and the render records' look source.
#pragma once
#include <cstdint>

#include "pc/source/data/kqdbrec.h"

// Referee look and player levels of detail.
void RenderLook_chooseReferee();
const PlayerInfo *RenderLook_getReferee();
int RenderLook_getRefereeKit();

// Players and their markers.
void RenderPlayers_load();
void RenderPlayers_open();
void RenderPlayers_close();
void RenderPlayers_draw();
void RenderPlayers_drawIndicators(int pass);
void RenderPlayers_buildShadeTable();
void RenderPlayers_resetDetailSteps();
void Indicators_open();
void Indicators_close();
void Indicators_setRemap(int colour);

// Ball, trophy and the misc page.
void Ball_setResources();
void Ball_open();
void Ball_close();
void Ball_drawShadow();
// Returns the last light-slot selection.
int Ball_draw();
void Trophy_setResources();
void Trophy_open();
void Trophy_close();
void Trophy_draw();
void Misc_setResources();
void Misc_open();
void Misc_close();

// Screen fade.
void Fade_open();
void Fade_close();
void Fade_draw();

// Stadium, ad boards, goals, corner flags, bottles, set-play arrow.
void Stadium_load();
void Stadium_draw();
void AdBoards_load();
void AdBoards_open();
void AdBoards_close();
void AdBoards_draw();
void Goals_buildNetPalette();
void Goals_open();
void Goals_close();
// Returns the driver's answer to the last state change.
int Goals_draw();
void CornerFlags_open();
void CornerFlags_close();
void CornerFlags_draw();
void Bottles_open();
void Bottles_close();
void Bottles_draw();
void Arrow_open();
void Arrow_close();
void Arrow_draw();

// Pitch, lines, sky, weather and the environment.
void Pitch_draw();
void PitchRender_updateTextures();
void PitchLines_open();
void PitchLines_close();
void PitchLines_draw();
void Sky_prepareTextures();
void Sky_draw();
// The background colour (ARGB).
uint32_t Sky_getColour();
void Drops_draw();
void Env_open();
void Env_close(int keep);
void Env_update();
void Env_reset();
// The stadium's calls from the environment.
void Stadium_open(int colourSetA, int colourSetB);
void Stadium_close();
void Stadium_setColourSets(int colourSetA, int colourSetB);
void Stadium_setDayNightLevel(float level);
int Stadium_isDetailed();
