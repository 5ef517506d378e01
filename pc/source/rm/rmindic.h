// The player markers' rules: which indicator image each marker kind shows,
// the set-piece button icons by controller configuration, and where the
// border arrows of off-screen players sit (the point pulled onto a rectangle
// inset 26 pixels from the screen's edges, turned towards the player, also
// when he is behind the camera). Button icons are 25-pixel squares at any
// distance.
#pragma once
#include <cstdint>

enum {
  MARKER_KINDS = 21,
  MARKER_ICON_SIZE = 25,
  MARKER_ARROW_SIZE = 26,
  MARKER_BORDER = 26,
};

// The indicator texture slot name of a marker kind ("" for kind 0 and kinds
// out of range); kind 18 by its power value: "ftem" below 1/9, else
// "ftp1".."ftp8".
const char *Indicator_slotName(int kind, float value);
// The drawing pass of a kind: 0 ground markers right after the players, 1
// icons and arrows after the depth-sorted objects, -1 none.
int Indicator_pass(int kind);

// A set-piece button marker: the kind and colour id for button i of a
// controller configuration (keyboard layouts by language); false (no icon)
// when i is outside 0..2.
bool Indicator_buttonKind(int configuration, int i, int languageLow, int *kind, int *colour);

struct ScreenPoint {
  float x, y;
};
// Moves whichever of p and q lies on the outside of the line (point, inward
// normal) onto it; nothing when both are on the same side.
void Indicator_clipToBorder(ScreenPoint &p, ScreenPoint &q, ScreenPoint linePoint, ScreenPoint normal);

// A border arrow for a view-space point (x right, y up, z forward) under a
// projection of focal length f onto a width x height screen: its centre on
// the inset rectangle and its angle (radians, atan2 of the screen offset).
// A point behind the camera has its x and y negated first, so the arrow
// still turns towards the player.
struct BorderArrow {
  ScreenPoint at;
  float angle;
};
BorderArrow Indicator_borderArrow(float x, float y, float z, float f, int width, int height);
// The four corners of an arrow (turned square) or an icon (upright square)
// around a screen point.
void Indicator_squareCorners(ScreenPoint centre, float size, float angle, ScreenPoint out[4]);
// Border arrows are not drawn during a penalty shoot-out.
bool Indicator_arrowsShown(int periodKind);

// The marker module: the spot model (entry 20), the marker slots of
// "indic.fsh"/"indic.tpl" (21, 22); on an 8-bit display the seven marker
// colours go into the game palette and each gets a remap table sending every
// index to that colour (the transparent index kept), built with the
// textures. Open, prepare and close are declared with the render modules.
void Indicators_prepareTextures();
// A marker of a kind at a ground point: ground spots drawn now with the
// depth test off, button icons 25 pixels square above the player's head,
// border arrows at the screen's edge (none in a shoot-out).
void Indicator_draw(float x, float z, int kind, int colourId, float value);
// A world point's screen position; false behind the camera.
bool Indicator_projectPoint(const float p[3], ScreenPoint *out);
void Indicator_drawIcon(int slot, const float position[3], float size, uint32_t colour);
void Indicator_drawArrow(int slot, ScreenPoint at, float size, uint32_t colour, float angle);
// What the marker draws did (tests).
struct MarkerCounts {
  int spots = 0, icons = 0, arrows = 0;
  int lastSpotSlot = -1;
  float lastSize = 0;
  BorderArrow lastArrow{};
};
const MarkerCounts &Indicator_counts();
void Indicator_resetCounts();
int Indicator_spotObject();
