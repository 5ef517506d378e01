// The set-play entry parser; see setplay.h.
#include "pc/source/match/setplay.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// Turns the untrusted bytes of one set-play entry into vectors of routines, blocks, steps and
// waypoints that refer to each other by index. SetPlay_parseEntry finds the variant table and runs
// one RoutineParser per offset; that parses the master block, then the role blocks, and each block
// reads its steps and follows its waypoint chains. They share one Parser, which holds the bytes,
// the first error and the prefix saying where parsing stands. A false return travels straight up,
// and the entry is then emptied.
struct Parser {
  std::span<const uint8_t> b;
  std::string error;
  std::string where;

  // Returns false so that a caller can report and leave in one statement. The first report is
  // kept. With where set to "variant 1 track 3 ", an unknown step at byte 212 reads "variant 1
  // track 3 unknown step at 212".
  bool fail(const char *what, size_t at)
  {
    if (error.empty()) {
      char text[160];
      std::snprintf(text, sizeof text, "%s%s at %zu", where.c_str(), what, at);
      error = text;
    }
    return false;
  }
  // Compares n with the bytes left instead of adding at + n, so a huge offset or length from the
  // entry can't wrap round and pass. With 100 bytes, (96, 4) fits and (97, 4) does not.
  bool fits(size_t at, size_t n) const { return at <= b.size() && n <= b.size() - at; }
  // Reads little-endian whatever the host order or alignment. There is no bounds check here: the
  // caller must have covered all four bytes with fits or an equivalent test.
  uint32_t u32(size_t at) const
  {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
  }
  uint16_t u16(size_t at) const { return uint16_t(b[at] | b[at + 1] << 8); }
  int16_t s16(size_t at) const { return int16_t(u16(at)); }
};

// Bytes of data each step type carries after its type and length words.
constexpr uint32_t kStepData[SPS_TYPES] = {12, 4, 4, 4, 0, 0, 0, 4, 8, 4, 12};

// Codes below 4, negative ones included, mean "no target" and pass unless the field is required.
// Codes above 43 are refused even in an optional field.
bool targetOk(int16_t code, bool required)
{
  if (code < SETPLAY_MIN_TARGET)
    return !required;
  return code <= SETPLAY_MAX_TARGET;
}

struct RoutineParser {
  Parser &p;
  size_t pathArea;
  SetPlayRoutine &out;
  // Shared by all blocks of one routine, so a waypoint reached from several chains is stored once.
  std::map<uint32_t, int32_t> byOffset;  // waypoint offset -> index
  uint32_t trackCount = 0;

  // The chain from a waypoint offset; -> the index of its first waypoint.
  bool chain(uint32_t first, int32_t *index)
  {
    // Holds only the offsets of this walk, which tells a loop back into the chain itself from a
    // join with an older one.
    std::map<uint32_t, bool> inChain;
    uint32_t off = first;
    int32_t previous = -1;
    for (;;) {
      auto known = byOffset.find(off);
      if (known != byOffset.end()) {
        if (inChain.count(off))
          return p.fail("cyclic waypoint chain", pathArea + off);
        // Joins a chain parsed before, which ends.
        if (previous < 0)
          *index = known->second;
        else
          out.waypoints[size_t(previous)].next = known->second;
        // Example: one chain stored offsets 0, 24, 48 as indices 0, 1, 2. A later one starting at
        // 72 and leading to 24 adds index 3, whose next becomes 1. The older chain's tail was
        // already followed to its end, so nothing more needs reading.
        return true;
      }
      const size_t at = pathArea + off;
      if (!p.fits(at, SETPLAY_WAYPOINT_BYTES))
        return p.fail("waypoint outside the entry", at);
      SetPlayWaypoint w{};
      w.kind = p.s16(at);
      w.origin = p.s16(at + 2);
      w.directionRef = p.s16(at + 4);
      w.absoluteOrigin = p.s16(at + 6);
      w.dx = int32_t(p.u32(at + 12));
      w.dz = int32_t(p.u32(at + 16));
      w.next = -1;
      if (w.kind != 0 && w.kind != 1)
        return p.fail("unknown waypoint kind", at);
      // A distance at an angle (kind 1) must name a direction target; an offset (kind 0) may leave
      // it out.
      if (!targetOk(w.origin, false) || !targetOk(w.absoluteOrigin, false) ||
          !targetOk(w.directionRef, w.kind == 1))
        return p.fail("bad target code", at);
      // Links are indices, not pointers, because push_back may move the waypoints.
      const int32_t added = int32_t(out.waypoints.size());
      out.waypoints.push_back(w);
      byOffset[off] = added;
      inChain[off] = true;
      if (previous < 0)
        *index = added;
      else
        out.waypoints[size_t(previous)].next = added;
      previous = added;
      const uint32_t next = p.u32(at + 20);
      // Zero ends the chain, so the waypoint at path offset 0 can be the first of a chain but
      // never a successor.
      if (next == 0)
        return true;
      off = next;
    }
  }

  bool steps(size_t at, size_t end, SetPlayBlock &block, bool master)
  {
    while (at < end) {
      if (at + 8 > end)
        return p.fail("step header past the block", at);
      SetPlayStep s{};
      s.type = p.u32(at);
      const uint32_t length = p.u32(at + 4);
      s.firstWaypoint = -1;
      if (s.type >= SPS_TYPES)
        return p.fail("unknown step", at);
      if (length == 0)
        return p.fail("zero step length", at);
      // The length counts the 8 header bytes: a walk needs at least 20. Longer steps are accepted
      // and their extra bytes skipped. The second test keeps at from passing end when the loop
      // moves on.
      if (length < 8 + kStepData[s.type] || length > end - at)
        return p.fail("step length outside the block", at);
      const size_t d = at + 8;
      switch (s.type) {
      case SPS_WALK:
        if (master)
          return p.fail("walk on the master track", at);
        s.pathFlags = p.u16(d);
        s.curve = p.s16(d + 2);
        if (!chain(p.u32(d + 8), &s.firstWaypoint))
          return false;
        break;
      case SPS_TRACK_FLAGS:
        s.word[0] = p.u16(d);
        s.word[1] = p.u16(d + 2);
        break;
      case SPS_WAIT_TRACKS:
        s.word[0] = p.u32(d);
        // Any bit at or above the track count names a missing track. With 3 tracks, mask 7 shifts
        // to 0 and passes, while mask 8 shifts to 1 and is refused.
        if (s.word[0] >> trackCount)
          return p.fail("wait for a track the routine lacks", at);
        break;
      case SPS_CALL_BACK:
        s.word[0] = p.u32(d);
        s.word[1] = p.u32(d + 4);
        if (s.word[0] > 2 || s.word[1] > 1)
          return p.fail("call back with a bad member slot", at);
        break;
      default:
        // Copies whole data words; the largest case is the motion word's 12 bytes, which just
        // fills word[3].
        for (uint32_t i = 0; i < kStepData[s.type] / 4; i++)
          s.word[i] = p.u32(d + 4 * i);
        break;
      }
      block.steps.push_back(s);
      // These two steps close the block, so bytes after them are not parsed. A block without
      // either ends where its bytes do.
      if (s.type == SPS_END_ROUTINE || s.type == SPS_RELEASE)
        return true;
      at += length;
    }
    return true;
  }

  // A block over [at, end): header, optional data, steps.
  bool block(size_t at, size_t end, SetPlayBlock &out, bool master)
  {
    // Both headers begin with the offset and the length of the optional data; a role block adds 16
    // bytes for its role, start and flags. The third word is read by routine().
    const size_t header = master ? 12 : 28;
    if (!p.fits(at, header) || at + header > end)
      return p.fail("block header outside the entry", at);
    out.startWaypoint = -1;
    const uint32_t a = p.u32(at), bLen = p.u32(at + 4);
    // Tested in this order so that the subtractions can't go below zero: a is known to lie within
    // the block before it is taken off for bLen.
    if (a < header || a > end - at || bLen > end - at - a)
      return p.fail("block lengths outside the block", at);
    if (!master) {
      out.roleKind = p.u16(at + 12);
      out.initialFlags = p.u16(at + 14);
      // One word with two meanings: a waypoint offset in the path area for role kind 0, a player
      // code for kind 1.
      const uint32_t start = p.u32(at + 16);
      out.blockFlags = p.u32(at + 20);
      if (out.roleKind == 0) {
        if (!chain(start, &out.startWaypoint))
          return false;
      } else if (out.roleKind == 1) {
        if (start < SETPLAY_MIN_PLAYER || start > SETPLAY_MAX_PLAYER)
          return p.fail("bad player code", at);
        out.playerCode = start;
      } else {
        return p.fail("unknown role kind", at);
      }
    }
    out.optionalData.assign(p.b.begin() + std::ptrdiff_t(at + a), p.b.begin() + std::ptrdiff_t(at + a + bLen));
    return steps(at + a + bLen, end, out, master);
  }

  bool routine(size_t d)
  {
    if (!p.fits(d, 16))
      return p.fail("routine outside the entry", d);
    const uint32_t masterOff = p.u32(d), pathOff = p.u32(d + 4), tracks = p.u32(d + 8);
    out.sideFlags = p.u16(d + 12);
    out.referenceTarget = p.u16(d + 14);
    if (tracks > SETPLAY_MAX_TRACKS)
      return p.fail("more than 7 tracks", d);
    // The extra 12 covers the master header, whose third word is read below before block() makes
    // its own checks.
    if (!p.fits(d, size_t(pathOff)) || !p.fits(d, size_t(masterOff) + 12))
      return p.fail("routine offsets outside the entry", d);
    if (!targetOk(int16_t(out.referenceTarget), false))
      return p.fail("bad reference target", d);
    pathArea = d + pathOff;
    // Must be set before any block is parsed, as must pathArea: the step checks and the chains
    // depend on them.
    trackCount = tracks;
    const size_t m = d + masterOff;
    const uint32_t firstRole = p.u32(m + 8);
    if (tracks > 0 && (firstRole == 0 || !p.fits(m, firstRole)))
      return p.fail("first role block outside the entry", m);
    const std::string base = p.where;
    p.where = base + "master ";
    // The master block ends where the first role block starts; without tracks it may run to the
    // end of the entry.
    if (!block(m, tracks ? m + firstRole : p.b.size(), out.master, true))
      return false;
    size_t r = m + firstRole;
    for (uint32_t t = 0; t < tracks; t++) {
      p.where = base + "track " + std::to_string(t) + " ";
      if (!p.fits(r, 12))
        return p.fail("role block outside the entry", r);
      const uint32_t length = p.u32(r + 8);
      if (length == 0 || !p.fits(r, length))
        return p.fail("role block length outside the entry", r);
      out.tracks.emplace_back();
      if (!block(r, r + length, out.tracks.back(), false))
        return false;
      // Role blocks lie back to back, each giving its own length, so the zero test above ensures
      // that every track reads a different block.
      r += length;
    }
    p.where = base;
    return true;
  }
};

} // namespace

bool SetPlay_parseEntry(std::span<const uint8_t> bytes, SetPlayEntry *out, std::string *why)
{
  out->variants.clear();
  Parser p{bytes, {}, {}};
  // Variants parsed before the failure are dropped too, so the caller never gets half an entry.
  auto refuse = [&] {
    out->variants.clear();
    if (why)
      *why = p.error;
    return false;
  };
  if (!p.fits(0, 4)) {
    p.fail("entry shorter than its header", 0);
    return refuse();
  }
  const uint32_t table = p.u32(0);
  if (table < 4 || !p.fits(table, 4)) {
    p.fail("variant table outside the entry", 0);
    return refuse();
  }
  // The table has no count: it ends where the first routine begins.
  size_t end = bytes.size();
  std::vector<uint32_t> offsets;
  for (size_t at = table; at + 4 <= end; at += 4) {
    const uint32_t off = p.u32(at);
    // An offset must point past the table word that holds it, so no routine can begin inside the
    // part of the table already read.
    if (off < at + 4 || off >= bytes.size()) {
      p.fail("routine offset outside the entry", at);
      return refuse();
    }
    // The lowest offset so far bounds the table, since routines need not be in order. With the
    // table at 4 and a first offset of 12, words 4 and 8 are read and the loop stops at 12: two
    // variants.
    end = std::min<size_t>(end, off);
    offsets.push_back(off);
  }
  for (size_t v = 0; v < offsets.size(); v++) {
    p.where = "variant " + std::to_string(v) + " ";
    out->variants.emplace_back();
    // Made anew for each variant, because waypoint offsets count from the routine's own path area.
    // Its reference into variants must not outlive this pass, as the next emplace_back may move
    // the elements.
    RoutineParser rp{p, 0, out->variants.back(), {}, 0};
    if (!rp.routine(offsets[v]))
      return refuse();
  }
  return true;
}
