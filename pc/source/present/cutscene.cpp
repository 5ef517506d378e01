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
#include "pc/source/present/camera.h"
#include "pc/source/present/sceneplayer.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/loco.h"
#include <cstdlib>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The one scene state, shared by all the functions here. Its script lists hold bare pointers,
// which stay valid when the records vector grows because each record is a separate heap object.
CutSceneState cs{};
// The registered scripts' records (the lists point into them).
std::vector<std::unique_ptr<SceneScript>> records;

// The bytes are joined low byte first, so a script may lie at any address, aligned or not.
uint16_t u16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Reads and checks a script's header and streams: 0, or the refusal code.
int readScript(const uint8_t *b, size_t size, SceneScript &s)
{
  // The size is tested before any header field is read, so a short block is refused without
  // touching bytes past its end.
  if (size < SCENE_HEADER_BYTES)
    return -4;
  // Only the low byte of the word at offset 12 is compared; the other three may hold anything.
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
  // From here `at` never passes `size`, so `size - at` cannot wrap and is the number of bytes
  // left. With 2 animations and 1 camera stream, the animation records fill bytes 40 to 79, the
  // table 80 to 83, and the actor commands start at 84.
  size_t at = SCENE_HEADER_BYTES;
  const size_t animBytes = size_t(s.animCount) * SCENE_ANIM_RECORD_BYTES;
  if (animBytes > size - at)
    return -4;
  s.anims = {b + at, animBytes};
  at += animBytes;
  // The camera table, 4 bytes a stream, is stepped over and not read. The loop below finds each
  // stream by walking the length words instead.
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
    // A stream's length includes its own two bytes. A length of 0 or 1 would leave the walk inside
    // the length word, so it is refused, as is one that runs past the end.
    if (len < 2 || len > size - at)
      return -4;
    s.cameraStreams[i] = b + at;
    at += len;
  }
  return 0;
}

// Null for a pair outside the table. The callers pass kinds straight from scripts and arguments
// and rely on this test before they index.
ScriptList *listOf(int kind, int subKind)
{
  if (kind < 0 || kind >= SCENE_KINDS || subKind < 0 || subKind >= SCENE_SUBKINDS)
    return nullptr;
  return &cs.lists[kind][subKind];
}

bool periodOrMatchOver() { return (Match_clock()->clockFlags & (CLOCK_PERIOD_ENDED | CLOCK_MATCH_DECIDED)) != 0; }

} // namespace

CutSceneState *CutScene_get() { return &cs; }

// The record filled here is a throw-away, so a check registers nothing and leaves the scene state
// alone.
int CutScene_checkScript(const void *script, size_t size)
{
  if (!script)
    return -3;
  SceneScript s{};
  return readScript(static_cast<const uint8_t *>(script), size, s);
}

void CutScene_init()
{
  Match_traceCall("CutScene_init");
  // The state goes first and the records after it, so no list or current script is left pointing
  // at a freed record. Clearing the mode bits also makes the next sub-kind choice work them out
  // again for the new match.
  cs = CutSceneState{};
  records.clear();
  CutScene_resetState();
  cs.longRangeGoal = 0;
  cs.state = CS_IDLE;
}

// Clears what belongs to one scene. The script lists, the life-cycle state, the current script,
// the mode bits and the long-range note are left as they are, so callers that need those cleared
// do it themselves.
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
  // The camera position starts at 2, just past the stream's own length word; the actor stream has
  // no such word and starts at 0.
  cs.cameraPc = 2;
  cs.found = 0;
  cs.firstCandidate = 0;
  cs.candidates = nullptr;
  std::fill(std::begin(cs.actors), std::end(cs.actors), nullptr);
  cs.actorsStopped = cs.cameraStopped = 0;
  *Camera_scripted() = ScriptedCameraState{};
}

// Nothing is registered until all checks have passed. The record points into the caller's bytes
// and does not copy them, so they must stay in place until the script is removed or the manager is
// set up again.
int CutScene_addScript(int kind, const void *script, size_t size)
{
  if (!script)
    return -3;
  auto s = std::make_unique<SceneScript>();
  const int bad = readScript(static_cast<const uint8_t *>(script), size, *s);
  if (bad)
    return bad;
  // A given kind only picks another list; the sub-kind still comes from the script. Removal looks
  // in one list too, so it needs the same kind that was used here.
  ScriptList *l = listOf(kind == -1 ? s->kind : kind, s->subKind);
  if (!l)
    return -4;
  if (l->count >= SCENE_LIST_MAX)
    return -2;
  // The list takes the raw pointer before the owner is moved into the vector; the move does not
  // change the record's address.
  l->scripts[l->count++] = s.get();
  records.push_back(std::move(s));
  return 2;
}

// Finds the script by the address of its bytes, not by their content, so the same pointer must be
// passed as at registration.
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
  // The entry is taken out of the list, and the current script dropped if it is this one, before
  // the record is freed below.
  std::copy(at + 1, end, at);
  l->count--;
  if (cs.script == r->get())
    cs.script = nullptr;
  records.erase(r);
  return 1;
}

// Shuffles as it goes: entries before `next` have been played in this round, the rest have not.
// With 4 scripts and `next` at 1, the draw falls on 1 to 3, that script is swapped into place 1
// and `next` becomes 2. Once `next` reaches the count a new round starts, and its first draw may
// be the script played last.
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

// A script frame lasts 4 ticks, and the figure stops 8 ticks short of the end. At frame 10 of 100
// it is 90 * 4 - 8 = 352. The sum is signed so that the last two frames give 0 and not a huge
// unsigned number.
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

// The current script's scene animations, registered while it plays (the
// script's own records stay as loaded).
SceneAnimEntry sceneAnims[ANIM_SCENE_GROUP];

PlayerObject *actor(int i) { return static_cast<PlayerObject *>(cs.actors[i]); }

// Makes p actor 1 of his group: a goalkeeper takes position 1 with his
// team's player at list position 1 as actor 0; anyone else swaps places
// with the actor at position 1.
void makeActorOne(PlayerObject *p)
{
  if (!p || !p->team)
    return;
  const int group = p->team->index == cs.teamA ? 0 : 1;
  void **g = cs.actors + group * 11;
  // For a goalkeeper at list position 5, slot 0 gets the player from list position 1, slot 5 is
  // emptied and slot 1 gets the goalkeeper, so neither of them stands in two slots.
  if (p->indexInTeam == 0 || p->formationSlot == 0) {
    TeamRecord *t = p->team;
    g[0] = t->playerCount > 1 ? t->players[1] : nullptr;
    for (int i = 2; i < 11; i++)
      if (g[i] == p)
        g[i] = nullptr;
    g[1] = p;
    return;
  }
  int at = -1;
  for (int i = 0; i < 11; i++)
    if (g[i] == p)
      at = i;
  // A player who is not among the group's actors is left out, and the order stays as it was.
  if (at < 0)
    return;
  std::swap(g[at], g[1]);
}

// The substitution scene's actors: the players coming on as actors 1 and 3,
// team mates dressed as the leaving players as actors 2 and 4.
void substitutionActors()
{
  SubstitutionScene sub{};
  Choreo_getSubstitutionScene(&sub);
  // With no substitution or no double to show, the line-up already in the slots is kept.
  if (sub.count == 0 || sub.doubles[0].slot < 0)
    return;
  const int side = sub.sideAndPages >> 4 & 1;
  const int group = side == cs.teamA ? 0 : 1;
  TeamRecord *t = Team_get(side);
  if (!t)
    return;
  void **g = cs.actors + group * 11;
  const auto inSlot = [&](int slot) -> PlayerObject * {
    return slot >= 0 && slot < 11 && slot < t->playerCount ? t->players[slot] : nullptr;
  };
  const int leave0 = sub.leaving[0].id, double0 = sub.doubles[0].slot;
  // These numbers index a group of 11 slots; a larger one would reach into the other team's actors
  // or past the array.
  if (leave0 < 0 || leave0 > 10 || double0 > 10)
    return;
  // Both players' usual slots are emptied before they are placed again. With 7 leaving and 4 as
  // double, slots 7 and 4 become empty, slot 1 gets the player now in team place 7 and slot 2 the
  // one in place 4.
  g[leave0] = g[double0] = nullptr;
  g[1] = inSlot(leave0);
  g[2] = inSlot(double0);
  if (sub.count > 1 && sub.leaving[1].id >= 0 && sub.leaving[1].id <= 10 && sub.doubles[1].slot >= 0 &&
      sub.doubles[1].slot <= 10) {
    const int leave1 = sub.leaving[1].id, double1 = sub.doubles[1].slot;
    g[leave1] = g[double1] = nullptr;
    g[3] = inSlot(leave1);
    g[4] = inSlot(double1);
  }
  Choreo_dressDoubles();
}

// The scene's preparation: script, animations, teams, mirrors, origin and
// actors. False when no script can play.
bool prepare()
{
  cs.script = CutScene_pickScript();
  const SceneScript *s = cs.script;
  if (!s)
    return false;
  const int count = s->animCount;
  if (count > ANIM_SCENE_GROUP)
    return false;
  for (int k = 0; k < count; k++) {
    const uint8_t *r = s->anims.data() + k * SCENE_ANIM_RECORD_BYTES;
    sceneAnims[k].clip = nullptr;
    sceneAnims[k].flags = u32(r + 4);
    std::memcpy(sceneAnims[k].name, r + 8, sizeof sceneAnims[k].name);
  }
  cs.animBase = 0;
  // A base of 0 stands for nothing registered, and CutScene_end tests it before it unregisters. On
  // a failed registration the script is dropped as well, so the end has no actors to release.
  if (count > 0) {
    cs.animBase = Animate_registerSceneAnims(sceneAnims, count);
    if (cs.animBase < 0) {
      cs.animBase = 0;
      cs.script = nullptr;
      return false;
    }
  }
  const SceneFacts f = CutScene_gatherFacts();
  cs.frameCount = s->frameCount;
  cs.playerCount = uint16_t(f.teamPlayers[0] + f.teamPlayers[1]);
  int t = CutScene_teamByCode(s->teamCode, cs.kind, cs.subKind, f);
  if (t < 0 || t > 1)
    t = 0;
  cs.teamA = uint16_t(t);
  cs.teamB = uint16_t(1 - t);
  const BallRecord &b = *Ball_record();
  cs.side = b.position.z >= 0;
  cs.mirrorX = cs.mirrorZ = 1;
  if (Team_get(t) && Team_get(t)->end == 0)
    cs.mirrorZ = -1;
  const MatchPlayState &ps = *Match_playState();
  const RefereeIncident &in = *Referee_incident();
  const PitchGeometry &g = *Pitch_geometry();
  PlayerObject *subject = nullptr;
  switch (cs.kind) {
  case 0:
    // At these kick-offs the groups are simply team 0 and team 1, whatever team the script's code
    // named.
    if ((f.gameMode == 0 || f.gameMode == 6 || f.gameMode == 2) && f.periodIndex == 0) {
      cs.teamA = 0;
      cs.teamB = 1;
    }
    break;
  case 2: {
    // The players' way on and off the pitch.
    const Point3 bench = g.entryPoints[0];
    // The mirrors follow the entry point here, not the team's end. An entry at x -3000, z -5000
    // flips only z; at x -5000, z -3000 neither flips, because z counts only when it is at least
    // as far out as x.
    cs.mirrorZ = 1;
    if (bench.x > 0)
      cs.mirrorX = -1;
    if (bench.z < 0 && std::abs(bench.z) >= std::abs(bench.x))
      cs.mirrorZ = -1;
    if (cs.subKind == 9 || cs.subKind == 10)
      subject = b.lastKicker;
    break;
  }
  case 6: {
    // The side that came out ahead is known, so the other one missed. Its last kicker is the
    // subject; failing him, the ball's owner or previous owner if he is of that team, and then
    // whoever kicked last.
    const int missed = 1 - f.shootOutSide;
    subject = b.lastKickerOfTeam[missed];
    if (!subject) {
      const PlayerObject *o = b.owner ? b.owner : b.previousOwner;
      if (o && o->team && o->team->index == missed)
        subject = const_cast<PlayerObject *>(o);
    }
    if (!subject)
      subject = b.lastKicker;
    break;
  }
  case 7:
  case 8:
    if (cs.kind == 8)
      cs.mirrorZ = cs.side ? 1 : -1;
    // After an own goal there is no subject, so makeActorOne does nothing and the actors keep
    // their list order.
    subject = ps.ownGoalPlayer ? nullptr : ps.scorer;
    break;
  case 9:
    cs.mirrorX = in.position.x < 0 ? -1 : 1;
    cs.mirrorZ = in.position.z < 0 ? -1 : 1;
    subject = in.offender;
    break;
  case 10:
  case 11:
  case 12: {
    // Both axes take the sign of x, so they flip together, which is a half turn and not a
    // reflection.
    cs.mirrorX = cs.mirrorZ = in.position.x < 0 ? -1 : 1;
    // The scene's origin is kept 576 units inside the lines: with a half width of 4000, an
    // incident at x 4500 gives 3424. The floor of 0 keeps the lower bound from passing the upper
    // one, which std::clamp does not allow.
    const int32_t hx = std::max(g.halfWidth - 576, 0), hz = std::max(g.halfLength - 576, 0);
    cs.origin[0] = std::clamp(in.position.x, -hx, hx);
    cs.origin[1] = 0;
    cs.origin[2] = std::clamp(in.position.z, -hz, hz);
    subject = in.offender;
    break;
  }
  case 17:
    if (in.offender && in.offender->team) {
      subject = in.offender;
      cs.origin[0] = subject->loco.posX;
      cs.origin[1] = 0;
      cs.origin[2] = subject->loco.posZ;
      // The teams are set anew from the offender, which has to happen before the actor slots are
      // filled from teamA and teamB below.
      cs.teamA = uint16_t(subject->team->index);
      cs.teamB = uint16_t(1 - cs.teamA);
    }
    break;
  default:
    break;
  }
  const uint16_t streams = s->cameraCount;
  // One of the script's camera streams is drawn at random; the test also keeps the remainder from
  // dividing by zero.
  cs.cameraStream = streams ? s->cameraStreams[Match_random() % streams] : nullptr;
  cs.cameraPc = 2;
  cs.actorPc = 0;
  // Slots 0 to 10 are teamA's and 11 to 21 teamB's. A short or absent team leaves null slots,
  // which the loops over the actors skip.
  for (int group = 0; group < 2; group++) {
    TeamRecord *team = Team_get(group == 0 ? cs.teamA : cs.teamB);
    for (int i = 0; i < 11; i++)
      cs.actors[group * 11 + i] = team && i < std::clamp(team->playerCount, 0, 11) ? team->players[i] : nullptr;
  }
  if (cs.kind == 14 || cs.kind == 15 || cs.kind == 16 || cs.kind == 18)
    substitutionActors();
  else {
    makeActorOne(subject);
    // The victim is placed by his own team, so when the two are opponents both end up as actor 1
    // of their groups.
    if (cs.kind >= 9 && cs.kind <= 12)
      makeActorOne(in.victim);
  }
  return true;
}

bool substitutionKind() { return cs.kind == 14 || cs.kind == 15 || cs.kind == 16 || cs.kind == 18; }

// Where the actors of a substitution scene stood before it moved them off
// the pitch: they are put back there at its end, so the restart that follows
// does not wait for twenty players to walk back on.
struct StartPlaces {
  bool kept;
  Point3 at[22];
} startPlaces;

// Every actor still in a slot and the referee stand, and are given back to
// the match.
void releaseActors()
{
  const auto stand = [](AnimController &c, LocoRecord &l) {
    Animate_startScene(&c, ANIM_STAND, l.heading, 0, 0, 0);
    c.active = 1;
  };
  for (int i = 0; i < 22; i++)
    if (PlayerObject *p = actor(i)) {
      // Places are kept by actor slot, so the slots must not be reordered between startPoses and
      // here. The flag is unset when the scene ended before its first step, since no places were
      // noted then.
      if (startPlaces.kept && substitutionKind())
        Loco_snapTo(&p->loco, startPlaces.at[i]);
      stand(p->anim, p->loco);
    }
  startPlaces.kept = false;
  RefereeState &r = *Referee_state();
  stand(r.figureAnim, r.figureLoco);
  std::fill(std::begin(cs.actors), std::end(cs.actors), nullptr);
}

// Frame 0's poses: every actor and the referee stand still, facing as they
// do; at a substitution the actors start off the pitch.
void startPoses()
{
  const auto pose = [](AnimController &c, LocoRecord &l) {
    Animate_resetToDefaultPose(&c, 0);
    Animate_startScene(&c, ANIM_STAND, l.heading, 0, 0, 0);
    c.sceneTurn = 0;
    c.pendingSpeed = 0x10000;
  };
  // Set anew for each scene that starts, so places from an earlier substitution are not used for
  // another kind of scene.
  startPlaces.kept = substitutionKind();
  for (int i = 0; i < 22; i++)
    if (PlayerObject *p = actor(i)) {
      pose(p->anim, p->loco);
      if (substitutionKind()) {
        // The place has to be noted before the snap, or the point off the pitch would be kept
        // instead.
        startPlaces.at[i] = Point3{p->loco.posX, 0, p->loco.posZ};
        Loco_snapTo(&p->loco, Point3{14000, 0, 14000});
      }
    }
  RefereeState &r = *Referee_state();
  pose(r.figureAnim, r.figureLoco);
}

} // namespace

// `how` splits the work: 1 only chooses, 0 only starts what was chosen before, and other values do
// both. A negative kind still goes to the ending state, so the next update runs CutScene_end and
// its events and hold release follow as for a played scene.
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
  // Only a requested or an ending scene is acted on. A prepared one waits until CutScene_setState
  // makes it live, and its frames come from CutScene_runClock.
  if (cs.state == CS_REQUESTED) {
    if (periodOrMatchOver())
      AudioEvent_flushHeld();
    if (prepare()) {
      Ball_releaseOwner(Ball_record()->owner);
      cs.state = CS_PREPARED;
      cs.nextFrameAt = 4u << 16;
      cs.clock = 0;
      Camera_scripted()->clock = 0;
      Face_enable(1);
      Event_broadcast(EV_SCENE_STARTED);
    } else {
      cs.state = CS_NOT_FOUND;
      // A scene that cannot play still reports its start and its skip, and the next update ends
      // it, so listeners see the same sequence as for one that ran.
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
  if (cs.script && cs.script->animCount > 0) {
    if (cs.animBase)
      Animate_unregisterSceneAnims(cs.animBase);
    // Must run before CutScene_resetState, which empties the actor slots. A script without
    // animations of its own skips this, and its actors keep what they were doing.
    releaseActors();
  }
  cs.state = CS_IDLE;
  Event_broadcast(EV_SCENE_ENDED);
  // The flag is read before the reset below clears it.
  if (cs.found)
    Event_broadcast(EV_SCENE_ENDED_CHOSEN);
  cs.trophy = 0;
  cs.script = nullptr;
  CutScene_resetState();
  if (!restoreHold)
    Match_clearScriptedHold();
}

void CutScene_runClock(int32_t step)
{
  Match_traceCall("CutScene_runClock");
  const bool live = cs.playMode == 1;
  ScriptedCameraState &sc = *Camera_scripted();
  // The scripted camera's clock in 16.16 seconds (60 time units a second).
  sc.clock += step / 60;
  while (step > 0) {
    const uint32_t before = cs.clock;
    cs.clock += uint32_t(step);
    // True only on the very first step of a scene, before any animation time has passed.
    if (live && cs.frame == 0 && before == 0)
      startPoses();
    if (cs.clock < cs.nextFrameAt) {
      if (live)
        Animate_tick(step);
      step = 0;
      break;
    }
    if (live) {
      // The clock has already taken the whole step, so this sum is the part that lay before the
      // frame border.
      Animate_tick(int32_t(cs.nextFrameAt - cs.clock) + step);
      RefereeState &r = *Referee_state();
      Animate_updateScripted(&r.figureAnim, &r.figureLoco);
      Team_updateAnimations(0);
      Team_updateAnimations(1);
      CutScene_runStep();
    }
    CutScene_runCameraFrame();
    step = int32_t(cs.clock - cs.nextFrameAt);
    cs.clock = cs.nextFrameAt;
    cs.nextFrameAt += 4u << 16;
    if (live) {
      if (cs.frame == 0)
        Event_broadcast(EV_SCENE_SCRIPT_DONE);
      // Sent one frame ahead of the end. If the commands leave the counter alone, a scene of 3
      // frames sends it at frame 2 and goes to the ending state at frame 3, where the rest of the
      // step is dropped.
      if (cs.frame + 1 == cs.frameCount)
        Event_broadcast(EV_SCENE_SKIPPED);
      if (cs.frame >= cs.frameCount) {
        cs.state = CS_ENDING;
        return;
      }
    }
    cs.frame++;
  }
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

// -1 stands for no player or no team, which the callers test before they use the result as an
// index.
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
  // The range test comes first because a winner of 2 means none and is no team number.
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
  // An own goal by team 1 makes team 0 the scoring side, whoever is noted as scorer.
  if (f.ownGoal && teamOf(ps.ownGoalPlayer) >= 0)
    scoring = 1 - teamOf(ps.ownGoalPlayer);
  f.lastKickKind = f.lastKickerAnim = -1;
  if (scoring >= 0) {
    const MatchRecord &r = *MatchRecord_get();
    f.scored = int(r.score[scoring]);
    f.conceded = int(r.score[1 - scoring]);
    const BallRecord &b = *Ball_record();
    if (const PlayerObject *k = b.lastKickerOfTeam[scoring]) {
      // The ball keeps one kick kind, that of the last kick. It is used only if the scoring team's
      // last kicker also kicked last of all; otherwise it stays -1.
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

// Adds one bit for the game mode and one for the match count: mode 5 with count code 7 gives 8 +
// 0x20 = 0x28. The second part is never 0, so CutScene_chooseSubKind can take 0 to mean not yet
// worked out.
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
  // Set after the reset, which leaves 0, a real kind. An early return thus leaves -1, and
  // CutScene_request ends the scene. The play mode below also has to follow the reset.
  cs.kind = -1;
  cs.playMode = uint16_t(playMode);
  // These situations get a scene even when the all-scenes switch is off; the play mode and the
  // minimum of six players a side still apply.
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
    // A foul without a card gives a scene only inside the area; anywhere else the kind stays -1.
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
  // A refused choice does not overwrite the last kind that was really chosen.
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

// The first test that fits wins, so the special goals come before those judged by the score alone.
// Late means at least 85 % of the period: in one of 2700 seconds, from 2295 on. The product is
// taken in 64 bits so that it cannot overflow.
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
    // Used up here, so one long shot does not mark a later goal as well.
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
  // The kind's bit is joined with bit 16 plus the sub-kind: sub-kind 2 with 0x800 gives 0x40800.
  // Kinds 5, 9 and 10 set no sub-kind bit.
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
    // CutScene_chooseGoalSubKind leaves its mask in the state; it is copied because the state's
    // mask is written again from the local one below.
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
    // An injured victim outweighs the foul count. Otherwise an offender whose team has 5 or more
    // fouls gets sub-kind 2, and fewer fouls or no offender gives 1.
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
    // An unknown kind falls back to 0 and 0 and returns without a query, so no candidate is marked
    // as found.
    cs.kind = 0;
    cs.subKind = 0;
    cs.selectMask = 0;
    return;
  }
  // The load query (flags 4) asks for every entry of the match's mode.
  if (flags & 4)
    mask = 0xFFFFFFFFu;
  cs.selectMask = mask;
  // Kind bits sit in bits 0 to 15 and 28 to 31, sub-kind bits in 16 to 27, hence the two masks.
  // Kinds 16 to 18 use the top group.
  const CandidateList &list = SceneTable_query(mask & 0xF000FFFFu, mask & 0x0FFF0000u, cs.modeBits, (flags & 4) ? 1 : 0);
  cs.candidates = &list;
  // Only a plain choice marks a candidate; the load query fills the list but leaves `found` at 0,
  // and with it the events that depend on it.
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
    // The length is one more than the text so that its closing zero is sent too.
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
      // With no winner both code 1 and code 2 give team 0, where a plain 1 - t would give code 2
      // team 1. With winner 1 they give 1 and 0.
      noWinner = f.winner == 2;
      return noWinner ? 0 : f.winner;
    }
    const bool tournament = f.gameMode == 4 || f.gameMode == 5;
    return tournament && (f.competitionSubCode == 0 || f.competitionSubCode == 2) ? f.featuredTeam : f.restartTeam;
  };
  // Codes 5 and 6 follow the restart only at these kick-offs and for sub-kinds 9 and 10; elsewhere
  // they are fixed at teams 0 and 1.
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
