// Skeleton maths of the 16-bone player skeleton: key frames to poses, pose
// blending and renormalisation, spine turns, proportions and bone matrices.
// All values are 16.16 fixed point; angles are 1024 per turn.
#pragma once
#include <cstdint>

constexpr int SKELETON_BONES = 16;

// Parent of each bone (-1 for the root) and each bone's mirror image.
extern const int8_t Skeleton_parent[SKELETON_BONES];
extern const int8_t Skeleton_mirror[SKELETON_BONES];

struct BonePose {
  int32_t x, y, z;
  int32_t spare;  // left alone by every operation here
  int32_t qx, qy, qz, qw;
};

struct Pose {
  BonePose bone[SKELETON_BONES];
};

struct BoneMatrix {
  int32_t m[9];  // 3x3 rotation, row by row
  int32_t t[3];  // translation
};

// The clip header carries the two bone masks; key frames carry the channels
// from byte 20 on (little-endian 16-bit values).
uint32_t Skeleton_positionMask(const uint8_t *header);
uint32_t Skeleton_rotationMask(const uint8_t *header);
// Channels a key frame needs for the masks (nine whole values included).
int Skeleton_channelsFor(uint32_t positionMask, uint32_t rotationMask);

int32_t Skeleton_fixMul(int32_t a, int32_t b);
void Skeleton_interpolateKeys(Pose *pose, const uint8_t *header, const uint8_t *keyA, const uint8_t *keyB,
                              int mirror, int32_t heading, int32_t time);
void Skeleton_setFromKey(Pose *pose, const uint8_t *header, const uint8_t *key, int mirror, int32_t heading);
int Skeleton_blendKeys(Pose *pose, const uint8_t *header, const uint8_t *keyA, const uint8_t *keyB, int mirror,
                       int32_t heading, int32_t time, int32_t weight);
int Skeleton_blendFromKey(Pose *pose, const uint8_t *header, const uint8_t *key, int mirror, int32_t heading,
                          int32_t weight);
void Skeleton_normalizeQuats(Pose *pose);
void Skeleton_turnSpineX(Pose *pose, int32_t angle);
void Skeleton_turnSpineZ(Pose *pose, int32_t angle);
// refPose: the reference pose the proportions are taken from.
void Skeleton_applyScale(Pose *pose, const Pose *refPose, int32_t scale);
void Skeleton_buildMatrices(BoneMatrix out[SKELETON_BONES], const Pose *pose, const int32_t rootPosition[3]);
void Skeleton_quatToMatrix(BoneMatrix *out, const BoneMatrix *parent, const BonePose *bone);
uint32_t Skeleton_mirrorTag(uint32_t tag);
