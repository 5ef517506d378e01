// The camera data file (camera.dat): thirteen mode records of 148 bytes at
// offset 8, then for each record its two axes, its grid of limit cells and,
// when it has one, its height path. Little-endian. The loaded file is never
// written: the parser checks every count and order against the file's size
// and gives native views of the variable parts beside it. The data builder,
// the game and the data checker all read the file through this parser.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum {
  CAMDATA_MODES = 13,
  CAMDATA_RECORD_BYTES = 148,
  CAMDATA_RECORDS_AT = 8,
  CAMDATA_VARIABLE_AT = CAMDATA_RECORDS_AT + CAMDATA_MODES * CAMDATA_RECORD_BYTES,  // 1932
};

// Record flags.
enum : uint32_t { CAMREC_PATH = 0x1, CAMREC_SMOOTH_BALL = 0x2, CAMREC_PATH_BY_X = 0x4 };
// View flags (the live copy adds the catch-up bits).
enum : uint32_t {
  CAMVIEW_LOOK_KIND = 0xF,
  CAMVIEW_BANDS = 0x10,
  CAMVIEW_GRID = 0x20,
  CAMVIEW_X_FIRST = 0x100,
  CAMVIEW_PITCH_CATCHUP = 0x400,
  CAMVIEW_YAW_CATCHUP = 0x800,
};

struct CameraUserSettings {
  uint32_t set;
  int32_t fov;
  int32_t heightOffset;
  int32_t fovMin, fovMax;
  int32_t heightMin, heightMax;
};
static_assert(sizeof(CameraUserSettings) == 28);

struct CameraGridCell {
  uint16_t yawMax, yawMin, pitchMax, pitchMin;
};
static_assert(sizeof(CameraGridCell) == 8);

// One mode record as stored (the four address words are always 0 in the
// file and never read: the views below take their place).
struct CameraModeRecord {
  uint16_t unused0;
  uint16_t sectorOverride;
  uint32_t recordFlags;
  uint32_t viewFlags;
  int32_t defaultFov;
  CameraUserSettings userSettings;
  int32_t boxCentreX;
  int32_t unused48;
  int32_t boxCentreZ;
  int32_t offsetX, height, offsetZ;
  uint16_t boxWidth, boxDepth;
  int16_t damping;
  int16_t heightQuantum;
  uint32_t highBallHeight;
  uint16_t pitchTrigger, pitchMin, pitchMax, pitchRateCatchUp;
  int16_t highBallLift;
  uint16_t yawTrigger, yawRelease, yawMin, yawMax, yawRateCatchUp;
  uint16_t axisCountA, axisCountB;
  int16_t yawRate, pitchRate;
  uint32_t addresses[3];
  int16_t bands[12];
  uint32_t pathAddress;
};
static_assert(sizeof(CameraModeRecord) == CAMDATA_RECORD_BYTES);
static_assert(offsetof(CameraModeRecord, boxCentreX) == 44 && offsetof(CameraModeRecord, damping) == 72 &&
              offsetof(CameraModeRecord, axisCountA) == 100 && offsetof(CameraModeRecord, bands) == 120);

struct CameraPoint {
  int32_t x, y, z;
};

// The native views of one record's variable part.
struct CameraModeView {
  std::span<const int32_t> axisA, axisB;
  std::span<const CameraGridCell> grid;
  std::span<const CameraPoint> path;  // empty without a path
};

// A parsed camera file: the records copied out (the user settings of modes
// 0 to 3 are kept here while the data is loaded) and the views into the
// file's variable part.
struct CameraData {
  const uint8_t *file;
  size_t size;
  CameraModeRecord records[CAMDATA_MODES];
  CameraModeView views[CAMDATA_MODES];
};

// Parses and checks the file; false with why set ("mode 3: damping 0", ...)
// when any count, order or value would make the camera read past the file or
// divide by zero. Nothing past size is read. The views point into bytes,
// which must outlive out and be 4-byte aligned.
bool CamData_parse(std::span<const uint8_t> bytes, CameraData *out, std::string *why);

// Builder side: the file's bytes from records and their variable parts (the
// address words written 0); no check trailer.
void CamData_write(const CameraModeRecord records[CAMDATA_MODES], const CameraModeView views[CAMDATA_MODES],
                   std::vector<uint8_t> *bytes);
