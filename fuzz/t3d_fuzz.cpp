// Model files from outside: whatever the bytes, the check refuses them or
// the loader builds an object whose every index lies inside its arrays, and
// the object is posed, projected and removed without a stray read.
#include <cstdint>
#include <vector>

#include "mosk/cmn/mem.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dxform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = false;
  if (!ready) {
    MEM_initdefault();
    ready = true;
  }
  // An exact copy, so that any read past the image is caught.
  std::vector<uint8_t> img(data, data + size);
  char why[128];
  if (!T3D_checkFile(img.data(), img.size(), nullptr, why))
    return 0;
  const int slot = T3D_loadObject(img.data(), img.size(), nullptr, "fuzz.t3d");
  T3D_Object *o = T3D_getObjectBySlot(slot);
  T3D_buildObjectBones(nullptr);
  for (int e = 0; e < o->elementCount; e++)
    for (int w = 0; w * 32 < o->vertexCount; w++)
      o->vertexBits[w] |= o->elements[e].vertexMask[w];
  T3D_transformVertices(o);
  T3D_destroyObject(slot);
  return 0;
}
