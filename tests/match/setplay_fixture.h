// A writer of set-play entries for tests: routines of blocks, steps and
// waypoints laid out as the archive holds them (little-endian), with each
// offset kept where a test can damage it afterwards.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace setplaytest {

struct Bytes {
  std::vector<uint8_t> b;
  size_t size() const { return b.size(); }
  size_t u32(uint32_t v)
  {
    const size_t at = b.size();
    for (int i = 0; i < 4; i++)
      b.push_back(uint8_t(v >> (8 * i)));
    return at;
  }
  size_t u16(uint16_t v)
  {
    const size_t at = b.size();
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
    return at;
  }
  void put32(size_t at, uint32_t v)
  {
    for (int i = 0; i < 4; i++)
      b[at + i] = uint8_t(v >> (8 * i));
  }
};

struct Step {
  uint32_t type;
  std::vector<uint32_t> words;  // data words; a walk's is its first waypoint's offset
};

struct Waypoint {
  int16_t kind, origin, direction, absoluteOrigin;
  int32_t dx, dz;
  int next;  // index into the routine's waypoints, -1 last
};

struct Role {
  uint16_t kind;      // 0 position, 1 player
  uint32_t start;     // kind 0: waypoint index; kind 1: player code
  std::vector<Step> steps;
};

struct Routine {
  std::vector<Step> master;
  std::vector<Role> roles;
  std::vector<Waypoint> waypoints;
  uint32_t trackCount = 0xFFFFFFFFu;  // the role count unless set
};

// Where the writer put things, for damaging them.
struct Layout {
  std::vector<size_t> routineAt, stepLengthAt, waypointNextAt, trackCountAt, variantAt;
};

inline uint32_t stepBytes(const Step &s)
{
  static const uint32_t data[11] = {12, 4, 4, 4, 0, 0, 0, 4, 8, 4, 12};
  return 8 + (s.type < 11 ? data[s.type] : 4 * uint32_t(s.words.size()));
}

inline void writeSteps(Bytes &o, const std::vector<Step> &steps, Layout *l)
{
  for (const Step &s : steps) {
    o.u32(s.type);
    l->stepLengthAt.push_back(o.u32(stepBytes(s)));
    if (s.type == 0) {
      o.u16(0);
      o.u16(0);
      o.u16(1);  // relocation mark
      o.u16(0);
      o.u32(s.words.empty() ? 0 : s.words[0] * 24);
      continue;
    }
    const size_t n = (stepBytes(s) - 8) / 4;
    for (size_t i = 0; i < n; i++)
      o.u32(i < s.words.size() ? s.words[i] : 0);
  }
}

inline uint32_t stepsSize(const std::vector<Step> &steps)
{
  uint32_t n = 0;
  for (const Step &s : steps)
    n += stepBytes(s);
  return n;
}

inline std::vector<uint8_t> writeEntry(const std::vector<Routine> &variants, Layout *layout = nullptr)
{
  Layout local;
  Layout *l = layout ? layout : &local;
  Bytes o;
  o.u32(4);
  for (size_t v = 0; v < variants.size(); v++)
    l->variantAt.push_back(o.u32(0));
  for (size_t v = 0; v < variants.size(); v++) {
    const Routine &r = variants[v];
    const size_t d = o.size();
    o.put32(l->variantAt[v], uint32_t(d));
    l->routineAt.push_back(d);
    const uint32_t masterLen = 12 + stepsSize(r.master);
    uint32_t rolesLen = 0;
    for (const Role &role : r.roles)
      rolesLen += 28 + stepsSize(role.steps);
    o.u32(16);                          // master block
    o.u32(16 + masterLen + rolesLen);  // path area
    l->trackCountAt.push_back(o.u32(r.trackCount == 0xFFFFFFFFu ? uint32_t(r.roles.size()) : r.trackCount));
    o.u16(0);
    o.u16(0);
    o.u32(12);
    o.u32(0);
    o.u32(masterLen);
    writeSteps(o, r.master, l);
    for (const Role &role : r.roles) {
      const uint32_t len = 28 + stepsSize(role.steps);
      o.u32(28);
      o.u32(0);
      o.u32(len);
      o.u16(role.kind);
      o.u16(0);
      o.u32(role.kind == 0 ? role.start * 24 : role.start);
      o.u32(0);
      o.u32(0);
      writeSteps(o, role.steps, l);
    }
    for (const Waypoint &w : r.waypoints) {
      o.u16(uint16_t(w.kind));
      o.u16(uint16_t(w.origin));
      o.u16(uint16_t(w.direction));
      o.u16(uint16_t(w.absoluteOrigin));
      o.u32(w.next >= 0 ? 1 : 0);
      o.u32(uint32_t(w.dx));
      o.u32(uint32_t(w.dz));
      l->waypointNextAt.push_back(o.u32(w.next >= 0 ? uint32_t(w.next) * 24 : 0));
    }
  }
  return o.b;
}

// A corner routine: the master raises signal 1 once both runners wait, the
// runners walk their paths, and the master gives a member slot back.
inline Routine sampleRoutine()
{
  Routine r;
  r.master = {{2, {0x2}}, {1, {0x1}}, {7, {0x3}}, {8, {0, 1}}, {4, {}}};
  r.roles = {
      {0, 0, {{0, {1}}, {1, {0x2}}, {2, {0x1}}, {0, {3}}, {6, {}}, {5, {}}}},
      {1, 10, {{3, {1, 1}}, {9, {30}}, {10, {4, 0, 0xFFFFFFFFu}}, {6, {}}, {5, {}}}},
  };
  r.waypoints = {
      {0, 16, 0, 0, 0, 0, -1},      // the start: the restart point
      {0, 24, 0, 0, -200, 100, 2},  // a run past the near post
      {1, 24, 20, 0, 300, 128, -1},
      {0, 0, 0, 0, 50, 50, -1},
  };
  return r;
}

} // namespace setplaytest
