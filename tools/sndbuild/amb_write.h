// The builder's ambience-description writer: the header of levels, times
// and layer samples, the 16 events, and each layer's volume and bend curves
// (512 signed bytes each) after it, their offsets counted from their own
// fields, little-endian.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

struct AmbEventSpec {
  bool valid = false;
  int oneshot = -1;
  int rise = 0, peak = 0;
  int32_t risestep = 0; // 16.16 a tick
  int32_t decay = 0;    // (decay * 33) >> 16 ticks
};

struct AmbSpec {
  int playevent = 0;
  int share = 50; // percent of the game's level in the intensity
  int low = 100, lowrange = 0;
  int32_t fall = 100, fallrange = 0;
  int high = 300, highrange = 0;
  int32_t rise = 100, riserange = 0;
  int layer[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  AmbEventSpec event[16];
  std::array<std::array<int8_t, 512>, 8> volume{}, bend{};
};

std::vector<uint8_t> AMB_write(const AmbSpec &s);
