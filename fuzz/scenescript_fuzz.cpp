// A scene script (.sci) is data: any bytes are either refused with a code or
// registered with every record and stream inside the script's bytes, its
// camera streams play through their frames, and a registered script is
// removed again.
#include "pc/source/present/cutscene.h"
#include "pc/source/present/sceneplayer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#define check(ok) do { if (!(ok)) { std::fprintf(stderr, "line %d\n", __LINE__); std::abort(); } } while (0)

namespace {

bool inside(const uint8_t *p, size_t n, const std::vector<uint8_t> &b)
{
  return p >= b.data() && n <= b.size() && size_t(p - b.data()) <= b.size() - n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  CutScene_init();
  const std::vector<uint8_t> copy(data, data + size);
  const int r = CutScene_addScript(-1, copy.data(), copy.size());
  // An empty input has no bytes to point at: the registry sees no script.
  check(r == 2 || r == -4 || r == -5 || (r == -3 && copy.empty()));
  if (r != 2)
    return 0;
  const SceneScript *s = nullptr;
  for (auto &kind : CutScene_get()->lists)
    for (const ScriptList &l : kind)
      if (l.count)
        s = l.scripts[0];
  check(s && s->bytes == copy.data() && s->frameCount > 0);
  check(s->kind < SCENE_KINDS && s->subKind < SCENE_SUBKINDS);
  check(inside(s->anims.data(), s->anims.size(), copy));
  check(inside(s->actorStream.data(), s->actorStream.size(), copy));
  for (uint16_t i = 0; i < s->cameraCount; i++) {
    const uint8_t *c = s->cameraStreams[i];
    check(inside(c, 2, copy));
    check(inside(c, size_t(c[0] | c[1] << 8), copy));
  }
  // Every camera stream plays live through its frames without reading past
  // its length (the read position never passes it).
  CutSceneState &cs = *CutScene_get();
  cs.playMode = 1;
  for (uint16_t i = 0; i < s->cameraCount; i++) {
    cs.cameraStream = s->cameraStreams[i];
    cs.cameraPc = 2;
    cs.cameraStopped = 0;
    const uint16_t len = uint16_t(cs.cameraStream[0] | cs.cameraStream[1] << 8);
    for (int f = 0; f < 256 && f < s->frameCount; f++) {
      cs.frame = uint16_t(f);
      CutScene_runCameraFrame();
      check(cs.cameraPc <= len || cs.cameraPc == 2);
    }
  }
  cs.cameraStream = nullptr;
  check(CutScene_removeScript(-1, copy.data()) == 1);
  return 0;
}
