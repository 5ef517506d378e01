// Scene files from outside: whatever the bytes, the reader refuses them or
// builds a block whose every key list ends inside it, and the channels of
// every object evaluate without a stray read.
#include <cstdint>
#include <vector>

#include "pc/source/fe/fmpfile.h"
#include "pc/source/fe/fmpkeys.h"
#include "pc/source/fe/spline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // An exact copy, so that any read past the text is caught.
  std::vector<char> text(data, data + size);
  FMP_Sequence *seq = FMPparseFile(text.data(), text.size(), "fuzz.pat");
  if (!seq)
    return 0;
  for (int k = 0; k < seq->objectCount; k++) {
    const FMP_Object *o = seq->objects[k];
    for (float t : {-10.0f, 0.0f, 37.5f, 1e6f}) {
      float x, y, z;
      FMPevalObject(o, t, &x, &y, &z);
      if (o->cameraData && o->cameraData->fovKeys) {
        float fov;
        FMPevalKeys1(o->cameraData->fovKeys, o->cameraData->fovTimes, t, &fov, o->cameraData->fovHandles);
      }
    }
    int32_t first, last;
    FMPobjectTimeRange(o, &first, &last, seq, 1);
    if (SPL_Spline *s = SPLfromObject(o)) {
      float p[3];
      SPLsetMode(s, 1);
      SPLevaluate(s, p, 0.5f);
      SPLevaluate(s, p, float(SPLsegmentCount(s)));
      SPLfree(s);
    }
    FESCENEcameraDisplayName(o);
  }
  FMPfreeFile(seq);
  return 0;
}
