// Scene files of the front end's 3D backdrops (".pat"): plain text of C-like
// data declarations exported by the scene tool, one file per scene tag in
// data\cmn\fet3d. The reader turns one file into a single native block
// holding the sequence record, its objects and every key array, all
// pointers pointing into that block, so one call frees the scene.
//
// The reader checks its input: a declaration that is missing, a line that
// is not in its element's form, an array whose count is above the entries
// it lists, a time list without its -1 end, a value or handle list shorter
// than its time list, a target outside the object list or a name or text
// above its length refuses the whole file with the file's name and line.
#pragma once
#include <cstddef>
#include <cstdint>

using FMP_Time = int32_t;  // a frame number; a list ends with -1

struct FMP_Pos3 {
  float x, y, z;
};

// Per key: v[2] the incoming handle value, v[3] the outgoing one.
struct FMP_Bezier1 {
  float v[4];
};

// Per key: v[2..4] the incoming handle point, v[5..7] the outgoing one.
struct FMP_Bezier3 {
  float v[8];
};

struct FMP_CameraData {
  float *fovKeys;  // degrees; null: the other three are null too
  FMP_Time *fovTimes;
  void *spare;
  FMP_Bezier1 *fovHandles;
};

enum { FMP_TYPE_OBJECT = 0, FMP_TYPE_CAMERA = 2 };

struct FMP_Object {
  const char *name;
  int32_t type;    // 2 camera, 0 a model or a dummy point
  int32_t target;  // object index, -1 none
  FMP_Pos3 *positionKeys;
  FMP_Time *positionTimes;  // present whenever the keys are
  void *positionSpare;
  FMP_Bezier3 *positionHandles;  // null: linear
  float *scalarKeys;             // a path parameter
  FMP_Time *scalarTimes;
  void *scalarSpare;
  FMP_Bezier1 *scalarHandles;
  const char *command;  // commands such as SET_MODEL_FILE(...)
  char **stringKeys;
  FMP_Time *stringTimes;
  FMP_CameraData *cameraData;  // cameras only
};

// Always the first record of the block.
struct FMP_Sequence {
  const char *name;
  int32_t firstValue;
  int32_t objectCount;
  int32_t endFrame;
  FMP_Object **objects;  // file order; an object's index is its place here
};

enum { FMP_IDENTMAX = 127, FMP_TEXTMAX = 2047, FMP_WHYMAX = 320 };

// Parses size bytes of text (a zero byte need not follow). fileName names
// the file in the error. Null with why (when given) filled when refused.
FMP_Sequence *FMPparseFile(const char *text, size_t size, const char *fileName, char *why = nullptr,
                           size_t whyLength = 0);
void FMPfreeFile(FMP_Sequence *block);
// Whether p points into the block (tests).
bool FMPblockHolds(const FMP_Sequence *block, const void *p);

// Loads "<tag>.pat" from data\cmn\fet3d through the file registry; null
// (reported with the file's name) when missing or refused.
FMP_Sequence *FESCENEloadFile(const char *tag);
