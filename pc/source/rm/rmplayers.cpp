// The players' draw helpers: poses to bone matrices, shadow matrices, hand
// items, element names, material names, the wear stepper and the light.
#include "pc/source/rm/rmplayers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "pc/source/match/matchcore.h"
#include "pc/source/players/face.h"
#include "pc/source/players/skeleton.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/rm/rmrecords.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/t3d/t3dlight.h"
#include "pc/source/t3d/t3dxform.h"

namespace {

// Pose bone drawn by each body bone.
constexpr int kPoseBone[PLAYER_BODY_BONES] = {0, 1, 2, 3, 4, 5, 7, 8, 10, 11, 12, 13, 14, 15};

// Rest places of the face bones, in model units before the face scale.
constexpr float kFaceRest[10][3] = {
    {0.867579f, -0.543397f, 0.007463f}, {0.020002f, -0.913262f, 0.011348f},
    {0.336513f, 1.479267f, 0.006333f},  {1.254222f, 1.754012f, -0.017674f},
    {0.540666f, 1.40691f, 0.385656f},   {0.537552f, 1.405645f, -0.414337f},
    {0.54976f, 1.167342f, 0.566001f},   {0.545401f, 1.165571f, -0.553989f},
    {1.358881f, 1.637798f, 0.122104f},  {1.357868f, 1.637387f, -0.137894f},
};
// Every rest place is multiplied by this, so the first bone's x of 0.867579 lands near 5.998.
constexpr float kFaceScale = 6.9139f;

constexpr const char *kPrefix[PLAYER_LEVELS] = {"sl", "l", "md", "hi", "sh"};
constexpr const char *kHair[10] = {
    "hair_bald",       "hair_receding",   "hair_short_no",   "hair_short_fr",   "hair_med_no_f",
    "hair_med_frin",   "hair_med_part",   "hair_long_no_",   "hair_long_fri",   "hair_big",
};

// next is an index within a side, 0 to 10, and nextTime rises by 60 at each step, so the two move
// together.
struct Wear {
  int next = 0;            // the pair of players stepped next
  uint32_t nextTime = 600; // match second of the next step
};
Wear wear;
// Zero until a setter or RenderPlayers_defaultLight fills it, as a static object.
PlayerLight light;

void identity(float *m)
{
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void faceIdentity(float *m, float x, float y, float z)
{
  identity(m);
  m[12] = x;
  m[13] = y;
  m[14] = z;
}

// The name builders fall back to "md" for a level out of range, where RenderPlayers_levelPrefix
// answers null.
const char *prefixOr(int level) { return level >= 0 && level < PLAYER_LEVELS ? kPrefix[level] : "md"; }

} // namespace

void RenderPlayers_poseBones(const Pose &pose, float *buffer, bool withFace, const int16_t *face,
                             bool restFace)
{
  for (int b = 0; b < PLAYER_BODY_BONES; b++) {
    const BonePose &p = pose.bone[kPoseBone[b]];
    // The pose is fixed point with 65536 as 1.0. The rotation terms below expect a unit
    // quaternion, since nothing here normalises it. With qy and qw both near 46341 (0.7071), a
    // quarter turn about y, row 0 becomes (0, 0, -1), so the point (1, 0, 0) turns to (0, 0, -1).
    const float x = (float)p.qx / 65536.0f, y = (float)p.qy / 65536.0f;
    const float z = (float)p.qz / 65536.0f, w = (float)p.qw / 65536.0f;
    float *m = buffer + 16 * b;
    // Row-vector form: a point times the matrix is the rotated point.
    m[0] = 1.0f - 2.0f * (y * y + z * z);
    m[1] = 2.0f * (x * y + w * z);
    m[2] = 2.0f * (x * z - w * y);
    m[3] = 0.0f;
    m[4] = 2.0f * (x * y - w * z);
    m[5] = 1.0f - 2.0f * (x * x + z * z);
    m[6] = 2.0f * (y * z + w * x);
    m[7] = 0.0f;
    m[8] = 2.0f * (x * z + w * y);
    m[9] = 2.0f * (y * z - w * x);
    m[10] = 1.0f - 2.0f * (x * x + y * y);
    m[11] = 0.0f;
    m[12] = (float)p.x / 65536.0f;
    m[13] = (float)p.y / 65536.0f;
    m[14] = (float)p.z / 65536.0f;
    m[15] = 1.0f;
  }
  // Up to here 14 matrices (224 floats) are written; with the face the buffer must hold 24, or 384
  // floats.
  if (!withFace) return;
  for (int f = 0; f < 10; f++) {
    float *m = buffer + 16 * (PLAYER_BODY_BONES + f);
    // A sample wins over the rest places. With neither, the face matrices keep what the buffer
    // held before. Face bones only get a translation, no rotation: a sampled 384 becomes 1.5.
    if (face)
      faceIdentity(m, face[3 * f] / 256.0f, face[3 * f + 1] / 256.0f, face[3 * f + 2] / 256.0f);
    else if (restFace)
      faceIdentity(m, kFaceRest[f][0] * kFaceScale, kFaceRest[f][1] * kFaceScale,
                   kFaceRest[f][2] * kFaceScale);
  }
}

void RenderPlayers_setPose(const Pose &pose, float *buffer, int object, bool withFace)
{
  if (!withFace) {
    RenderPlayers_poseBones(pose, buffer, false, nullptr, false);
    return;
  }
  // The face module writes one value per face channel (30 in a match).
  int16_t sample[256];
  // A return of 0 means the track gave a sample; otherwise the array is not read.
  const bool sampled = Face_sampleTrack(object, sample) == 0;
  // The request is read here before the line below overwrites it. After a sampled call it is 1, so
  // a following call without a sample puts the face at rest and clears it; further calls without a
  // sample then leave the face bones alone.
  RenderPlayers_poseBones(pose, buffer, true, sampled ? sample : nullptr,
                          RenderPlayers_poseResetRequested() != 0);
  RenderPlayers_setPoseReset(sampled ? 1 : 0);
}

int RenderPlayers_rightHand(int32_t handWord) { return (handWord >> 6) & 7; }
int RenderPlayers_leftHand(int32_t handWord) { return (handWord >> 3) & 7; }

int RenderPlayers_handItems(int32_t handWord, bool lastCardRed)
{
  // One flag at most comes back, tested in order: ball, left card, right card, trophy. A hand word
  // of 352 has 5 on the right and 4 on the left, so the ball hides the card.
  const int r = RenderPlayers_rightHand(handWord), l = RenderPlayers_leftHand(handWord);
  if (r == 5 || l == 5) return HAND_BALL;
  if (l == 4) return lastCardRed ? HAND_RED_LEFT : HAND_YELLOW_LEFT;
  if (r == 4) return lastCardRed ? HAND_RED_RIGHT : HAND_YELLOW_RIGHT;
  if (r == 3 || l == 3) return HAND_TROPHY;
  return 0;
}

void RenderPlayers_shadowMatrixFor(const float lightPos[3], const float position[3], bool floodlit,
                                   float out[16])
{
  float d[3] = {lightPos[0], lightPos[1], lightPos[2]};
  // A floodlight is near, so its direction depends on where the point stands; the sun's position
  // serves as the direction itself.
  if (floodlit)
    for (int k = 0; k < 3; k++) d[k] -= position[k];
  identity(out);
  // A light at or below the point's height casts no sensible shadow: keep
  // the point's ground place.
  const float dy = d[1] > 1e-3f ? d[1] : 1e-3f;
  // Each unit of height moves the point away from the light, and the zero in element 5 drops the
  // height. With d = (30, 60, 0) element 4 is -0.5, so a point 10 high at x 0 lands at x -5, y 0.
  out[4] = -d[0] / dy;
  out[5] = 0.0f;
  out[6] = -d[2] / dy;
  out[7] = 0.0f;
}

void RenderPlayers_shadowMatrix(int j, const float position[3], float out[16])
{
  // An index outside the four lights uses the first one.
  if (j < 0 || j > 3) j = 0;
  const MatchRenderState *s = Render_state();
  // With no render state the light is taken as the sun.
  RenderPlayers_shadowMatrixFor(RenderPlayers_shadowLights()[j], position, s && s->floodlit, out);
}

int RenderPlayers_shadowLevel(int level)
{
  if (level < 0) return -1;
  if (level >= 3) return 2;
  return level == 2 ? 1 : 0;
}

int RenderPlayers_drawnLevel(int assigned, int last, bool lowestOn, int handItems)
{
  // Tested first, so a card in hand cannot bring back a person who is not drawn.
  if (assigned < 0) return -1;
  int level = assigned < last ? assigned : last;
  if (level == 0 && !lowestOn) level = 1;
  // Comes last so that a card overrides both the cap and the raise to 1: assigned 1 with last 4
  // gives 4, but with last 3 it stays 1.
  if ((handItems & (HAND_RED_LEFT | HAND_RED_RIGHT | HAND_YELLOW_LEFT | HAND_YELLOW_RIGHT)) &&
      last >= 4)
    level = 4;
  return level;
}

const char *RenderPlayers_levelPrefix(int level)
{
  return level >= 0 && level < PLAYER_LEVELS ? kPrefix[level] : nullptr;
}

void RenderPlayers_hairElement(int level, int style, char *out, int size)
{
  if (style < 0) style = 0;
  if (style > 9) style = 9;
  // Levels below 3 share the "md" hair, so level 1 with style 2 gives "md_hair_short_no". A name
  // longer than size is cut and still terminated.
  std::snprintf(out, (size_t)size, "%s_%s", level >= 3 ? "sh" : "md", kHair[style]);
}

void RenderPlayers_faceElement(int level, char *out, int size)
{
  // Only two levels have a tail: 2 gives "md_face_no_anim" and 4 gives "sh_face_anim", while 3 is
  // plain "hi_face".
  const char *tail = level == 2 ? "_no_anim" : level == 4 ? "_anim" : "";
  std::snprintf(out, (size_t)size, "%s_face%s", prefixOr(level), tail);
}

void RenderPlayers_sleeveElement(int level, bool goalkeeper, char side, char *out, int size)
{
  // Level 3 for a goalkeeper's left side gives "hi_slv_long_l".
  std::snprintf(out, (size_t)size, "%s_slv_%s_%c", prefixOr(level), goalkeeper ? "long" : "short",
                side);
}

void RenderPlayers_handElement(int level, bool open, char side, char *out, int size)
{
  std::snprintf(out, (size_t)size, "%s_hand_%s_%c", prefixOr(level), open ? "open" : "close", side);
}

const char *RenderPlayers_cardElement(int flags)
{
  // The names are fixed to "sh", the prefix of level 4, which RenderPlayers_drawnLevel picks for a
  // card when it is available.
  if (flags & HAND_RED_LEFT) return "sh_card_red_l";
  if (flags & HAND_RED_RIGHT) return "sh_card_red_r";
  if (flags & HAND_YELLOW_LEFT) return "sh_card_yel_l";
  if (flags & HAND_YELLOW_RIGHT) return "sh_card_yel_r";
  return nullptr;
}

void RenderPlayers_fixTextureName(char *name)
{
  // The fourth letter is read and rewritten below, so shorter names are left as they are.
  if (!name || std::strlen(name) < 4) return;
  char lower[5];
  for (int i = 0; i < 4; i++)
    lower[i] = (char)(name[i] >= 'A' && name[i] <= 'Z' ? name[i] + 32 : name[i]);
  lower[4] = 0;
  // The match ignores case and needs exactly four characters, so the replacement fits in the same
  // space.
  if (std::strcmp(lower, "fac0") == 0 && name[4] == 0) {
    std::strcpy(name, "f000");
    return;
  }
  char &c = name[3];
  // 'a' is 97 and '0' is 48, hence 49; for capitals 65 - 48 gives 17. Both 'c' and 'C' become '2'.
  if (c >= 'a' && c <= 'z') c = (char)(c - 49);
  else if (c >= 'A' && c <= 'Z') c = (char)(c - 17);
}

void RenderPlayers_stepWearAt(uint32_t seconds)
{
  // One call steps at most one pair, and the due time moves by a minute rather than to the
  // present. After a jump to 725 seconds, three calls step pairs 0, 1 and 2 and leave the due time
  // at 780.
  if (seconds < wear.nextTime) return;
  for (int side = 0; side < 2; side++) {
    // Pair 3 is records 3 and 14; the referee's record 22 is not reached.
    PlayerRenderRecord *r = RenderPlayers_record(side * 11 + wear.next);
    // A player with four steps is passed over, but the pair's turn is still used up.
    if (!r || r->wearSteps >= 4) continue;
    if (r->wearSteps < 0) r->wearSteps = 0;
    r->wearSteps++;
    // The bits fill from the lowest: after three steps the low bits are 7.
    r->variantBits |= 1 << (r->wearSteps - 1);
    r->change |= RR_WEAR;
  }
  wear.nextTime += 60;
  // Each pair comes round every 11 steps, so with regular calls pair 0 is stepped at 10:00, 21:00,
  // 32:00 and 43:00.
  wear.next = wear.next >= 10 ? 0 : wear.next + 1;
}

void RenderPlayers_stepWear()
{
  uint32_t seconds = 0, added = 0;
  Clock_getDisplayTime(&seconds, &added);
  RenderPlayers_stepWearAt(seconds);
}

void RenderPlayers_clearDetailSteps()
{
  for (int i = 0; i < RENDER_RECORDS; i++) {
    PlayerRenderRecord *r = RenderPlayers_record(i);
    // Only the four wear bits go. The stepper's pair and due time stay, so wear goes on from where
    // it was.
    r->variantBits &= ~0xF;
    r->wearSteps = 0;
    r->change |= RR_WEAR;
  }
}

void RenderPlayers_resetDetailSteps()
{
  // Back to the starting values of Wear, so the next match begins again with pair 0 at ten
  // minutes.
  wear.next = 0;
  wear.nextTime = 600;
  RenderPlayers_clearDetailSteps();
}

int RenderPlayers_wearNext() { return wear.next; }
uint32_t RenderPlayers_wearNextTime() { return wear.nextTime; }

void RenderPlayers_setLightPosition(float x, float y, float z)
{
  // The setters only change the stored light; T3D gets it when RenderPlayers_applyLight runs.
  light.position[0] = x;
  light.position[1] = y;
  light.position[2] = z;
}
void RenderPlayers_setLightAmbient(float r, float g, float b)
{
  light.ambient[0] = r;
  light.ambient[1] = g;
  light.ambient[2] = b;
}
void RenderPlayers_setLightDiffuse(float r, float g, float b)
{
  light.diffuse[0] = r;
  light.diffuse[1] = g;
  light.diffuse[2] = b;
}
void RenderPlayers_setLightIntensity(float a, float b)
{
  light.intensity[0] = a;
  light.intensity[1] = b;
}
void RenderPlayers_setLightRange(float nearRange, float farRange)
{
  light.range[0] = nearRange;
  light.range[1] = farRange;
}
void RenderPlayers_defaultLight()
{
  RenderPlayers_setLightPosition(60, 150, 110);
  RenderPlayers_setLightAmbient(84, 100, 120);
  RenderPlayers_setLightDiffuse(255, 255, 220);
  RenderPlayers_setLightIntensity(1.9f, 0);
  RenderPlayers_setLightRange(5000, 20000);
}
const PlayerLight &RenderPlayers_light() { return light; }

void RenderPlayers_applyLight()
{
  T3D_setLightPosition(light.position[0], light.position[1], light.position[2]);
  // Ambient is cut to whole numbers here, so 84.9 becomes 84, while diffuse goes over as floats.
  T3D_setLightAmbient(int(light.ambient[0]), int(light.ambient[1]), int(light.ambient[2]));
  T3D_setLightDiffuse(light.diffuse[0], light.diffuse[1], light.diffuse[2]);
  T3D_setLightIntensity(light.intensity[0], light.intensity[1]);
  T3D_setLightRange(light.range[0], light.range[1]);
  T3D_setLightReplaceColours(1);
}

int RenderPlayers_goalAt(float x, float z, float halfLength)
{
  // Written as a negated test so that a NaN x also gives -1.
  if (!(x < 250.0f && x > -250.0f))
    return -1;
  // The window is centred 40 units beyond the goal line. For a half length of 1000, z between 940
  // and 1140 gives 1, and the mirrored span from -1140 to -940 gives 0.
  if (std::fabs(halfLength - z + 40.0f) < 100.0f)
    return 1;
  if (std::fabs(-halfLength - z - 40.0f) < 100.0f)
    return 0;
  return -1;
}

void RenderPlayers_trophyMatrix(const float *bones, const float place[6], float x, float y, float z,
                                float out[16])
{
  // The first three values of place are angles in tenths, so 900 means 90; the last three are the
  // offset.
  const float angles[3] = {place[0] / 10.0f, place[1] / 10.0f, place[2] / 10.0f};
  const float offset[3] = {place[3], place[4], place[5]};
  float m[16], t[16];
  T3D_matPlacement(offset, angles, m);
  // The placement is carried through these bones in turn, from 5 down to 0, so the order matters.
  // bones has the layout RenderPlayers_poseBones writes, 16 floats a bone.
  for (int bone : {5, 4, 1, 0}) {
    T3D_matMul(m, bones + 16 * bone, t);
    std::memcpy(m, t, sizeof m);
  }
  // Added after the bones, so the person's place is not turned by them.
  m[12] += x;
  m[13] += y;
  m[14] += z;
  std::memcpy(out, m, sizeof m);
}
