// The match ball: a low- and a high-detail model textured from the ball
// shapes (the snow ball's when the match starts in snow), chosen by its
// height on screen, lit from the pitch, queued with the other depth-sorted
// objects; its ground shadow; and, with the software driver, the ball drawn
// among the faces of the player holding it.
#pragma once
#include <cstdint>

// Match resource list entries of the ball.
enum { BALL_LOW_MODEL = 8, BALL_HIGH_MODEL = 9, BALL_SHAPES = 10, BALL_LAYOUT = 11 };

struct BallState {
  int lowSlot, highSlot;  // object slots
  int attached;           // drawn inside a player this frame
  int shadowSlot;         // texture slot "bshd"
};

// The ball of the frame being drawn, as the render state holds it: position
// (x, y + 8, z, pitch units) and the x and y rotation angles (radians).
struct BallFrame {
  float pos[3];
  float rotX, rotY;
};
BallFrame Ball_frame();
// Puts a ball position and its orientation word into the render state: 2^18
// steps a turn in bits 12 and up for the x angle, 1024 in bits 0-9 for y.
void Ball_takeFrame(const int32_t ball[3], uint32_t orientation);

void Ball_setResources();
void Ball_open();
void Ball_close();
void Ball_drawShadow();
// A textured ground quad of a slot at four ground points (x, y, z each),
// one texel inside the slot's edges.
void Ball_drawGroundQuad(int slot, const float points[4][3]);
// A shadow image of the slot lying flat on the ground, centred at (x, z),
// 2 x half units square: through the players' shade table on the 8-bit
// display (left set for the caller), blended without the depth test on the
// others.
void Ball_drawGroundShadow(int slot, float x, float z, float half);
// Places and queues the ball; returns the last light-slot selection.
int Ball_draw();
void Ball_attach();
const BallState &Ball_state();
