// The goals, nets and the net cloth; see the header.
#include "pc/source/rm/rmgoals.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "mosk/pc/ploxen.h"
#include "pc/source/match/event.h"
#include "pc/source/match/goal.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/rm/rmfile.h"
#include "pc/source/rm/rmmisc.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/rm/rmplayers.h"
#include "pc/source/rm/rmshadow.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dlight.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dxform.h"
#include "pc/source/t3d/tm.h"

namespace {

// Loads the two goals, runs the net as a mass-spring cloth and draws frames, nets and shadows.
// Goals_open points the cloth's positions at the first net object's own vertices, so Cloth_step
// moves the drawn mesh directly. A ball event pushes the nearest vertices and sets a deadline;
// Goals_draw calls Goals_animate, which steps the cloth until that deadline passes. Each step also
// packs the net's shape into bytes, and Goals_animate unpacks such bytes while a replay shows. The
// shared state is gs, whose objects and cloth memory Goals_close releases.
constexpr float kPi = 3.14159265358979f;
constexpr float kNetRadius = 380.0f;
constexpr int kSettleSteps = 480, kEventSettleSteps = 120;

// The first index is the goal, matching goalPoint[0] and goalPoint[1]. A slot of 0 means no
// object: box and frameShadow stay 0 when the detail settings turn those shadows off.
struct GoalsState {
  int net[2] = {};
  int box[2] = {};
  int frame[2][3] = {};
  int frameShadow[2][3] = {};
  NetCloth cloth{};
  int32_t deadline = 0;
  int settlePending = 0;
  uint8_t netTable[256] = {};
};
GoalsState gs;

// Vector operations of the cloth.
void vsub(const float a[3], const float b[3], float out[3])
{
  for (int k = 0; k < 3; k++)
    out[k] = a[k] - b[k];
}
float vdist2(const float a[3], const float b[3])
{
  float d[3];
  vsub(a, b, d);
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// NaN fails the comparison with itself and gives 0. The clamp comes before the cast, which is
// undefined for a float out of int's range; -130.7 gives -128.
int clampByte(float v)
{
  if (!(v == v))
    return 0;
  const float t = std::trunc(v);
  return t < -128 ? -128 : t > 127 ? 127 : int(t);
}

bool fixedPin(const ClothVertex &v) { return v.pin == 1; }

int loadModel(int entry)
{
  size_t size = 0;
  const uint8_t *image = RenderFile_model(entry, &size);
  return T3D_loadObject(image, size, nullptr, RenderFile_name(entry));
}

void bindMisc(bool apply)
{
  const ShapeBank *bank = Misc_getBank();
  if (!bank)
    return;
  TM_attachBank(bank);
  if (apply)
    TM_applyBank(bank);
}

// A flat, untextured copy of a frame part in the shadow colour.
int shadowOf(int entry)
{
  const int slot = loadModel(entry);
  T3D_selectObject(slot);
  T3D_Object *o = T3D_getObject();
  T3D_setObjectLit(0);
  T3D_setObjectBlend(4);
  T3D_setElementFlags(nullptr, 0x80000004u);
  if (o && o->materialCount > 0) {
    o->materials[0].flags &= ~uint32_t(T3D_MAT_TEXTURED);
    o->materials[0].texture = 0;
  }
  T3D_computeFlatColours(Render_detail().shadowColour);
  return slot;
}

void destroy(int &slot)
{
  if (slot)
    T3D_destroyObject(slot);
  slot = 0;
}

// positions is not deleted, because it points into the net object's vertices. Clearing the struct
// nulls the pointers, so later events find no vertices and return, and a second call frees
// nothing.
void freeCloth()
{
  NetCloth &c = gs.cloth;
  delete[] c.links;
  delete[] c.vertices;
  delete[] c.startPoints;
  delete[] c.replay;
  c = NetCloth{};
}

// Draws the current object at a place, queued on the software path.
void drawAt(float x, float y, float z, float rotY, const float *matrix)
{
  T3D_setObjectPosition(x, y, z);
  T3D_setObjectRotation(0, rotY, 0);
  const float centre[3] = {x, y + 76, z};
  int clip = -1;
  if (!(T3D_sphereTest(kNetRadius, centre, nullptr, &clip) > 1.0f))
    return;
  T3D_setElementsState(clip);
  // The queue call takes a depth but no matrix, so shadows, which need one, are drawn at once.
  if (T3D_isSoftware() && !matrix) {
    float projected[3];
    T3D_projectPoint(centre, projected);
    T3D_queueObject(projected[2]);
  } else {
    T3D_drawObject(matrix);
  }
}

int secondLight() { return Render_state()->shadowCount > 1 ? 1 : 0; }

} // namespace

// Rows 0 to 3 and 17 to 20 hold 5 vertices and rows 4 to 16 hold 9, packed without gaps: 20 + 117
// + 20 = 157. So (10, 3) is 20 + 9 * 6 + 3 = 77 and the last, (20, 4), is 137 + 15 + 4 = 156.
int Cloth_index(int i, int j)
{
  if (i < 0 || i >= CLOTH_ROWS || j < 0)
    return -1;
  if (i < 4)
    return j < 5 ? j + 5 * i : -1;
  if (i < 17)
    return j < 9 ? 20 + 9 * (i - 4) + j : -1;
  return j < 5 ? 137 + 5 * (i - 17) + j : -1;
}

NetCloth *Cloth_get() { return &gs.cloth; }

// Rows, columns, positions and the arrays must be set first. The struct passed has to be the
// module's own cloth, because the reset and bounds calls at the end work on gs.cloth.
void Cloth_setup(NetCloth *c, float x, float k, float a, int s, int w)
{
  c->k = k;
  c->mass = x / 10.0f;
  c->a = a;
  c->pullBack = 25.0f;
  c->gravity[0] = 0;
  c->gravity[1] = -25.0f * a;
  c->gravity[2] = 0;
  std::memset(c->vertices, 0, sizeof(ClothVertex) * CLOTH_BLOCK);
  std::memset(c->links, 0, sizeof(ClothLinks) * CLOTH_BLOCK);
  int count = 0;
  for (int i = 0; i < c->rows; i++)
    for (int j = 0; j < c->columns; j++) {
      const int v = Cloth_index(i, j);
      if (v < 0)
        continue;
      count++;
      ClothLinks &l = c->links[v];
      const int around[4][2] = {{i, j + 1}, {i, j - 1}, {i + 1, j}, {i - 1, j}};
      for (const auto &n : around) {
        const int u = Cloth_index(n[0], n[1]);
        if (u >= 0 && l.count < CLOTH_MAX_LINKS) {
          l.neighbour[l.count] = u;
          l.rest[l.count] = 20.0f;
          l.count++;
        }
      }
    }
  c->vertexCount = count;
  // The seams: the back's edge vertices merge into the side panels' edges.
  auto merge = [&](int gone, int kept) {
    if (gone < 0 || kept < 0 || gone == kept)
      return;
    // The dropped vertex keeps its index and still counts in vertexCount, but has no springs. Its
    // former neighbours now pull towards the kept vertex, which gains no link back to them.
    c->links[gone].count = 0;
    for (int v = 0; v < CLOTH_BLOCK; v++)
      for (int n = 0; n < c->links[v].count; n++)
        if (c->links[v].neighbour[n] == gone)
          c->links[v].neighbour[n] = kept;
  };
  // With s 4 and w 5, column 5 merges (4, 5) into (3, 4), index 25 into 19, and column 8 merges 28
  // into 4. On the other side the pairs run from 133 into 141 to 136 into 156.
  for (int col = w; col < c->columns; col++) {
    merge(Cloth_index(s, col), Cloth_index(s + w - col - 1, w - 1));
    merge(Cloth_index(c->rows - s - 1, col), Cloth_index(c->rows + col - s - w, w - 1));
  }
  Cloth_reset();
  Cloth_updateBounds();
}

void Cloth_reset()
{
  NetCloth &c = gs.cloth;
  if (!c.vertices)
    return;
  std::memset(c.vertices, 0, sizeof(ClothVertex) * CLOTH_BLOCK);
  for (int v = 0; v < c.vertexCount; v++) {
    c.vertices[v].mass = c.mass;
    // The net model itself says which vertices are fixed or pulled back, in each vertex's spare
    // field. Positions are not moved back by a reset.
    c.vertices[v].pin = c.positions[v].spare;
  }
}

void Cloth_updateBounds()
{
  NetCloth &c = gs.cloth;
  if (!c.positions || c.vertexCount <= 0)
    return;
  for (int k = 0; k < 3; k++) {
    c.box[k] = c.positions[0].p1[k];
    c.box[3 + k] = c.positions[0].p1[k];
  }
  for (int v = 1; v < c.vertexCount; v++)
    for (int k = 0; k < 3; k++) {
      c.box[k] = std::fmin(c.box[k], c.positions[v].p1[k]);
      c.box[3 + k] = std::fmax(c.box[3 + k], c.positions[v].p1[k]);
    }
  c.box[1] = 0;
}

// One fixed step; the frame time is ignored, so callers run more steps for more time. Velocities
// are worked out for the whole net before any position moves, otherwise later vertices would see
// shifted neighbours and the result would depend on their order.
void Cloth_step(float)
{
  NetCloth &c = gs.cloth;
  if (!c.vertices)
    return;
  // With a mass of 30 this is 1/300: a neighbour 20 units away adds 20 * 1.19 * 2.5 / 300, about
  // 0.2, to the velocity.
  const float inv = 1.0f / (10.0f * c.mass);
  for (int v = 0; v < c.vertexCount; v++) {
    ClothVertex &cv = c.vertices[v];
    if (fixedPin(cv))
      continue;
    const float *p = c.positions[v].p1;
    float f[3] = {0, 0, 0};
    // The springs pull along D itself (D's length times its direction), so
    // two vertices in one place pull with no force rather than 0/0.
    const ClothLinks &l = c.links[v];
    for (int n = 0; n < l.count; n++) {
      const float *q = c.positions[l.neighbour[n]].p1;
      for (int k = 0; k < 3; k++)
        f[k] += (q[k] - p[k]) * c.a * c.k;
    }
    for (int k = 0; k < 3; k++)
      f[k] += c.gravity[k];
    // The pull to the start point has strength 25, ten times a link's 2.5, so these vertices
    // return to their place after a hit.
    if (cv.pin == 2) {
      const float *s = c.startPoints[v].p1;
      for (int k = 0; k < 3; k++)
        f[k] += (s[k] - p[k]) * c.a * c.pullBack;
    }
    for (int k = 0; k < 3; k++) {
      f[k] *= inv;
      cv.force[k] = f[k];
    }
    // This skips damping and force for one step; the second loop still moves the vertex by the
    // velocity it already has.
    if (cv.flags == 1) {
      cv.flags &= ~1;
      continue;
    }
    for (int k = 0; k < 3; k++) {
      // A downward velocity is not damped, so the net falls freely but rises and swings with drag:
      // 10 upwards becomes 9.216, while -10 stays -10 until the force is added.
      if (!(k == 1 && cv.velocity[1] < 0))
        cv.velocity[k] *= 0.9216f;
      cv.velocity[k] += f[k];
    }
  }
  for (int v = 0; v < c.vertexCount; v++) {
    ClothVertex &cv = c.vertices[v];
    if (fixedPin(cv))
      continue;
    float *p = c.positions[v].p1;
    for (int k = 0; k < 3; k++)
      p[k] += cv.velocity[k];
    if (p[1] < 0) {
      p[1] = 0;
      cv.velocity[1] = 0;
    }
  }
  // The offset back to the start point is stored in units of CLOTH_BYTE_STEP, 0.42016807 being 1 /
  // 2.38. A vertex moved by 24 is stored as -10 and comes back as 23.8; offsets beyond about 300
  // units are clamped.
  for (int v = 0; v < c.vertexCount; v++)
    for (int k = 0; k < 3; k++)
      c.replay[v * 3 + k] =
          uint8_t(int8_t(clampByte((c.startPoints[v].p1[k] - c.positions[v].p1[k]) * 0.42016807f)));
}

// There is no distance limit, so the caller must know that the ball is in the net. The ball's
// velocity replaces that of the chosen vertices, and the forces reported are those left by the
// last step.
int Cloth_push(const float ball[3], float, const float velocity[3], float out[3])
{
  NetCloth &c = gs.cloth;
  out[0] = out[1] = out[2] = 0;
  if (!c.vertices)
    return 0;
  int kept[CLOTH_PUSHED];
  float dist[CLOTH_PUSHED];
  int n = 0;
  for (int v = 0; v < c.vertexCount; v++) {
    if (fixedPin(c.vertices[v]) || c.links[v].count == 0)
      continue;
    const float d = vdist2(c.positions[v].p1, ball);
    if (n < CLOTH_PUSHED) {
      kept[n] = v;
      dist[n++] = d;
      continue;
    }
    int far = 0;
    for (int i = 1; i < n; i++)
      if (dist[i] > dist[far])
        far = i;
    if (d < dist[far]) {
      kept[far] = v;
      dist[far] = d;
    }
  }
  if (!n)
    return 0;
  float sum[3] = {0, 0, 0};
  for (int i = 0; i < n; i++) {
    ClothVertex &cv = c.vertices[kept[i]];
    for (int k = 0; k < 3; k++) {
      cv.velocity[k] = velocity[k];
      sum[k] += cv.force[k];
    }
  }
  for (int k = 0; k < 3; k++)
    out[k] = sum[k] / c.mass;
  return n;
}

// Both branches write CLOTH_REPLAY_BYTES, so the destination must hold 567 bytes. Zeros stand for
// a net at its start points.
void Cloth_copyState(void *destination)
{
  if (!destination)
    return;
  if (gs.cloth.replay)
    std::memcpy(destination, gs.cloth.replay, CLOTH_REPLAY_BYTES);
  else
    std::memset(destination, 0, CLOTH_REPLAY_BYTES);
}

void Cloth_clearFlags()
{
  if (gs.cloth.vertices)
    for (int v = 0; v < CLOTH_BLOCK; v++)
      gs.cloth.vertices[v].flags = 0;
}

// The payload is seven 32-bit words: velocity, then position, as 16.16 fixed point (98304 is 1.5),
// and a last word that is not used here.
void Goals_onBallInNet(int, const void *payload)
{
  if (!payload || !gs.cloth.vertices)
    return;
  int32_t w[7];
  std::memcpy(w, payload, sizeof w);
  float vel[3] = {float(w[0]) / 65536.0f, float(w[1]) / 65536.0f, float(w[2]) / 65536.0f};
  float pos[3] = {float(w[3]) / 65536.0f, float(w[4]) / 65536.0f, float(w[5]) / 65536.0f};
  const float line = Render_state()->goalPoint[1][2];
  // The cloth uses the frame of goal 1, whose net is drawn unturned, so a ball at that end only
  // needs its z taken from the line. At the other end it is turned half round: with the line at
  // 5000, x 40 and z -5100 become x -40 and z 100.
  if (pos[2] >= 0) {
    pos[2] -= line;
  } else {
    pos[0] = -pos[0];
    pos[2] = std::fabs(pos[2] + line);
    vel[0] = -vel[0];
    vel[2] = -vel[2];
  }
  float force[3];
  Cloth_push(pos, 4.3f, vel, force);
  gs.deadline = Clock_getTotalFrameTicks() + CLOTH_HIT_TICKS;
}

void Goals_onSettle(int, const void *)
{
  for (int i = 0; i < kEventSettleSteps; i++)
    Cloth_step(0);
}

// Goals_open clears netTable, so the table has to be built after it.
void Goals_buildNetPalette()
{
  if (!Pal8_inUse())
    return;
  Pal8_buildShadeTable(1.5f, 0, gs.netTable);
  const uint8_t grey = uint8_t(Pal8_nearestIndex(0xFF808080u));
  for (uint8_t &e : gs.netTable)
    if (!e)
      e = grey;
}

void Goals_open()
{
  // This must come before gs is reset, or the old slots and cloth arrays would be lost without
  // being freed.
  Goals_close();
  gs = GoalsState{};
  gs.settlePending = 1;
  const RenderDetail &d = Render_detail();
  if (d.netShadow) {
    const std::string layout = RenderFile_layout(GOALS_NETSHADOW_LAYOUT);
    TM_parseLayout(layout.c_str(), 0, RenderFile_name(GOALS_NETSHADOW_LAYOUT));
    const ShapeBank *bank = RenderFile_bank(GOALS_NETSHADOW_SHAPES);
    gs.box[0] = loadModel(GOALS_NETCUBE_MODEL);
    T3D_selectObject(gs.box[0]);
    T3D_setObjectLit(d.netLighting);
    T3D_setObjectBlend(4);
    T3D_setElementFlags(nullptr, 0x80000004u);
    TM_attachBank(bank);
    TM_applyBank(bank);
    gs.box[1] = T3D_cloneObject();
  }
  gs.net[0] = loadModel(GOALS_NET_MODEL);
  T3D_selectObject(gs.net[0]);
  T3D_setObjectLit(d.netLighting);
  T3D_setObjectBlend(4);
  T3D_setElementFlags(nullptr, 0x80000004u);
  if (Pal8_inUse())
    T3D_setObjectPalette(gs.netTable);
  bindMisc(true);
  T3D_setObjectDepthSort(1);
  gs.net[1] = T3D_cloneObject();
  for (int part = 0; part < 3; part++) {
    gs.frame[0][part] = loadModel(GOALS_FRAME_MODEL + part);
    T3D_selectObject(gs.frame[0][part]);
    T3D_setObjectLit(d.netLighting);
    T3D_setElementFlags(nullptr, 0x80000004u);
    bindMisc(true);
    // The clone is made from the selected object, so it must precede shadowOf, which selects
    // another.
    gs.frame[1][part] = T3D_cloneObject();
    if (d.goalShadow)
      for (int g = 0; g < 2; g++)
        gs.frameShadow[g][part] = shadowOf(GOALS_FRAME_MODEL + part);
  }
  // The cloth runs on the net object's own vertices.
  T3D_Object *net = T3D_getObjectBySlot(gs.net[0]);
  NetCloth &c = gs.cloth;
  c.rows = CLOTH_ROWS;
  c.columns = CLOTH_COLUMNS;
  c.links = new ClothLinks[CLOTH_BLOCK]();
  c.vertices = new ClothVertex[CLOTH_BLOCK]();
  c.startPoints = new T3D_Vertex[CLOTH_BLOCK]();
  c.replay = new uint8_t[CLOTH_REPLAY_BYTES]();
  if (!net || net->vertexCount < CLOTH_VERTICES) {
    T3D_fatalIn("GOALS - Goal nets\n", "the net model has fewer than 157 vertices", RenderFile_name(GOALS_NET_MODEL));
  }
  c.positions = net->vertices;
  // Taken before the first step, this keeps the model's own shape, from which the pull-back
  // springs and the replay bytes are measured.
  std::memcpy(c.startPoints, net->vertices, sizeof(T3D_Vertex) * CLOTH_VERTICES);
  Cloth_setup(&c, 300.0f, 2.5f, 1.19f, 4, 5);
  // Once a session: the session empties every event code when it closes.
  Event_subscribe(EV_BALL_GOAL_ZONE, 28, Goals_onBallInNet);
  Event_subscribe(EV_SCREEN_FADE_IN, 4, Goals_onSettle);
}

void Goals_close()
{
  for (int g = 1; g >= 0; g--) {
    for (int p = 0; p < 3; p++) {
      destroy(gs.frameShadow[g][p]);
      destroy(gs.frame[1][p]);
    }
  }
  for (int p = 0; p < 3; p++)
    destroy(gs.frame[0][p]);
  destroy(gs.net[1]);
  destroy(gs.net[0]);
  destroy(gs.box[1]);
  destroy(gs.box[0]);
  freeCloth();
}

int Goals_animate(int frameTicks)
{
  NetCloth &c = gs.cloth;
  if (!c.vertices)
    return 0;
  // The first call after opening runs the whole settle at once, ahead of the replay and deadline
  // checks, so the net already hangs when first drawn.
  if (gs.settlePending) {
    for (int i = 0; i < kSettleSteps; i++)
      Cloth_step(0);
    gs.settlePending = 0;
    return kSettleSteps;
  }
  // This reverses the packing in Cloth_step. Without replay bytes the net keeps its present shape.
  if (Match_isReplayShowing()) {
    if (const uint8_t *bytes = Goal_getReplayAnimation())
      for (int v = 0; v < c.vertexCount; v++)
        for (int k = 0; k < 3; k++)
          c.positions[v].p1[k] = c.startPoints[v].p1[k] - float(int8_t(bytes[v * 3 + k])) * CLOTH_BYTE_STEP;
    return 0;
  }
  if (Clock_getTotalFrameTicks() >= gs.deadline)
    return 0;
  // A long frame drops the steps beyond 11, so the net slows down rather than making the frame
  // longer still.
  const int steps = frameTicks < 0 ? 0 : frameTicks > CLOTH_MAX_STEPS ? CLOTH_MAX_STEPS : frameTicks;
  for (int i = 0; i < steps; i++)
    Cloth_step(0);
  return steps;
}

int Goals_draw()
{
  if (!gs.net[0])
    return 0;
  T3D_setBlendMode(2);
  T3D_setRenderState56(0);
  T3D_setRenderState6(1);
  int answer = PLOXEN_entries.setstate ? int(PLOXEN_entries.setstate(PLOXEN_STATE_CULL, 0)) : 0;
  Goals_animate(Clock_getFrameTicks());
  T3D_selectLight(0);
  const MatchRenderState &b = *Render_state();
  const float *g0 = b.goalPoint[0], *g1 = b.goalPoint[1];
  T3D_selectObject(gs.net[0]);
  // The net takes its half turn at goal 0, while the box and the frames take theirs at goal 1.
  drawAt(g0[0], g0[1], g0[2], kPi, nullptr);
  T3D_selectObject(gs.net[1]);
  drawAt(g1[0], g1[1], g1[2], 0, nullptr);
  T3D_setDepthTest(0);
  if (gs.box[0]) {
    float m[16];
    RenderPlayers_shadowMatrix(0, g0, m);
    T3D_selectObject(gs.box[0]);
    drawAt(g0[0], g0[1], g0[2], 0, m);
    RenderPlayers_shadowMatrix(secondLight(), g1, m);
    T3D_selectObject(gs.box[1]);
    drawAt(g1[0], g1[1], g1[2], kPi, m);
  }
  T3D_setDepthTest(1);
  const bool software = T3D_isSoftware() != 0;
  if (software)
    Pal8_setShadeTable(RenderPlayers_getShadeTable());
  for (int g = 0; g < 2; g++) {
    const float *p = g ? g1 : g0;
    // Flipping both offsets gives a half turn: part 1 stands at x + 259, z + 218 for goal 1 and at
    // x - 259, z - 218 for goal 0.
    const float side = g ? 1.0f : -1.0f;
    const float places[3][3] = {{p[0], p[1], p[2]},
                                {p[0] + side * GOAL_BACK_X, p[1], p[2] + side * GOAL_BACK_Z},
                                {p[0] - side * GOAL_BACK_X, p[1], p[2] + side * GOAL_BACK_Z}};
    for (int part = 0; part < 3; part++) {
      T3D_selectObject(gs.frame[g][part]);
      drawAt(places[part][0], places[part][1], places[part][2], g ? kPi : 0, nullptr);
      if (gs.frameShadow[g][part]) {
        float m[16];
        RenderPlayers_shadowMatrix(g ? secondLight() : 0, places[part], m);
        T3D_selectObject(gs.frameShadow[g][part]);
        drawAt(places[part][0], places[part][1], places[part][2], g ? kPi : 0, m);
      }
    }
  }
  if (software)
    Pal8_clearShade();
  if (PLOXEN_entries.setstate)
    answer = int(PLOXEN_entries.setstate(PLOXEN_STATE_CULL, 1));
  return answer;
}

int Goals_netSlot(int goal) { return goal >= 0 && goal < 2 ? gs.net[goal] : 0; }
int Goals_frameSlot(int goal, int part) { return goal >= 0 && goal < 2 && part >= 0 && part < 3 ? gs.frame[goal][part] : 0; }
