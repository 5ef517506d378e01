// Player render records, the highlight snapshot and marker colours; see the header.
#include "pc/source/rm/rmrecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mosk/cmn/mem.h"
#include "pc/source/comm/comm.h"
#include "pc/source/rm/rmstate.h"

namespace {

// The records themselves live in the match render state.
struct State {
  PlayerInfo look[RENDER_RECORDS];
};
State rs;
// The render state must exist before any record is touched, since its pointer is not tested here.
PlayerRenderRecord *records() { return Render_state()->records; }

// The place of a record's word in snapshot order (55); pointer words give null.
uint8_t *wordAt(PlayerRenderRecord &r, int w)
{
  uint8_t *base = reinterpret_cast<uint8_t *>(&r);
  // Words 0 to 14 lie at the front of the record, ahead of the pointers, so the offset is simply
  // four bytes a word.
  if (w < 15)
    return base + 4 * w; // x, y, z, slots, marker, change, visible
  // Words 15 and 16 stand for name and shortText, and 54 for object. Counting from shirt keeps the
  // snapshot's numbering the same whatever the size of a pointer: word 17 is shirt and word 53 the
  // last of reserved2.
  if (w >= 17 && w < 54)
    return base + offsetof(PlayerRenderRecord, shirt) + 4 * (w - 17);
  return nullptr;
}

// These two checks hold wordAt to the struct: a field added, removed or padded in either run stops
// the build instead of shifting the snapshot's words.
static_assert(offsetof(PlayerRenderRecord, visible) == 14 * 4);
static_assert(offsetof(PlayerRenderRecord, reserved2) + 12 * 4 - offsetof(PlayerRenderRecord, shirt) == 37 * 4);

int32_t clampWord(int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, lo, hi); }
// NaN and infinities become 0.
float finite(float f) { return std::isfinite(f) ? f : 0.0f; }

// Every look value held to the range the player renderer reads.
void clampRecord(PlayerRenderRecord &r)
{
  r.x = finite(r.x);
  r.y = finite(r.y);
  r.z = finite(r.z);
  for (IndicatorSlot &s : r.slot)
    s.value = finite(s.value);
  r.marker = r.marker != 0;
  r.visible = r.visible != 0;
  // Keeps the low five bits only, 31 in all, and drops other requests.
  r.change &= RR_KIT | RR_BODY | RR_HANDS | RR_WEAR | 2;
  r.look[0] = r.look[2] = r.look[6] = 0;
  r.look[1] = clampWord(r.look[1], 0, 9);
  for (int i = 3; i < 6; i++)
    r.look[i] = r.look[i] != 0;
  r.headTexture = clampWord(r.headTexture, 0, 21);
  r.hairColour = clampWord(r.hairColour, 0, 5);
  r.zero = 0;
  r.skinTone = clampWord(r.skinTone, 0, 3);
  r.hairPalette = clampWord(r.hairPalette, 0, 255);
  for (int32_t &f : r.face)
    f = clampWord(f, 0, 154);
  r.variantBits = clampWord(r.variantBits, 0, 15);
  r.wearSteps = clampWord(r.wearSteps, 0, 4);
  r.side = clampWord(r.side, 0, 2);
  r.indexInSide = clampWord(r.indexInSide, 0, 10);
  r.kitKind = clampWord(r.kitKind, 0, 4);
}

void clampLook(PlayerInfo &p)
{
  // The fields are unsigned, so only the upper end needs holding.
  p.p10 = std::min<uint8_t>(p.p10, 3);
  p.p14 = std::min<uint8_t>(p.p14, 9);
  p.p15 = std::min<uint8_t>(p.p15, 154);
  p.p16 = std::min<uint8_t>(p.p16, 154);
  p.p17 = std::min<uint8_t>(p.p17, 154);
  p.p18 = std::min<uint8_t>(p.p18, 5);
  // A name filling its whole array would have no end, and records point straight at this text.
  p.name[sizeof p.name - 1] = 0;
}

} // namespace

PlayerRenderRecord *RenderPlayers_record(int i)
{
  return i >= 0 && i < RENDER_RECORDS ? &records()[i] : nullptr;
}
PlayerInfo *RenderPlayers_look(int i) { return i >= 0 && i < RENDER_RECORDS ? &rs.look[i] : nullptr; }
void RenderPlayers_clearRecords()
{
  // Clears the look copies as well as the records, whose object pointers become null.
  std::memset(&rs, 0, sizeof rs);
  for (int i = 0; i < RENDER_RECORDS; i++)
    records()[i] = PlayerRenderRecord{};
}

void RenderPlayers_takeLook(int i, const PlayerInfo &info)
{
  PlayerRenderRecord *r = RenderPlayers_record(i);
  if (!r)
    return;
  rs.look[i] = info;
  // Held to range before the fields are copied out, so the record and its look copy agree.
  clampLook(rs.look[i]);
  const PlayerInfo &p = rs.look[i];
  r->skinTone = p.p10;
  r->hairPalette = p.p13;
  r->look[1] = p.p14;
  r->face[0] = p.p15;
  r->face[1] = p.p16;
  r->face[2] = p.p17;
  r->hairColour = p.p18;
  r->shirt = p.shirt;
  // Points into the stored copy and not into info, so the name outlives the caller's record. A
  // later call for the same i changes the text in place.
  r->name = rs.look[i].name;
}

void RenderPlayers_markChanged(int person, int requests)
{
  for (int i = 0; i < RENDER_RECORDS; i++)
    if (person < 0 || person == i)
      records()[i].change |= requests;
}

void RenderPlayers_saveSnapshot(uint8_t *buffer)
{
  if (!buffer)
    return;
  for (int i = 0; i < RENDER_RECORDS; i++) {
    uint8_t *e = buffer + i * RENDER_SNAPSHOT_ENTRY;
    PlayerRenderRecord &r = records()[i];
    // A record with no object gets a zero look, yet its words are still written below.
    if (r.object)
      std::memcpy(e, &rs.look[i], 56);
    else
      std::memset(e, 0, 56);
    for (int w = 0; w < RENDER_RECORD_WORDS; w++) {
      uint32_t v = 0;
      // Pointer words have no address here, so v stays 0 for them.
      if (const uint8_t *p = wordAt(r, w))
        std::memcpy(&v, p, 4);
      // An entry is 56 look bytes and 55 words of 4, which makes the 276.
      MEM_putle(e + 56 + 4 * w, v, 4);
    }
  }
}

bool RenderPlayers_restoreSnapshot(const uint8_t *buffer, size_t size)
{
  // Refused before anything is changed.
  if (!buffer || size < size_t(RENDER_SNAPSHOT_BYTES))
    return false;
  for (int i = 0; i < RENDER_RECORDS; i++) {
    const uint8_t *e = buffer + i * RENDER_SNAPSHOT_ENTRY;
    PlayerRenderRecord &r = records()[i];
    // The person's identity stays the live one: the pointers, id and key.
    const int32_t id = r.playerId, key = r.playerKey;
    for (int w = 0; w < RENDER_RECORD_WORDS; w++)
      if (uint8_t *p = wordAt(r, w)) {
        const uint32_t v = MEM_getle(e + 56 + 4 * w, 4);
        std::memcpy(p, &v, 4);
      }
    r.playerId = id;
    r.playerKey = key;
    // Must follow the loop, as the words come in raw and may hold any value.
    clampRecord(r);
    // Without an object the look copy is left alone, matching the zeros that saving writes.
    if (r.object) {
      // The look comes back; the live id and name stay.
      const PlayerInfo live = rs.look[i];
      // The whole 56 bytes go in first, then the live id and name are laid back over them.
      std::memcpy(&rs.look[i], e, 56);
      rs.look[i].id = live.id;
      std::memcpy(rs.look[i].name, live.name, sizeof live.name);
      clampLook(rs.look[i]);
      r.name = rs.look[i].name;
    }
    // Set after the saved change word is in place, so the requests it carried are kept too.
    r.change |= RR_KIT | RR_BODY;
  }
  return true;
}

uint32_t Indicator_colourArgb(int colour)
{
  // Alpha in the top byte, then red, green and blue; index 6 is a dark red. An index out of range
  // takes the first entry.
  static const uint32_t kColours[7] = {0xFF00AAAAu, 0xFFFFFFFFu, 0xFFFFFF50u, 0xFF0000AAu,
                                       0xFF00AA00u, 0xFF00BB00u, 0xFFAA0000u};
  return kColours[colour >= 0 && colour < 7 ? colour : 0];
}

int Indicator_sideColour(int number)
{
  // While connected, numbers above 4 take colour 1, as do all numbers outside 0 to 3 below. Number
  // 1 gives 6, which is 0xFFAA0000.
  if (COMMcommand(COMM_IS_CONNECTED, nullptr, 0) && number > 4)
    return 1;
  static const int kSide[4] = {2, 6, 3, 4};
  return number >= 0 && number < 4 ? kSide[number] : 1;
}

int Indicator_codeColour(int code)
{
  // Three codes have their own colours; any other code is read as a side number, so 0 gives 2.
  switch (code) {
  case 70: return 5;
  case 71: return 2;
  case 72: return 6;
  default: return Indicator_sideColour(code);
  }
}
