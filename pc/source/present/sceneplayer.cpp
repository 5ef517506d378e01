// The scene-script player; see the header.
#include "pc/source/present/sceneplayer.h"

#include "pc/source/audio/audfoul.h"
#include "pc/source/audio/audscene.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/event.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/team.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/face.h"
#include "pc/source/players/loco.h"
#include "pc/source/players/player.h"
#include "pc/source/present/camera.h"
#include "pc/source/present/cutscene.h"
#include "pc/source/present/replay.h"

#include <cstring>

namespace {

// Reads a little-endian word byte by byte, so script data may sit at an odd address. The cast
// restores the sign: bytes FF FF give -1 here and 65535 from u16.
int16_t i16(const uint8_t *p) { return int16_t(p[0] | p[1] << 8); }
uint16_t u16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

CutSceneState &S() { return *CutScene_get(); }
ScriptedCameraState &cam() { return *Camera_scripted(); }

// Heading units (1024 a turn) and camera angle units (65536 a turn) of
// degrees.
// (A script's angle is any 16-bit value: the products are taken wide.)
int32_t headingOf(int32_t deg) { return int32_t((int64_t(deg) * 1024 + 180) / 360); }
// Adding 180, half the divisor, rounds a non-negative angle to the nearest unit: 45 degrees gives
// 8192. The callers pass unsigned words, so the rounding never meets a negative product.
int32_t cameraAngleOf(int32_t deg) { return int32_t((int64_t(deg) * 65536 + 180) / 360); }
// Heading units with the sign kept (turn rates).
int32_t signedHeading(int32_t deg) { return deg < 0 ? -headingOf(-deg) : headingOf(deg); }
// A camera duration of frames, in 16.16 seconds.
int32_t secondsOf(int32_t frames) { return int32_t(int64_t(frames) * 65536 / 15); }

// A script point on the pitch.
Point3 scenePoint(const uint8_t *p, bool withY)
{
  // Origin and mirrors must be set before any command is run. With origin 0 and mirrorZ -1 the
  // point (100, 50) becomes x 100, z -50. Height is never mirrored.
  const CutSceneState &s = S();
  const int32_t y = withY ? i16(p + 2) : 0;
  // The z word follows y when a height is present and x when not, so withY has to match the
  // command's layout: six bytes with it, four without.
  const int32_t z = withY ? i16(p + 4) : i16(p + 2);
  return Point3{s.origin[0] + i16(p) * s.mirrorX, s.origin[1] + y, s.origin[2] + z * s.mirrorZ};
}

// The actor a reference names: its controller and locomotion, and its
// number for the face tracks (team x 11 + id, 22 the referee). False for an
// empty slot.
struct Actor {
  AnimController *anim;
  LocoRecord *loco;
  // Null for the referee, so the ball commands test it first.
  PlayerObject *player;
  int faceNumber;
};

bool actorOf(const uint8_t *ref, Actor *a)
{
  // The group byte is signed: FF is -1, the referee, whose position byte is ignored.
  const int group = int8_t(ref[0]);
  const int pos = ref[1];
  if (group == -1) {
    RefereeState &r = *Referee_state();
    *a = Actor{&r.figureAnim, &r.figureLoco, nullptr, 22};
    return true;
  }
  // Keeps the slot index within 0 to 21 (group 1, position 10 is the last) and rejects the ball's
  // group, -2.
  if (group < 0 || group > 1 || pos > 10)
    return false;
  PlayerObject *p = static_cast<PlayerObject *>(S().actors[group * 11 + pos]);
  if (!p)
    return false;
  // The face number comes from the player's own team and number, not from the script slot, so it
  // stays right whichever slot the player is cast in. A player without a team counts as team 0.
  const int team = p->team ? p->team->index : 0;
  *a = Actor{&p->anim, &p->loco, p, team * 11 + p->indexInTeam};
  return true;
}

// The position a camera object names: live from the match, in the replay
// from the replay frame.
const int32_t *objectPosition(const uint8_t *ref)
{
  const int group = int8_t(ref[0]);
  // In a replay the live records do not match the picture, so the replay supplies the point. Only
  // the group counts here: any player reference becomes -1.
  if (S().playMode == 2) {
    if (group == -1)
      return Replay_followReferee();
    return Replay_followObject(0, group == -2 ? -2 : -1);
  }
  // Tested before actorOf, which would refuse group -2.
  if (group == -2)
    return &Ball_record()->position.x;
  Actor a{};
  if (group != -1 && actorOf(ref, &a))
    return &a.loco->posX;
  // Also the fallback for an empty slot, so the camera is never given a null object.
  return &Referee_state()->figureLoco.posX;
}

// A scene camera point: relative to the origin and mirrored as the actors'.
void cameraPoint(const uint8_t *p, int32_t out[3])
{
  const Point3 q = scenePoint(p, true);
  out[0] = q.x;
  out[1] = q.y;
  out[2] = q.z;
}

// Runs the due group of a stream: pc is the read position, end the stream's
// length. A group or command cut short ends the stream (pc := end).
template <typename Run>
void runGroup(const uint8_t *stream, uint16_t &pc, uint32_t end, Run run)
{
  // A group is a frame word, a count word and then that many commands. With no room left for the
  // header the stream is finished and pc stays put.
  if (pc + 4u > end)
    return;
  const uint8_t *g = stream + pc;
  // Only an exact match runs. A group waiting for another frame holds back everything behind it,
  // so groups must be in frame order and the caller must offer each frame that has one.
  if (i16(g) != int32_t(S().frame))
    return;
  const uint16_t count = u16(g + 2);
  uint32_t at = pc + 4u;
  for (uint16_t k = 0; k < count; k++) {
    const int used = run(stream + at, int(end - at));
    // The handler returns the bytes it used, and that is the only way to find the next command.
    // Two commands of 10 and 6 bytes move pc on by 4 + 16 = 20.
    if (used <= 0) {
      // Parking pc at the end makes later calls return at the header test instead of running the
      // broken group again.
      pc = uint16_t(end);
      return;
    }
    at += uint32_t(used);
  }
  pc = uint16_t(at);
}

} // namespace

int32_t CutScene_sceneHeading(int32_t angle)
{
  const CutSceneState &s = S();
  // Mirroring reflects the angle in degrees before conversion. Across x, 90 becomes 270, which is
  // heading 768.
  if (s.mirrorX < 0)
    angle = 360 - angle;
  // Across z, 0 becomes 180 and 90 stays 90. The 540 keeps angles above 180 from going negative:
  // 270 stays 270.
  if (s.mirrorZ < 0)
    angle = angle <= 180 ? 180 - angle : 540 - angle;
  return headingOf(angle);
}

// Lengths include the opcode word and serve actor, ball and audio commands alike. They must agree
// with the operands the handlers read, or every later command in the group is misread.
int CutScene_actorCommandLength(int op)
{
  switch (op) {
  case 1: return 10;
  case 2: return 6;
  case 3: return 8;
  case 4: return 8;
  case 5: return 8;
  case 8: case 9: case 12: case 13: case 14: case 15: return 6;
  case 0: case 6: case 7: case 10: case 11: return 4;
  case 16: return 4;
  case 21: return 4;
  case 22: return 8;
  case 23: case 24: return 10;
  // Opcodes without operands, and unknown ones, are just the opcode word.
  default: return 2;
  }
}

int CutScene_cameraCommandLength(int op)
{
  switch (op) {
  // Opcode, duration word and a six-byte point.
  case 25: case 27: return 10;
  case 26: case 28: case 35: case 37: return 8;
  case 29: case 36: return 6;
  case 30: case 32: case 34: return 4;
  default: return 2;
  }
}

int CutScene_runActorCommand(const uint8_t *p, int n)
{
  if (n < 2)
    return 0;
  const int op = u16(p);
  const int len = CutScene_actorCommandLength(op);
  // Returning 0 for a command cut short makes runGroup end the stream.
  if (len > n)
    return 0;
  Actor a{};
  // A command for an empty slot takes its bytes and does nothing.
  if (!actorOf(p + 2, &a))
    return len;
  CutSceneState &s = S();
  const uint8_t *o = p + 4;
  switch (op) {
  case 1: {
    // One mirrored axis swaps left and right, so the clip must be mirrored too. Two together are
    // only a half turn, which the heading already covers.
    const int mirror = (s.mirrorX < 0) != (s.mirrorZ < 0);
    int32_t id = s.animBase + u16(o + 2);
    // A clip the bank lacks plays the standing pose.
    if (const SceneAnimEntry *e = Animate_sceneEntry(id); !e || !e->clip)
      id = ANIM_STAND;
    Animate_startScene(a.anim, id, CutScene_sceneHeading(u16(o)), o[4] * 2, o[5], mirror);
    Animate_startFaceTrack(a.faceNumber, o[5]);
    break;
  }
  case 2: {
    // One reflection reverses the sense of a turn and two cancel out, so kinds 0 and 1 use the
    // product of both signs; from kind 2 on only mirrorZ counts. With mirrorZ -1 a kind 2 turn of
    // -90 becomes 90, or 256 units.
    const int32_t deg = i16(o) * (s.kind < 2 ? s.mirrorX * s.mirrorZ : s.mirrorZ);
    a.anim->sceneTurn = int16_t(signedHeading(deg));
    break;
  }
  case 3: {
    // The high word comes first, though each word is little-endian: words 1 and 0x8000 give
    // 0x18000. The face track gets the same speed as the body.
    const int32_t speed = int32_t(uint32_t(u16(o)) << 16 | u16(o + 2));
    a.anim->pendingSpeed = speed;
    Face_setTrackSpeed(a.faceNumber, speed);
    break;
  }
  case 4:
    Loco_setTarget(a.loco, scenePoint(o, false));
    break;
  case 5:
    Loco_snapTo(a.loco, scenePoint(o, false));
    break;
  case 8:
    a.anim->rootY = i16(o);
    break;
  case 9:
    if (a.player) {
      Ball_setOwner(a.player, i16(o));
      // The carry flag follows the ball record, not the request: it is set only if this player is
      // now the owner.
      if (Ball_record()->owner == a.player)
        a.anim->ctrlFlags |= AC_CARRY;
    }
    break;
  case 10:
    if (a.player) {
      Ball_releaseOwner(a.player);
      a.anim->ctrlFlags &= ~AC_CARRY;
    }
    break;
  case 11: {
    // Moves the figure 14400 units from the origin on both axes, on the mirrored side, and leaves
    // it standing with its present heading.
    const Point3 park{s.origin[0] + 14400 * s.mirrorX, s.origin[1], s.origin[2] + 14400 * s.mirrorZ};
    Loco_snapTo(a.loco, park);
    Animate_startScene(a.anim, ANIM_STAND, a.loco->heading, 0, 0, 0);
    break;
  }
  case 12:
    a.anim->turnTarget = int16_t(headingOf(i16(o)));
    break;
  case 13:
    a.anim->lean = int16_t(headingOf(i16(o)));
    break;
  case 14: {
    // Players use bits 0 to 21 and the referee 22. The cap keeps the shift inside the 32-bit mask.
    const int bit = a.faceNumber < 32 ? a.faceNumber : 31;
    if (i16(o))
      s.faceMask |= 1u << bit;
    else
      s.faceMask &= ~(1u << bit);
    break;
  }
  case 15:
    a.anim->active = i16(o) & 1;
    break;
  default:
    break;
  }
  return len;
}

int CutScene_runBallCommand(const uint8_t *p, int n)
{
  if (n < 2)
    return 0;
  const int op = u16(p);
  const int len = CutScene_actorCommandLength(op);
  if (len > n)
    return 0;
  // Ball commands carry no actor reference, so the point follows the opcode directly. It needs
  // eight bytes in all, which the lengths of opcodes 22 to 24 guarantee; CutScene_runStep sends no
  // others.
  const Point3 at = scenePoint(p + 2, true);
  if (op == 22)
    Ball_placeAt(at, 0, 0);
  else if (op == 23)
    Ball_kickToPoint(nullptr, at, u16(p + 8) * 4, 0, 0);
  else if (op == 24)
    Ball_kickGroundPass(nullptr, at, u16(p + 8) * 4, 0);
  return len;
}

int CutScene_runAudioCommand(const uint8_t *p, int n)
{
  if (n < 2)
    return 0;
  const int op = u16(p);
  const int len = CutScene_actorCommandLength(op);
  if (len > n)
    return 0;
  switch (op) {
  case 16: {
    // Cues 2 to 9 index the first table and 10 to 19 the second: cue 6 plays 8 of set A, cue 15
    // plays 3 of set B. Cue 0 and cues above 21 are silent.
    static const int kA[8] = {0, 1, 2, 5, 8, 6, 7, 9};
    static const int kB[10] = {0, 1, 2, 5, 8, 3, 4, 6, 7, 9};
    const int cue = u16(p + 2);
    if (cue == 1)
      S().kind == 17 ? SceneAudio_playCueKind17() : SceneAudio_playCue();
    else if (cue >= 2 && cue <= 9)
      SceneAudio_playCueA(kA[cue - 2]);
    else if (cue >= 10 && cue <= 19)
      SceneAudio_playCueB(kB[cue - 10]);
    else if (cue == 20)
      SceneAudio_playCrowdCue();
    else if (cue == 21)
      SceneAudio_playCommentary();
    break;
  }
  case 17:
    Event_broadcast(EV_SCENE_AUDIO_111);
    break;
  case 18:
    // Takes effect at the next step; the rest of the current group still runs.
    S().actorsStopped = 1;
    break;
  case 19:
    Event_broadcast(EV_SCENE_AUDIO_115);
    break;
  case 20:
    Event_broadcast(EV_SCENE_AUDIO_118);
    break;
  case 21: {
    const int32_t stage = u16(p + 2);
    if (stage <= 3)
      Event_broadcast(EV_SCENE_AUDIO_CUE, &stage, sizeof stage);
    break;
  }
  default:
    break;
  }
  return len;
}

int CutScene_runCameraCommand(const uint8_t *p, int n)
{
  if (n < 2)
    return 0;
  const int op = u16(p);
  const int len = CutScene_cameraCommandLength(op);
  if (len > n)
    return 0;
  ScriptedCameraState &c = cam();
  const CutSceneState &s = S();
  const uint8_t *o = p + 2;
  int32_t pt[3];
  switch (op) {
  case 25:
    std::memcpy(c.moveFromRequest, c.position, sizeof c.position);
    cameraPoint(o + 2, c.moveToRequest);
    c.moveDuration = secondsOf(u16(o));
    // Clears the bits that commands 32 and 36 set to follow an object and sets 0x8 and 0x80 for a
    // timed move, which commands 26 and 32 clear again. The duration is in 16.16 seconds: 30
    // frames give 131072.
    c.flags = (c.flags & ~(0x40u | 0x800 | 0x40000 | 0x80000)) | 0x1 | 0x8 | 0x80 | 0x200 | 0x10000;
    break;
  case 26:
    cameraPoint(o, c.position);
    // Both ends of the move take the new point, so nothing of an earlier move remains in them.
    std::memcpy(c.moveFromRequest, c.position, sizeof c.position);
    std::memcpy(c.moveToRequest, c.position, sizeof c.position);
    c.flags = (c.flags & ~(0x8u | 0x40 | 0x80 | 0x800 | 0x40000 | 0x80000)) | 0x1 | 0x200 | 0x10000;
    break;
  case 27:
    std::memcpy(c.lookFrom, c.lookBase, sizeof c.lookBase);
    cameraPoint(o + 2, c.lookTo);
    c.lookDuration = secondsOf(u16(o));
    c.flags = (c.flags & ~(0x4u | 0x400)) | 0x1 | 0x10 | 0x100 | 0x200;
    break;
  case 28:
    cameraPoint(o, pt);
    std::memcpy(c.lookBase, pt, sizeof pt);
    // A cut to a fixed point also drops any offset left by command 37.
    std::memset(c.lookOffset, 0, sizeof c.lookOffset);
    std::memcpy(c.lookFrom, pt, sizeof pt);
    std::memcpy(c.lookTo, pt, sizeof pt);
    c.flags = (c.flags & ~(0x10u | 0x100)) | 0x1 | 0x4 | 0x200 | 0x400;
    break;
  case 29:
    c.fovFrom = c.savedFov;
    c.fovTo = cameraAngleOf(u16(o + 2));
    c.fovDuration = secondsOf(u16(o));
    c.flags = ((c.flags | 0x1) & ~0x20u) | 0x200 | 0x1000 | 0x2000;
    break;
  case 30:
    // Start, end and saved angle are made equal, so a later zoom, which starts from savedFov,
    // begins here.
    c.fovFrom = c.fovTo = c.savedFov = cameraAngleOf(u16(o));
    c.fovDuration = 0;
    c.flags = (c.flags & ~(0x1000u | 0x2000)) | 0x20 | 0x200;
    break;
  case 31:
    S().cameraStopped = 1;
    break;
  case 32:
  case 36:
    // The pointer is kept, not the coordinates, so the object's later movement shows through it.
    c.positionObject = objectPosition(o);
    c.flags = (c.flags & ~(0x8u | 0x80)) | 0x40 | 0x200 | 0x800;
    if (op == 36)
      c.flags |= u16(o + 2) == 0 ? 0x40000u : 0x80000u;
    break;
  case 33:
    c.positionObject = nullptr;
    c.flags &= ~(0x40u | 0x800 | 0x40000 | 0x80000);
    break;
  case 34:
    c.lookObject = objectPosition(o);
    c.flags = (c.flags & ~(0x4u | 0x10 | 0x400)) | 0x8000;
    break;
  case 35:
    cameraPoint(o, c.lookBase);
    // The look object is the camera's own lookBase, so a fixed point is reached through the same
    // pointer as a moving one, and later writes to lookBase show through it.
    c.lookObject = c.lookBase;
    c.flags &= ~(0x4u | 0x10 | 0x400);
    break;
  case 37:
    // An offset is mirrored but gets no origin, being relative to the look object. Without one,
    // lookBase stands in.
    c.lookOffset[0] = i16(o) * s.mirrorX;
    c.lookOffset[1] = i16(o + 2);
    c.lookOffset[2] = i16(o + 4) * s.mirrorZ;
    if (!c.lookObject)
      c.lookObject = c.lookBase;
    c.flags = (c.flags & ~(0x4u | 0x10 | 0x400)) | 0x200 | 0x4000;
    break;
  default:
    break;
  }
  return len;
}

void CutScene_runStep()
{
  CutSceneState &s = S();
  if (!s.script || s.playMode != 1 || s.actorsStopped)
    return;
  const auto stream = s.script->actorStream;
  runGroup(stream.data(), s.actorPc, uint32_t(stream.size()), [](const uint8_t *p, int n) {
    if (n < 2)
      return 0;
    const int op = u16(p);
    // Opcodes up to 15 go to the actors and 22 to 24 to the ball. All others, unknown ones
    // included, go to the audio handler, which still returns their length.
    if (op <= 15)
      return CutScene_runActorCommand(p, n);
    if (op >= 22 && op <= 24)
      return CutScene_runBallCommand(p, n);
    return CutScene_runAudioCommand(p, n);
  });
}

void CutScene_runCameraFrame()
{
  CutSceneState &s = S();
  if (!s.cameraStream || s.cameraStopped)
    return;
  // The stream's first word is its length, counted from the start of the stream and so including
  // that word.
  runGroup(s.cameraStream, s.cameraPc, u16(s.cameraStream), CutScene_runCameraCommand);
}

void CutScene_startScript(const void *stream)
{
  CutSceneState &s = S();
  *Camera_scripted() = ScriptedCameraState{};
  s.frame = 0;
  s.clock = s.nextFrameAt = 0;
  // The stream is not copied, so it must outlive the playback. Null means no camera commands.
  s.cameraStream = static_cast<const uint8_t *>(stream);
  s.cameraPc = 2;
  s.cameraStopped = 0;
  // Must be set before the first camera frame below, because objectPosition chooses between live
  // and replay positions by it.
  s.playMode = 2;
  // The end the conceding team defends.
  const MatchPlayState &ps = *Match_playState();
  // An own goal is conceded by the player's own team, any other goal by the opponents: scorer's
  // team 0 gives 1. It stays -1 when neither is known, and the half the ball lies in decides
  // instead.
  int conceding = -1;
  if (ps.ownGoalPlayer && ps.ownGoalPlayer->team)
    conceding = ps.ownGoalPlayer->team->index;
  else if (ps.scorer && ps.scorer->team)
    conceding = 1 - ps.scorer->team->index;
  if (conceding >= 0 && Team_get(conceding))
    s.side = uint16_t(Team_get(conceding)->end != 0);
  else
    s.side = Ball_record()->position.z > 0;
  s.mirrorX = 1;
  // Side 0 flips z, so a script point at z 500 lands at -500. The group for frame 0 runs only
  // after this, as its points need the mirrors and origin.
  s.mirrorZ = s.side ? 1 : -1;
  s.origin[0] = s.origin[1] = s.origin[2] = 0;
  if (s.cameraStream)
    CutScene_runCameraFrame();
}
