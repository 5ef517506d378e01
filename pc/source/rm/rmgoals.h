// The two goals: each frame in three parts with their shadows, the net and
// the shadow box under it. The net is a cloth: a mass-spring simulation
// moves the net model's first 157 vertices when the ball hits the net and
// lets it settle; both goals show the one net, mirrored. During replays the
// net's shape comes from the replay frame, where the cloth's state is kept
// in 3 bytes a vertex.
#pragma once
#include <cstdint>

#include "pc/source/t3d/t3dtypes.h"

enum {
  GOALS_FLAG_MODEL = 12,
  GOALS_NET_MODEL = 13,
  GOALS_NETCUBE_MODEL = 14,
  GOALS_NETSHADOW_SHAPES = 15,
  GOALS_NETSHADOW_LAYOUT = 16,
  GOALS_FRAME_MODEL = 17, // 17, 18, 19: the front frame, the left and the right back frames
};

enum {
  CLOTH_ROWS = 21,
  CLOTH_COLUMNS = 9,
  CLOTH_VERTICES = 157,
  CLOTH_BLOCK = CLOTH_ROWS * CLOTH_COLUMNS, // 189
  CLOTH_MAX_LINKS = 8,
  CLOTH_PUSHED = 6,
  CLOTH_REPLAY_BYTES = CLOTH_BLOCK * 3,
  CLOTH_MAX_STEPS = 11,
  CLOTH_HIT_TICKS = 300,
};
// The back frames stand this far out and behind the goal line.
inline constexpr float GOAL_BACK_X = 259.0f, GOAL_BACK_Z = 218.0f;
inline constexpr float CLOTH_BYTE_STEP = 2.38f;

struct ClothVertex {
  int32_t pin;   // 1 fixed, 2 pulled back to its start point, else free
  int32_t flags; // bit 0: skip the next velocity step
  float mass;
  int32_t unused[3];
  float velocity[3];
  float force[3];
  int32_t unused2;
};
static_assert(sizeof(ClothVertex) == 52);

struct ClothLinks {
  int32_t spare;
  int32_t count;
  int32_t neighbour[CLOTH_MAX_LINKS];
  float rest[CLOTH_MAX_LINKS];
};
static_assert(sizeof(ClothLinks) == 72);

struct NetCloth {
  float box[6]; // x min, y min, z min, x max, y max, z max
  int32_t rows, columns;
  T3D_Vertex *positions;   // the net object's vertices
  T3D_Vertex *startPoints; // a copy taken at open
  ClothVertex *vertices;
  ClothLinks *links;
  uint8_t *replay;
  int32_t vertexCount;     // the cloth's own (157) vertices
  float k, a, mass, pullBack;
  float gravity[3];
};

// The grid's index of cell (i, j), -1 where the row has no such column.
int Cloth_index(int row, int column);
void Cloth_setup(NetCloth *cloth, float x, float k, float a, int sideRows, int sideColumns);
void Cloth_step(float frameTime);
void Cloth_reset();
void Cloth_updateBounds();
// The ball at a point relative to the net with a velocity: the nearest free
// vertices take the velocity; returns how many (out: their mean force).
int Cloth_push(const float ball[3], float unused, const float velocity[3], float out[3]);
void Cloth_copyState(void *destination);
void Cloth_clearFlags();
NetCloth *Cloth_get();

// Handlers of the ball in the net (event 60) and the settle (event 113).
void Goals_onBallInNet(int code, const void *payload);
void Goals_onSettle(int code, const void *payload);
// The frame's cloth work: the settle at open, the replay's bytes, or as many
// steps as clock ticks passed (at most 11) while the hit's time lasts.
// Returns the steps run.
int Goals_animate(int frameTicks);
int Goals_netSlot(int goal);
int Goals_frameSlot(int goal, int part);
