// The match ball; see the header.
#include "pc/source/rm/rmball.h"

#include <cmath>
#include <string>

#include "mosk/pc/clipdraw.h"
#include "pc/source/data/weather.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/rm/rmfile.h"
#include "pc/source/rm/rmplayers.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/shell/reslist.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dlight.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dxform.h"
#include "pc/source/t3d/tm.h"

namespace {

// Loads the match ball's two models and shadow texture, and draws them from the position and
// angles held in the shared render state. Ball_takeFrame writes that state and Ball_frame reads it
// back for Ball_draw and Ball_drawShadow. Ball_setResources puts file names on the resource
// entries that Ball_open then loads by number. Ball_attach and Ball_draw talk through a flag in
// this record: an attach made earlier in the frame stops the next draw from queueing the ball a
// second time.
BallState ball;

constexpr float kTwoPi = 6.283185307f;
// The sphere the size test measures (a little larger than the ball, radius 8).
constexpr float kTestRadius = 14.4f;
// Above this many pixels tall on screen the high-detail model is drawn.
constexpr float kHighDetailPixels = 30.0f;
// The light slot the ball is lit with.
constexpr int kBallLight = 24;

// The pitch's light level under the ball: the stadium lights the pitch
// evenly, so every point answers 1.0.
float pitchLight(int, int) { return 1.0f; }

int loadModel(int entry, const ShapeBank *bank)
{
  size_t size = 0;
  const uint8_t *image = RenderFile_model(entry, &size);
  const int slot = T3D_loadObject(image, size, nullptr, RenderFile_name(entry));
  // The lighting and texture calls below take no slot, so they act on the object selected here.
  T3D_selectObject(slot);
  T3D_setObjectLit(Render_detail().ballLighting);
  TM_attachBank(bank);
  TM_applyBank(bank);
  return slot;
}

} // namespace

BallFrame Ball_frame()
{
  const MatchRenderState *st = Render_state();
  return {{st->ball[0], st->ball[1], st->ball[2]}, st->ballRotation[0], st->ballRotation[1]};
}

void Ball_takeFrame(const int32_t b[3], uint32_t orientation)
{
  MatchRenderState *st = Render_state();
  st->ball[0] = float(b[0]);
  // The 8 is the ball's radius: a ball reported at height 0 gets its centre at 8 and rests on the
  // ground.
  st->ball[1] = float(b[1] + 8);
  st->ball[2] = float(b[2]);
  // For example 0x10000100 gives 65536 / 262144 and 256 / 1024, a quarter turn on both axes. Bits
  // 10 and 11 are ignored, and the upper field can run past one full turn.
  st->ballRotation[0] = float(orientation >> 12) / 262144.0f * kTwoPi;
  st->ballRotation[1] = float(orientation & 1023) / 1024.0f * kTwoPi;
}

void Ball_setResources()
{
  // The ball keeps the shapes of the weather it kicked off in.
  const MatchConditions *c = WEATHERconditions();
  // Without weather conditions the ordinary ball is used. Only the first sky state counts, so snow
  // that starts later changes nothing.
  RESLISTsetName(BALL_SHAPES, c && c->skyStates[0] == SKY_SNOW ? "snowball.fsh" : "90ball.fsh");
  RESLISTsetName(BALL_LOW_MODEL, "lball.t3d");
  RESLISTsetName(BALL_HIGH_MODEL, "hball.t3d");
}

void Ball_open()
{
  // The old slots are forgotten here, not destroyed, so an open ball must go through Ball_close
  // first.
  ball = BallState{};
  const std::string layout = RenderFile_layout(BALL_LAYOUT);
  TM_parseLayout(layout.c_str(), 0, RenderFile_name(BALL_LAYOUT));
  const ShapeBank *bank = RenderFile_bank(BALL_SHAPES);
  ball.lowSlot = loadModel(BALL_LOW_MODEL, bank);
  ball.highSlot = loadModel(BALL_HIGH_MODEL, bank);
  ball.shadowSlot = TM_findSlot("bshd");
}

void Ball_close()
{
  if (ball.lowSlot)
    T3D_destroyObject(ball.lowSlot);
  if (ball.highSlot)
    T3D_destroyObject(ball.highSlot);
  // Slot 0 means no object, so a second close destroys nothing.
  ball.lowSlot = ball.highSlot = 0;
}

void Ball_drawGroundQuad(int slot, const float points[4][3])
{
  const TextureSlot *s = TM_getSlot(slot);
  if (!s || !s->page || s->page->width <= 0 || s->page->height <= 0)
    return;
  float projected[4][3];
  T3D_projectPoints(&points[0][0], &projected[0][0], 4);
  const float pw = float(s->page->width), ph = float(s->page->height);
  // An image 32 texels wide at offset 0 of a 256-texel page spans u from 1/256 to 31/256, which
  // keeps its neighbours on the page out of the edge.
  const float left = float(s->uoffset + 1) / pw, right = float(s->uoffset + s->width - 1) / pw;
  const float top = float(s->voffset + 1) / ph, bottom = float(s->voffset + s->height - 1) / ph;
  const float uv[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  PloxenVertex v[4]{};
  for (int i = 0; i < 4; i++) {
    const float w = projected[i][2];
    v[i].x = projected[i][0];
    v[i].y = projected[i][1];
    // w is one over the depth, so z is depth / 16000: a w of 0.001 stands for depth 1000 and gives
    // 0.0625.
    v[i].z = 1.0f / (16000.0f * w);
    v[i].w = w;
    v[i].colour = 0xFFFFFFFFu;
    v[i].u = uv[i][0];
    v[i].v = uv[i][1];
  }
  TM_selectSlot(slot);
  CLIP_drawquad(&v[0], &v[1], &v[2], &v[3]);
}

void Ball_drawGroundShadow(int slot, float x, float z, float half)
{
  // The corners go round the square in step with the uv list of Ball_drawGroundQuad, so the
  // image's u runs along z and its v along x.
  const float points[4][3] = {
      {x - half, 0, z - half}, {x - half, 0, z + half}, {x + half, 0, z + half}, {x + half, 0, z - half}};
  const bool software = T3D_isSoftware() != 0;
  if (software) {
    T3D_setBlendMode(1);
    Pal8_setShadeTable(RenderPlayers_getShadeTable());
  } else {
    T3D_setBlendMode(2);
    T3D_setDepthTest(0);
  }
  Ball_drawGroundQuad(slot, points);
  T3D_setBlendMode(0);
  if (!software)
    T3D_setDepthTest(1);
}

void Ball_drawShadow()
{
  const BallFrame frame = Ball_frame();
  Ball_drawGroundShadow(ball.shadowSlot, frame.pos[0], frame.pos[2], 8);
  if (T3D_isSoftware())
    Pal8_clearShade();
}

int Ball_draw()
{
  const BallFrame frame = Ball_frame();
  int clip = -1;
  const float size = T3D_sphereTest(kTestRadius, frame.pos, nullptr, &clip);
  // Written as a negation so that a NaN size also counts as not visible.
  if (!(size > 0))
    return T3D_getLightIndex();
  // Both models are placed whichever is drawn. The low one comes last and so stays selected when
  // the size is 30 pixels or less.
  for (int slot : {ball.highSlot, ball.lowSlot}) {
    T3D_selectObject(slot);
    T3D_setObjectPosition(frame.pos[0], frame.pos[1], frame.pos[2]);
    T3D_setObjectRotation(frame.rotX, frame.rotY, 0);
    T3D_setElementsState(clip);
  }
  if (size > kHighDetailPixels)
    T3D_selectObject(ball.highSlot);
  T3D_selectLight(kBallLight);
  if (Render_detail().ballPitchShade) {
    float level = pitchLight(int(frame.pos[0]), int(frame.pos[2])) + 0.1f;
    // A level above 1.0 becomes 0.9, not 1.0: the even pitch light gives 1.0 + 0.1 = 1.1 and so
    // ends at 0.9.
    if (level > 1.0f)
      level = 0.9f;
    T3D_setLightSlotIntensity(level, 0.1f);
  }
  if (!ball.attached) {
    // The sort depth is taken 57.6 units above the centre, not at the ball itself.
    const float top[3] = {frame.pos[0], frame.pos[1] + 57.6f, frame.pos[2]};
    float projected[3];
    T3D_projectPoint(top, projected);
    T3D_queueObject(projected[2]);
  }
  T3D_selectLight(0);
  // The attachment holds for one draw, so the holder has to attach the ball again each frame.
  ball.attached = 0;
  return T3D_getLightIndex();
}

void Ball_attach()
{
  // With other drivers the flag stays 0 and Ball_draw queues the ball as usual.
  if (!T3D_isSoftware())
    return;
  T3D_attachObject(ball.lowSlot);
  ball.attached = 1;
}

const BallState &Ball_state() { return ball; }
