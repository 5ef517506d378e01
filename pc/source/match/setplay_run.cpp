// Set-play instances and their tracks; see setplay.h.
#include "pc/source/match/setplay.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/fixmath.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include "mosk/cmn/big.h"
#include "mosk/cmn/math.h"
#include "mosk/cmn/unpack.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Runs one scripted set play at a time, held in a single script slot and a single instance inside
// st. An archive entry is unpacked and parsed into the slot, or a ready routine is copied there,
// and starting it binds players to its tracks. Each tick then runs the master track and after it
// the player tracks, whose steps steer players, exchange signals and wait on one another. Tracks
// point into the slot's routine, so releasing the slot stops the instance first. Ending a track
// restores its player's script flags and takes its hook off him.
enum : uint16_t {
  TF_BUSY_OK = 0x01,
  TF_HOLD = 0x02,
  TF_HOOK_PENDING = 0x04,
  TF_HOOK_WAIT = 0x08,
  TF_BUSY = 0x10,
  TF_FINISHED = 0x20,
  TF_RESTART = 0x40,
};

struct Instance;

// step indexes block->steps, while stepState and waited belong to the current step and go back to
// 0 when it completes. The master track has trackNumber -1 and no player, which is how tickTrack
// tells the two kinds apart.
struct Track {
  int32_t trackNumber = -1;
  PlayerObject *player = nullptr;
  uint32_t motionWord = 0;
  int32_t speedWord = 0;
  // The player's scriptFlags at binding, put back by endTrack because walk overwrites them.
  uint32_t savedContext = 0;
  uint16_t flags = 0;
  uint16_t stepState = 0;
  size_t step = 0;
  Point3 target{};
  bool stopAtTarget = false;
  bool segStop = false;
  int segKind = 0;  // 0 straight, 1 curved
  CurvePath curve{};
  uint32_t pending = 0;  // signals still awaited
  int32_t waited = 0;
  Instance *instance = nullptr;
  const SetPlayBlock *block = nullptr;
  uint32_t stepsRun = 0;
};

struct Instance {
  bool running = false;
  int32_t index = 0;
  int32_t scriptEntry = -1;
  int32_t trackCount = 0;
  TeamRecord *team = nullptr;
  const SetPlayRoutine *routine = nullptr;
  Track master;
  Track tracks[SETPLAY_MAX_TRACKS];
  // A raised signal becomes visible on the next tick. doneMask has one bit per track number, set
  // when that track ends or marks itself done.
  uint32_t visibleSignals = 0, raisedSignals = 0, doneMask = 0;
  SetPlayTrackFn trackCallback = nullptr;
  SetPlayEndFn endCallback = nullptr;
  int mirror = 0;  // bit 0 z, bit 1 x
};

// users goes up when an instance starts and down when it stops; an unforced release is refused
// while it is not 0.
struct ScriptSlot {
  uint16_t users = 0;
  bool used = false;
  SetPlayEntry entry;
  int32_t variant = 0;
};

struct State {
  Instance instance;
  ScriptSlot slot;
  // One bit per indexInTeam for players held by a track, so index 3 is 0x08. bindPlayers reads it
  // before choosing and endTrack clears it.
  uint32_t teamMask[2] = {};
  const uint8_t *archive = nullptr;
  size_t archiveLength = 0;
  // Pointers straight into the loaded archive, not copies, so its memory must stay valid until
  // scripts are loaded again or unloaded.
  const uint8_t *entries[18] = {};
  uint32_t entrySize[18] = {};
  std::string lastError;
};

State st;

// These steps are held back while the player is busy; signals, waits on other tracks and callbacks
// still go on.
bool needsFreePlayer(uint32_t type)
{
  return type == SPS_WALK || type == SPS_TRACK_FLAGS || type == SPS_WAIT_TICKS || type == SPS_MOTION_WORD;
}

bool isBusy(const PlayerObject *p)
{
  return Ball_record()->owner == p || p->control != nullptr || (p->team && p->team->designatedReceiver == p);
}

// The track steers its player by run targets, so it drives him from slot 2,
// where his own action handler stays quiet and cannot move the targets.
// A busy player (on the ball, human-controlled, the chosen receiver) keeps
// his own behaviour with the hook waiting in slot 1.
int trackHook(PlayerObject *player, void *context, int32_t, void **nextHook, void **nextContext)
{
  *nextHook = reinterpret_cast<void *>(&trackHook);
  *nextContext = context;
  return isBusy(player) ? 1 : 3;
}

// Slot 2 while the track drives a free player, slot 1 while he is busy.
void driveTrackPlayer(Track &t, bool busy)
{
  PlayerObject *p = t.player;
  // Another context may have taken the player's hook meanwhile, and it must not be overwritten
  // from here.
  if (p->hookContext != &t)
    return;
  const uint32_t slot = (p->flags & PF_HOOK_STATE) >> 4;
  if (busy && slot == 2)
    Player_setHook1(p, trackHook, &t);
  else if (!busy && slot == 1)
    Player_setHook2(p, trackHook, &t);
}

void initTrack(Track &t, Instance *in, const SetPlayBlock *b)
{
  t = Track{};
  t.instance = in;
  t.block = b;
}

void endTrack(Track &t)
{
  // A second call does nothing, so stopInstance can go over tracks that have already ended.
  if (t.flags & TF_FINISHED)
    return;
  if (PlayerObject *p = t.player) {
    p->scriptFlags = t.savedContext;
    if (p->hookContext == &t)
      Player_removeHook(p);
    if (p->team && p->team->index >= 0 && p->team->index <= 1)
      st.teamMask[p->team->index] &= ~(1u << (p->indexInTeam & 31));
  }
  // Ending counts as done, so a track waiting on this one is not left hanging.
  if (t.trackNumber >= 0)
    t.instance->doneMask |= 1u << t.trackNumber;
  t.player = nullptr;
  t.flags = TF_FINISHED;
}

int32_t distanceTo(const PlayerObject *p, const Point3 &q)
{
  return Fix_approxLength(q.x - p->loco.posX, q.z - p->loco.posZ);
}

Point3 clampToPitch(Point3 q)
{
  const PitchGeometry &g = *Pitch_geometry();
  q.x = std::clamp(q.x, -g.halfWidth, g.halfWidth);
  q.z = std::clamp(q.z, -g.halfLength, g.halfLength);
  q.y = 0;
  return q;
}

// A walk step: 0 not done, 1 done, -1 the path cannot be resolved.
int walk(Track &t, const SetPlayStep &s)
{
  Instance &in = *t.instance;
  PlayerObject *p = t.player;
  p->scriptFlags = t.motionWord & 0xFFFFu;
  // The player was busy and may have been given another run target. From state 2 on a target is
  // already chosen, so it is sent again; states 0 and 1 send a new one below.
  if (t.flags & TF_RESTART) {
    t.flags &= uint16_t(~TF_RESTART);
    if (t.stepState >= 2) {
      if (t.stopAtTarget)
        Player_runTo(p, t.target);
      else
        Player_runVia(p, t.target);
    }
  }
  const Point3 from{p->loco.posX, 0, p->loco.posZ};
  // stepState is 0 to resolve the end, 1 to pick the next point, 2 on the way to a curve point and
  // 3 on the way to the last point.
  if (t.stepState == 0) {
    Point3 end;
    if (!SetPlay_pathTarget(in.team->end, in.mirror & 1, (in.mirror & 2) != 0, (s.pathFlags & 1) != 0, *in.routine,
                            s.firstWaypoint, from, &end))
      return -1;
    end = clampToPitch(end);
    const int32_t angle = (in.mirror & 2) ? -s.curve : s.curve;
    const int32_t dist = distanceTo(p, end);
    t.segStop = (s.pathFlags & 2) == 0;
    // A short run with a slight bend is treated as straight: distance 49 with angle 199 is, with
    // angle 200 it is not.
    if (angle == 0 || (dist < 50 && std::abs(angle) < 200)) {
      t.segKind = 0;
      t.curve = CurvePath{};
      t.curve.endX = end.x;
      t.curve.endZ = end.z;
    } else {
      t.segKind = 1;
      // The corner is the tip of an equal-sided triangle over the run, so its distance is half the
      // run divided by the cosine. With dist 400 and a cosine of 32768, reach is 200 * 65536 /
      // 32768 = 400. The floor of 4096 prevents a zero or negative divisor and limits reach to 16
      // times half the run.
      const int32_t c = std::max<int32_t>(MATH_cos(std::abs(angle)), 4096);
      const int32_t reach = int32_t(int64_t(dist / 2) * 65536 / c);
      Point3 corner;
      Fix_vectorFromAngle(reach, MATH_atan2(end.x - from.x, end.z - from.z) + angle, &corner);
      corner = Point3{from.x + corner.x, 0, from.z + corner.z};
      // The last argument grows with distance: 1 below 256, 2 below 512 and 3 from there on.
      Fix_initCurve(from, end, corner, &t.curve, std::min(3, (dist >> 8) + 1));
    }
    t.stepState = 1;
  }
  if (t.stepState == 1) {
    Point3 q{t.curve.endX, 0, t.curve.endZ};
    bool last = true;
    if (t.segKind == 1) {
      // Curve points nearer than 32 are skipped, since the arrival test below would count them as
      // reached at once. The last point is taken however near it is.
      for (;;) {
        const int32_t left = Fix_nextCurvePoint(&t.curve, &q);
        q = clampToPitch(q);
        last = left <= 1;
        if (last || distanceTo(p, q) >= 32)
          break;
      }
    }
    t.target = q;
    t.stopAtTarget = last && t.segStop;
    if (t.stopAtTarget)
      Player_runTo(p, q);
    else
      Player_runVia(p, q);
    t.stepState = last ? 3 : 2;
  }
  if (distanceTo(p, t.target) <= 32) {
    // Reaching a curve point goes back to state 1, so the following point is fetched on the next
    // tick. In state 3 the walk itself is complete.
    if (t.stepState == 2)
      t.stepState = 1;
    else
      return 1;
  }
  return 0;
}

// One step: true when done (the track moves on).
bool runStep(Track &t, const SetPlayStep &s, int *result)
{
  Instance &in = *t.instance;
  switch (s.type) {
  case SPS_WALK: {
    const int w = walk(t, s);
    if (w < 0) {
      endTrack(t);
      *result = 1;
      return false;
    }
    return w == 1;
  }
  // The signals go to raisedSignals, so no track sees them before the next tick, whatever the
  // order of the tracks.
  case SPS_RAISE_SIGNALS:
    in.raisedSignals |= s.word[0];
    return true;
  case SPS_WAIT_SIGNALS:
    if (t.stepState == 0) {
      // The mask is copied once and its bits are struck off as they come, so the signals need not
      // arrive together. Waiting for 5, seeing 1 leaves 4, and seeing 4 on a later tick completes
      // the step.
      t.pending = s.word[0];
      t.stepState = 1;
    }
    t.pending &= ~in.visibleSignals;
    return t.pending == 0;
  // word[0] selects the flags to change, bit 0 for TF_BUSY_OK and bit 1 for TF_HOLD; word[1] says
  // whether to set or clear them.
  case SPS_TRACK_FLAGS:
    if (s.word[0] & 1)
      t.flags = s.word[1] ? uint16_t(t.flags | TF_BUSY_OK) : uint16_t(t.flags & ~TF_BUSY_OK);
    if (s.word[0] & 2) {
      if (s.word[1]) {
        t.flags |= TF_HOLD;
        if (t.player && t.player->hookContext != &t)
          Player_installHook(t.player, trackHook, trackHook, &t, 1);
      } else {
        t.flags &= uint16_t(~TF_HOLD);
        if (t.player && !(t.flags & TF_BUSY) && t.player->hookContext == &t)
          Player_removeHook(t.player);
      }
    }
    return true;
  case SPS_END_ROUTINE:
    *result = 2;
    // Result 2 stops the whole instance, whereas 1 ends this track alone.
    return false;
  case SPS_RELEASE:
    endTrack(t);
    *result = 1;
    return false;
  case SPS_MARK_DONE:
    // Lets waiting tracks pass while this one goes on with its later steps.
    if (t.trackNumber >= 0)
      in.doneMask |= 1u << t.trackNumber;
    return true;
  case SPS_WAIT_TRACKS:
    // Bits of tracks without a bound player are set from the start, so waiting on an unfilled role
    // does not block.
    return (in.doneMask & s.word[0]) == s.word[0];
  case SPS_CALL_BACK:
    if (in.trackCallback)
      in.trackCallback(t.player, s.word);
    return true;
  case SPS_WAIT_TICKS:
    // The current tick counts too: a wait of 3 with stepTicks 2 reaches 2, then 4, and completes
    // on the second tick.
    t.waited += Match_clock()->stepTicks;
    return t.waited >= int32_t(s.word[0]);
  case SPS_MOTION_WORD:
    // Clearing comes after setting, so a bit named in both words ends up clear: 0x01 with set 0x06
    // and clear 0x02 gives 0x05.
    t.motionWord = (t.motionWord | s.word[0]) & ~s.word[1];
    // A third word of all ones leaves the speed as it is.
    if (int32_t(s.word[2]) != -1) {
      t.speedWord = int32_t(s.word[2]);
      if (t.player)
        t.player->loco.runSpeed = t.speedWord;
    }
    return true;
  default:
    return true;
  }
}

// 0 running, 1 finished, 2 end the routine.
int tickTrack(Track &t)
{
  if (t.flags & TF_FINISHED)
    return 1;
  const std::vector<SetPlayStep> &steps = t.block->steps;
  if (t.trackNumber >= 0) {
    PlayerObject *p = t.player;
    if (!p) {
      endTrack(t);
      return 1;
    }
    const bool busy = isBusy(p);
    // Unless the script allowed it with TF_BUSY_OK, a track whose player becomes busy ends for
    // good; it does not pause.
    if (busy && !(t.flags & TF_BUSY_OK)) {
      endTrack(t);
      return 1;
    }
    if (t.flags & TF_HOOK_WAIT)
      return 0;
    // Binding only marks the hook as pending. It is put on here, before driveTrackPlayer, which
    // does nothing for a player whose hookContext is not this track.
    if (t.flags & TF_HOOK_PENDING) {
      t.flags &= uint16_t(~TF_HOOK_PENDING);
      if (!Player_installHook(p, trackHook, trackHook, &t, (t.flags & TF_HOLD) ? 1 : 0) && !(t.flags & TF_HOLD)) {
        t.flags |= TF_HOOK_WAIT;
        return 0;
      }
    }
    driveTrackPlayer(t, busy);
    const bool freeStep = t.step < steps.size() && needsFreePlayer(steps[t.step].type);
    if (freeStep && (t.flags & TF_HOLD) && p->hookContext != &t)
      return 0;
    if (busy) {
      t.flags |= TF_BUSY;
      if (freeStep)
        return 0;
    } else if (t.flags & TF_BUSY) {
      t.flags &= uint16_t(~TF_BUSY);
      // The busy spell may have replaced his run target, so a walk that was interrupted must send
      // it again.
      if (freeStep)
        t.flags |= TF_RESTART;
    }
  }
  // Steps that complete at once run through in the same tick; the loop leaves at the first one
  // that has to wait.
  while (t.step < steps.size()) {
    int result = 0;
    if (!runStep(t, steps[t.step], &result))
      return (t.flags & TF_FINISHED) ? 1 : result;
    // The next step must find these at zero. Otherwise walk would skip resolving its path and a
    // timed wait would start with ticks already counted.
    t.stepState = 0;
    t.waited = 0;
    t.stepsRun++;
    t.step++;
  }
  // A chain that runs out ends its track.
  endTrack(t);
  return 1;
}

void stopInstance(Instance &in)
{
  if (!in.running)
    return;
  for (int k = 0; k < in.trackCount; k++)
    endTrack(in.tracks[k]);
  endTrack(in.master);
  if (st.slot.users)
    st.slot.users--;
  // running is cleared before the callback, because the callback may release the script, which
  // calls stopInstance again; that inner call then returns at once.
  in.running = false;
  const int32_t slot = in.scriptEntry;
  in.scriptEntry = -1;
  if (in.endCallback)
    in.endCallback(slot, in.index);
}

void bindPlayers(Instance &in)
{
  // PF_RESERVED is a temporary mark for this search. It is set from the masks so that players
  // already held are not taken twice, and cleared for both teams at the end.
  TeamRecord *teams[2] = {Team_get(0), Team_get(1)};
  for (int t = 0; t < 2; t++)
    for (int i = 0; i < teams[t]->playerCount; i++)
      if (st.teamMask[t] & (1u << i))
        teams[t]->players[i]->flags |= PF_RESERVED;
  // A role by position never takes the set-piece taker: sent on a run he
  // would leave the ball unkicked. Only his player code binds him.
  PlayerObject *taker = Match_playState()->setPieceTaker;
  const bool takerFree = taker && !(taker->flags & PF_RESERVED);
  const SetPlayRoutine &r = *in.routine;
  for (int k = 0; k < in.trackCount; k++) {
    Track &t = in.tracks[k];
    const SetPlayBlock &b = r.tracks[size_t(k)];
    initTrack(t, &in, &b);
    t.trackNumber = k;
    PlayerObject *p = nullptr;
    if (b.roleKind == 0) {
      TeamRecord *team = (b.blockFlags & 2) ? in.team->otherTeam : in.team;
      Point3 start;
      if (takerFree)
        taker->flags |= PF_RESERVED;
      if (team && SetPlay_pathTarget(in.team->end, in.mirror & 1, (in.mirror & 2) != 0, (b.blockFlags & 1) != 0, r,
                                     b.startWaypoint, Point3{0, 0, 0}, &start)) {
        p = Team_nearestAiPlayer(start, team, 0);
        if (!p)
          p = Team_nearestPlayer(start, team, 255, nullptr);
      }
      // The taker is unmarked again so that a later role can bind him by player code. If an
      // earlier role already did, his bit is in teamMask and the mark stays.
      if (takerFree && !(st.teamMask[taker->team->index & 1] & (1u << (taker->indexInTeam & 31))))
        taker->flags &= ~PF_RESERVED;
    } else {
      SetPlay_resolvePlayer(in.team->end, int(b.playerCode), &p);
    }
    if (!p || (p->flags & PF_RESERVED)) {
      // The roles bound so far still run; this one and the rest end.
      for (int j = k; j < in.trackCount; j++) {
        initTrack(in.tracks[j], &in, &r.tracks[size_t(j)]);
        in.tracks[j].trackNumber = j;
        in.tracks[j].flags = TF_FINISHED;
      }
      break;
    }
    t.player = p;
    t.speedWord = p->loco.runSpeed;
    t.savedContext = p->scriptFlags;
    in.doneMask &= ~(1u << k);
    p->flags |= PF_RESERVED;
    st.teamMask[p->team->index & 1] |= 1u << (p->indexInTeam & 31);
    t.flags = uint16_t(TF_HOOK_PENDING | b.initialFlags);
  }
  for (int t = 0; t < 2; t++)
    for (int i = 0; i < teams[t]->playerCount; i++)
      teams[t]->players[i]->flags &= ~PF_RESERVED;
  // The masks keep every bound player, also after a failed role: those
  // roles still run and must not be taken by another routine.
}

} // namespace

void SetPlay_init()
{
  // Resets the records alone: bound players are not restored and the end callback is not called,
  // unlike in SetPlay_stopAll.
  st.teamMask[0] = st.teamMask[1] = 0;
  st.instance = Instance{};
  st.slot.users = 0;
  st.slot.used = false;
  st.slot.entry.variants.clear();
}

void SetPlay_loadScripts(const void *archive, size_t length)
{
  for (int e = 0; e < 18; e++) {
    st.entries[e] = nullptr;
    st.entrySize[e] = 0;
  }
  st.archive = static_cast<const uint8_t *>(archive);
  st.archiveLength = length;
  if (archive) {
    for (int e = 0; e < 18; e++) {
      uint32_t offset = 0, size = 0;
      // Subtracting from length, not adding offset and size, avoids overflow. With length 1000 and
      // offset 900, size 200 fails because only 100 bytes remain, and the entry stays null.
      if (BIG_findentry(archive, length, nullptr, e, &offset, &size) && offset <= length && size <= length - offset) {
        st.entries[e] = st.archive + offset;
        st.entrySize[e] = size;
      }
    }
  }
  SetPlay_cancel(0);
}

void SetPlay_loadScripts(const void *archive)
{
  // The resource list hands over the whole file: its extent is what its
  // directory states.
  size_t length = 0;
  if (archive) {
    // An upper limit for the lookups, not a real size, so archive must point at a complete file.
    const size_t bound = size_t(1) << 30;
    length = BIG_headersize(archive, bound);
    for (int e = 0; e < 18; e++) {
      uint32_t offset = 0, size = 0;
      if (BIG_findentry(archive, bound, nullptr, e, &offset, &size))
        length = std::max<size_t>(length, size_t(offset) + size);
    }
  }
  SetPlay_loadScripts(archive, length);
}

void SetPlay_unloadScripts()
{
  SetPlay_loadScripts(nullptr, 0);
}

const std::string &SetPlay_lastLoadError() { return st.lastError; }

bool SetPlay_unpackEntry(int group, int entry, SetPlayEntry *out, std::string *why)
{
  const int e = group * SETPLAY_ROUTINES + entry;
  // st.entries is indexed last, after group and entry have passed their range checks, so the order
  // of these tests matters.
  if (group < 0 || group > 2 || entry < 0 || entry >= SETPLAY_ROUTINES || !st.entries[e]) {
    *why = "no such set-play entry";
    return false;
  }
  const uint8_t *src = st.entries[e];
  const size_t n = st.entrySize[e];
  std::vector<uint8_t> bytes;
  if (UNPACK_lookspacked(src, n)) {
    const uint32_t size = UNPACK_size(src, n);
    bytes.resize(size);
    if (size == 0 || UNPACK_decode(src, n, bytes.data(), bytes.size()) != size) {
      *why = "set-play entry " + std::to_string(e) + " does not unpack";
      return false;
    }
  } else {
    bytes.assign(src, src + n);
  }
  if (!SetPlay_parseEntry(bytes, out, why)) {
    *why = "set-play entry " + std::to_string(e) + ": " + *why;
    return false;
  }
  return true;
}

int SetPlay_takeFreeEntry(int group, int entry, int variant)
{
  if (st.slot.used)
    return -1;
  std::string why;
  // Parsing writes straight into the slot, so a failure has to clear the variants again. An empty
  // why means the entry was good but variant lies outside it.
  if (!SetPlay_unpackEntry(group, entry, &st.slot.entry, &why) || variant < 0 ||
      variant >= int(st.slot.entry.variants.size())) {
    st.lastError = why.empty() ? "set-play variant outside its entry" : why;
    std::fprintf(stderr, "%s\n", st.lastError.c_str());
    st.slot.entry.variants.clear();
    return -1;
  }
  st.slot.used = true;
  st.slot.users = 0;
  st.slot.variant = variant;
  return 0;
}

int SetPlay_takeRoutine(const SetPlayRoutine &routine)
{
  if (st.slot.used)
    return -1;
  st.slot.entry.variants = {routine};
  st.slot.used = true;
  st.slot.users = 0;
  st.slot.variant = 0;
  return 0;
}

// Returns 0 when there is nothing to release, 1 when the script is in use and force is off, and 2
// once it is freed.
int SetPlay_releaseScript(int slot, int force)
{
  if (slot != 0 || !st.slot.used)
    return 0;
  if (st.slot.users && !force)
    return 1;
  stopInstance(st.instance);
  st.slot.used = false;
  st.slot.users = 0;
  st.slot.entry.variants.clear();
  return 2;
}

int SetPlay_start(TeamRecord *team, SetPlayTrackFn onTrack, SetPlayEndFn onEnd, int slot)
{
  Instance &in = st.instance;
  if (in.running || slot != 0 || !st.slot.used || !team)
    return -1;
  const SetPlayRoutine &r = st.slot.entry.variants[size_t(st.slot.variant)];
  Point3 ref;
  if (!SetPlay_resolveTarget(team->end, false, r.referenceTarget, Point3{0, 0, 0}, &ref))
    return -1;
  in = Instance{};
  in.index = 0;
  in.scriptEntry = slot;
  in.team = team;
  in.routine = &r;
  in.trackCount = int32_t(std::min<size_t>(r.tracks.size(), SETPLAY_MAX_TRACKS));
  // All tracks start as done, and bindPlayers clears the bit of each role it fills.
  in.doneMask = 0xFFFFFFFFu;
  in.trackCallback = onTrack;
  in.endCallback = onEnd;
  const bool plusSide = ref.x >= 0;
  // sideFlags bit 0 names the x side the routine is written for, with x 0 counted as plus. If the
  // reference point lies on the other side, x is mirrored.
  int mirror = ((r.sideFlags & 1) != 0) == plusSide ? 0 : 2;
  // Bit 1 names the end it is written for. For a team at the other end the routine is turned half
  // round, which already negates x, so the x mirror is toggled: 2 becomes 1 and 0 becomes 3.
  if (team->end != ((r.sideFlags >> 1) & 1))
    mirror = (mirror ^ 2) | 1;
  in.mirror = mirror;
  initTrack(in.master, &in, &r.master);
  in.master.trackNumber = -1;
  bindPlayers(in);
  in.running = true;
  st.slot.users++;
  return 0;
}

int SetPlay_stop(int instance)
{
  if (instance != 0 || !st.instance.running)
    return 0;
  stopInstance(st.instance);
  return 1;
}

void SetPlay_stopAll() { stopInstance(st.instance); }

void SetPlay_shutdown()
{
  SetPlay_stopAll();
  SetPlay_releaseScript(0, 1);
}

void SetPlay_tickAll()
{
  Instance &in = st.instance;
  if (!in.running)
    return;
  // Moving the signals here gives all tracks the same set during one tick and drops the set of the
  // tick before.
  in.visibleSignals = in.raisedSignals;
  in.raisedSignals = 0;
  if (tickTrack(in.master) == 2) {
    stopInstance(in);
    return;
  }
  bool allDone = true;
  // running is tested again because a track callback may stop the instance.
  for (int k = 0; k < in.trackCount && in.running; k++) {
    const int r = tickTrack(in.tracks[k]);
    if (r == 2) {
      stopInstance(in);
      return;
    }
    if (r != 1)
      allDone = false;
  }
  // The master does not count: the set play ends when all player tracks have ended, even if the
  // master still waits.
  if (in.running && allDone)
    stopInstance(in);
}

bool SetPlay_isReadyFlag(int instance)
{
  // Readiness is the end of the master track; player tracks may still be running.
  return instance == 0 && st.instance.running && (st.instance.master.flags & TF_FINISHED);
}

SetPlayView SetPlay_view()
{
  SetPlayView v{};
  const Instance &in = st.instance;
  v.running = in.running;
  v.mirror = in.mirror;
  v.trackCount = in.trackCount;
  v.visibleSignals = in.visibleSignals;
  v.doneMask = in.doneMask;
  v.masterFinished = (in.master.flags & TF_FINISHED) != 0;
  for (int k = 0; k < SETPLAY_MAX_TRACKS; k++) {
    v.player[k] = in.tracks[k].player;
    v.finished[k] = (in.tracks[k].flags & TF_FINISHED) != 0;
    v.step[k] = int32_t(in.tracks[k].step);
  }
  v.masterStep = int32_t(in.master.step);
  v.teamMask[0] = st.teamMask[0];
  v.teamMask[1] = st.teamMask[1];
  return v;
}
