// The pitch markings: built as geometry from the match's pitch sizes and
// drawn every frame over the pitch with depth testing off. Near segments are
// true 3D quads of the line's width; far segments are screen-space ribbons
// whose width follows distance, camera height and the segment's direction
// on screen, so that distant lines neither vanish nor flicker. The colour
// fades from a near to a far colour with depth. The penalty spots are small
// textured quads.
#pragma once
#include <cstdint>

enum {
  LINES_CURVED = 71,   // points of the arcs: centre circle, penalty arcs, corners
  LINES_STRAIGHT = 26, // points of the straight strips
  LINES_POINTS = 3 * LINES_CURVED + LINES_STRAIGHT,
  LINES_CURVED_STRIPS = 7,
  LINES_STRAIGHT_STRIPS = 6,
};

struct PitchLinesState {
  float width;        // line width (event 123)
  float repeat;       // texture repeat length
  float nearFactor;   // x 100: segments nearer are 3D quads
  int32_t quads;      // the quad switch
  float half;         // half-brightness factor
  float degenerate;   // degenerate-quad limit
  int32_t dirty;      // colours to refresh
  float curved[LINES_CURVED][3][3]; // on the line, outer edge, inner edge
  float straight[LINES_STRAIGHT][3];
  float outer[LINES_STRAIGHT][3], inner[LINES_STRAIGHT][3];
  float curvedLength[LINES_CURVED], straightLength[LINES_STRAIGHT];
  float spots[2][3];
  uint32_t nearColour, farColour;
  int32_t lineSlot, dotSlot;
};

void PitchLines_open();
void PitchLines_close();
void PitchLines_draw();
void PitchLines_onWidthEvent(int event, const void *payload);
// The parameters of the open (width 15, repeat 40, near factor 10, quads
// on, colours to refresh).
void PitchLines_setDefaults();
// The points from the render state's pitch sizes, and the segment lengths.
void PitchLines_build();
void PitchLines_measure();
const PitchLinesState &PitchLines_state();

// A far ribbon's full width in pixels at view depth z for a segment at
// angle (radians) on screen.
float PitchLines_widthAt(float lineWidth, float cameraHeight, float z, float angle, float screenWidth);
// Moves view point a to the near plane along a..b; returns the fraction of
// the segment cut off (0 when a is not behind it).
float PitchLines_clipNear(float a[3], const float b[3], float nearZ);
// The colours of the two ends of a segment by their view depths.
void PitchLines_depthColours(uint32_t *nearOut, uint32_t *farOut, float z0, float z1);
// The hooks the draw sends its quads through (tests record them); null
// restores the clipped quad draw.
struct PloxenVertex;
using PitchLinesQuadFn = void (*)(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c, PloxenVertex *d);
void PitchLines_setQuadHook(PitchLinesQuadFn fn);
