// The match render state: records filled from the team lists at set-up,
// kept in step with the match every frame (a sent-off player's place
// empties, a substitute's place is re-initialised, training hides everyone
// until the drill is set up, a person parked beyond the pitch is not drawn),
// the camera from the camera system or the menu backdrop, and the block's
// save and restore.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "pc/source/comm/fecontrl.h"
#include "pc/source/comm/mply.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "pc/source/present/camera.h"
#include "pc/source/present/replay.h"
#include "pc/source/players/control.h"
#include "pc/source/rm/rmmenuview.h"
#include "pc/source/rm/rmrecords.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/reslist.h"

namespace {

PlayerObject objects[2][11];
PlayerInfo infos[2][12];  // the twelfth of each side comes on as a substitute

class RenderState : public testing::Test {
protected:
  void SetUp() override
  {
    RESLISTinstallMatchFiles();
    Team_clearRecords();
    Pitch_init(0);
    Replay_free();
    Replay_init(REPLAY_RING_BYTES, 1, REPLAY_CLIP_BYTES, 0);
    MatchSettings &s = *Match_settings();
    s.matchKind = 0;
    s.weatherKind = 0;
    s.lightPhase = 0;
    for (int t = 0; t < 2; t++) {
      TeamRecord &team = *Team_get(t);
      team.index = t;
      team.playerCount = 11;
      s.teams[t].playersOnPitch = 11;
      for (int i = 0; i < 12; i++) {
        PlayerInfo &p = infos[t][i];
        p = PlayerInfo{};
        p.id = uint16_t(1000 + 100 * t + i);
        p.p10 = uint8_t(i % 4);
        p.p14 = uint8_t(i % 10);
        p.p18 = uint8_t(i % 6);
        p.shirt = uint8_t(i + 1);
        std::snprintf(p.name, sizeof p.name, "Player %d-%d", t, i);
      }
      for (int i = 0; i < 11; i++) {
        PlayerObject &o = objects[t][i];
        o = PlayerObject{};
        o.indexInTeam = i;
        o.formationSlot = i;
        o.squadIndex = i;
        o.team = &team;
        o.squadMember = &infos[t][i];
        o.loco.posX = -500 + 100 * i;
        o.loco.posZ = t ? 300 : -300;
        team.players[i] = &o;
      }
    }
    Referee_state()->figureLoco.posX = 40;
    Referee_state()->figureLoco.posZ = 50;
  }
  void TearDown() override
  {
    Replay_free();
    Match_settings()->matchKind = 0;
    Render_setMenuMode(0);
  }
  // One tick of the recorder (what the shown frame holds), then the update.
  void frame()
  {
    Replay_recordTick();
    Render_updateFromMatch();
  }
  static PlayerRenderRecord &rec(int i) { return Render_state()->records[i]; }
};

TEST_F(RenderState, SetUpFillsTheRecordsFromTheTeamLists)
{
  Render_setupMatch();
  const MatchRenderState &b = *Render_state();
  EXPECT_EQ(b.recordCount, 23);
  EXPECT_EQ(b.paletteVariant, 1);
  EXPECT_EQ(b.shadowCount, 1);
  EXPECT_FLOAT_EQ(b.pitchCorner[0], float(Pitch_geometry()->width) / 2);
  EXPECT_FLOAT_EQ(b.goalPoint[1][2], float(Pitch_geometry()->length) / 2);
  EXPECT_FLOAT_EQ(b.pitch.cornerArcRadius, 48.0f);
  EXPECT_FLOAT_EQ(RenderPlayers_shadowLights()[0][1], 19200.0f);  // the sun
  EXPECT_FLOAT_EQ(b.trophy.place[2], 40.9f);
  EXPECT_STREQ(RESLISTgetEntry(59)->name, "pccup.t3d");
  EXPECT_STREQ(RESLISTgetEntry(73)->name, "trop.fsh");
  EXPECT_EQ(RenderPlayers_poseResetRequested(), 1);
  for (int i = 0; i < 22; i++) {
    const PlayerRenderRecord &r = rec(i);
    const int side = i / 11, k = i % 11;
    SCOPED_TRACE(i);
    EXPECT_EQ(r.side, side);
    EXPECT_EQ(r.indexInSide, k);
    EXPECT_EQ(r.change, 13);
    EXPECT_EQ(r.visible, 1);
    EXPECT_EQ(r.object, &objects[side][k]);
    EXPECT_EQ(r.playerId, infos[side][k].id);
    EXPECT_STREQ(r.name, infos[side][k].name);
    EXPECT_STREQ(r.shortText, "XXX");
    EXPECT_EQ(r.shirt, k + 1);
    EXPECT_EQ(r.kitKind, k == 0 ? (side ? 3 : 1) : (side ? 2 : 0));
    EXPECT_EQ(r.look[3], k == 0);  // the goalkeeper's long sleeves
    EXPECT_EQ(r.look[4] + r.look[5], 2);
    EXPECT_EQ(r.skinTone, k % 4);
    EXPECT_EQ(r.look[1], k % 10);
    EXPECT_EQ(r.hairColour, k % 6);
    EXPECT_LE(r.variantBits, 1);
  }
  const PlayerRenderRecord &ref = rec(22);
  EXPECT_EQ(ref.side, 2);
  EXPECT_STREQ(ref.name, "Referee");
  EXPECT_EQ(ref.shirt, -1);
  EXPECT_EQ(ref.kitKind, 4);
  EXPECT_EQ(ref.object, nullptr);

  // A floodlit match: four shadows from the floodlight towers.
  Match_settings()->lightPhase = 2;
  Match_settings()->weatherKind = 4;
  Render_setupMatch();
  EXPECT_EQ(b.floodlit, 1);
  EXPECT_EQ(b.weather, 3);
  EXPECT_EQ(b.shadowCount, 4);
  EXPECT_FLOAT_EQ(RenderPlayers_shadowLights()[0][1], 3200.0f);
}

TEST_F(RenderState, FramesFollowTheMatch)
{
  Render_setupMatch();
  frame();
  const MatchRenderState &b = *Render_state();
  EXPECT_FLOAT_EQ(rec(3).x, -200.0f);
  EXPECT_FLOAT_EQ(rec(14).z, 300.0f);
  EXPECT_FLOAT_EQ(rec(22).x, 40.0f);
  EXPECT_EQ(b.onPitch[0], 11);
  EXPECT_EQ(b.onPitch[2], 1);
  for (int i = 0; i < 23; i++)
    EXPECT_EQ(rec(i).visible, 1) << i;

  // Side 0 loses a player: the last place empties, the others keep theirs.
  Team_get(0)->playerCount = 10;
  frame();
  EXPECT_EQ(rec(10).visible, 0);
  EXPECT_EQ(rec(9).visible, 1);
  EXPECT_EQ(rec(11).visible, 1);
  EXPECT_EQ(b.onPitch[0], 10);
  Team_get(0)->playerCount = 11;

  // A substitute at side 1's place 4 re-initialises that record only.
  for (int i = 0; i < 23; i++)
    rec(i).change = 0;
  objects[1][4].squadMember = &infos[1][11];
  objects[1][4].squadIndex = 11;
  frame();
  EXPECT_EQ(rec(15).change, 13);
  EXPECT_EQ(rec(15).playerId, infos[1][11].id);
  EXPECT_STREQ(rec(15).name, infos[1][11].name);
  EXPECT_EQ(rec(14).change, 0);
  EXPECT_EQ(rec(16).change, 0);

  // Parked beyond twice the pitch length: not drawn (only +x is tested).
  objects[0][2].loco.posX = 2 * Pitch_geometry()->length + 1;
  objects[0][3].loco.posX = -(2 * Pitch_geometry()->length + 1);
  frame();
  EXPECT_EQ(rec(2).visible, 0);
  EXPECT_EQ(rec(3).visible, 1);

  // The ball one frame later: its centre 8 above its point.
  Ball_record()->position = {10, 0, 20};
  frame();
  EXPECT_FLOAT_EQ(b.ball[1], 8.0f);
  EXPECT_FLOAT_EQ(b.ball[2], 20.0f);
}

// A pad given a side drives a controller: its player's disc shows that pad's
// colour (the pad number), and at a set piece he takes the button icons of
// the pad's kind.
TEST_F(RenderState, AControlledPlayersMarkersShowHisPad)
{
  struct Case {
    int pad, kind;
    int discColour, icon, iconColour;
  } cases[] = {{0, 1, 2, 14, 0}, {2, 7, 3, 7, 0}, {3, 4, 4, 10, 3}};
  MPLYreset();
  FEPADreset();
  MPLYcommand(MPLY_OPEN, nullptr, 0);
  Render_setupMatch();
  MatchPlayState &play = *Match_playState();
  const int32_t phase = play.phase;
  play.phase = 3;  // a restart: the set-piece slots show
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pad);
    FECONTRL_reset();
    FECONTRL_setLocalPadKind(c.pad, c.kind);
    FECONTRL_setPadSide(c.pad, 0);
    ASSERT_EQ(FECONTRL_assignMatchControllers(Match_attachController), 1);
    EXPECT_EQ(FECONTRL_getControllerPad(0), uint32_t(c.pad));
    PlayerObject *p = Control_slot(0)->player;
    ASSERT_NE(p, nullptr);
    p->setPieceSlot = 1;
    play.setPieceTaker = p;
    p->indicatorCount = Player_updateIndicator(p, p->indicator);
    frame();
    const PlayerRenderRecord &r = rec(p->indexInTeam);
    ASSERT_EQ(r.object, p);
    EXPECT_EQ(r.slot[0].kind, 2) << "a controlled player off the ball: the disc";
    EXPECT_EQ(r.slot[0].colour, c.discColour);
    EXPECT_EQ(r.slot[1].kind, c.icon) << "the second button of the pad's kind";
    EXPECT_EQ(r.slot[1].colour, c.iconColour);
    // A frame without the buttons lets the next set piece look them up.
    p->setPieceSlot = -1;
    p->indicatorCount = Player_updateIndicator(p, p->indicator);
    frame();
    FECONTRL_setLocalPadKind(c.pad, -1);
  }
  play.setPieceTaker = nullptr;
  play.phase = phase;
  FECONTRL_reset();
  FECONTRL_assignMatchControllers(Match_attachController);
  MPLYreset();
}

TEST_F(RenderState, TrainingHidesEveryoneUntilTheDrillIsSetUp)
{
  Match_settings()->matchKind = 1;
  Match_settings()->lightPhase = 2;
  Render_setupMatch();
  EXPECT_EQ(Render_state()->floodlit, 0);  // training is played by day
  frame();
  for (int i = 0; i < 23; i++)
    EXPECT_EQ(rec(i).visible, 0) << i;
  EXPECT_EQ(Render_setOption(1, 1), 0);
  frame();
  EXPECT_EQ(rec(0).visible, 1);
  EXPECT_EQ(rec(21).visible, 1);
  EXPECT_EQ(rec(22).visible, 0);  // no officials on a training pitch
}

TEST_F(RenderState, OptionsAndTheMenuCamera)
{
  Render_setupMatch();
  frame();
  const int live = Render_state()->live;
  EXPECT_EQ(Render_setOption(0, 7), live);
  EXPECT_EQ(Render_getOption(0), 7);
  EXPECT_EQ(Render_setOption(5, 1), 0);

  // The camera system's view, angles 65536 a turn.
  Camera_state()->posX = 100;
  Camera_state()->yaw = 16384;
  Camera_state()->pitch = 0;
  Camera_state()->fov = 4096;
  frame();
  const MatchRenderState &b = *Render_state();
  EXPECT_FLOAT_EQ(b.camera[0], 100.0f);
  EXPECT_NEAR(b.cameraYaw, std::numbers::pi / 2, 1e-6);
  EXPECT_NEAR(b.cameraFov, std::numbers::pi / 8, 1e-6);
  EXPECT_FLOAT_EQ(b.lightDir[2], 110.0f);

  // An in-match menu: the backdrop view.
  Render_setMenuMode(1);
  frame();
  const MenuView &v = Render_getMenuView();
  EXPECT_FLOAT_EQ(b.camera[0], float(v.x));
  EXPECT_FLOAT_EQ(b.camera[2], float(v.z));
  EXPECT_NEAR(b.cameraPitch, -float(v.pitch) * 2 * std::numbers::pi / 65536, 1e-5);
  EXPECT_EQ(b.menuMode, 1);
}

TEST_F(RenderState, SaveAndRestoreKeepTheLivePointers)
{
  Render_setupMatch();
  frame();
  ASSERT_GT(Render_getStateSize(), sizeof(PlayerRenderRecord) * 23);
  std::vector<uint8_t> saved(Render_getStateSize());
  Render_saveState(saved.data());
  MatchRenderState other;
  std::memcpy(&other, saved.data(), sizeof other);
  other.records[5].name = "someone else";
  other.records[5].object = nullptr;
  other.records[5].x = 1234;
  other.weather = 2;
  Render_restoreState(&other);
  EXPECT_EQ(rec(5).object, &objects[0][5]);
  EXPECT_STREQ(rec(5).name, infos[0][5].name);
  EXPECT_FLOAT_EQ(rec(5).x, 1234.0f);
  EXPECT_EQ(Render_state()->weather, 2);
}

} // namespace
