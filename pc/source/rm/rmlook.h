// Three small decisions of the match renderer: the referee's stock look
// (one of ten rows chosen by the match's strictness), the kit banks the
// teams, goalkeepers and referee are drawn with (named from the match day's
// kit choice), and, every frame, the level of detail of each of the 23
// people by their size on the screen, with hysteresis between levels and
// per-level quotas set by the player detail level.
#pragma once
#include <cstdint>

#include "pc/source/data/kqdbrec.h"

enum { LOD_LEVELS = 5, LOD_PEOPLE = 23, REFEREE_ROWS = 10 };

// Row r of the referee look table (tests and the face sheet).
struct RefereeLookRow {
  uint8_t from, to;                                 // strictness range, both ends included
  uint8_t skin, hairStyle, hairPalette, hairColour; // the look word's four upper nibbles
  uint8_t head, features, lower;                    // face library images
  uint8_t kit;
};
const RefereeLookRow &RenderLook_row(int r);
// The row the last choice took, -1 when none fitted.
int RenderLook_chosenRow();
// The choice for a given strictness (RenderLook_chooseReferee passes the
// match settings' value).
void RenderLook_chooseRefereeFor(int strictness);

// The kit banks a match is drawn with: both teams' kit numbers (their
// indexes in the team table) and the file names of the five banks.
struct KitChoice {
  int32_t homeKit, awayKit;
  char home[12], away[12], homeKeeper[12], awayKeeper[12];
  char referee[12];
};
void RenderPlayers_nameKits(KitChoice *out);

// The team's index in the front end's team table: the screen globals'.
#include "pc/source/fe/fescglob.h"

// Whether two 4-bit kit colour codes clash (6 stands for 0 and 2 together,
// 7 for 0 and 3).
bool Kit_coloursClash(int a, int b);

struct LodState {
  int32_t levels;
  int32_t band[LOD_LEVELS][2];
  int32_t count[LOD_LEVELS];
  int32_t quota[LOD_LEVELS];
  int32_t previous[LOD_PEOPLE];
  int32_t value[LOD_PEOPLE];   // this frame's level value (0: not on screen)
  int32_t level[LOD_PEOPLE];   // this frame's level, -1 none
  float factor[4];
};
void Lod_init();
// Sets up for a given player detail level 0..4 (Lod_init passes the render
// settings').
void Lod_initFor(int detailLevel);
void Lod_setValue(int person, float size, int factorMask);
void Lod_assignLevels(int count, bool quotas);
const LodState &Lod_state();
