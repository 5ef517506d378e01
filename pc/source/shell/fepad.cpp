// Front-end pads, the pointer, the controller sides and the network tick.
#include "pc/source/shell/fepad.h"

#include "mosk/pc/cursor.h"
#include "mosk/pc/input.h"
#include "mosk/pc/timer.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/mply.h"
#include "pc/source/shell/fesys_standin.h"
#include "pc/source/shell/input.h"
#include "pc/source/shell/inputq.h"
#include "pc/source/shell/vcoord_standin.h"

#include <atomic>
#include <cstring>

namespace {

struct PadSlot {
  int device; // input device number
  int kind;
};

// State shared by the functions below. The timer handler touches only atomic members; the plain
// ones have no locking and must stay out of it.
struct FePad {
  PadSlot slots[FEPAD_SLOTS] = {};
  // Indexed by the synchronisation layer's device index, not by the input device number; -1 means
  // no slot.
  int slot_of_device[MPLY_DEVICES] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int count = 0;
  bool done = false;
  int keyboard_device = -1;
  // The word from the previous read of each pad, used to tell new presses from held ones.
  uint32_t last[FEPAD_PADS] = {};
  uint32_t last_mouse = 0;
  FEPadFrame frames[FEPAD_FRAMES] = {};
  int pointer_x = 0, pointer_y = 0;
  int mouse_buttons = 0;
  uint8_t state[MPLY_RECORD] = {}; // the current controller state
  int row_of[MPLY_MACHINES] = {};  // machine -> side table row, -1 none
  uint8_t sides[FEPAD_ROWS * 4];
  uint8_t last_nibble[MPLY_MACHINES][4] = {};
  std::atomic<int> frozen{0};
  std::atomic<int> network_game{0};
  uint8_t match_sides[FEPAD_MATCH_PADS];
  // Network tick, shared with the timer thread.
  std::atomic<int> acc{0};
  std::atomic<int> interval{100};
  std::atomic<int> running{0};
  std::atomic<int> sent{0};
  std::atomic<int> held{0};
  // Above zero while a tick is testing and sending; a tick that finds it raised does not send.
  std::atomic<int> guard{0};
  std::atomic<bool> retry{false};

  FePad()
  {
    std::memset(sides, FEPAD_SIDE_NONE, sizeof sides);
    std::memset(match_sides, FEPAD_SIDE_NONE, sizeof match_sides);
  }
};

FePad &fp()
{
  static FePad p;
  return p;
}

int get16(const uint8_t *p) { return p[0] | p[1] << 8; }

// This machine's number gets row 0, the other machines 0..3 rows 1..3.
void build_rows(FePad &p)
{
  // With machine 2 as our own, row_of[2] is 0 and machines 0, 1 and 3 get rows 1, 2 and 3. If the
  // number is -1, machines 0 to 3 take rows 0 to 3.
  int me = COMMcommand(COMM_GET_MY_MACHINE, nullptr, 0);
  for (int &r : p.row_of)
    r = -1;
  int row = 0;
  if (me >= 0 && me < MPLY_MACHINES)
    p.row_of[me] = row++;
  for (int m = 0; m < 4 && row < 4; m++)
    if (m != me)
      p.row_of[m] = row++;
}

// The game synchronisation layer's index of an input device, -1 when the
// layer does not know it (a joystick with too few buttons is not registered).
int mply_device(int device, uint32_t type)
{
  if (type == INPUT_TYPE_KEYBOARD)
    return MPLYfindDevice(MPLY_CLASS_KEYBOARD, 0);
  if (type == INPUT_TYPE_MOUSE)
    return MPLYfindDevice(MPLY_CLASS_MOUSE, 0);
  // Joysticks are taken to start at input device 2, so device 2 is joystick 0 of its class.
  if (type == INPUT_TYPE_JOYSTICK)
    return MPLYfindDevice(MPLY_CLASS_JOYSTICK, device - 2);
  return -1;
}

// The caller must check that a slot is free. With mply at -1 the slot is still filled, but no
// device index maps to it.
void give_slot(FePad &p, int device, int kind, int mply, int claim_slot)
{
  int slot = p.count++;
  p.slots[slot] = PadSlot{device, kind};
  if (mply >= 0 && mply < MPLY_DEVICES)
    p.slot_of_device[mply] = slot;
  MPLYclaimPad(mply, claim_slot);
}

void drop_ready_frames()
{
  while (MPLYcommand(MPLY_RECEIVE_FRAME, nullptr, 0))
    ;
}

} // namespace

// Scans the devices once and gives each usable one a slot; later calls just report the slots until
// FEPADreset clears the done flag. During a network game every call also resets the sides.
int FEPADenumerate(int *kinds)
{
  FePad &p = fp();
  if (p.network_game.load())
    FEPADresetSides();
  if (!p.done) {
    p.done = true;
    std::memset(p.frames, 0, sizeof p.frames);
    INPUT_init();
    int counted = 0;
    bool kb_or_mouse = false;
    for (int dev = 0; counted < 4; dev++) {
      auto *info = reinterpret_cast<InputDeviceInfo *>(INPUT_getstate(dev, 2));
      if (!info)
        break;
      if (!(info->flags & 1))
        continue;
      uint32_t type = info->type & 0xFF;
      if (type == INPUT_TYPE_KEYBOARD) {
        p.keyboard_device = dev;
        counted++;
      }
      // Keyboard and mouse share one slot, taken by whichever is listed first. The mouse does not
      // add to the count of four: keyboard, mouse and three joysticks give four slots if the layer
      // knows the joysticks.
      if ((type == INPUT_TYPE_MOUSE || type == INPUT_TYPE_KEYBOARD) && !kb_or_mouse) {
        kb_or_mouse = true;
        if (p.count < FEPAD_SLOTS)
          give_slot(p, dev, FEPAD_KIND_KEYBOARD, mply_device(dev, type), dev);
      } else if (type == INPUT_TYPE_JOYSTICK) {
        counted++;
        // A joystick the synchronisation layer does not read gives no
        // input: it gets no slot (and never another device's).
        int mply = mply_device(dev, type);
        if (p.count < FEPAD_SLOTS && mply >= 0)
          give_slot(p, dev, FEPAD_KIND_JOYSTICK, mply, p.count);
      }
    }
    // With nothing remembered, buttons already held will read as newly pressed.
    std::memset(p.last, 0, sizeof p.last);
  }
  if (kinds)
    for (int s = 0; s < FEPAD_SLOTS; s++)
      kinds[s] = s < p.count ? p.slots[s].kind : 0;
  return p.count;
}

// Returns the held bits in the low half and the newly pressed ones from bit 16 up. It also
// refreshes the mouse buttons and pointer position that the pointer functions report, so those are
// as recent as the last call here.
uint32_t FEPADreadPad(int pad)
{
  FePad &p = fp();
  // The pad number may come from a peer: only pads that have records count.
  if (pad < 0 || pad >= FEPAD_PADS)
    return 0;
  build_rows(p);
  int mode = MPLYcommand(MPLY_GET_PHASE, nullptr, 0);
  if (mode == 1)
    FEPADupdateSides();
  if (FESYSisBackEnd() && FESYSisLinkedGame()) {
    // With no active pad the record is taken for pad 0 alone, and the other pads decode the state
    // it left, so pad 0 has to be read first.
    if (pad == 0 || FESYSgetActivePad() != -1)
      INPUTQtake(p.state);
  } else {
    MPLYcommand(MPLY_GET_OWNER_INPUT, p.state, 0);
    if (p.held.load())
      p.state[16] &= 0xF0; // bits 8-11 of pad 0's word
  }
  p.mouse_buttons = p.state[9] & 7;
  if (p.network_game.load()) {
    // The pointer is packed as a signed 15-bit x with a signed 14-bit y above it. The tests below
    // extend the signs: an x of 0x7FFF becomes -1, and so does a y of 0x3FFF.
    uint32_t w = uint32_t(p.state[4]) | uint32_t(p.state[5]) << 8 | uint32_t(p.state[6]) << 16 |
                 uint32_t(p.state[7]) << 24;
    int x = int(w & 0x7FFF);
    int y = int(w >> 15 & 0x3FFF);
    if (x & 0x4000)
      x -= 0x8000;
    if (y & 0x2000)
      y -= 0x4000;
    SCRSCALEtoScreen(&x, &y);
    p.pointer_x = x;
    p.pointer_y = y;
  } else {
    CURSOR_read(nullptr, &p.pointer_x, &p.pointer_y);
  }
  // The record holds words for four pads; the others read as idle.
  int w = pad < 4 ? get16(p.state + 15 + 2 * pad) : 0;
  uint32_t word = 0;
  // Phase 1 keeps two of the four direction bits, since 4 and 8 move the pad between sides in
  // FEPADupdateSides. In other phases the word stays 0, so a button held until phase 0 or 1
  // returns counts as new.
  if (mode == 0)
    word = uint32_t((w >> 8 & 0xF) | (w >> 12 & 0xF) << 4);
  else if (mode == 1)
    word = uint32_t((w >> 8 & 3) | (w >> 12 & 0xF) << 4);
  // If the last word was 0x01 and this one is 0x11, fresh is 0x10 and the result 0x00100011.
  uint32_t fresh = word & ~p.last[pad];
  p.last[pad] = word;
  uint32_t result = word | fresh << 16;
  if (pad < FEPAD_FRAMES) {
    // The word uses bits 0 to 7, which leaves room for the quadrant from bit 14. It goes into the
    // stored frame, not into the returned value.
    p.frames[pad].word = result | uint32_t(Camera_getHeadingQuadrant()) << 14;
    p.frames[pad].count++;
  }
  return result;
}

uint32_t FEPADreadKeyboard(int pad)
{
  FePad &p = fp();
  if (pad < 0 || pad >= FEPAD_PADS)
    return 0;
  // The keyboard's own device state, read now rather than from the frame:
  // directions in bits 0-3, buttons from bit 4 on.
  uint8_t st[MPLY_PADSTATE] = {};
  INPUTreaderKeyboard(0, st);
  int w = get16(st + 14);
  // The pad word's layout of the synchronisation layer: directions, then
  // buttons 0, 1, 9 and 3.
  int dirs = w & 0xF;
  // Gathers four scattered bits into one nibble: bit 13 alone gives 4 here and 0x40 in the final
  // word.
  int buttons = (w >> 4 & 1) | (w >> 5 & 1) << 1 | (w >> 13 & 1) << 2 | (w >> 7 & 1) << 3;
  int mode = MPLYcommand(MPLY_GET_PHASE, nullptr, 0);
  uint32_t word = 0;
  if (mode == 0)
    word = uint32_t(dirs | buttons << 4);
  else if (mode == 1)
    word = uint32_t((dirs & 3) | buttons << 4);
  uint32_t fresh = word & ~p.last[pad];
  // Shares its memory with FEPADreadPad, so a read of the same pad by either function decides what
  // the other sees as new.
  p.last[pad] = word;
  return word | fresh << 16;
}

void FEPADreadPointer(PointerState *pointer)
{
  FePad &p = fp();
  if (!pointer)
    return;
  float x = DISPOBJscreenToVirtualX(float(p.pointer_x));
  float y = DISPOBJscreenToVirtualY(float(p.pointer_y));
  int ox = 0, oy = 0;
  DISPOBJgetPointerOffset(&ox, &oy);
  // Compares with the position left by the previous call, less the pointer offset, so the caller
  // must keep the same structure between calls.
  pointer->moved = (pointer->x - float(ox) != x || pointer->y - float(oy) != y) ? 1 : 0;
  pointer->x = x;
  pointer->y = y;
  pointer->buttons = FEPADmouseButtons();
}

// Reports two mouse buttons in bits 4 and 5, where pad words have their first buttons. A press
// shows as new in one call: 0x00100010 first, then 0x10 while held. FEPADreadPointer calls this
// too and uses up the press.
uint32_t FEPADmouseButtons()
{
  FePad &p = fp();
  uint32_t held = uint32_t(p.mouse_buttons & 3) << 4;
  uint32_t fresh = held & ~p.last_mouse;
  p.last_mouse = held;
  return held | fresh << 16;
}

void FEPADgetPointerPos(int *x, int *y)
{
  if (x)
    *x = fp().pointer_x;
  if (y)
    *y = fp().pointer_y;
}

void FEPADsuppressHeldButtons()
{
  // With every bit marked as already down, the next read of a pad reports no new presses, though
  // held bits still show. That read stores the true word, so later presses count again.
  for (uint32_t &l : fp().last)
    l = 0xFFFFFFFFu;
}

int FEPADdeviceType(int device)
{
  auto *info = reinterpret_cast<InputDeviceInfo *>(INPUT_getstate(device, 2));
  if (!info)
    return -1;
  int type = int(info->type & 0xFF);
  if (type == INPUT_TYPE_KEYBOARD || type == INPUT_TYPE_MOUSE)
    return FEPAD_KIND_KEYBOARD;
  if (type == INPUT_TYPE_JOYSTICK)
    return FEPAD_KIND_JOYSTICK;
  return type;
}

// Moves pads between the sides from the current frame's direction bits, for machines with a row in
// the table. While the sides are frozen it leaves both the table and the remembered directions
// alone.
void FEPADupdateSides()
{
  FePad &p = fp();
  build_rows(p);
  uint8_t frame[MPLY_FRAME];
  MPLYcommand(MPLY_GET_FRAME, frame, 0);
  if (p.frozen.load())
    return;
  for (int j = 0; j < MPLY_MACHINES; j++) {
    // Only machines with a row in the side table take part.
    int row = p.row_of[j];
    if (row < 0 || row >= FEPAD_ROWS)
      continue;
    const uint8_t *rec = frame + j * MPLY_RECORD;
    int k = 0;
    for (int l = 0; l < 4; l++)
      if (get16(rec + 15 + 2 * l) & 0xF)
        k++;
    for (int l = 0; l < 4; l++) {
      int d = get16(rec + 15 + 2 * l) >> 8 & 0xF;
      // Acts on a change, so holding a direction does not repeat: 8 after 0 gives 8, and 8 again
      // gives 0.
      int change = d ? d ^ p.last_nibble[j][l] : 0;
      // A single reporting pad raises the limit to 2, so devices 0 to 2 take part. The loop stops
      // at the first slot whose device number is above the limit.
      int limit = k == 1 ? k + 1 : k;
      if (p.slots[l].device > limit)
        break;
      uint8_t &side = p.sides[row * 4 + l];
      // Side 2 is the middle: direction 8 steps 1 to 2 to 0, and direction 4 steps 0 to 2 to 1. At
      // the end of the range the side stays.
      if (change == 8)
        side = side == 2 ? 0 : side == 1 ? 2 : side;
      else if (change == 4)
        side = side == 2 ? 1 : side == 0 ? 2 : side;
      p.last_nibble[j][l] = uint8_t(d);
    }
  }
}

void FEPADresetSides()
{
  // Frames already waiting are drained before the sides are cleared.
  drop_ready_frames();
  FEPADclearSides();
}

// The remembered directions are kept, so a direction held across the clear does not move a pad.
void FEPADclearSides() { std::memset(fp().sides, FEPAD_SIDE_NONE, sizeof fp().sides); }

void FEPADfreezeSides() { fp().frozen.store(1); }
void FEPADunfreezeSides() { fp().frozen.store(0); }
int FEPADsidesFrozen() { return fp().frozen.load(); }
void FEPADsetSidesFrozen(int flag) { fp().frozen.store(flag); }

int FEPADcountSide(int side, int row)
{
  if (row < 0 || row >= FEPAD_ROWS)
    return 0;
  int n = 0;
  for (int l = 0; l < 4; l++)
    if (fp().sides[row * 4 + l] == side)
      n++;
  return n;
}

int FEPADgetSide(int row, int pad)
{
  // Out-of-range arguments give the same answer as a pad with no side.
  if (row < 0 || row >= FEPAD_ROWS || pad < 0 || pad >= 4)
    return FEPAD_SIDE_NONE;
  return fp().sides[row * 4 + pad];
}

int FEPADgetLocalSide(int pad) { return FEPADgetSide(0, pad); }

void FEPADsetSide(int row, int pad, int side)
{
  if (row >= 0 && row < FEPAD_ROWS && pad >= 0 && pad < 4 && side >= 0 && side <= FEPAD_SIDE_NONE)
    fp().sides[row * 4 + pad] = uint8_t(side);
}

int FEPADgetMatchSide(int pad)
{
  return pad >= 0 && pad < FEPAD_MATCH_PADS ? int(fp().match_sides[pad]) : int(FEPAD_SIDE_NONE);
}

void FEPADsetMatchSide(int pad, int side)
{
  if (pad >= 0 && pad < FEPAD_MATCH_PADS)
    fp().match_sides[pad] = uint8_t(side);
}

void FEPADstartNetTimer()
{
  FePad &p = fp();
  p.running.store(1);
  p.interval.store(100);
  // Registered last, because ticks may begin at once and read the values set above.
  TIMER_addhandler(FEPADnetTimerTick);
}

void FEPADstopNetTimer()
{
  FePad &p = fp();
  // Removed before the counters are cleared, so that later ticks do not change them again.
  TIMER_removehandler(FEPADnetTimerTick);
  p.running.store(0);
  drop_ready_frames();
  p.acc.store(0);
  p.interval.store(0);
  p.sent.store(0);
  p.held.store(0);
  p.retry.store(false);
}

// The interval is in the accumulator's units, 30 to a tick: 30 sends on each tick and 60 on every
// second one.
void FEPADsetNetPollInterval(int interval) { fp().interval.store(interval); }

// 100 timer ticks a second, 30 added per tick: with the interval at 100 this
// sends 30 frames a second.
void FEPADnetTimerTick()
{
  FePad &p = fp();
  if (!p.retry.load()) {
    // Keeping the remainder holds the average rate. At 100 the sum reaches 120 on tick 4, leaving
    // 20, then 110 on tick 7, leaving 10, then 100 on tick 10: three sends in ten ticks. A retry
    // tick skips this and adds nothing.
    int acc = p.acc.load() + 30;
    int interval = p.interval.load();
    if (acc < interval) {
      p.acc.store(acc);
      return;
    }
    p.acc.store(acc - interval);
  }
  // A send that falls due while input is held or another tick is sending is dropped, not
  // postponed.
  if (p.held.load() || p.guard.load() > 0) {
    p.retry.store(false);
    return;
  }
  p.guard.fetch_add(1);
  // While the session layer holds back input, try again on the next tick
  // rather than stall the timer thread.
  if (COMMcommand(COMM_TEST_INPUT_FULL, nullptr, 0)) {
    p.retry.store(true);
  } else {
    p.retry.store(false);
    p.sent.fetch_add(1);
    MPLYcommand(MPLY_SEND_INPUT, nullptr, 0);
  }
  p.guard.fetch_sub(1);
}

void FEPADholdNetInput() { fp().held.store(1); }
void FEPADreleaseNetInput() { fp().held.store(0); }
int FEPADisNetInputHeld() { return fp().held.load(); }
int FEPADframesSent() { return fp().sent.load(); }

int FEPADgetMouseButtons() { return fp().mouse_buttons; }

const char *FEPADpadName(int slot)
{
  FePad &p = fp();
  if (slot < 0 || slot >= p.count)
    return "";
  if (p.slots[slot].kind == FEPAD_KIND_KEYBOARD)
    return "Keyboard";
  auto *info = reinterpret_cast<InputDeviceInfo *>(INPUT_getstate(p.slots[slot].device, 2));
  // The name belongs to the input layer's device record, so the caller must not free it.
  return info ? info->productname : "";
}

void FEPADsetNetworkGame(int flag) { fp().network_game.store(flag); }
int FEPADisNetworkGame() { return fp().network_game.load(); }

int FEPADdeviceSlot(int device)
{
  return device >= 0 && device < MPLY_DEVICES ? fp().slot_of_device[device] : -1;
}

// Points into the shared state: the next FEPADreadPad of this pad changes what the caller sees,
// and FEPADreset zeroes it.
const FEPadFrame *FEPADgetFrame(int pad)
{
  return pad >= 0 && pad < FEPAD_FRAMES ? &fp().frames[pad] : nullptr;
}

// Returns the state to its starting values, so the next FEPADenumerate scans again. It does not
// remove the timer handler; FEPADstopNetTimer does that. The machine rows are left, as they are
// rebuilt before use.
void FEPADreset()
{
  FePad &p = fp();
  for (PadSlot &s : p.slots)
    s = PadSlot{};
  for (int &s : p.slot_of_device)
    s = -1;
  p.count = 0;
  p.done = false;
  p.keyboard_device = -1;
  std::memset(p.last, 0, sizeof p.last);
  p.last_mouse = 0;
  std::memset(p.frames, 0, sizeof p.frames);
  p.pointer_x = p.pointer_y = p.mouse_buttons = 0;
  std::memset(p.state, 0, sizeof p.state);
  std::memset(p.sides, FEPAD_SIDE_NONE, sizeof p.sides);
  std::memset(p.last_nibble, 0, sizeof p.last_nibble);
  std::memset(p.match_sides, FEPAD_SIDE_NONE, sizeof p.match_sides);
  p.frozen.store(0);
  p.network_game.store(0);
  p.acc.store(0);
  p.interval.store(100);
  p.running.store(0);
  p.sent.store(0);
  p.held.store(0);
  p.guard.store(0);
  p.retry.store(false);
}
