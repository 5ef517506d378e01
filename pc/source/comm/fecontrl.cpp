// Controller sides; see the header.
#include "pc/source/comm/fecontrl.h"

#include "mosk/cmn/print.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/mply.h"
#include "pc/source/shell/fepad.h"

#include <cstring>
#include <mutex>

namespace {

// Keeps a shared table of the side and device kind of every machine's pads and turns it into match
// controllers. Sides arrive through FECONTRL_setPadSide; kinds come from local devices, pad-kinds
// records or the host's table in FECONTRL_syncPadKinds. FECONTRL_assignMatchControllers then fixes
// which pad drives each controller, and FECONTRL_readController follows that mapping into the
// merged input frame. A side changed after the assignment leaves the mapping as it is until the
// next assignment.
struct PadSideSlot {
  int machine;
  int8_t side; // 0, 1, 2 none
  int8_t kind;
};

struct Sides {
  std::recursive_mutex lock;
  bool open = false;
  PadSideSlot pads[FECONTRL_MACHINES][FECONTRL_PADS] = {};
  // Machine x 4 + pad: 13 is pad 1 of machine 3.
  int controller[FECONTRL_CONTROLLERS] = {}; // global pad n, -1 none
  // Kinds set by FECONTRL_setLocalPadKind; a value of 0 or more wins over the device's own kind in
  // local_kind.
  int localKind[FECONTRL_PADS] = {-1, -1, -1, -1};
  Sides() { clear(); }
  // The constructor needs this because zeroed members would mean something: side 0 is a real side
  // and controller value 0 is pad 0 of machine 0.
  void clear()
  {
    for (int m = 0; m < FECONTRL_MACHINES; m++)
      for (int p = 0; p < FECONTRL_PADS; p++)
        pads[m][p] = PadSideSlot{m, 2, 1};
    for (int &c : controller)
      c = -1;
  }
};

Sides &sd()
{
  static Sides s;
  return s;
}

// The top byte is widened to unsigned before its shift, as shifting it as an int could reach the
// sign bit.
uint32_t get32(const uint8_t *p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }
void put32(uint8_t *p, uint32_t v)
{
  for (int i = 0; i < 4; i++)
    p[i] = uint8_t(v >> 8 * i);
}

int comm(int command, void *p = nullptr, intptr_t v = 0) { return COMMcommand(command, p, v); }

// The device the pad enumeration gave local slot `slot`; before any
// enumeration (tools, tests) the registered devices in order, the mouse
// left out. -1 none.
int slot_device(int slot)
{
  bool enumerated = false;
  for (int d = 0; d < MPLY_DEVICES; d++) {
    const int s = FEPADdeviceSlot(d);
    if (s == slot)
      return d;
    // One device with a slot is proof that the enumeration has run, so an unmatched slot is then
    // empty and the fallback below must not guess a device for it.
    enumerated |= s >= 0;
  }
  if (enumerated)
    return -1;
  // Counts only usable devices: with a keyboard, a mouse and a joystick registered in that order,
  // slot 0 is the keyboard and slot 1 the joystick.
  for (int d = 0, n = 0; d < MPLY_DEVICES; d++) {
    if (MPLYgetDeviceKind(d) <= 0 || MPLYgetDeviceClass(d) == MPLY_CLASS_MOUSE)
      continue;
    if (n++ == slot)
      return d;
  }
  return -1;
}

int local_kind(int slot)
{
  const Sides &s = sd();
  if (slot >= 0 && slot < FECONTRL_PADS && s.localKind[slot] >= 0)
    return s.localKind[slot];
  return MPLYgetDeviceKind(slot_device(slot));
}

// The unsigned comparison also refuses negative kinds, which arrive as very large values.
bool kind_ok(uint32_t k) { return k <= FECONTRL_KIND_LAST; }

} // namespace

void FECONTRL_open()
{
  Sides &s = sd();
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    s.open = true;
  }
  // Called after the lock is released; FECONTRL_reset takes it again for itself.
  FECONTRL_reset();
}

void FECONTRL_close()
{
  Sides &s = sd();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  s.open = false;
}

// Only the sides are reset. Stored kinds and the controller mapping stay until they are next
// written.
void FECONTRL_reset()
{
  Sides &s = sd();
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    for (auto &m : s.pads)
      for (PadSideSlot &p : m)
        p.side = 2;
  }
  // The front end's side table shows the same sides.
  FEPADclearSides();
  MPLYreleaseAllPads();
}

void FECONTRL_setPadSide(int n, int side)
{
  if (n < 0 || n >= FECONTRL_MACHINES * FECONTRL_PADS)
    return;
  // For example n = 13 gives machine 3, pad 1.
  const int machine = n / 4, pad = n % 4;
  if (side < 0 || side > 2)
    side = 2;
  // Keyboard is the kind kept for another machine's pad until its real kind arrives by record or
  // table, and for a local pad with neither an override nor a joystick.
  int kind = 1;
  if (machine == comm(COMM_GET_MY_MACHINE)) {
    const int d = slot_device(pad);
    if (sd().localKind[pad] >= 0 || MPLYgetDeviceClass(d) == MPLY_CLASS_JOYSTICK)
      kind = local_kind(pad);
  }
  {
    Sides &s = sd();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    PadSideSlot &p = s.pads[machine][pad];
    p.machine = machine;
    p.side = int8_t(side);
    // Taking a pad off its side keeps the kind it last had.
    if (side != 2)
      p.kind = int8_t(kind);
  }
  // The front end's side table has fewer rows to offer than a machine number may reach, so the row
  // is checked first.
  if (machine < FEPAD_ROWS)
    FEPADsetSide(machine, pad, side);
}

int FECONTRL_getLocalPadKind(int slot) { return local_kind(slot); }

void FECONTRL_setLocalPadKind(int slot, int kind)
{
  if (slot >= 0 && slot < FECONTRL_PADS)
    sd().localKind[slot] = kind >= 0 && kind_ok(uint32_t(kind)) ? kind : -1;
}

int FECONTRL_getPadKind(int machine, int pad)
{
  if (machine < 0 || machine >= FECONTRL_MACHINES || pad < 0 || pad >= FECONTRL_PADS)
    return FECONTRL_KIND_NONE;
  Sides &s = sd();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return s.pads[machine][pad].kind;
}

void FECONTRL_getMachinePadKinds(uint8_t *record)
{
  if (!record)
    return;
  // The record's first integer is input and stays unchanged; the kinds are written to bytes 4 to
  // 19. A machine out of range yields kind 0 for its four pads.
  const uint32_t machine = get32(record);
  const bool local = int(machine) == comm(COMM_GET_MY_MACHINE);
  for (int p = 0; p < FECONTRL_PADS; p++) {
    // This machine's kinds are its devices'; another's those last stored.
    const int k = local ? local_kind(p) : FECONTRL_getPadKind(int(machine), p);
    put32(record + 4 + 4 * p, uint32_t(k < 0 ? 0 : k));
  }
}

void FECONTRL_setMachinePadKinds(int machine, const uint8_t *record)
{
  if (!record || machine < 0 || machine >= FECONTRL_MACHINES)
    return;
  Sides &s = sd();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  for (int p = 0; p < FECONTRL_PADS; p++)
    s.pads[machine][p].kind = int8_t(record[4 + 4 * p]);
}

int FECONTRL_checkKindTable(const uint8_t *table, int length)
{
  if (!table || length != FECONTRL_KIND_TABLE * 4)
    return 0;
  // Each entry is checked at its full 32 bits, which is what lets the receiver store just the low
  // byte: 0x101 is refused here and not taken for kind 1.
  for (int i = 0; i < FECONTRL_KIND_TABLE; i++)
    if (!kind_ok(get32(table + 4 * i)))
      return 0;
  return 1;
}

void FECONTRL_syncPadKinds()
{
  if (!comm(COMM_IS_CONNECTED))
    return;
  uint8_t table[FECONTRL_KIND_TABLE * 4] = {};
  Sides &s = sd();
  if (comm(COMM_IS_HOST)) {
    const int me = comm(COMM_GET_MY_MACHINE);
    {
      std::lock_guard<std::recursive_mutex> g(s.lock);
      // The table is indexed by machine x 4 + pad, so pad 3 of machine 2 is entry 11, at byte 44.
      // The host's own row is read from its devices, the others from the stored kinds.
      for (int m = 0; m < 4; m++)
        for (int p = 0; p < FECONTRL_PADS; p++)
          put32(table + 4 * (m * 4 + p), uint32_t(m == me ? local_kind(p) : s.pads[m][p].kind));
    }
    comm(COMM_SEND_WAIT, table, sizeof table);
    return;
  }
  // A whole packet's room, so that a table of the wrong length is taken off
  // the link and refused, not left blocking it.
  uint8_t in[COMM_PACKET];
  if (!comm(COMM_RECEIVE_WAIT, in, sizeof in))
    return;
  const int sender = COMMlastSender();
  // Sender and length belong to the message just received, and nothing is stored until the whole
  // table has passed.
  if (sender != comm(COMM_GET_HOST_MACHINE) || !FECONTRL_checkKindTable(in, COMMlastLength())) {
    COMMrefuseMessage(sender, "a pad-kind table not from the host, of the wrong length or with an unknown kind");
    return;
  }
  std::lock_guard<std::recursive_mutex> g(s.lock);
  for (int i = 0; i < FECONTRL_KIND_TABLE; i++)
    s.pads[i / 4][i % 4].kind = int8_t(in[4 * i]);
}

int FECONTRL_assignMatchControllers(FecontrlAttachFn attach)
{
  MPLYcommand(MPLY_SET_PHASE, nullptr, 2);
  Sides &s = sd();
  PadSideSlot pads[FECONTRL_MACHINES][FECONTRL_PADS];
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    // Working from a copy lets the attach callback and the device calls below run without the lock
    // held.
    std::memcpy(pads, s.pads, sizeof pads);
    for (int &c : s.controller)
      c = -1;
  }
  // Every controller is detached first, so none from an earlier match stays attached when fewer
  // pads have sides now.
  if (attach)
    for (int c = 0; c < FECONTRL_CONTROLLERS; c++)
      attach(c, 2, 0, 0);
  const int me = comm(COMM_GET_MY_MACHINE);
  int c = 0;
  // Controllers are numbered without gaps: if only pad 1 of machine 0 and pad 0 of machine 2 have
  // sides, controller 0 gets pad 1 and controller 1 gets pad 8.
  for (int m = 0; m < FECONTRL_MACHINES; m++)
    for (int p = 0; p < FECONTRL_PADS; p++) {
      if (pads[m][p].side == 2)
        continue;
      // The match keeps 20 controllers: later pads get none.
      if (c >= FECONTRL_CONTROLLERS)
        return c;
      // Only this machine's pads have a local device to bind.
      if (m == me)
        MPLYclaimPad(slot_device(p), p);
      if (attach)
        attach(c, pads[m][p].side, 0, pads[m][p].kind);
      {
        std::lock_guard<std::recursive_mutex> g(s.lock);
        s.controller[c] = m * 4 + p;
      }
      c++;
    }
  return c;
}

uint32_t FECONTRL_readController(int controller)
{
  uint8_t frame[MPLY_FRAME];
  MPLYcommand(MPLY_GET_FRAME, frame, 0);
  if (controller < 0 || controller >= FECONTRL_CONTROLLERS)
    return 0;
  int n, kind;
  {
    Sides &s = sd();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    n = s.controller[controller];
    if (n < 0)
      return 0;
    kind = s.pads[n / 4][n % 4].kind;
  }
  const int machine = n / 4, pad = n % 4;
  const uint8_t *r = frame + machine * MPLY_RECORD;
  // Pad words are little-endian and start at byte 4 of the machine's record, so pad 2 is read from
  // bytes 8 and 9.
  const uint32_t w = uint32_t(r[4 + 2 * pad] | r[5 + 2 * pad] << 8);
  // The pad's low 14 bits are kept; bits 14 and 15 come from byte 2, which the machine's four pads
  // share.
  uint32_t out = (w & 0x3FFFu) | uint32_t(r[2] & 3) << 14;
  // Byte 3 is also shared by the whole machine, so only a keyboard controller takes it, as bits 16
  // to 23.
  if (kind == FECONTRL_KIND_KEYBOARD)
    out |= uint32_t(r[3]) << 16;
  // Button 9 (bit 12) is the tactics key: bit 17.
  if (out & (1u << 12))
    out = (out & ~(1u << 12)) | (1u << 17);
  if (kind == 7)
    out &= ~((1u << 12) | (1u << 13));
  return out;
}

uint32_t FECONTRL_getControllerPad(int controller)
{
  if (controller < 0 || controller >= FECONTRL_CONTROLLERS)
    return 0;
  Sides &s = sd();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  const int n = s.controller[controller];
  return n < 0 ? 0 : uint32_t(n % 4);
}

int FECONTRL_findNetworkPad(uint32_t mask)
{
  // Bits 20 to 23 of the mask are matched against bits 12 to 15 of each pad word: mask 0x200000
  // gives 2, which looks for bit 13.
  const uint32_t want = mask >> 20 & 15;
  if (!want)
    return -1;
  uint8_t rec[MPLY_RECORD];
  MPLYcommand(MPLY_GET_OWNER_INPUT, rec, 0);
  const int owner = MPLYcommand(MPLY_GET_MENU_OWNER, nullptr, 0);
  for (int p = 0; p < FECONTRL_PADS; p++) {
    const uint32_t w = uint32_t(rec[15 + 2 * p] | rec[16 + 2 * p] << 8);
    // The lowest matching pad wins. Pad 1 of owner 2 returns 9, the same numbering
    // FECONTRL_setPadSide takes.
    if (w >> 12 & want)
      return owner * 4 + p;
  }
  return -1;
}

void FECONTRL_getPadSide(uint8_t *buffer, int length)
{
  if (!buffer)
    return;
  const int me = comm(COMM_GET_MY_MACHINE);
  if (me < 0 || me >= FECONTRL_MACHINES)
    return;
  Sides &s = sd();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  for (int p = 0; p < FECONTRL_PADS && p < length; p++)
    buffer[p] = uint8_t(s.pads[me][p].side);
}

// Starts from no side and adopts the first one met: pads 2, 1, 2, 1 give 1, while 0 and 1 together
// give 2.
int FECONTRL_getMachineSide(int machine)
{
  if (machine < 0 || machine >= FECONTRL_MACHINES)
    return 2;
  Sides &s = sd();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  int side = 2;
  for (const PadSideSlot &p : s.pads[machine]) {
    if (p.side == 2)
      continue;
    if (side != 2 && side != p.side)
      return 2;
    side = p.side;
  }
  return side;
}
