// Set-play selection and launch; see setplay.h.
#include "pc/source/match/setplay.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "pc/source/players/teamai.h"

#include "mosk/cmn/math.h"

#include <cstdlib>

namespace {

// Keeps the one set-play selection, sel, and carries it from choice to launch to end. A request or
// a cycled choice fills sel; SetPlay_tick counts its time, launches it when the time is up during
// a throw-in, corner or free kick, and then watches for play moving on. Launching takes a script
// entry into the slot and starts it. Failures and the routine's own end lead back to
// SetPlay_cancel, which resets sel and frees the script.
SetPlaySelection sel = {2, -1, -1, 0, 0, -1, -1, SETPLAY_IDLE, {}, -1, -1};

enum : uint32_t { MF_WALL_STANDS = 1u << 21 };

bool refused()
{
  return sel.state == SETPLAY_RUNNING || (Match_settings()->matchKind == 1 && Match_clock()->typeWord == 0);
}

// Wraps an angle on a circle of 1024 into -512 to 511, so 700 becomes -324.
int32_t fold(int32_t h) { return ((h + 512) & 1023) - 512; }

void onEnd(int, int) { SetPlay_cancel(0); }

} // namespace

const SetPlaySelection *SetPlay_selection() { return &sel; }

int SetPlay_pickScript(int team, int variant)
{
  if (team < 0 || team > 1 || variant < 0 || variant > 2)
    return -1;
  const MatchSettingsTeam &part = Match_settings()->teams[team];
  int n;
  switch (Match_playState()->phase) {
  case PHASE_THROW_IN:
    // Throw-ins use routines 0 to 2, or 3 to 5 for a side with longThrow.
    n = variant + (part.longThrow ? 3 : 0);
    break;
  case PHASE_CORNER:
    n = part.cornerRoutines[variant];
    break;
  case PHASE_FREE_KICK:
    n = part.freeKickRoutines[variant];
    break;
  default:
    return -1;
  }
  // Team data may name a routine the group does not hold: no set play.
  return n >= 0 && n < SETPLAY_ROUTINES ? n : -1;
}

void SetPlay_request(int team, int variant)
{
  if (refused())
    return;
  sel.team = team;
  sel.variant = variant;
  sel.scriptNumber = SetPlay_pickScript(team, variant);
  // Already past the limit of 179, so the next SetPlay_tick in a fitting phase launches without a
  // time for choosing.
  sel.timer = 180;
  sel.state = SETPLAY_SELECTING;
}

void SetPlay_cycleVariant(int team)
{
  if (refused())
    return;
  if (sel.state == SETPLAY_IDLE) {
    sel.team = team;
    sel.timer = 0;
    sel.variant = 0;
    sel.state = SETPLAY_SELECTING;
  } else {
    sel.variant = sel.variant >= 2 ? 0 : sel.variant + 1;
  }
  sel.scriptNumber = SetPlay_pickScript(sel.team, sel.variant);
  // A press allows 60 more ticks to choose, but the limit of 179 still holds: a press at 150 sets
  // 210, yet the launch comes once the timer reaches 180.
  sel.deadline = sel.timer + 60;
}

void SetPlay_tick()
{
  if (sel.state == SETPLAY_IDLE)
    return;
  const MatchPlayState &p = *Match_playState();
  sel.timer += uint32_t(Match_clock()->stepTicks);
  if (sel.state == SETPLAY_RUNNING) {
    const PlayerObject *owner = Ball_record()->owner;
    // The set play ends when open play has just given way to another phase or the other team owns
    // the ball. A ball without an owner does not end it.
    if ((p.phase != PHASE_OPEN_PLAY && p.previousPhase == PHASE_OPEN_PLAY) ||
        (owner && owner->team && owner->team->index != sel.team))
      SetPlay_cancel(0);
    return;
  }
  if (p.phase == PHASE_FREE_KICK || p.phase == PHASE_THROW_IN || p.phase == PHASE_CORNER) {
    if (sel.timer > 179 || (sel.deadline && sel.timer >= sel.deadline))
      SetPlay_launch();
  } else {
    SetPlay_cancel(0);
  }
}

void SetPlay_launch()
{
  const int t = sel.team;
  if (t < 0 || t > 1 || sel.scriptNumber < 0) {
    SetPlay_cancel(0);
    return;
  }
  const MatchPlayState &p = *Match_playState();
  const TeamRecord &team = *Team_get(t);
  const PitchGeometry &g = *Pitch_geometry();
  const Point3 &r = Ball_record()->restartPoint;
  int v;
  switch (p.phase) {
  case PHASE_THROW_IN: {
    sel.group = SETPLAY_GROUP_THROW_IN;
    // True in the quarter of the pitch towards +z for end 0 and towards -z otherwise: with length
    // 4000, z 1100 gives end 0 variant 0.
    const bool deep = team.end == 0 ? r.z > g.length / 4 : r.z < -g.length / 4;
    v = deep ? 0 : 1;
    break;
  }
  case PHASE_CORNER:
    sel.group = SETPLAY_GROUP_CORNER;
    v = 0;
    break;
  case PHASE_FREE_KICK: {
    sel.group = SETPLAY_GROUP_FREE_KICK;
    const int32_t goalZ = team.end == 0 ? g.halfLength : -g.halfLength;
    const int32_t heading = MATH_atan2(-r.x, goalZ - r.z);
    const int32_t along = team.end == 0 ? 0 : 512;
    // 171 of 1024 is about 60 degrees off the line along the pitch. For end 1 a heading of -400
    // folds to 112, so v is 2, and a set MF_WALL_STANDS makes it 3.
    v = std::abs(fold(heading - along)) > 171 ? 0 : 2;
    if (p.matchFlags & MF_WALL_STANDS)
      v++;
    break;
  }
  default:
    SetPlay_cancel(0);
    return;
  }
  sel.fileVariant = v;
  sel.slot = SetPlay_takeFreeEntry(sel.group, sel.scriptNumber, v);
  for (PlayerObject *&m : sel.savedMembers)
    m = nullptr;
  sel.instance = sel.slot < 0 ? -1 : SetPlay_start(Team_get(t), SetPlay_onTrack, onEnd, sel.slot);
  if (sel.instance < 0) {
    SetPlay_cancel(0);
    return;
  }
  sel.state = SETPLAY_RUNNING;
}

void SetPlay_cancel(int keepScript)
{
  // The slot is saved and sel reset before the release, because that stops the instance, whose end
  // callback comes back here. The inner call finds slot -1 and goes no further.
  const int32_t slot = sel.slot;
  sel = SetPlaySelection{2, -1, -1, 0, 0, -1, -1, SETPLAY_IDLE, {}, -1, -1};
  if (!keepScript && slot >= 0)
    SetPlay_releaseScript(slot, 1);
}

void SetPlay_onTrack(PlayerObject *player, const uint32_t *data)
{
  if (Match_playState()->phase == PHASE_OPEN_PLAY || !player || !player->team || data[0] > 2)
    return;
  const int team = player->team->index;
  const uint32_t s = data[0];
  if (data[1]) {
    // The replaced member is remembered so that a later call with data[1] zero can put him back
    // into the slot the player holds.
    sel.savedMembers[s] = player->team->setPieceMembers[s];
    TeamAi_setSetPieceMember(team, player, int(s));
  } else if (player->setPieceSlot >= 0 && player->setPieceSlot <= 2) {
    const int held = player->setPieceSlot;
    TeamAi_setSetPieceMember(team, sel.savedMembers[held], held);
  }
}

void SetPlay_onRefereeDecision() { SetPlay_cancel(0); }

int SetPlay_getShownVariant(int team)
{
  if (team < 0 || team > 1 || Team_get(team)->humanCount <= 0 || team != sel.team || sel.state == SETPLAY_IDLE)
    return -1;
  if (sel.state == SETPLAY_SELECTING)
    return sel.variant;
  // The result is 0 to 2 while choosing, 3 to 5 once running, and -1 when the timer has passed
  // 300.
  return sel.timer <= 300 ? sel.variant + 3 : -1;
}

bool SetPlay_isReadyForKick() { return sel.state == SETPLAY_RUNNING && SetPlay_isReadyFlag(sel.instance); }
bool SetPlay_isRunning() { return sel.state == SETPLAY_RUNNING; }
