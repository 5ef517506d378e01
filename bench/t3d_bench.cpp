// The 3D engine's frame: 23 skinned, lit objects of 1,000 triangles each
// (a two-bone tube, its middle rings blended) posed, culled, lit, projected
// and batched through a driver whose draw entries do nothing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "mosk/cmn/mem.h"
#include "mosk/pc/clipdraw.h"
#include "mosk/pc/ploxen.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dlight.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dpose.h"
#include "tools/t3dwrite/t3dwrite.h"

namespace {

int32_t nopState(int32_t, intptr_t) { return 1; }
void nopTexture(uintptr_t) {}
void nopTri(PloxenVertex *, PloxenVertex *, PloxenVertex *) {}
void nopMesh(int32_t, PloxenVertex *, const uint32_t *) {}
// The descriptor is static so that the pointer handed out stays valid after the call. It is
// value-initialised, so it names no real driver's features.
const PloxenAbout *about()
{
  static PloxenAbout a{};
  return &a;
}

// 25 segments round, 20 rows up: 1,000 triangles.
T3wModel tube()
{
  T3wModel m;
  m.name = "tube";
  m.bones.push_back({});
  T3wBone b;
  // The joint sits halfway up the 200-unit tube, and vertices bound to this bone store y relative
  // to it: a ring at y = 150 is stored as 50.
  b.pos[1] = 100;
  b.parent = 0;
  m.bones.push_back(b);
  m.materials.push_back({"skin", 0xC08060, 0x40, {200, 160, 120}});
  T3wElement e;
  e.name = "tube";
  e.flags = 0x40;
  const int seg = 25, rows = 20;
  for (int r = 0; r <= rows; r++)
    for (int s = 0; s < seg; s++) {
      const float a = float(s) * 6.2831853f / float(seg), y = float(r) * 10;
      T3wVertex v;
      v.p1[0] = 15 * std::cos(a);
      v.p1[2] = 15 * std::sin(a);
      v.bone1 = y < 100 ? 0 : 1;
      v.p1[1] = y < 100 ? y : y - 100;
      // Rings 9 to 11 hang on both bones, so each vertex stores its place in either bone's space:
      // ring 9 at y = 90 keeps 90 for bone 0 and -10 for bone 1. The weights for bone 0 run 3/4,
      // 2/4, 1/4 and the pair sums to 1. Rings 10 and 11 were given bone 1 above, hence the reset
      // to 0.
      if (r >= 9 && r <= 11) {
        v.blended = true;
        v.bone1 = 0;
        v.p1[1] = y;
        v.w1 = float(12 - r) / 4;
        v.w2 = 1 - v.w1;
        v.bone2 = 1;
        v.p2[0] = v.p1[0];
        v.p2[2] = v.p1[2];
        v.p2[1] = y - 100;
      }
      // The index is taken before the push, so normal and vertex numbers stay equal. This must
      // follow the blended branch, which may change bone1.
      v.normal = int(m.normals.size());
      m.normals.push_back({{std::cos(a), 0, std::sin(a)}, v.bone1});
      m.vertices.push_back(v);
    }
  for (int r = 0; r < rows; r++)
    for (int s = 0; s < seg; s++) {
      // The modulo closes the tube without a duplicate seam: at s = 24 in row 0, b2 is vertex 0
      // and d is 25.
      const int a = r * seg + s, b2 = r * seg + (s + 1) % seg, c = a + seg, d = b2 + seg;
      e.faces.push_back({{a, c, d}, {}, 0});
      e.faces.push_back({{a, d, b2}, {}, 0});
    }
  m.elements.push_back(e);
  return m;
}

void BM_Frame23(benchmark::State &state)
{
  MEM_initdefault();
  PLOXEN_entries = PloxenEntryTable{};
  PLOXEN_entries.about = about;
  PLOXEN_entries.setstate = nopState;
  PLOXEN_entries.settexture = nopTexture;
  PLOXEN_entries.drawtri = nopTri;
  PLOXEN_entries.drawtrimesh = nopMesh;
  ClipDrawHooks hooks{};
  hooks.tri = nopTri;
  hooks.trimesh = nopMesh;
  CLIP_sethooks(&hooks);
  T3D_openEngine();
  T3D_useDriver(0, 640, 480, 32);
  const std::vector<uint8_t> img = T3W_write(tube());
  int slots[23];
  for (int i = 0; i < 23; i++) {
    // The setters below take no slot and rely on the object just loaded being the current one. The
    // tubes stand six to a row, so i = 22 lands at x = 90, z = 540.
    slots[i] = T3D_loadObject(img.data(), img.size(), nullptr, "tube");
    T3D_setObjectLit(1);
    T3D_setObjectPosition(float(i % 6) * 60 - 150, -100, 300 + float(i / 6) * 80);
  }
  T3D_selectCamera(0);
  T3D_setCameraViewport(640, 480, 0, 0);
  T3D_setCameraFov(0.6f);
  T3D_selectLight(0);
  T3D_setLightSlotIntensity(0.9f, 0.2f);
  T3D_useMainLight(0);
  float t = 0;
  for (auto _ : state) {
    T3D_beginFrame();
    for (int i = 0; i < 23; i++) {
      T3D_selectObject(slots[i]);
      // The offset i gives the tubes different bends in the same frame, and t changes them from
      // frame to frame.
      T3D_setBoneRotation(1, 0, 0, std::sin(t + float(i)) * 0.8f);
      T3D_setObjectRotation(0, t, 0);
      T3D_drawObject(nullptr);
    }
    T3D_endFrame();
    t += 0.01f;
  }
  // Counts triangles submitted, culled ones included.
  state.counters["triangles_per_second"] =
      benchmark::Counter(double(23 * 1000) * double(state.iterations()), benchmark::Counter::kIsRate);
  for (int s : slots)
    T3D_destroyObject(s);
  T3D_closeEngine();
  CLIP_sethooks(nullptr);
}
BENCHMARK(BM_Frame23)->Unit(benchmark::kMillisecond);

} // namespace
