// The team information screen's map: four tiles "MA00" (top left), "MA01"
// (top right), "MA02" (bottom left) and "MA03" (bottom right) make a map
// larger than its window, the clip object "CE90"; the anchor "HEAD" is
// where the map's top left corner rests at first. Each of the 55 country
// boxes "mp00".."mp54" marks a country. When a team is chosen its country
// box is shown and the map glides at 200 pixels a second until the box is
// centred in the window, clamped so that the window never leaves the map.
// All lengths are screen pixels. Main thread only.
#pragma once
#include <cstdint>

enum { MAP_COUNTRIES = 55, MAP_TILES = 4 };

struct MapData {
  float boxes[MAP_COUNTRIES][4]; // x, y, width, height of each country box
  float originX, originY;        // the anchor "HEAD"
  float windowWidth, windowHeight;
  float mapWidth, mapHeight;     // twice the size of tile "MA00"
  float posX, posY;              // the map's offset; MAP_UNPLACED before the first reset
  float drawnX, drawnY;
  float targetX, targetY;
  float speedX, speedY;          // pixels per second, 0 at rest
  uint32_t country;              // the "mp" object shown, 0 none
  float delay;                   // seconds before the map moves
};

constexpr float MAP_UNPLACED = 4294967296.0f;
constexpr float MAP_SPEED = 200.0f;
constexpr float MAP_MAX_FRAME = 0.2f;
constexpr float MAP_DELAY = 0.5f;

// The geometry from the layout objects; the objects become placed by this
// module alone.
void fesc90_initMap(MapData *map);
void fesc90_resetMap(MapData *map);
// The country number of a team: its flag number, or for clubs their
// country (51..54).
int fesc90_countryOf(int teamId);
void fesc90_showCountry(MapData *map, int teamId, int immediate);
// Chooses country box n (0..54) and starts the map moving to it.
void fesc90_showCountryNumber(MapData *map, int country, int immediate);
// One frame of movement on the library timer's clock.
void fesc90_stepMap(MapData *map);
// One frame of movement of t seconds (capped at 0.2 s).
void fesc90_moveMap(MapData *map, float seconds);
void fesc90_showMap(MapData *map, int opacity);
void fesc90_placeCountry(MapData *map);
