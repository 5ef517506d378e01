// The cut-scene manager; see the header.
#include "pc/source/present/cutscene.h"

#include "pc/source/audio/audevent.h"
#include "pc/source/match/calltrace.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/players/face.h"

#include <algorithm>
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

// Requested scenes are prepared by the scene preparation, which is not built:
// no scene reaches the requested state yet.
void CutScene_update()
{
  Match_traceCall("CutScene_update");
  if (cs.state == CS_ENDING)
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
