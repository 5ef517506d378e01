// The players' draw: bone matrices from a match pose, the flattening matrix
// of their shadows, the hand items a pose carries, the body element names of
// each level of detail, the models' material names and the kit wear stepper.
// Matrices are 4x4 floats for row vectors (translation in elements 12..14),
// as the engine takes them.
#pragma once
#include <cstdint>

struct Pose;

enum {
  PLAYER_LEVELS = 5,
  PLAYER_MODEL_BONES = 24,  // 14 body bones, then 10 face bones
  PLAYER_BODY_BONES = 14,
  PLAYER_FACE_VALUES = 30,
};

// Hand-item flags of a pose.
enum {
  HAND_BALL = 1,
  HAND_TROPHY = 2,
  HAND_RED_LEFT = 4,
  HAND_RED_RIGHT = 8,
  HAND_YELLOW_LEFT = 16,
  HAND_YELLOW_RIGHT = 32,
};

// Body bones take pose bones 0-5, 7, 8, 10-15 (6 and 9 are not drawn); each
// matrix is the quaternion's rotation with the position / 65536 as its
// translation. face: the sampled face values (positions / 256) or null;
// restFace: with no sample, put the face bones at their rest places.
// Face bones are written only when one of the two holds; without withFace
// they are left alone.
void RenderPlayers_poseBones(const Pose &pose, float *buffer, bool withFace,
                             const int16_t *face, bool restFace);
// The same for person object (0..22) with its face track: a sample when the
// face track gives one, else the rest places once a reset was asked for;
// the reset request becomes whether a sample was used.
void RenderPlayers_setPose(const Pose &pose, float *buffer, int object, bool withFace);

// Hand states from the pose's hand word: right bits 6..8, left bits 3..5.
int RenderPlayers_rightHand(int32_t handWord);
int RenderPlayers_leftHand(int32_t handWord);
// The items held: the ball in either hand, a card (red when the last
// incident was a red card), the trophy, or 0.
int RenderPlayers_handItems(int32_t handWord, bool lastCardRed);

// Flattens a point onto the ground along the line from the light: d is the
// light minus the position with floodlights, the sun's position by day.
void RenderPlayers_shadowMatrixFor(const float light[3], const float position[3], bool floodlit,
                                   float out[16]);
// The same with the j-th of the match's four shadow lights.
void RenderPlayers_shadowMatrix(int light, const float position[3], float out[16]);

// Shadow model of a level of detail: 2 for levels 3 and 4, 1 for 2, 0 for 0
// and 1, -1 when not drawn.
int RenderPlayers_shadowLevel(int level);
// The level drawn: the assigned one capped at last; 0 raised to 1 when the
// lowest model is switched off; a card in hand with level 4 available
// forces 4.
int RenderPlayers_drawnLevel(int assigned, int last, bool lowestOn, int handItems);

// Element names of a level ("sl", "l", "md", "hi", "sh"); null outside 0..4.
const char *RenderPlayers_levelPrefix(int level);
// Hair style 0..9 (held to the range) with the level's hair prefix ("md" at
// level 2, "sh" at 3 and 4).
void RenderPlayers_hairElement(int level, int style, char *out, int size);
void RenderPlayers_faceElement(int level, char *out, int size);
// Sleeve or hand element of side 'l' or 'r'.
void RenderPlayers_sleeveElement(int level, bool goalkeeper, char side, char *out, int size);
void RenderPlayers_handElement(int level, bool open, char side, char *out, int size);
// The card element shown for the flags (red first), or null.
const char *RenderPlayers_cardElement(int handItems);

// A model material name as the texture slots name it: the fourth letter
// a..z or A..Z becomes a digit 0.., "fac0" becomes "f000".
void RenderPlayers_fixTextureName(char *name);

// The wear stepper: from 10:00 of match time, one pair of players (the
// same index in both sides) per match minute gets one step dirtier, at most
// four steps (boots, socks, legs, shorts).
void RenderPlayers_stepWearAt(uint32_t matchSeconds);
void RenderPlayers_stepWear();
void RenderPlayers_clearDetailSteps();
int RenderPlayers_wearNext();
uint32_t RenderPlayers_wearNextTime();

// The player light: stored here, handed to the engine after the players.
struct PlayerLight {
  float position[3];
  float ambient[3];
  float diffuse[3];
  float intensity[2];
  float range[2];
};
void RenderPlayers_setLightPosition(float x, float y, float z);
void RenderPlayers_setLightAmbient(float r, float g, float b);
void RenderPlayers_setLightDiffuse(float r, float g, float b);
void RenderPlayers_setLightIntensity(float a, float b);
void RenderPlayers_setLightRange(float nearRange, float farRange);
void RenderPlayers_defaultLight();
const PlayerLight &RenderPlayers_light();

// The level of detail a person was given this frame (-1 none).
int RenderPlayers_drawnLevelOf(int person);

// The players' shade table of the 8-bit display (half brightness, capped at
// 0.4 of full, 0.3 in rain): built in the texture phase; the palette's own
// until then. The ball's and goals' shadows darken by it too.
const uint8_t *RenderPlayers_getShadeTable();
// One blob shadow, the 50-unit ground square under (x, z) of the blob slot:
// on the 8-bit display its drawn texels take the players' shade table of
// the grass under them, otherwise its image's alpha darkens the grass.
void RenderPlayers_drawBlob(int slot, float x, float z);
