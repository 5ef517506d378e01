// The scene-script player: mirrored points and headings, commands for empty
// actor slots, groups in frame order, camera commands and their objects live
// and in the replay, streams cut short, and the scene clock's frames.
#include <gtest/gtest.h>

#include "pc/source/match/ball.h"
#include "pc/source/match/event.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/players/loco.h"
#include "pc/source/players/player.h"
#include "pc/source/present/camera.h"
#include "pc/source/present/cutscene.h"
#include "pc/source/present/replay.h"
#include "pc/source/present/sceneplayer.h"

#include <vector>

namespace {

struct Bytes {
  std::vector<uint8_t> b;
  Bytes &w(int v)
  {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
    return *this;
  }
  Bytes &ref(int group, int pos)
  {
    b.push_back(uint8_t(group));
    b.push_back(uint8_t(pos));
    return *this;
  }
  Bytes &group(int frame, int count) { return w(frame).w(count); }
};

std::vector<int> heard;
void hear(int code, const void *) { heard.push_back(code); }

class ScenePlayer : public testing::Test {
protected:
  void SetUp() override
  {
    CutScene_init();
    Ball_clear();
    for (int i = 0; i < 3; i++) {
      players[i] = PlayerObject{};
      players[i].indexInTeam = i;
      Loco_init(&players[i].loco, nullptr, Point3{0, 0, 0});
    }
    CutSceneState &s = *CutScene_get();
    s.playMode = 1;
    s.actors[1] = &players[0];
    s.actors[11 + 4] = &players[1];
  }
  void TearDown() override
  {
    CutScene_init();
    Event_clearAll();
  }
  // Plays an actor stream from frame `from` to `to`.
  void playActors(const Bytes &stream, int from, int to)
  {
    script = SceneScript{};
    script.actorStream = {stream.b.data(), stream.b.size()};
    CutSceneState &s = *CutScene_get();
    s.script = &script;
    for (int f = from; f <= to; f++) {
      s.frame = uint16_t(f);
      CutScene_runStep();
    }
  }
  PlayerObject players[3];
  SceneScript script{};
};

} // namespace

TEST_F(ScenePlayer, PointsAndHeadingsFollowTheMirrors)
{
  struct Case {
    int mirrorX, mirrorZ, kind;
    int32_t x, z;       // the snap's point, origin (100, 0, -50)
    int32_t headings[4]; // of 0, 90, 200, 300 degrees
    int16_t turn;        // turn rate of 10 degrees
  };
  const Case cases[] = {
      {1, 1, 8, 400, 150, {0, 256, 569, 853}, 28},
      {-1, 1, 8, -200, 150, {1024, 768, 455, 171}, 28},
      {1, -1, 8, 400, -250, {512, 256, 967, 683}, -28},
      {-1, -1, 8, -200, -250, {512, 768, 57, 341}, -28},
      {-1, 1, 1, -200, 150, {1024, 768, 455, 171}, -28},  // below kind 2 both mirrors turn it
  };
  for (const Case &c : cases) {
    SetUp();
    CutSceneState &s = *CutScene_get();
    s.mirrorX = int16_t(c.mirrorX);
    s.mirrorZ = int16_t(c.mirrorZ);
    s.kind = int16_t(c.kind);
    s.origin[0] = 100;
    s.origin[2] = -50;
    Bytes st;
    st.group(0, 2).w(5).ref(0, 1).w(300).w(200).w(2).ref(0, 1).w(10);
    playActors(st, 0, 0);
    EXPECT_EQ(players[0].loco.posX, c.x) << c.mirrorX << c.mirrorZ;
    EXPECT_EQ(players[0].loco.posZ, c.z) << c.mirrorX << c.mirrorZ;
    EXPECT_EQ(players[0].anim.sceneTurn, c.turn) << c.mirrorX << c.mirrorZ << " kind " << c.kind;
    const int degrees[4] = {0, 90, 200, 300};
    for (int k = 0; k < 4; k++)
      EXPECT_EQ(CutScene_sceneHeading(degrees[k]), c.headings[k]) << c.mirrorX << c.mirrorZ << " " << degrees[k];
  }
}

TEST_F(ScenePlayer, AnEmptySlotTakesItsBytesAndAGroupWaitsForItsFrame)
{
  // Frame 0: a snap, a park and a lean for empty slots, then a snap of actor
  // 1; frame 3: the actor in group 1 moves; frame 2 comes after frame 3 and
  // so holds back frame 5's group for ever.
  Bytes st;
  st.group(0, 4).w(5).ref(0, 7).w(1).w(1).w(11).ref(1, 0).w(13).ref(0, 9).w(20).w(5).ref(0, 1).w(40).w(60);
  st.group(3, 1).w(5).ref(1, 4).w(-70).w(80);
  st.group(2, 1).w(5).ref(0, 1).w(999).w(999);
  st.group(5, 1).w(5).ref(1, 4).w(999).w(999);
  playActors(st, 0, 6);
  EXPECT_EQ(players[0].loco.posX, 40);
  EXPECT_EQ(players[0].loco.posZ, 60);
  EXPECT_EQ(players[1].loco.posX, -70);
  EXPECT_EQ(players[1].loco.posZ, 80);
  const uint16_t blocked = uint16_t(st.b.size() - 2 * 12);
  EXPECT_EQ(CutScene_get()->actorPc, blocked);
  EXPECT_EQ(players[2].loco.posX, 0);
}

TEST_F(ScenePlayer, AStreamCutShortEndsAndStopsStayStopped)
{
  // A group promising three commands with one and a half in the stream.
  Bytes st;
  st.group(0, 3).w(5).ref(0, 1).w(10).w(20).w(5).ref(0, 1);
  playActors(st, 0, 0);
  EXPECT_EQ(players[0].loco.posX, 10);
  EXPECT_EQ(CutScene_get()->actorPc, st.b.size());
  // Command 18 stops the actor stream; later groups never run.
  SetUp();
  Bytes stop;
  stop.group(0, 1).w(18).group(1, 1).w(5).ref(0, 1).w(30).w(30);
  playActors(stop, 0, 1);
  EXPECT_EQ(CutScene_get()->actorsStopped, 1u);
  EXPECT_EQ(players[0].loco.posX, 0);
  // The cue and event commands: 17, 19, 20 and 21 with a stage of 0..3.
  SetUp();
  heard.clear();
  for (int code : {EV_SCENE_AUDIO_111, EV_SCENE_AUDIO_115, EV_SCENE_AUDIO_118, EV_SCENE_AUDIO_CUE})
    Event_subscribe(code, 4, hear);
  Bytes ev;
  ev.group(0, 6).w(17).w(19).w(20).w(21).w(2).w(21).w(4).w(40);
  playActors(ev, 0, 0);
  EXPECT_EQ(heard, (std::vector<int>{EV_SCENE_AUDIO_111, EV_SCENE_AUDIO_115, EV_SCENE_AUDIO_118, EV_SCENE_AUDIO_CUE}));
  EXPECT_EQ(CutScene_get()->actorPc, ev.b.size());
}

TEST_F(ScenePlayer, CameraCommandsWriteTheScriptedCamera)
{
  CutSceneState &s = *CutScene_get();
  s.mirrorX = -1;
  s.mirrorZ = 1;
  s.origin[0] = 1000;
  Bytes cam;
  cam.w(0);
  cam.group(0, 3).w(26).w(200).w(300).w(400).w(29).w(30).w(45).w(34).ref(-2, 0);
  cam.group(2, 2).w(25).w(15).w(0).w(100).w(-500).w(37).w(10).w(20).w(30);
  cam.b[0] = uint8_t(cam.b.size());
  s.cameraStream = cam.b.data();
  s.cameraPc = 2;
  s.frame = 0;
  CutScene_runCameraFrame();
  ScriptedCameraState &c = *Camera_scripted();
  EXPECT_EQ(c.position[0], 800);
  EXPECT_EQ(c.position[1], 300);
  EXPECT_EQ(c.position[2], 400);
  EXPECT_EQ(c.moveToRequest[0], 800);
  EXPECT_EQ(c.fovTo, (45 * 65536 + 180) / 360);
  EXPECT_EQ(c.fovDuration, 30 * 65536 / 15);
  EXPECT_EQ(c.lookObject, &Ball_record()->position.x);
  EXPECT_EQ(c.flags & (SCAM_ACTIVE | SCAM_PENDING | SCAM_DIRECT_POSITION | SCAM_FOV_MOVE | SCAM_DIRECT_ANGLES),
            uint32_t(SCAM_ACTIVE | SCAM_PENDING | SCAM_DIRECT_POSITION | SCAM_FOV_MOVE | SCAM_DIRECT_ANGLES));
  s.frame = 1;
  CutScene_runCameraFrame();
  EXPECT_EQ(c.moveDuration, 0);
  s.frame = 2;
  CutScene_runCameraFrame();
  EXPECT_EQ(c.moveFromRequest[0], 800);
  EXPECT_EQ(c.moveToRequest[0], 1000);
  EXPECT_EQ(c.moveToRequest[2], -500);
  EXPECT_EQ(c.moveDuration, 65536);
  EXPECT_EQ(c.lookOffset[0], -10);
  EXPECT_EQ(c.lookOffset[2], 30);
  EXPECT_TRUE(c.flags & SCAM_START_MOVE);
  EXPECT_EQ(s.cameraPc, cam.b.size());
}

TEST_F(ScenePlayer, CameraObjectsComeFromTheReplayInAReplay)
{
  CutSceneState &s = *CutScene_get();
  const auto lookAt = [&](int group, int pos) {
    Bytes cam;
    cam.w(0).group(0, 1).w(34).ref(group, pos);
    cam.b[0] = uint8_t(cam.b.size());
    s.cameraStream = cam.b.data();
    s.cameraPc = 2;
    s.frame = 0;
    CutScene_runCameraFrame();
    return Camera_scripted()->lookObject;
  };
  // Live: the ball, the referee, an actor, and the referee for an empty slot.
  EXPECT_EQ(lookAt(-2, 0), &Ball_record()->position.x);
  EXPECT_EQ(lookAt(-1, 0), &Referee_state()->figureLoco.posX);
  EXPECT_EQ(lookAt(0, 1), &players[0].loco.posX);
  EXPECT_EQ(lookAt(0, 6), &Referee_state()->figureLoco.posX);
  // A replay's camera script: every object is the replay's follow point.
  s.playMode = 2;
  const int32_t *follow = Replay_followReferee();
  for (int g : {-2, -1, 0, 1})
    EXPECT_EQ(lookAt(g, 1), follow) << g;
}

TEST_F(ScenePlayer, AReplayScriptStartsAtItsFirstFrameFacingTheGoal)
{
  Bytes cam;
  cam.w(0).group(0, 1).w(26).w(0).w(200).w(2000).group(1, 1).w(26).w(0).w(300).w(2100);
  cam.b[0] = uint8_t(cam.b.size());
  Ball_record()->position.z = -100;
  Match_playState()->scorer = nullptr;
  Match_playState()->ownGoalPlayer = nullptr;
  CutScene_startScript(cam.b.data());
  CutSceneState &s = *CutScene_get();
  EXPECT_EQ(s.playMode, 2);
  EXPECT_EQ(s.mirrorZ, -1);
  EXPECT_EQ(Camera_scripted()->position[2], -2000);
  // The clock: frame 0 at once, frame 1 a frame (4.0 units) later.
  CutScene_runClock(2 << 16);
  EXPECT_EQ(Camera_scripted()->position[2], -2000);
  CutScene_runClock(2 << 16);
  EXPECT_EQ(Camera_scripted()->position[2], -2100);
  EXPECT_EQ(s.frame, 2);
}
