// Three 800 x 600 scenes for the rasterizer driver, shared by its benchmark
// and by the tests that compare its drawing paths pixel for pixel:
//   scattered  20,000 small textured, depth-tested triangles spread over the page
//   fill       a few hundred large textured triangles of about 2,600 pixels each
//   match      a match-like frame: a sky, a pitch of perspective cells, a
//              stadium of about 3,000 triangles and 23 players of 600
//              textured, vertex-lit triangles each
// Every scene is generated from a fixed seed, so each run draws the same
// triangles.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "drivers/soft/plxdrv.h"

namespace scenes {

constexpr int kW = 800, kH = 600;

struct Texture {
  int w = 0, h = 0;
  std::vector<uint32_t> argb;
};

// Triangles drawn with one texture (-1 none) after a few state changes.
struct Batch {
  int texture = -1;
  std::vector<std::pair<int32_t, intptr_t>> states;
  std::vector<PloxenVertex> v;
  std::vector<uint32_t> idx;
};

struct Scene {
  const char *name = "";
  std::vector<Texture> textures;
  std::vector<Batch> batches;
  size_t triangles = 0;
  double pixels = 0; // the triangles' areas inside the page, summed
};

// The area of a triangle inside the page (the polygon clipped to each side).
inline double area_on_page(const PloxenVertex &a, const PloxenVertex &b, const PloxenVertex &c) {
  std::vector<std::pair<double, double>> poly = {{a.x, a.y}, {b.x, b.y}, {c.x, c.y}};
  auto clip = [&](int axis, double lim, bool keep_below) {
    std::vector<std::pair<double, double>> out;
    for (size_t i = 0; i < poly.size(); ++i) {
      const auto p = poly[i], q = poly[(i + 1) % poly.size()];
      const double pv = axis ? p.second : p.first, qv = axis ? q.second : q.first;
      const bool pin = keep_below ? pv <= lim : pv >= lim, qin = keep_below ? qv <= lim : qv >= lim;
      if (pin)
        out.push_back(p);
      if (pin != qin) {
        const double t = (lim - pv) / (qv - pv);
        out.push_back({p.first + (q.first - p.first) * t, p.second + (q.second - p.second) * t});
      }
    }
    poly = out;
  };
  clip(0, 0, false);
  clip(0, kW, true);
  clip(1, 0, false);
  clip(1, kH, true);
  double s = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const auto p = poly[i], q = poly[(i + 1) % poly.size()];
    s += p.first * q.second - q.first * p.second;
  }
  return std::fabs(s) / 2;
}

inline void add_triangle(Scene &s, Batch &b, const PloxenVertex &p, const PloxenVertex &q, const PloxenVertex &r) {
  const uint32_t n = static_cast<uint32_t>(b.v.size());
  b.v.insert(b.v.end(), {p, q, r});
  b.idx.insert(b.idx.end(), {n, n + 1, n + 2});
  ++s.triangles;
  s.pixels += area_on_page(p, q, r);
}

inline Texture checker(int n, int cell, uint32_t a, uint32_t b) {
  Texture t{n, n, std::vector<uint32_t>(static_cast<size_t>(n) * n)};
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      t.argb[y * n + x] = ((x / cell + y / cell) & 1) ? a : b;
  return t;
}

// The depth-tested, point-sampled states every scene starts from.
inline std::vector<std::pair<int32_t, intptr_t>> base_states() {
  return {{PLOXEN_STATE_DEPTHBUFFER, 1}, {PLOXEN_STATE_DEPTHCOMPARE, 3}, {PLOXEN_STATE_DEPTHWRITE, 1},
          {PLOXEN_STATE_SHADE, 1},       {PLOXEN_STATE_TEXFILTER, 1},    {PLOXEN_STATE_BLEND, 0},
          {PLOXEN_STATE_ALPHATEST, 0},   {PLOXEN_STATE_FOG, 0},          {PLOXEN_STATE_ADDRESS, 0}};
}

// Triangles of 10 to 30 pixels a side spread over the page, depth and
// perspective weights varying, with a 64 x 64 texture.
inline Scene scattered() {
  Scene s;
  s.name = "scattered";
  s.textures.push_back(checker(64, 8, 0xFFE0C080u, 0xFF406020u));
  Batch b;
  b.texture = 0;
  b.states = base_states();
  std::mt19937 rng(2000);
  std::uniform_real_distribution<float> pos(0, 800), posy(0, 600), d(-20, 20), z(0.05f, 0.95f), w(0.5f, 2.0f),
      uv(0, 1);
  for (int i = 0; i < 20000; ++i) {
    const float x = pos(rng), y = posy(rng);
    PloxenVertex t[3];
    for (int k = 0; k < 3; ++k) {
      PloxenVertex p{};
      p.x = x + (k ? d(rng) : 0);
      p.y = y + (k ? d(rng) : 0);
      p.z = z(rng);
      p.w = w(rng);
      p.colour = 0xFF000000u | (rng() & 0xFFFFFF) | 0x808080;
      p.u = uv(rng);
      p.v = uv(rng);
      t[k] = p;
    }
    add_triangle(s, b, t[0], t[1], t[2]);
  }
  s.batches.push_back(std::move(b));
  return s;
}

// 400 right triangles with sides of 72 pixels (2,592 pixels each), in
// perspective, textured, Gouraud and depth-tested.
inline Scene fill() {
  Scene s;
  s.name = "fill";
  s.textures.push_back(checker(128, 16, 0xFFF0F0F0u, 0xFF3050A0u));
  Batch b;
  b.texture = 0;
  b.states = base_states();
  std::mt19937 rng(2001);
  std::uniform_real_distribution<float> px(0, 800 - 72), py(0, 600 - 72), z(0.05f, 0.95f), w(0.5f, 2.0f),
      uv(0, 0.5f);
  for (int i = 0; i < 400; ++i) {
    const float x = px(rng), y = py(rng), u0 = uv(rng), v0 = uv(rng);
    const bool flip = rng() & 1;
    PloxenVertex t[3];
    const float cx[3] = {0, 72, flip ? 72.0f : 0.0f}, cy[3] = {0, flip ? 0.0f : 72.0f, 72};
    for (int k = 0; k < 3; ++k) {
      PloxenVertex p{};
      p.x = x + cx[k];
      p.y = y + cy[k];
      p.z = z(rng);
      p.w = w(rng);
      p.colour = 0xFF000000u | (rng() & 0xFFFFFF) | 0x606060;
      p.u = u0 + cx[k] / 144;
      p.v = v0 + cy[k] / 144;
      t[k] = p;
    }
    add_triangle(s, b, t[0], t[1], t[2]);
  }
  s.batches.push_back(std::move(b));
  return s;
}

// A camera 1,000 units above the ground looking along +Z, the horizon at row
// 200; w is 1 / view depth and z the view depth over 16,000.
struct Camera {
  double f = 800, height = 1000, horizon = 200;
  PloxenVertex project(double X, double Y, double Z, uint32_t colour, float u, float v) const {
    PloxenVertex p{};
    p.x = static_cast<float>(400 + f * X / Z);
    p.y = static_cast<float>(horizon + f * (height - Y) / Z);
    p.z = static_cast<float>(Z * 0.0000625);
    p.w = static_cast<float>(1 / Z);
    p.colour = colour;
    p.u = u;
    p.v = v;
    return p;
  }
};

// A surface of nu x nv quads from a corner function (s, t in 0..1 to a world
// point and a light level), each quad two triangles; texture coordinates run
// 0..ru across and 0..rv up.
template <class At>
void surface(Scene &s, Batch &b, const Camera &cam, int nu, int nv, float ru, float rv, At at) {
  auto vert = [&](int i, int j) {
    double X, Y, Z, light;
    at(static_cast<double>(i) / nu, static_cast<double>(j) / nv, X, Y, Z, light);
    const uint32_t l = static_cast<uint32_t>(std::clamp(light, 0.0, 1.0) * 255);
    return cam.project(X, Y, Z, 0xFF000000u | l << 16 | l << 8 | l, ru * i / nu, rv * j / nv);
  };
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      const PloxenVertex a = vert(i, j), c = vert(i + 1, j), d = vert(i + 1, j + 1), e = vert(i, j + 1);
      add_triangle(s, b, a, c, d);
      add_triangle(s, b, a, d, e);
    }
}

inline Scene match() {
  Scene s;
  s.name = "match";
  const Camera cam;
  // Textures: sky, grass, stand, and two kits.
  Texture sky{256, 64, std::vector<uint32_t>(256 * 64)};
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 256; ++x) {
      const uint32_t cloud = ((x * 7 + y * 13) % 29 < 6) ? 40 : 0;
      sky.argb[y * 256 + x] = 0xFF000000u | (90 + cloud + y) << 16 | (130 + cloud + y) << 8 | 230u;
    }
  s.textures.push_back(std::move(sky));
  Texture grass{128, 128, std::vector<uint32_t>(128 * 128)};
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const uint32_t n = static_cast<uint32_t>((x * 31 + y * 17) % 11), stripe = (y < 64) ? 18 : 0;
      grass.argb[y * 128 + x] = 0xFF000000u | (40 + n + stripe) << 16 | (120 + 2 * n + stripe) << 8 | (35 + n);
    }
  s.textures.push_back(std::move(grass));
  s.textures.push_back(checker(64, 2, 0xFF909098u, 0xFF50505Au));
  s.textures.push_back(checker(64, 8, 0xFFE02020u, 0xFFF0F0F0u));
  s.textures.push_back(checker(64, 8, 0xFF2030C0u, 0xFF101010u));

  // Sky: a textured band behind everything.
  {
    Batch b;
    b.texture = 0;
    b.states = base_states();
    auto v = [](float x, float y, float u, float vv) {
      PloxenVertex p{};
      p.x = x;
      p.y = y;
      p.z = 0.999f;
      p.w = 1;
      p.colour = 0xFFFFFFFF;
      p.u = u;
      p.v = vv;
      return p;
    };
    add_triangle(s, b, v(0, 0, 0, 0), v(800, 0, 2, 0), v(800, 230, 2, 1));
    add_triangle(s, b, v(0, 0, 0, 0), v(800, 230, 2, 1), v(0, 230, 0, 1));
    s.batches.push_back(std::move(b));
  }
  // Pitch: 24 x 16 perspective cells from the near edge of the page to the far goal line.
  {
    Batch b;
    b.texture = 1;
    b.states = base_states();
    surface(s, b, cam, 24, 16, 24, 16, [](double u, double t, double &X, double &Y, double &Z, double &l) {
      X = -5500 + 11000 * u;
      Y = 0;
      Z = 1600 + 10400 * t;
      l = 1;
    });
    s.batches.push_back(std::move(b));
  }
  // Stadium: a stand behind the far goal and one along each side, in rows of
  // seats lit darker towards the roof.
  {
    Batch b;
    b.texture = 2;
    b.states = base_states();
    surface(s, b, cam, 30, 20, 30, 20, [](double u, double t, double &X, double &Y, double &Z, double &l) {
      X = -9000 + 18000 * u;
      Y = 6400 * t;
      Z = 12400 + 3600 * t;
      l = 0.9 - 0.4 * t;
    });
    for (int side : {-1, 1})
      surface(s, b, cam, 15, 30, 15, 30, [side](double u, double t, double &X, double &Y, double &Z, double &l) {
        X = side * (6000 + 3000 * u);
        Y = 4000 * u;
        Z = 2000 + 10400 * t;
        l = 0.8 - 0.3 * u;
      });
    s.batches.push_back(std::move(b));
  }
  // Players: a lit, textured body of 20 x 15 quads each, two teams and a
  // referee spread over the pitch, the nearest few close to the camera.
  std::mt19937 rng(2002);
  std::uniform_real_distribution<double> px(-0.4, 0.4), pz(1800, 4800);
  for (int i = 0; i < 23; ++i) {
    const double Z = pz(rng), X = px(rng) * Z;
    Batch b;
    b.texture = i < 22 ? 3 + (i & 1) : 2;
    b.states = base_states();
    surface(s, b, cam, 20, 15, 1, 1, [&](double u, double t, double &x, double &y, double &z, double &l) {
      const double a = 2 * 3.14159265358979 * u;
      const double r = 140 * (0.6 + 0.4 * std::sin(3.14159265358979 * t));
      x = X + r * std::cos(a);
      y = 30 + 680 * t;
      z = Z + r * std::sin(a);
      l = 0.35 + 0.65 * std::max(0.0, -std::sin(a) * 0.8 + std::cos(a) * 0.6);
    });
    s.batches.push_back(std::move(b));
  }
  return s;
}

// Opens an 800 x 600 page of the given depth with two pages and a depth buffer.
inline bool open_page(int bits) {
  PLXDRV_setclass(0);
  PLXDRV_init();
  const PloxenAbout *a = PLXDRV_about();
  for (uint32_t m = 1; m <= a->nmodes; ++m)
    if (a->modes[m].width == kW && a->modes[m].height == kH && a->modes[m].bits == bits)
      return PLXDRV_setvideomode(static_cast<int32_t>(m), 2, 1) && PLXDRV_window(2);
  return false;
}

inline std::vector<uintptr_t> load_textures(const Scene &s) {
  std::vector<uintptr_t> h;
  for (const Texture &t : s.textures) {
    h.push_back(PLXDRV_talloc(t.w, t.h, PLOXEN_TEXTURE_ARGB_8888, 0, 0));
    PLXDRV_tupdate(h.back(), t.argb.data(), nullptr);
  }
  return h;
}

// One frame: clear, then every batch with its states and texture, in
// meshes of at most 666 triangles as the program sends them.
inline void draw(const Scene &s, const std::vector<uintptr_t> &textures) {
  PLXDRV_clearwindow();
  for (const Batch &b : s.batches) {
    for (const auto &[state, value] : b.states)
      PLXDRV_setstate(state, value);
    PLXDRV_settexture(b.texture < 0 ? 0 : textures[b.texture]);
    const int32_t n = static_cast<int32_t>(b.idx.size() / 3);
    for (int32_t first = 0; first < n; first += 666)
      PLXDRV_drawtrimesh(std::min(666, n - first), const_cast<PloxenVertex *>(b.v.data()),
                         b.idx.data() + 3 * first);
  }
}

} // namespace scenes
