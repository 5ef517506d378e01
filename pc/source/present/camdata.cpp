// The camera data file's parser and writer; see the header.
#include "pc/source/present/camdata.h"

#include <bit>
#include <cstring>

// Turns the bytes of a camera file into checked records and views, and writes such bytes back from
// records and views. The parser copies the fixed records out, then walks one cursor through the
// variable parts in mode order, checking each length before it reads there. The views go on
// pointing into the caller's bytes. The writer lays the parts down in the same order, so a change
// of layout has to be made on both sides.
static_assert(std::endian::native == std::endian::little, "the camera data is read in place");

namespace {

// The largest place, size or angle a record may hold.
constexpr int32_t kFar = 1 << 20;

// Returns false so that a check can report and leave in one statement; mode -1 stands for the
// whole file and gets no mode prefix.
bool fail(std::string *why, int mode, const std::string &what)
{
  if (why)
    *why = mode < 0 ? what : "mode " + std::to_string(mode) + ": " + what;
  return false;
}

} // namespace

bool CamData_parse(std::span<const uint8_t> bytes, CameraData *out, std::string *why)
{
  *out = CameraData{};
  if (bytes.size() < CAMDATA_VARIABLE_AT)
    return fail(why, -1, "shorter than its mode records (" + std::to_string(bytes.size()) + " bytes)");
  // The length of each part is a multiple of 4, so an aligned start keeps every later view aligned
  // for the casts below.
  if (reinterpret_cast<uintptr_t>(bytes.data()) % 4 != 0)
    return fail(why, -1, "not loaded on a 4-byte boundary");
  std::memcpy(out->records, bytes.data() + CAMDATA_RECORDS_AT, sizeof out->records);
  size_t cursor = CAMDATA_VARIABLE_AT;
  const size_t size = bytes.size();
  for (int m = 0; m < CAMDATA_MODES; m++) {
    const CameraModeRecord &r = out->records[m];
    CameraModeView &v = out->views[m];
    if (r.damping == 0)
      return fail(why, m, "damping 0");
    // Places and sizes far beyond any stadium would overflow the camera's
    // sums.
    for (int32_t v : {r.boxCentreX, r.boxCentreZ, r.offsetX, r.offsetZ, r.height, r.defaultFov, r.userSettings.fov,
                      r.userSettings.heightOffset, r.userSettings.fovMax})
      if (v < -kFar || v > kFar)
        return fail(why, m, "a place or angle beyond " + std::to_string(kFar));
    if (r.axisCountA < 2 || r.axisCountB < 2)
      return fail(why, m, "an axis has fewer than 2 coordinates");
    const size_t cells = size_t(r.axisCountA - 1) * size_t(r.axisCountB - 1);
    // Counts of 3 and 2 give 2 x 1 cells and a need of 12 + 8 + 16 = 36 bytes. The cursor never
    // passes size, so size - cursor cannot wrap.
    const size_t need = 4 * size_t(r.axisCountA) + 4 * size_t(r.axisCountB) + 8 * cells;
    if (need > size - cursor)
      return fail(why, m, "its axes and grid run past the end of the file");
    const int32_t *a = reinterpret_cast<const int32_t *>(bytes.data() + cursor);
    v.axisA = {a, r.axisCountA};
    v.axisB = {a + r.axisCountA, r.axisCountB};
    v.grid = {reinterpret_cast<const CameraGridCell *>(a + r.axisCountA + r.axisCountB), cells};
    for (std::span<const int32_t> axis : {v.axisA, v.axisB})
      for (size_t i = 0; i < axis.size(); i++) {
        if (i > 0 && axis[i] <= axis[i - 1])
          return fail(why, m, "axis coordinates not ascending");
        if (axis[i] < -kFar || axis[i] > kFar)
          return fail(why, m, "an axis coordinate beyond " + std::to_string(kFar));
      }
    cursor += need;
    if (r.recordFlags & CAMREC_PATH) {
      if (r.heightQuantum == 0)
        return fail(why, m, "a path with height quantum 0");
      if (size - cursor < 8)
        return fail(why, m, "its path runs past the end of the file");
      uint32_t n = 0;
      std::memcpy(&n, bytes.data() + cursor, 4);
      if (n < 2)
        return fail(why, m, "a path of fewer than 2 points");
      // Taken in 64 bits: 357913942 points need 4294967304 bytes, which 32 bits would cut to 8 and
      // let through. The other 8 is the path's head, the count and a word that is not read.
      if (uint64_t(n) * 12 > size - cursor - 8)
        return fail(why, m, "its path runs past the end of the file");
      v.path = {reinterpret_cast<const CameraPoint *>(bytes.data() + cursor + 8), n};
      for (const CameraPoint &p : v.path)
        if (p.x < -kFar || p.x > kFar || p.y < -kFar || p.y > kFar || p.z < -kFar || p.z > kFar)
          return fail(why, m, "a path point beyond " + std::to_string(kFar));
      cursor += 8 + 12 * size_t(n);
    }
  }
  if (cursor != size)
    return fail(why, -1, std::to_string(size - cursor) + " bytes after the last mode's data");
  // Set last, so file stays null after a failure even though records and views may be partly
  // filled.
  out->file = bytes.data();
  out->size = size;
  return true;
}

void CamData_write(const CameraModeRecord records[CAMDATA_MODES], const CameraModeView views[CAMDATA_MODES],
                   std::vector<uint8_t> *bytes)
{
  bytes->assign(CAMDATA_VARIABLE_AT, 0);
  auto put = [&](const void *p, size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    bytes->insert(bytes->end(), b, b + n);
  };
  for (int m = 0; m < CAMDATA_MODES; m++) {
    CameraModeRecord r = records[m];
    std::memset(r.addresses, 0, sizeof r.addresses);
    r.pathAddress = 0;
    // The counts come from the views, whatever the caller's record says, so they match the axes
    // appended below.
    r.axisCountA = uint16_t(views[m].axisA.size());
    r.axisCountB = uint16_t(views[m].axisB.size());
    // The address is taken afresh for each mode because the appends can move the vector's storage.
    std::memcpy(bytes->data() + CAMDATA_RECORDS_AT + m * CAMDATA_RECORD_BYTES, &r, sizeof r);
    put(views[m].axisA.data(), views[m].axisA.size_bytes());
    put(views[m].axisB.data(), views[m].axisB.size_bytes());
    put(views[m].grid.data(), views[m].grid.size_bytes());
    if (r.recordFlags & CAMREC_PATH) {
      const uint32_t head[2] = {uint32_t(views[m].path.size()), 0};
      put(head, sizeof head);
      put(views[m].path.data(), views[m].path.size_bytes());
    }
  }
}
