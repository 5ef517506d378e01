// The match render state; see the header.
#include "pc/source/rm/rmstate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "mosk/cmn/random.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/weather.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/control.h"
#include "pc/source/players/player.h"
#include "pc/source/present/camera.h"
#include "pc/source/present/replay.h"
#include "pc/source/rm/rmball.h"
#include "pc/source/rm/rmenv.h"
#include "pc/source/rm/rmindic.h"
#include "pc/source/rm/rmmenuview.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/fetrain.h"
#include "pc/source/shell/reslist.h"
#include "pc/source/t3d/t3dxform.h"

// Keeps the one block the match is drawn from and fills it from the simulation. Render_setupMatch
// resets the block, gives the records their side and place and sets the fixed values; it must run
// before Render_updateFromMatch, which relies on those places and refreshes camera, people,
// markers, arrow and clock for each displayed frame. Both refill records through Render_initRecord
// when a person is new. Settings that must outlast the block's reset or restore, such as the arrow
// source, sit beside it in the same module object.
const char kRefereeName[] = "Referee";

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr const char *kShortText = "XXX";

struct Module {
  MatchRenderState block;
  int playersVisible = 1;
  int adBoardFlag = 0;
  int poseReset = 0;
  int restarted = 0;
  int filled = 0;  // records the set-up gave a side and place
  float shadowLights[4][3] = {};
  SetPlayArrowSource arrowSource = nullptr;
};
Module ms;

// The side and place of each record: side 0 first, then side 1, then the
// officials, without gaps.
int sideCount(int side)
{
  // The officials' count is the one Render_setupMatch stored: 0 in training, which hides the
  // referee's record although it was filled.
  if (side == 2)
    return ms.block.onPitch[2];
  const TeamRecord *t = Team_get(side);
  // A missing team counts as 0, and the limit of 11 keeps record places inside the 11-entry player
  // and replay arrays.
  return t ? std::clamp(t->playerCount, 0, 11) : 0;
}

bool trainingMatch() { return Match_settings()->matchKind == 1; }

bool livePlay()
{
  return CutScene_state() != 8 && !(Match_clock()->clockFlags & CLOCK_PERIOD_OVER) && Match_isLivePlay();
}

// The set-piece taker's button configuration, looked up once and kept while
// some record shows the buttons (-1: not looked up).
struct ButtonCache {
  // A found value, the default 7 included, stays until a whole update passes in which no record
  // asks for it.
  int configuration = -1;
  bool used = false;
};
ButtonCache buttons;

int buttonConfiguration(const PlayerRenderRecord &r)
{
  // Set before the early return, so that a cached answer also counts as use; otherwise the update
  // would drop the cache after every frame that only read it.
  buttons.used = true;
  if (buttons.configuration >= 0)
    return buttons.configuration;
  // Stays 7 when there is no taker, or when neither he nor a player of the other side is under
  // control.
  int found = 7;
  if (const PlayerObject *taker = Match_playState()->setPieceTaker) {
    if (taker->control) {
      found = taker->control->configuration;
    } else if (r.side == 0 || r.side == 1) {
      // A computer-controlled taker: the first controlled player of the
      // other side shows the buttons he would press.
      const TeamRecord *other = Team_get(1 - r.side);
      for (int i = 0; other && i < 11; i++)
        if (other->players[i] && other->players[i]->control) {
          found = other->players[i]->control->configuration;
          break;
        }
    }
  }
  buttons.configuration = found;
  return found;
}

// The three marker slots of a visible player in live play from his
// indicator words: a ground marker, a direction or set-piece marker and the
// shot power or injury marker.
void fillSlots(PlayerRenderRecord &r, const PlayerObject *p)
{
  // Each word holds a presence bit in bit 0, a signed 15-bit value in bits 1 to 15 and a colour
  // code in the upper half. A value field of 0x7FFF has bit 0x4000 set and so reads as 0x7FFF -
  // 0x8000 = -1. Starting from zero makes an unwritten word count as absent.
  uint32_t w[9] = {};
  Player_getIndicator(p, w);
  const auto present = [&](int i) { return (w[i] & 1) != 0; };
  const auto value = [&](int i) {
    const int32_t v = int32_t(w[i] >> 1 & 0x7FFF);
    return v & 0x4000 ? v - 0x8000 : v;
  };
  const auto colour = [&](int i) { return Indicator_codeColour(int(w[i] >> 16)); };
  // The lowest of words 0 to 3 that is present wins and gives kind 1 to 4; the others are ignored.
  for (int i = 0; i < 4; i++)
    if (present(i)) {
      r.slot[0] = {1 + i, colour(i), 0.0f};
      break;
    }
  // Slot 1 takes the first present of words 4, 5 and 6. Word 4 is a direction with 1023 steps to
  // the turn, offset by a quarter turn: value 0 gives -pi/2. If word 5 is present but yields no
  // button, the slot stays empty and word 6 is not tried.
  if (present(4))
    r.slot[1] = {5, colour(4), -1.570795f - float(value(4)) * 2.0f * 3.14159f / 1023.0f};
  else if (present(5)) {
    int kind = 0, colourId = 0;
    const int languageLow = int(FEOPTgetWord(8) & 0xFF);
    if (Indicator_buttonKind(buttonConfiguration(r), value(5), languageLow, &kind, &colourId))
      r.slot[1] = {kind, colourId, 0.0f};
  }
  // Word 6 asks for a border arrow (value 3 or 4), drawn when the player is
  // off the screen.
  else if (present(6) && (value(6) == 3 || value(6) == 4))
    r.slot[1] = {value(6) == 3 ? 17 : 16, colour(6), 0.0f};
  // Power comes in tenths, so 7 gives 0.7. With the power bar switched off the value is fixed at
  // 1.0, which the merge below treats as full.
  if (present(7))
    r.slot[2] = {18, colour(7), Match_settings()->powerBar ? float(value(7)) / 10.0f : 1.0f};
  else if (present(8))
    r.slot[2] = {19, 1, 0.0f};
  // A kind 1 ground marker and a power marker are never kept together. At 0.7 the power marker
  // takes over the ground marker's colour and replaces it; at 1.0 the power marker is dropped and
  // the ground marker stays.
  if (r.slot[0].kind == 1 && r.slot[2].kind == 18) {
    if (r.slot[2].value >= 1.0f) {
      r.slot[2].kind = 0;
    } else {
      r.slot[2].colour = r.slot[0].colour;
      r.slot[0].kind = 0;
    }
  }
}

void takeCamera(MatchRenderState &b)
{
  int32_t pos[3];
  uint16_t yaw, pitch;
  int32_t fov;
  // The menu view replaces the match camera while a menu is open, except in cutscene state 8,
  // during a replay or on screen 20. The open training menu in game mode 25 takes it regardless of
  // those three.
  const bool menuCamera = (b.menuMode == 1 && CutScene_state() != 8 && !Replay_isRunning() &&
                           !(FESYSgetScreen() && FESYSgetScreen()->number == 20)) ||
                          (FETMglobals()->gameMode == 25 && FETRAINisMenuOpen());
  if (menuCamera) {
    Render_updateMenuView();
    const MenuView &v = Render_getMenuView();
    pos[0] = v.x;
    pos[1] = v.y;
    pos[2] = v.z;
    yaw = uint16_t(v.yaw);
    pitch = uint16_t(v.pitch);
    fov = v.fov;
  } else {
    Camera_getView(pos, &yaw, &pitch, &fov);
  }
  for (int i = 0; i < 3; i++)
    b.camera[i] = float(pos[i]);
  // Angles arrive with 65536 units to the turn: a yaw of 16384 becomes pi/2. Pitch also changes
  // sign.
  b.cameraYaw = float(yaw) * kTwoPi / 65536.0f;
  b.cameraPitch = float(pitch) * -kTwoPi / 65536.0f;
  b.cameraFov = float(fov) * kTwoPi / 65536.0f;
}

} // namespace

// Hands out the live block itself, not a copy. Its address never changes, since set-up and restore
// overwrite it in place.
MatchRenderState *Render_state() { return &ms.block; }

const float (*RenderPlayers_shadowLights())[3] { return ms.shadowLights; }

void RenderPlayers_requestPoseReset() { ms.poseReset = 1; }
int RenderPlayers_poseResetRequested() { return ms.poseReset; }
void RenderPlayers_setPoseReset(int flag) { ms.poseReset = flag; }

// The record must be an element of the block's own array with side and indexInSide already set,
// because its position in the array is passed on to RenderPlayers_takeLook.
void Render_initRecord(PlayerRenderRecord *r)
{
  if (!r)
    return;
  const int i = int(r - ms.block.records);
  r->change = RR_KIT | RR_BODY | RR_HANDS;
  if (r->side == 2) {
    r->visible = 1;
    r->name = kRefereeName;
    r->shortText = kShortText;
    r->shirt = -1;
    r->kitKind = 4;
    r->object = nullptr;
    r->playerId = r->playerKey = 0;
    for (int32_t &w : r->look)
      w = 0;
    r->look[4] = r->look[5] = 1;
    r->variantBits = int32_t(RANDOM_get() % 2);
    const PlayerInfo &ref = *RenderLook_getReferee();
    RenderPlayers_takeLook(i, ref);
    // Set again after RenderPlayers_takeLook, so the referee keeps these two values whatever that
    // call leaves in them.
    r->shirt = -1;
    r->name = kRefereeName;
    return;
  }
  const TeamRecord *t = Team_get(r->side);
  const int count = t ? std::clamp(t->playerCount, 0, 11) : 0;
  PlayerObject *p = r->indexInSide < count ? t->players[r->indexInSide] : nullptr;
  // Leaves id, key and object untouched, so the update still sees a difference when another player
  // later takes this place.
  if (!p || !p->squadMember) {
    r->visible = 0;
    return;
  }
  const PlayerInfo &info = *p->squadMember;
  const bool keeper = p->formationSlot == 0;
  r->visible = 1;
  r->shortText = kShortText;
  r->playerId = info.id;
  r->playerKey = p->squadIndex;
  r->object = p;
  // Gives 0 and 1 for side 0's outfield players and keeper, 2 and 3 for side 1's; the referee has
  // 4.
  r->kitKind = keeper ? (r->side == 0 ? 1 : 3) : (r->side == 0 ? 0 : 2);
  for (int32_t &w : r->look)
    w = 0;
  r->look[3] = keeper;
  r->look[4] = r->look[5] = 1;
  r->variantBits = int32_t(RANDOM_get() % 2);
  RenderPlayers_takeLook(i, info);
}

// Has to follow the reset of the block in Render_setupMatch, which would otherwise wipe the
// placement values.
void Render_setTrophyResources()
{
  RESLISTsetName(59, "pccup.t3d");
  RESLISTsetName(74, "pccup.tpl");
  RESLISTsetName(73, "trop.fsh");
  static const float kPlace[6] = {-8.2f, 8.9f, 40.9f, 6.4f, 4.9f, 16.9f};
  std::memcpy(ms.block.trophy.place, kPlace, sizeof kPlace);
}

void Render_arrowFromAim(const SetPlayArrowAim &aim, const float ball[3], RenderArrow *out)
{
  const float turn = 2.0f * std::numbers::pi_v<float>;
  out->visible = 1;
  // Yaw lies half the spread off the aim direction, and the six segments add up to the full
  // spread. Direction 256 with spread 64 gives (256 - 32) / 1024 = 0.21875 of a turn before the
  // sign and half-turn offset, and six segments of 3.75 degrees.
  out->yaw = float(aim.direction - aim.spread / 2) / 1024.0f * -turn - std::numbers::pi_v<float>;
  out->pitch = float(aim.elevation) / 1024.0f * turn;
  for (int k = 0; k < 3; k++)
    out->origin[k] = ball[k];
  out->length = float(aim.power) / 65536.0f;
  for (float &s : out->segment)
    s = float(aim.spread) / 1024.0f * turn / 6.0f;
}

void Render_setArrowSource(SetPlayArrowSource source) { ms.arrowSource = source; }

void Render_setupMatch()
{
  // The referee is chosen before the records are filled, because Render_initRecord reads his look.
  RenderLook_chooseReferee();
  RenderPlayers_requestPoseReset();
  const bool training = trainingMatch();
  ms.playersVisible = !training;
  RenderPlayers_clearRecords();
  MatchRenderState &b = ms.block;
  // Clears everything from the previous match, the menu mode included, so all block values must be
  // written after this.
  b = MatchRenderState{};
  b.recordCount = RENDER_RECORDS;
  b.paletteVariant = 1;
  b.onPitch[2] = training ? 0 : 1;
  const MatchSettings &s = *Match_settings();
  int n = 0;
  for (int side = 0; side < 3; side++) {
    // Records are packed without gaps: with 10 and 11 players the referee becomes record 21 and
    // record 22 stays unfilled.
    const int count = side < 2 ? std::clamp(s.teams[side].playersOnPitch, 0, 11) : 1;
    for (int k = 0; k < count && n < RENDER_RECORDS; k++, n++) {
      PlayerRenderRecord &r = b.records[n];
      r.side = side;
      r.indexInSide = k;
      Render_initRecord(&r);
    }
  }
  ms.filled = n;
  const PitchGeometry &g = *Pitch_geometry();
  const float W = float(g.width), L = float(g.length);
  b.pitchCorner[0] = W / 2;
  b.pitchCorner[2] = L / 2;
  b.goalPoint[0][2] = -L / 2;
  b.goalPoint[1][2] = L / 2;
  Render_setTrophyResources();
  b.floodlit = !training && s.lightPhase != 0;
  // The environment's pitch wear and variant, stage and game mode.
  if (const MatchConditions *c = WEATHERconditions())
    Env_setMatchValues(Env_matchValuesOf(*c, s));
  // Kind 4 becomes 3, and any kind not listed, 3 among them, counts as clear.
  switch (s.weatherKind) {
  case 1: b.weather = 1; break;
  case 2: b.weather = 2; break;
  case 4: b.weather = 3; break;
  default: b.weather = 0; break;
  }
  ms.adBoardFlag = 1;
  RenderPitchSizes &p = b.pitch;
  p.width = W;
  p.length = L;
  p.penaltyAreaWidth = float(g.penaltyAreaWidth);
  p.penaltyAreaDepth = float(g.penaltyAreaDepth);
  p.goalAreaWidth = float(g.goalAreaWidth);
  p.goalAreaDepth = float(g.goalAreaDepth);
  p.centreCircleRadius = float(g.centreCircleRadius);
  p.cornerArcRadius = p.cornerArcRadius2 = 48.0f;
  for (int e = 0; e < 2; e++) {
    p.penaltySpot[e][0] = float(g.penaltySpot[e].x);
    p.penaltySpot[e][1] = float(g.penaltySpot[e].y);
    p.penaltySpot[e][2] = float(g.penaltySpot[e].z);
  }
  static const float kFloodlights[4][3] = {
      {1600, 3200, 3200}, {1600, 3200, -3200}, {-1600, 3200, 3200}, {-1600, 3200, -3200}};
  std::memcpy(ms.shadowLights, kFloodlights, sizeof kFloodlights);
  // By day only the first light row is replaced; the other three keep their floodlight positions,
  // and the shadow count of 1 says they don't apply.
  if (b.floodlit) {
    b.shadowCount = 4;
  } else {
    b.shadowCount = 1;
    ms.shadowLights[0][0] = 9600;
    ms.shadowLights[0][1] = 19200;
    ms.shadowLights[0][2] = -9600;
  }
}

void Render_updateFromMatch()
{
  MatchRenderState &b = ms.block;
  // Comes first because the cutscene light below is derived from the camera yaw just stored.
  takeCamera(b);
  if (CutScene_state() == 8) {
    b.lightDir[0] = 0.6f;
    b.lightDir[1] = b.cameraYaw - std::numbers::pi_v<float> / 2;
    b.lightDir[2] = 0.1f;
  } else {
    b.lightDir[0] = 60.3f;
    b.lightDir[1] = 60.2f;
    b.lightDir[2] = 110.0f;
  }
  T3D_setShading(1);

  ReplayPosition team[2][11] = {}, referee = {};
  int32_t ball[3] = {};
  uint32_t orientation = 0;
  Replay_readFrame(team[0], team[1], &referee, ball, &orientation, nullptr, nullptr);
  Ball_takeFrame(ball, orientation);
  b.onPitch[0] = sideCount(0);
  b.onPitch[1] = sideCount(1);

  const bool live = livePlay();
  buttons.used = false;
  // A person whose x exceeds twice the pitch length is treated as absent from the frame and
  // hidden.
  const float twiceLength = 2.0f * float(Pitch_geometry()->length);
  const BallRecord &br = *Ball_record();
  for (int i = 0; i < RENDER_RECORDS; i++) {
    PlayerRenderRecord &r = b.records[i];
    // Hides the last places of a side that now has fewer players than at set-up. It also
    // guarantees that Team_get below returns a team, since a missing one counts 0 players.
    if (i >= ms.filled || r.indexInSide >= sideCount(r.side)) {
      r.visible = 0;
      continue;
    }
    PlayerObject *p = nullptr;
    if (r.side == 2) {
      r.visible = 1;
    } else {
      p = Team_get(r.side)->players[r.indexInSide];
      if (!p || !p->squadMember) {
        r.visible = 0;
        continue;
      }
      r.visible = 1;
      // Any change of id, squad index or object, as after a substitution, refills the record
      // before it is drawn.
      if (p->squadMember->id != r.playerId || p->squadIndex != r.playerKey || p != r.object)
        Render_initRecord(&r);
      r.marker = live && (br.owner == p || p->control != nullptr);
    }
    if (!ms.playersVisible)
      r.visible = 0;
    const ReplayPosition &at = r.side == 2 ? referee : team[r.side][r.indexInSide];
    if (float(at.x) > twiceLength)
      r.visible = 0;
    if (!r.visible)
      continue;
    r.x = float(at.x);
    r.y = float(at.y);
    r.z = float(at.z);
    // fillSlots writes only the slots it needs, so last frame's markers must be cleared first.
    for (IndicatorSlot &s : r.slot)
      s.kind = 0;
    if (live && p)
      fillSlots(r, p);
  }
  // Nobody asked for the buttons in this update, so the next set piece looks the configuration up
  // afresh.
  if (!buttons.used)
    buttons.configuration = -1;
  // The set-play arrow while a human aims, not over a replay.
  b.arrow.visible = 0;
  SetPlayArrowAim aim{};
  if (ms.arrowSource && ms.arrowSource(&aim) && aim.active && !Match_isReplayShowing())
    Render_arrowFromAim(aim, b.ball, &b.arrow);
  uint32_t seconds = 0, added = 0;
  Clock_getDisplayTime(&seconds, &added);
  b.clockSeconds = int32_t(seconds);
  b.clockAdded = int32_t(added);
  // Both are switched off in each update, so code that wants them shown has to set them
  // afterwards.
  b.trophy.posed = 0;
  b.targetFlag = 0;
  b.live = live;
  b.adBoards = ms.adBoardFlag;
}

int Render_setOption(int which, int value)
{
  // The live flag is part of the block and is rewritten by the next update. Player visibility lies
  // outside it and holds until changed or until the next set-up.
  if (which == 0) {
    const int old = ms.block.live;
    ms.block.live = value;
    return old;
  }
  if (which == 1)
    ms.playersVisible = value;
  return 0;
}

int Render_getOption(int which)
{
  if (which == 0)
    return ms.block.live;
  if (which == 1)
    return ms.playersVisible;
  return 0;
}

void Render_setMenuMode(int mode)
{
  // The mode takes effect at the next update, where takeCamera chooses the view.
  ms.block.menuMode = mode;
  Render_pickMenuView();
}

void Render_endMatch() {}
void Render_setRestarted(int flag) { ms.restarted = flag; }

size_t Render_getStateSize() { return sizeof(MatchRenderState); }

// The buffer must hold Render_getStateSize bytes. Pointers are copied too, but a restore ignores
// them.
void Render_saveState(void *buffer)
{
  if (buffer)
    std::memcpy(buffer, &ms.block, sizeof ms.block);
}

void Render_restoreState(const void *buffer)
{
  if (!buffer)
    return;
  // The records' text and player pointers stay the live ones.
  struct Pointers {
    const char *name, *shortText;
    PlayerObject *object;
  } keep[RENDER_RECORDS];
  // The live pointers are put aside before the copy overwrites them, as saved ones may refer to
  // objects that have since gone. If a restored id no longer matches the player in that place, the
  // next update refills the record.
  for (int i = 0; i < RENDER_RECORDS; i++)
    keep[i] = {ms.block.records[i].name, ms.block.records[i].shortText, ms.block.records[i].object};
  std::memcpy(&ms.block, buffer, sizeof ms.block);
  for (int i = 0; i < RENDER_RECORDS; i++) {
    ms.block.records[i].name = keep[i].name;
    ms.block.records[i].shortText = keep[i].shortText;
    ms.block.records[i].object = keep[i].object;
  }
}
