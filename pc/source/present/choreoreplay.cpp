// The automatic replay sequence and its byte code; see choreo.h.
//
// After a goal the sequence rewinds the replay ring to the last restart (at
// most ten seconds), picks a program of the replay data and interprets it
// tick by tick: seeks to the marked moments (the last possession, the last
// shot, the goal), plays stretches at a chosen speed, and puts the camera
// into a scripted path (mode 13) or a placed orbit (mode 15). It ends with a
// fade to black, after which the referee flow resumes.
#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/players/face.h"
#include "pc/source/present/camera.h"
#include "pc/source/present/camrep.h"
#include "pc/source/present/choreo.h"
#include "pc/source/present/replay.h"

#include <algorithm>

namespace {

struct ReplayProgram {
  bool loaded = false;
  CamRepData data;
  const uint8_t *end = nullptr;  // the running program's end
  int lastProgram = -1, lastScript = -1;
};
ReplayProgram rp;

enum : uint16_t { SLOT_PLAY = 0x20, SLOT_END = 0x40 };

ChoreoState &cs() { return *Choreo_state(); }

// The recorder's marks by the byte code's numbers: 0 the last possession,
// 1 the last shot, 2 the goal (the recorder keeps the shot in its first
// mark and the possession in its second).
int32_t markValue(int m)
{
  const int32_t *marks = Replay_marks();
  switch (m) {
  case 0:
    return marks[1];
  case 1:
    return marks[0];
  case 2:
    return marks[2];
  default:
    return 0;
  }
}
bool isMark(int m) { return m >= 0 && m <= 2; }

int32_t frames() { return Replay_getFrameCount(); }
int32_t position() { return Replay_getPosition(); }

// The frame a mark points at: N - (C - mark); 0 for a value that is no mark.
int32_t markTarget(int m) { return isMark(m) ? frames() - (*Replay_tickCounter() - markValue(m)) : 0; }

void stepBy(int32_t d)
{
  if (d > 0)
    Replay_stepForward(d << 16);
  else if (d < 0)
    Replay_stepBack((-d) << 16);
}

void seekTo(int32_t target)
{
  target = std::clamp(target, 0, std::max(frames() - 1, 0));
  stepBy(target - position());
  cs().replayFrames = 0;
}

// The byte code asks for play: frames (16.16) and the request bit.
void requestPlay(int slot, int32_t n)
{
  cs().replayFrames = n;
  cs().slots[slot].slotFlags |= SLOT_PLAY;
}

// min(n, limit) with n and limit compared as unsigned values.
int32_t unsignedMin(int32_t n, int32_t limit) { return uint32_t(n) < uint32_t(limit) ? n : limit; }

void chooseScript(int m)
{
  ChoreoState &c = cs();
  if (c.replayMode == 2) {
    const int32_t v = -1;
    Event_broadcast(EV_PITCH_LINES, &v, 4);
  }
  c.replayMode = m;
  if (m == 2) {
    const int32_t v = 5;
    Event_broadcast(EV_PITCH_LINES, &v, 4);
  }
  const int count = rp.data.scriptCounts[m];
  int first = 0;
  for (int k = 0; k < m; k++)
    first += rp.data.scriptCounts[k];
  int script;
  if (m == 2 && count == 3) {
    const int bit = int(Match_random() & 1);
    script = (c.flags & CHF_SHOT_LEFT) ? (bit ? 2 : 0) : bit;
  } else
    script = int(Match_random() % uint32_t(count));
  rp.lastScript = first + script;
  CutScene_startScript(rp.data.scripts[size_t(first + script)].data());
  Camera_setMode(13, 1);
}

} // namespace

bool Choreo_fixupData(std::span<const uint8_t> data, std::string *why)
{
  rp = ReplayProgram{};
  if (!CamRep_parse(data, &rp.data, why))
    return false;
  rp.loaded = true;
  return true;
}

void Choreo_forgetData() { rp = ReplayProgram{}; }
int Choreo_lastProgram() { return rp.lastProgram; }
int Choreo_lastScript() { return rp.lastScript; }

uint32_t Choreo_getReplaySpeed() { return (cs().flags & CHF_REPLAY) ? cs().replaySpeed : 0x10000; }

void Choreo_startReplayProgram()
{
  ChoreoState &c = cs();
  c.replaySpeed = 0x10000;
  c.replayFrames = 0;
  const int32_t C = *Replay_tickCounter();
  const int32_t rewind = std::min({C - Replay_marks()[3], frames(), 300});
  if (rewind > 0)
    Replay_stepBack(rewind << 16);
  const CamRepData &d = rp.data;
  int index;
  if (c.flags & CHF_PENALTY)
    index = d.shotPrograms - 1 + d.otherPrograms;
  else if (rewind < C - markValue(1))
    index = d.shotPrograms + int(Match_random() % uint32_t(d.otherPrograms - 1));
  else
    index = int(Match_random() % uint32_t(d.shotPrograms));
  rp.lastProgram = index;
  const std::span<const uint8_t> p = d.programs[size_t(index)];
  c.scriptPc = p.data();
  rp.end = p.data() + p.size();
}

int Choreo_runScript(int slot)
{
  ChoreoState &c = cs();
  // Each operand read stays inside the program; the program's end acts as
  // the end instruction.
  const auto left = [&] { return c.scriptPc < rp.end ? size_t(rp.end - c.scriptPc) : 0; };
  const auto endRequest = [&] {
    c.slots[slot].slotFlags |= SLOT_END;
    c.scriptPc = rp.end;
    return 1;
  };
  if (!rp.loaded || left() == 0)
    return endRequest();
  const uint8_t op = *c.scriptPc;
  static const uint8_t kOperands[12] = {1, 1, 2, 1, 1, 2, 1, 2, 1, 2, 1, 0};
  if (op < 12 && left() < size_t(1 + kOperands[op]))
    return endRequest();
  const auto s8 = [&](int i) { return int32_t(int8_t(c.scriptPc[1 + i])); };
  const auto u8 = [&](int i) { return int32_t(c.scriptPc[1 + i]); };
  switch (op) {
  case 0: {
    const int m = s8(0);
    if (m >= 0 && m <= 3) {
      c.scriptPc += 2;
      chooseScript(m);
    } else if (m == 4) {
      if (left() < 10)
        return endRequest();
      Camera_placeFromReplay(u8(1), s8(2) * 16, s8(3) * 16, s8(4) * 16, s8(5) * 256 + s8(6), s8(7) * 256 + s8(8));
      c.scriptPc += 10;
      Camera_setMode(15, 1);
    } else
      c.scriptPc += 1;  // the operand is read again as the next opcode
    return 0;
  }
  case 1:
  case 4:
    seekTo(markTarget(s8(0)));
    c.scriptPc += 2;
    return 0;
  case 2:
  case 5:
    seekTo(markTarget(s8(0)) + s8(1));
    c.scriptPc += 3;
    return 0;
  case 3: {
    const int32_t n = unsignedMin(s8(0), frames() - position());
    c.replayFrames = n;
    stepBy(n);
    c.scriptPc += 2;
    return 0;
  }
  case 6: {
    const int32_t n = unsignedMin(s8(0), position());
    stepBy(-n);
    c.replayFrames = 0;
    c.scriptPc += 2;
    return 0;
  }
  case 7:
    c.replaySpeed = u8(0) == 15 && s8(1) == 15 ? 0x10000u : uint32_t(u8(0) * 256 + s8(1));
    c.scriptPc += 3;
    return 0;
  case 8:
  case 9: {
    int32_t target = markTarget(s8(0)) + (op == 9 ? s8(1) : 0);
    target = unsignedMin(target, frames() - 1);
    requestPlay(slot, std::max(target - position(), 1) << 16);
    c.scriptPc += op == 9 ? 3 : 2;
    return 1;
  }
  case 10: {
    const int32_t n = unsignedMin(s8(0), frames() - position());
    c.scriptPc += 2;
    if (n > 0) {
      requestPlay(slot, n << 16);
      return 1;
    }
    return 0;
  }
  case 11:
    return endRequest();
  default:
    c.scriptPc += 1;
    return 0;
  }
}

int Choreo_runReplaySequence(int slot)
{
  ChoreoState &c = cs();
  SequenceSlot &s = c.slots[slot];
  uint32_t &matchFlags = Match_playState()->matchFlags;
  switch (s.state) {
  case 1:
    if (!rp.loaded || Replay_getFrameCount() < 2) {
      // Nothing to show: play resumes as after the replay's fade.
      c.flags &= ~(CHF_REPLAY_AFTER_FADE | CHF_HOLD_DARK);
      Referee_queueResume(0);
      Choreo_removeSequence(slot);
      return 0;
    }
    Face_enable(0);
    matchFlags |= 0x800u;
    Replay_start(nullptr, -1);
    c.flags |= CHF_REPLAY;
    c.flags &= ~(CHF_REPLAY_AFTER_FADE | CHF_HOLD_DARK);
    s.slotFlags |= 0x4;
    s.awaited = 0;
    Choreo_startReplayProgram();
    Event_broadcast(EV_REPLAY_REQUEST);
    s.state = 12;
    [[fallthrough]];
  case 12:
    while (Choreo_runScript(slot) == 0) {
    }
    if (s.slotFlags & SLOT_PLAY) {
      s.slotFlags &= ~SLOT_PLAY;
      s.state = 8;
    } else if (s.slotFlags & SLOT_END) {
      s.slotFlags &= ~SLOT_END;
      s.state = 24;
    }
    return 1;
  case 8: {
    if (!(c.flags & CHF_FADE))
      s.slotFlags &= ~0x4;
    int32_t contact = 0;
    Replay_readFrame(nullptr, nullptr, nullptr, nullptr, nullptr, &contact, nullptr);
    if (c.replayMode == 2 && Camera_getMode() != 16 && contact != 0)
      Camera_setMode(16, 0);
    if (Camera_getMode() == 13)
      CutScene_runClock(Replay_getTimeStep());
    if (c.replayFrames < 0)
      s.state = 12;
    else {
      c.replayFrames -= int32_t(c.replaySpeed);
      Replay_stepForward(int32_t(c.replaySpeed));
    }
    return 1;
  }
  case 11:
  case 24:
    Replay_stepForward(0);
    s.slotFlags |= 0x4;
    if (!(c.flags & CHF_FADE)) {
      c.flags |= CHF_HOLD_DARK | CHF_RESUME_AFTER_FADE | CHF_FINISH_AFTER_FADE;
      s.awaited = SIG_BLACK;
      s.state = 13;
      Choreo_queueSequence(SEQ_FADE);
      return 1;
    }
    Referee_queueResume(0);
    s.state = SIG_BLACK;
    [[fallthrough]];
  case SIG_BLACK: {
    if (s.awaited != 0 && s.state != SIG_BLACK)
      return 1;
    Replay_stop(-1);
    matchFlags &= ~0x800u;
    c.flags &= ~CHF_REPLAY;
    c.flags |= CHF_HOLD_DARK;
    if (c.replayMode == 2) {
      const int32_t v = -1;
      Event_broadcast(EV_PITCH_LINES, &v, 4);
    }
    c.replayMode = 0;
    Event_broadcast(EV_SCENE_SEQUENCE_STEP);
    Choreo_removeSequence(slot);
    return 0;
  }
  case 13:
    Replay_stepForward(0);
    return 1;
  default:
    return 1;
  }
}
