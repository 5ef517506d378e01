// The skies: 28 panoramas of 1024 x 256 pixels, seamless around, each with
// its three colours (the sky colour behind everything, the zenith colour,
// the bands' lower colour). Numbered as the match environment chooses
// them: clear 0-8, cloudy 9-17, wet 18-26, each three by day, three at dusk
// and three at night with three amounts of cloud; 27 the special sky of a
// final (a gold evening). Row 0 is 45 degrees above the horizon, row 255
// the horizon. Every bank is read back through the game's bank check.
#include "tools/data/databuild.h"
#include "tools/fshwrite/fshwrite.h"

#include "mosk/cmn/shape.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1024, kHeight = 256, kSkies = 28;

uint32_t hash(uint32_t x)
{
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

// Value noise on a lattice that wraps every `period` cells in x.
double lattice(int x, int y, int period, uint32_t seed)
{
  x = ((x % period) + period) % period;
  return double(hash(uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ seed) & 0xFFFF) / 65535.0;
}

double noise(double x, double y, int period, uint32_t seed)
{
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double a = lattice(x0, y0, period, seed), b = lattice(x0 + 1, y0, period, seed);
  const double c = lattice(x0, y0 + 1, period, seed), d = lattice(x0 + 1, y0 + 1, period, seed);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Clouds: octaves whose x periods divide the panorama's width, so that
// column 1023 runs into column 0.
double clouds(double u, double v, uint32_t seed)
{
  double sum = 0, amp = 0.5;
  int period = 8;
  for (int o = 0; o < 5; o++) {
    sum += amp * noise(u * period, v * period * 0.5, period, seed + uint32_t(o));
    amp *= 0.5;
    period *= 2;
  }
  return sum / 0.97;
}

struct Rgb {
  double r, g, b;
};
Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

uint32_t argb(Rgb c)
{
  auto k = [](double v) { return uint32_t(std::clamp(int(std::lround(v)), 0, 255)); };
  return 0xFF000000u | k(c.r) << 16 | k(c.g) << 8 | k(c.b);
}

struct Look {
  Rgb zenith, horizon, cloudLit, cloudDark;
  double cover;  // share of the sky under cloud
  double grey;   // how far the open sky is greyed by the weather
};

// The look of sky n.
Look look(int n)
{
  if (n == 27)
    return {{70, 80, 150}, {250, 170, 80}, {255, 205, 140}, {150, 80, 90}, 0.35, 0};
  const int group = n / 9, time = (n % 9) / 3, cloud = n % 3;
  // Day, dusk, night.
  const Rgb zenith[3] = {{52, 104, 196}, {44, 56, 128}, {6, 10, 32}};
  const Rgb horizon[3] = {{168, 198, 236}, {232, 150, 104}, {22, 32, 66}};
  const Rgb lit[3] = {{244, 246, 250}, {236, 168, 150}, {40, 44, 62}};
  const Rgb dark[3] = {{176, 184, 198}, {112, 84, 104}, {16, 18, 30}};
  // Cloud cover by group and cloud number: clear skies gain cloud with the
  // number, cloudy and wet ones lose it.
  const double cover[3][3] = {{0.08, 0.28, 0.48}, {0.86, 0.72, 0.58}, {1.0, 0.92, 0.8}};
  const double grey[3] = {0, 0.35, 0.6};
  Look l{zenith[time], horizon[time], lit[time], dark[time], cover[group][cloud], grey[group] * cover[group][cloud]};
  if (group == 2) { // rain clouds are heavier and darker
    l.cloudLit = mix(l.cloudLit, {120, 126, 138}, time == 2 ? 0.2 : 0.55);
    l.cloudDark = mix(l.cloudDark, {70, 74, 86}, time == 2 ? 0.2 : 0.6);
  }
  return l;
}

Rgb pixel(const Look &l, int x, int y, uint32_t seed)
{
  const double v = (y + 0.5) / kHeight; // 0 at the top, 1 at the horizon
  const double u = double(x) / kWidth;
  Rgb sky = mix(l.zenith, l.horizon, std::pow(v, 1.6));
  // Greyed by the weather, but always a shade bluer than grey.
  const double lum = (sky.r + sky.g + sky.b) / 3;
  sky = mix(sky, {lum * 0.94, lum * 0.97, lum * 1.06}, l.grey);
  // Clouds thin out towards the horizon's haze and flatten with distance.
  const double n = clouds(u, v * v * 3 + v, seed);
  const double threshold = 1.0 - l.cover;
  double d = (n - threshold * 0.9) / 0.18;
  d = std::clamp(d, 0.0, 1.0) * (1.0 - 0.45 * v * v);
  if (l.cover >= 0.99)
    d = std::max(d, 0.82 - 0.2 * v);
  const Rgb cloud = mix(l.cloudLit, l.cloudDark, std::clamp((n - threshold) * 1.6, 0.0, 1.0));
  return mix(sky, cloud, d);
}

std::vector<uint8_t> panorama(int n, Rgb *mean)
{
  const Look l = look(n);
  std::vector<uint8_t> px;
  px.reserve(size_t(kWidth) * kHeight * 4);
  Rgb sum{0, 0, 0};
  const uint32_t seed = 0x5C1E5u + uint32_t(n) * 977u;
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) {
      const Rgb c = pixel(l, x, y, seed);
      if (y >= kHeight * 3 / 4) { // the rows near the horizon give the sky colour
        sum.r += c.r;
        sum.g += c.g;
        sum.b += c.b;
      }
      const uint32_t a = argb(c);
      for (int k = 0; k < 4; k++)
        px.push_back(uint8_t(a >> (8 * k)));
    }
  const double count = double(kWidth) * (kHeight / 4);
  *mean = {sum.r / count, sum.g / count, sum.b / count};
  return px;
}

uint32_t at(const std::vector<uint8_t> &px, int x, int y)
{
  uint32_t v;
  std::memcpy(&v, px.data() + (size_t(y) * kWidth + size_t(x)) * 4, 4);
  return v;
}

// Column 0 and column 1023 meet around the dome.
bool seamless(const std::vector<uint8_t> &px)
{
  for (int y = 0; y < kHeight; y++) {
    const uint32_t a = at(px, 0, y), b = at(px, kWidth - 1, y);
    for (int k = 0; k < 3; k++)
      if (std::abs(int((a >> (8 * k)) & 0xFF) - int((b >> (8 * k)) & 0xFF)) > 8)
        return false;
  }
  return true;
}

} // namespace

int db_stage_sky(const BuildContext &ctx)
{
  for (int n = 0; n < kSkies; n++) {
    Rgb mean;
    FshEntry image{"sky0", SHAPE_TYPE_8888, kWidth, kHeight};
    image.pixels = panorama(n, &mean);
    char file[32];
    std::snprintf(file, sizeof file, "be/sky/sk%02d.fsh", n);
    if (!seamless(image.pixels)) {
      std::fprintf(stderr, "databuild: sky: %s: columns 0 and 1023 differ by more than 8\n", file);
      return 1;
    }
    const Look l = look(n);
    FshEntry colours{"skyc", SHAPE_TYPE_8888, 3, 1};
    const uint32_t c[3] = {argb(mean), argb(l.zenith), 0xFFFFFFFFu};
    for (uint32_t v : c)
      for (int k = 0; k < 4; k++)
        colours.pixels.push_back(uint8_t(v >> (8 * k)));
    std::string error;
    std::vector<uint8_t> bank = FSH_write("GIMX", {image, colours}, error);
    char why[128] = {};
    if (bank.empty() || !SHAPE_bankcheck(bank.data(), bank.size(), why)) {
      std::fprintf(stderr, "databuild: sky: %s: %s%s\n", file, error.c_str(), why);
      return 1;
    }
    db_addtrailer(bank);
    if (!db_writefile(ctx.out + "/data/" + file, bank)) {
      std::fprintf(stderr, "databuild: cannot write data/%s\n", file);
      return 1;
    }
  }
  return 0;
}
