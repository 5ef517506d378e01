// The game synchronisation layer: local pads to input records, merged
// frames back.
#include "pc/source/comm/mply.h"

#include "mosk/pc/key.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/commsession.h"
#include "pc/source/comm/fecontrl.h"
#include "pc/source/match/matchlink.h"
#include "pc/source/shell/fepad.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Turns the registered input devices into one 23-byte record per tick and hands back the merged
// frame of eight such records. Devices are registered first and bound to slots later;
// MPLY_SEND_INPUT then polls them under the pad lock, builds the record for the current phase and
// passes it to COMM. MPLY_RECEIVE_FRAME polls the session, stores the new frame and works out its
// command, which the query commands read until the next frame arrives. The state sits in a single
// Mply object: the pad lock guards devices and slots, while phase, owner and callback are atomics.
struct Device {
  int index, cls, kind, number;
  MplyReadFn reader;
  bool bound;
};

// A bound slot may hold device -1: it is reserved, gives no input and keeps free devices out.
struct Slot {
  bool bound;
  int device; // -1 none
};

// The lock is recursive, so code called while it is held may take it again on the same thread. The
// frame and its command fields are read and written without it, so sending, receiving and frame
// queries belong on one thread.
struct Mply {
  std::recursive_mutex pads; // the pad lock: devices, slots, the record build
  bool open = false;
  bool pads_open = false;
  std::atomic<int> phase{0};
  std::atomic<int> owner{0};
  int frame_command = 0, command_machine = 0;
  uint8_t frame[MPLY_FRAME] = {};
  uint8_t record[MPLY_RECORD] = {};
  std::atomic<MplyRecordFn> callback{nullptr};
  Device devices[MPLY_DEVICES] = {};
  int ndevices = 0;
  int keyboard = -1, mouse = -1;
  bool keyboard_claimed = false;
  Slot slots[MPLY_SLOTS] = {};
};

// Built on first use, so it exists even for a call made during static initialisation.
Mply &my()
{
  static Mply m;
  return m;
}

int get16(const uint8_t *p) { return p[0] | p[1] << 8; }
void put16(uint8_t *p, int v)
{
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// Null for -1 and for indexes past the registered count, which lets callers pass an empty slot's
// device unchecked.
Device *device(Mply &m, int index) { return index >= 0 && index < m.ndevices ? &m.devices[index] : nullptr; }

// Reads one device into a PadState; false when there is nothing to read.
bool poll(const Device *d, uint8_t *state)
{
  if (!d || d->kind >= 11 || !d->reader)
    return false;
  d->reader(d->number, state);
  if (d->kind == 7) {
    // This pad reports its last two buttons the other way round.
    int w = get16(state + 14);
    // Bits 12 and 13 are swapped only when they differ, since equal bits swap to themselves:
    // 0x1000 becomes 0x2000.
    bool b9 = w >> 12 & 1, b10 = w >> 13 & 1;
    if (b9 != b10)
      put16(state + 14, (w & ~0x3000) | (b9 ? 0x2000 : 0x1000));
  }
  return true;
}

// Fills the record for phases 0 and 1. The record must come in zeroed, because a command word or
// character already set is kept.
void build_menus(Mply &m, uint8_t *rec, int phase)
{
  // On the sides screens a machine with no pad on a side cannot start or
  // confirm: buttons 1 and 10 stay out of the pad words until every linked
  // machine has one.
  const bool confirm = phase != 1 || !COMMcommand(COMM_IS_CONNECTED, nullptr, 0) || Match_allMachinesHavePlayers();
  // The slot-to-device map lasts for this tick only; lending a free device to a slot does not bind
  // it.
  int dev_for_slot[MPLY_SLOTS];
  for (int s = 0; s < MPLY_SLOTS; s++)
    dev_for_slot[s] = m.slots[s].bound ? m.slots[s].device : -1;
  // Free devices drive, for this tick, the free slot the pad enumeration
  // gave them.
  for (int i = 0; i < m.ndevices; i++) {
    const Device &d = m.devices[i];
    if (d.bound || d.cls == MPLY_CLASS_MOUSE)
      continue;
    int s = FEPADdeviceSlot(d.index);
    // A bound slot is skipped even if it has no device, and when two free devices share a slot the
    // lower index gets it.
    if (s >= 0 && s < MPLY_SLOTS && !m.slots[s].bound && dev_for_slot[s] < 0)
      dev_for_slot[s] = d.index;
  }
  int ored = 0;
  // Bound slots first, then the free ones, each in slot order.
  for (int pass = 0; pass < 2; pass++) {
    for (int s = 0; s < MPLY_SLOTS; s++) {
      // The order matters because the first non-zero key code and character win: a bound pad's
      // command beats that of a free one.
      if (m.slots[s].bound != (pass == 0))
        continue;
      const Device *d = device(m, dev_for_slot[s]);
      if (!d || d->cls == MPLY_CLASS_MOUSE)
        continue;
      uint8_t st[MPLY_PADSTATE] = {};
      if (!poll(d, st))
        continue;
      int w = get16(st + 14);
      // Kinds that pass poll fit in four bits. Kind 3, index 2 and direction bit 0 give 0x123;
      // button 1 then makes it 0x1123.
      int pad = (d->kind & 15) | (d->index & 15) << 4 | (w & 15) << 8;
      if (confirm) {
        pad |= (w >> 4 & 1) << 12;  // button 1
        pad |= (w >> 13 & 1) << 14; // button 10
      }
      pad |= (w >> 5 & 1) << 13; // button 2
      pad |= (w >> 7 & 1) << 15; // button 4
      put16(rec + 15 + 2 * s, pad);
      // Buttons 2 and 3 trade places for the ORed word alone. A press of button 2 (0x20) sets bit
      // 13 of the pad word above but enters the ORed word as 0x40.
      bool b2 = w >> 5 & 1, b3 = w >> 6 & 1;
      if (b2 != b3)
        w = (w & ~0x60) | (b2 ? 0x40 : 0x20);
      if (!get16(rec + 0))
        put16(rec + 0, get16(st + 2));
      if (!get16(rec + 2))
        put16(rec + 2, get16(st + 0));
      ored |= w & 0x3FFF;
    }
  }
  put16(rec + 13, ored | get16(rec + 13));
  // The mouse is left out of the slot loops and read here. State bytes 5 to 13 land in record
  // bytes 4 to 12, just short of the ORed word at 13.
  if (const Device *mouse = device(m, m.mouse)) {
    uint8_t st[MPLY_PADSTATE] = {};
    if (poll(mouse, st))
      std::memcpy(rec + 4, st + 5, 9);
  }
}

// Fills the record for phase 2. Unlike the menus, free devices do not drive slots here.
void build_match(Mply &m, uint8_t *rec)
{
  // An unclaimed keyboard still supplies the command word, and comes first so that its key code
  // wins over those of the pads.
  if (const Device *kb = device(m, m.keyboard); kb && !m.keyboard_claimed) {
    uint8_t st[MPLY_PADSTATE] = {};
    if (poll(kb, st))
      put16(rec + 0, get16(st + 2));
  }
  for (int s = 0; s < MPLY_SLOTS; s++) {
    if (!m.slots[s].bound)
      continue;
    const Device *d = device(m, m.slots[s].device);
    uint8_t st[MPLY_PADSTATE] = {};
    if (!poll(d, st))
      continue;
    int w = get16(st + 14);
    if (!get16(rec + 0))
      put16(rec + 0, get16(st + 2));
    // Button 10 forces command 1 over a key code already there, and later slots cannot replace it
    // with their own code.
    if (w >> 13 & 1)
      put16(rec + 0, 1);
    // The whole device word goes in, at bytes 4, 6, 8 and 10 for slots 0 to 3.
    put16(rec + 4 + 2 * s, w);
    if (d->cls == MPLY_CLASS_KEYBOARD)
      rec[3] = st[4];
  }
}

// Sends nothing and returns 0 when the phase is outside 0 to 2.
int send_input(Mply &m)
{
  int phase = m.phase.load();
  if (phase < 0 || phase > 2)
    return 0;
  uint8_t rec[MPLY_RECORD] = {};
  {
    std::lock_guard<std::recursive_mutex> g(m.pads);
    if (phase == 2)
      build_match(m, rec);
    else
      build_menus(m, rec, phase);
    std::memcpy(m.record, rec, MPLY_RECORD);
  }
  // The callback runs after the pad lock is released, and its low two bits replace those of byte
  // 2.
  if (phase == 2)
    if (MplyRecordFn fn = m.callback.load())
      rec[2] = uint8_t((rec[2] & ~3) | (fn() & 3));
  COMMcommand(COMM_SEND_INPUT, rec, MPLY_RECORD);
  return 1;
}

// Returns 0 when no frame is waiting, leaving the previous frame and its command in place.
int receive_frame(Mply &m)
{
  COMMsession(SESSION_POLL, nullptr, 0);
  uint8_t packet[COMM_PACKET];
  if (COMMcommand(COMM_RECEIVE, packet, 0) != COMM_KIND_FRAME)
    return 0;
  std::memcpy(m.frame, packet + COMM_FRAME_OFFSET, MPLY_FRAME);
  m.frame_command = 0;
  m.command_machine = 0;
  // The lowest-numbered machine with a non-zero command word decides the frame's command. If
  // machine 2 sends 13 and machine 3 sends 27, the result is 13 from machine 2.
  for (int i = 0; i < MPLY_MACHINES; i++) {
    int w = get16(m.frame + i * MPLY_RECORD);
    if (w) {
      m.frame_command = int16_t(w);
      m.command_machine = i;
      break;
    }
  }
  return 1;
}

const uint8_t *owner_record(Mply &m)
{
  // Loaded once, so the number checked is the number used even if the owner changes meanwhile.
  int owner = m.owner.load();
  // The owner comes from the link: a number beyond the frame reads machine 0.
  if (owner < 0 || owner >= MPLY_MACHINES)
    owner = 0;
  return m.frame + owner * MPLY_RECORD;
}

} // namespace

// The pointer's meaning depends on the command: a buffer of 23 bytes for the owner input, of 184
// for the frame, or the callback itself. Commands without a case return 0.
int MPLYcommand(int command, void *pointer, intptr_t value)
{
  Mply &m = my();
  uint8_t *out = static_cast<uint8_t *>(pointer);
  switch (command) {
  case MPLY_OPEN:
    // A second open does nothing. Closing undoes the steps in reverse, so the session ends before
    // the pads go.
    if (!m.open) {
      m.open = true;
      m.phase.store(0);
      MPLYinitPads();
      FECONTRL_open();
      COMMsession(SESSION_OPEN, nullptr, 0);
    }
    return 0;
  case MPLY_CLOSE:
    if (m.open) {
      m.open = false;
      COMMsession(SESSION_CLOSE, nullptr, 0);
      FECONTRL_close();
      MPLYclosePads();
    }
    return 0;
  case MPLY_SEND_INPUT:
    return send_input(m);
  case MPLY_RECEIVE_FRAME:
    return receive_frame(m);
  case MPLY_GET_OWNER_INPUT:
  case MPLY_TAKE_OWNER_INPUT:
    if (out) {
      std::memcpy(out, owner_record(m), MPLY_RECORD);
      // The owner's own command word is replaced by the frame's command, which may come from
      // another machine.
      put16(out, m.frame_command);
    }
    // Taking clears bytes 13 to 16, the ORed word and slot 0's pad word, even with a null buffer.
    // A second take in the same frame therefore doesn't repeat those presses, though the command
    // word is still given.
    if (command == MPLY_TAKE_OWNER_INPUT)
      std::memset(const_cast<uint8_t *>(owner_record(m)) + 13, 0, 4);
    return 0;
  case MPLY_GET_FRAME:
    if (out)
      std::memcpy(out, m.frame, MPLY_FRAME);
    return 0;
  case MPLY_SET_CALLBACK:
    m.callback.store(reinterpret_cast<MplyRecordFn>(pointer));
    return 0;
  case MPLY_SET_PHASE:
    // The low byte is taken as signed: 255 is stored as -1, which stops send_input from sending.
    m.phase.store(int8_t(value & 0xFF));
    return 0;
  case MPLY_GET_PHASE:
    return m.phase.load();
  case MPLY_RESET_MENU_OWNER:
    m.owner.store(0);
    return 0;
  case MPLY_SET_MENU_OWNER:
    m.owner.store(int8_t(value & 0xFF));
    return 0;
  case MPLY_GET_MENU_OWNER:
    return m.owner.load();
  case MPLY_GET_MY_COMMAND:
    return get16(m.frame);
  case MPLY_GET_FRAME_COMMAND:
    return m.frame_command;
  case MPLY_GET_COMMAND_MACHINE:
    return m.command_machine;
  case MPLY_GET_MY_CHARACTER:
    return get16(m.frame + 2);
  default:
    return 0;
  }
}

void MPLYinit() {}

void MPLYinitPads()
{
  Mply &m = my();
  std::lock_guard<std::recursive_mutex> g(m.pads);
  if (m.pads_open)
    return;
  m.pads_open = true;
  for (Slot &s : m.slots)
    s = Slot{false, -1};
}

// Setting the count to zero makes the indexes handed out earlier invalid, so devices must be
// registered again afterwards.
void MPLYclosePads()
{
  Mply &m = my();
  std::lock_guard<std::recursive_mutex> g(m.pads);
  m.pads_open = false;
  m.ndevices = 0;
  m.keyboard = m.mouse = -1;
  m.keyboard_claimed = false;
  for (Slot &s : m.slots)
    s = Slot{false, -1};
}

int MPLYaddInputDevice(int device_class, int kind, int number, MplyReadFn reader)
{
  Mply &m = my();
  std::lock_guard<std::recursive_mutex> g(m.pads);
  if (m.ndevices >= MPLY_DEVICES)
    return -1;
  int i = m.ndevices++;
  m.devices[i] = Device{i, device_class, kind, number, reader, false};
  // The main keyboard and mouse are picked by kind, not class, and the first of each stays.
  if (kind == 1 && m.keyboard < 0)
    m.keyboard = i;
  if (kind == 2 && m.mouse < 0)
    m.mouse = i;
  return i;
}

// Fails only for a slot that is out of range or already bound. With a missing or taken device it
// still reserves the slot and returns 1.
int MPLYclaimPad(int dev, int slot)
{
  Mply &m = my();
  std::lock_guard<std::recursive_mutex> g(m.pads);
  if (slot < 0 || slot >= MPLY_SLOTS || m.slots[slot].bound)
    return 0;
  m.slots[slot].bound = true;
  m.slots[slot].device = -1;
  if (Device *d = device(m, dev); d && !d->bound) {
    d->bound = true;
    m.slots[slot].device = dev;
    if (d->cls == MPLY_CLASS_KEYBOARD)
      m.keyboard_claimed = true;
  }
  return 1;
}

// The device argument is ignored; the slot itself knows which device to free.
int MPLYreleasePad(int, int slot)
{
  Mply &m = my();
  std::lock_guard<std::recursive_mutex> g(m.pads);
  if (slot < 0 || slot >= MPLY_SLOTS || !m.slots[slot].bound)
    return 0;
  if (Device *d = device(m, m.slots[slot].device)) {
    d->bound = false;
    if (d->cls == MPLY_CLASS_KEYBOARD)
      m.keyboard_claimed = false;
  }
  m.slots[slot] = Slot{false, -1};
  return 1;
}

void MPLYreleaseAllPads()
{
  Mply &m = my();
  std::lock_guard<std::recursive_mutex> g(m.pads);
  for (int i = 0; i < m.ndevices; i++)
    m.devices[i].bound = false;
  for (Slot &s : m.slots)
    s = Slot{false, -1};
  m.keyboard_claimed = false;
}

int MPLYgetDeviceKind(int dev)
{
  Mply &m = my();
  std::lock_guard<std::recursive_mutex> g(m.pads);
  const Device *d = device(m, dev);
  return d ? d->kind : 0;
}

int MPLYgetDeviceClass(int dev)
{
  Mply &m = my();
  std::lock_guard<std::recursive_mutex> g(m.pads);
  const Device *d = device(m, dev);
  return d ? d->cls : 0;
}

int MPLYfindDevice(int device_class, int number)
{
  Mply &m = my();
  std::lock_guard<std::recursive_mutex> g(m.pads);
  for (int i = 0; i < m.ndevices; i++)
    if (m.devices[i].cls == device_class && m.devices[i].number == number)
      return i;
  return -1;
}

int MPLYreadAnyPad()
{
  Mply &m = my();
  uint8_t st[MPLY_PADSTATE] = {};
  {
    std::lock_guard<std::recursive_mutex> g(m.pads);
    // Any key of the keyboard counts at once.
    if (m.keyboard >= 0) {
      auto *ks = static_cast<KeyStateRecord *>(KEY_getstate(6));
      for (uint8_t k : ks->keys)
        if (k & 0x80)
          return 1;
    }
    for (int i = 0; i < m.ndevices; i++)
      poll(&m.devices[i], st);
  }
  return (st[10] & 7) | (get16(st + 14) >> 4 & 0x3FF);
}

// Clears the open flag directly, without the session and controller-side closing that MPLY_CLOSE
// does.
void MPLYreset()
{
  Mply &m = my();
  MPLYclosePads();
  m.open = false;
  m.phase.store(0);
  m.owner.store(0);
  m.callback.store(nullptr);
  m.frame_command = m.command_machine = 0;
  std::memset(m.frame, 0, sizeof m.frame);
  COMMreset();
}
