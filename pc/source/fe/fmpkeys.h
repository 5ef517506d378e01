// Key-frame channels of the front end's scene objects: position (three
// floats), scalar path parameter (one float) and a camera's field of view,
// evaluated at a scene time in frames; the frames an object's keys cover;
// objects by name and cameras by number.
#pragma once
#include "pc/source/fe/fmpfile.h"

struct FMP_KeyPair {
  int previous;  // -1 none
  int next;      // -1 none
  float fraction;
};

FMP_KeyPair FMPfindKeys(const FMP_Time *times, float t);
int FMPkeyCount(const FMP_Time *times);
// An empty time list gives 0.
void FMPevalKeys1(const float *values, const FMP_Time *times, float t, float *out, const FMP_Bezier1 *handles);
void FMPevalKeys3(const FMP_Pos3 *values, const FMP_Time *times, float t, float out[3], const FMP_Bezier3 *handles);
// The fractional part of a path value: 0.75 for -0.25, 0 for 1, 1 for -1.
// The position along the path and the direction of travel both take it.
float FMPpathFraction(float s);
// The path fraction of an object with scalar keys at t (0 without them).
float FMPobjectPathFraction(const FMP_Object *object, float t);
void FMPobjectTimeRange(const FMP_Object *object, int32_t *first, int32_t *last, const FMP_Sequence *sequence,
                        int defaults);
void FMPevalObject(const FMP_Object *object, float t, float *x, float *y, float *z);
int FMPfindObject(const FMP_Sequence *sequence, const char *name);
int FESCENEcameraObjectIndex(const FMP_Sequence *sequence, int n);
const FMP_Object *FESCENEcameraObject(const FMP_Sequence *sequence, int n);
const char *FESCENEcameraDisplayName(const FMP_Object *camera);
