// Clipped drawing of a mesh of 2,000 triangles of which a tenth straddle the
// viewport: outcodes, rejection, clipping and batching, with the draws
// going to empty hooks. Reports triangles per second.
#include <benchmark/benchmark.h>

#include "mosk/pc/clipdraw.h"

#include <random>
#include <vector>

namespace {

// The hooks do nothing, so the time measured is the clipper's own work and the calls into them.
void nopTri(PloxenVertex *, PloxenVertex *, PloxenVertex *) {}
void nopQuad(PloxenVertex *, PloxenVertex *, PloxenVertex *, PloxenVertex *) {}
void nopMesh(int32_t, PloxenVertex *, const uint32_t *) {}
void nopLine(PloxenVertex *, PloxenVertex *) {}

struct Scene {
  std::vector<PloxenVertex> v;
  std::vector<uint32_t> tris;
  std::vector<uint8_t> codes;
  Scene()
  {
    // The fixed seed gives the same sequence of numbers on each run.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> inner(20, 600), outer(-200, 840), w(0.01f, 0.9f);
    for (int i = 0; i < 2000; ++i) {
      for (int k = 0; k < 3; ++k) {
        // Only the first corner of every tenth triangle leaves the viewport, always at y = -50,
        // which makes 200 straddling triangles. The other corners have x in 20 to 600 and y in 15
        // to 450, inside 640 x 480.
        const bool out = i % 10 == 0 && k == 0;
        const float x = out ? outer(rng) : inner(rng), y = out ? -50.0f : inner(rng) * 0.75f;
        v.push_back(PloxenVertex{x, y, 0.5f, w(rng), 0xFF808080u, 0, 0.5f, 0.5f});
        // No vertex is shared: 2,000 triangles make 6,000 vertices, each indexed by its own
        // position.
        tris.push_back(uint32_t(v.size() - 1));
      }
    }
  }
};

void BM_ClipTriMeshBatched(benchmark::State &state)
{
  static Scene scene;
  CLIP_reset();
  CLIP_setviewport(0, 0, 640, 480, 1.0f, 1.0f / 16000);
  CLIP_setflags(1);
  CLIP_setmode(3);
  const ClipDrawHooks hooks{nopQuad, nopMesh, nopTri, nopMesh, nopLine};
  CLIP_sethooks(&hooks);
  for (auto _ : state) {
    // The outcodes are rebuilt inside the timed loop. clear keeps the capacity, so the vector does
    // not grow again after the first pass.
    scene.codes.clear();
    for (const PloxenVertex &p : scene.v)
      scene.codes.push_back(CLIP_outcode(&p, nullptr));
    CLIP_drawtrimeshbatched(2000, scene.v.data(), scene.tris.data(), scene.codes.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 2000);
  CLIP_reset();
}
BENCHMARK(BM_ClipTriMeshBatched);

} // namespace
