// The cut-scene manager; see the header.
#include "pc/source/present/cutscene.h"

#include "pc/source/audio/audevent.h"
#include "pc/source/match/calltrace.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/shootout.h"
#include "pc/source/match/team.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/face.h"
#include "pc/source/players/player.h"
#include "pc/source/present/choreo.h"
#include "pc/source/present/scenetable.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

CutSceneState cs{};
// The registered scripts' records (the lists point into them).
std::vector<std::unique_ptr<SceneScript>> records;

uint16_t u16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Reads and checks a script's header and streams: 0, or the refusal code.
int readScript(const uint8_t *b, size_t size, SceneScript &s)
{
  if (size < SCENE_HEADER_BYTES)
    return -4;
  if ((u32(b + 12) & 0xFF) != SCENE_VERSION)
    return -5;
  s.bytes = b;
  s.size = uint32_t(size);
  s.kind = u16(b);
  s.subKind = u16(b + 2);
  s.frameCount = u16(b + 16);
  s.animCount = u16(b + 20);
  s.cameraCount = u16(b + 22);
  const uint16_t actorLen = u16(b + 24);
  s.teamCode = b[26];
  // A scene of no frames never reports its end.
  if (s.frameCount == 0 || s.kind >= SCENE_KINDS || s.subKind >= SCENE_SUBKINDS)
    return -4;
  if (s.cameraCount > sizeof s.cameraStreams / sizeof s.cameraStreams[0])
    return -4;
  size_t at = SCENE_HEADER_BYTES;
  const size_t animBytes = size_t(s.animCount) * SCENE_ANIM_RECORD_BYTES;
  if (animBytes > size - at)
    return -4;
  s.anims = {b + at, animBytes};
  at += animBytes;
  const size_t tableBytes = size_t(s.cameraCount) * 4;
  if (tableBytes > size - at)
    return -4;
  at += tableBytes;
  if (actorLen > size - at)
    return -4;
  s.actorStream = {b + at, actorLen};
  at += actorLen;
  for (uint16_t i = 0; i < s.cameraCount; i++) {
    if (size - at < 2)
      return -4;
    const uint16_t len = u16(b + at);
    if (len < 2 || len > size - at)
      return -4;
    s.cameraStreams[i] = b + at;
    at += len;
  }
  return 0;
}

ScriptList *listOf(int kind, int subKind)
{
  if (kind < 0 || kind >= SCENE_KINDS || subKind < 0 || subKind >= SCENE_SUBKINDS)
    return nullptr;
  return &cs.lists[kind][subKind];
}

bool periodOrMatchOver() { return (Match_clock()->clockFlags & (CLOCK_PERIOD_ENDED | CLOCK_MATCH_DECIDED)) != 0; }

} // namespace

CutSceneState *CutScene_get() { return &cs; }

void CutScene_init()
{
  Match_traceCall("CutScene_init");
  cs = CutSceneState{};
  records.clear();
  CutScene_resetState();
  cs.longRangeGoal = 0;
  cs.state = CS_IDLE;
}

void CutScene_resetState()
{
  cs.selectMask = 0;
  cs.nextFrameAt = cs.clock = 0;
  cs.animBase = 0;
  cs.faceMask = 0;
  cs.origin[0] = cs.origin[1] = cs.origin[2] = 0;
  cs.trophy = 0;
  cs.faceAll = 0xFFFFFFFFu;
  cs.playMode = 0;
  cs.kind = 0;
  cs.subKind = 0;
  cs.frame = cs.frameCount = 0;
  cs.side = 0;
  cs.teamA = cs.teamB = 0;
  cs.actorPc = 0;
  cs.mirrorX = cs.mirrorZ = 1;
  cs.cameraPc = 2;
  cs.found = 0;
  cs.firstCandidate = 0;
  cs.candidates = nullptr;
  std::fill(std::begin(cs.actors), std::end(cs.actors), nullptr);
  cs.actorsStopped = cs.cameraStopped = 0;
}

int CutScene_addScript(int kind, const void *script, size_t size)
{
  if (!script)
    return -3;
  auto s = std::make_unique<SceneScript>();
  const int bad = readScript(static_cast<const uint8_t *>(script), size, *s);
  if (bad)
    return bad;
  ScriptList *l = listOf(kind == -1 ? s->kind : kind, s->subKind);
  if (!l)
    return -4;
  if (l->count >= SCENE_LIST_MAX)
    return -2;
  l->scripts[l->count++] = s.get();
  records.push_back(std::move(s));
  return 2;
}

int CutScene_removeScript(int kind, const void *script)
{
  if (!script)
    return -3;
  auto r = std::find_if(records.begin(), records.end(), [&](const auto &p) { return p->bytes == script; });
  if (r == records.end())
    return -1;
  ScriptList *l = listOf(kind == -1 ? (*r)->kind : kind, (*r)->subKind);
  if (!l)
    return -1;
  const auto end = l->scripts + l->count;
  const auto at = std::find(l->scripts, end, r->get());
  if (at == end)
    return -1;
  std::copy(at + 1, end, at);
  l->count--;
  if (cs.script == r->get())
    cs.script = nullptr;
  records.erase(r);
  return 1;
}

const SceneScript *CutScene_pickScript()
{
  ScriptList *l = listOf(cs.kind, cs.subKind);
  if (!l || l->count == 0)
    return nullptr;
  if (l->next >= l->count)
    l->next = 0;
  if (cs.kind == 0)
    return l->scripts[Match_random() % l->count];
  const uint32_t pick = l->next + Match_random() % uint32_t(l->count - l->next);
  std::swap(l->scripts[pick], l->scripts[l->next]);
  return l->scripts[l->next++];
}

uint32_t CutScene_getRemainingTicks()
{
  if (cs.state != CS_LIVE && cs.state != CS_PREPARED)
    return 0;
  const int32_t left = (int32_t(cs.frameCount) - int32_t(cs.frame)) * 4 - 8;
  return left > 0 ? uint32_t(left) : 0;
}

int CutScene_state() { return cs.state; }
void CutScene_setState(int state) { cs.state = uint16_t(state); }
void CutScene_noteLongRangeGoal() { cs.longRangeGoal = 1; }

namespace {

// The scene's preparation: its script first. Stand-in until the rest of the
// preparation (actors, mirrors, origin, doubles) and the scene-script player
// are built: a scene with a script is not prepared either, so every request
// ends as a plain fade.
bool prepare()
{
  cs.script = CutScene_pickScript();
  return false;
}

} // namespace

int CutScene_request(int situation, int playMode, int how)
{
  Match_traceCall("CutScene_request");
  if (how != 0)
    CutScene_select(situation, playMode);
  if (how != 1) {
    if (cs.kind < 0) {
      Event_broadcast(EV_SCENE_SKIPPED);
      cs.state = CS_ENDING;
    } else
      cs.state = CS_REQUESTED;
  }
  return cs.kind;
}

void CutScene_update()
{
  Match_traceCall("CutScene_update");
  if (cs.state == CS_REQUESTED) {
    if (periodOrMatchOver())
      AudioEvent_flushHeld();
    if (!prepare()) {
      cs.state = CS_NOT_FOUND;
      Event_broadcast(EV_SCENE_STARTED);
      Event_broadcast(EV_SCENE_SKIPPED);
      cs.state = CS_ENDING;
    }
  } else if (cs.state == CS_ENDING)
    CutScene_end(0);
}

void CutScene_end(int restoreHold)
{
  Match_traceCall("CutScene_end");
  // The lines held back for the scene at a period's end are spoken now (with
  // all scenes on, the full-time scene's own end releases them).
  if (!(Match_settings()->optionBits & 0x20) && periodOrMatchOver())
    AudioEvent_flushHeld();
  Face_enable(0);
  cs.state = CS_IDLE;
  Event_broadcast(EV_SCENE_ENDED);
  if (cs.found)
    Event_broadcast(EV_SCENE_ENDED_CHOSEN);
  cs.trophy = 0;
  cs.script = nullptr;
  CutScene_resetState();
  if (!restoreHold)
    Match_clearScriptedHold();
}

namespace {

bool teamHasHuman(int t)
{
  const TeamRecord *team = Team_get(t);
  if (!team)
    return false;
  for (int i = 0; i < std::clamp(team->playerCount, 0, 11); i++)
    if (team->players[i] && team->players[i]->control)
      return true;
  return false;
}

int teamOf(const PlayerObject *p) { return p && p->team ? p->team->index : -1; }

} // namespace

SceneFacts CutScene_gatherFacts()
{
  SceneFacts f{};
  const MatchSettings &m = *Match_settings();
  const MatchClock &c = *Match_clock();
  const MatchPlayState &ps = *Match_playState();
  f.allScenes = (m.optionBits & 0x20) != 0;
  for (int t = 0; t < 2; t++)
    f.teamPlayers[t] = Team_get(t) ? Team_get(t)->playerCount : 0;
  f.gameMode = m.matchKind;
  f.matchCountCode = m.matchCountCode;
  f.competitionSubCode = m.competitionSubCode;
  f.goalLimit = m.goalLimit;
  f.playPhase = ps.phase;
  f.periodKind = c.periodKind;
  f.periodIndex = c.periodIndex;
  f.shootOutScored = (ps.matchFlags & MF_SHOOTOUT_SCORED) != 0;
  f.winnerHuman = ps.outcomeWinner >= 0 && ps.outcomeWinner <= 1 && teamHasHuman(ps.outcomeWinner);
  const RefereeIncident &in = *Referee_incident();
  f.cardLevel = in.cardLevel;
  f.secondYellow = in.secondYellow;
  f.inArea = in.inOwnArea;
  f.hasOffender = in.offender != nullptr;
  if (const int t = teamOf(in.offender); t >= 0)
    f.offenderFouls = MatchRecord_team(t)->fouls;
  f.fouledInjured = in.victim && in.victim->playerData && (in.victim->playerData->entryFlags & PD_INJURED);
  // The goal: an own goal counts for the other team.
  f.ownGoal = ps.ownGoalPlayer != nullptr;
  int scoring = teamOf(ps.scorer);
  if (f.ownGoal && teamOf(ps.ownGoalPlayer) >= 0)
    scoring = 1 - teamOf(ps.ownGoalPlayer);
  f.lastKickKind = f.lastKickerAnim = -1;
  if (scoring >= 0) {
    const MatchRecord &r = *MatchRecord_get();
    f.scored = int(r.score[scoring]);
    f.conceded = int(r.score[1 - scoring]);
    const BallRecord &b = *Ball_record();
    if (const PlayerObject *k = b.lastKickerOfTeam[scoring]) {
      if (k == b.lastKicker)
        f.lastKickKind = b.kickKind;
      if (k->anim.record)
        f.lastKickerAnim = k->anim.record->id;
    }
  }
  f.periodElapsed = c.periodSeconds;
  f.periodDuration = c.periodLength;
  SubstitutionScene sub{};
  Choreo_getSubstitutionScene(&sub);
  f.twoSubstitutions = (sub.sideAndPages & 0xF) != 0;
  f.substitutionSide = sub.sideAndPages >> 4 & 1;
  f.shootOutSide = (ps.matchFlags & MF_SHOOTOUT_SIDE) ? 1 : 0;
  f.winner = ps.outcomeWinner;
  f.featuredTeam = Choreo_getFeaturedTeam();
  f.restartTeam = ps.restartTeam;
  f.attackingTeam = Pitch_attackingTeamAt(Ball_record()->position.z);
  return f;
}

uint32_t CutScene_computeModeBits(const SceneFacts &f)
{
  uint32_t bits = 0;
  if (f.gameMode >= 0 && f.gameMode <= 3)
    bits = 1;
  else if (f.gameMode == 4)
    bits = 2;
  else if (f.gameMode == 5)
    bits = 8;
  else if (f.gameMode == 6)
    bits = 0x10;
  return bits + (f.matchCountCode == 1 ? 0x40u : f.matchCountCode == 7 ? 0x20u : 0x80u);
}

int CutScene_chooseKind(int situation, int playMode, const SceneFacts &f)
{
  cs.script = nullptr;
  CutScene_resetState();
  cs.kind = -1;
  cs.playMode = uint16_t(playMode);
  const bool always = situation == 13 || situation == 10 || situation == 17 || situation == 16;
  if (playMode != 1 || !(f.allScenes || always) || f.teamPlayers[0] <= 5 || f.teamPlayers[1] <= 5)
    return -1;
  const bool shootOutPeriod = f.periodKind == PERIOD_SHOOTOUT;
  int kind = -1;
  switch (situation) {
  case -6:
    kind = (Match_random() & 3) == 0 ? 15 : 14;
    break;
  case -7:
    kind = 17;
    break;
  case -8:
    kind = 18;
    break;
  case 10:
    if (f.inArea && f.cardLevel == 0)
      kind = 9;
    else if (f.cardLevel == 1)
      kind = 11;
    else if (f.cardLevel == 2)
      kind = f.secondYellow ? 10 : 12;
    break;
  case 12:
    if (f.periodIndex == 0)
      kind = shootOutPeriod ? 2 : 0;
    else if (f.periodIndex == 1)
      kind = f.periodKind == 0 || f.periodKind == 1 ? 1 : -1;
    else
      kind = shootOutPeriod ? 2 : -1;
    cs.periodIndex = uint16_t(f.periodIndex);
    break;
  case 13:
    kind = 8;
    break;
  case 14:
    kind = f.periodKind == 2 && f.periodIndex == 3 ? -1 : 2;
    break;
  case 15:
    kind = 5;
    break;
  case 16:
    if (shootOutPeriod || f.gameMode == 3 || f.playPhase == PHASE_SHOOTOUT_KICK)
      kind = f.shootOutScored ? 7 : 6;
    else
      kind = f.winnerHuman ? 3 : 4;
    break;
  case 17:
    kind = 13;
    cs.trophy = 1;
    break;
  default:
    break;
  }
  cs.kind = int16_t(kind);
  if (kind >= 0)
    cs.lastKind = uint16_t(kind);
  return kind;
}

namespace {

void setSub(int sub, uint32_t mask)
{
  cs.subKind = uint16_t(sub);
  cs.selectMask = mask;
}

} // namespace

void CutScene_chooseGoalSubKind(const SceneFacts &f)
{
  const int d = f.scored - f.conceded;
  cs.selectMask = 0x100;
  // "Late" in a second half: the last 15 % of the period.
  const bool late = f.periodDuration > 0 && int64_t(f.periodElapsed) * 100 >= int64_t(f.periodDuration) * 85;
  if (f.ownGoal)
    setSub(6, 0x80100);
  else if ((f.gameMode == 6 && f.scored == f.goalLimit) || f.periodKind == 2)
    setSub(3, 0x10100);
  else if ((cs.modeBits & 8) && f.matchCountCode == 7 && f.periodKind == 4)
    setSub(10, 0x800100);
  else if (f.lastKickKind == 4)
    setSub(9, 0x400100);
  else if (f.lastKickKind == 5 && (f.lastKickerAnim == 186 || f.lastKickerAnim == 8 || f.lastKickerAnim == 9))
    setSub(8, 0x200100);
  else if (cs.longRangeGoal) {
    setSub(4, 0x20100);
    cs.longRangeGoal = 0;
  } else if (d == -1 && ((f.periodKind == 1 && late) || f.periodKind == 4))
    setSub(5, 0x40100);
  else if (d > 5 && (Match_random() & 1))
    setSub(7, 0x100100);
  else if (d == 0 || d == 2)
    setSub(1, 0x2000100);
  else if (d == 1)
    setSub(2, 0x1000100);
  else if ((Match_random() & 1) == 0)
    d < 0 ? setSub(1, 0x2000100) : setSub(2, 0x1000100);
  else
    setSub(0, 0x4000100);
}

void CutScene_chooseSubKind(int kind, int flags, const SceneFacts &f)
{
  if (cs.modeBits == 0)
    cs.modeBits = CutScene_computeModeBits(f);
  const bool mode8 = (cs.modeBits & 8) != 0;
  const bool tournament = f.gameMode == 4 || f.gameMode == 5;
  uint32_t mask = 0;
  const auto sub = [&](int s, uint32_t kindBit) {
    cs.subKind = uint16_t(s);
    mask = kindBit | 0x10000u << s;
  };
  switch (kind) {
  case 0:
    tournament && f.competitionSubCode == 3 ? sub(1, 1) : sub(0, 1);
    break;
  case 1:
    sub(1, 2);
    break;
  case 2: {
    int s = 6;
    if (f.periodKind == PERIOD_SHOOTOUT)
      s = 10;
    else if (f.periodKind == 0)
      s = f.periodIndex == 0 ? 6 : f.periodIndex == 1 ? 7 : f.periodIndex == 2 ? 8 : f.periodIndex == 3 ? 10 : 6;
    else if (f.periodKind == 2)
      s = f.periodIndex <= 1 ? 7 : f.periodIndex == 2 ? 8 : f.periodIndex == 3 ? 10 : 6;
    sub(s, 4);
    break;
  }
  case 3:
    mode8 || (Match_random() & 3) == 0 ? sub(0, 8) : sub(1, 8);
    break;
  case 4:
    mode8 || (Match_random() & 1) ? sub(0, 0x10) : sub(1, 0x10);
    break;
  case 5:
    cs.subKind = 0;
    mask = 0x20;
    break;
  case 6:
    sub(1, 0x40);
    break;
  case 7:
    mode8 ? sub(0, 0x80) : sub(1, 0x80);
    break;
  case 8:
    CutScene_chooseGoalSubKind(f);
    mask = cs.selectMask;
    break;
  case 9:
  case 10:
    cs.subKind = 0;
    mask = kind == 9 ? 0x200 : 0x400;
    break;
  case 11:
  case 12: {
    const uint32_t bit = kind == 11 ? 0x800 : 0x1000;
    if (f.fouledInjured)
      sub(0, bit);
    else if (!f.hasOffender || f.offenderFouls < 5)
      sub(1, bit);
    else
      sub(2, bit);
    break;
  }
  case 13:
    mode8 ? sub(0, 0x2000) : sub(1, 0x2000);
    break;
  case 14:
  case 15:
  case 16:
    sub(f.twoSubstitutions ? 1 : 0, kind == 14 ? 0x4000 : kind == 15 ? 0x8000 : 0x10000000);
    break;
  case 17:
    sub(0, 0x20000000);
    break;
  case 18:
    sub(0, 0x40000000);
    break;
  default:
    cs.kind = 0;
    cs.subKind = 0;
    cs.selectMask = 0;
    return;
  }
  // The load query (flags 4) asks for every entry of the match's mode.
  if (flags & 4)
    mask = 0xFFFFFFFFu;
  cs.selectMask = mask;
  const CandidateList &list = SceneTable_query(mask & 0xF000FFFFu, mask & 0x0FFF0000u, cs.modeBits, (flags & 4) ? 1 : 0);
  cs.candidates = &list;
  if (flags == 0 && list.count > 0) {
    cs.found = 1;
    cs.firstCandidate = list.index[0];
  }
}

void CutScene_select(int situation, int playMode)
{
  Match_traceCall("CutScene_select");
  const SceneFacts f = CutScene_gatherFacts();
  const int kind = CutScene_chooseKind(situation, playMode, f);
  if (kind < 0)
    return;
  CutScene_chooseSubKind(kind, 0, f);
  if (cs.found) {
    const char *name = Choreo_getSceneFileName(cs.firstCandidate);
    if (name)
      Event_broadcast(EV_SCENE_SELECTED, name, std::strlen(name) + 1);
  }
}

int CutScene_teamByCode(int code, int kind, int subKind, const SceneFacts &f)
{
  const bool shootOut = f.periodKind == PERIOD_SHOOTOUT || f.gameMode == 3 || f.playPhase == PHASE_SHOOTOUT_KICK;
  // Code 1's team, and whether it found no winner.
  const auto first = [&](bool &noWinner) {
    noWinner = false;
    if (shootOut)
      return f.shootOutSide;
    if (kind != 13) {
      noWinner = f.winner == 2;
      return noWinner ? 0 : f.winner;
    }
    const bool tournament = f.gameMode == 4 || f.gameMode == 5;
    return tournament && (f.competitionSubCode == 0 || f.competitionSubCode == 2) ? f.featuredTeam : f.restartTeam;
  };
  const bool restartSide = ((f.gameMode == 0 || f.gameMode == 6 || f.gameMode == 2) && f.periodIndex == 0) ||
                           subKind == 9 || subKind == 10;
  bool noWinner = false;
  switch (code) {
  case 1:
    return first(noWinner);
  case 2: {
    const int t = first(noWinner);
    return noWinner ? 0 : 1 - t;
  }
  case 3:
  case 4: {
    const int t = f.periodKind == PERIOD_SHOOTOUT ? f.shootOutSide : f.attackingTeam;
    return code == 3 ? t : 1 - t;
  }
  case 5:
    return restartSide ? f.restartTeam : 0;
  case 6:
    return restartSide ? 1 - f.restartTeam : 1;
  case 7:
    return f.substitutionSide;
  case 8:
    return 1 - f.substitutionSide;
  case 9:
    return 1 - f.restartTeam;
  case 10:
    return f.restartTeam;
  case 11:
    return 0;
  default:
    return -1;
  }
}
