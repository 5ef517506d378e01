// Render parameters: the look of a match under each weather and time of
// day (ambient and diffuse colours, fog, shadows, colour grading, sky) read
// from the text file "rparms.txt" into twelve blocks (weather x 3 + time);
// the block of the match's weather and time is copied into the active
// block the render modules read.
#pragma once
#include <cstddef>
#include <cstdint>

struct FogParams {
  uint32_t mode, density, argb;
};

// 64 values in block order; the fog triples are FogParams records.
struct RenderParams {
  uint32_t value[64];
};

enum {
  RP_PLAYER_FOG = 6, RP_PLAYER_SHADOW = 9, RP_BALL_AMBIENT = 11, RP_BALL_FOG = 15, RP_BALL_SHADOW = 18,
  RP_PITCH_HSV = 19, RP_PITCH_FOG = 26, RP_PITCH_LINES = 29, RP_STADIUM_HSV = 31, RP_STADIUM_FOG = 38,
  RP_STADIUM_LIGHTS = 41, RP_NET_AMBIENT = 42, RP_NET_FOG = 46, RP_NET_ARGB = 49, RP_FLAG_AMBIENT = 51,
  RP_FLAG_FOG = 55, RP_FLAG_SHADOW = 58, RP_SKY_TOP = 59, RP_SKY_BOTTOM = 60, RP_SKY_GROUND = 61,
  RP_SKY_MIDDLE = 62, RP_SKY_MIDDLE_POSITION = 63,
};
enum { RP_WEATHERS = 4, RP_TIMES = 3, RP_BLOCKS = RP_WEATHERS * RP_TIMES };

// The resource list entry of "rparms.txt".
enum { RP_RESOURCE = 75 };

// Parses a text into the twelve stored blocks (cleared first); returns the
// number of records stored. name is used in messages.
int RParams_parse(const char *text, size_t size, const char *name);
// Parses the loaded resource (fatal, naming the file, when it is missing),
// then selects the block of the match's weather and time.
void RParams_load();
// The active block becomes the stored block of a weather (0..3) and time
// (0 day, 2 night) index; out-of-range indexes are limited.
void RParams_selectBlock(int weather, int time);
// Copies the stored block of the current weather and time into the active one.
void RParams_select();
void RParams_close();
const RenderParams &RParams_active();
const RenderParams &RParams_stored(int weather, int time);
// The fog record at a place of the active block (RP_*_FOG).
FogParams RParams_fog(int place);

// Fog off (null) or on with a record's mode, density and colour.
void Fog_apply(const FogParams *fog);
