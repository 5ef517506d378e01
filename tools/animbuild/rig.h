// The builder's player rig: joint parameters of a pose, forward kinematics in
// double precision, and the quantised key-frame channels the game reads.
//
// Clip space faces +z with y up; bones 4-6 and 10-12 are on the +x side.
// Every bone's rest frame is the root's: local x forward, y up, z towards -x
// (so mirroring, which negates local z, reflects the body in x). Bone
// offsets are therefore not along local x; the proportion scale of the game
// leaves this rig's legs as they are.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace animbuild {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};
struct Quat {
  double x = 0, y = 0, z = 0, w = 1;
};

// Named joint parameters (degrees, units): pitch, roll, yaw, lift (pelvis
// height change), spine, twist, bend, head, arm0/arm1 (forward swing),
// abd0/abd1 (arm raise), elbow0/1, hip0/1 (forward swing), leg0/1 (leg
// raise sideways), knee0/1, ankle0/1.
using PoseParams = std::map<std::string, double>;

struct RigConfig {
  Vec3 offset[16];     // rest offset of each bone from its parent (clip space)
  double ankleHeight = 3;   // ankle above ground when the foot is flat
  Vec3 toe{0, -3, 6};  // toe tip from the ankle, in the ankle's frame
  Vec3 hand{0, -6, 0}; // fingers from the wrist
  Vec3 brow{0, 6, 5};  // forehead from the head joint
  Vec3 toeBall{0, 5, 5};  // struck ball's centre from the toe
  double rootBase = 80;  // root height value of a standing pose
};
RigConfig defaultRig();
// The rig of content/anim/skeleton.txt; false with a message on a bad file.
bool loadRig(const std::string &path, RigConfig &rig, std::string &error);

struct RigPose {
  Vec3 pos[16];   // clip-space joint positions (root at the clip root + pelvis offset)
  Quat rot[16];   // clip-space rotations relative to the rest frame
  Vec3 toe[2], hand[2], brow;
};

// Forward kinematics; the root joint sits at pelvis (x, y, z) in clip space.
RigPose rigSolve(const RigConfig &rig, const PoseParams &p, Vec3 pelvis);
double rigPelvisHeight(const RigConfig &rig);
// The whole body's turn (yaw, pitch and roll) that the spine and hips hang from.
Quat rigBodyRotation(const PoseParams &p);
// Two-bone leg solve: sets leg<s>, hip<s> and knee<s> so that side s's ankle
// joint reaches target (clip space) with the pelvis at pelvis; the ankle
// angle keeps the foot flat (plus toe degrees of toe-down). A target out of
// reach is met as nearly as the straight leg allows.
void rigLegSolve(const RigConfig &rig, PoseParams &p, int s, Vec3 target, Vec3 pelvis, double toe = 0);
// Height above the ground that the lowest part of the pose keeps: ankles at
// the flat foot's height, wrists at 2, every other joint at 5.
double rigLowestClearance(const RigConfig &rig, const RigPose &pose);

// Bone channels of a key frame (root position, then all 16 rotations) for
// position mask 1 and rotation mask 0xFFFF. prev (may be null) keeps the
// quaternion signs continuous.
std::vector<int16_t> rigChannels(const RigPose &pose, const Vec3 &rootOffset, const std::vector<int16_t> *prev);
// The reference pose "AAAAAA": every bone's position and rotation.
std::vector<int16_t> rigReferenceChannels(const RigConfig &rig);

Quat quatMul(const Quat &a, const Quat &b);
Vec3 quatRotate(const Quat &q, const Vec3 &v);
Quat quatAxis(double ax, double ay, double az, double degrees);

} // namespace animbuild
