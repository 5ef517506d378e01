// Today's rasterizer driver beside an earlier build of it (raster_commit.sh
// builds and links both): each scene of raster_scenes.h at 16 and 32 bits,
// one frame of each path in turn (today's block loops, today's direct span
// path, the earlier driver) so that all meet the same load of the machine;
// prints each path's median frames per second, the ratios, and how many
// bytes of the page differ from the earlier driver's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/raster_scenes.h"

bool then_open(int scene, int bits);
void then_frame();
void then_pixels(void *dst);
void then_close();

int main(int argc, char **argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 201;
  const scenes::Scene all[3] = {scenes::scattered(), scenes::fill(), scenes::match()};
  const size_t bytes = size_t{scenes::kW} * scenes::kH * 4;
  for (int bits : {16, 32})
    for (int k = 0; k < 3; ++k) {
      const scenes::Scene &s = all[k];
      std::vector<uint8_t> now(bytes), then(bytes);
      if (!then_open(k, bits) || !scenes::open_page(bits)) {
        std::printf("%s %d bits: no 800 x 600 mode\n", s.name, bits);
        return 1;
      }
      then_pixels(then.data());
      const std::vector<uintptr_t> t = scenes::load_textures(s);
      PLXDRV_setstate(PLX_STATE_THREADS, 1);
      scenes::draw(s, t);
      PLXDRV_flushwindow();
      PLXDRV_readrect(0, 0, scenes::kW, scenes::kH, now.data());
      PLXDRV_pageflip();
      size_t differ = 0;
      for (size_t i = 0; i < bytes; ++i)
        differ += now[i] != then[i];

      std::vector<double> fps[3]; // block loops, direct span path, earlier driver
      for (int r = 0; r < rounds; ++r)
        for (int path = 0; path < 3; ++path) {
          if (path < 2)
            PLXDRV_setstate(PLX_STATE_DIRECT, path);
          const auto start = std::chrono::steady_clock::now();
          if (path < 2) {
            scenes::draw(s, t);
            PLXDRV_pageflip();
          } else {
            then_frame();
          }
          fps[path].push_back(1.0 / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
      double m[3];
      for (int k = 0; k < 3; ++k) {
        std::sort(fps[k].begin(), fps[k].end());
        m[k] = fps[k][fps[k].size() / 2];
      }
      std::printf("%-9s %d bits: today %6.1f fps, direct span path %6.1f, earlier driver %6.1f; "
                  "today / earlier %.2f, today / direct %.2f; %zu bytes differ\n",
                  s.name, bits, m[0], m[1], m[2], m[0] / m[2], m[0] / m[1], differ);
      PLXDRV_restore();
      then_close();
    }
  return 0;
}
