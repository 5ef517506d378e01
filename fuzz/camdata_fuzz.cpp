// The camera data file is data: any bytes are either refused with a reason
// or give views that lie wholly inside the file, with every mode able to
// run a frame (no division by zero, no read outside the views).
#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/pitch.h"
#include "pc/source/present/camdata.h"
#include "pc/source/present/camera.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#define check(ok) do { if (!(ok)) { std::fprintf(stderr, "line %d\n", __LINE__); std::abort(); } } while (0)

namespace {

bool inside(const void *p, size_t n, const uint8_t *start, size_t size)
{
  const uint8_t *b = static_cast<const uint8_t *>(p);
  return n == 0 || (b >= start && b + n <= start + size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = false;
  if (!ready) {
    Pitch_clear();
    Pitch_init(0);
    ready = true;
  }
  // Loaded on a word boundary, as the data-file loader gives it.
  std::vector<uint32_t> copy((size + 3) / 4 + 1);
  std::memcpy(copy.data(), data, size);
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(copy.data());
  CameraData d;
  std::string why;
  if (!CamData_parse({bytes, size}, &d, &why)) {
    check(!why.empty());
    return 0;
  }
  for (int m = 0; m < CAMDATA_MODES; m++) {
    const CameraModeView &v = d.views[m];
    check(inside(v.axisA.data(), v.axisA.size_bytes(), bytes, size));
    check(inside(v.axisB.data(), v.axisB.size_bytes(), bytes, size));
    check(inside(v.grid.data(), v.grid.size_bytes(), bytes, size));
    check(inside(v.path.data(), v.path.size_bytes(), bytes, size));
    check(v.grid.size() == (v.axisA.size() - 1) * (v.axisB.size() - 1));
  }
  // Every data mode runs a few frames over a moving ball.
  check(Camera_create(bytes, int32_t(size), 0) == 1);
  for (int m = 0; m < CAMDATA_MODES; m++) {
    Match_playState()->phase = m % 2 ? 9 : 5;
    Camera_setMode(m, 1);
    for (int i = 0; i < 4; i++) {
      Ball_record()->position = Point3{int32_t(i * 997 % 7000) - 3500, i * 40, int32_t(i * 1531 % 9000) - 4500};
      Camera_update(2 << 16);
    }
  }
  Camera_free();
  return 0;
}
