// The venue's stadium: its model chosen by the stadium number of the match
// conditions, the floodlight towers of floodlit matches, the crowd drawn as
// three animated texture materials recoloured in the two teams' supporter
// colours, and the stadium's vertex colours following the time of day
// through the day/night tables.
#pragma once
#include <cstdint>

struct Shape;
struct ShapeBank;

enum {
  STADIUM_CROWD_BANK = 39,
  STADIUM_CROWD_LAYOUT = 40,
  STADIUM_CROWD_PALETTES = 41,
  STADIUM_MODEL = 45,
  STADIUM_BANK = 46,
  STADIUM_LAYOUT = 47,
  STADIUM_LIGHTS_MODEL = 48,
  STADIUM_LIGHTS_BANK = 49,
  STADIUM_LIGHTS_LAYOUT = 50,
  STADIUM_FOLDER = 4,
  STADIUM_COUNT = 17,
  STADIUM_CROWD_STEPS = 14,
};
// The vertex-colour sets of svc0.fsh: day, dusk, night, and 3 more when wet.
enum { STADIUM_SET_DAY = 0, STADIUM_SET_DUSK = 1, STADIUM_SET_NIGHT = 2, STADIUM_SET_WET = 3 };

struct StadiumState {
  int slot;
  int detailed;
  int lightsSlot;
  int lights;
  int crowdStep;    // the animation cursor 0..13
  int crowdToggle;  // the crowd steps every second draw
  uint32_t flags;   // bit 1: drawn without fog
  int dayNight;     // the day/night tables are set up
};

// Stadium numbers 0..19: detailed models allowed, floodlight model present.
int Stadium_detailAllowed(int number);
int Stadium_hasFloodlights(int number);
// The crowd animation's frame at a cursor step (0..7 and back).
int Crowd_frameAt(int step);
// The crowd palette name of a team index ("cp%.2d", 99 above 50).
void Crowd_paletteName(int teamIndex, char out[8]);

// Reads colour sets a and b (svc%d) of a colour-set bank of size bytes: 1
// with each one's 16 colours (64 bytes) at least, else 0 reported naming
// the file (a damaged bank, a missing set, one not 32-bit or too short).
int Stadium_readColourSets(const void *data, int32_t size, int a, int b, const Shape **first, const Shape **second,
                           const char *file);

void Stadium_open(int setA, int setB);
void Stadium_close();
void Stadium_setDayNightLevel(float level);
void Stadium_setColourSets(int setA, int setB);
int Stadium_getObject();
int Stadium_isDetailed();
float Stadium_getPitchLight(int x, int z);
void Stadium_openLights(int number);
void Stadium_drawLights();
void Stadium_closeLights();
uint32_t Stadium_toggleFog();
const StadiumState &Stadium_state();

void Crowd_setFrame(int material, const char *frame);
Shape *Crowd_findShape(const ShapeBank *bank, const char *name);
// Copies 16 colours of the named palette shape of bank into palette, the
// first cleared to 0 (transparent) when asked; 0 when the name is missing.
int Crowd_loadPalette(Shape *palette, const ShapeBank *bank, const char *name, int clearFirst);
// Copies 16 colours of a palette shape (0..2) into the named frame's colour table.
int Crowd_recolour(ShapeBank *bank, const char *frame, int palette);
